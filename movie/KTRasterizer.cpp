#include "movie/KTRasterizer.h"

// How a frame flows through the rasteriser's files:
//   KTRasterizer.cpp      the styles, the view, the clip and the frame's registered style arrays;
//   KTRasterGeometry.cpp  AddEdge: each shape edge is culled against the clip, curves are split into
//                         pieces monotone in y, and strokes are outlined as winding fill edges; the
//                         resulting edges go into the bucket of the sub-row where they start;
//   KTRasterEdges.cpp     the edge records and their pooled list, and stepping the active edges from one
//                         sub-row to the next, kept sorted by x;
//   KTRasterScan.cpp      FinishFrame: for every sub-row of the clip, each active edge switches its styles
//                         and each visible change becomes a crossing with the stack of styles shown to its
//                         right; once a pixel row's s sub-rows are collected, RenderRow resolves them;
//   KTRasterPixels.cpp    RenderRow and the painters: runs without crossings are painted once per run,
//                         pixels with crossings average their s × s samples, and the row is copied into
//                         the output bitmap. Solid stacks carry their composite colour; gradient and
//                         bitmap stacks are sampled per pixel.

#include <algorithm>
#include <climits>

#include "foundation/KTMachine.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterCurves.h"

// ---- raster styles ------------------------------------------------------------------------------------

void KTRasterFillStyle::SetSolid(int32_t key, uint32_t color) {
    m_key = key;
    m_type = kSolid;
    m_color = color;
    m_perPixel = false;
    m_transparent = (color & 0xFF) != 0xFF;
}

void KTRasterFillStyle::SetGradient(int32_t key, int32_t type, const KTFixedMatrix& matrix,
                                    const uint32_t* ramp, bool transparent, uint8_t spread) {
    m_key = key;
    m_type = type == kRadialGradient ? kRadialGradient : kLinearGradient;
    m_spread = spread <= 2 ? spread : 0;
    m_matrix = matrix;
    m_ramp = ramp;
    m_perPixel = true;
    m_transparent = transparent;
}

void KTRasterFillStyle::SetBitmap(int32_t key, int32_t type, const KTFixedMatrix& matrix,
                                  const KTMemoryDIB* bitmap, bool transparent,
                                  const KTColorTransform* colorTransform) {
    m_key = key;
    m_type = type >= kBitmapTiled && type <= 0x43 ? type : kBitmapTiled;
    m_matrix = matrix;
    m_bitmap = bitmap;
    m_colorTransform = colorTransform;
    m_perPixel = true;
    m_transparent = transparent;
}

void KTRasterFillStyle::SetClipMask(int32_t key) {
    m_key = key;
    m_type = kClip;
    m_clipLink = nullptr;
    m_outerClip = nullptr;
    m_transparent = false;
    m_perPixel = false;
}

void KTRasterFillStyle::SetClipMaskPartner(KTRasterFillStyle* partner) {
    m_key = partner ? partner->m_key : 0;
    m_type = kClip;
    m_clipLink = partner;
    m_transparent = false;
    m_perPixel = false;
}
// ---- rasteriser ---------------------------------------------------------------------------------------

KTRasterizer::KTRasterizer()
    : m_vectorCurves(kt::MachineHasAvx2()), m_curveLanes(std::make_unique<KTRasterCurveLanes>()),
      m_bitmap(std::make_unique<KTMemoryDIB>()) {
    BuildRasterTables(); // normally built at program start; building again does nothing
    m_bitmap->Create(1, 1, 32, 0, 0, 0, nullptr);
    m_bitmap->SetFormatFlags(m_bitmap->GetFormatFlags() | KTMemoryDIB::kFormatPremultiplied);
    SetViewSize(1, 1);
}

KTRasterizer::~KTRasterizer() = default;

void KTRasterizer::SetVectorCurves(bool on) {
    m_vectorCurves = on && kt::MachineHasAvx2();
}

void KTRasterizer::SetSupersampling(int s) {
    s = std::clamp(s, 1, 16);
    if (s == m_s)
        return;
    m_s = s;
    m_buckets.assign(size_t(m_s) * size_t(m_height) + 1, nullptr);
    m_sums.assign(size_t(m_width) * size_t(m_s), 0);
    SetClip(0, 0, m_s * m_width - 1, m_s * m_height - 1);
}

bool KTRasterizer::SetViewSize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width == m_width && height == m_height)
        return false;
    if (int64_t(width) * height > kMaxViewPixels)
        return false;
    m_width = width;
    m_height = height;
    m_buckets.assign(size_t(m_s) * size_t(m_height) + 1, nullptr);
    m_bitmap->SetSize(width, height);
    m_bitmap->SetFormatFlags(m_bitmap->GetFormatFlags() | KTMemoryDIB::kFormatPremultiplied);
    m_span.assign(size_t(width), 0);
    m_sums.assign(size_t(width) * size_t(m_s), 0);
    SetClip(0, 0, m_s * m_width - 1, m_s * m_height - 1);
    return true;
}

void KTRasterizer::SetClip(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    auto down = [this](int32_t v) {
        int64_t q = int64_t(v) / m_s;
        if (int64_t(v) % m_s < 0)
            --q;
        return int32_t(std::clamp<int64_t>(q * m_s, INT32_MIN / 2, INT32_MAX / 2));
    };
    auto up = [&](int32_t v) { return int32_t(int64_t(down(v)) + m_s - 1); };
    m_clipX0 = std::max(down(x0), 0);
    m_clipY0 = std::max(down(y0), 0);
    m_clipX1 = std::min(up(x1), m_s * m_width - 1);
    m_clipY1 = std::min(up(y1), m_s * m_height - 1);
}

void KTRasterizer::StartFrame() {
    m_fillStyles.clear();
    m_lineStyles.clear();
    std::fill(m_buckets.begin(), m_buckets.end(), nullptr);
    m_edges.RemoveAll();
    m_openJoint = nullptr;
    ClearActive();
    m_rampBlocksUsed = 0;
}

void KTRasterizer::RegisterFillStyles(int32_t key, std::unique_ptr<KTRasterFillStyle[]> styles, int count) {
    m_fillStyles.push_back({key, std::move(styles), count});
}

void KTRasterizer::RegisterLineStyles(int32_t key, std::unique_ptr<KTRasterLineStyle[]> styles, int count) {
    m_lineStyles.push_back({key, std::move(styles), count});
}

KTRasterFillStyle* KTRasterizer::FindFillStyles(int32_t key, int* count) const {
    for (const FillRegistration& r : m_fillStyles)
        if (r.m_key == key) {
            if (count)
                *count = r.m_count;
            return r.m_styles.get();
        }
    if (count)
        *count = 0;
    return nullptr;
}

uint32_t* KTRasterizer::NewRampBlock() {
    if (m_rampBlocksUsed == m_rampBlocks.size())
        m_rampBlocks.push_back(std::make_unique<uint32_t[]>(256));
    return m_rampBlocks[m_rampBlocksUsed++].get();
}
