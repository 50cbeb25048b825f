// Keys typed into a text box of a bar belong to the box, not to the document: Delete, Backspace,
// Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V edit the box's text and leave the scene, its selection and the
// clipboard's objects alone, while the same keys in a view still reach the document's commands.

#include "app/CMainFrame.h"
#include "editors/CAnimationTimeLine.h"
#include "editors/CAnimationToolbar.h"
#include "geometry/CCubeObject.h"
#include "tests/app/AppObjectTestSupport.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/textctrl.h>

#include <string>

namespace {

using objecttest::ObjectTest;

class EntryKeys : public ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        if (HasFatalFailure())
            return;
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        CAnimationToolbar* bar = frame->GetAnimationToolbar();
        ASSERT_NE(bar, nullptr);
        ASSERT_NE(bar->GetTimeLine(), nullptr);
        box = dynamic_cast<wxTextCtrl*>(bar->GetTimeLine()->GetFpsBox());
        ASSERT_NE(box, nullptr);
        cube = new CCubeObject;
        ASSERT_TRUE(doc->InsertNewObject(cube, true));
        guitest::PumpUntilIdle();
        ASSERT_EQ(doc->GetSelectedObject(), cube);
    }
    // The box holds text with the caret after its first character and the focus.
    void FocusBox(const char* text) {
        box->ChangeValue(text);
        ASSERT_TRUE(guitest::FocusWindow(box));
        box->SetInsertionPoint(1);
        guitest::PumpUntilIdle();
    }
    CAppDoc* doc = nullptr;
    wxTextCtrl* box = nullptr;
    CCubeObject* cube = nullptr;
};

TEST_F(EntryKeys, EditingKeysInABarsTextBoxEditTheBoxAndNotTheScene) {
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTheClipboard->SetData(new wxTextDataObject("7"));
    wxTheClipboard->Close();
    const struct {
        const char* what;
        int key;
        int modifiers;
        const char* after; // the box's text after the key, from "345" with the caret after the 3
    } keys[] = {
        {"Delete", WXK_DELETE, 0, "35"},
        {"Backspace", WXK_BACK, 0, "45"},
        {"Ctrl+V", 'V', wxMOD_CONTROL, "3745"},
        {"Ctrl+A", 'A', wxMOD_CONTROL, "345"},
        {"Ctrl+C", 'C', wxMOD_CONTROL, "345"},
        {"Ctrl+X", 'X', wxMOD_CONTROL, "345"},
    };
    const auto before = SceneBytes(doc);
    const int children = doc->GetScene()->GetChildCount();
    for (const auto& k : keys) {
        SCOPED_TRACE(k.what);
        FocusBox("345");
        guitest::PressKey(k.key, k.modifiers);
        guitest::PumpUntilIdle();
        EXPECT_EQ(box->GetValue().ToStdString(), k.after);
        EXPECT_EQ(doc->GetScene()->GetChildCount(), children);
        EXPECT_EQ(doc->GetSelectedObject(), cube);
        EXPECT_EQ(SceneBytes(doc), before);
    }
}

TEST_F(EntryKeys, DeleteInAViewStillDeletesTheSelection) {
    CAppView* view = doc->GetView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(guitest::FocusWindow(view->GetCanvas()));
    const int children = doc->GetScene()->GetChildCount();
    guitest::PressKey(WXK_DELETE);
    guitest::PumpUntilIdle();
    EXPECT_EQ(doc->GetScene()->GetChildCount(), children - 1);
    EXPECT_EQ(doc->GetSelectedObject(), nullptr);
}

} // namespace
