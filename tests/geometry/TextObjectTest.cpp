// Text objects: the mesh of a text (closed and outward by CGAL), advances and pen positions against
// FreeType's own advances, lines and alignment, every record version, fonts that are not installed,
// the mesh capacity, the setters' undo, and the font list's search on a worker.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ExtrusionTestSupport.h"
#include "FontTestSupport.h"
#include "geometry/CCharacterObject.h"
#include "geometry/CExtrusionOutline.h"
#include "geometry/CStringObject.h"
#include "platform/MessageBox.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace fonttest;
using scenetest::Held;

namespace {

class TextObjectTest : public scenetest::UndoTest {
protected:
    void SetUp() override {
        scenetest::UndoTest::SetUp();
        m_sans = FontNamed("DejaVu Sans");
        ASSERT_NE(m_sans, nullptr);
    }
    // A text object in DejaVu Sans with the text, built.
    void Make(CStringObject& o, const char* text, uint32_t bevelStyle = 0, int32_t meshQuality = 0) {
        KTUndoSuppressor suppress;
        o.SetFont(m_sans);
        o.SetBevelStyle(bevelStyle);
        o.SetMeshQuality(meshQuality);
        o.SetText(text);
        o.SetCurveQuality(6);
        o.BuildGeometry();
    }
    struct Extent {
        double minX, maxX, minY, maxY;
        double Width() const { return maxX - minX; }
        double Height() const { return maxY - minY; }
    };
    static Extent ExtentOf(const CMeshObject& o) {
        CSVector lo, hi;
        o.GetVertexBounds(lo, hi);
        return {lo.x, hi.x, lo.y, hi.y};
    }
    double Advance(char32_t code) const {
        const auto& at = m_sans->GetFaceLocation();
        return double(FreeTypeAdvance(at.file, at.index, code)) / FreeTypeUnitsPerEm(at.file, at.index);
    }

    scenetest::WithResources m_resources;
    CFontData* m_sans = nullptr;
};

} // namespace

TEST_F(TextObjectTest, TextMeshIsClosedAndOutward) {
    // Flat and with every bevel style: glyphs with holes and sharp inner corners ("A", "8", "e", "%"),
    // alone and in a line, with plain and refined caps.
    for (int32_t quality : {0, 10, 20}) {
        for (uint32_t style = 0; style <= 5; ++style) {
            for (const char* text : {"A", "8", "e", "%", "Hi8%Ae"}) {
                SCOPED_TRACE("quality " + std::to_string(quality) + " style " + std::to_string(style) + " " +
                             text);
                Held<CStringObject> o;
                Make(*o, text, style, quality);
                ASSERT_GT(o->GetTriangleCount(), 0);
                EXPECT_EQ(o->GetDroppedCharacterCount(), 0);
                // Every edge used by two triangles in opposite directions.
                const extrusiontest::EdgeCheck edges = extrusiontest::CheckEdges(o->GetTriangles());
                EXPECT_EQ(edges.badEdges, 0);
                EXPECT_EQ(edges.degenerate, 0);
                const extrusiontest::MeshCheck check =
                    extrusiontest::CheckMesh(o->GetVertices(), o->GetTriangles());
                ASSERT_TRUE(check.valid);
                EXPECT_TRUE(check.closed);
                EXPECT_GT(check.volume, 0.0);
                // Bevels fold over themselves at sharp inner corners; without a bevel nothing folds.
                if (style == 0) {
                    EXPECT_TRUE(check.outward);
                }
                // The three surfaces of a text: caps, bevels, walls.
                EXPECT_EQ(o->GetSurfaceCount(), 3);
            }
        }
    }
}

