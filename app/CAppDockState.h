#pragma once
// CAppDockState: one arrangement of the docking bars, as the manager's perspective text. The frame
// keeps one per editor mode and stores them in the profile under each mode's name.

#include <wx/string.h>

class wxAuiManager;
class wxConfigBase;

class CAppDockState {
public:
    // Reads the state stored under the section name; empty when none is stored.
    void LoadState(wxConfigBase* profile, const wxString& section);
    // Writes the state under the section name (nothing for an empty state).
    void SaveState(wxConfigBase* profile, const wxString& section) const;
    // Captures the manager's current arrangement.
    void GetDockState(wxAuiManager& manager);
    // Applies the arrangement to the manager: false when it holds no panes.
    bool SetDockState(wxAuiManager& manager) const;
    void Clear() { m_perspective.clear(); }
    // True when the state records at least one bar.
    bool HasBars() const;
    const wxString& GetPerspective() const { return m_perspective; }
    void SetPerspective(const wxString& perspective) { m_perspective = perspective; }

    static constexpr char kValueName[] = "Perspective";

private:
    wxString m_perspective;
};
