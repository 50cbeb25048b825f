#pragma once
// CKalvo3DApp: the application object. OnInit runs the start-up sequence (InitInstance), OnExit the
// shut-down (ExitInstance).

#include <wx/app.h>

class CKalvo3DApp : public wxApp {
public:
    CKalvo3DApp();
    ~CKalvo3DApp() override;

    bool OnInit() override;
    int OnExit() override;

    bool InitInstance();
    int ExitInstance();
};

wxDECLARE_APP(CKalvo3DApp);
