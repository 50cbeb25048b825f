#pragma once
// The started program with a document in the modeler on a cube, for the tests of the modeler's bars and
// pages; typing into a page's edit as a person does (focus, text, Tab).

#include <gtest/gtest.h>

#include <string>

#include <wx/textctrl.h>

#include "app/CAppDoc.h"
#include "app/CMainFrame.h"
#include "app/CUserPreferences.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "modeler/KTModeler.h"
#include "modeler/ui/KTAppModelerView.h"
#include "modeler/ui/KTModelerPropertyBar.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/support/gui/GuiTest.h"

namespace modelerbar {

class ModelerBarTest : public viewtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        cube = new CCubeObject;
        cube->EnableUndo();
        cube->SetName("Cube");
        cube->Regenerate();
        {
            KTUndoSuppressor suppress;
            doc->GetScene()->AddChild(cube);
            app->GetPreferences().confirmMeshConversion = 0;
            doc->SwitchToModeler(cube);
        }
        guitest::PumpUntilIdle();
        ASSERT_EQ(doc->GetMode(), CAppDoc::kModeModeler);
        view = doc->FindModelerView();
        ASSERT_NE(view, nullptr);
        bar = frame->GetModelerPropertyBar();
        ASSERT_NE(bar, nullptr);
        if (!Modeler().meshEditMode)
            guitest::SendCommand(frame, 10550);
        // Room for the longest page and the whole edit tool bar.
        frame->SetSize(frame->GetPosition().x, 0, 1270, 1010);
        guitest::PumpUntilIdle();
        if (!bar->IsShownOnScreen()) {
            if (wxAuiPaneInfo* pane = bar->GetPane()) {
                pane->Show();
                bar->GetManager()->Update();
            }
        }
        guitest::PumpUntilIdle();
        ASSERT_EQ(bar->GetAttachedModeler(), &Modeler());
    }
    void TearDown() override {
        if (view != nullptr)
            Modeler().modified = 0;
        if (doc != nullptr)
            doc->Modify(false);
        ViewTest::TearDown();
    }
    KTModeler& Modeler() { return view->GetModeler(); }
    static int UndoSteps() {
        return UndoManager::GetUndoStack() != nullptr ? UndoManager::GetUndoStack()->GetStepCount() : 0;
    }
    // The name of the newest undo step ("" without one).
    static std::string NewestStep() {
        const KTString* name = GetUndoStepDescription(UndoManager::GetUndoStack());
        return name != nullptr ? std::string(name->GetString()) : std::string();
    }
    // A click in the middle of an enabled button.
    static void Press(wxWindow* page, int id) {
        wxWindow* button = page->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->IsEnabled()) << id;
        guitest::Click(button, wxPoint(button->GetClientSize().x / 2, button->GetClientSize().y / 2));
        guitest::PumpUntilIdle();
    }
    CMeshObject* Mesh() { return Modeler().editMesh; }

    // The page made current (its window made and shown).
    template <class Page> Page* ShowPage(int page) {
        auto* p = static_cast<Page*>(bar->GetPage(page));
        if (bar->GetPageIndex(p) < 0) {
            bar->ShowPage(p);
            bar->UpdatePageList();
        }
        bar->SetActivePage(bar->GetPageIndex(p));
        guitest::PumpUntilIdle();
        return p;
    }
    static wxTextCtrl* Edit(wxWindow* page, int id) {
        return wxDynamicCast(page->FindWindow(id), wxTextCtrl);
    }
    static wxString Text(wxWindow* page, int id) {
        wxTextCtrl* edit = Edit(page, id);
        return edit != nullptr ? edit->GetValue() : wxString("<no edit>");
    }
    // Focus, the whole text replaced by typing, Tab.
    static void Type(wxWindow* page, int id, const char* text) {
        wxTextCtrl* edit = Edit(page, id);
        ASSERT_NE(edit, nullptr) << id;
        guitest::FocusWindow(edit);
        edit->SelectAll();
        if (*text == 0)
            guitest::PressKey(WXK_BACK);
        else
            guitest::TypeText(text);
        guitest::PressKey(WXK_TAB);
        guitest::PumpUntilIdle();
    }
    // The text put in as a paste would, then Tab.
    static void Paste(wxWindow* page, int id, const wxString& text) {
        wxTextCtrl* edit = Edit(page, id);
        ASSERT_NE(edit, nullptr) << id;
        guitest::FocusWindow(edit);
        edit->SelectAll();
        edit->WriteText(text);
        guitest::PressKey(WXK_TAB);
        guitest::PumpUntilIdle();
    }

    CAppDoc* doc = nullptr;
    CCubeObject* cube = nullptr;
    KTAppModelerView* view = nullptr;
    KTModelerPropertyBar* bar = nullptr;
};

} // namespace modelerbar
