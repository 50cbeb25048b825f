#pragma once
// KTAppModelerView: the modeler's view. Only what the document reaches is here; the modeler completes
// it.

#include "app/CAppView.h"

class C3DObject;
class CSceneObject;

class KTAppModelerView : public CAppView {
public:
    virtual bool OnKeyPressed(int) { return false; }
    virtual bool OnKeyReleased(int) { return false; }
    // Whether the modeler changed the edited object since editing resumed.
    virtual bool WasChanged() const { return false; }
    // Keeps the modeler's state in the edited object before the document is stored.
    virtual void StoreStateInObject() {}
    // Lets the modeler go on after the document was stored.
    virtual void ResumeAfterStore() {}
    virtual C3DObject* GetEditedRoot() const { return m_editedRoot; }
    // The modeler takes the scene and the object to edit (none: nothing is edited).
    virtual void Attach(CSceneObject*, C3DObject* object) { m_editedRoot = object; }
    // Each of the four viewport controllers frames the edited object.
    virtual void FrameEditedObject() {}

private:
    C3DObject* m_editedRoot = nullptr;
};
