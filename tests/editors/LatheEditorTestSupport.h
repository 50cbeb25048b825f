#pragma once
// The lathe editor's tests: the started program, a scene document in the lathe editor mode with its
// profile view, profiles built here, and the view's mapping between path units and window pixels
// computed here from the scale and the scroll origin.

#include "app/CMainFrame.h"
#include "editors/CBezierPathEditorView.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierPath.h"
#include "tests/app/AppObjectTestSupport.h"
#include "tests/support/gui/GuiTest.h"

#include <wx/image.h>
#include <wx/window.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lathetest {

// One control point of a profile: position, tangent mode, handle vectors (out, in) and the sub-path
// words.
struct PointSpec {
    double x, y;
    int mode;
    CVector out, in;
    bool starts = false;
    bool closes = false;
};

inline CBezierControlPoint* MakePoint(const PointSpec& s) {
    KTUndoSuppressor suppress;
    auto* p = new CBezierControlPoint;
    p->SetPosition(CVector(s.x, s.y, 0.0));
    p->SetTangentMode(s.mode);
    p->SetOutDirection(NormalizedOr(s.out, CVector(1, 0, 0)));
    p->SetOutLength(s.out.Length());
    p->SetInDirection(NormalizedOr(s.in, CVector(-1, 0, 0)));
    p->SetInLength(s.in.Length());
    p->SetStartsSubPath(s.starts);
    p->SetClosesSubPath(s.closes);
    p->SetSelected(false);
    p->EnableUndo();
    return p;
}

// Two sub-paths: an open one of a smooth, a corner and a point without handles, and a closed triangle
// of points without handles.
inline std::vector<PointSpec> TwoSubpaths() {
    return {
        {0.10, 0.10, CBezierControlPoint::smooth, CVector(0.06, 0.04, 0), CVector(-0.06, -0.04, 0), true},
        {0.30, 0.24, CBezierControlPoint::corner, CVector(0.04, -0.06, 0), CVector(-0.08, 0.0, 0)},
        {0.44, 0.08, CBezierControlPoint::noHandles, CVector(), CVector()},
        {0.16, -0.16, CBezierControlPoint::noHandles, CVector(), CVector(), true},
        {0.36, -0.12, CBezierControlPoint::noHandles, CVector(), CVector()},
        {0.26, -0.30, CBezierControlPoint::noHandles, CVector(), CVector(), false, true},
    };
}

class LatheEditorTest : public objecttest::ObjectTest {
protected:
    void TearDown() override {
        if (frame != nullptr && frame->GetEditorMode() != CAppDoc::kModeSceneViews)
            frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
        guitest::PumpUntilIdle();
        for (CAppDoc* opened : this->opened)
            opened->Modify(false);
        ObjectTest::TearDown();
    }
    // A new scene in the lathe editor, with a lathe of these points selected first (none: an empty
    // editor).
    CBezierPathEditorView* OpenEditor(const std::vector<PointSpec>& points = {}) {
        doc = OpenScene(4);
        if (doc == nullptr)
            return nullptr;
        if (!points.empty()) {
            lathe = new CBezierLatheObject;
            {
                KTUndoSuppressor suppress;
                for (const PointSpec& s : points)
                    lathe->GetProfile()->AddControlPoint(MakePoint(s));
                lathe->GetProfile()->UpdateLength();
            }
            doc->InsertNewObject(lathe, false);
            SelectNow(doc, lathe);
        }
        frame->SetEditorMode(CAppDoc::kModeLatheEditor, nullptr);
        guitest::PumpUntilIdle();
        editor = dynamic_cast<CBezierPathEditorView*>(doc->GetView(5));
        if (editor == nullptr || editor->GetCanvas() == nullptr)
            return nullptr;
        guitest::WaitUntilShown(editor->GetCanvas());
        // The steps of the set-up are not the test's.
        while (UndoManager::CanUndo())
            UndoManager::DiscardUndoStep();
        guitest::PumpUntilIdle();
        return editor;
    }
    wxWindow* Window() const { return editor->GetCanvas(); }
    CBezierPath* Path() const { return editor->GetEditedPath(); }
    CBezierControlPoint* PointAt(int index) const {
        return CBezierPath::PointAtIndex(Path()->GetPoints(), index);
    }
    // The window pixel of a path point, by the view's formula.
    wxPoint ToWindow(double x, double y) const {
        const double s = editor->GetScale();
        return wxPoint(int(x * 1000.0 * s - editor->GetViewScrollX()),
                       int(-y * 1000.0 * s - editor->GetViewScrollY()));
    }
    wxPoint ToWindow(const CVector& p) const { return ToWindow(p.x, p.y); }
    // The model position (path units x 1000) of a window pixel.
    KTIntPoint ToModel(const wxPoint& p) const {
        const double s = editor->GetScale();
        return KTIntPoint(int(double(p.x + editor->GetViewScrollX()) / s),
                          int(-double(p.y + editor->GetViewScrollY()) / s));
    }
    // The client area as the screen shows it, saved under the pictures folder.
    wxImage Picture(const std::string& name) {
        editor->Redraw();
        guitest::PumpUntilIdle();
        const wxImage image = guitest::ScreenShot(Window());
        guitest::SavePicture(image, "lathe/" + name + ".png");
        return image;
    }
    // A drag with the left button from one window point to another through a middle point.
    void Drag(const wxPoint& from, const wxPoint& to, int modifiersKey = 0) {
        guitest::MoveMouse(Window(), from);
        if (modifiersKey != 0)
            guitest::KeyDown(modifiersKey);
        guitest::MouseDown();
        guitest::MoveMouse(Window(), wxPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        guitest::MoveMouse(Window(), to);
        guitest::MouseUp();
        if (modifiersKey != 0)
            guitest::KeyUp(modifiersKey);
        guitest::PumpUntilIdle();
    }
    CVector Position(int index) const { return PointAt(index)->GetPosition(); }

    CAppDoc* doc = nullptr;
    CBezierLatheObject* lathe = nullptr;
    CBezierPathEditorView* editor = nullptr;
};

} // namespace lathetest
