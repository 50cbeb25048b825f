#include "app/CAppView.h"

wxIMPLEMENT_DYNAMIC_CLASS(CAppView, wxView);
