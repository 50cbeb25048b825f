#pragma once
// CAppEditView: the scene view that edits: drags, drops and the camera choice. Only what the child frame
// and the document reach is here; the edit view completes it.

#include "app/CAppView.h"

class CAppEditView : public CAppView {
    wxDECLARE_DYNAMIC_CLASS(CAppEditView);

public:
    CAppEditView();

    // The commands of the view's own menu: 200 + i shows standard camera i, 207 + i scene camera i;
    // 10818 frames the scene's objects. Other ids do nothing here.
    virtual void OnViewCommand(int id);
    void SelectStandardCamera(int i) { OnViewCommand(200 + i); }
    // Makes the camera the viewed camera; nothing when it is shown already.
    virtual void SwitchCamera(CCameraObject* camera);
    // Shows the viewed camera on the view's camera-name button (none yet: nothing to show).
    virtual void UpdateCameraButton() {}
};
