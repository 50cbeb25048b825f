#include "app/CAppWebAssistantView.h"

#include "app/CKalvo3DApp.h"
#include "app/CommandIds.h"

bool CAppWebAssistantView::Create(wxWindow* parent, int id) {
    if (!wxWindow::Create(parent, id, wxDefaultPosition, wxDefaultSize, wxCLIP_CHILDREN | wxWANTS_CHARS,
                          "HTML View"))
        return false;
    for (int command : {cmd::kWebPageHome, cmd::kWebPageSupport, cmd::kWebPageCustomers, cmd::kWebPageStart,
                        cmd::kWebHome, cmd::kWebPageTutorials, cmd::kWebPageHelp})
        Bind(wxEVT_MENU, &CAppWebAssistantView::OnPageCommand, this, command);
    return true;
}

bool CAppWebAssistantView::Navigate(const KTString& url) {
    if (url.IsEmpty())
        return false;
    m_url = url;
    return true;
}

void CAppWebAssistantView::OnPageCommand(wxCommandEvent& event) {
    CKalvo3DApp* app = GetKalvoApp();
    if (app == nullptr)
        return;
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
