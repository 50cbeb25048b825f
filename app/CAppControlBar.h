#pragma once
// CAppControlBar: the base of the program's docking bars. A panel that lives in a pane of its parent
// frame's wxAuiManager: the pane is named by the bar's control id, takes the created rectangle as its best
// size and the bar's minimum size as its own minimum. A floating bar can only be moved and closed. Child
// controls and pop-up items take their state from update-UI events with the bar as the first target,
// then the main frame.

#include <wx/panel.h>

#include "foundation/KTChangeObject.h"
#include "foundation/KTString.h"

class wxAuiManager;
class wxAuiPaneInfo;
class wxMenu;

class CAppControlBar : public wxPanel, public KTChangeListener {
public:
    // The bar's cursor in the resource library.
    static constexpr int kCursorId = 174;

    CAppControlBar();
    ~CAppControlBar() override;

    // Creates the window (hidden until the frame shows its pane) and its pane in the parent's manager.
    virtual bool Create(wxWindow* parent, const wxRect& rect, long style, int id);

    // The size the bar wants for a length and a layout mode, at least its minimum size.
    virtual wxSize CalcDynamicLayout(int length, int mode);

    // The control id the bar was created with (its window id is cmd::WindowId of it).
    int GetControlId() const { return m_controlId; }
    // The pane name of a control id.
    static wxString PaneName(int id);
    // The pane of this bar in its parent's manager; null when it has none.
    wxAuiPaneInfo* GetPane() const;
    wxAuiManager* GetManager() const;

    // The caption a floating bar shows (the frame sets it).
    void SetTitle(const KTString& title);
    const KTString& GetTitle() const { return m_title; }
    // The lower bounds of the bar's size; the pane follows.
    void SetMinimumSize(int width, int height);
    int GetMinimumWidth() const { return m_minWidth; }
    int GetMinimumHeight() const { return m_minHeight; }
    int GetCreatedWidth() const { return m_createdWidth; }
    int GetCreatedHeight() const { return m_createdHeight; }
    long GetBarStyle() const { return m_barStyle; }
    void SetBarStyle(long style) { m_barStyle = style; }

    // Sizes the toolkit keeps for the docked and floating bar (horizontal and vertical).
    wxSize GetDockedSize(bool horizontal) const { return horizontal ? m_dockedHorz : m_dockedVert; }
    void SetDockedSize(bool horizontal, const wxSize& size);

    // Updates a pop-up menu's items with the bar, then the main frame, as the target.
    void UpdatePopupMenu(wxMenu* menu);
    // The same with another window as the first target.
    static void UpdatePopupMenuFor(wxMenu* menu, wxWindow* target);

    void OnChange(KTChangeObject*, int, void*) override {}

    // Layout modes of CalcDynamicLayout.
    static constexpr int kLayoutHorzDock = 0x4;
    static constexpr int kLayoutVertDock = 0x8;
    static constexpr int kLayoutCommit = 0x20;

    long GetExtendedStyle() const { return m_extendedStyle; }

protected:
    // The handler after the window exists (WM_CREATE): false fails the creation.
    virtual bool OnCreateBar() { return true; }
    // A bar of the fixed row of tool bars: its extended style kept, at least 36 by 36.
    bool CreateToolBar(wxWindow* parent, const wxRect& rect, long style, long extendedStyle, int id);

    KTString m_title;
    int m_controlId = 0;
    int m_createdWidth = 0;
    int m_createdHeight = 0;
    int m_minWidth = 0;
    int m_minHeight = 0;
    long m_barStyle = 0;
    long m_extendedStyle = 0;
    wxSize m_dockedHorz;
    wxSize m_dockedVert;

private:
    void OnUpdateUI(wxUpdateUIEvent& event);
};