TEST_F(TextObjectTest, CharacterAdvancesFollowFreeTypeAndTheBevel) {
    struct Case {
        double sizeX;
        uint32_t style;
        bool scaling;
        double bevelTerm; // the bevel's share as a multiple of the effective bevel depth
    };
    const Case cases[] = {
        {1.0, 0, false, 0.0}, {2.5, 0, false, 0.0},   {1.0, 1, false, 2.0},
        {2.0, 1, true, 4.0},  {-1.5, 1, false, -2.0}, {0.0, 1, false, 2.0},
    };
    for (char32_t code : {U'W', U'i', U' '}) {
        for (const Case& c : cases) {
            Held<CCharacterObject> ch;
            KTUndoSuppressor suppress;
            ch->SetFont(m_sans);
            ch->SetBevelStyle(c.style);
            ch->SetSize(CVector(c.sizeX, 1.0, 0.2));
            if (c.scaling)
                ch->EnableBevelScaling();
            ch->SetText(code == U'W' ? "W" : code == U'i' ? "i" : " ");
            ch->Regenerate();
            const double expected = Advance(code) * c.sizeX + ch->GetEffectiveBevelDepth() * c.bevelTerm;
            EXPECT_NEAR(ch->GetAdvance(), expected, 1e-5) << char(code) << " size " << c.sizeX;
            EXPECT_EQ(ch->GetCellAdvance(), FreeTypeAdvance(m_sans->GetFaceLocation().file, 0, code));
        }
    }
}

// Pen positions: every character's glyph origin lies on its pen position; the line is shifted by the
// alignment, the pen advancing by FreeType's advance plus the character spacing.
TEST_F(TextObjectTest, PenPositionsAndAlignment) {
    Held<CStringObject> single;
    Make(*single, "I");
    const Extent one = ExtentOf(*single);
    ASSERT_GT(one.Width(), 0.0);
    const double advance = Advance(U'I');
    // The single centred "I" is shifted by half its advance: its glyph starts at its left bearing.
    const double bearing = one.minX + advance / 2;
    EXPECT_GT(bearing, 0.0);
    for (float spacing : {0.0f, 0.25f}) {
        for (int32_t alignment : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "spacing " << spacing << " alignment " << alignment);
            Held<CStringObject> o;
            {
                KTUndoSuppressor suppress;
                o->SetCharacterSpacing(spacing);
                o->SetAlignment(alignment);
            }
            Make(*o, "III");
            const Extent e = ExtentOf(*o);
            EXPECT_NEAR(e.Width(), 2 * (advance + spacing) + one.Width(), 1e-4);
            // The line's width includes the spacing after its last character.
            const double line = 3 * (advance + spacing);
            const double shift = alignment == 0 ? 0.0 : alignment == 1 ? -line / 2 : -line;
            EXPECT_NEAR(e.minX, shift + bearing, 1e-4);
        }
    }
}

TEST_F(TextObjectTest, LineBreaks) {
    Held<CStringObject> single;
    Make(*single, "I");
    const double h = ExtentOf(*single).Height();
    struct Case {
        const char* text;
        int lines;
    };
    const Case cases[] = {{"I\r\nI", 2}, {"I\n\nI", 2}, {"I\n\rI", 3}, {"I\rI", 2}, {"I\n\n\nI", 3}};
    for (float lineSpacing : {0.0f, 0.5f}) {
        for (const Case& c : cases) {
            Held<CStringObject> o;
            {
                KTUndoSuppressor suppress;
                o->SetLineSpacing(lineSpacing);
            }
            Make(*o, c.text);
            const Extent e = ExtentOf(*o);
            EXPECT_NEAR(e.Height(), (c.lines - 1) * (1.0 + lineSpacing) + h, 1e-4) << c.text;
            // The block is centred vertically.
            EXPECT_NEAR(e.minY + e.maxY, 0.0, 1e-4) << c.text;
        }
    }
}

TEST_F(TextObjectTest, BlankTextBuildsNothingButAdvances) {
    Held<CStringObject> blank;
    Make(*blank, "  \r\n ");
    EXPECT_TRUE(blank->IsBlankText());
    EXPECT_EQ(blank->GetTriangleCount(), 0);
    Held<CStringObject> o;
    Make(*o, "I I");
    Held<CStringObject> tight;
    Make(*tight, "II");
    EXPECT_NEAR(ExtentOf(*o).Width() - ExtentOf(*tight).Width(), Advance(U' '), 1e-4);
    EXPECT_FALSE(o->IsBlankText());
}

TEST_F(TextObjectTest, CharactersPastTheMeshCapacityAreReported) {
    Held<CStringObject> o;
    {
        KTUndoSuppressor suppress;
        o->SetFont(m_sans);
        o->SetBevelStyle(1);
        o->SetText("@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@");
        o->SetCurveQuality(40);
    }
    o->BuildGeometry();
    EXPECT_GT(o->GetDroppedCharacterCount(), 0);
    EXPECT_GT(o->GetTriangleCount(), 0);
    EXPECT_LE(o->GetVertexCount(), CMeshObject::kMaxElements);
    EXPECT_LE(o->GetTriangleCount(), CMeshObject::kMaxElements);
}

