// The program Kalvo3D.

#include "app/CKalvo3DApp.h"

wxIMPLEMENT_APP(CKalvo3DApp);
