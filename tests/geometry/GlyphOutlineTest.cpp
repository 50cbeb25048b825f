// Glyph outlines: the installed list, outlines of real faces against FreeType's own rasteriser, the
// flattening and bezier rules on hand-made contours, the contour record, and hostile outline buffers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "FontTestSupport.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierPath.h"
#include "platform/FontFaces.h"
#include "tests/support/ArchiveBytes.h"

using namespace fonttest;

namespace {

// A native outline buffer written by hand: polygons of line and quadratic records in font units.
class NativeBuffer {
public:
    NativeBuffer& Polygon(int x, int y) {
        m_polygon = m_bytes.size();
        U32(0);
        U32(24);
        Point(x, y);
        return *this;
    }
    NativeBuffer& Curve(uint16_t type, std::vector<std::pair<int, int>> points) {
        U16(type);
        U16(uint16_t(points.size()));
        for (auto [x, y] : points)
            Point(x, y);
        const uint32_t size = uint32_t(m_bytes.size() - m_polygon);
        std::memcpy(m_bytes.data() + m_polygon, &size, 4);
        return *this;
    }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    void U16(uint16_t v) {
        m_bytes.push_back(uint8_t(v));
        m_bytes.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void Point(int x, int y) {
        U32(uint32_t(x) << 16);
        U32(uint32_t(y) << 16);
    }
    std::vector<uint8_t> m_bytes;
    size_t m_polygon = 0;
};

struct Vertex {
    double x, y;
    uint32_t flags;
};

std::vector<Vertex> FlattenFirst(CTTOutline& outline) {
    std::vector<Vertex> out;
    KTPathVertexArray vertices;
    outline.GetPath(outline.GetHeadPosition())->AppendVertices(vertices, 99);
    for (int i = 0; i < vertices.GetSize(); ++i) {
        const KTPathVertex& v = vertices.ElementAt(i);
        out.push_back({v.GetPosition().x, v.GetPosition().y, v.GetFlags()});
    }
    return out;
}

constexpr uint32_t kCurve = KTPathVertex::kGlyphMark;
constexpr uint32_t kSmooth = KTPathVertex::kSmooth;

} // namespace

TEST(InstalledFonts, ListIsSortedUniqueAndOutlineOnly) {
    CFontDataList& list = InstalledFonts();
    ASSERT_FALSE(list.IsEmpty());
    const int count = list.GetCount();
    std::string previous;
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        const CFontData* font = list.GetFont(pos);
        list.GetNext(pos);
        const std::string name = font->GetName().GetString();
        EXPECT_EQ(name, font->GetDescription().GetString());
        EXPECT_EQ(name, font->GetFontDescription().GetFullName());
        EXPECT_FALSE(std::ispunct(static_cast<unsigned char>(name[0]))) << name;
        EXPECT_EQ(font->GetLogFont().outPrecision, platform::LogFontRecord::kOutStrokePrecision);
        EXPECT_GT(font->GetTextMetrics().sizeEM, 0u) << name;
        if (!previous.empty()) {
            EXPECT_LT(std::strcmp(previous.c_str(), name.c_str()), 0) << previous << " / " << name;
        }
        previous = name;
    }
    // A second enumeration adds nothing.
    LoadInstalledFonts();
    EXPECT_EQ(list.GetCount(), count);
    const CFontData* sans = FontNamed("DejaVu Sans");
    ASSERT_NE(sans, nullptr);
    EXPECT_EQ(sans->GetLogFont().GetFaceName(), "DejaVu Sans");
    EXPECT_EQ(sans->GetTextMetrics().sizeEM, 2048u);
    EXPECT_NE(FontNamed("DejaVu Serif Bold"), nullptr);
}

// The enumeration's capital-A answer, read while it has each face open, is what the face opened on
// its own gives.
TEST(InstalledFonts, EnumeratedOutlineAnswerIsTheOpenedFacesOwn) {
    const std::vector<platform::InstalledFontFace> faces = platform::EnumerateFontFaces();
    ASSERT_FALSE(faces.empty());
    int withOutline = 0;
    for (const platform::InstalledFontFace& face : faces) {
        std::shared_ptr<platform::FontFace> open = platform::FontFace::Open(face.location);
        ASSERT_NE(open, nullptr) << face.location.file;
        std::vector<uint8_t> buffer;
        platform::GlyphOutlineMetrics metrics;
        EXPECT_EQ(face.capitalAOutline, open->GetGlyphOutline(U'A', buffer, metrics))
            << face.location.file << " #" << face.location.index;
        withOutline += face.capitalAOutline ? 1 : 0;
    }
    EXPECT_GT(withOutline, 0);
}

