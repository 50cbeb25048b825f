// The application's help, manual, tutorials and web-link commands, the page addresses the web
// assistant asks for and the web-links file they come from.
#include "app/CKalvo3DApp.h"

#include "app/CAppWebAssistantView.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "platform/MessageBox.h"

#include <wx/event.h>
#include <wx/utils.h>

#include <strings.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Answers the help menu by showing a page in the web assistant pane, or by giving the page's
// address in a message box when the pane cannot show it; the manual goes to the desktop's viewer
// instead. OnHelpCommand turns a command id into a page number through PageOfCommand. Web
// addresses come from an INI-style file that ReadWebLink opens anew for each query, so edits to it
// take effect without a restart. A tutorial page on disk takes precedence over the address in that
// file. CreateGalleryFolders must have set the folders and the file's path beforehand.
constexpr unsigned kAppTitleId = 0xE000;
constexpr unsigned kManualFailedId = 149;
constexpr unsigned kOnlineTutorialsText = 240;
constexpr unsigned kLocalTutorialsText = 241;
constexpr unsigned kHelpContents = 3;
// Counted in bytes, not characters; CutTo applies it after any quotes are removed.
constexpr size_t kMaxLinkLength = 254;
constexpr const char* kHelpPage = "KALVO_3D_HELP.htm";
constexpr const char* kTutorialContents = "TutorialContents.html";
constexpr const char* kManual = "Kalvo3D.pdf";
constexpr char kHelpFileText[] =
    "The web assistant cannot show pages in this version. The help is this file, "
    "to be opened in a web browser:\n\n";
constexpr char kNoHelpFileText[] =
    "The web assistant cannot show pages in this version, and the help file is "
    "not installed. Kalvo 3D looks for it here:\n\n";
constexpr char kPageAddressText[] = "The web assistant cannot show pages in this version. The page is, to be "
                                    "opened in a web browser:\n\n";

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool SameText(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b) == 0;
}

// At most the length, not splitting a UTF-8 character.
std::string CutTo(std::string text, size_t length) {
    if (text.size() <= length)
        return text;
    size_t end = length;
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to where that
    // character starts. For the bytes 61 C3 A9 62 and length 2, byte 2 is A9, so end drops to 1
    // and only "a" remains.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

bool FileExists(const KTString& path) {
    std::error_code ec;
    // With an error code a failed query gives false instead of throwing. A folder of that name
    // does not count as a file.
    return std::filesystem::is_regular_file(path.GetString(), ec);
}

// The page of a help command in the web assistant.
int PageOfCommand(int id) {
    switch (id) {
    case cmd::kHelp:
    case cmd::kTutorialHelp:
        return cmd::kWebPageHelp;
    case cmd::kHomePage:
        return cmd::kWebPageHome;
    case cmd::kTechnicalSupport:
        return cmd::kWebPageSupport;
    case cmd::kTutorials:
        return cmd::kWebPageTutorials;
    default:
        // Zero stands for no page, and OnHelpCommand stops on it.
        return 0;
    }
}

// The page's address (the help file's path) in a box, for a pane that cannot show it.
void ShowPageLocation(const CKalvo3DApp& app, int page) {
    std::string text;
    if (page == cmd::kWebPageHelp) {
        const KTString path = g_HelpFolder + "/" + kHelpPage;
        text = FileExists(path) ? std::string(kHelpFileText) + path.GetString()
                                : std::string(kNoHelpFileText) + path.GetString();
    } else {
        // Whatever is neither help, home nor support falls to the tutorials address, so a new page
        // number needs a branch of its own here.
        const KTString url = page == cmd::kWebPageHome      ? app.GetHomePageURL()
                             : page == cmd::kWebPageSupport ? app.GetTechSupportURL()
                                                            : app.GetTutorialsURL();
        // An empty address leaves everything as it is, as the pane does.
        if (url.IsEmpty())
            return;
        text = std::string(kPageAddressText) + url.GetString();
    }
    platform::ShowMessageBox(text, Text(kAppTitleId).GetString(),
                             platform::kMessageOk | platform::kMessageIconInformation);
}

} // namespace

KTString LocalFileURL(const KTString& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string absolute = std::filesystem::absolute(path.GetString()).lexically_normal().string();
    std::string url = "file://";
    url.reserve(url.size() + absolute.size() * 3);
    // The unsigned type matters: isalnum requires a non-negative value, and a negative one would
    // put c >> 4 outside the sixteen hex digits.
    for (unsigned char c : absolute) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 0xF];
        }
    }
    return KTString(url.c_str());
}

KTString GetHelpPageURL() {
    return LocalFileURL(g_HelpFolder + "/" + kHelpPage);
}

