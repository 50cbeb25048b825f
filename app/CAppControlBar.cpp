/*
 * Wraps a panel in a pane of the parent window's wxAuiManager and fills menu items from update-UI
 * events. Creation makes the window, hides it, registers a hidden pane named by the control id and
 * ends in the OnCreateBar hook, whose answer decides whether creation succeeded. Title and minimum
 * size are kept in members as well as in the pane, so values set before the pane exists reach it
 * when Create builds it, and later changes are written to both.
 */
#include "app/CAppControlBar.h"

#include "app/AppResources.h"
#include "app/CommandIds.h"

#include <wx/app.h>
#include <wx/aui/framemanager.h>
#include <wx/cursor.h>
#include <wx/menu.h>
#include <wx/settings.h>

#include <algorithm>

CAppControlBar::CAppControlBar() = default;

CAppControlBar::~CAppControlBar() {
    // The manager's pane holds a plain pointer to this window, so the pane must be detached before
    // the window is gone.
    if (wxAuiManager* manager = GetManager())
        manager->DetachPane(this);
}

wxString CAppControlBar::PaneName(int id) {
    return wxString::Format("%d", id);
}

bool CAppControlBar::Create(wxWindow* parent, const wxRect& rect, long style, int id) {
    m_barStyle = style;
    m_controlId = id;
    if (!wxPanel::Create(parent, cmd::WindowId(id), rect.GetPosition(), rect.GetSize(),
                         wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE, PaneName(id)))
        return false;
    Hide();
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    const wxImage cursor = LoadPngImage(kCursorId);
    if (cursor.IsOk())
        SetCursor(wxCursor(cursor));
    // Both orientations start from the created rectangle; SetDockedSize can later part them.
    m_dockedHorz = m_dockedVert = rect.GetSize();
    m_createdWidth = rect.GetWidth();
    m_createdHeight = rect.GetHeight();
    if (wxAuiManager* manager = wxAuiManager::GetManager(parent)) {
        wxAuiPaneInfo info;
        info.Name(PaneName(id))
            .Caption(wxString::FromUTF8(m_title.GetString()))
            .BestSize(rect.GetSize())
            .MinSize(wxSize(m_minWidth, m_minHeight))
            .FloatingSize(rect.GetSize())
            .CloseButton(true)
            .MaximizeButton(false)
            .MinimizeButton(false)
            .PinButton(false)
            .Hide();
        manager->AddPane(this, info);
    }
    Bind(wxEVT_UPDATE_UI, &CAppControlBar::OnUpdateUI, this);
    return OnCreateBar();
}

bool CAppControlBar::CreateToolBar(wxWindow* parent, const wxRect& rect, long style, long extendedStyle,
                                   int id) {
    m_extendedStyle = extendedStyle;
    // This runs before the pane exists, so only the members change here; Create then passes 36 by
    // 36 to the pane.
    SetMinimumSize(36, 36);
    return Create(parent, rect, style, id);
}

wxAuiManager* CAppControlBar::GetManager() const {
    return GetParent() != nullptr ? wxAuiManager::GetManager(GetParent()) : nullptr;
}

wxAuiPaneInfo* CAppControlBar::GetPane() const {
    wxAuiManager* manager = GetManager();
    if (manager == nullptr)
        return nullptr;
    // For a window it does not manage, wxAuiManager returns a reference to an invalid pane, not
    // null, so IsOk has to be asked before the address is given out.
    wxAuiPaneInfo& pane = manager->GetPane(const_cast<CAppControlBar*>(this));
    return pane.IsOk() ? &pane : nullptr;
}

void CAppControlBar::SetTitle(const KTString& title) {
    m_title = title;
    SetLabel(wxString::FromUTF8(title.GetString()));
    if (wxAuiPaneInfo* pane = GetPane())
        pane->Caption(wxString::FromUTF8(title.GetString()));
}

void CAppControlBar::SetMinimumSize(int width, int height) {
    m_minWidth = width;
    m_minHeight = height;
    if (wxAuiPaneInfo* pane = GetPane()) {
        pane->MinSize(wxSize(width, height));
        // The best size is raised to the minimum but not lowered: a best size of 200 by 30 with a
        // minimum of 36 by 36 becomes 200 by 36.
        const wxSize best = pane->best_size;
        pane->BestSize(wxSize(std::max(best.x, width), std::max(best.y, height)));
    }
}

void CAppControlBar::SetDockedSize(bool horizontal, const wxSize& size) {
    (horizontal ? m_dockedHorz : m_dockedVert) = size;
}

wxSize CAppControlBar::CalcDynamicLayout(int, int mode) {
    // The length is ignored; a mode without the vertical bit gets the horizontal size.
    wxSize size = (mode & kLayoutVertDock) != 0 ? m_dockedVert : m_dockedHorz;
    size.x = std::max(size.x, m_minWidth);
    size.y = std::max(size.y, m_minHeight);
    return size;
}

void CAppControlBar::OnUpdateUI(wxUpdateUIEvent& event) {
    // A child control's update reaches the bar first; what the bar leaves goes on to the parents.
    event.Skip();
}

void CAppControlBar::UpdatePopupMenu(wxMenu* menu) {
    UpdatePopupMenuFor(menu, this);
}

void CAppControlBar::UpdatePopupMenuFor(wxMenu* menu, wxWindow* target) {
    if (menu == nullptr || target == nullptr)
        return;
    wxWindow* mainWindow = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        if (item->IsSubMenu()) {
            UpdatePopupMenuFor(item->GetSubMenu(), target);
            continue;
        }
        wxUpdateUIEvent update(item->GetId());
        update.SetEventObject(target);
        // Local processing does not climb to the parent windows, so an unanswered event can be
        // offered to the main window exactly once below.
        bool handled = target->ProcessWindowEventLocally(update);
        if (!handled && mainWindow != nullptr) {
            update.SetEventObject(mainWindow);
            handled = mainWindow->ProcessWindowEvent(update);
        }
        // An item that neither target answers keeps its present state.
        if (!handled)
            continue;
        // Only what the handler set is copied, so an answer about the check mark alone leaves the
        // enabled state and the label as they were.
        if (update.GetSetEnabled())
            item->Enable(update.GetEnabled());
        if (update.GetSetChecked() && item->IsCheckable())
            item->Check(update.GetChecked());
        if (update.GetSetText())
            item->SetItemLabel(update.GetText());
    }
}
