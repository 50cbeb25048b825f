// The camera's double-precision renderer: primary rays through the pixel and the lens, depth of field
// traced in groups until the colour settles, adaptive anti-aliasing on a supersample grid, and the
// scan-line render that traces through the scene's own ray tracing in world space.

#include <algorithm>
#include <cmath>

#include "movie/CScanLine.h"
#include "movie/KTColorRGBA.h"
#include "movie/KTMemoryDIB.h"
#include "movie/RandomNumbers.h"
#include "platform/Event.h"
#include "render/CDrawingParameters.h"
#include "render/CTraceState.h"
#include "render/KTFocalBlur.h"
#include "render/KTProjection.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CRay.h"
#include "scene/CSceneObject.h"

namespace {

// Renders the picture row by row in double precision, tracing rays in world space through the
// scene. RenderScanlines first calls PrepareLensSamples, which decides whether a pixel takes one
// primary ray or a group of lens samples averaged by SampleLens. With adaptive anti-aliasing,
// RefineAntialias compares a new pixel with its left and upper neighbours and has SupersamplePixel
// resample both sides of an edge. Two scan lines hold the colours and the marks of refined pixels,
// and the trace state carries the ray being traced. Finished rows are composited and then
// reported, and either a cancel or the row callback can end the render.
constexpr double kMissDistance = 1e7;

void AddChannels(CColor& sum, const CColor& c) {
    sum.m_red += c.m_red;
    sum.m_green += c.m_green;
    sum.m_blue += c.m_blue;
    sum.m_extra += c.m_extra;
    sum.m_transparency += c.m_transparency;
}

// The colour differences are summed, while transparency is tested alone against a third of the
// threshold. With 0.3, three channels 0.12 apart sum to 0.36 and differ, and so does a
// transparency 0.12 apart, since its limit is 0.1.
bool Differ(const CColor& a, const CColor& b, double threshold) {
    const double d = std::fabs(double(a.m_red) - b.m_red) + std::fabs(double(a.m_green) - b.m_green) +
                     std::fabs(double(a.m_blue) - b.m_blue);
    return d >= threshold || std::fabs(double(a.m_transparency) - b.m_transparency) >= threshold / 3.0;
}

// Half extent of the supersample grid by anti-alias level (levels above 9 take 9's).
int HalfRange(int n) {
    static const int table[10] = {1, 1, 1, 1, 3, 2, 5, 3, 7, 4};
    return table[std::clamp(n, 0, 9)];
}

// A random cell of a 16 x 16 grid over the pixel, jittered within ±1/32.
double StratifiedOffset() {
    // The cell centres run from -0.46875 to 0.46875, and the jitter of 1/32 either way fills the
    // gaps, so the offsets cover the pixel from -0.5 to 0.5. One call serves one axis; two calls
    // pick a cell of the grid.
    const double cell = (2.0 * double(RandomNext() % 16) + 1.0) / 32.0 - 0.5;
    return cell + (double(RandomUnit()) - 0.5) / 16.0;
}

int CountOf(C3DObjectList* list) {
    return list ? list->GetCount() : 0;
}

// The render's random stream, seeded from the render's seed and the first row.
void SeedRows(uint32_t seed, int firstRow) {
    SetRandomSeed(seed * 2654435761u ^ (uint32_t(firstRow) * 40503u + 0x9E3779B9u));
}

} // namespace

// Builds the ray in camera space, looking down -z, and then takes it to world space. Row and
// column may be fractions, which is how the sampling functions move within a pixel.
void CCameraObject::MakePrimaryRay(const KTProjection& projection, CRay& ray, double row, double column,
                                   int lensIndex) const {
    ray.Reset();
    ray.SetMedium(GetScene());
    const double W = projection.outputWidth, H = projection.outputHeight;
    const double F = projection.nearPlane;
    if (projection.IsOrthographic()) {
        // All rays are parallel here and only the origin moves: with W = 800 and a scale of 0.01,
        // column 0 starts at x = -4. Rows count downwards, so y is mirrored.
        const double O = projection.orthoScale;
        ray.direction = CVector(0.0, 0.0, -1.0);
        ray.origin = CVector((column - W / 2.0) * O, (H / 2.0 - row) * O, -F);
    } else {
        // A viewport size of 0 falls back to the output size, which makes the ratio W / rw equal
        // to 1.
        const double rw = projection.viewportWidth != 0.0 ? projection.viewportWidth : W;
        const double rh = projection.viewportHeight != 0.0 ? projection.viewportHeight : H;
        // With equal sizes and a frustum 2 wide, column 0 maps to -1, the middle to 0 and column W
        // to 1.
        const double px = W != 0.0 ? (W / rw) * (column / W - 0.5) * projection.frustumWidth : 0.0;
        const double py = H != 0.0 ? (0.5 - row / H) * (H / rh) * projection.frustumHeight : 0.0;
        ray.direction = CVector(px, py, -F);
        // Copied before the direction is normalised, so the ray starts on the near plane at the
        // pixel's own point.
        ray.origin = ray.direction;
    }
    ray.direction.Normalize();
    // The lens step multiplies the direction by the focus distance, so it needs the unit vector
    // made just above.
    if (cameraFlags & kDepthOfField)
        ApplyLensSample(ray, lensIndex);
    const CMatrix world = GetWorldMatrix(true);
    ray.origin = world.TransformPoint(ray.origin);
    ray.direction = world.TransformVector(ray.direction);
    // The world matrix may scale, so the direction needs its unit length restored.
    ray.direction.Normalize();
}

