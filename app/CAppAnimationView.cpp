#include "app/CAppAnimationView.h"

wxIMPLEMENT_DYNAMIC_CLASS(CAppEditView, CAppView);
wxIMPLEMENT_DYNAMIC_CLASS(CAppAnimationView, CAppEditView);
