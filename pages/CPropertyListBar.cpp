/*
 * Keeps property pages in a dockable bar and shows one of them with a list box whose row n stands
 * for entry n of m_visiblePages. Pages wait there or in m_hiddenPages, and the bar does not own
 * them. Before the window exists they are only listed; OnCreateBar then activates the requested
 * one, whose size drives RecalcBarLayout. AddPage and ForgetPage refill the list box, while
 * ShowPage and HidePage leave that to a later UpdatePageList. Keys pass through OnCharHook, and
 * idle events track the focus and the top-level window.
 */
#include "pages/CPropertyListBar.h"

#include "galleries/KTDialogUtilities.h"
#include "pages/CPropertyListPage.h"
#include "pages/KTControls.h"
#include "platform/MessageBox.h"

#include <wx/aui/framemanager.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr unsigned kAppTitleId = 0xE000;
// The dialog code of a window that takes every key.
constexpr unsigned kWantAllKeys = 0x4;

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

wxString TextOf(unsigned id) {
    return wxString::FromUTF8(Text(id).GetString());
}

// Focuses the window, its whole text selected when it is an edit; a page hands the focus to its first
// (or, going backwards, last) tab stop.
void FocusSelectAll(wxWindow* window, bool last = false) {
    if (window == nullptr)
        return;
    // A page passes the focus on if it holds a tab stop. Going back, the search starts at the
    // first child and wraps at once to the last; going forward, it starts at the last and wraps to
    // the first.
    if (auto* page = dynamic_cast<CPropertyListPage*>(window)) {
        wxWindow* children = nullptr;
        if (!page->GetChildren().empty())
            children = last ? CPropertyListBar::GetNextDlgTabItem(page, page->GetChildren().front(), true)
                            : CPropertyListBar::GetNextDlgTabItem(page, page->GetChildren().back(), false);
        if (children != nullptr)
            window = children;
    }
    FocusDialogControl(window);
}

bool IsTabStop(wxWindow* window) {
    return window->IsShown() && window->IsEnabled() && dynamic_cast<wxStaticText*>(window) == nullptr &&
           dynamic_cast<wxStaticBox*>(window) == nullptr && window->AcceptsFocusFromKeyboard();
}

// The direct child of container that holds the window (the window itself when it is one).
wxWindow* ChildHolding(wxWindow* container, wxWindow* window) {
    while (window != nullptr && window->GetParent() != container)
        window = window->GetParent();
    return window;
}

bool IsPushButton(wxWindow* window) {
    return (GetDialogCode(window) & (KT_DLGC_DEFPUSHBUTTON | KT_DLGC_UNDEFPUSHBUTTON)) != 0;
}

void SendButtonClick(wxWindow* button) {
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
}

} // namespace

CPropertyListBar::CPropertyListBar(unsigned captionId, wxWindow* parent, int firstPage) {
    m_title = Text(captionId);
    InitBar(parent, firstPage);
}

CPropertyListBar::CPropertyListBar(const KTString& caption, wxWindow* parent, int firstPage) {
    m_title = caption;
    InitBar(parent, firstPage);
}

void CPropertyListBar::InitBar(wxWindow* parent, int firstPage) {
    m_parentWindow = parent;
    // Only a request so far: no page is listed yet, and OnCreateBar drops an index past the end.
    m_activeIndex = firstPage;
    // The height comes as text and may be negative, since only its size is used below. On a
    // display at most 600 pixels high, -12 becomes -11 and so gives a font of 11 pixels, not 12.
    int height = std::atoi(Text(kFontHeightId).GetString());
    if (wxDisplay::GetCount() > 0 && wxDisplay(0u).GetGeometry().GetHeight() <= 600)
        height += 1;
    m_barFontHeight = std::abs(height);
    wxFontInfo info = m_barFontHeight > 0 ? wxFontInfo(wxSize(0, m_barFontHeight)) : wxFontInfo();
    m_barFont = wxFont(info.FaceName(TextOf(kFontFaceId)));
    m_hasButton = true;
    m_hasCaption = false;
    if (!m_barFont.IsOk()) {
        m_barFontHeight = 0;
        platform::ShowMessageBox(Text(kNoBarFontId).GetString(), Text(kAppTitleId).GetString(),
                                 platform::kMessageOk);
    }
}