// The area our flattened contours enclose against the coverage of FreeType's rasteriser.
TEST(GlyphOutline, AreasMatchFreeTypeCoverage) {
    const char* faces[] = {"DejaVu Sans", "DejaVu Serif Bold", "DejaVu Sans Mono", "Nimbus Sans"};
    const char32_t codes[] = {U'A', U'B', U'O', U'a', U'e', U'g', U'o', U'S', U'8', U'@', U'&', U'Q', 0xE9};
    for (const char* name : faces) {
        const CFontData* font = FontNamed(name);
        ASSERT_NE(font, nullptr) << name;
        for (uint8_t quality : {uint8_t(10), uint8_t(16)}) {
            for (char32_t code : codes) {
                CTTOutline outline;
                ASSERT_TRUE(BuildOutline(*font, code, quality, outline)) << name << " " << int(code);
                double area = 0.0;
                for (const Contour& c : Flatten(outline))
                    area += c.area;
                const double reference =
                    FreeTypeCoverage(font->GetFaceLocation().file, font->GetFaceLocation().index, code);
                ASSERT_GT(reference, 0.0);
                // Outer contours run clockwise in the font's own orientation (TrueType) or the other
                // way (PostScript outlines): compare magnitudes.
                EXPECT_NEAR(std::fabs(area) / reference, 1.0, 0.005)
                    << name << " '" << char(code) << "' quality " << int(quality);
            }
        }
    }
}

TEST(GlyphOutline, ContourCountsAndOrientations) {
    const CFontData* font = FontNamed("DejaVu Sans");
    ASSERT_NE(font, nullptr);
    struct Case {
        char32_t code;
        int outer, holes;
    };
    const Case cases[] = {{U'o', 1, 1}, {U'B', 1, 2}, {U'8', 1, 2}, {U'A', 1, 1},
                          {U'i', 2, 0}, {U'l', 1, 0}, {U'%', 3, 2}, {U'e', 1, 1}};
    for (const Case& c : cases) {
        CTTOutline outline;
        ASSERT_TRUE(BuildOutline(*font, c.code, 10, outline));
        EXPECT_TRUE(outline.IsValid());
        int outer = 0, holes = 0;
        for (const Contour& contour : Flatten(outline))
            (contour.area < 0 ? outer : holes)++; // TrueType: filled regions clockwise
        EXPECT_EQ(outer, c.outer) << char(c.code);
        EXPECT_EQ(holes, c.holes) << char(c.code);
    }
}

TEST(GlyphOutline, BlankGlyphIsValidAndEmpty) {
    const CFontData* font = FontNamed("DejaVu Sans");
    ASSERT_NE(font, nullptr);
    CTTOutline outline;
    int32_t advance = 0;
    ASSERT_TRUE(BuildOutline(*font, U' ', 10, outline, &advance));
    EXPECT_TRUE(outline.IsValid());
    EXPECT_TRUE(outline.IsEmpty());
    EXPECT_EQ(advance, FreeTypeAdvance(font->GetFaceLocation().file, font->GetFaceLocation().index, U' '));
    EXPECT_GT(advance, 0);
}

