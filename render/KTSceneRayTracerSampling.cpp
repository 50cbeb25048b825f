// The pixel sampling of the scene ray tracer: focal blur in passes over the lens grid, adaptive
// anti-aliasing against the left and upper neighbours, and the supersample grid.

#include <algorithm>
#include <cmath>

#include "movie/CScanLine.h"
#include "movie/RandomNumbers.h"
#include "render/KTSceneRayTracer.h"
#include "scene/CCameraObject.h"

namespace {

void AddChannels(CColor& sum, const CColor& c) {
    sum.m_red += c.m_red;
    sum.m_green += c.m_green;
    sum.m_blue += c.m_blue;
    sum.m_extra += c.m_extra;
    sum.m_transparency += c.m_transparency;
}

CColor DivideChannels(const CColor& c, float n) {
    return CColor(c.m_red / n, c.m_green / n, c.m_blue / n, c.m_extra / n, c.m_transparency / n);
}

// Red, green and blue differences are added up, while transparency alone is held to a third of the
// threshold. At 0.3, steps of 0.2 in two colour channels give 0.4 and fire, and so does a single
// transparency step of 0.2. The extra channel plays no part.
bool Differ(const CColor& a, const CColor& b, double threshold) {
    const double d = std::fabs(double(a.m_red) - b.m_red) + std::fabs(double(a.m_green) - b.m_green) +
                     std::fabs(double(a.m_blue) - b.m_blue);
    if (d >= threshold)
        return true;
    return std::fabs(double(a.m_transparency) - b.m_transparency) >= threshold / 3.0;
}

// Half extent of the supersample grid by anti-aliasing depth.
int HalfExtent(int d) {
    // Goes with the step in SupersamplePixel, 2 for even depths and 1 for odd, to give d offsets
    // per axis. Depth 4 runs -3, -1, 1, 3 over 8, so ±3/8 and ±1/8 of a pixel; depth 5 runs -2 to
    // 2 over 5.
    static const int table[10] = {1, 1, 1, 1, 3, 2, 5, 3, 7, 4};
    return table[std::clamp(d, 0, 9)];
}

// A random cell of a 16 × 16 grid over the pixel, jittered within ±1/32.
double CellOffset() {
    const double cell = (2.0 * (RandomNext() % 16) + 1.0) / 32.0 - 0.5;
    return cell + (double(RandomUnit()) - 0.5) / 16.0;
}

} // namespace

// Traces through the record on top of the ray stack, so a ray must have been pushed; without one,
// or without blur data, the result is all zeros. The mean is also left in that record's colour.
CColor KTSceneRayTracer::TracePixelFocalBlur(double row, double column) {
    KTTraceRay* ray = GetTopRay();
    if (!ray || !m_blur)
        return CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    const int samples = std::clamp(m_blur->sampleCount, 1, KTFocalBlur::kMaxSamples);
    const int32_t* passes = m_blur->GetPassSizes();
    double S[5] = {}, Q[5] = {};
    int n = 0;
    while (n < samples) {
        int passSize = 4;
        // Listed pass sizes are used up first; after the list ends, or without one, a pass holds 4
        // samples.
        if (passes && *passes > 0)
            passSize = *passes++;
        for (int k = 0; k < passSize && n < samples; ++k) {
            const double oy = CellOffset();
            const double ox = CellOffset();
            MakeCameraRay(GetCameraView(), *ray, row + oy, column + ox, n);
            TraceRay();
            CColor c = ray->color;
            c.Clamp();
            const float v[5] = {c.m_red, c.m_green, c.m_blue, c.m_extra, c.m_transparency};
            for (int j = 0; j < 5; ++j) {
                S[j] += v[j];
                Q[j] += double(v[j]) * v[j];
            }
            ++n;
        }
        if (n >= samples)
            break;
        const double threshold = m_blur->GetThreshold(n - 1);
        bool settled = true;
        for (int j : {0, 1, 2, 4}) {
            // Variance of the mean: samples 0, 0, 1, 1 give (2/4 - 4/16) / 4 = 0.0625. The negated
            // test below leaves a channel unsettled when the variance is not a number.
            const double variance = (Q[j] / n - (S[j] * S[j]) / (double(n) * n)) / n;
            if (!(threshold > variance))
                settled = false;
        }
        if (settled)
            break;
    }
    CColor result(float(S[0] / n), float(S[1] / n), float(S[2] / n), float(S[3] / n), float(S[4] / n));
    ray->color = result;
    return result;
}

void KTSceneRayTracer::SupersamplePixel(CColor& color, int row, int column) {
    if (!m_camera)
        return;
    const int d = std::clamp(int(m_camera->antialiasLevel), 0, 9);
    if (d < 2)
        return;
    KTTraceRay* ray = GetTopRay();
    if (!ray)
        return;
    const int s = (d % 2) ? 1 : 2;
    const int e = HalfExtent(d);
    float jy = 0.0f, jx = 0.0f;
    if (m_blur)
        m_blur->GetJitter(row, column, jy, jx);
    const bool blur = m_blur && m_blur->IsFocalBlurOn();
    // The colour already traced counts as the first sample. Odd depths therefore skip the grid's
    // centre and average d × d samples; even depths have no centre, so depth 2 averages 5.
    CColor sum = color;
    int count = 1;
    for (int i = -e; i <= e; i += s) {
        for (int j = -e; j <= e; j += s) {
            if (i == 0 && j == 0)
                continue;
            const double r = row + double(i) / (d * s) + jy;
            const double c = column + double(j) / (d * s) + jx;
            CColor sample;
            if (blur) {
                sample = TracePixelFocalBlur(r, c);
            } else {
                TracePixel(r, c);
                sample = ray->color;
            }
            sample.Clamp();
            AddChannels(sum, sample);
            ++count;
        }
    }
    color = DivideChannels(sum, float(count));
}

bool KTSceneRayTracer::AntiAliasPixel(CScanLine& previous, CScanLine& current, int row, int column,
                                      int firstRow, int firstColumn) {
    const double T = m_camera ? m_camera->antialiasThreshold : 0.0;
    const int i = column - firstColumn;
    CColor* line = current.GetColors();
    int32_t* done = current.GetValues();
    // Cleared first, so that a value left in the buffer cannot keep the next column or the row
    // below from refining this pixel.
    done[i] = 0;
    bool fired = false;
    if (column != firstColumn && Differ(line[i], line[i - 1], T)) {
        fired = true;
        // The flag keeps a refined neighbour from being supersampled and averaged a second time.
        if (!done[i - 1]) {
            SupersamplePixel(line[i - 1], row, column - 1);
            done[i - 1] = 1;
            WritePixel(row, column - 1, line[i - 1]);
        }
    }
    if (row != firstRow) {
        CColor* above = previous.GetColors();
        int32_t* aboveDone = previous.GetValues();
        if (Differ(line[i], above[i], T)) {
            fired = true;
            if (!aboveDone[i]) {
                SupersamplePixel(above[i], row - 1, column);
                aboveDone[i] = 1;
                WritePixel(row - 1, column, above[i]);
            }
        }
    }
    if (!fired)
        return true;
    // Comes last, so that both comparisons above use this pixel's colour from before its
    // refinement.
    SupersamplePixel(line[i], row, column);
    done[i] = 1;
    WritePixel(row, column, line[i]);
    return true;
}