CPropertyListBar::~CPropertyListBar() {
    // The top-level window can outlive the bar and would keep a handler bound to it.
    if (wxWindow* top = m_boundTop.get())
        top->Unbind(wxEVT_ACTIVATE, &CPropertyListBar::OnTopActivate, this);
    for (auto* list : {&m_visiblePages, &m_hiddenPages})
        for (CPropertyListPage* page : *list) {
            // Pages can outlive the bar too, and must not keep pointers to it.
            page->m_dialogParent = nullptr;
            page->m_ownerBar = nullptr;
        }
    delete m_selector;
}

bool CPropertyListBar::Create(wxWindow* parent, long style, int id) {
    return Create(parent, style | kBarStyle, kBarExtendedStyle, id);
}

bool CPropertyListBar::Create(wxWindow* parent, long style, long extendedStyle, int id) {
    m_extendedStyle = extendedStyle;
    if (m_parentWindow == nullptr)
        m_parentWindow = parent;
    SetMinimumSize(200, 200);
    if (!CAppControlBar::Create(parent, wxRect(0, 0, 400, 200), style, id))
        return false;
    const wxSize size = GetSize();
    m_fixedWidth = size.x;
    m_fixedHeight = size.y;
    return true;
}

bool CPropertyListBar::OnCreateBar() {
    if (m_activeIndex >= int(m_visiblePages.size()))
        m_activeIndex = -1;
    // Runs before CreateControls, so there is no selector yet: this makes and shows the page's
    // window and measures the button and list heights that RecalcBarLayout needs.
    if (m_activeIndex >= 0)
        SetActivePage(m_activeIndex);
    const int captionHeight = std::abs(std::atoi(Text(kCaptionFontHeightId).GetString()));
    wxFontInfo info = captionHeight > 0 ? wxFontInfo(wxSize(0, captionHeight)) : wxFontInfo();
    m_captionFont = wxFont(info.Bold().FaceName(TextOf(kFontFaceId)));
    if (!CreateControls())
        return false;
    Bind(wxEVT_PAINT, &CPropertyListBar::OnPaint, this);
    Bind(wxEVT_CHAR_HOOK, &CPropertyListBar::OnCharHook, this);
    Bind(wxEVT_IDLE, &CPropertyListBar::OnIdle, this);
    Bind(wxEVT_SET_FOCUS, &CPropertyListBar::OnBarFocus, this);
    Bind(wxEVT_LISTBOX, &CPropertyListBar::OnSelChangePageList, this, kSelectorId);
    Bind(wxEVT_BUTTON, &CPropertyListBar::OnCommand, this, kOkId);
    Bind(wxEVT_BUTTON, &CPropertyListBar::OnCommand, this, kCancelId);
    TrackTopLevel();
    RecalcBarLayout();
    UpdatePageList();
    return true;
}