namespace {

// The three record versions of a text object, written field by field from the object's own parts.
kalvotest::Bytes StringRecord(CStringObject& o, uint32_t version, const CFontData& font) {
    return kalvotest::Store([&](KTArchive& ar) {
        ar.WriteDWord(version);
        ar.WriteDWord(version);
        o.CExtrusionObject::Serialize(ar);
        if (version == 1)
            ar.WriteDWord(9); // the curve quality
        const_cast<CFontData&>(font).Serialize(ar);
        ar.WriteDWord(o.GetTextFlags());
        ar.WriteFloat(0.125f);
        ar.WriteFloat(0.5f);
        ar.WriteDWord(0);
        if (version == 3) {
            ar.WriteString(o.GetText());
            CSVector(0, 0, 0).Serialize(ar);
            CSVector(0, 0, 0).Serialize(ar);
        }
    });
}

} // namespace

TEST_F(TextObjectTest, EveryRecordVersionLoads) {
    Held<CStringObject> source;
    {
        KTUndoSuppressor suppress;
        source->SetDescription("Hi");
    }
    Make(*source, "Text 3");
    for (uint32_t version : {1u, 2u, 3u}) {
        SCOPED_TRACE(version);
        const kalvotest::Bytes bytes = StringRecord(*source, version, *m_sans);
        Held<CStringObject> loaded;
        ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { loaded->Serialize(ar); }), 0);
        EXPECT_STREQ(loaded->GetText(), version == 3 ? "Text 3" : "Hi");
        EXPECT_EQ(loaded->GetCurveQuality(), version == 1 ? 9 : 6);
        EXPECT_FLOAT_EQ(loaded->GetCharacterSpacing(), 0.125f);
        EXPECT_FLOAT_EQ(loaded->GetLineSpacing(), 0.5f);
        EXPECT_EQ(loaded->GetAlignment(), 0);
        EXPECT_EQ(loaded->GetFont(), m_sans);
        EXPECT_EQ(loaded->GetFontMatch(), FontMatch::exact);
        EXPECT_GT(loaded->GetTriangleCount(), 0);
        EXPECT_FALSE(loaded->IsGeometryDirty());
    }
    // Written as version 3; read back the same. Text geometry is never stored.
    const kalvotest::Bytes written = kalvotest::Store([&](KTArchive& ar) { source->Serialize(ar); });
    EXPECT_EQ(kalvotest::Word(written, 0), 3u);
    EXPECT_EQ(kalvotest::Word(written, 4), 3u);
    Held<CStringObject> back;
    ASSERT_EQ(kalvotest::Load(written, [&](KTArchive& ar) { back->Serialize(ar); }), 0);
    EXPECT_EQ(kalvotest::Store([&](KTArchive& ar) { back->Serialize(ar); }), written);
    EXPECT_EQ(back->GetTriangleCount(), source->GetTriangleCount());
    // Another version is refused.
    kalvotest::Bytes bad = written;
    kalvotest::PutWord(bad, 0, 4);
    Held<CStringObject> refused;
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { refused->Serialize(ar); }),
              KTArchiveException::badSchema);

    // A character object's record.
    Held<CCharacterObject> ch;
    {
        KTUndoSuppressor suppress;
        ch->SetFont(m_sans);
        ch->SetText("g");
    }
    ch->Regenerate();
    const kalvotest::Bytes chBytes = kalvotest::Store([&](KTArchive& ar) { ch->Serialize(ar); });
    Held<CCharacterObject> chBack;
    ASSERT_EQ(kalvotest::Load(chBytes, [&](KTArchive& ar) { chBack->Serialize(ar); }), 0);
    EXPECT_EQ(chBack->GetAdvance(), ch->GetAdvance());
    EXPECT_EQ(chBack->GetTriangleCount(), ch->GetTriangleCount());
}

