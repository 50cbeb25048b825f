#pragma once
// A small bordered pop-up showing one line of text in the tooltip colours, sized to its text in the
// light interface font. It records an owner (its parent) for the show operations.

#include <wx/popupwin.h>
#include <wx/string.h>
#include <wx/weakref.h>

class CInformationTextWindow : public wxPopupWindow {
public:
    CInformationTextWindow() = default;
    // Made hidden as a pop-up of parent, which becomes its owner; the text starts as "Empty".
    bool Create(long style, const wxRect& rect, wxWindow* parent);
    // An empty text becomes "Empty". While the window exists it is resized (place kept) to the text
    // + 6 each way and repainted; before that the text is only stored.
    void SetText(const wxString& text);
    const wxString& GetText() const { return m_text; }
    wxWindow* GetOwnerWindow() const { return m_owner.get(); }

    // Shown at the top of the others without activation, with its top-left corner at a screen point,
    // at a point of the parent's or the owner's client area, or centred above or on an owner point.
    void ShowAt(int x, int y);
    void ShowAtParentPoint(int x, int y);
    void ShowAtOwnerPoint(int x, int y);
    void ShowCentredAbove(int x, int y);
    void ShowCentredOn(int x, int y);

private:
    wxWindow* OwnerOrParent() const;
    void OnPaint(wxPaintEvent& event);

    wxString m_text;
    wxWeakRef<wxWindow> m_owner;
};