bool CPropertyListBar::CreateControls() {
    if (m_hasCaption) {
        m_captionStrip =
            new wxStaticText(this, wxID_STATIC, wxString::FromUTF8(m_captionText.GetString()), wxPoint(0, 0),
                             wxSize(100, 16), wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
        if (m_captionFont.IsOk())
            m_captionStrip->SetFont(m_captionFont);
    }
    if (m_hasButton) {
        wxString text = TextOf(kButtonTextId).Left(255);
        text = text.BeforeFirst('\n');
        m_button = new wxButton(this, kButtonId, text, wxPoint(0, 0), wxSize(1, 1));
        if (m_button == nullptr || !m_button->GetHandle())
            return false;
        if (m_barFont.IsOk())
            m_button->SetFont(m_barFont);
        m_button->Disable();
    }
    m_selectorWindow = new wxListBox(this, kSelectorId, wxPoint(0, 0), wxSize(100, 100), 0, nullptr,
                                     wxLB_SINGLE | wxLB_NEEDED_SB | wxBORDER_SUNKEN);
    m_selector = new KTListBox(this, kSelectorId, 0, 0);
    if (m_barFont.IsOk())
        m_selectorWindow->SetFont(m_barFont);
    m_selectorWindow->Enable();
    return true;
}

void CPropertyListBar::TrackTopLevel() {
    // Runs at every idle event as well, because docking and floating can give the bar another
    // top-level window. The activate handler then moves from the old one to the new one.
    wxWindow* top = wxGetTopLevelParent(this);
    if (top == m_boundTop.get())
        return;
    if (wxWindow* old = m_boundTop.get())
        old->Unbind(wxEVT_ACTIVATE, &CPropertyListBar::OnTopActivate, this);
    m_boundTop = top;
    if (top != nullptr)
        top->Bind(wxEVT_ACTIVATE, &CPropertyListBar::OnTopActivate, this);
}

// ---- Pages ----

CPropertyListPage* CPropertyListBar::GetActivePage() const {
    return m_activeIndex >= 0 && m_activeIndex < int(m_visiblePages.size()) ? m_visiblePages[m_activeIndex]
                                                                            : nullptr;
}

void CPropertyListBar::AddPage(CPropertyListPage* page) {
    // A page sits in at most one of the two lists; adding a known one again does nothing, not even
    // a reorder.
    if (page == nullptr || GetPageIndex(page) >= 0 ||
        std::find(m_hiddenPages.begin(), m_hiddenPages.end(), page) != m_hiddenPages.end())
        return;
    page->SetDialogParent(this);
    page->m_ownerBar = this;
    m_visiblePages.push_back(page);
    UpdatePageList();
}

void CPropertyListBar::ShowPage(CPropertyListPage* page) {
    // Both branches append, so the order of the calls becomes the order of the pages. Neither
    // m_activeIndex nor the rows of the list box are adjusted here; the caller runs UpdatePageList
    // afterwards.
    auto hidden = std::find(m_hiddenPages.begin(), m_hiddenPages.end(), page);
    if (hidden != m_hiddenPages.end()) {
        m_hiddenPages.erase(hidden);
        m_visiblePages.push_back(page);
        return;
    }
    auto visible = std::find(m_visiblePages.begin(), m_visiblePages.end(), page);
    if (visible != m_visiblePages.end()) {
        m_visiblePages.erase(visible);
        m_visiblePages.push_back(page);
    }
}

bool CPropertyListBar::HidePage(CPropertyListPage* page) {
    const int index = GetPageIndex(page);
    if (index < 0)
        return false;
    HidePageAt(index);
    return true;
}

void CPropertyListBar::HidePageAt(int index) {
    const int count = int(m_visiblePages.size());
    if (index < 0 || index >= count)
        return;
    bool successor = true;
    // The successor is activated while this page is still listed. With A, B, C and B active, C
    // becomes active as 2, and the erase below turns that into 1. Hiding the active last page goes
    // to 0; a lone page just activates itself.
    if (GetHandle() != nullptr && index == m_activeIndex)
        successor = SetActivePage(index + 1 < count ? index + 1 : 0);
    CPropertyListPage* page = m_visiblePages[index];
    m_visiblePages.erase(m_visiblePages.begin() + index);
    m_hiddenPages.push_back(page);
    // The index is still this one when the successor could not be created or there was none.
    // Before the window exists it is left alone, and then names the page that moved up or lies
    // past the end.
    if (index == m_activeIndex && (!successor || m_visiblePages.empty()))
        m_activeIndex = -1;
    else if (index < m_activeIndex)
        --m_activeIndex;
    if (m_visiblePages.empty())
        m_activeIndex = -1;
    // SetActivePage hides a page only when another takes over, so a lone page, or one whose
    // successor failed, is hidden here.
    if (page->IsCreated())
        page->Hide();
}

int CPropertyListBar::GetPageIndex(const CPropertyListPage* page) const {
    auto it = std::find(m_visiblePages.begin(), m_visiblePages.end(), page);
    return it != m_visiblePages.end() ? int(it - m_visiblePages.begin()) : -1;
}

void CPropertyListBar::ForgetPage(CPropertyListPage* page) {
    const int index = GetPageIndex(page);
    if (index >= 0) {
        m_visiblePages.erase(m_visiblePages.begin() + index);
        // Unlike in HidePageAt, no successor is activated: a bar that loses its active page has
        // none until SetActivePage is called.
        if (index == m_activeIndex || m_visiblePages.empty())
            m_activeIndex = -1;
        else if (index < m_activeIndex)
            --m_activeIndex;
        UpdatePageList();
    }
    std::erase(m_hiddenPages, page);
    // ProcessKeys clicks the remembered button on Enter, so one that lies in this page must be
    // forgotten with it.
    if (m_pushButtonFocus.get() != nullptr && page->IsCreated() &&
        ChildHolding(page, m_pushButtonFocus.get()) != nullptr)
        m_pushButtonFocus = nullptr;
}

bool CPropertyListBar::SetActivePage(int index) {
    if (index < -1 || index >= int(m_visiblePages.size()))
        return false;
    wxRect rect;
    CPropertyListPage* oldPage = GetActivePage();
    if (oldPage != nullptr && oldPage->IsCreated()) {
        // The result does not hold back the switch.
        oldPage->ValidatePage();
        // The new page takes over the place of the old one, or of the first page when none was
        // active. With neither created, the rectangle stays empty and the new page keeps its own
        // size.
        rect = oldPage->GetRect();
    } else if (!m_visiblePages.empty() && m_visiblePages.front()->IsCreated()) {
        rect = m_visiblePages.front()->GetRect();
    }
    CPropertyListPage* newPage = index >= 0 ? m_visiblePages[index] : nullptr;
    // Creation comes before any change of state, so a failure leaves the old page active and
    // shown.
    if (newPage != nullptr && !newPage->EnsureCreated())
        return false;
    m_activeIndex = index;
    if (newPage != nullptr) {
        // Measured once, in the dialog units of the first page activated. Eight units are one
        // character height, so a height of 16 pixels gives a 28 pixel button and a 200 pixel list.
        if (m_buttonHeight == 0 && m_listHeight == 0) {
            m_buttonHeight = newPage->ConvertDialogToPixels(wxSize(0, 14)).y;
            m_listHeight = newPage->ConvertDialogToPixels(wxSize(0, 100)).y;
        }
        if (!rect.IsEmpty()) {
            newPage->SetSize(rect);
            if (m_selectorWindow != nullptr)
                newPage->MoveAfterInTabOrder(m_selectorWindow);
        }
        newPage->Show();
        newPage->Enable();
        newPage->Refresh();
    }
    // Activating the current page again, as OnCreateBar does, must not hide it.
    if (oldPage != nullptr && oldPage != newPage && oldPage->IsCreated())
        oldPage->Hide();
    if (m_selectorWindow != nullptr && newPage != nullptr) {
        m_selectorWindow->Show();
        if (index < int(m_selectorWindow->GetCount()))
            m_selectorWindow->SetSelection(index);
        const wxRect selector = m_selectorWindow->GetRect();
        newPage->Move(rect.x, selector.GetBottom() + 1);
    }
    Refresh();
    return true;
}

void CPropertyListBar::UpdatePageList() {
    if (m_selectorWindow == nullptr)
        return;
    // These calls raise no list box event, so refilling does not switch pages through
    // OnSelChangePageList.
    m_selectorWindow->Clear();
    for (CPropertyListPage* page : m_visiblePages)
        m_selectorWindow->Append(wxString::FromUTF8(page->GetCaption().GetString()));
    if (m_activeIndex >= 0 && m_activeIndex < int(m_visiblePages.size()))
        m_selectorWindow->SetSelection(m_activeIndex);
}

int CPropertyListBar::GetFirstPageWithContent() {
    // The page count stands for "not found": with three visible pages and no content the result is
    // 3 and the button is disabled.
    int first = int(m_visiblePages.size());
    for (int i = 0; i < int(m_visiblePages.size()); ++i)
        if (m_visiblePages[i]->HasContent()) {
            first = i;
            break;
        }
    if (m_button != nullptr)
        m_button->Enable(first < int(m_visiblePages.size()));
    return first;
}

bool CPropertyListBar::HasAnyPageContent() const {
    return std::any_of(m_visiblePages.begin(), m_visiblePages.end(),
                       [](const CPropertyListPage* page) { return page->HasContent(); });
}

void CPropertyListBar::ClearContentFlags() {
    for (CPropertyListPage* page : m_visiblePages)
        page->m_hasContent = false;
}

void CPropertyListBar::RecalcBarLayout() {
    CPropertyListPage* page = GetActivePage();
    // The page's size drives the whole layout, so without a created page nothing is moved.
    if (page == nullptr || !page->IsCreated())
        return;
    const wxRect rect = page->GetRect();
    const int pw = rect.width;
    const int ph = rect.height;
    const int bh = m_buttonHeight;
    const int lh = m_listHeight;
    // With a 300 pixel page, a 28 pixel button, a 200 pixel list and no caption, the height is 28
    // + 200 + 300 + 5 = 533: the list runs from 4 to 203, the button from 205 to 232, the page
    // from 233 to 532.
    const int captionRoom = m_hasCaption ? 25 : 5;
    int height = 0;
    if (m_hasButton)
        height = bh + lh + ph + captionRoom;
    else if (m_hasCaption)
        height = lh + ph + 20;
    else
        height = lh + ph;
    const int width = pw + 2;
    SetClientSize(width, height);
    // The page keeps its width, so that laying the bar out again changes nothing.
    page->SetSize(5, (m_hasButton ? bh : 0) + lh + captionRoom, pw, ph);
    if (m_button != nullptr)
        m_button->SetSize(5, lh + captionRoom, pw - 5, bh);
    if (m_selectorWindow != nullptr)
        m_selectorWindow->SetSize(5, m_hasCaption ? 24 : 4, pw - 5, lh);
    if (m_captionStrip != nullptr)
        m_captionStrip->SetSize(5, 4, pw - 5, 16);
    const wxSize size = GetSize();
    m_fixedWidth = size.x;
    m_fixedHeight = size.y;
    if (wxAuiPaneInfo* pane = GetPane())
        pane->BestSize(size);
}

wxSize CPropertyListBar::CalcFixedLayout(bool, bool) const {
    return wxSize(m_fixedWidth, m_fixedHeight);
}

void CPropertyListBar::OnUpdateCmdUI(wxWindow* target, bool disableIfNoHandler) {
    wxWindow* route = target != nullptr ? target : this;
    for (wxWindow* child : GetChildren()) {
        // Pages are left out, and a control without an id of its own has no command to ask about.
        if (dynamic_cast<CPropertyListPage*>(child) != nullptr || child->GetId() == wxID_ANY)
            continue;
        wxUpdateUIEvent update(child->GetId());
        update.SetEventObject(child);
        // A handler that only skips the event counts as none. The tests below apply just what the
        // handler set; a check mark reaches check boxes but not toggle buttons.
        const bool handled = route->GetEventHandler()->ProcessEvent(update);
        if (!handled) {
            if (disableIfNoHandler)
                child->Disable();
            continue;
        }
        if (update.GetSetEnabled())
            child->Enable(update.GetEnabled());
        if (update.GetSetText())
            child->SetLabel(update.GetText());
        if (update.GetSetChecked()) {
            if (auto* check = dynamic_cast<wxCheckBox*>(child))
                check->SetValue(update.GetChecked());
        }
    }
}

bool CPropertyListBar::DestroyWindow() {
    if (IsInside(wxWindow::FindFocus())) {
        // Cleared before SetFocus, since OnBarFocus would hand the focus straight back to the
        // saved control.
        m_savedFocus = nullptr;
        SetFocus();
    }
    Hide();
    if (wxWindow* parent = GetParent())
        if (wxWindow* top = wxGetTopLevelParent(parent); top != nullptr && top->IsShown())
            top->Raise();
    return Destroy();
}

void CPropertyListBar::OnPageOK() {
    CPropertyListPage* page = GetActivePage();
    if (page != nullptr && page->ValidatePage())
        page->OnOK();
}

void CPropertyListBar::OnPageCancel() {
    if (CPropertyListPage* page = GetActivePage())
        page->OnCancel();
}

// ---- Events ----

void CPropertyListBar::OnPaint(wxPaintEvent&) {
    // Needed even when nothing is drawn: on Windows the area stays invalid, and paint events keep
    // coming, until a paint DC is made.
    wxPaintDC dc(this);
    if (m_activeIndex < 0 || !m_hasCaption)
        return;
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 1));
    // The shadow line at 20 and the highlight line at 21 form a groove between the caption strip,
    // which ends at 19, and the list box at 24.
    dc.DrawLine(0, 20, 32000, 20);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT), 1));
    dc.DrawLine(0, 21, 32000, 21);
}

