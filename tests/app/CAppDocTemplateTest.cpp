// The document template: new documents with and without a pending request, files opened into new
// untitled documents, and a failed open that leaves the previous document current.
#include "app/CAppDocTemplate.h"

#include "tests/support/gui/Scripts.h"
#include "tests/app/AppViewTestSupport.h"

#include "app/CMainFrame.h"

#include <wx/aui/auibook.h>
#include <wx/log.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace viewtest;

class DocTemplateTest : public ViewTest {
protected:
    CAppDoc* OpenTracked(const wxString& path = wxString()) {
        CAppDoc* doc = scenes->OpenDocumentFile(path, true);
        if (doc != nullptr)
            opened.push_back(doc);
        guitest::PumpUntilIdle();
        return doc;
    }
    size_t Pages() const { return app->GetMainFrame()->GetDocumentArea()->GetPageCount(); }
};

TEST_F(DocTemplateTest, AnEmptyPendingPathGivesAPlainNewDocument) {
    const size_t pages = Pages();
    scenes->SetPendingRequest(KTString(), "Ignored", CAppDocTemplate::kPendingOpenUntitled);
    CAppDoc* doc = OpenTracked();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(Pages(), pages + 1);
    EXPECT_NE(doc->GetTitle(), "Ignored");
    EXPECT_TRUE(doc->GetFilename().empty());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(app->GetMainFrame()->GetCurrentDocument(), doc);
    EXPECT_EQ(app->GetMainFrame()->GetDocumentInTransition(), nullptr);
    // The views were given their cameras and canvases.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(doc->GetView(i)->GetCamera(), nullptr) << i;
    EXPECT_TRUE(scenes->GetPendingPath().IsEmpty());
}

TEST_F(DocTemplateTest, APendingFileOpensAsAnUntitledDocumentWithThePendingTitle) {
    // A scene file as the program saves it.
    CAppDoc* source = OpenTracked();
    ASSERT_NE(source, nullptr);
    const std::filesystem::path file = guitest::HomeFolder() / "pending.q3d";
    ASSERT_TRUE(source->OnSaveDocument(wxString::FromUTF8(file.string())));
    scenes->SetPendingRequest(KTString(file.string().c_str()), "Garden Party",
                              CAppDocTemplate::kPendingOpenUntitled);
    CAppDoc* doc = OpenTracked();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetTitle(), "Garden Party");
    EXPECT_EQ(doc->GetUserReadableName(), "Garden Party");
    // No path: the next save asks for a name.
    EXPECT_TRUE(doc->GetFilename().empty());
    EXPECT_FALSE(doc->GetDocumentSaved());
    EXPECT_TRUE(scenes->GetPendingPath().IsEmpty());
    EXPECT_TRUE(scenes->GetPendingTitle().IsEmpty());
}

TEST_F(DocTemplateTest, AFailedOpenClosesTheNewPageAndKeepsThePreviousDocument) {
    CAppDoc* previous = OpenTracked();
    ASSERT_NE(previous, nullptr);
    const size_t pages = Pages();
    wxLogNull quiet;
    // The open reports the file it could not read.
    guitest::MessageBoxScript boxes;
    boxes.ExpectContaining("missing.q3d", platform::kMessageOk | platform::kMessageIconWarning, platform::kAnswerOk);
    CAppDoc* doc = OpenTracked(wxString::FromUTF8((guitest::HomeFolder() / "missing.q3d").string()));
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(Pages(), pages);
    EXPECT_EQ(app->GetMainFrame()->GetCurrentDocument(), previous);
    EXPECT_EQ(app->GetDocManager()->GetDocuments().GetCount(), size_t(opened.size()));
}

} // namespace
