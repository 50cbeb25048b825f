#pragma once
// CAppWebAssistantView: the web assistant pane that replaces the document area in mode 5. Only the page
// commands are here: each asks the application for its page's address and shows it (an empty address
// leaves the current page); the web pane completes the view.

#include <wx/window.h>

#include "foundation/KTString.h"

class CAppWebAssistantView : public wxWindow {
public:
    bool Create(wxWindow* parent, int id);

    // The address of the page shown; empty before the first.
    const KTString& GetCurrentURL() const { return m_url; }
    // Shows the page at the address; false, with the page kept, for an empty one.
    virtual bool Navigate(const KTString& url);
    // Whether the pane draws the pages it navigates to; until it does, the help and web-link commands
    // name their page in a box instead of switching to an empty pane.
    virtual bool ShowsPages() const { return false; }

private:
    void OnPageCommand(wxCommandEvent& event);

    KTString m_url;
};