void CPropertyListBar::OnSelChangePageList(wxCommandEvent& event) {
    event.Skip();
    if (m_selectorWindow != nullptr && m_selectorWindow->GetSelection() != wxNOT_FOUND)
        SetActivePage(m_selectorWindow->GetSelection());
}

void CPropertyListBar::OnCommand(wxCommandEvent& event) {
    if (event.GetId() == kOkId)
        OnPageOK();
    else
        OnPageCancel();
}

void CPropertyListBar::OnTopActivate(wxActivateEvent& event) {
    event.Skip();
    if (!event.GetActive()) {
        wxWindow* focus = wxWindow::FindFocus();
        // A focus outside the bar drops an older saved control, so that coming back does not pull
        // the focus into the bar.
        m_savedFocus = IsInside(focus) ? focus : nullptr;
        return;
    }
    // Back in the bar's window: the focus returns to where it was.
    if (m_savedFocus.get() != nullptr)
        CallAfter([this] {
            // Runs after the activation has been handled, when the toolkit may have set a focus of
            // its own. The control is tested again because it can have gone, moved or been hidden
            // meanwhile.
            if (wxWindow* saved = m_savedFocus.get();
                saved != nullptr && IsInside(saved) && saved->IsShownOnScreen())
                saved->SetFocus();
        });
}

