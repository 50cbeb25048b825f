#pragma once
// KTAppModelerView: the modeler's view. Only what the document reaches is here; the modeler completes
// it.

#include "app/CAppView.h"

class C3DObject;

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
    virtual C3DObject* GetEditedRoot() const { return nullptr; }
};
