// The former rasteriser (movie/KTRasterizer.cpp, KTRasterGeometry.cpp, KTRasterEdges.cpp,
// KTRasterScan.cpp and KTRasterPixels.cpp as they were), the reference of RasterReferenceTest.cpp.

#include "tests/movie/ReferenceRasterizer.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "foundation/FixedMath.h"
#include "foundation/KTCheck.h"
#include "foundation/KTLinkedNodes.h"

namespace reference {

// ---- movie/KTRasterizer.cpp ----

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

KTRasterizer::KTRasterizer() : m_bitmap(std::make_unique<KTMemoryDIB>()) {
    BuildRasterTables(); // normally built at program start; building again does nothing
    m_bitmap->Create(1, 1, 32, 0, 0, 0, nullptr);
    m_bitmap->SetFormatFlags(m_bitmap->GetFormatFlags() | KTMemoryDIB::kFormatPremultiplied);
    SetViewSize(1, 1);
}

KTRasterizer::~KTRasterizer() = default;

void KTRasterizer::SetSupersampling(int s) {
    s = std::clamp(s, 1, 16);
    if (s == m_s)
        return;
    m_s = s;
    m_buckets.assign(size_t(m_s) * size_t(m_height) + 1, nullptr);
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
    m_active.clear();
    m_activeStyles = nullptr;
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

// ---- movie/KTRasterGeometry.cpp ----
// Curve and stroke geometry: culling edges against the clip, splitting curves into monotone pieces that
// the scan steps well, and outlining strokes (two offset sides and round caps) as winding fill edges.



namespace {

constexpr int64_t kOne = 65536;       // one sub-pixel in 16.16
constexpr int32_t kCapFactor = 27145; // tan 22.5° in 16.16

struct P {
    int64_t x, y;
};
inline P operator+(P a, P b) {
    return {a.x + b.x, a.y + b.y};
}
inline P operator-(P a, P b) {
    return {a.x - b.x, a.y - b.y};
}
inline P Half(P a) {
    return {a.x >> 1, a.y >> 1};
}
inline P ScaleFixed(P a, int64_t f) {
    return {(a.x * f) >> 16, (a.y * f) >> 16};
}
inline bool operator==(P a, P b) {
    return a.x == b.x && a.y == b.y;
}

double Length(P a) {
    return std::hypot(double(a.x), double(a.y));
}

// The vector scaled to the given length; a zero vector stays zero.
P SetLength(P a, int64_t length) {
    double l = Length(a);
    if (l == 0)
        return {0, 0};
    double f = double(length) / l;
    return {int64_t(std::llround(double(a.x) * f)), int64_t(std::llround(double(a.y) * f))};
}

// Octagonal length approximation: |dx| + |dy| - min(|dx|, |dy|) / 2.
int64_t ArmLength(P a) {
    int64_t dx = std::llabs(a.x), dy = std::llabs(a.y);
    return dx + dy - std::min(dx, dy) / 2;
}

// de Casteljau split of (s, c, e) at t in 16.16.
void SplitCurve(P s, P c, P e, int64_t t, P& c1, P& m, P& c2) {
    c1 = s + ScaleFixed(c - s, t);
    c2 = c + ScaleFixed(e - c, t);
    m = c1 + ScaleFixed(c2 - c1, t);
}

// The two halves of an edge's curve split at m with controls c1 and c2; all else is the edge's own.
void SplitEdge(const KTRasterEdge& edge, P c1, P m, P c2, KTRasterEdge& a, KTRasterEdge& z) {
    a = edge;
    z = edge;
    a.m_controlX = FixedSaturate32(c1.x);
    a.m_controlY = FixedSaturate32(c1.y);
    a.m_endX = z.m_startX = FixedSaturate32(m.x);
    a.m_endY = z.m_startY = FixedSaturate32(m.y);
    z.m_controlX = FixedSaturate32(c2.x);
    z.m_controlY = FixedSaturate32(c2.y);
}

} // namespace

// ---- adding edges -------------------------------------------------------------------------------------

bool KTRasterizer::AddEdge(const KTRasterEdge& edge, const KTRasterLineStyle* line, bool split) {
    int32_t b = 0;
    if (line && line->m_width > 0) {
        b = line->m_width;
        if (m_thinLines && b < m_s)
            b = m_s;
        else if (b < m_s / 2)
            b = m_s / 2;
    }
    int64_t halfB = int64_t(b) << 15;
    int64_t top = (int64_t(m_clipY0) << 16) - halfB - kOne;
    int64_t bottom = (int64_t(m_clipY1) << 16) + halfB + kOne;
    int64_t right = (int64_t(m_clipX1) << 16) + halfB + kOne;

    P s{edge.m_startX, edge.m_startY}, c{edge.m_controlX, edge.m_controlY}, e{edge.m_endX, edge.m_endY};
    bool curved = edge.m_curved;
    if (curved) {
        int64_t d = std::llabs(((s.x + e.x) >> 1) - c.x);
        int64_t f = std::llabs(((s.y + e.y) >> 1) - c.y);
        if (d + f - std::min(d, f) / 2 < 2 * kOne)
            curved = false;
    }

    if (curved) {
        if ((s.y < top && c.y < top && e.y < top) || (s.y > bottom && c.y > bottom && e.y > bottom) ||
            (s.x > right && c.x > right && e.x > right))
            return false;
        bool flat = s.y == c.y && c.y == e.y;
        if (flat && b == 0)
            return false;
        bool extremum = c.y < std::min(s.y, e.y) || c.y > std::max(s.y, e.y);
        // Splits the curve at t and adds the two joined halves.
        auto addHalves = [&](int64_t t, bool halvesSplit) {
            P c1, m, c2;
            SplitCurve(s, c, e, t, c1, m, c2);
            KTRasterEdge a, z;
            SplitEdge(edge, c1, m, c2, a, z);
            a.m_endJoined = true;
            z.m_startJoined = true;
            bool r1 = AddEdge(a, line, halvesSplit);
            bool r2 = AddEdge(z, line, halvesSplit);
            return r1 || r2;
        };
        if (!split && extremum) {
            int64_t den = s.y - 2 * c.y + e.y;
            int64_t t = den ? ((s.y - c.y) << 16) / den : 0x8000;
            return addHalves(std::clamp<int64_t>(t, 1, kOne - 1), true);
        }
        P mid = Half(s + e);
        int64_t cc = std::max(std::llabs(mid.x - c.x), std::llabs(mid.y - c.y)) / 2;
        int64_t chord = std::max(std::llabs(e.x - s.x), std::llabs(e.y - s.y)) / 2;
        if (std::llabs(e.y - s.y) > 512 * kOne || (cc >= 7 * kOne && chord < 8 * cc))
            return addHalves(0x8000, split);
        if (!flat && edge.m_fillA != edge.m_fillB) {
            KTRasterEdge fe = edge;
            fe.m_curved = true;
            fe.m_rule = 0;
            AddFillEdge(fe);
        }
        if (b > 0) {
            KTRasterEdge se = edge;
            se.m_curved = true;
            Stroke(se, b, line);
        }
        return !flat || b > 0;
    }

    if ((s.y < top && e.y < top) || (s.y > bottom && e.y > bottom) || (s.x > right && e.x > right))
        return false;
    KTRasterEdge le = edge;
    le.m_curved = false;
    if (s.y == e.y) {
        if (b == 0)
            return false;
        Stroke(le, b, line);
        return true;
    }
    if (edge.m_fillA != edge.m_fillB) {
        le.m_rule = 0;
        AddFillEdge(le);
    }
    if (b > 0)
        Stroke(le, b, line);
    return true;
}

void KTRasterizer::AddFillEdge(KTRasterEdge edge) {
    edge.m_direction = 1;
    if (edge.m_startY > edge.m_endY) {
        std::swap(edge.m_startX, edge.m_endX);
        std::swap(edge.m_startY, edge.m_endY);
        std::swap(edge.m_startJoined, edge.m_endJoined);
        edge.m_direction = -1;
    }
    if (edge.m_curved && (edge.m_controlY < edge.m_startY || edge.m_controlY > edge.m_endY)) {
        // A curve with a y extremum inside is scanned as two monotone pieces.
        P s{edge.m_startX, edge.m_startY}, c{edge.m_controlX, edge.m_controlY}, e{edge.m_endX, edge.m_endY};
        int64_t den = s.y - 2 * c.y + e.y;
        int64_t t = den ? ((s.y - c.y) << 16) / den : 0x8000;
        t = std::clamp<int64_t>(t, 0, kOne);
        P c1, m, c2;
        SplitCurve(s, c, e, t, c1, m, c2);
        int64_t lo = std::min(s.y, m.y), hi = std::max(s.y, m.y);
        c1.y = std::clamp(c1.y, lo, hi);
        lo = std::min(e.y, m.y), hi = std::max(e.y, m.y);
        c2.y = std::clamp(c2.y, lo, hi);
        KTRasterEdge a, z;
        SplitEdge(edge, c1, m, c2, a, z);
        // Orientation is recomputed per piece, so restore the caller's orientation first.
        if (edge.m_direction < 0) {
            std::swap(a.m_startX, a.m_endX), std::swap(a.m_startY, a.m_endY);
            std::swap(z.m_startX, z.m_endX), std::swap(z.m_startY, z.m_endY);
        }
        AddFillEdge(a);
        AddFillEdge(z);
        return;
    }
    int64_t clipTop = int64_t(m_clipY0) << 16;
    int64_t clipBottom = int64_t(m_clipY1) << 16;
    if (edge.m_endY <= clipTop || edge.m_startY > clipBottom)
        return;
    int64_t clipRight = int64_t(m_clipX1 + 1) << 16;
    bool horizontal = edge.m_startY == edge.m_endY;
    if (edge.m_fillA == edge.m_fillB)
        return;
    if (std::min(edge.m_startX, edge.m_endX) < clipRight) {
        if (horizontal && !(edge.m_curved && edge.m_controlY != edge.m_startY))
            return;
    } else if (!(edge.m_curved && edge.m_controlX < clipRight)) {
        return;
    }
    if (horizontal)
        return; // a monotone piece without height crosses no sub-row
    int64_t firstRow = (std::max<int64_t>(edge.m_startY, clipTop) + kOne - 1) >> 16;
    if (firstRow > m_clipY1 || firstRow < 0 || firstRow >= int64_t(m_buckets.size()))
        return;
    KTRasterEdgeList::Node* node = m_edges.AddTail(edge);
    KTRasterEdge* stored = &node->m_edge;
    stored->m_nextInBucket = m_buckets[size_t(firstRow)];
    m_buckets[size_t(firstRow)] = stored;
}

void KTRasterizer::AddStrokeCurve(const KTRasterLineStyle* line, int64_t sx, int64_t sy, int64_t cx,
                                  int64_t cy, int64_t ex, int64_t ey) {
    KTRasterEdge e = KTRasterEdge::Curve(const_cast<KTRasterLineStyle*>(line), nullptr, FixedSaturate32(sx),
                                         FixedSaturate32(sy), FixedSaturate32(cx), FixedSaturate32(cy),
                                         FixedSaturate32(ex), FixedSaturate32(ey));
    e.m_rule = 3;
    AddFillEdge(e);
}

void KTRasterizer::AddStrokeLine(const KTRasterLineStyle* line, int64_t sx, int64_t sy, int64_t ex,
                                 int64_t ey) {
    KTRasterEdge e = KTRasterEdge::Line(const_cast<KTRasterLineStyle*>(line), nullptr, FixedSaturate32(sx),
                                        FixedSaturate32(sy), FixedSaturate32(ex), FixedSaturate32(ey));
    e.m_rule = 3;
    AddFillEdge(e);
}

void KTRasterizer::Stroke(const KTRasterEdge& edge, int32_t width, const KTRasterLineStyle* line) {
    const int64_t half = int64_t(width) << 15;
    const bool curved = edge.m_curved;
    P s{edge.m_startX, edge.m_startY}, c{edge.m_controlX, edge.m_controlY}, e{edge.m_endX, edge.m_endY};
    P ds = curved && !(c == s) ? c - s : e - s;
    P de = curved && !(c == e) ? e - c : e - s;
    P ns = SetLength(P{-ds.y, ds.x}, half);
    P ne = SetLength(P{-de.y, de.x}, half);

    bool horizontal = s.y == e.y && (!curved || c.y == s.y);
    if (!horizontal) {
        if (!curved) {
            P a = s - ns, z = e - ne;
            AddStrokeLine(line, a.x, a.y, z.x, z.y);
            a = e + ne, z = s + ns;
            AddStrokeLine(line, a.x, a.y, z.x, z.y);
        } else {
            double chord = Length(e - s);
            bool fromStart = ArmLength(c - s) > ArmLength(c - e);
            auto side = [&](P os, P oe) {
                double ratio = chord == 0 ? 1.0 : Length(oe - os) / chord;
                P arm = fromStart ? c - s : c - e;
                P base = fromStart ? os : oe;
                return P{base.x + int64_t(std::llround(double(arm.x) * ratio)),
                         base.y + int64_t(std::llround(double(arm.y) * ratio))};
            };
            P os = s - ns, oe = e - ne;
            P ctrl = side(os, oe);
            AddStrokeCurve(line, os.x, os.y, ctrl.x, ctrl.y, oe.x, oe.y);
            os = s + ns, oe = e + ne;
            ctrl = side(os, oe);
            AddStrokeCurve(line, oe.x, oe.y, ctrl.x, ctrl.y, os.x, os.y);
        }
    }

    // Round caps: half circles of four quadratic arcs on the octagon around the end point.
    auto cap = [&](P centre, P n0, P t) {
        // From centre + n0 around centre + t to centre - n0.
        P kt = ScaleFixed(t, kCapFactor), kn = ScaleFixed(n0, kCapFactor);
        P p0 = centre + n0, p4 = centre - n0, p2 = centre + t;
        P c1 = p0 + kt, c2 = p2 + kn, c3 = p2 - kn, c4 = p4 + kt;
        P m1 = Half(c1 + c2), m3 = Half(c3 + c4);
        AddStrokeCurve(line, p0.x, p0.y, c1.x, c1.y, m1.x, m1.y);
        AddStrokeCurve(line, m1.x, m1.y, c2.x, c2.y, p2.x, p2.y);
        AddStrokeCurve(line, p2.x, p2.y, c3.x, c3.y, m3.x, m3.y);
        AddStrokeCurve(line, m3.x, m3.y, c4.x, c4.y, p4.x, p4.y);
    };
    if (edge.m_startJoined) {
        P a = s + ns, z = s - ns;
        AddStrokeLine(line, a.x, a.y, z.x, z.y);
    } else {
        cap(s, ns, SetLength(curved && !(c == s) ? s - c : s - e, half));
    }
    if (edge.m_endJoined) {
        P a = e - ne, z = e + ne;
        AddStrokeLine(line, a.x, a.y, z.x, z.y);
    } else {
        cap(e, P{-ne.x, -ne.y}, SetLength(curved && !(c == e) ? e - c : e - s, half));
    }
}

// ---- movie/KTRasterEdges.cpp ----
// Edges: the edge records, their pooled list, and stepping the active edges down the sub-rows (lines by
// a fixed x step, curves by forward differences).



KTRasterEdge KTRasterEdge::Line(KTRasterFillStyle* fillA, KTRasterFillStyle* fillB, int32_t x0, int32_t y0,
                                int32_t x1, int32_t y1) {
    KTRasterEdge e;
    e.m_fillA = fillA;
    e.m_fillB = fillB;
    e.m_startX = x0;
    e.m_startY = y0;
    e.m_endX = x1;
    e.m_endY = y1;
    return e;
}

KTRasterEdge KTRasterEdge::Curve(KTRasterFillStyle* fillA, KTRasterFillStyle* fillB, int32_t x0, int32_t y0,
                                 int32_t cx, int32_t cy, int32_t x1, int32_t y1) {
    KTRasterEdge e = Line(fillA, fillB, x0, y0, x1, y1);
    e.m_controlX = cx;
    e.m_controlY = cy;
    e.m_curved = true;
    return e;
}

// ---- edge list ----------------------------------------------------------------------------------------

KTRasterEdgeList::Node* KTRasterEdgeList::AddTail(const KTRasterEdge& edge) {
    Node* node = KTTakeFreeNode(m_free, m_blocks, kBlockSize);
    node->m_edge = edge;
    KTLinkTail(node, m_head, m_tail);
    ++m_count;
    return node;
}

void KTRasterEdgeList::RemoveEdge(Node* node) {
    if (!node)
        return;
    KT_CHECK(m_count > 0);
    KTUnlinkNode(node, m_head, m_tail);
    node->m_next = m_free;
    m_free = node;
    --m_count;
}

void KTRasterEdgeList::RemoveAll() {
    while (m_head)
        RemoveEdge(m_head);
}

KTRasterEdgeList::Node* KTRasterEdgeList::FindEdgeAt(int32_t x, int32_t y, Node* from, bool skipFrom) const {
    Node* start = from ? (skipFrom ? from->m_next : from) : m_head;
    for (Node* n = start; n; n = n->m_next) {
        const KTRasterEdge& e = n->m_edge;
        if ((e.m_startX == x && e.m_startY == y) || (e.m_endX == x && e.m_endY == y))
            return n;
    }
    if (!from)
        return nullptr;
    auto near = [](int32_t a, int32_t b) { return std::llabs(int64_t(a) - b) < 2; };
    for (Node* n = start; n; n = n->m_next) {
        const KTRasterEdge& e = n->m_edge;
        if ((near(e.m_startX, x) && near(e.m_startY, y)) || (near(e.m_endX, x) && near(e.m_endY, y)))
            return n;
    }
    return nullptr;
}

// ---- stepping -----------------------------------------------------------------------------------------

namespace {

constexpr int64_t kFineLimit = int64_t(1) << 60;

// Curve state in 16.24: step forward until the curve reaches y, then interpolate between the last two
// steps.
void AdvanceCurve(KTRasterEdge& e, int64_t y16) {
    int64_t y = y16 << 8;
    while (e.m_fineY < y && e.m_stepsLeft > 0) {
        e.m_prevX = e.m_fineX;
        e.m_prevY = e.m_fineY;
        e.m_fineX += e.m_xStep;
        e.m_fineY += e.m_yStep;
        e.m_xStep += e.m_xStepChange;
        e.m_yStep += e.m_yStepChange;
        if (--e.m_stepsLeft == 0) {
            e.m_fineX = int64_t(e.m_endX) << 8;
            e.m_fineY = int64_t(e.m_endY) << 8;
        }
    }
    int64_t x = e.m_fineX;
    if (e.m_fineY > e.m_prevY && e.m_fineY >= y && y >= e.m_prevY) {
        int64_t dx = e.m_fineX - e.m_prevX, dy = y - e.m_prevY, span = e.m_fineY - e.m_prevY;
        if (dx < (int64_t(1) << 31) && dx > -(int64_t(1) << 31) && dy < (int64_t(1) << 31))
            x = e.m_prevX + dx * dy / span;
        else
            x = e.m_prevX + int64_t((__int128)dx * dy / span);
    }
    e.m_currentX = x >> 8;
}

void SetupEdge(KTRasterEdge& e, int64_t y) {
    if (!e.m_curved) {
        int64_t dx = int64_t(e.m_endX) - e.m_startX;
        int64_t dy = int64_t(e.m_endY) - e.m_startY;
        __int128 step = ((__int128)dx << 32) / dy;
        e.m_xStep = int64_t(std::clamp<__int128>(step, -kFineLimit / 1024, kFineLimit / 1024));
        __int128 x = ((__int128)e.m_startX << 16) + (((__int128)(y - e.m_startY) * dx) << 16) / dy;
        e.m_fineX = int64_t(std::clamp<__int128>(x, -kFineLimit, kFineLimit));
        e.m_currentX = e.m_fineX >> 16;
        return;
    }
    int64_t n = 2 * ((int64_t(e.m_endY) - e.m_startY) >> 16) + 2;
    int64_t n2 = n * n;
    int64_t ax = int64_t(e.m_startX) - 2 * int64_t(e.m_controlX) + e.m_endX;
    int64_t ay = int64_t(e.m_startY) - 2 * int64_t(e.m_controlY) + e.m_endY;
    int64_t dx = int64_t(e.m_controlX) - e.m_startX;
    int64_t dy = int64_t(e.m_controlY) - e.m_startY;
    e.m_stepsLeft = int32_t(n);
    e.m_xStep = ((2 * dx * n + ax) << 8) / n2;
    e.m_yStep = ((2 * dy * n + ay) << 8) / n2;
    e.m_xStepChange = (2 * ax << 8) / n2;
    e.m_yStepChange = (2 * ay << 8) / n2;
    e.m_fineX = e.m_prevX = int64_t(e.m_startX) << 8;
    e.m_fineY = e.m_prevY = int64_t(e.m_startY) << 8;
    AdvanceCurve(e, y);
}

inline bool XLess(const KTRasterEdge* a, const KTRasterEdge* b) {
    return a->m_currentX < b->m_currentX;
}

} // namespace

void KTRasterizer::StepActive(int64_t y) {
    size_t out = 0;
    for (KTRasterEdge* e : m_active) {
        if (e->m_endY <= y)
            continue;
        if (e->m_curved) {
            AdvanceCurve(*e, y);
        } else {
            e->m_fineX = std::clamp(e->m_fineX + e->m_xStep, -kFineLimit, kFineLimit);
            e->m_currentX = e->m_fineX >> 16;
        }
        m_active[out++] = e;
    }
    m_active.resize(out);
    // Insertion sort: the order changes little from one sub-row to the next.
    for (size_t i = 1; i < m_active.size(); ++i) {
        KTRasterEdge* e = m_active[i];
        size_t j = i;
        while (j > 0 && XLess(e, m_active[j - 1])) {
            m_active[j] = m_active[j - 1];
            --j;
        }
        m_active[j] = e;
    }
}

void KTRasterizer::StartBucket(int row, int64_t y) {
    if (row < 0 || size_t(row) >= m_buckets.size())
        return;
    for (KTRasterEdge* e = m_buckets[size_t(row)]; e; e = e->m_nextInBucket) {
        if (e->m_endY <= y)
            continue;
        SetupEdge(*e, y);
        auto it = std::upper_bound(m_active.begin(), m_active.end(), e, XLess);
        m_active.insert(it, e);
    }
}

// ---- movie/KTRasterScan.cpp ----
// The scan loop: walks the clip's sub-rows, keeps the set of styles each crossing switches, builds the
// stack of visible styles between crossings, and hands each finished pixel row to RenderRow.



using namespace raster;

namespace {

// Whether a point lies inside a clip mask and every mask around it (masks inside masked sprites).
bool ClipOpen(const KTRasterFillStyle* clip) {
    for (int level = 0; clip && level <= 256; clip = clip->m_outerClip, ++level)
        if (clip->m_insideCount <= 0)
            return false;
    return true;
}

} // namespace

void KTRasterizer::InsertActiveStyle(KTRasterFillStyle* style) {
    KTRasterFillStyle* prev = nullptr;
    KTRasterFillStyle* at = m_activeStyles;
    while (at && at->m_key >= style->m_key) {
        prev = at;
        at = at->m_next;
    }
    style->m_previous = prev;
    style->m_next = at;
    if (prev)
        prev->m_next = style;
    else
        m_activeStyles = style;
    if (at)
        at->m_previous = style;
}

void KTRasterizer::RemoveActiveStyle(KTRasterFillStyle* style) {
    if (style->m_previous)
        style->m_previous->m_next = style->m_next;
    else
        m_activeStyles = style->m_next;
    if (style->m_next)
        style->m_next->m_previous = style->m_previous;
    style->m_previous = style->m_next = nullptr;
}

void KTRasterizer::ClearActiveStyles() {
    while (m_activeStyles) {
        KTRasterFillStyle* f = m_activeStyles;
        m_activeStyles = f->m_next;
        f->m_insideCount = 0;
        f->m_previous = f->m_next = nullptr;
    }
}

// Even-odd: a style is in the active set exactly while its inside count is not 0.
void KTRasterizer::ToggleStyle(KTRasterFillStyle* style) {
    if (style->m_type == KTRasterFillStyle::kClip && style->m_clipLink)
        style = style->m_clipLink;
    if (style->m_insideCount <= 0) {
        bool wasIn = style->m_insideCount != 0;
        style->m_insideCount = 1;
        if (!wasIn)
            InsertActiveStyle(style);
    } else {
        style->m_insideCount = 0;
        RemoveActiveStyle(style);
    }
}

// Non-zero winding.
void KTRasterizer::WindStyle(KTRasterFillStyle* style, int direction) {
    if (style->m_type == KTRasterFillStyle::kClip && style->m_clipLink)
        style = style->m_clipLink;
    bool wasIn = style->m_insideCount != 0;
    style->m_insideCount += direction;
    bool isIn = style->m_insideCount != 0;
    if (isIn && !wasIn)
        InsertActiveStyle(style);
    else if (!isIn && wasIn)
        RemoveActiveStyle(style);
}

uint32_t KTRasterizer::BuildStack() {
    // Up to kMaxStack layers from the top, ending with the first opaque one; below ten translucent layers
    // the first opaque layer still closes the stack, so that what is covered stays opaque.
    KTRasterFillStyle* styles[kMaxStack + 1];
    int count = 0;
    bool perPixel = false;
    for (KTRasterFillStyle* f = m_activeStyles; f; f = f->m_next) {
        if (f->m_type == KTRasterFillStyle::kClip)
            continue;
        if (f->m_clipLink && !ClipOpen(f->m_clipLink))
            continue;
        if (count == kMaxStack && f->m_transparent)
            continue;
        styles[count++] = f;
        perPixel |= f->m_perPixel;
        if (!f->m_transparent)
            break;
    }
    Stack st;
    st.m_count = uint8_t(count);
    st.m_perPixel = perPixel;
    if (count) {
        st.m_top = styles[0];
        st.m_bottom = styles[count - 1];
    }
    if (perPixel) {
        st.m_first = uint32_t(m_stackStyles.size());
        m_stackStyles.insert(m_stackStyles.end(), styles, styles + count);
    } else if (count) {
        uint32_t c = PremultipliedFromColorWord(styles[count - 1]->m_color);
        for (int i = count - 2; i >= 0; --i)
            c = Over(PremultipliedFromColorWord(styles[i]->m_color), c);
        st.m_color = c;
    }
    m_stacks.push_back(st);
    return uint32_t(m_stacks.size() - 1);
}

void KTRasterizer::CollectCrossings(int subRow) {
    ClearActiveStyles();
    std::vector<Crossing>& out = m_crossings[size_t(subRow)];
    out.clear();
    uint32_t last = 0; // the empty stack
    const int64_t lo = (int64_t(m_clipX0) - 2) << 16;
    const int64_t hi = (int64_t(m_clipX1) + 2) << 16;
    // A style switched below the bottom of a stack that hides everything under it changes nothing.
    auto affects = [](const KTRasterFillStyle* f, const Stack& stack) {
        if (!f)
            return false;
        if (f->m_type == KTRasterFillStyle::kClip && f->m_clipLink)
            f = f->m_clipLink;
        if (f->m_type == KTRasterFillStyle::kClip || stack.m_count == 0)
            return true;
        const KTRasterFillStyle* bottom = stack.m_bottom;
        if (bottom->m_transparent)
            return true;
        return f->m_key >= bottom->m_key;
    };
    for (KTRasterEdge* e : m_active) {
        if (e->m_rule == 3) {
            if (e->m_fillA)
                WindStyle(e->m_fillA, e->m_direction);
            if (e->m_fillB)
                WindStyle(e->m_fillB, e->m_direction);
        } else {
            if (e->m_fillA)
                ToggleStyle(e->m_fillA);
            if (e->m_fillB)
                ToggleStyle(e->m_fillB);
        }
        if (!affects(e->m_fillA, m_stacks[last]) && !affects(e->m_fillB, m_stacks[last]))
            continue;
        uint32_t st = BuildStack();
        if (SameStack(m_stacks[st], m_stacks[last], m_stackStyles)) {
            // Nothing visible changes here; the stack in effect keeps what lies below for the next test.
            if (last != 0 && !m_stacks[st].m_perPixel) {
                m_stacks[last].m_count = m_stacks[st].m_count;
                m_stacks[last].m_bottom = m_stacks[st].m_bottom;
            }
            m_stacks.pop_back();
            continue;
        }
        last = st;
        out.push_back({int32_t(std::clamp(e->m_currentX, lo, hi)), st});
    }
}

void KTRasterizer::ResetScan() {
    m_active.clear();
    m_activeStyles = nullptr;
    m_stacks.clear();
    m_stacks.push_back(Stack{});
    m_stackStyles.clear();
    m_crossings.resize(size_t(m_s));
    for (auto& c : m_crossings)
        c.clear();
}

void KTRasterizer::FinishFrame() {
    BuildRasterTables(); // nothing when they exist
    if (m_clipX1 < m_clipX0 || m_clipY1 < m_clipY0)
        return; // an empty clip (outside the view, or inverted) draws nothing
    ResetScan();
    for (int i = m_clipY0; i <= m_clipY1; ++i) {
        int64_t y = int64_t(i) << 16;
        StepActive(y);
        StartBucket(i, y);
        CollectCrossings((i - m_clipY0) % m_s);
        if ((i - m_clipY0) % m_s == m_s - 1) {
            RenderRow(i / m_s);
            m_stacks.resize(1);
            m_stackStyles.clear();
        }
    }
    // Styles live on after the frame; leave none marked inside.
    ClearActiveStyles();
    m_active.clear();
    m_crossings[0].clear();
    m_stacks.resize(1);
    m_stackStyles.clear();
}

int KTRasterizer::TopDepthAt() {
    if (m_clipX1 < m_clipX0 || m_clipY1 < m_clipY0)
        return -1;
    ResetScan();
    int64_t y = int64_t(m_clipY0) << 16;
    StartBucket(m_clipY0, y);
    CollectCrossings(0);
    uint32_t stack = 0;
    for (const Crossing& c : m_crossings[0]) {
        if ((c.m_x >> 16) > m_clipX0)
            break;
        stack = c.m_stack;
    }
    int depth = m_stacks[stack].m_top ? m_stacks[stack].m_top->m_key >> 16 : -1;
    ClearActiveStyles();
    m_active.clear();
    m_crossings[0].clear();
    m_stacks.resize(1);
    m_stackStyles.clear();
    return depth;
}

// ---- movie/KTRasterPixels.cpp ----
// Pixel painters and sampling: the painters' start-up tables, blending, colour transforms, gradient
// ramps, bitmap sampling, painting a stack over a run of pixels, and RenderRow, which averages the
// samples of one pixel row into the output bitmap.



using namespace raster;

namespace {

std::unique_ptr<uint8_t[]> g_sqrtTable;
std::unique_ptr<int32_t[]> g_bilinearTable;
std::atomic<bool> g_tablesReady{false};
std::mutex g_tablesMutex;

// ---- blending -----------------------------------------------------------------------------------------

inline uint32_t ApplyTransform(const KTColorTransform* cx, uint32_t p) {
    return !cx || cx->IsIdentity() ? p : cx->ApplyToPixel(p);
}

// ---- matrices -----------------------------------------------------------------------------------------

// (x, y) through the matrix, every product formed in 64 bits and shifted right by 16.
inline void MapPoint(const KTFixedMatrix& m, int64_t x, int64_t y, int64_t& u, int64_t& v) {
    u = ((int64_t(m.m_a) * x) >> 16) + ((int64_t(m.m_c) * y) >> 16) + m.m_tx;
    v = ((int64_t(m.m_b) * x) >> 16) + ((int64_t(m.m_d) * y) >> 16) + m.m_ty;
}

// ---- gradients ----------------------------------------------------------------------------------------

// A ramp index past the ramp's ends: padded with the end entries, mirrored or repeated.
inline int SpreadIndex(int64_t i, uint8_t spread) {
    if (spread == 1) {
        const int64_t m = i & 511;
        return int(m < 256 ? m : 511 - m);
    }
    if (spread == 2)
        return int(i & 255);
    return int(std::clamp<int64_t>(i, 0, 255));
}

inline int LinearIndex(int64_t u, uint8_t spread) {
    return SpreadIndex((u >> 15) + 128, spread);
}

inline int RadialIndex(int64_t u, int64_t v, uint8_t spread) {
    int64_t a = u >> 14;
    int64_t b = v >> 14;
    if (spread == 0) {
        if (a > 256 || a < -256 || b > 256 || b < -256)
            return 255;
        int64_t q = a * a + b * b;
        return g_sqrtTable[size_t(std::min<int64_t>(q, 65535))];
    }
    // Past the ramp the radius is needed whole: ⌊√q⌋ exactly.
    constexpr int64_t kFar = int64_t(1) << 30;
    a = std::clamp(a, -kFar, kFar);
    b = std::clamp(b, -kFar, kFar);
    const int64_t q = a * a + b * b;
    if (q < 65536)
        return g_sqrtTable[size_t(q)];
    int64_t r = int64_t(std::sqrt(double(q)));
    while (r * r > q)
        --r;
    while ((r + 1) * (r + 1) <= q)
        ++r;
    return SpreadIndex(r, spread);
}

inline int GradientIndex(const KTRasterFillStyle* style, int64_t u, int64_t v) {
    return style->m_type == KTRasterFillStyle::kLinearGradient ? LinearIndex(u, style->m_spread)
                                                               : RadialIndex(u, v, style->m_spread);
}

// ---- bitmaps ------------------------------------------------------------------------------------------

struct BitmapView {
    const uint8_t* m_bits = nullptr;
    int64_t m_stride = 0;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerPixel = 0;

    explicit BitmapView(const KTMemoryDIB* dib) {
        if (!dib || !dib->IsValid() || dib->GetWidth() <= 0 || dib->GetHeight() <= 0)
            return;
        int bpp = dib->GetBitsPerPixel();
        if (bpp != 32 && bpp != 24)
            return;
        m_bits = dib->GetRowAddress(0);
        m_stride = dib->GetHeight() > 1 ? dib->GetRowAddress(1) - dib->GetRowAddress(0) : 0;
        m_width = dib->GetWidth();
        m_height = dib->GetHeight();
        m_bytesPerPixel = bpp / 8;
    }
    bool Valid() const { return m_bits != nullptr; }
    // Column x, row y counted from the start of the pixel block.
    uint32_t At(int x, int y) const {
        const uint8_t* p = m_bits + m_stride * y + int64_t(x) * m_bytesPerPixel;
        if (m_bytesPerPixel == 4) {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
};

inline int64_t FloorMod(int64_t v, int64_t m) {
    int64_t r = v % m;
    return r < 0 ? r + m : r;
}

// How a bitmap fill samples: the fill types 0x40 tiled and smoothed, 0x41 clipped and smoothed, 0x42
// tiled, 0x43 clipped. A clipped bitmap repeats its edge pixels outside; a tiled one repeats itself.
struct BitmapSampler {
    BitmapView bm;
    const KTColorTransform* cx;
    bool clipped, smooth, alpha;

    explicit BitmapSampler(const KTRasterFillStyle* style)
        : bm(style->m_bitmap), cx(style->m_colorTransform),
          clipped(style->m_type == KTRasterFillStyle::kBitmapClipped || style->m_type == 0x43),
          smooth(style->m_type == KTRasterFillStyle::kBitmapTiled ||
                 style->m_type == KTRasterFillStyle::kBitmapClipped),
          alpha(bm.Valid() && bm.m_bytesPerPixel == 4) {}

    // The premultiplied texel after the colour transform.
    uint32_t Texel(int x, int y) const {
        uint32_t p = ApplyTransform(cx, bm.At(x, y));
        return alpha || cx ? Premultiply(p) : p;
    }
    // Where pixel (px, py) samples, in 16.16 bitmap coordinates: the nearest texel takes the pixel's
    // corner; a smoothed fill takes its centre, measured from the texel centres (half a texel off the
    // texel corners), as the bilinear mix counts.
    void Origin(const KTFixedMatrix& m, int64_t px, int64_t py, int64_t& bx, int64_t& by) const {
        const int64_t half = smooth ? 0x8000 : 0;
        MapPoint(m, px * 65536 + half, py * 65536 + half, bx, by);
        bx -= half;
        by -= half;
    }
    // Coordinates (16.16) brought into the bitmap: wrapped for a tiled one, clamped for a clipped one.
    void Place(int64_t& bx, int64_t& by) const {
        const int64_t w16 = int64_t(bm.m_width) << 16, h16 = int64_t(bm.m_height) << 16;
        if (clipped) {
            bx = std::clamp<int64_t>(bx, 0, w16 - 1);
            by = std::clamp<int64_t>(by, 0, h16 - 1);
        } else {
            bx = FloorMod(bx, w16);
            by = FloorMod(by, h16);
        }
    }
    // The pixel at coordinates already placed: the nearest texel, or for a smoothed fill the bilinear
    // mix with its right and lower neighbours (wrapping when tiled, the edge texel again when clipped),
    // weighted from the top three fraction bits.
    uint32_t At(int64_t bx, int64_t by) const {
        const int x = int(bx >> 16), y = int(by >> 16);
        if (!smooth)
            return Texel(x, y);
        const int x1 = x + 1 < bm.m_width ? x + 1 : clipped ? x : 0;
        const int y1 = y + 1 < bm.m_height ? y + 1 : clipped ? y : 0;
        const int32_t* w = &g_bilinearTable[size_t((((bx >> 13) & 7) * 8 + ((by >> 13) & 7)) * 4)];
        const uint32_t p00 = Texel(x, y), p10 = Texel(x1, y), p01 = Texel(x, y1), p11 = Texel(x1, y1);
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t c = (uint32_t(w[0]) * ((p00 >> shift) & 0xFF) + uint32_t(w[1]) * ((p10 >> shift) & 0xFF) +
                          uint32_t(w[2]) * ((p01 >> shift) & 0xFF) + uint32_t(w[3]) * ((p11 >> shift) & 0xFF)) >>
                         3;
            out |= c << shift;
        }
        return out;
    }
};

// One point of the style, premultiplied: solid colour, gradient ramp entry or bitmap sample (as the
// painter samples it).
uint32_t SampleStyle(const KTRasterFillStyle* style, int px, int py) {
    if (style->IsGradient()) {
        if (!style->m_ramp)
            return 0;
        int64_t u, v;
        MapPoint(style->m_matrix, int64_t(px) * 256, int64_t(py) * 256, u, v);
        return PremultipliedFromColorWord(style->m_ramp[GradientIndex(style, u, v)]);
    }
    if (style->IsBitmap()) {
        const BitmapSampler sampler(style);
        if (!sampler.bm.Valid())
            return 0;
        int64_t bx, by;
        sampler.Origin(style->m_matrix, px, py, bx, by);
        sampler.Place(bx, by);
        return sampler.At(bx, by);
    }
    return PremultipliedFromColorWord(style->m_color);
}

uint32_t EvaluateStack(const KTRasterizer::Stack& stack, const StylePool& pool, int px, int py) {
    if (!stack.m_perPixel)
        return stack.m_color;
    if (stack.m_count == 0)
        return 0;
    KT_CHECK(stack.m_first + size_t(stack.m_count) <= pool.size());
    KTRasterFillStyle* const* styles = &pool[stack.m_first];
    uint32_t c = SampleStyle(styles[stack.m_count - 1], px, py);
    for (int i = stack.m_count - 2; i >= 0; --i)
        c = Over(SampleStyle(styles[i], px, py), c);
    return c;
}

// Paints one layer of a stack over pixels x0..x1 of row py; bottom layers replace, upper ones blend.
void PaintLayer(const KTRasterFillStyle* style, uint32_t* dst, int x0, int x1, int py, bool bottom) {
    int count = x1 - x0 + 1;
    if (style->IsGradient()) {
        if (!style->m_ramp) {
            if (bottom)
                std::fill(dst, dst + count, 0u);
            return;
        }
        int64_t u, v;
        MapPoint(style->m_matrix, int64_t(x0) * 256, int64_t(py) * 256, u, v);
        int64_t du = style->m_matrix.m_a >> 8;
        int64_t dv = style->m_matrix.m_b >> 8;
        for (int i = 0; i < count; ++i, u += du, v += dv) {
            uint32_t c = PremultipliedFromColorWord(style->m_ramp[GradientIndex(style, u, v)]);
            if (bottom)
                dst[i] = c;
            else if (c >> 24)
                dst[i] = Over(c, dst[i]);
        }
        return;
    }
    if (style->IsBitmap()) {
        const BitmapSampler sampler(style);
        if (!sampler.bm.Valid()) {
            if (bottom)
                std::fill(dst, dst + count, 0u);
            return;
        }
        int64_t bx, by;
        sampler.Origin(style->m_matrix, x0, py, bx, by);
        const int64_t dx = style->m_matrix.m_a, dy = style->m_matrix.m_b;
        // A tiled fill's coordinates are wrapped as they leave the bitmap; a clipped fill's are clamped
        // per pixel and stepped unclamped (a run of one view row of steps below 2^31 stays in 64 bits).
        const int64_t w16 = int64_t(sampler.bm.m_width) << 16, h16 = int64_t(sampler.bm.m_height) << 16;
        if (!sampler.clipped) {
            bx = FloorMod(bx, w16);
            by = FloorMod(by, h16);
        }
        for (int i = 0; i < count; ++i) {
            int64_t x = bx, y = by;
            sampler.Place(x, y);
            const uint32_t c = sampler.At(x, y);
            if (bottom)
                dst[i] = c;
            else if (c >> 24)
                dst[i] = Over(c, dst[i]);
            bx += dx;
            by += dy;
            if (!sampler.clipped) {
                if (bx < 0 || bx >= w16)
                    bx = FloorMod(bx, w16);
                if (by < 0 || by >= h16)
                    by = FloorMod(by, h16);
            }
        }
        return;
    }
    uint32_t c = PremultipliedFromColorWord(style->m_color);
    if (bottom)
        std::fill(dst, dst + count, c);
    else if (c >> 24)
        for (int i = 0; i < count; ++i)
            dst[i] = Over(c, dst[i]);
}

void PaintStack(const KTRasterizer::Stack& stack, const StylePool& pool, uint32_t* dst, int x0, int x1,
                int py) {
    if (stack.m_count == 0) {
        std::fill(dst, dst + (x1 - x0 + 1), 0u);
        return;
    }
    KT_CHECK(stack.m_first + size_t(stack.m_count) <= pool.size());
    KTRasterFillStyle* const* styles = &pool[stack.m_first];
    PaintLayer(styles[stack.m_count - 1], dst, x0, x1, py, true);
    for (int i = stack.m_count - 2; i >= 0; --i)
        PaintLayer(styles[i], dst, x0, x1, py, false);
}

// The average of count samples. forEach hands every sample colour to its argument, add(colour, times),
// with the number of samples it covers.
template <class ForEach> uint32_t AverageSamples(uint32_t count, ForEach forEach) {
    uint32_t sum[4] = {0, 0, 0, 0}; // blue, green, red, alpha
    forEach([&](uint32_t v, uint32_t times) {
        sum[0] += (v & 0xFF) * times;
        sum[1] += ((v >> 8) & 0xFF) * times;
        sum[2] += ((v >> 16) & 0xFF) * times;
        sum[3] += (v >> 24) * times;
    });
    return Pack(sum[2] / count, sum[1] / count, sum[0] / count, sum[3] / count);
}

} // namespace

bool raster::SameStack(const KTRasterizer::Stack& a, const KTRasterizer::Stack& b, const StylePool& pool) {
    if (a.m_count != b.m_count || a.m_perPixel != b.m_perPixel || a.m_top != b.m_top)
        return false;
    if (!a.m_perPixel)
        return a.m_color == b.m_color;
    for (int i = 0; i < a.m_count; ++i)
        if (pool[a.m_first + size_t(i)] != pool[b.m_first + size_t(i)])
            return false;
    return true;
}

// ---- start-up tables ----------------------------------------------------------------------------------

void BuildRasterTables() {
    if (g_tablesReady.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(g_tablesMutex);
    if (g_sqrtTable)
        return;
    auto sq = std::make_unique<uint8_t[]>(65536);
    for (uint32_t r = 0; r < 256; ++r)
        for (uint32_t i = r * r; i < (r + 1) * (r + 1) && i < 65536; ++i)
            sq[i] = uint8_t(r);
    auto bl = std::make_unique<int32_t[]>(256);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            int32_t w[4] = {(8 - i) * (8 - j), i * (8 - j), j * (8 - i), i * j};
            int sum = 0;
            int largest = 0;
            for (int k = 0; k < 4; ++k) {
                if (w[k] > w[largest])
                    largest = k;
            }
            for (int k = 0; k < 4; ++k) {
                w[k] = (w[k] + 4) / 8;
                sum += w[k];
            }
            w[largest] += 8 - sum;
            std::memcpy(&bl[size_t((i * 8 + j) * 4)], w, sizeof w);
        }
    g_bilinearTable = std::move(bl);
    g_sqrtTable = std::move(sq);
    g_tablesReady.store(true, std::memory_order_release);
}

void FreeRasterTables() {
    std::lock_guard<std::mutex> lock(g_tablesMutex);
    g_tablesReady.store(false, std::memory_order_release);
    g_sqrtTable.reset();
    g_bilinearTable.reset();
}

const uint8_t* GetRasterSqrtTable() {
    return g_sqrtTable.get();
}
const int32_t* GetRasterBilinearTable() {
    return g_bilinearTable.get();
}

// ---- rows ---------------------------------------------------------------------------------------------

void KTRasterizer::RenderRow(int pixelRow) {
    const int s = m_s;
    const int n = s * s;
    const int px0 = m_clipX0 / s;
    const int px1 = m_clipX1 / s;
    struct Cursor {
        const Crossing* it;
        const Crossing* end;
        uint32_t stack;
    };
    Cursor cur[16];
    KT_CHECK(s >= 1 && s <= 16 && m_crossings.size() >= size_t(s));
    for (int r = 0; r < s; ++r) {
        cur[r].it = m_crossings[size_t(r)].data();
        cur[r].end = cur[r].it + m_crossings[size_t(r)].size();
        cur[r].stack = 0;
    }
    auto advance = [&](int column) {
        for (int r = 0; r < s; ++r)
            while (cur[r].it != cur[r].end && (cur[r].it->m_x >> 16) <= column)
                cur[r].stack = (cur[r].it++)->m_stack;
    };
    uint32_t* span = m_span.data();
    int p = px0;
    while (p <= px1) {
        const int col = p * s;
        advance(col);
        int next = INT_MAX;
        for (int r = 0; r < s; ++r)
            if (cur[r].it != cur[r].end)
                next = std::min(next, cur[r].it->m_x >> 16);
        if (next < col + s) {
            // A pixel with crossings: average its s × s samples, sub-row by sub-row.
            uint32_t evalStack[16];
            uint32_t evalValue[16];
            int evalCount = 0;
            auto colourOf = [&](uint32_t index) {
                const Stack& st = m_stacks[index];
                if (!st.m_perPixel)
                    return st.m_color;
                for (int k = 0; k < evalCount; ++k)
                    if (evalStack[k] == index)
                        return evalValue[k];
                uint32_t v = EvaluateStack(st, m_stackStyles, p, pixelRow);
                if (evalCount < 16) {
                    evalStack[evalCount] = index;
                    evalValue[evalCount++] = v;
                }
                return v;
            };
            span[p] = AverageSamples(uint32_t(n), [&](auto add) {
                for (int r = 0; r < s; ++r) {
                    Cursor& c = cur[r];
                    int from = col;
                    while (c.it != c.end && (c.it->m_x >> 16) < col + s) {
                        int at = c.it->m_x >> 16;
                        add(colourOf(c.stack), uint32_t(at - from));
                        while (c.it != c.end && (c.it->m_x >> 16) == at)
                            c.stack = (c.it++)->m_stack;
                        from = at;
                    }
                    add(colourOf(c.stack), uint32_t(col + s - from));
                }
            });
            ++p;
            continue;
        }
        // A run of pixels without crossings.
        int q = next == INT_MAX ? px1 : std::min(px1, next / s - 1);
        bool equal = true;
        bool perPixel = false;
        for (int r = 0; r < s; ++r) {
            const Stack& st = m_stacks[cur[r].stack];
            perPixel |= st.m_perPixel;
            if (r && cur[r].stack != cur[0].stack && !SameStack(st, m_stacks[cur[0].stack], m_stackStyles))
                equal = false;
        }
        if (equal) {
            const Stack& st = m_stacks[cur[0].stack];
            if (st.m_perPixel)
                PaintStack(st, m_stackStyles, span + p, p, q, pixelRow);
            else
                std::fill(span + p, span + q + 1, st.m_color);
        } else if (!perPixel) {
            std::fill(span + p, span + q + 1, AverageSamples(uint32_t(s), [&](auto add) {
                          for (int r = 0; r < s; ++r)
                              add(m_stacks[cur[r].stack].m_color, 1);
                      }));
        } else {
            for (int x = p; x <= q; ++x)
                span[x] = AverageSamples(uint32_t(s), [&](auto add) {
                    for (int r = 0; r < s; ++r)
                        add(EvaluateStack(m_stacks[cur[r].stack], m_stackStyles, x, pixelRow), 1);
                });
        }
        p = q + 1;
    }
    if (pixelRow >= 0 && pixelRow < m_bitmap->GetHeight() && px1 < m_bitmap->GetWidth())
        std::memcpy(m_bitmap->GetScanLine(pixelRow) + size_t(px0) * 4, span + px0, size_t(px1 - px0 + 1) * 4);
    for (int r = 0; r < s; ++r)
        m_crossings[size_t(r)].clear();
}

} // namespace reference