void CPropertyListBar::OnBarFocus(wxFocusEvent& event) {
    // The test against this keeps the bar from giving itself the focus over and over.
    if (wxWindow* saved = m_savedFocus.get(); saved != nullptr && saved != this && IsInside(saved)) {
        saved->SetFocus();
        return;
    }
    event.Skip();
}

void CPropertyListBar::OnIdle(wxIdleEvent& event) {
    event.Skip();
    TrackTopLevel();
    CheckFocusChange();
}

void CPropertyListBar::CheckFocusChange() {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == m_lastFocus.get())
        return;
    CheckDefaultButton(m_lastFocus.get(), focus);
    m_lastFocus = focus;
}

void CPropertyListBar::CheckDefaultButton(wxWindow* oldFocus, wxWindow* newFocus) {
    auto buttonFor = [this](wxWindow* window) -> wxButton* {
        // A window outside the bar has no button, a push button stands for itself, and any other
        // control stands for the OK button, if there is one.
        if (window == nullptr || !IsInside(window))
            return nullptr;
        if (IsPushButton(window))
            return dynamic_cast<wxButton*>(window);
        return dynamic_cast<wxButton*>(FindWindow(kOkId));
    };
    wxButton* oldButton = buttonFor(oldFocus);
    wxButton* newButton = buttonFor(newFocus);
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
    if (top != nullptr) {
        // The default is cleared only while it is still the old button, so one set elsewhere
        // survives. When the focus goes from an edit to button B, OK is cleared and B becomes the
        // default.
        if (oldButton != nullptr && oldButton != newButton && top->GetDefaultItem() == oldButton)
            top->SetDefaultItem(nullptr);
        if (newButton != nullptr && top->GetDefaultItem() != newButton)
            newButton->SetDefault();
    }
    m_pushButtonFocus =
        newFocus != nullptr && IsInside(newFocus) && IsPushButton(newFocus) ? newFocus : nullptr;
}