void CCameraObject::ApplyLensSample(CRay& ray, int k) const {
    const int index = std::clamp(k, 0, kMaxLensSamples - 1);
    const double R = aperture / 2.0;
    const double jx = (2.0 * double(RandomUnit()) - 1.0) * lensJitter;
    const double jy = (2.0 * double(RandomUnit()) - 1.0) * lensJitter;
    const CVector o((lensPoints[index][0] + jx) * R, -(lensPoints[index][1] + jy) * R, 0.0);
    // The old direction times the focus distance is the point in focus, and the new ray runs from
    // the lens point o through it. For a direction of (0, 0, -1), a distance of 10 and o = (0.5,
    // 0, 0) that is (-0.5, 0, -10). All samples of one pixel position meet there, so things at
    // that distance stay sharp.
    ray.direction = ray.direction * focusDistance - o;
    ray.direction.Normalize();
    ray.origin = o;
}

// Must run before the first ray: it switches kDepthOfField on or off and fills the lens points and
// thresholds SampleLens reads.
void CCameraObject::PrepareLensSamples() {
    if (aperture == 0.0 || lensSampleCount <= 0) {
        cameraFlags &= ~kDepthOfField;
        return;
    }
    cameraFlags |= kDepthOfField;
    // Keeps the requested count, because lensSampleCount is replaced below by the count of the
    // grid found for it.
    const int n = lensSampleCount;
    // Threshold k - 1 is the one for k samples; only the largest pattern's count can be reached. A
    // confidence of 0 or 1 puts the quantiles at 0 or infinity: no thresholds then, every group runs.
    std::fill(std::begin(varianceThresholds), std::end(varianceThresholds), 0.0);
    // The quantile takes n - 1 degrees of freedom, so a single sample cannot have one.
    if (n >= 2 && confidence > 0.0 && confidence < 1.0) {
        const double q = ChiSquareInverse(n - 1, confidence);
        if (q > 0.0 && std::isfinite(q))
            for (int k = 1; k <= std::min(n, int(kMaxLensSamples)); ++k)
                varianceThresholds[k - 1] = varianceThreshold / q * ChiSquareInverse(k, confidence);
    }
    const KTLensGrid& grid = GetLensGrid(n);
    lensSampleCount = grid.count;
    ringSizes = grid.passes;
    lensJitter = grid.scale;
    for (int i = 0; i < kMaxLensSamples; ++i) {
        lensPoints[i][0] = i < grid.count ? grid.points[i][0] : 0.0;
        lensPoints[i][1] = i < grid.count ? grid.points[i][1] : 0.0;
    }
}

// Averages lens samples into the colour of the state's current ray. Without a ray, scene or
// projection it returns and leaves that colour as it was.
void CCameraObject::SampleLens(CTraceState* state, double row, double column) {
    CRay* ray = state ? state->GetCurrentRay() : nullptr;
    auto* scene = dynamic_cast<CSceneObject*>(GetScene());
    if (!ray || !scene || !state->projection)
        return;
    const int samples = std::clamp(int(lensSampleCount), 1, int(kMaxLensSamples));
    const int32_t* groups = ringSizes;
    double S[5] = {}, Q[5] = {};
    int i = 0;
    while (i < samples) {
        // Group sizes come from the list until it ends or shows a 0. The pointer then stays there,
        // so all later groups have four samples.
        int m = 4;
        if (groups && *groups > 0)
            m = *groups++;
        for (int k = 0; k < m && i < samples; ++k) {
            // Every lens sample also gets its own place within the pixel, so edges in focus are
            // smoothed by the same rays.
            const double ro = StratifiedOffset();
            const double co = StratifiedOffset();
            MakePrimaryRay(*state->projection, *ray, row + ro, column + co, i);
            scene->TraceRay(state);
            CColor c = ray->color;
            c.Clamp();
            const double v[5] = {c.m_red, c.m_green, c.m_blue, c.m_extra, c.m_transparency};
            for (int j = 0; j < 5; ++j) {
                S[j] += v[j];
                Q[j] += v[j] * v[j];
            }
            ++i;
        }
        if (i >= samples)
            break;
        // Entry i - 1 belongs to i samples. The break above has dealt with i reaching the sample
        // count, so the index stays in range.
        const double threshold = varianceThresholds[i - 1];
        bool settled = true;
        for (int j : {0, 1, 2, 4}) {
            // The variance of the mean: the mean of the squares less the square of the mean,
            // divided by i. Samples 0, 0, 1, 1 give S = 2 and Q = 2, so (0.5 - 0.25) / 4 = 0.0625.
            // The m_extra channel is summed but has no say here.
            const double variance = (Q[j] / i - (S[j] * S[j]) / (double(i) * i)) / i;
            // Written as a negation so that a NaN counts as unsettled, as does a variance of 0
            // against a threshold of 0.
            if (!(variance < threshold))
                settled = false;
        }
        if (settled)
            break;
    }
    // Divides by the samples really taken, which may be fewer than asked for but are at least one.
    ray->color = CColor(float(S[0] / i), float(S[1] / i), float(S[2] / i), float(S[3] / i), float(S[4] / i));
}

