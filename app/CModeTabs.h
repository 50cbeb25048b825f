#pragma once
// CModeTabs: the main frame's strip of editor-mode tabs. Tab i is mode i. A click on a tab selects it
// and sends the tab-changed command (the tab's index as its integer); SetSelection sends nothing. The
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