bool CPropertyListBar::IsInside(const wxWindow* window) const {
    for (; window != nullptr; window = window->GetParent())
        if (window == this)
            return true;
    return false;
}

bool CPropertyListBar::IsInActivePage(const wxWindow* window) const {
    const CPropertyListPage* page = GetActivePage();
    if (page == nullptr || window == page)
        return false;
    for (; window != nullptr; window = window->GetParent())
        if (window == page)
            return true;
    return false;
}

// ---- Keyboard ----

wxWindow* CPropertyListBar::GetNextDlgTabItem(wxWindow* container, wxWindow* from, bool previous) {
    if (container == nullptr)
        return nullptr;
    const wxWindowList& children = container->GetChildren();
    std::vector<wxWindow*> list(children.begin(), children.end());
    const int count = int(list.size());
    if (count == 0)
        return nullptr;
    wxWindow* start = ChildHolding(container, from);
    auto it = std::find(list.begin(), list.end(), start);
    // An unknown start is set so that the first step lands on the first child, or on the last when
    // going back.
    int index = it != list.end() ? int(it - list.begin()) : (previous ? 0 : count - 1);
    for (int step = 1; step <= count; ++step) {
        // The added count mends negative remainders: one step back from 0 in a list of 5 gives -1
        // % 5 = -1, and -1 + 5 = 4. The last step returns to the start, so a lone tab stop finds
        // itself.
        const int i = ((index + (previous ? -step : step)) % count + count) % count;
        if (IsTabStop(list[i]))
            return list[i];
    }
    return nullptr;
}

bool CPropertyListBar::ProcessKeys(wxKeyEvent& event) {
    // OnCharHook calls this only with the focus inside the active page, so focus is not null here.
    wxWindow* focus = wxWindow::FindFocus();
    switch (event.GetKeyCode()) {
    case WXK_TAB:
        return ProcessTab(event);
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: {
        // A control that does not want Enter leaves it to OnCharHook, which clicks a push button
        // or runs OnPageOK.
        if ((GetDialogCode(focus) & KT_DLGC_WANTRETURN) == 0)
            return false;
        wxWindow* target = m_pushButtonFocus.get();
        if (target != nullptr) {
            SendButtonClick(target);
        } else {
            // A handled char hook suppresses the normal key events, so the control gets its key
            // down from here.
            wxKeyEvent down(event);
            down.SetEventType(wxEVT_KEY_DOWN);
            down.SetEventObject(focus);
            focus->GetEventHandler()->ProcessEvent(down);
        }
        return true;
    }
    case WXK_ESCAPE:
        if ((GetDialogCode(focus) & kWantAllKeys) != 0)
            return false;
        // Deferred, so that OnCharHook has finished its focus check before the page's OnCancel
        // runs.
        CallAfter([this] { OnPageCancel(); });
        return true;
    default:
        return false;
    }
}