void CCameraObject::GetPixelJitter(int row, int column, double& rowOffset, double& columnOffset) const {
    if (!(cameraFlags & kPixelJitter)) {
        rowOffset = columnOffset = 0.0;
        return;
    }
    // The two axes ask for different columns, 10 and 11 further on, so they do not share one
    // lookup.
    columnOffset = double(JitterValue(column + 10, row)) * pixelJitter;
    rowOffset = double(JitterValue(column + 11, row)) * pixelJitter;
}

// On entry color holds the pixel's first sample, on return the average with the grid's samples.
// Levels 0 and 1 leave it unchanged and still return 1.
int CCameraObject::SupersamplePixel(CTraceState* state, CColor& color, double row, double column) {
    const int n = std::clamp(int(antialiasLevel), 0, 9);
    if (n <= 1)
        return 1;
    auto* scene = dynamic_cast<CSceneObject*>(GetScene());
    if (!state || !scene || !state->projection)
        return 0;
    // A ray of its own keeps the caller's ray and its result intact. The PopRay after the loops
    // has to match it.
    CRay* ray = state->PushRay();
    if (!ray)
        return 0;
    // Level 3 gives s = 1, d = 1 and f = 1/3, so offsets of -1/3, 0 and 1/3. Level 4 gives s = 2,
    // d = 3 and f = 1/8, so offsets of -3/8, -1/8, 1/8 and 3/8, evenly spaced around the centre.
    const int s = 2 - (n % 2);
    const int d = HalfRange(n);
    const double f = 1.0 / (n * s);
    // Starts at 1 for the sample already in color. Odd levels skip the centre for that reason;
    // even ones never land on it, so level 4 averages 16 + 1 samples.
    int count = 1;
    double jr = 0.0, jc = 0.0;
    GetPixelJitter(int(row), int(column), jr, jc);
    for (int v = -d; v <= d; v += s)
        for (int u = -d; u <= d; u += s) {
            if (u == 0 && v == 0)
                continue;
            ++count;
            const double r = row + u * f + jr, c = column + v * f + jc;
            if (cameraFlags & kDepthOfField) {
                SampleLens(state, r, c);
            } else {
                MakePrimaryRay(*state->projection, *ray, r, c, 0);
                scene->TraceRay(state);
            }
            CColor sample = ray->color;
            sample.Clamp();
            AddChannels(color, sample);
        }
    state->PopRay();
    const float k = float(count);
    color = CColor(color.m_red / k, color.m_green / k, color.m_blue / k, color.m_extra / k,
                   color.m_transparency / k);
    return 1;
}

int CCameraObject::RefineAntialias(CTraceState* state, CScanLine& previous, CScanLine& current, int row,
                                   int column, int top, int left) {
    const int i = column - left;
    const double T = antialiasThreshold;
    CColor* line = current.GetColors();
    int32_t* refined = current.GetValues();
    refined[i] = 0;
    auto write = [&](int r, int c, CColor& colour) {
        colour.Clamp();
        if (state->target)
            state->target->SetPixelColor(r, c, colour);
    };
    bool differs = false;
    if (column != left && Differ(line[i], line[i - 1], T)) {
        differs = true;
        // The mark prevents a second refinement, which would take the finished average for a
        // single sample and blend the grid into it again.
        if (!refined[i - 1]) {
            SupersamplePixel(state, line[i - 1], row, column - 1);
            refined[i - 1] = 1;
            write(row, column - 1, line[i - 1]);
        }
    }
    if (row != top) {
        CColor* above = previous.GetColors();
        int32_t* aboveRefined = previous.GetValues();
        if (Differ(previous.GetColors()[i], line[i], T)) {
            differs = true;
            if (!aboveRefined[i]) {
                SupersamplePixel(state, above[i], row - 1, column);
                aboveRefined[i] = 1;
                // The row above is already in the target, so its changed pixel has to be written
                // again.
                write(row - 1, column, above[i]);
            }
        }
    }
    if (!differs)
        return 1;
    // The pixel itself comes last, so that both comparisons above see its single-sample colour.
    SupersamplePixel(state, line[i], row, column);
    refined[i] = 1;
    write(row, column, line[i]);
    return 1;
}

