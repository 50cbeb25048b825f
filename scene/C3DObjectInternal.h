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

} // namespace c3dobject
