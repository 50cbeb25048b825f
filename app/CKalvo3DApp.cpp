#include "app/CKalvo3DApp.h"

CKalvo3DApp::CKalvo3DApp() = default;
CKalvo3DApp::~CKalvo3DApp() = default;

bool CKalvo3DApp::OnInit() {
    return InitInstance();
}

int CKalvo3DApp::OnExit() {
    return ExitInstance();
}

bool CKalvo3DApp::InitInstance() {
    return true;
}

int CKalvo3DApp::ExitInstance() {
    return wxApp::OnExit();
}