bool CPropertyListBar::ProcessTab(wxKeyEvent& event) {
    if (event.ControlDown())
        return false;
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == nullptr || (GetDialogCode(focus) & (KT_DLGC_WANTTAB | kWantAllKeys)) != 0 ||
        !IsInActivePage(focus))
        return false;
    const bool previous = event.ShiftDown();
    wxWindow* from = focus;
    // The focus can be in the edit inside a combo box; the siblings to search are then those of
    // the combo box.
    if (dynamic_cast<wxComboBox*>(from->GetParent()) != nullptr)
        from = from->GetParent();
    wxWindow* parent = from->GetParent();
    const wxWindowList& siblings = parent->GetChildren();
    std::vector<wxWindow*> list(siblings.begin(), siblings.end());
    auto it = std::find(list.begin(), list.end(), from);
    if (it != list.end()) {
        const int index = int(it - list.begin());
        // There is no wrap inside the page: past either end the focus leaves it below. On the last
        // of three stops Tab goes on to the bar's next control, and on the first Shift+Tab goes to
        // the previous one.
        for (int i = index + (previous ? -1 : 1); i >= 0 && i < int(list.size()); i += previous ? -1 : 1)
            if (IsTabStop(list[i])) {
                FocusSelectAll(list[i]);
                return true;
            }
    }
    CPropertyListPage* page = GetActivePage();
    // If the search comes round to the page itself, FocusSelectAll turns it into the page's first
    // or last tab stop.
    FocusSelectAll(GetNextDlgTabItem(this, page, previous), previous);
    return true;
}

bool CPropertyListBar::ProcessShiftTab(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_TAB || !event.ShiftDown())
        return false;
    wxWindow* focus = wxWindow::FindFocus();
    CPropertyListPage* page = GetActivePage();
    if (focus == nullptr || page == nullptr ||
        (GetDialogCode(focus) & (KT_DLGC_WANTTAB | kWantAllKeys)) != 0 || IsInActivePage(focus))
        return false;
    if (GetNextDlgTabItem(this, focus, true) != page)
        return false;
    FocusSelectAll(page, true);
    return true;
}

bool CPropertyListBar::ProcessMnemonic(wxWindow* window, wxChar character) {
    CPropertyListPage* page = GetActivePage();
    if (page == nullptr || window == nullptr || window == this || window == page)
        return false;
    const unsigned code = GetDialogCode(window);
    // A control that takes characters gets the letter as input, not as a mnemonic.
    if ((code & (kWantAllKeys | KT_DLGC_WANTCHARS)) != 0)
        return false;
    wxWindow* target = FindNextMnemonicControl(window, character);
    if (target == nullptr)
        return false;
    GotoControl(target, character);
    return true;
}

wxWindow* CPropertyListBar::FindMnemonicIn(wxWindow* container, wxWindow* start, wxChar character) const {
    const wxWindowList& children = container->GetChildren();
    std::vector<wxWindow*> list(children.begin(), children.end());
    const int count = int(list.size());
    if (count == 0)
        return nullptr;
    wxWindow* holder = start != nullptr ? ChildHolding(container, start) : nullptr;
    auto it = std::find(list.begin(), list.end(), holder);
    // The search starts after the holder and comes to it last: with four children and holder 1 the
    // order is 2, 3, 0, 1. Without a holder it starts at 0.
    const int first = it != list.end() ? int(it - list.begin()) + 1 : 0;
    for (int step = 0; step < count; ++step) {
        wxWindow* child = list[(first + step) % count];
        if (!child->IsShown() || dynamic_cast<CPropertyListPage*>(child) != nullptr ||
            (GetDialogCode(child) & KT_DLGC_WANTCHARS) != 0)
            continue;
        if (IsMnemonicOf(child->GetLabel().Left(256).utf8_string().c_str(), char32_t(character)))
            return child;
    }
    return nullptr;
}

wxWindow* CPropertyListBar::FindNextMnemonicControl(wxWindow* window, wxChar character) {
    CPropertyListPage* page = GetActivePage();
    if (page == nullptr)
        return nullptr;
    wxWindow* found = nullptr;
    if (IsInActivePage(window)) {
        // The page search ends with the child it started from, so the bar's own controls are
        // reached only when the page has no match at all.
        found = FindMnemonicIn(page, window, character);
        if (found == nullptr)
            found = FindMnemonicIn(this, page, character);
    } else {
        found = FindMnemonicIn(page, nullptr, character);
        if (found == nullptr)
            found = FindMnemonicIn(this, window, character);
    }
    return found;
}

