#pragma once
// What the tests of the object settings pages share: a page host whose objects are made in the page
// document's scene, pages shown and bound as the edit property bar binds them, edits typed and left
// through the harness, the spins of a page, and undo through the menu's command.

#include "app/CommandIds.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBezierPath.h"
#include "pages/KTSpinButtonControl.h"
#include "scene/CSceneObject.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/PageHost.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace objectpagetest {

using guitest::PumpUntilIdle;

// Values as the tests write them: "%g" each, separated by spaces.
inline std::string Values(std::initializer_list<double> values) {
    std::string text;
    for (double v : values) {
        char part[32];
        std::snprintf(part, sizeof part, "%s%g", text.empty() ? "" : " ", v);
        text += part;
    }
    return text;
}

// One edit typed into a page and left with Tab.
struct EditRow {
    const char* what;
    int edit;
    const char* typed;
    // The edit's text after (null: as typed).
    const char* shown;
    int spin;
    int spinPos;
    // The object's values after, as the test's description writes them.
    std::string values;
    // Undo steps made: 0 or 1.
    int steps;
};

class ObjectPageTest : public guitest::PageHost {
protected:
    void TearDown() override {
        if (m_clear)
            m_clear();
        m_clear = nullptr;
        PageHost::TearDown();
    }

    // The object in the document's scene, built, without a step.
    template <class T> T* AddObject(T* object) {
        KTUndoSuppressor suppress;
        object->EnableUndo();
        Document()->GetScene()->AddChild(object);
        object->Regenerate();
        object->SetTime(0.0);
        Document()->GetScene()->UpdateBounds();
        return object;
    }

    // The page shown and bound to the object through the page class's own static.
    template <class Page, class Object> Page* ShowPage(Object* object) {
        Page::SetObject(object);
        m_clear = [] { Page::ClearObject(); };
        auto* page = static_cast<Page*>(AddPage(std::make_unique<Page>(), object));
        m_page = page;
        EXPECT_TRUE(page->AreControlsCreated());
        return page;
    }

