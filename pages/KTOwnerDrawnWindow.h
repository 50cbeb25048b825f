#pragma once
// The plain window class behind every owner-drawn item of a layout (XRC class "KTOwnerDrawnWindow",
// with an optional <label>): it draws nothing itself; the control bound to it takes over painting
// and input. Controls made at run time create one through their Create. The picture lists use the
// owner-drawn combo class KTOwnerDrawnCombo (XRC class "KTOwnerDrawnCombo"), which hands item drawing
// and measuring to its bound control.

#include <wx/control.h>
#include <wx/odcombo.h>

#include <functional>

class KTOwnerDrawnWindow : public wxControl {
public:
    KTOwnerDrawnWindow() = default;
    KTOwnerDrawnWindow(wxWindow* parent, int id, const wxString& label = wxString(),
                       const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                       long style = wxBORDER_NONE);
    bool Create(wxWindow* parent, int id, const wxString& label = wxString(),
                const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxBORDER_NONE);

    // Whether a click or the program may give the window the focus (off unless its control asks).
    void SetTakesFocus(bool takes);
    bool AcceptsFocus() const override { return m_takesFocus; }
    bool AcceptsFocusFromKeyboard() const override { return m_takesFocus; }

protected:
    wxSize DoGetBestSize() const override { return wxSize(16, 16); }

private:
    bool m_takesFocus = false;

    wxDECLARE_DYNAMIC_CLASS(KTOwnerDrawnWindow);
};

class KTOwnerDrawnCombo : public wxOwnerDrawnComboBox {
public:
    using ItemPainter = std::function<void(wxDC& dc, const wxRect& rect, int item, int flags)>;
    using ItemMeasurer = std::function<wxCoord(size_t item)>;

    KTOwnerDrawnCombo() = default;
    bool Create(wxWindow* parent, int id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxCB_READONLY);

    // The bound control's drawing and measuring; without them items draw as plain text.
    void SetItemPainter(ItemPainter painter) { m_painter = std::move(painter); }
    void SetItemMeasurer(ItemMeasurer measurer) { m_measurer = std::move(measurer); }

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    wxCoord OnMeasureItem(size_t item) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;

private:
    ItemPainter m_painter;
    ItemMeasurer m_measurer;

    wxDECLARE_DYNAMIC_CLASS(KTOwnerDrawnCombo);
};

// Adds the layout loader's handlers for both classes (once). The layout functions call it.
void RegisterOwnerDrawnHandlers();
