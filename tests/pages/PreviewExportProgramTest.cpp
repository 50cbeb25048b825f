// The preview-and-export bars in the started program: the preview tab of a document, its export format
// chosen on the general page, the raster button answered by the preview view, and a profile carried from
// one document to another through the page's buttons.

#include "tests/pages/ExportPagesTestSupport.h"

#include "app/CMainFrame.h"
#include "pages/CBitmapGeneralSettingsPage.h"
#include "pages/CPreviewAnimationToolbar.h"
#include "tests/support/gui/Scripts.h"

#include <wx/tglbtn.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace exportpages;
using guitest::PumpUntilIdle;

namespace {

// Runs the preview bars inside the started program, with real documents and the program's own view
// answering the buttons. OpenDocument makes a document and switches the frame to the preview mode,
// which attaches that document's export settings to the bar. The tests then work the controls with
// mouse and keys, and read the result from the document's export data. Because the property bar
// belongs to the frame and is shared, opening a second document moves it to that document's
// settings. TearDown closes what is still open and leaves the preview mode.
class PreviewExportProgramTest : public guitest::StartedProgram {
protected:
    void SetUp() override {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        app->ClearCodecList();
        first = OpenDocument();
        ASSERT_NE(first, nullptr);
    }
    void TearDown() override {
        for (CAppDoc* doc : {second, first})
            if (doc != nullptr && app->GetDocManager()->GetDocuments().Member(doc)) {
                // wxWidgets asks about unsaved changes when a modified document closes, and such a
                // question would hold up the teardown.
                doc->Modify(false);
                app->GetDocManager()->CloseDocument(doc, true);
            }
        PumpUntilIdle();
        frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
        PumpUntilIdle();
        std::error_code ec;
        // The error code form does not throw, and the folder may be absent: only the profile test
        // creates it.
        std::filesystem::remove_all(Folder(), ec);
        StartedProgram::TearDown();
    }
    CAppDoc* OpenDocument() {
        // An empty path makes a new document. The result may be null, which the callers assert
        // after the call.
        auto* doc = dynamic_cast<CAppDoc*>(app->GetSceneTemplate()->OpenDocumentFile(wxString(), true));
        PumpUntilIdle();
        if (doc != nullptr)
            doc->BindToUndoManager();
        frame->SetEditorMode(CAppDoc::kModePreview, nullptr);
        PumpUntilIdle();
        return doc;
    }
    std::filesystem::path Folder() const {
        // The process id keeps test processes running at the same time out of each other's folder.
        return std::filesystem::temp_directory_path() / ("kalvo-preview-program-" + std::to_string(::getpid()));
    }
    static kalvotest::Bytes ProfileOf(CExportData& settings, const std::filesystem::path& path) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return one.
        EXPECT_TRUE(settings.SaveProfile(path.c_str()));
        std::ifstream in(path, std::ios::binary);
        return kalvotest::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Gives null for a missing id and also for a control of another type than T.
    template <class T = wxWindow> static T* Control(wxWindow* page, int id) {
        for (wxWindow* child : page->GetChildren())
            if (child->GetId() == id)
                return dynamic_cast<T*>(child);
        return nullptr;
    }