namespace {

CFontData ForeignRecord() {
    platform::EnumLogFontRecord description;
    description.logFont.SetFaceName("Arial");
    description.logFont.weight = 700;
    description.logFont.outPrecision = platform::LogFontRecord::kOutStrokePrecision;
    description.SetFullName("Arial Bold");
    platform::NewTextMetricRecord metrics;
    metrics.sizeEM = 0; // a wild size: the face's own em size is used
    KTUndoSuppressor suppress;
    return CFontData(&description, &metrics, -1);
}

bool Contains(const kalvotest::Bytes& bytes, const char* text) {
    const size_t n = std::strlen(text);
    for (size_t i = 0; i + n <= bytes.size(); ++i)
        if (std::memcmp(bytes.data() + i, text, n) == 0)
            return true;
    return false;
}

} // namespace

TEST_F(TextObjectTest, FaceNotInstalledFallsBackAndKeepsItsRecord) {
    Held<CStringObject> source;
    Make(*source, "Ab");
    const CFontData foreign = ForeignRecord();
    const kalvotest::Bytes bytes = StringRecord(*source, 3, foreign);
    Held<CStringObject> loaded;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { loaded->Serialize(ar); }), 0);
    EXPECT_EQ(loaded->GetFontMatch(), FontMatch::closest);
    ASSERT_NE(loaded->GetFont(), nullptr);
    EXPECT_EQ(loaded->GetFont(), FindInstalledFont(foreign));
    // fontconfig's closest face is bold, as the record asks.
    EXPECT_GE(loaded->GetFont()->GetLogFont().weight, 600);
    ASSERT_NE(loaded->GetStoredFont(), nullptr);
    EXPECT_EQ(loaded->GetStoredFont()->GetLogFont().GetFaceName(), "Arial");
    EXPECT_GT(loaded->GetTriangleCount(), 0);
    // Saved here, the document keeps its face name.
    const kalvotest::Bytes saved = kalvotest::Store([&](KTArchive& ar) { loaded->Serialize(ar); });
    EXPECT_TRUE(Contains(saved, "Arial Bold"));
    // Once the user picks a font, that font is saved.
    {
        KTUndoSuppressor suppress;
        loaded->SetFont(m_sans);
    }
    const kalvotest::Bytes picked = kalvotest::Store([&](KTArchive& ar) { loaded->Serialize(ar); });
    EXPECT_FALSE(Contains(picked, "Arial Bold"));
    EXPECT_TRUE(Contains(picked, "DejaVu Sans"));
}

TEST_F(TextObjectTest, NoFontInstalledBuildsNothingAndKeepsTheText) {
    Held<CStringObject> source;
    Make(*source, "Ab");
    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { source->Serialize(ar); });
    FreeFontList();
    {
        Held<CStringObject> loaded;
        ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { loaded->Serialize(ar); }), 0);
        EXPECT_EQ(loaded->GetFontMatch(), FontMatch::none);
        EXPECT_EQ(loaded->GetFont(), nullptr);
        EXPECT_STREQ(loaded->GetText(), "Ab");
        EXPECT_EQ(loaded->GetTriangleCount(), 0);
        // Saved without a font installed, the font record is the one read.
        const kalvotest::Bytes saved = kalvotest::Store([&](KTArchive& ar) { loaded->Serialize(ar); });
        EXPECT_TRUE(Contains(saved, "DejaVu Sans"));
        EXPECT_TRUE(Contains(saved, "Ab"));
        Held<CStringObject> fresh;
        fresh->BuildGeometry();
        EXPECT_EQ(fresh->GetTriangleCount(), 0);
    }
    InstalledFonts();
    m_sans = FontNamed("DejaVu Sans");
}

TEST_F(TextObjectTest, CharacterWithoutFontBuildsNothingSilently) {
    int boxes = 0;
    const auto previous =
        platform::SetMessageBoxHandler([&](const std::string&, const std::string&, unsigned style) {
            ++boxes;
            EXPECT_EQ(style, unsigned(platform::kMessageIconWarning));
            return int(platform::kAnswerOk);
        });
    Held<CCharacterObject> ch;
    {
        KTUndoSuppressor suppress;
        ch->SetText("A");
    }
    EXPECT_EQ(ch->Regenerate(), 0);
    EXPECT_EQ(ch->GetAdvance(), 0.0f);
    EXPECT_EQ(boxes, 0);
    platform::SetMessageBoxHandler(previous);
}

