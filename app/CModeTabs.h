#pragma once
// CModeTabs: a strip of tabs drawn by itself, 24 pixels high: the main frame's editor-mode tabs (tab i
// is mode i) and the gallery bar's category tabs. A click on a tab selects it and sends the tab-changed
// command (the tab's index as its integer); SetSelection sends nothing. The
// window font is the light interface font, the tab texts use the tab font in every state.

#include <vector>

#include <wx/control.h>
#include <wx/font.h>

wxDECLARE_EVENT(EVT_MODE_TAB_CHANGED, wxCommandEvent);

class CModeTabs : public wxControl {
public:
    static constexpr int kHeight = 24;

    bool Create(wxWindow* parent, wxWindowID id);

    void AddTab(const wxString& text);
    // Removes every tab; no tab is selected then.
    void DeleteAllTabs();
    int GetTabCount() const { return int(m_tabs.size()); }
    wxString GetTabText(int index) const;
    int GetSelection() const { return m_selection; }
    void SetSelection(int index);
    // The tab font for the selected, normal and disabled states.
    void SetTabFont(const wxFont& font);
    const wxFont& GetTabFont() const { return m_tabFont; }
    // The tab's rectangle in the strip's client area.
    wxRect GetTabRect(int index) const;

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void LayOutTabs();

    struct Tab {
        wxString text;
        wxRect rect;
    };
    std::vector<Tab> m_tabs;
    int m_selection = -1;
    wxFont m_tabFont;
};
