/*
 * Carries one wxAUI perspective string between the docking manager and the profile, under the key
 * /section/Perspective.
 */
#include "app/CAppDockState.h"

#include <wx/aui/framemanager.h>
#include <wx/config.h>

void CAppDockState::LoadState(wxConfigBase* profile, const wxString& section) {
    // Cleared first, so a missing profile or entry leaves an empty state and not the previous one.
    m_perspective.clear();
    if (profile != nullptr)
        profile->Read("/" + section + "/" + kValueName, &m_perspective);
}

void CAppDockState::SaveState(wxConfigBase* profile, const wxString& section) const {
    if (profile == nullptr || m_perspective.empty())
        return;
    profile->Write("/" + section + "/" + kValueName, m_perspective);
}

void CAppDockState::GetDockState(wxAuiManager& manager) {
    m_perspective = manager.SavePerspective();
}

// wxAUI writes a name= field for each pane, so text without one records no panes.
bool CAppDockState::HasBars() const {
    return m_perspective.Find("name=") != wxNOT_FOUND;
}

bool CAppDockState::SetDockState(wxAuiManager& manager) const {
    if (!HasBars())
        return false;
    return manager.LoadPerspective(m_perspective, true);
}
