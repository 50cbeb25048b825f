#pragma once
// The preview-and-export view in the started program: a document with a cube, switched to the preview
// tab, with the animation's length chosen by the test; commands sent as the bars send them and the
// workers waited for while the interface loop runs.

#include "app/CAppDoc.h"
#include "app/CAppDocTemplate.h"
#include "app/CAppPreviewView.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "editors/CAnimationReel.h"
#include "export/CExportData.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderer.h"
#include "pages/CPreviewPropertyBar.h"
#include "pages/CPreviewAnimationToolbar.h"
#include "scene/CAnimationParameters.h"
#include "scene/CExtentObject.h"
#include "scene/CSceneObject.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/StartedProgram.h"

#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace previewtest {

namespace fs = std::filesystem;

class PreviewViewTest : public guitest::StartedProgram {
protected:
    void SetUp() override {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        doc = dynamic_cast<CAppDoc*>(app->GetSceneTemplate()->OpenDocumentFile(wxString(), true));
        ASSERT_NE(doc, nullptr);
        guitest::PumpUntilIdle();
        doc->BindToUndoManager();
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kNewCube));
        guitest::PumpUntilIdle();
        folder = fs::temp_directory_path() / ("kalvo-preview-view-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        if (doc != nullptr && app->GetDocManager()->GetDocuments().Member(doc)) {
            if (CAppPreviewView* view = doc->FindPreviewView())
                view->CancelRender();
            doc->Modify(false);
            app->GetDocManager()->CloseDocument(doc, true);
        }
        guitest::PumpUntilIdle();
        frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
        guitest::PumpUntilIdle();
        std::error_code ec;
        fs::remove_all(folder, ec);
        StartedProgram::TearDown();
    }
    // The animation gets the length, then the preview tab shows its frames.
    CAppPreviewView* ShowPreview(double length) {
        doc->GetAnimationParameters().length = length;
        doc->SetChanged();
        frame->SetEditorMode(CAppDoc::kModePreview, nullptr);
        guitest::PumpUntilIdle();
        CAppPreviewView* view = doc->FindPreviewView();
        if (view != nullptr && view->GetFrameCount() != FramesOf(length))
            view->ResetMovie();
        return view;
    }
    static int FramesOf(double length) {
        // Frame count = length with the document's default flags.
        return length < 1.0 ? 1 : int(length + 0.5);
    }
    // The document's output size in pixels.
    void SetOutputPixels(int width, int height) {
        CExtentObject& extent = doc->GetExtent();
        extent.SetUnits(CExtentObject::unitPixels);
        extent.SetSize(CSVector2D(float(width), float(height)));
        extent.UpdatePixelSize();
    }
    bool Send(int id) {
        const bool sent = guitest::SendCommand(frame, id);
        guitest::PumpUntilIdle();
        return sent;
    }
    guitest::CommandState Query(int id) { return guitest::QueryCommand(frame, id); }
    // Waits until the view's worker has ended and its completion ran.
    bool WaitUntilIdle(CAppPreviewView* view, std::chrono::seconds limit = std::chrono::seconds(120)) {
        return guitest::WaitFor([&] { return !view->IsBusy() && !frame->IsProgressVisible(); },
                                "the preview view is idle", limit);
    }
    void SelectOnly(CAppPreviewView* view, std::vector<int> frames) {
        for (int i = 0; i < view->GetFrameCount(); ++i)
            view->GetFrames()[i].flags &= ~CPreviewFrame::kSelected;
        for (int i : frames)
            view->GetFrames()[i].flags |= CPreviewFrame::kSelected;
    }
    // The frame as the movie draws it.
    static KTMemoryDIB MovieFrame(CAppPreviewView* view, int frame) {
        view->GetMovie()->RenderFrame(frame, true);
        return *view->GetMovie()->GetBitmap();
    }

    // The frame as the view shows it.
    static KTMemoryDIB ViewFrame(CAppPreviewView* view, int frame) {
        view->SelectFrame(frame, true);
        return view->CopyImage();
    }

    CAppDoc* doc = nullptr;
    fs::path folder;
};

} // namespace previewtest
