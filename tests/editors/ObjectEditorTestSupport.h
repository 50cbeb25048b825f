#pragma once
// The extrusion editor's tests: the started program, a scene document switched into the extrusion
// editor with a bezier object (or a group of them) built here, and outlines made of paths given by
// their points.

#include "editors/BezierEditorCommandIds.h"
#include "editors/CBezierObjectEditorView.h"
#include "geometry/CBezierObject.h"
#include "geometry/CExtrusionOutline.h"
#include "tests/editors/LatheEditorTestSupport.h"

#include <vector>

namespace objecteditortest {

// A closed or open path of points (x, y, tangent mode), none selected.
inline CBezierPath* MakePath(const std::vector<std::array<double, 3>>& points, bool closed = true) {
    KTUndoSuppressor suppress;
    auto* path = new CBezierPath;
    for (const auto& p : points) {
        auto* point = new CBezierControlPoint;
        point->SetPosition(CVector(p[0], p[1], 0.0));
        point->SetTangentMode(int(p[2]));
        point->SetInDirection(CVector(-1, 0, 0));
        point->SetOutDirection(CVector(1, 0, 0));
        point->SetInLength(p[2] == CBezierControlPoint::noHandles ? 0.0 : 0.02);
        point->SetOutLength(p[2] == CBezierControlPoint::noHandles ? 0.0 : 0.02);
        point->SetSelected(false);
        point->EnableUndo();
        path->AddControlPoint(point);
    }
    path->SetClosed(closed);
    path->UpdateLength();
    path->EnableUndo();
    return path;
}

// A square of corners, side 2r, centred on (x, y).
inline CBezierPath* Square(double x, double y, double r) {
    constexpr double k = CBezierControlPoint::noHandles;
    return MakePath({{x - r, y - r, k}, {x + r, y - r, k}, {x + r, y + r, k}, {x - r, y + r, k}});
}

inline CBezierObject* MakeBezierObject(const std::vector<CBezierPath*>& paths) {
    KTUndoSuppressor suppress;
    auto* object = new CBezierObject;
    object->EnableUndo();
    for (CBezierPath* path : paths)
        object->GetOutline()->AddTail(path);
    object->FitOutline();
    object->SetObjectFlagBits(C3DObject::kHasContent);
    return object;
}

class ObjectEditorTest : public lathetest::LatheEditorTest {
protected:
    // A new scene in the extrusion editor with the object inserted and selected first (none: empty).
    CBezierObjectEditorView* OpenObjectEditor(C3DObject* object = nullptr) {
        doc = OpenScene(4);
        if (doc == nullptr)
            return nullptr;
        if (object != nullptr) {
            doc->InsertNewObject(object, false);
            SelectNow(doc, object);
        }
        frame->SetEditorMode(CAppDoc::kModeExtrusionEditor, nullptr);
        guitest::PumpUntilIdle();
        view = doc->FindObjectEditorView();
        if (view == nullptr || view->GetCanvas() == nullptr)
            return nullptr;
        editor = view;
        guitest::WaitUntilShown(view->GetCanvas());
        while (UndoManager::CanUndo())
            UndoManager::DiscardUndoStep();
        guitest::PumpUntilIdle();
        return view;
    }
    CBezierPath* PathAt(int index) const {
        CExtrusionOutline* outline = view->GetOutline();
        KTPosition pos = outline != nullptr ? outline->FindIndex(index) : nullptr;
        return pos != nullptr ? dynamic_cast<CBezierPath*>(outline->GetAt(pos)) : nullptr;
    }
    int PathCount() const { return view->GetOutline() != nullptr ? view->GetOutline()->GetCount() : 0; }
    static CBezierControlPoint* Point(CBezierPath* path, int index) {
        return CBezierPath::PointAtIndex(path->GetPoints(), index);
    }
    guitest::CommandState Query(int id) { return guitest::QueryCommand(frame, id); }
    int UndoDepth() const { return doc->GetUndoStack().GetStepCount(); }

    CBezierObjectEditorView* view = nullptr;
};

} // namespace objecteditortest
