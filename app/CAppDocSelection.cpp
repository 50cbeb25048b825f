// The document's selection: one object made the selection, or none.
#include "app/CAppDoc.h"

#include "scene/C3DObject.h"
#include "scene/CSceneObject.h"

int CAppDoc::SelectObject(C3DObject* object, int mode, bool refresh) {
    const int result = ClearSelection(refresh);
    if (object != nullptr && object != m_scene) {
        m_selected = object;
        object->Select(0);
    }
    RefreshSelectionBars(refresh ? 1 : 0, mode, 1);
    return result;
}

int CAppDoc::ClearSelection(bool refresh) {
    if (m_selected == nullptr)
        return 0;
    C3DObject* object = m_selected;
    m_selected = nullptr;
    object->Deselect(0);
    if (refresh)
        RefreshSelectionBars(0, 0, 1);
    return 1;
}
