#pragma once
// CAppWebAssistantView: the web assistant pane that replaces the document area in mode 5. An empty
// window for now.

#include <wx/window.h>

class CAppWebAssistantView : public wxWindow {
public:
    bool Create(wxWindow* parent, int id) {
        return wxWindow::Create(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxWANTS_CHARS,
                                "HTML View");
    }
};