    // The item of the shown page.
    wxWindow* Item(int id) const { return m_page != nullptr ? m_page->FindWindow(id) : nullptr; }
    wxTextCtrl* Edit(int id) const { return dynamic_cast<wxTextCtrl*>(Item(id)); }
    std::string Text(int id) const {
        wxTextCtrl* edit = Edit(id);
        return edit != nullptr ? edit->GetValue().ToStdString() : std::string("<no edit>");
    }
    // The spin control bound to the item.
    static KTSpinButtonControl* SpinOf(wxWindow* window) {
        for (wxEvtHandler* handler = window != nullptr ? window->GetEventHandler() : nullptr; handler;
             handler = handler->GetNextHandler())
            if (auto* spin = dynamic_cast<KTSpinButtonControl*>(handler))
                return spin;
        return nullptr;
    }
    int SpinPos(int id) const {
        KTSpinButtonControl* spin = SpinOf(Item(id));
        return spin != nullptr ? spin->GetPos() : -99999;
    }
    // Typed into the edit, then left with Tab.
    void Type(int id, const char* text) {
        TypeInto(Edit(id), text);
        LeaveEdit();
    }
    void TypeAndEnter(int id, const char* text) {
        TypeInto(Edit(id), text);
        PressEnter();
    }
    // The host frame above the program's main frame, for the mouse.
    void RaiseHost() {
        HostFrame()->Raise();
        PumpUntilIdle();
        guitest::PumpFor(std::chrono::milliseconds(50));
    }
    // A drag of the spin by positions (one per pixel, upward increasing) in a few moves.
    void DragSpinBy(int id, int positions) {
        // The first two pixels stay in the seam band, where the drag starts.
        const int dy = positions > 0 ? -(positions + 2) : -(positions - 2);
        RaiseHost();
        DragSpin(Item(id), dy, std::abs(dy));
    }
    // A click on the upper (+1) or lower (-1) arrow of the spin.
    void ClickSpin(int id, int direction) {
        wxWindow* spin = Item(id);
        RaiseHost();
        const wxSize size = spin->GetClientSize();
        guitest::Click(spin, wxPoint(size.x / 2, direction > 0 ? 3 : size.y - 4));
        PumpUntilIdle();
    }
    // Text put into the edit as a paste would (no key filter), then left with Tab.
    void Paste(int id, const std::string& text) {
        wxTextCtrl* edit = Edit(id);
        ASSERT_TRUE(guitest::FocusWindow(edit));
        edit->SelectAll();
        edit->WriteText(wxString::FromUTF8(text));
        PumpUntilIdle();
        LeaveEdit();
    }
    // Text that is no number changes nothing: the values (as state describes them) and the undo stack
    // stay, the page beeps and the edit shows what it showed. A typed letter is refused with a beep.
    void ExpectUnreadableTextChangesNothing(int id, const std::function<std::string()>& state) {
        const std::string longText(10000, '7');
        struct Input {
            const char* what;
            std::string text;
            bool typed;
        };
        const Input inputs[] = {{"empty", "", true},
                                {"letters", "abc", false},
                                {"nan", "nan", false},
                                {"beyond a float", "1e39", true},
                                {"10,000 characters", longText, false}};
        for (const Input& input : inputs) {
            SCOPED_TRACE(input.what);
            const std::string before = state();
            const std::string shown = Text(id);
            const int steps = UndoStepCount();
            guitest::BeepCounter beeps;
            if (input.typed)
                Type(id, input.text.c_str());
            else
                Paste(id, input.text);
            EXPECT_EQ(state(), before);
            EXPECT_EQ(UndoStepCount(), steps);
            EXPECT_GE(beeps.Count(), 1);
            EXPECT_EQ(Text(id), shown);
        }
        const std::string shown = Text(id);
        guitest::BeepCounter beeps;
        TypeInto(Edit(id), "x");
        EXPECT_EQ(beeps.Count(), 1);
        LeaveEdit();
        EXPECT_EQ(Text(id), shown);
    }
    void Undo() {
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
        PumpUntilIdle();
    }
    std::string NewestStep() const {
        const std::vector<std::string> steps = UndoDescriptions();
        return steps.empty() ? std::string() : steps.front();
    }
    // Each row from the page's first state: the edit's text and spin, the object's values, one step
    // named by the page's string (with the mesh checked), and its undo through the menu's command
    // bringing the values and the edit's text back.
    void ExpectEdits(const std::vector<EditRow>& rows, const std::string& stepName,
                     const std::function<std::string()>& describe,
                     const std::function<void()>& checkMesh = {}) {
        for (const EditRow& row : rows) {
            SCOPED_TRACE(row.what);
            const std::string before = describe();
            const std::string shownBefore = Text(row.edit);
            const int steps = UndoStepCount();
            Type(row.edit, row.typed);
            EXPECT_EQ(Text(row.edit), row.shown != nullptr ? row.shown : row.typed);
            EXPECT_EQ(SpinPos(row.spin), row.spinPos);
            EXPECT_EQ(describe(), row.values);
            EXPECT_EQ(UndoStepCount(), steps + row.steps);
            if (row.steps == 0)
                continue;
            EXPECT_EQ(NewestStep(), stepName);
            if (checkMesh)
                checkMesh();
            Undo();
            EXPECT_EQ(describe(), before);
            EXPECT_EQ(UndoStepCount(), steps);
            EXPECT_EQ(Text(row.edit), shownBefore);
            if (checkMesh)
                checkMesh();
        }
    }
    // The page on the screen, saved as a picture: every edit shows its text (the value with the row's
    // decimals), drawn in dark pixels on the edit's light field.
    struct Shown {
        int edit;
        const char* text;
    };
    void CheckPicture(const std::string& name, const std::vector<Shown>& shown) {
        RaiseHost();
        guitest::PumpFor(std::chrono::milliseconds(150));
        const wxImage shot = guitest::ScreenShot(m_page);
        guitest::SavePicture(shot, "page-" + name + ".png");
        for (const Shown& s : shown) {
            SCOPED_TRACE(s.edit);
            EXPECT_EQ(Text(s.edit), s.text);
            const wxRect rect = Item(s.edit)->GetRect();
            int dark = 0;
            for (int y = rect.y + 2; y < rect.GetBottom() - 1; ++y)
                for (int x = rect.x + 2; x < rect.GetRight() - 1; ++x)
                    if (shot.GetRed(x, y) + shot.GetGreen(x, y) + shot.GetBlue(x, y) < 384)
                        ++dark;
            EXPECT_GT(dark, 5);
        }
    }
    bool Modified() const { return Document()->IsModified(); }
    void Unmodify() { Document()->Modify(false); }

private:
    std::function<void()> m_clear;
    wxWindow* m_page = nullptr;
};

// A closed rectangle path of corner points.
inline CBezierPath* RectanglePath(double x0, double y0, double x1, double y1) {
    KTUndoSuppressor suppress;
    auto* path = new CBezierPath;
    path->EnableUndo();
    for (const CVector& p :
         {CVector(x0, y0, 0), CVector(x0, y1, 0), CVector(x1, y1, 0), CVector(x1, y0, 0)}) {
        auto* point = new CBezierControlPoint;
        point->EnableUndo();
        point->SetPosition(p);
        point->SetTangentMode(CBezierControlPoint::noHandles);
        path->AppendPoint(point);
    }
    path->SetClosed(true);
    path->UpdateLength();
    return path;
}

// An outline extrusion of one rectangle.
inline CBezierObject* NewOutline() {
    KTUndoSuppressor suppress;
    auto* object = new CBezierObject;
    object->EnableUndo();
    object->AddPath(RectanglePath(0, 0, 1, 1));
    return object;
}

} // namespace objectpagetest
