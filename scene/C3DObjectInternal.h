#pragma once
// Helpers shared by the files of C3DObject.

#include "foundation/KTUndoObject.h"
#include "scene/C3DObject.h"
#include "scene/CNamedObjectList.h"

namespace c3dobject {

// Keeps an object alive while it is taken out of a list and put back.
class Hold {
public:
    explicit Hold(KTUndoObject* object) : m_object(object) { m_object->AddRef(); }
    ~Hold() { m_object->Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    KTUndoObject* m_object;
};

// Classes of other subsystems that the tree asks about by class name (they register at start-up).
bool IsSceneObject(const C3DObject* object);
bool IsCompositeObject(const C3DObject* object);

template <class F> void EachChild(const C3DObjectList* children, F f) {
    if (!children)
        return;
    for (KTPosition pos = children->GetHeadPosition(); pos;) {
        auto* child = static_cast<C3DObject*>(children->GetNext(pos));
        if (child)
            f(child);
    }
}

// --- OpenGL drawing (C3DObjectDrawing.cpp), shared with the clone's drawing.

// Whether the model-view stack has no room for another push.
bool ModelViewStackIsFull();

// Made after an object's matrix went onto the model-view matrix: two-sided lighting unless the matrix
// mirrors, GL_NORMALIZE while it scales. Restore (or the end of its life) puts GL_NORMALIZE back.
class MatrixFacts {
public:
    MatrixFacts();
    ~MatrixFacts() { Restore(); }
    MatrixFacts(const MatrixFacts&) = delete;
    MatrixFacts& operator=(const MatrixFacts&) = delete;
    void Restore();

private:
    bool m_scaled = false;
    bool m_wasOn = false;
};

bool SelectedUnderUnselectedParent(const C3DObject& object);

// What Draw draws under the object's matrix: its content, its children and its axes glyph (the
// path-mode marker in path mode), with the matrix facts. False when a drawing failed.
bool DrawUnderMatrix(C3DObject& object, CDrawingParameters* parameters);

} // namespace c3dobject
