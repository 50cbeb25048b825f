#pragma once
// CAppWebAssistantView: the web assistant pane that replaces the document area in mode 5. It hosts a web
// view (WebKit) that shows the assistant's pages: the web-links file's addresses and the local help
// page. It offers back and forward, copy, cut and paste, the assistant's pop-up menu, and a local error
// page for pages the server answers with a status above 400. Every key goes to the page while it has
// the focus: no accelerator of the frame acts.

#include <wx/window.h>

#include "foundation/KTString.h"

#include <cstdint>

class wxCommandEvent;
class wxKeyEvent;
class wxShowEvent;
class wxUpdateUIEvent;
class wxWebView;
class wxWebViewEvent;

class CAppWebAssistantView : public wxWindow {
public:
    static constexpr int kBrowserId = 1;
    static constexpr int kMenuId = 738;
    // The pane's own commands.
    static constexpr int kCopyId = 10916;
    static constexpr int kCutId = 10915;
    static constexpr int kPasteId = 10917;
    static constexpr int kExitId = 10865;
    static constexpr int kAboutId = 10864;
    static constexpr int kManualId = 10927;

    bool Create(wxWindow* parent, int id);

    // The address last asked for; empty before the first.
    const KTString& GetCurrentURL() const { return m_url; }
    // Shows the page at the address; false, with the page kept, for an empty one.
    virtual bool Navigate(const KTString& url);
    // Whether the pane draws the pages it navigates to (it has its web view, or can make it).
    virtual bool ShowsPages() const { return m_browser != nullptr || m_canMakeBrowser; }

    // The frame made the pane its active view: the first time, the assistant's start page is loaded.
    void OnActivateView();
    bool IsActivated() const { return m_firstActivation != 0; }
    bool CanGoBack() const { return m_canGoBack != 0; }
    bool CanGoForward() const { return m_canGoForward != 0; }
    // The web view, made when first asked for (the pane shown, a page asked for); null when the toolkit
    // has no web view.
    wxWebView* GetBrowser();

    // The local page shown for a status above 400: the install folder's Documents/HTML/NavigationError.html
    // as a file address.
    static KTString GetErrorPageURL();

    // The assistant's pop-up menu at the web assistant tool bar's bottom-left corner; a chosen command
    // is posted to the pane.
    void ShowAssistantMenu();

private:
    void OnPageCommand(wxCommandEvent& event);
    void OnHistoryCommand(wxCommandEvent& event);
    void OnEditCommand(wxCommandEvent& event);
    void OnApplicationCommand(wxCommandEvent& event);
    void OnMenuButton(wxCommandEvent& event);
    void OnUpdateHistory(wxUpdateUIEvent& event);
    void OnUpdateAlways(wxUpdateUIEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnShow(wxShowEvent& event);
    void OnNavigated(wxWebViewEvent& event);
    void OnLoaded(wxWebViewEvent& event);
    void RefreshHistoryState();

    wxWebView* m_browser = nullptr;
    bool m_canMakeBrowser = false;
    KTString m_url;
    int32_t m_firstActivation = 0;
    int32_t m_canGoBack = 0;
    int32_t m_canGoForward = 0;
};