int CCameraObject::RenderScanlines(CDrawingParameters* parameters, const int32_t rectangle[4]) {
    auto* scene = dynamic_cast<CSceneObject*>(GetScene());
    if (!parameters || !scene || !parameters->targetBitmap)
        return 0;
    KTMemoryDIB* target = parameters->targetBitmap;
    const CColor background = scene->GetBackgroundColor();
    KTColorRGBA word;
    word.SetFromFloats(background.m_red, background.m_green, background.m_blue, 1.0 - background.m_transparency);
    const uint32_t rgba = word.GetWord();
    // Moves the alpha byte from the lowest place to the highest: 0x11223344 becomes 0x44112233.
    // The composite bitmap is filled with this order and the target with the other.
    const uint32_t argb = (rgba >> 8) | (rgba << 24);
    const int left = rectangle[0], top = rectangle[1], right = rectangle[2], bottom = rectangle[3];
    const int width = std::max(right - left, 0);
    // Both lines get at least one entry, even for an empty rectangle.
    CScanLine lineA(uint32_t(std::max(width, 1))), lineB(uint32_t(std::max(width, 1)));
    CScanLine* current = &lineA;
    CScanLine* previous = &lineB;
    current->Clear();
    previous->Clear();

    // Has to precede the loops, which read kDepthOfField for every pixel.
    PrepareLensSamples();
    CTraceState state(scene->GetMaximumTraceDepth(),
                      CountOf(scene->GetLightList()) + CountOf(scene->GetSystemLightList()), scene);
    if (parameters->drawFlags & 0x8000)
        state.flags |= CTraceState::kTraceHidden;
    if (parameters->renderFlags & 0x8)
        state.flags |= CTraceState::kCoarse;
    state.projection = &parameters->projection;
    state.target = target;
    CRay* ray = state.PushRay();
    if (!ray)
        return 0;
    SeedRows(renderSeed, top);
    const bool adaptive = (cameraFlags & kAdaptiveAntialias) != 0;
    auto cancelled = [&] {
        // The event is asked first. The callback is then polled with -1 in place of a percentage,
        // and any value but 0 stops the render.
        if (parameters->cancelEvent && parameters->cancelEvent->IsSet())
            return true;
        return rowCallback && rowCallback(parameters, -1, 0, 0, 0, 0) != 0;
    };
    const int viewHeight = int(parameters->projection.viewportHeight);
    for (int row = top; row < bottom; ++row) {
        for (int column = left; column < right; ++column) {
            if (cameraFlags & kDepthOfField) {
                SampleLens(&state, row, column);
            } else {
                MakePrimaryRay(parameters->projection, *ray, row, column, 0);
                scene->TraceRay(&state);
            }
            const int i = column - left;
            if ((state.flags & CTraceState::kHitKnown) ||
                !((state.flags & CTraceState::kMissUnshaded) && ray->distance == kMissDistance)) {
                current->GetColors()[i] = ray->color;
                current->GetValues()[i] = 0;
            }
            if (adaptive)
                RefineAntialias(&state, *previous, *current, row, column, top, left);
            // Read back from the line and not from the ray, because RefineAntialias may have
            // replaced the colour with an average.
            CColor colour = current->GetColors()[i];
            colour.Clamp();
            target->SetPixelColor(row, column, colour);
            if (rowCallback && rowCallback(parameters, -1, 0, 0, 0, 0) != 0)
                break;
        }
        if (cancelled())
            return 0;
        if (adaptive) {
            // The finished row becomes the one above for the next row, and the older line is
            // cleared and reused.
            std::swap(current, previous);
            current->Clear();
        }
        if (parameters->compositeBitmap) {
            // The background goes in first and the traced row is blended over it, so the target
            // keeps its own transparency. Without a composite bitmap, flag 0x2 puts the background
            // behind the row in the target itself.
            parameters->compositeBitmap->FillRowSpan(argb, row, left, right);
            parameters->compositeBitmap->BlendRowFrom(*target, row, left, right);
        } else if (parameters->renderFlags & 0x2) {
            target->FillRowBehind(rgba, row, left, right);
        }
        // The row report counts the row's pixels (its last column inclusive).
        if (ReportRowDone(parameters, row, bottom, viewHeight, left, right - 1) != 0)
            return 0;
    }
    return 1;
}
