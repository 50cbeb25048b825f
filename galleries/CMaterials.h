#pragma once
// CMaterials: the gallery manager's page of the material gallery. Only its creation is here.

#include <wx/panel.h>

class CMaterials : public wxPanel {
public:
    bool Create(wxWindow* parent) { return wxPanel::Create(parent, wxID_ANY); }
};