void CPropertyListBar::GotoControl(wxWindow* control, wxChar character) {
    wxWindow* first = control;
    // Disabled matches are passed over until the search returns to the first one; the count ends
    // the loop where that does not happen.
    for (int guard = 0; control != nullptr && guard < 1000; ++guard) {
        if (control->IsEnabled()) {
            if (dynamic_cast<wxStaticText*>(control) != nullptr) {
                FocusSelectAll(GetNextDlgTabItem(control->GetParent(), control, false));
                return;
            }
            const bool isButton = dynamic_cast<wxCheckBox*>(control) != nullptr ||
                                  dynamic_cast<wxRadioButton*>(control) != nullptr ||
                                  dynamic_cast<wxToggleButton*>(control) != nullptr;
            if (IsPushButton(control)) {
                SendButtonClick(control);
                return;
            }
            if (!isButton) {
                FocusSelectAll(control);
                return;
            }
            control->SetFocus();
            // The search gives the control itself only when it meets no other match first. Then
            // the key works the control; otherwise it just takes the focus, and the next press
            // moves on to the next match.
            if (FindNextMnemonicControl(control, character) == control) {
                if (auto* check = dynamic_cast<wxCheckBox*>(control)) {
                    // SetValue raises no event, so the click is built and sent by hand, as for the
                    // two kinds below.
                    check->SetValue(!check->GetValue());
                    wxCommandEvent click(wxEVT_CHECKBOX, check->GetId());
                    click.SetEventObject(check);
                    click.SetInt(check->GetValue() ? 1 : 0);
                    check->GetEventHandler()->ProcessEvent(click);
                } else if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
                    radio->SetValue(true);
                    wxCommandEvent click(wxEVT_RADIOBUTTON, radio->GetId());
                    click.SetEventObject(radio);
                    click.SetInt(1);
                    radio->GetEventHandler()->ProcessEvent(click);
                } else if (auto* toggle = dynamic_cast<wxToggleButton*>(control)) {
                    toggle->SetValue(!toggle->GetValue());
                    wxCommandEvent click(wxEVT_TOGGLEBUTTON, toggle->GetId());
                    click.SetEventObject(toggle);
                    click.SetInt(toggle->GetValue() ? 1 : 0);
                    toggle->GetEventHandler()->ProcessEvent(click);
                }
            }
            return;
        }
        control = FindNextMnemonicControl(control, character);
        if (control == first)
            return;
    }
}

void CPropertyListBar::OnCharHook(wxKeyEvent& event) {
    wxWindow* focus = wxWindow::FindFocus();
    if (!IsInside(focus) || GetActivePage() == nullptr) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    // Ctrl+Tab moves nothing in a page.
    if (key == WXK_TAB && event.ControlDown())
        return;
    // The Process methods return true for a key they used up; returning without Skip then keeps it
    // from the focused control.
    if (IsInActivePage(focus) && ProcessKeys(event)) {
        CheckFocusChange();
        return;
    }
    const wxChar character = wxChar(event.GetUnicodeKey());
    // Keys without a character give 0 and fail the first test, as does Space, which stays with the
    // control. Alt is not required.
    if (character > ' ' && !event.ControlDown() && ProcessMnemonic(focus, character)) {
        CheckFocusChange();
        return;
    }
    if (ProcessShiftTab(event)) {
        CheckFocusChange();
        return;
    }
    const unsigned code = GetDialogCode(focus);
    switch (key) {
    case WXK_TAB:
        if ((code & (KT_DLGC_WANTTAB | kWantAllKeys)) != 0)
            break;
        // Reached only with the focus outside the page's controls, such as on the list box:
        // ProcessTab has already handled a focus inside the page.
        FocusSelectAll(GetNextDlgTabItem(this, focus, event.ShiftDown()), event.ShiftDown());
        CheckFocusChange();
        return;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        if ((code & (KT_DLGC_WANTRETURN | kWantAllKeys)) != 0)
            break;
        if (IsPushButton(focus))
            SendButtonClick(focus);
        else
            OnPageOK();
        return;
    case WXK_ESCAPE:
        if ((code & kWantAllKeys) != 0)
            break;
        OnPageCancel();
        return;
    default:
        break;
    }
    event.Skip();
}
