#pragma once
// CAppEditView: the scene view that edits: drags, drops and the camera choice. Only what the child frame
// and the document reach is here; the edit view completes it.

#include "app/CAppView.h"

class CAppEditView : public CAppView {
    wxDECLARE_DYNAMIC_CLASS(CAppEditView);

public:
    // Shows the viewed camera on the view's camera-name button (none yet: nothing to show).
    virtual void UpdateCameraButton() {}
};
