#pragma once
// Dialog layouts of the resource library: XRC documents of type "XRC" named by their template id,
// whose items carry their control ids as numeric names.

#include <string>

class wxDialog;
class wxPanel;
class wxWindow;

// The layout's panel, made a child of parent; null with *error set when the layout is missing or
// has no panel of that name.
wxPanel* LoadPanelLayout(wxWindow* parent, int templateId, std::string* error = nullptr);
// Fills panel (not yet created) from the layout's panel, as a child of parent; false with *error set as
// above.
bool LoadPanelLayout(wxPanel& panel, wxWindow* parent, int templateId, std::string* error = nullptr);
// The title the layout's top item carries (empty when it has none or the layout is missing).
std::string LoadLayoutTitle(int templateId);
// Fills dialog (not yet created) from the layout; false with *error set as above.
bool LoadDialogLayout(wxDialog& dialog, wxWindow* parent, int templateId, std::string* error = nullptr);
