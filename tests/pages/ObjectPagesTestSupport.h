#pragma once
// What the tests of the object, placement, light, camera, view and path pages share: a page host
// bound to the program's edit bar document, listeners the test registers (removed before the pages
// go), typing and pasting into a page's edits, and the undo steps read back.

#include "app/CEditPropertyBar.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "foundation/KTString.h"
#include "pages/CPropertyListBar.h"
#include "pages/CPropertyListPage.h"
#include "pages/KTSpinButtonControl.h"
#include "tests/pages/PropertyPagesTestSupport.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/PageHost.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace pagetest {

// The text of a string resource.
inline std::string ResourceText(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text.GetString();
}

// Texts that are no finite number: pasted, they change nothing.
inline std::vector<std::string> UnreadableTexts() {
    return {"", "abc", "nan", "1e39", std::string(10000, '7')};
}

class ObjectPageTest : public guitest::PageHost {
protected:
    void SetUp() override {
        PageHost::SetUp();
        if (HasFatalFailure())
            return;
        frame->GetEditPropertyBar()->SetDocument(Document());
        m_parking = new wxTextCtrl(HostFrame(), wxID_ANY, wxString(), wxPoint(470, 600), wxSize(24, 24));
    }
    void TearDown() override {
        for (auto& [notifier, listener] : m_listened)
            notifier->RemoveChangeListener(listener);
        m_listened.clear();
        PageHost::TearDown();
    }
    // The listener hears the notifier until the test ends.
    void Listen(KTChangeObject* notifier, KTChangeListener* listener) {
        notifier->AddChangeListener(listener);
        m_listened.emplace_back(notifier, listener);
    }
    template <class Page> Page* Add(C3DObject* object) {
        return static_cast<Page*>(AddPage(std::make_unique<Page>(), object));
    }
    template <class Page> Page* AddOther() {
        return static_cast<Page*>(AddOtherPage(std::make_unique<Page>()));
    }
    static wxTextCtrl* Edit(wxWindow* page, int id) { return dynamic_cast<wxTextCtrl*>(page->FindWindow(id)); }
    static wxCheckBox* Box(wxWindow* page, int id) { return dynamic_cast<wxCheckBox*>(page->FindWindow(id)); }
    static std::string TextOf(wxWindow* page, int id) {
        wxTextCtrl* edit = Edit(page, id);
        return edit != nullptr ? std::string(edit->GetValue().utf8_str()) : std::string("<no edit>");
    }
    // The spin control bound to the page's item.
    static KTSpinButtonControl* SpinControl(wxWindow* page, int id) {
        wxWindow* window = page->FindWindow(id);
        for (wxEvtHandler* handler = window != nullptr ? window->GetEventHandler() : nullptr; handler != nullptr;
             handler = handler->GetNextHandler())
            if (auto* spin = dynamic_cast<KTSpinButtonControl*>(handler))
                return spin;
        return nullptr;
    }
    static int SpinAt(wxWindow* page, int id) {
        KTSpinButtonControl* spin = SpinControl(page, id);
        return spin != nullptr ? spin->GetPos() : -99999;
    }
    // Typed into the edit, then left with Tab.
    void Type(wxWindow* page, int id, const char* text) {
        TypeInto(Edit(page, id), text);
        LeaveEdit();
    }
    // Typed into the edit and left with Tab; the undo steps that leaving made. The focus is then parked
    // on the bar, so that the edit Tab reached commits before the next measure (edits without a change
    // test make a step whenever they are left).
    int Commit(wxWindow* page, int id, const char* text) {
        TypeInto(Edit(page, id), text);
        const int before = UndoStepCount();
        LeaveEdit();
        const int made = UndoStepCount() - before;
        Park();
        return made;
    }
    // The focus on a field of the host frame, away from every page.
    void Park() {
        guitest::FocusWindow(m_parking);
        guitest::PumpUntilIdle();
    }
    // Pasted over the edit's text (what typing cannot give), then left with Tab.
    void Paste(wxWindow* page, int id, const std::string& text) {
        wxTextCtrl* edit = Edit(page, id);
        guitest::FocusWindow(edit);
        edit->SelectAll();
        if (text.empty())
            edit->Clear();
        else
            edit->WriteText(wxString::FromUTF8(text));
        guitest::PumpUntilIdle();
        LeaveEdit();
    }
    void ClickBox(wxWindow* page, int id) {
        wxWindow* box = page->FindWindow(id);
        guitest::Click(box, wxPoint(8, box->GetClientSize().y / 2));
        guitest::PumpUntilIdle();
    }
    void ClickCentre(wxWindow* page, int id) {
        wxWindow* window = page->FindWindow(id);
        guitest::Click(window, wxPoint(window->GetClientSize().x / 2, window->GetClientSize().y / 2));
        guitest::PumpUntilIdle();
    }
    // One click on a spin's upper (or lower) arrow.
    void ClickSpin(wxWindow* page, int id, bool up) {
        wxWindow* spin = page->FindWindow(id);
        const wxSize size = spin->GetClientSize();
        guitest::Click(spin, wxPoint(size.x / 2, up ? 3 : size.y - 3));
        guitest::PumpUntilIdle();
    }
    // The pointer away from the page, long enough that the next click starts no double-click.
    void RestPointer() {
        guitest::MoveMouse(m_parking, wxPoint(2, 2));
        guitest::PumpFor(std::chrono::milliseconds(600));
    }
    // The page as the screen shows it, saved under the pictures folder.
    wxImage SavePagePicture(wxWindow* page, const std::string& name) {
        // Commands of the document may have raised the program's frame over the host's.
        HostFrame()->Raise();
        guitest::WaitUntilShown(HostFrame());
        page->Update();
        guitest::PumpUntilIdle();
        const wxImage picture = guitest::ScreenShot(page);
        guitest::SavePicture(picture, name);
        return picture;
    }
    void Undo() {
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
        guitest::PumpUntilIdle();
    }
    std::string NewestStep() const {
        const std::vector<std::string> steps = UndoDescriptions();
        return steps.empty() ? std::string() : steps.front();
    }

private:
    std::vector<std::pair<KTChangeObject*, KTChangeListener*>> m_listened;
    wxTextCtrl* m_parking = nullptr;
};

} // namespace pagetest