TEST(GlyphOutline, FlatteningRules) {
    KTUndoSuppressor suppress;
    // Straight segments only: exactly the corners, no flags.
    {
        NativeBuffer b;
        b.Polygon(0, 0).Curve(1, {{0, 100}, {100, 100}, {100, 0}});
        CTTOutline outline;
        ASSERT_EQ(outline.Build(b.Bytes().data(), uint32_t(b.Bytes().size()), 100.0f, 5), 1);
        const auto v = FlattenFirst(outline);
        ASSERT_EQ(v.size(), 4u);
        const double expect[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(v[size_t(i)].x, expect[i][0]);
            EXPECT_DOUBLE_EQ(v[size_t(i)].y, expect[i][1]);
            EXPECT_EQ(v[size_t(i)].flags, 0u);
        }
    }
    // A quadratic arc between two on-curve points with steps 3: three samples, the last the end point
    // without the curve flag; the neighbours of curve samples are smooth.
    {
        NativeBuffer b;
        b.Polygon(0, 0).Curve(2, {{100, 200}, {200, 0}});
        CTTOutline outline;
        ASSERT_EQ(outline.Build(b.Bytes().data(), uint32_t(b.Bytes().size()), 100.0f, 3), 1);
        const auto v = FlattenFirst(outline);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].flags, kSmooth); // the start, next to a curve sample
        for (int k = 1; k <= 3; ++k) {
            const double t = k / 3.0;
            EXPECT_NEAR(v[size_t(k)].x, 2 * t * (1 - t) * 1 + t * t * 2, 1e-6);
            EXPECT_NEAR(v[size_t(k)].y, 2 * t * (1 - t) * 2, 1e-6);
        }
        EXPECT_EQ(v[1].flags, kCurve | kSmooth);
        EXPECT_EQ(v[2].flags, kCurve | kSmooth);
        EXPECT_EQ(v[3].flags, kSmooth);
    }
    // Two off-curve points in a row imply an on-curve point at their midpoint; steps 0 still give
    // one step, so the arcs keep their end points.
    {
        NativeBuffer b;
        b.Polygon(0, 0).Curve(2, {{0, 200}, {200, 200}, {200, 0}});
        CTTOutline outline;
        ASSERT_EQ(outline.Build(b.Bytes().data(), uint32_t(b.Bytes().size()), 100.0f, 0), 1);
        const auto v = FlattenFirst(outline);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_DOUBLE_EQ(v[0].x, 0.0);
        EXPECT_DOUBLE_EQ(v[1].x, 1.0); // the implied midpoint, a curve sample
        EXPECT_DOUBLE_EQ(v[1].y, 2.0);
        EXPECT_EQ(v[1].flags & kCurve, kCurve);
        EXPECT_DOUBLE_EQ(v[2].x, 2.0); // the end point
        EXPECT_DOUBLE_EQ(v[2].y, 0.0);
        EXPECT_EQ(v[2].flags & kCurve, 0u);
    }
    // A closing arc: the contour ends on a control point; the arc ends at the first point, which is
    // not emitted twice.
    {
        NativeBuffer b;
        b.Polygon(0, 0).Curve(1, {{100, 0}}).Curve(2, {{100, 100}, {0, 100}}).Curve(2, {{-100, 100}, {0, 0}});
        CTTOutline outline;
        ASSERT_EQ(outline.Build(b.Bytes().data(), uint32_t(b.Bytes().size()), 100.0f, 4), 1);
        const auto v = FlattenFirst(outline);
        // Start (0,0) is dropped as the repeated closing point; 100,0; 4 samples; 4 samples.
        ASSERT_EQ(v.size(), 1u + 4u + 4u);
        EXPECT_DOUBLE_EQ(v.back().x, 0.0);
        EXPECT_DOUBLE_EQ(v.back().y, 0.0);
    }
}

TEST(GlyphOutline, BezierPathIsTheExactCubicOfEachArc) {
    KTUndoSuppressor suppress;
    NativeBuffer b;
    // on (0,0), line to (300,0), arc through (300,300) to (0,300), then two controls in a row back home.
    b.Polygon(0, 0)
        .Curve(1, {{300, 0}})
        .Curve(2, {{300, 300}, {0, 300}})
        .Curve(2, {{-300, 300}, {-300, 0}, {0, 0}});
    CTTOutline outline;
    ASSERT_EQ(outline.Build(b.Bytes().data(), uint32_t(b.Bytes().size()), 300.0f, 8), 1);
    CTTPath* contour = static_cast<CTTPath*>(outline.GetPath(outline.GetHeadPosition()));
    CBezierPath* path = contour->CreateBezierPath();
    ASSERT_NE(path, nullptr);
    path->AddRef();
    EXPECT_TRUE(path->IsClosed());
    // The closing point repeats the first and is left out: (0,0) (1,0) (0,1) and the implied (-1, 0.5).
    ASSERT_EQ(path->GetPointCount(), 4);
    std::vector<CBezierControlPoint*> p;
    for (KTPosition pos = path->GetPoints()->GetHeadPosition(); pos;)
        p.push_back(path->GetNextPoint(pos));
    const auto near = [](const CVector& a, const CVector& b) { return (a - b).Length() < 1e-9; };
    EXPECT_TRUE(near(p[0]->GetPosition(), CVector(0, 0, 0)));
    EXPECT_TRUE(near(p[1]->GetPosition(), CVector(1, 0, 0)));
    EXPECT_TRUE(near(p[2]->GetPosition(), CVector(0, 1, 0)));
    EXPECT_TRUE(near(p[3]->GetPosition(), CVector(-1, 0.5, 0)));
    // (1,0) leaves toward (1,1) with 2/3 of the way; (0,1) arrives from (1,1) likewise.
    EXPECT_EQ(p[1]->GetTangentMode(), CBezierControlPoint::smooth);
    EXPECT_TRUE(near(p[1]->GetOutHandle(), CVector(1, 2.0 / 3, 0)));
    EXPECT_TRUE(near(p[2]->GetInHandle(), CVector(2.0 / 3, 1, 0)));
    // The implied midpoint between (-1,1) and (-1,0) has handles toward both controls.
    EXPECT_TRUE(near(p[3]->GetInHandle(), CVector(-1, 0.5 + 1.0 / 3, 0)));
    EXPECT_TRUE(near(p[3]->GetOutHandle(), CVector(-1, 0.5 - 1.0 / 3, 0)));
    // The first point closes the last arc from (-1,0): its in handle points there; its out handle is
    // unset (a straight line follows).
    EXPECT_TRUE(near(p[0]->GetInHandle(), CVector(-2.0 / 3, 0, 0)));
    // The straight line's corner has no handles.
    EXPECT_EQ(p[0]->GetOutLength(), 0.0);
    path->Release();
}