    CAppDoc* first = nullptr;
    CAppDoc* second = nullptr;
};

TEST_F(PreviewExportProgramTest, APreviewTabUserChoosesTheFormatTheModeAndCarriesAProfile) {
    ASSERT_EQ(first->GetMode(), CAppDoc::kModePreview);
    CPreviewPropertyBar* bar = frame->GetPreviewPropertyBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(guitest::WaitFor([&] { return bar->IsShownOnScreen(); }, "the preview bar is shown"));
    // The same address, so the pages edit the document's own record and not a copy.
    EXPECT_EQ(CVectorExportPropertyPage::GetExportData(), &first->GetExportData());
    ASSERT_TRUE(bar->SetActivePage(0));
    PumpUntilIdle();
    auto* format = Control<wxChoice>(bar->GetGeneralPage(), 1685);
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(guitest::WaitFor([&] { return format->IsShownOnScreen(); }, "the format list is shown"));

    // The list clicked with the mouse, then SVG (the entry before the last) chosen with the keys.
    const wxSize size = format->GetClientSize();
    guitest::Click(format, wxPoint(size.x / 2, size.y / 2));
    guitest::PumpFor(std::chrono::milliseconds(300));
    // Closes the opened list, so that the keys below act on the closed control.
    guitest::PressKey(WXK_ESCAPE);
    PumpUntilIdle();
    ASSERT_TRUE(guitest::FocusWindow(format));
    // End goes to the last entry and Up one back, which reaches SVG without depending on how many
    // entries there are.
    guitest::PressKey(WXK_END);
    PumpUntilIdle();
    guitest::PressKey(WXK_UP);

    // Waits on the document's record, not on the control, as the choice has to travel through the
    // page first.
    ASSERT_TRUE(guitest::WaitFor([&] { return first->GetExportData().m_vectorExportType == CExportData::kTypeSVG; },
                                 "the document's export type is SVG"));
    guitest::SavePicture(guitest::ScreenShot(bar), "pages/preview_program_svg.png");

    // The raster button: the view switches the mode, the bar shows the bitmap page.
    wxToggleButton* raster = bar->GetRasterButton();
    guitest::Click(raster, wxPoint(raster->GetClientSize().x / 2, raster->GetClientSize().y / 2));
    PumpUntilIdle();
    EXPECT_EQ(first->GetExportData().m_rasterOutput, 1);
    EXPECT_EQ(bar->GetVisiblePages(), std::vector<CPropertyListPage*>{bar->GetBitmapPage()});
    // The mode is part of what the document keeps, so switching it marks the document as modified.
    EXPECT_TRUE(first->IsModified());
    EXPECT_TRUE(frame->GetPreviewAnimationToolbar()->GetLogo(true)->IsShown());
    wxToggleButton* vector = bar->GetVectorButton();
    // Back to vector mode, because the general page with the profile buttons is not among the
    // raster mode's pages.
    guitest::Click(vector, wxPoint(vector->GetClientSize().x / 2, vector->GetClientSize().y / 2));
    PumpUntilIdle();
    EXPECT_EQ(first->GetExportData().m_rasterOutput, 0);
    ASSERT_TRUE(bar->SetActivePage(0));
    PumpUntilIdle();

    // A profile saved through the page's button and loaded into a second document.
    std::filesystem::create_directories(Folder());
    const auto path = Folder() / "carried.kep";
    // These two settings mark the first document; the second one is checked for them after
    // loading.
    first->GetExportData().m_detailLevel = 71;
    first->GetExportData().m_defaultStyles.SetEdgeMode(1);
    {
        // Answers the file dialog with the path. The script lives only for this block, so the load
        // below has one of its own.
        guitest::PromptScript prompts;
        prompts.AnswerFile({path.string()});
        wxWindow* save = Control(bar->GetGeneralPage(), 2163);
        guitest::Click(save, wxPoint(save->GetClientSize().x / 2, save->GetClientSize().y / 2));
        PumpUntilIdle();
        // One request shows that the click really opened the dialog, and only once.
        ASSERT_EQ(prompts.FileRequests().size(), 1u);
    }
    ASSERT_TRUE(std::filesystem::exists(path));
    second = OpenDocument();
    ASSERT_NE(second, nullptr);
    // The bar must have moved to the second document; otherwise the load would write into the
    // first and prove nothing.
    ASSERT_EQ(CVectorExportPropertyPage::GetExportData(), &second->GetExportData());
    ASSERT_TRUE(bar->SetActivePage(0));
    PumpUntilIdle();
    {
        guitest::PromptScript prompts;
        prompts.AnswerFile({path.string()});
        wxWindow* load = Control(bar->GetGeneralPage(), 2162);
        guitest::Click(load, wxPoint(load->GetClientSize().x / 2, load->GetClientSize().y / 2));
        PumpUntilIdle();
    }
    EXPECT_EQ(second->GetExportData().m_detailLevel, 71);
    // Both records are saved again and compared byte by byte, which covers whatever a profile
    // holds and not just the detail level.
    EXPECT_EQ(ProfileOf(second->GetExportData(), Folder() / "second.kep"),
              ProfileOf(first->GetExportData(), Folder() / "first.kep"));
}

} // namespace

// The raster mode's page in the preview tab: the type chosen there reaches the document's record.
TEST_F(PreviewExportProgramTest, TheRasterButtonShowsTheRasterPageWhoseTypeReachesTheDocument) {
    CPreviewPropertyBar* bar = frame->GetPreviewPropertyBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(guitest::WaitFor([&] { return bar->IsShownOnScreen(); }, "the preview bar is shown"));
    wxToggleButton* raster = bar->GetRasterButton();
    guitest::Click(raster, wxPoint(raster->GetClientSize().x / 2, raster->GetClientSize().y / 2));
    PumpUntilIdle();
    ASSERT_EQ(first->GetExportData().m_rasterOutput, 1);
    // Index 0 counts within the visible set, and in raster mode that set has the bitmap page as
    // its only member.
    ASSERT_TRUE(bar->SetActivePage(0));
    PumpUntilIdle();
    // The general page has a control with the same id, so the search is limited to the bitmap
    // page.
    auto* type = Control<wxChoice>(bar->GetBitmapPage(), 1685);
    ASSERT_NE(type, nullptr);
    ASSERT_TRUE(guitest::WaitFor([&] { return type->IsShownOnScreen(); }, "the type list is shown"));
    // Without QuickTime FLV is the seventh entry: the list opened with the mouse, then the entry chosen.
    const wxSize size = type->GetClientSize();
    guitest::Click(type, wxPoint(size.x / 2, size.y / 2));
    guitest::PumpFor(std::chrono::milliseconds(300));
    guitest::PressKey(WXK_ESCAPE);
    PumpUntilIdle();
    ASSERT_TRUE(guitest::FocusWindow(type));
    guitest::PressKey(WXK_END);
    PumpUntilIdle();
    // One back from the last entry, which is FLV in this list.
    guitest::PressKey(WXK_UP);
    ASSERT_TRUE(guitest::WaitFor([&] { return first->GetExportData().m_rasterExportType == CExportData::kTypeFLV; },
                                 "the document's raster type is FLV"));
    // Choosing FLV has to leave this control of the page visible.
    EXPECT_TRUE(Control(bar->GetBitmapPage(), 2158)->IsShown());
    guitest::SavePicture(guitest::ScreenShot(bar), "pages/preview_program_raster_flv.png");
}
