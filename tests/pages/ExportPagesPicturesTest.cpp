// The export pages as they stand on the screen: the general page's controls for each format, the fill
// colour's swatch and the pen-stroke preview of the edge page.

#include "tests/pages/ExportPagesTestSupport.h"

#include "movie/KTMemoryDIB.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTImageButtons.h"
#include "tests/pages/PagesTestSupport.h"

#include <memory>
#include <set>
#include <string>

using namespace exportpages;
using guitest::PumpUntilIdle;

namespace {

// The groups hold ids of controls on the general page. Join merges them with single ids into what
// a case expects to be shown or hidden, so an id added to a group changes the expectation of the
// cases that use that group.
const std::set<int> kQuickTimeGroup = {1689, 2140, 1690, 2141, 2143, 2142};
const std::set<int> kFlvGroup = {1691, 1692, 1693, 1694, 2144, 1128, 2147, 2146, 2145, 2149};
const std::set<int> kSvgGroup = {1687, 1658, 1688, 1659};
const std::set<int> kScaleGroup = {2115, 307, 2229, 1671, 1672, 1670};

// An id that stands in none of the four sets is not checked for that format. Hidden and disabled
// are separate questions: 1876 is expected to be both for SWF.
struct TypeCase {
    int type;
    const char* picture;
    std::set<int> shown;
    std::set<int> hidden;
    std::set<int> enabled;
    std::set<int> disabled;
};

// Builds the union, so an id that occurs in two groups appears once.
std::set<int> Join(std::initializer_list<std::set<int>> sets) {
    std::set<int> all;
    for (const auto& s : sets)
        all.insert(s.begin(), s.end());
    return all;
}

class GeneralPagePictures : public ExportPagesHost {};

TEST_F(GeneralPagePictures, EachFormatShowsAndEnablesItsOwnControls) {
    // Shown does not mean enabled: FLV shows the whole scale group but enables only 2115 of it.
    // The SVG case says nothing about whether the scale group is shown and checks only that 1670
    // is disabled.
    const std::vector<TypeCase> cases = {
        {CExportData::kTypeSWF, "swf", kScaleGroup, Join({kQuickTimeGroup, kFlvGroup, kSvgGroup, {1654, 1686, 1876, 1878}}),
         kScaleGroup, {1876}},
        {CExportData::kTypeFLV, "flv", Join({kFlvGroup, kScaleGroup}),
         Join({kQuickTimeGroup, kSvgGroup, {1654, 1686, 1876, 1878}}), {2115, 1128, 2147, 2146},
         {307, 2229, 1671, 1672, 1670, 1691, 1692}},
        {CExportData::kTypeSVG, "svg", Join({kSvgGroup, {1654, 1686}}), Join({kQuickTimeGroup, kFlvGroup, {1876, 1878}}),
         {1658, 1659}, {1670, 1876, 1654}},
        {CExportData::kTypeEPS, "eps", Join({kScaleGroup, {1654, 1686}}),
         Join({kQuickTimeGroup, kFlvGroup, kSvgGroup, {1876, 1878}}), {2115}, {307, 2229, 1671, 1672, 1670, 1654, 1876}},
    };
    for (const TypeCase& c : cases) {
        // Writing the settings directly leaves the controls as they were until Refill passes the
        // new type to the pages.
        settings->m_vectorExportType = c.type;
        Refill();
        for (int id : c.shown)
            EXPECT_TRUE(Control(General(), id)->IsShown()) << c.picture << " shows " << id;
        for (int id : c.hidden)
            EXPECT_FALSE(Control(General(), id)->IsShown()) << c.picture << " hides " << id;
        for (int id : c.enabled)
            EXPECT_TRUE(Control(General(), id)->IsEnabled()) << c.picture << " enables " << id;
        for (int id : c.disabled)
            EXPECT_FALSE(Control(General(), id)->IsEnabled()) << c.picture << " disables " << id;
        // The shot is taken again until it is a valid image, because the page may not be on the
        // screen yet when Refill returns.
        wxImage shot;
        guitest::WaitFor([&] {
            shot = guitest::ScreenShot(General());
            return shot.IsOk();
        }, "the page is on the screen");
        // The checks above are EXPECTs, so the picture is saved even when one of them fails and
        // can help to explain it.
        guitest::SavePicture(shot, std::string("pages/export_general_") + c.picture + ".png");
    }
    // The information lists of SVG and EPS hold their single entry.
    settings->m_vectorExportType = CExportData::kTypeSVG;
    Refill();
    EXPECT_EQ(Control<wxChoice>(General(), 1654)->GetCount(), 1u);
    // Index 0 means that the single entry is also selected; a filled list without a selection
    // would give wxNOT_FOUND.
    EXPECT_EQ(Control<wxChoice>(General(), 1654)->GetSelection(), 0);
}

TEST_F(GeneralPagePictures, TheFillSwatchShowsTheFillColour) {
    settings->m_engineColor = KTColorRGBA(200, 40, 90, 255);
    // The test needs the swatch enabled, which is asserted below, and sets fill mode 1 before the
    // page is shown and filled.
    settings->m_defaultStyles.SetFillMode(1);
    ShowPage(1);
    Refill();
    wxWindow* swatch = Control(Fill(), 2126);
    ASSERT_NE(swatch, nullptr);
    ASSERT_TRUE(swatch->IsEnabled());
    wxImage shot;
    const pagestest::Rgb colour{200, 40, 90};
    // Painting may lag behind Refill, so the test polls the centre pixel until it is within a
    // tolerance of 2 of the expected colour. The last shot is kept for the checks that follow.
    guitest::WaitFor([&] {
        shot = guitest::ScreenShot(swatch);
        return pagestest::Near(pagestest::PixelAt(shot, shot.GetWidth() / 2, shot.GetHeight() / 2), colour, 2);
    }, "the swatch is painted");
    guitest::SavePicture(guitest::ScreenShot(Fill()), "pages/export_fill.png");
    // The centre alone would not reveal a partly filled swatch, so two points near opposite
    // corners are tested too. For a swatch of 40 by 20 the points are (20,10), (3,3) and (36,16),
    // which leaves a border of three pixels untested.
    for (const wxPoint p : {wxPoint(shot.GetWidth() / 2, shot.GetHeight() / 2), wxPoint(3, 3),
                            wxPoint(shot.GetWidth() - 4, shot.GetHeight() - 4)})
        EXPECT_TRUE(pagestest::Near(pagestest::PixelAt(shot, p.x, p.y), colour, 2)) << p.x << "," << p.y;
}

TEST_F(GeneralPagePictures, ThePenPreviewIsTheStylesLinePreviewFittedIntoTheButton) {
    settings->m_defaultStyles.SetEdgeMode(2);
    settings->m_defaultStyles.SetLineWidth(6.0);
    settings->m_defaultStyles.SetFactor(2.0);
    settings->m_defaultStyles.SetAmount(30.0);
    settings->m_defaultStyles.SetLineColor(KTColorRGBA(20, 60, 160, 255).GetWord());
    // The same 3 is passed to RenderLinePreview below; the two must change together, or the
    // expected picture is drawn at another scale.
    settings->m_edgePreviewValue = 3;
    ShowPage(2);
    Refill();
    KTImageDisplayButton* preview = Edge()->GetPreview();
    ASSERT_NE(preview, nullptr);
    wxWindow* window = preview->GetWindow();
    ASSERT_TRUE(window->IsShown());
    const int side = Edge()->GetPreviewSize();
    // Keeps side - 4, the size of the rendered preview, above 4, so there is a picture to compare.
    ASSERT_GT(side, 8);
    EXPECT_EQ(window->GetSize(), wxSize(side, side));
    // The expected picture: the preview at (side - 4) and scale 3, fitted as the button fits images.
    std::unique_ptr<KTMemoryDIB> image(settings->m_defaultStyles.RenderLinePreview(side - 4, 3));
    ASSERT_NE(image, nullptr);
    // The rectangle gives both the size the image is scaled to and its offset within the button's
    // screen shot, so pixel (x, y) of the expected picture lies at (at.x + x, at.y + y) in the
    // shot.
    const wxRect at = preview->GetImageRect();
    std::unique_ptr<KTMemoryDIB> fitted(image->CreateScaledCopy(at.width, at.height));
    wxImage expected(at.width, at.height);
    KTCopyImage(expected, 0, 0, *fitted);
    wxImage shot;
    // Only the centre pixel decides when the wait ends; the full comparison comes afterwards on
    // the same shot.
    guitest::WaitFor([&] {
        shot = guitest::ScreenShot(window);
        const wxPoint c(at.x + at.width / 2, at.y + at.height / 2);
        return pagestest::Near(pagestest::PixelAt(shot, c.x, c.y),
                               pagestest::PixelAt(expected, at.width / 2, at.height / 2), 2);
    }, "the preview is painted");
    guitest::SavePicture(guitest::ScreenShot(Edge()), "pages/export_edges_pen.png");
    // Mismatches are counted and checked once, so a wrong picture gives one failure with a number
    // instead of a message for each pixel.
    int differing = 0;
    for (int y = 0; y < at.height; ++y)
        for (int x = 0; x < at.width; ++x)
            differing += !pagestest::Near(pagestest::PixelAt(shot, at.x + x, at.y + y),
                                          pagestest::PixelAt(expected, x, y), 2);
    EXPECT_EQ(differing, 0);
    // The preview shows some of the line colour.
    bool inked = false;
    for (int y = 0; y < expected.GetHeight() && !inked; ++y)
        for (int x = 0; x < expected.GetWidth() && !inked; ++x)
            inked = pagestest::Near(pagestest::PixelAt(expected, x, y), {20, 60, 160}, 8);
    EXPECT_TRUE(inked);
}

} // namespace