TEST(GlyphOutline, ContourRecordKeepsOnlyOnCurvePoints) {
    KTUndoSuppressor suppress;
    NativeBuffer b;
    b.Polygon(0, 0).Curve(2, {{100, 200}, {200, 0}});
    CTTOutline outline;
    ASSERT_EQ(outline.Build(b.Bytes().data(), uint32_t(b.Bytes().size()), 100.0f, 6), 1);
    CTTPath* contour = static_cast<CTTPath*>(outline.GetPath(outline.GetHeadPosition()));
    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { contour->Serialize(ar); });
    CTTPath loaded;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    ASSERT_EQ(loaded.GetPointCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded.PointAt(i).type, KTGlyphPoint::onCurve);
        EXPECT_EQ(loaded.PointAt(i).steps, 0);
        EXPECT_EQ(loaded.PointAt(i).x, contour->PointAt(i).x);
        EXPECT_EQ(loaded.PointAt(i).y, contour->PointAt(i).y);
    }
    // Another record version, or another point version, is refused with cause 8.
    for (size_t at : {size_t(0), bytes.size() - 12 * 3}) {
        kalvotest::Bytes bad = bytes;
        bad[at] = 2;
        CTTPath other;
        EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { other.Serialize(ar); }),
                  KTArchiveException::badSchema)
            << at;
    }
}

TEST(GlyphOutline, HostileBuffersAreRefused) {
    KTUndoSuppressor suppress;
    NativeBuffer good;
    good.Polygon(0, 0).Curve(1, {{0, 100}, {100, 100}});
    const std::vector<uint8_t> base = good.Bytes();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    {
        auto b = base;
        std::memset(b.data(), 0, 4); // a polygon of size 0 (looped forever)
        cases.push_back({"zero polygon size", b});
    }
    {
        auto b = base;
        b[0] = 0xF0, b[1] = 0xFF, b[2] = 0xFF, b[3] = 0x7F; // beyond the buffer
        cases.push_back({"polygon past the end", b});
    }
    {
        auto b = base;
        b[16 + 2] = 0xFF, b[16 + 3] = 0xFF; // curve count past the polygon
        cases.push_back({"curve count overflow", b});
    }
    {
        auto b = base;
        b.resize(b.size() + 7, 0); // trailing bytes too few for a header
        cases.push_back({"short trailing polygon", b});
    }
    {
        // Curve records whose counts add up past the 16-bit point count.
        NativeBuffer big;
        big.Polygon(0, 0);
        std::vector<std::pair<int, int>> many(40000, {1, 1});
        big.Curve(1, many).Curve(1, many);
        cases.push_back({"point count sum overflow", big.Bytes()});
    }
    for (const Case& c : cases) {
        CTTOutline outline;
        EXPECT_EQ(outline.Build(c.bytes.data(), uint32_t(c.bytes.size()), 100.0f, 4), 0) << c.what;
        EXPECT_FALSE(outline.IsValid()) << c.what;
        EXPECT_TRUE(outline.IsEmpty()) << c.what;
    }
    CTTOutline outline;
    EXPECT_EQ(outline.Build(base.data(), uint32_t(base.size()), 0.0f, 4), 0) << "zero scale";
    EXPECT_EQ(outline.Build(base.data(), uint32_t(base.size()), 100.0f, 4), 1);
    EXPECT_EQ(outline.GetCount(), 1);
}
