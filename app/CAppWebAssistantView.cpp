/*
 * Runs a pane around a WebKit view that is made only when needed. Create binds the handlers; the
 * first show or the first Navigate makes the browser through GetBrowser. Menu commands become page
 * addresses for Navigate, or act on the browser directly for history and editing. The browser's
 * notifications refresh the cached back and forward state that the update handlers read, and a
 * finished load with a bad status is replaced by the error page. Commands that concern the
 * application are passed on to the main window's queue.
 */
#include "app/CAppWebAssistantView.h"

#include "app/AppResources.h"
#include "app/CAppControlBar.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CWebAssistantToolbar.h"
#include "app/CommandIds.h"
#include "app/Prompts.h"
#include "pages/KTTextButtons.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>

namespace {

// A status above this sends the pane to the local error page.
constexpr unsigned kLastShownStatus = 400;

// The HTTP status of the main resource the web view loaded; 0 when it has no response.
unsigned MainResourceStatus(wxWebView* browser) {
    auto* view = static_cast<WebKitWebView*>(browser->GetNativeBackend());
    // The macro also checks the object's type, so that a backend of another kind gives 0 rather
    // than a wrong cast. Since 0 is below the limit, OnLoaded leaves such a page alone.
    if (view == nullptr || !WEBKIT_IS_WEB_VIEW(view))
        return 0;
    WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
    if (resource == nullptr)
        return 0;
    WebKitURIResponse* response = webkit_web_resource_get_response(resource);
    return response != nullptr ? webkit_uri_response_get_status_code(response) : 0;
}

void RunEditingCommand(wxWebView* browser, const char* command) {
    if (auto* view = static_cast<WebKitWebView*>(browser->GetNativeBackend()); view != nullptr)
        webkit_web_view_execute_editing_command(view, command);
}

} // namespace

bool CAppWebAssistantView::Create(wxWindow* parent, int id) {
    // The window is made here, not in a constructor. On failure nothing has been bound.
    if (!wxWindow::Create(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxWANTS_CHARS,
                          "HTML View"))
        return false;
    // WebKit's DMA-BUF renderer takes over the process's EGL and breaks the off-screen drawing of the
    // views and previews: the shared-memory renderer is used instead, unless the user chose otherwise.
    ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    // The web view, and with it WebKit's own processes, waits until the pane is first shown or asked
    // for a page.
    m_canMakeBrowser = wxWebView::IsBackendAvailable(wxWebViewBackendDefault);
    Bind(wxEVT_SHOW, &CAppWebAssistantView::OnShow, this);
    for (int command : {cmd::kWebPageHome, cmd::kWebPageSupport, cmd::kWebPageCustomers, cmd::kWebPageStart,
                        cmd::kWebHome, cmd::kWebPageTutorials, cmd::kWebPageHelp})
        Bind(wxEVT_MENU, &CAppWebAssistantView::OnPageCommand, this, command);
    // Back and forward have an update handler of their own, as they depend on the history; the
    // commands in the next loop are enabled in any state.
    for (int command : {cmd::kWebBack, cmd::kWebForward}) {
        Bind(wxEVT_MENU, &CAppWebAssistantView::OnHistoryCommand, this, command);
        Bind(wxEVT_UPDATE_UI, &CAppWebAssistantView::OnUpdateHistory, this, command);
    }
    for (int command : {cmd::kWebPageStart, cmd::kWebHome, cmd::kWebPageCustomers})
        Bind(wxEVT_UPDATE_UI, &CAppWebAssistantView::OnUpdateAlways, this, command);
    // Each editing action arrives under two ids, the frame's and the pane's own, and both lead to
    // the same handler.
    for (int command : {cmd::kEditCopy, kCopyId, cmd::kEditCut, kCutId, cmd::kEditPaste, kPasteId})
        Bind(wxEVT_MENU, &CAppWebAssistantView::OnEditCommand, this, command);
    for (int command : {kExitId, kAboutId, kManualId})
        Bind(wxEVT_MENU, &CAppWebAssistantView::OnApplicationCommand, this, command);
    Bind(wxEVT_MENU, &CAppWebAssistantView::OnMenuButton, this, cmd::kWebMenuButton);
    Bind(wxEVT_CHAR_HOOK, &CAppWebAssistantView::OnCharHook, this);
    // Nothing to erase: the browser covers the pane.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    return true;
}

