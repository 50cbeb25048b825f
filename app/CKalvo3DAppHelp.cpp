#include "app/CKalvo3DApp.h"

void CKalvo3DApp::WinHelp(unsigned long, unsigned command) {
    m_lastHelpCommand = command;
}
