#pragma once
// CAppAnimationView: the scene view of the child frame's four, which plays animation in place. Only
// what the child frame reaches is here; the animation view completes it.

#include "app/CAppEditView.h"

class CAppAnimationView : public CAppEditView {
    wxDECLARE_DYNAMIC_CLASS(CAppAnimationView);
};