// Returns the first URL value in the named section, comparing section and key without regard to
// case. Lines before the first heading are ignored. An empty result can mean a missing file,
// section or key, or an empty value; callers cannot tell these apart.
KTString CKalvo3DApp::ReadWebLink(const char* section) const {
    if (m_strWebLinksFile.IsEmpty())
        return KTString();
    std::ifstream file(m_strWebLinksFile.GetString());
    if (!file)
        return KTString();
    std::string line;
    bool inSection = false;
    while (std::getline(file, line)) {
        const std::string text = Trimmed(line);
        if (text.empty() || text[0] == ';')
            continue;
        if (text.front() == '[') {
            const size_t close = text.find(']');
            // For "[AB]" close is 3, so two characters are taken from position 1. A heading
            // without "]" ends the current section and opens none.
            inSection = close != std::string::npos && SameText(Trimmed(text.substr(1, close - 1)), section);
            continue;
        }
        // Only the first equals sign splits the line, so "URL = x?a=b" keeps "x?a=b" as its value.
        const size_t equals = text.find('=');
        if (!inSection || equals == std::string::npos || !SameText(Trimmed(text.substr(0, equals)), "URL"))
            continue;
        std::string value = Trimmed(text.substr(equals + 1));
        // A value in matching quotes loses them.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return KTString(CutTo(value, kMaxLinkLength).c_str());
    }
    return KTString();
}

KTString CKalvo3DApp::GetWebAssistantURL() const {
    return ReadWebLink("WEB_ASSISTANT");
}

KTString CKalvo3DApp::GetHomePageURL() const {
    return ReadWebLink("HOME PAGE");
}

KTString CKalvo3DApp::GetTechSupportURL() const {
    return ReadWebLink("TECH SUPPORT");
}

KTString CKalvo3DApp::GetCustomersURL() const {
    return ReadWebLink("CUSTOMERS ONLY");
}

KTString CKalvo3DApp::GetTutorialsURL() const {
    const KTString path = g_TutorialsFolder + "/" + kTutorialContents;
    if (FileExists(path))
        return LocalFileURL(path);
    return ReadWebLink("TUTORIALS");
}

// The update handler goes to the three entries that depend on a web link; the other three get none
// here.
void CKalvo3DApp::BindHelpCommands() {
    for (int id : {cmd::kHelp, cmd::kHomePage, cmd::kTechnicalSupport, cmd::kTutorials, cmd::kManual,
                   cmd::kTutorialHelp})
        Bind(wxEVT_MENU, &CKalvo3DApp::OnHelpCommand, this, id);
    for (int id : {cmd::kHomePage, cmd::kTechnicalSupport, cmd::kTutorials})
        Bind(wxEVT_UPDATE_UI, &CKalvo3DApp::OnUpdateHelpLink, this, id);
}

void CKalvo3DApp::OnHelpCommand(wxCommandEvent& event) {
    if (event.GetId() == cmd::kManual) {
        OpenManual();
        return;
    }
    // There is no help-file system: the tutorial help shows the help page as the help command does.
    const int page = PageOfCommand(event.GetId());
    // The pane has to be tested before ShowsPages is called on it; without a frame, page or pane
    // the command does nothing.
    if (m_mainFrame == nullptr || page == 0 || m_mainFrame->GetWebAssistantPane() == nullptr)
        return;
    if (m_mainFrame->GetWebAssistantPane()->ShowsPages()) {
        m_mainFrame->ShowInWebAssistant(page);
        return;
    }
    ShowPageLocation(*this, page);
}

void CKalvo3DApp::OnUpdateHelpLink(wxUpdateUIEvent& event) {
    switch (event.GetId()) {
    case cmd::kHomePage:
        event.Enable(!GetHomePageURL().IsEmpty());
        break;
    case cmd::kTechnicalSupport:
        event.Enable(!GetTechSupportURL().IsEmpty());
        break;
    case cmd::kTutorials: {
        // The local page decides both the label and the enabling; the web-links file is read only
        // when that page is absent.
        const bool local = FileExists(g_TutorialsFolder + "/" + kTutorialContents);
        event.SetText(
            wxString::FromUTF8(Text(local ? kLocalTutorialsText : kOnlineTutorialsText).GetString()));
        event.Enable(local || !ReadWebLink("TUTORIALS").IsEmpty());
        break;
    }
    default:
        break;
    }
}

void CKalvo3DApp::OpenManual() {
    const KTString path = g_DocumentsFolder + "/" + kManual;
    // Stays false both when the file is missing and when the launch fails, so one message serves
    // both.
    bool opened = false;
    if (FileExists(path)) {
        // The desktop's viewer opens it with the Documents folder as its working folder.
        const wxString kept = wxGetCwd();
        wxSetWorkingDirectory(wxString::FromUTF8(g_DocumentsFolder.GetString()));
        opened = wxLaunchDefaultApplication(wxString::FromUTF8(path.GetString()));
        // The working folder belongs to the whole process, so it is put back whether or not the
        // launch worked; otherwise later relative paths would resolve against the documents
        // folder.
        wxSetWorkingDirectory(kept);
    }
    if (!opened)
        platform::ShowMessageBox(Text(kManualFailedId).GetString(), Text(kAppTitleId).GetString(),
                                 platform::kMessageIconInformation);
}

// Records each command, even one it then ignores; only the contents command goes further, as the
// same menu event that the help entry sends.
void CKalvo3DApp::WinHelp(uint32_t, unsigned command) {
    m_lastHelpCommand = command;
    if (command != kHelpContents)
        return;
    wxCommandEvent help(wxEVT_MENU, cmd::kHelp);
    if (m_mainFrame != nullptr) {
        help.SetEventObject(m_mainFrame);
        // A command event the frame does not handle climbs on to the application, where
        // BindHelpCommands attached OnHelpCommand.
        m_mainFrame->ProcessWindowEvent(help);
    } else {
        ProcessEvent(help);
    }
}
