#pragma once
// CAppEditView: the scene view that edits: drags, drops and the camera choice. Only what the child frame
// reaches is here; the edit view completes it.

#include "app/CAppView.h"

class CAppEditView : public CAppView {
    wxDECLARE_DYNAMIC_CLASS(CAppEditView);
};
