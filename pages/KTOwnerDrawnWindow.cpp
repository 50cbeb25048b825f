/*
 * Supplies the windows that owner-drawn controls bind to, and the XRC handlers that create them
 * from a layout. The plain window only sets itself up for painting by someone else, while the
 * combo forwards drawing and measuring to callbacks and falls back to plain text and the base
 * class without them. RegisterOwnerDrawnHandlers must run before a layout naming either class is
 * loaded.
 */
#include "pages/KTOwnerDrawnWindow.h"

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/xrc/xmlres.h>

wxIMPLEMENT_DYNAMIC_CLASS(KTOwnerDrawnWindow, wxControl);
wxIMPLEMENT_DYNAMIC_CLASS(KTOwnerDrawnCombo, wxOwnerDrawnComboBox);

KTOwnerDrawnWindow::KTOwnerDrawnWindow(wxWindow* parent, int id, const wxString& label,
                                       const wxPoint& position, const wxSize& size, long style) {
    Create(parent, id, label, position, size, style);
}

bool KTOwnerDrawnWindow::Create(wxWindow* parent, int id, const wxString& label, const wxPoint& position,
                                const wxSize& size, long style) {
    // The paint handler covers the whole client area, so the system must not erase it first.
    // wxFULL_REPAINT_ON_RESIZE is needed because the drawing depends on the full size; repainting
    // only the uncovered strip would leave old edges behind.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, position, size, style | wxFULL_REPAINT_ON_RESIZE))
        return false;
    SetLabel(label);
    return true;
}

// The flag answers the AcceptsFocus overrides, and SetCanFocus passes the same choice to the
// platform window.
void KTOwnerDrawnWindow::SetTakesFocus(bool takes) {
    m_takesFocus = takes;
    SetCanFocus(takes);
}

bool KTOwnerDrawnCombo::Create(wxWindow* parent, int id, const wxPoint& position, const wxSize& size,
                               long style) {
    // The list starts empty, and wxCB_READONLY is added whatever style the caller passes.
    return wxOwnerDrawnComboBox::Create(parent, id, wxString(), position, size, 0, nullptr,
                                        style | wxCB_READONLY);
}

void KTOwnerDrawnCombo::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
    if (m_painter) {
        m_painter(dc, rect, item, flags);
        return;
    }
    // A negative index means no item, and converting it to unsigned for GetString would run out of
    // range. A painter receives the index unchanged and must cope with it.
    if (item >= 0)
        dc.DrawText(GetString(unsigned(item)), rect.x + 1, rect.y + 1);
}

wxCoord KTOwnerDrawnCombo::OnMeasureItem(size_t item) const {
    return m_measurer ? m_measurer(item) : wxOwnerDrawnComboBox::OnMeasureItem(item);
}

void KTOwnerDrawnCombo::OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const {
    // The bound control fills its items itself.
    if (m_painter)
        return;
    // Plain text items still need the base class's selection background.
    wxOwnerDrawnComboBox::OnDrawBackground(dc, rect, item, flags);
}

namespace {

class OwnerDrawnWindowHandler : public wxXmlResourceHandler {
public:
    OwnerDrawnWindowHandler() { AddWindowStyles(); }
    wxObject* DoCreateResource() override {
        // Uses the instance handed to the loader if there is one and otherwise makes a new one,
        // which is why the class has a default constructor and a separate Create.
        XRC_MAKE_INSTANCE(window, KTOwnerDrawnWindow)
        window->Create(m_parentAsWindow, GetID(), GetText("label"), GetPosition(), GetSize(),
                       GetStyle("style", wxBORDER_NONE));
        window->SetName(GetName());
        SetupWindow(window);
        return window;
    }
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "KTOwnerDrawnWindow"); }
};

class OwnerDrawnComboHandler : public wxXmlResourceHandler {
public:
    OwnerDrawnComboHandler() { AddWindowStyles(); }
    wxObject* DoCreateResource() override {
        XRC_MAKE_INSTANCE(combo, KTOwnerDrawnCombo)
        combo->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle("style", wxCB_READONLY));
        combo->SetName(GetName());
        SetupWindow(combo);
        return combo;
    }
    bool CanHandle(wxXmlNode* node) override { return IsOfClass(node, "KTOwnerDrawnCombo"); }
};

} // namespace

void RegisterOwnerDrawnHandlers() {
    static bool added = false;
    if (added)
        return;
    // The resource object takes ownership of the handlers and deletes them.
    wxXmlResource::Get()->AddHandler(new OwnerDrawnWindowHandler);
    wxXmlResource::Get()->AddHandler(new OwnerDrawnComboHandler);
    added = true;
}