wxWebView* CAppWebAssistantView::GetBrowser() {
    // Callers get the existing browser, or null once making one has proved impossible.
    if (m_browser != nullptr || !m_canMakeBrowser)
        return m_browser;
    // Cleared before the attempt, so that it is made only once. If it fails, m_browser stays null
    // and ShowsPages turns false.
    m_canMakeBrowser = false;
    // No first page, so that the history starts with the first page the pane is sent to. Tab stays
    // within the page: the browser wants every key.
    m_browser = wxWebView::New(this, kBrowserId, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxWebViewBackendDefault, wxWANTS_CHARS);
    if (m_browser == nullptr)
        return nullptr;
    m_browser->EnableContextMenu(true);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_browser, 1, wxEXPAND);
    SetSizer(sizer);
    // Bound as soon as the browser exists and before GetBrowser returns it, so the first page
    // Navigate loads is already reported.
    m_browser->Bind(wxEVT_WEBVIEW_NAVIGATED, &CAppWebAssistantView::OnNavigated, this);
    m_browser->Bind(wxEVT_WEBVIEW_LOADED, &CAppWebAssistantView::OnLoaded, this);
    // The pane may have its size by now, and no size event need follow; without this call the
    // browser would keep its default size.
    Layout();
    return m_browser;
}

void CAppWebAssistantView::OnShow(wxShowEvent& event) {
    // The event also comes when the pane is hidden, which must not make a browser.
    if (event.IsShown())
        GetBrowser();
    event.Skip();
}

bool CAppWebAssistantView::Navigate(const KTString& url) {
    // An empty address changes neither m_url nor the page.
    if (url.IsEmpty())
        return false;
    // Kept even if no browser can be made, and true is returned then too. It is the address asked
    // for here: links followed in the page and the error page do not change it.
    m_url = url;
    if (wxWebView* browser = GetBrowser())
        browser->LoadURL(wxString::FromUTF8(url.GetString()));
    return true;
}

void CAppWebAssistantView::OnActivateView() {
    // Only the first activation loads the start page; coming back to the pane later keeps the page
    // the user left.
    if (m_firstActivation != 0)
        return;
    m_firstActivation = 1;
    if (CKalvo3DApp* app = GetKalvoApp())
        Navigate(app->GetWebAssistantURL());
}

KTString CAppWebAssistantView::GetErrorPageURL() {
    return LocalFileURL(g_DocumentsFolder + "/HTML/NavigationError.html");
}

// ---- Commands ----

void CAppWebAssistantView::OnPageCommand(wxCommandEvent& event) {
    CKalvo3DApp* app = GetKalvoApp();
    if (app == nullptr)
        return;
    // The start page and home commands have no case of their own: both fall to the default, the
    // assistant's address.
    switch (event.GetId()) {
    case cmd::kWebPageHome:
        Navigate(app->GetHomePageURL());
        break;
    case cmd::kWebPageSupport:
        Navigate(app->GetTechSupportURL());
        break;
    case cmd::kWebPageCustomers:
        Navigate(app->GetCustomersURL());
        break;
    case cmd::kWebPageTutorials:
        Navigate(app->GetTutorialsURL());
        break;
    case cmd::kWebPageHelp:
        Navigate(GetHelpPageURL());
        break;
    default:
        Navigate(app->GetWebAssistantURL());
        break;
    }
}

void CAppWebAssistantView::OnHistoryCommand(wxCommandEvent& event) {
    if (m_browser == nullptr)
        return;
    // Asks the browser itself instead of the cached flags, so a command that comes after the
    // history has changed does no harm.
    if (event.GetId() == cmd::kWebBack) {
        if (m_browser->CanGoBack())
            m_browser->GoBack();
    } else if (m_browser->CanGoForward()) {
        m_browser->GoForward();
    }
}

void CAppWebAssistantView::OnEditCommand(wxCommandEvent& event) {
    // Does not call GetBrowser: without a page there is nothing to edit, and a command should not
    // make a browser.
    if (m_browser == nullptr)
        return;
    const int id = event.GetId();
    if (id == cmd::kEditCopy || id == kCopyId)
        m_browser->Copy();
    else if (id == cmd::kEditCut || id == kCutId)
        m_browser->Cut();
    else
        m_browser->Paste();
}

void CAppWebAssistantView::OnApplicationCommand(wxCommandEvent& event) {
    wxWindow* mainWindow = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    if (mainWindow == nullptr)
        return;
    // The pane's own ids are translated into the frame's commands: kExitId becomes cmd::kAppExit.
    // QueueEvent takes ownership of the new event and delivers it from the event loop later.
    switch (event.GetId()) {
    case kExitId:
        // As File Exit: the main window is asked to close, after this command.
        mainWindow->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, cmd::kAppExit));
        break;
    case kAboutId:
        mainWindow->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, cmd::kAppAbout));
        break;
    default:
        mainWindow->GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, cmd::kManual));
        break;
    }
}

