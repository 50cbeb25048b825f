#pragma once
// CEnvironments: the gallery manager's page of the environment gallery. Only its creation is here.

#include <wx/panel.h>

class CEnvironments : public wxPanel {
public:
    bool Create(wxWindow* parent) { return wxPanel::Create(parent, wxID_ANY); }
};