TEST_F(TextObjectTest, SettersRecordAndUndoRegenerates) {
    Held<CStringObject> o;
    Make(*o, "I");
    const int before = o->GetTriangleCount();
    CFontData* serif = FontNamed("DejaVu Serif");
    ASSERT_NE(serif, nullptr);
    struct Case {
        const char* what;
        std::function<void()> set;
        std::function<bool()> isNew;
    };
    const Case cases[] = {
        {"text", [&] { o->SetText("II"); }, [&] { return std::strcmp(o->GetText(), "II") == 0; }},
        {"font", [&] { o->SetFont(serif); }, [&] { return o->GetFont() == serif; }},
        {"character spacing", [&] { o->SetCharacterSpacing(0.3f); },
         [&] { return o->GetCharacterSpacing() == 0.3f; }},
        {"line spacing", [&] { o->SetLineSpacing(0.7f); }, [&] { return o->GetLineSpacing() == 0.7f; }},
        {"alignment", [&] { o->SetAlignment(2); }, [&] { return o->GetAlignment() == 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Step([&] { c.set(); });
        EXPECT_TRUE(c.isNew());
        EXPECT_TRUE(o->IsGeometryDirty());
        ASSERT_TRUE(UndoManager::Undo());
        EXPECT_FALSE(c.isNew());
        EXPECT_FALSE(o->IsGeometryDirty()); // undo regenerated
        EXPECT_EQ(o->GetTriangleCount(), before);
        ASSERT_TRUE(UndoManager::Redo());
        EXPECT_TRUE(c.isNew());
        ASSERT_TRUE(UndoManager::Undo());
    }
    // A copy starts with an empty text but keeps the settings.
    Held<CStringObject> copy(static_cast<CStringObject*>(o->Clone()));
    EXPECT_STREQ(copy->GetText(), "");
    EXPECT_EQ(copy->GetFont(), o->GetFont());
}

TEST_F(TextObjectTest, OutlinePathsAreLaidOutLikeTheCharacters) {
    Held<CStringObject> o;
    {
        KTUndoSuppressor suppress;
        o->SetAlignment(0);
    }
    Make(*o, "oI");
    std::unique_ptr<CExtrusionOutline> outline(o->CreateOutlinePaths());
    ASSERT_NE(outline, nullptr);
    // "o" has two contours, "I" one.
    EXPECT_EQ(outline->GetCount(), 3);
    CVector lo, hi;
    outline->GetBounds(lo, hi, true);
    EXPECT_NEAR(lo.y + hi.y, 0.0, 1e-6); // centred vertically
    // The "I" starts one advance of "o" to the right of the "o"'s origin.
    KTPosition pos = outline->GetTailPosition();
    CVector ilo, ihi;
    outline->GetPath(pos)->GetBounds(ilo, ihi);
    CTTOutline glyph;
    ASSERT_TRUE(BuildOutline(*m_sans, U'I', 6, glyph));
    double glyphMinX = 1e9;
    for (const Contour& c : Flatten(glyph))
        for (int i = 0; i < c.vertices.GetSize(); ++i)
            glyphMinX = std::min(glyphMinX, c.vertices.ElementAt(i).GetPosition().x);
    EXPECT_NEAR(ilo.x - glyphMinX, Advance(U'o'), 1e-4);
    Held<CStringObject> empty;
    Make(*empty, "");
    std::unique_ptr<CExtrusionOutline> none(empty->CreateOutlinePaths());
    EXPECT_TRUE(none->IsEmpty());
}

TEST_F(TextObjectTest, BreakApartPlacesEveryCharacterWhereItStood) {
    Held<CStringObject> o;
    Make(*o, "AH\nyx");
    const Extent whole = ExtentOf(*o);
    Held<C3DObject> group;
    o->BreakApart(*group);
    EXPECT_TRUE(group->IsGroup());
    ASSERT_EQ(group->GetChildCount(), 4);
    const char* expected[] = {"A", "H", "y", "x"};
    std::vector<Extent> boxes;
    Extent all{1e9, -1e9, 1e9, -1e9};
    for (int i = 0; i < 4; ++i) {
        auto* piece = dynamic_cast<CStringObject*>(group->GetChildAt(i));
        ASSERT_NE(piece, nullptr);
        EXPECT_STREQ(piece->GetText(), expected[i]);
        EXPECT_STREQ(piece->GetName(), expected[i]);
        EXPECT_EQ(piece->GetAlignment(), 0);
        CSVector lo, hi;
        piece->GetVertexBounds(lo, hi);
        const CMatrix& m = piece->GetTransform()->matrix;
        const CVector a = m.TransformPoint(CVector(lo.x, lo.y, lo.z));
        const CVector b = m.TransformPoint(CVector(hi.x, hi.y, hi.z));
        boxes.push_back({a.x, b.x, a.y, b.y});
        all = {std::min(all.minX, a.x), std::max(all.maxX, b.x), std::min(all.minY, a.y),
               std::max(all.maxY, b.y)};
    }
    EXPECT_NEAR(all.minX, whole.minX, 1e-4);
    EXPECT_NEAR(all.maxX, whole.maxX, 1e-4);
    EXPECT_NEAR(all.minY, whole.minY, 1e-4);
    EXPECT_NEAR(all.maxY, whole.maxY, 1e-4);
    // "A" and "H" stand on one baseline, "x" on the next, one line lower.
    EXPECT_NEAR(boxes[0].minY, boxes[1].minY, 1e-4);
    EXPECT_NEAR(boxes[1].minY - boxes[3].minY, 1.0, 1e-4);
    EXPECT_LT(boxes[2].minY, boxes[3].minY); // the descender of "y"
}

// Building a text reports 0 and the status text first, then the share of the units done after each
// one (a line feed after a carriage return counted with it); nothing without callbacks.
TEST_F(TextObjectTest, BuildingReportsProgressAndStatus) {
    struct Log {
        std::vector<int> percents;
        std::vector<std::string> texts;
    } log;
    Held<CStringObject> o;
    {
        KTUndoSuppressor suppress;
        o->SetFont(m_sans);
        o->SetText("ab\r\ncd");
    }
    o->SetProgressCallbacks(
        &log, [](void* c, int p) { static_cast<Log*>(c)->percents.push_back(p); },
        [](void* c, const char* t) { static_cast<Log*>(c)->texts.push_back(t); });
    EXPECT_TRUE(o->HasProgressCallbacks());
    o->BuildGeometry();
    EXPECT_EQ(log.percents, (std::vector<int>{0, 16, 33, 66, 83, 100}));
    ASSERT_EQ(log.texts.size(), 1u);
    KTString status;
    ASSERT_TRUE(status.LoadString(CStringObject::kBuildingTextId));
    EXPECT_EQ(log.texts[0], std::string(status.GetString()));

    o->SetProgressCallbacks(nullptr, nullptr, nullptr);
    EXPECT_FALSE(o->HasProgressCallbacks());
    log.percents.clear();
    o->MarkGeometryDirty();
    o->BuildGeometry();
    EXPECT_GT(o->GetTriangleCount(), 0);
    EXPECT_TRUE(log.percents.empty());
}

namespace {

// The entries of the global list: names and the faces they lie in.
std::vector<std::pair<std::string, std::string>> ListedFaces() {
    std::vector<std::pair<std::string, std::string>> faces;
    CFontDataList& list = *GetGlobalFontList();
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        const CFontData* font = static_cast<CFontData*>(list.GetNext(pos));
        faces.emplace_back(font->GetName().GetString(),
                           font->GetFaceLocation().file + "#" + std::to_string(font->GetFaceLocation().index));
    }
    return faces;
}

} // namespace

// The outline test run on a worker gives the list the program always had, to whichever reader asks
// first: a new text takes its default font from it, and freeing the list while the search runs
// waits for it.
TEST_F(TextObjectTest, AFontSearchOnAWorkerGivesTheSameListToItsFirstReader) {
    FreeFontList();
    LoadInstalledFonts();
    const auto enumerated = ListedFaces();
    ASSERT_FALSE(enumerated.empty());

    FreeFontList();
    StartInstalledFontSearch();
    StartInstalledFontSearch();
    {
        Held<CStringObject> text;
        ASSERT_NE(text->GetFont(), nullptr);
        EXPECT_EQ(text->GetFont(), FontNamed(text->GetFont()->GetName().GetString()));
    }
    EXPECT_EQ(ListedFaces(), enumerated);
    // Loading again once the search's faces are in adds nothing.
    LoadInstalledFonts();
    EXPECT_EQ(ListedFaces(), enumerated);

    StartInstalledFontSearch();
    FreeFontList();
    EXPECT_TRUE(GetGlobalFontList()->IsEmpty());
    StartInstalledFontSearch();
    LoadInstalledFonts();
    EXPECT_EQ(ListedFaces(), enumerated);
    m_sans = FontNamed("DejaVu Sans");
}