void CAppWebAssistantView::OnMenuButton(wxCommandEvent&) {
    ShowAssistantMenu();
}

void CAppWebAssistantView::ShowAssistantMenu() {
    std::unique_ptr<wxMenuBar> bar(LoadMenuBarResource(kMenuId));
    if (bar == nullptr || bar->GetMenuCount() == 0)
        return;
    // Remove takes the first menu out of the bar and gives its ownership to the caller. The bar
    // still deletes its other menus, so each menu is freed once.
    std::unique_ptr<wxMenu> menu(bar->Remove(0));
    // A menu popped up by hand needs its items brought up to date first; the pane is passed as the
    // window to update for.
    CAppControlBar::UpdatePopupMenuFor(menu.get(), this);
    // The tool bar's bottom-left corner; the pane's own corner when there is no tool bar.
    CKalvo3DApp* app = GetKalvoApp();
    CMainFrame* frame = app != nullptr ? app->GetMainFrame() : nullptr;
    CWebAssistantToolbar* toolbar = frame != nullptr ? frame->GetWebAssistantToolbar() : nullptr;
    wxPoint corner(0, 0);
    if (toolbar != nullptr && toolbar->IsShownOnScreen())
        corner = ScreenToClient(toolbar->GetScreenRect().GetBottomLeft() + wxPoint(0, 1));
    // Gives the id of the chosen command, or 0 when the menu was closed without a choice.
    const int chosen = PopupMenuForCommand({this, menu.get(), corner.x, corner.y});
    // The focus goes back to the page, so that typing continues there after the menu.
    if (m_browser != nullptr)
        m_browser->SetFocus();
    // Queued rather than run here: the command is handled after this method has returned, with the
    // menu freed and the button released.
    if (chosen != 0)
        GetEventHandler()->QueueEvent(new wxCommandEvent(wxEVT_MENU, chosen));
    // The button stays pressed while the menu is open and is released whether or not something was
    // chosen.
    if (toolbar != nullptr)
        if (KTTextButton* button = toolbar->GetTextButton())
            button->OnSetCheck(0);
}

void CAppWebAssistantView::OnUpdateHistory(wxUpdateUIEvent& event) {
    // Reads the cached flags, because update events come often; RefreshHistoryState renews them at
    // each navigation and load. Before there is a browser both are 0 and the commands are
    // disabled.
    event.Enable(event.GetId() == cmd::kWebBack ? CanGoBack() : CanGoForward());
}

void CAppWebAssistantView::OnUpdateAlways(wxUpdateUIEvent& event) {
    event.Enable(true);
}

// ---- Keys ----

void CAppWebAssistantView::OnCharHook(wxKeyEvent& event) {
    // Every key stays with the page: the frame's accelerators and key handlers never see it.
    if (event.GetKeyCode() == WXK_DELETE && m_browser != nullptr && event.GetModifiers() == wxMOD_NONE) {
        // Plain Delete is run as an editing command and goes no further, or it would act twice.
        // With a modifier held, it takes the path of the other keys.
        RunEditingCommand(m_browser, "ForwardDelete");
        return;
    }
    // Lets the normal key events follow this hook without passing the hook on to the parent
    // windows, as Skip would.
    event.DoAllowNextEvent();
}

// ---- The browser's notifications ----

void CAppWebAssistantView::RefreshHistoryState() {
    // Without a browser both come out 0, so the update handlers need no check for one.
    m_canGoBack = m_browser != nullptr && m_browser->CanGoBack();
    m_canGoForward = m_browser != nullptr && m_browser->CanGoForward();
}

void CAppWebAssistantView::OnNavigated(wxWebViewEvent& event) {
    RefreshHistoryState();
    event.Skip();
}

void CAppWebAssistantView::OnLoaded(wxWebViewEvent& event) {
    RefreshHistoryState();
    event.Skip();
    if (m_browser == nullptr)
        return;
    // A status of 404 brings up the error page, while 200, 400 itself and 0 for a missing response
    // leave the page as it is. LoadURL is called directly, not Navigate, so GetCurrentURL still
    // gives the address that failed.
    if (MainResourceStatus(m_browser) > kLastShownStatus)
        m_browser->LoadURL(wxString::FromUTF8(GetErrorPageURL().GetString()));
}
