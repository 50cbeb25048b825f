#pragma once
// The object, selection and mode tests: scene documents opened through the template with their child
// frame active, commands sent as the menus send them, undo and redo through the edit commands, and the
// scene's stored bytes.

#include "app/CAppDoc.h"
#include "app/CommandIds.h"
#include "foundation/KTArchive.h"
#include "foundation/UndoManager.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>

namespace objecttest {

using kalvotest::Bytes;

class ObjectTest : public viewtest::ViewTest {
protected:
    // A command through the main frame, as its menu sends it.
    bool Send(int id) { return guitest::SendCommand(frame, id); }
    // Undo and redo through the edit commands; the undo manager's own step while no handler takes them.
    bool Undo() { return Send(cmd::kEditUndo) || UndoManager::Undo(); }
    bool Redo() { return Send(cmd::kEditRedo) || UndoManager::Redo(); }
    // Undoes the last step for good: the redo stack, which keeps what the step removed, is emptied.
    bool UndoForGood() {
        const bool undone = Undo();
        UndoManager::ClearRedoStack();
        return undone;
    }
    // The scene's object tree as a scene file stores it (its object record with every child; the
    // material list, which keeps what new objects brought in, is left out).
    static Bytes SceneBytes(CAppDoc* doc) {
        return kalvotest::Store([&](KTArchive& ar) { doc->GetScene()->C3DObject::Serialize(ar); });
    }
    // Makes the object the selection as a click does.
    static void SelectNow(CAppDoc* doc, C3DObject* object) { doc->SelectObject(object, 1, 1); }
    // A plain object with a placement, added to the parent without recording.
    template <class T> static T* AddObject(C3DObject* parent, const CVector& at) {
        KTUndoSuppressor suppress;
        T* object = new T;
        object->EnableUndo();
        parent->AddChild(object);
        // The scene's animate flag, as an insertion gives it.
        const C3DObject* scene = parent->GetScene() != nullptr ? parent->GetScene() : parent;
        if (scene->IsAnimateMode())
            object->SetAnimateMode();
        else
            object->ClearAnimateMode();
        object->SetPathPosition(at);
        object->Regenerate();
        object->SetTime(0.0);
        object->UpdateBounds();
        return object;
    }
};

// The first offset where two byte strings differ (-1 when equal), for messages.
inline long FirstDifference(const Bytes& a, const Bytes& b) {
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return long(i);
    return a.size() == b.size() ? -1 : long(std::min(a.size(), b.size()));
}

// Whether two matrices agree within the tolerance, element by element.
inline bool Near(const CMatrix& a, const CMatrix& b, double tolerance = 1e-9) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(a.m[r][c] - b.m[r][c]) > tolerance)
                return false;
    return true;
}

} // namespace objecttest
