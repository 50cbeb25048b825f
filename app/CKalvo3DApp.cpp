/*
 * Runs the application from start to exit: OnInit collects the arguments, InitInstance builds up
 * resources, profile, libraries, document manager and main frame in that order, and ExitInstance
 * takes them down. A start that finds its profile in use sends its files to the running program,
 * and m_handedOver then makes OnRun and OnExit skip the main loop and the saving. Requests to open
 * a file, from the command line, the menus, the recent list or another start, meet in
 * OpenDocumentFile. FilterEvent sees key events ahead of the windows. The methods share the
 * profile, document manager and frame pointers, which can be null early and late in a run.
 */
#include "app/CKalvo3DApp.h"

#include "app/AppIpc.h"
#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CAppDocTemplate.h"
#include "app/CMainFrame.h"
#include "app/CSplashWnd.h"
#include "app/CommandIds.h"
#include "app/PlatformHandlers.h"
#include "app/CFileImport.h"
#include "app/Prompts.h"
#include "editors/ScreenBackBuffer.h"
#include "foundation/CVector.h"
#include "export/KTRenderQTFilter.h"
#include "geometry/CFontData.h"
#include "materials/CUniqueID.h"
#include "materials/patterns/Noise.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRasterizer.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/ResourceModule.h"

#include <wx/docview.h>
#include <wx/filehistory.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/printdlg.h>
#include <wx/textentry.h>
#include <wx/utils.h>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <thread>

uint32_t g_CustomColors[16] = {};
bool PaletteDisplayFlag = false;
KTString g_ExportFolder;
// The folder in which DoPromptFileName opens its dialog; each accepted choice replaces it.
KTString g_DocumentFolder;
KTString g_ImportFolder;

namespace {

constexpr char kLogName[] = "Kalvo3DInitialization.txt";
// A plain constant, because a resource lookup would need memory at the moment there is none left.
constexpr char kOutOfMemoryText[] =
    "Fatal Error: Out of memory.\n\nKalvo 3D is out of memory and will exit now.\n\nYou should increase the "
    "Kalvo 3D memory partition\nand restart the program.  If you encounter problems\nwhen Kalvo 3D exits, "
    "you "
    "should restart your computer.";
// Value of the profile's root that keeps the installation part of the unique-identifier prefix.
constexpr char kInstallationValue[] = "Installation Identifier";
constexpr char kRecentFileGroup[] = "/Recent File List";
constexpr int kRecentFileCount = 8;

constexpr uint32_t kIdsAppTitle = 0xE000;
constexpr uint32_t kIdsOpenFile = 0xF000;
constexpr uint32_t kIdsAllFilter = 0xF002;
constexpr uint32_t kIdpFailedToOpenDoc = 0xF101;
constexpr uint32_t kIdpFailedToCreateDoc = 0xF104;

// How long a second start waits for the program that holds the profile to answer.
constexpr std::chrono::seconds kHandOverBound{30};

// As the class library parses the command line: switches start with '-' or '/' (a '/' that begins a
// path of several parts is a file name); every other argument names a file.
bool IsFileArgument(const std::string& text) {
    // The search for a second slash starts at index 1: "/g" has none and is a switch, while
    // "/home/a" has one at index 5 and is a file.
    return !text.empty() && text[0] != '-' && !(text[0] == '/' && text.find('/', 1) == std::string::npos);
}

// Freed by the new handler, so that the fatal box can still be shown.
char* g_reserve = nullptr;
// Set by SIGTERM or SIGINT: a start-up that has not finished shows no further box.
std::atomic<bool> g_terminating{false};

KTString Text(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// This conversion and the one below both take a KTString's bytes as UTF-8, so a path with accented
// letters survives the way from one string class to the other and back.
wxString Wx(const KTString& text) {
    return wxString::FromUTF8(text.GetString());
}

KTString Kt(const wxString& text) {
    return KTString(text.utf8_str().data());
}

// The profile group of a key: directly below the profile's root.
wxString Group(uint32_t id) {
    // The leading slash makes the path absolute for wxConfig, so the result does not depend on the
    // configuration object's current group.
    return "/" + Wx(Text(id));
}

int Box(uint32_t id, unsigned style) {
    return platform::ShowMessageBox(Text(id).GetString(), Text(kIdsAppTitle).GetString(), style);
}

// A box of a failed start: its text goes to the standard error stream too, for a start from a terminal.
void StartupFailureBox(const std::string& text, const std::string& caption, unsigned style) {
    std::fprintf(stderr, "Kalvo3D: %s\n", text.c_str());
    if (!g_terminating)
        platform::ShowMessageBox(text, caption, style);
}

// SIGTERM and SIGINT, delivered through the main loop: the main window closes as File Exit closes it;
// a box that is up (a start-up failure) is closed as its close button would.
gboolean OnTerminateSignal(gpointer) {
    // Set before any box is closed: closing one returns control to the start-up code, which may
    // have a second box to show, as LoadResourceLibrary has, and that one must stay away.
    g_terminating = true;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_DIALOG(item->data) && gtk_window_get_modal(GTK_WINDOW(item->data)))
            gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_DELETE_EVENT);
    }
    // GTK gives the caller the list cells only; the windows in them remain GTK's and are not
    // released here.
    g_list_free(windows);
    CKalvo3DApp* app = GetKalvoApp();
    // Close sends the frame a close event, which a handler can veto. Without a frame there is
    // nothing to ask, so the main loop is told to end directly.
    if (app != nullptr && app->GetMainFrame() != nullptr)
        app->GetMainFrame()->Close();
    else if (app != nullptr)
        app->ExitMainLoop();
    // The closed window is deleted, and the loop ends, in idle time.
    wxWakeUpIdle();
    // Keeps the signal source installed, so that a further signal is handled too, for instance
    // after the first close was refused.
    return G_SOURCE_CONTINUE;
}

// The folder part of a chosen path: up to its last separator (without it), else up to and including
// its last colon.
KTString FolderOf(const KTString& path) {
    // "/a/b.x" gives "/a", "c:b.x" gives "c:" with its colon, and a bare "b.x" gives an empty
    // text. A slash takes precedence over a colon wherever the two stand.
    const int slash = path.ReverseFind('/');
    if (slash >= 0)
        return path.Left(slash);
    const int colon = path.ReverseFind(':');
    return colon >= 0 ? path.Left(colon + 1) : KTString();
}

} // namespace

// The macro registers the class with wxWidgets but defines no main, so the program's entry point
// has to be written separately and must start wxWidgets itself.
wxIMPLEMENT_APP_NO_MAIN(CKalvo3DApp);

CKalvo3DApp* GetKalvoApp() {
    // Null while no application object exists or when it is of another class, which is why
    // OnTerminateSignal tests the result.
    return dynamic_cast<CKalvo3DApp*>(wxApp::GetInstance());
}

KTString GetProgramFolder() {
    // The returned folder always ends in a slash, so the name of the start-up log can be appended
    // to it without a separator.
    std::string folder = platform::ProgramFolder().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return KTString(folder.c_str());
}

void ShowFatalError(const char* text) {
    platform::ShowMessageBox(text, "Fatal Error", platform::kMessageIconError);
    // Does not return: abort ends the process without running destructors or ExitInstance, so
    // nothing is saved on this way out.
    std::abort();
}

void OnOutOfMemory() {
    delete[] g_reserve;
    g_reserve = nullptr;
    // With the handler removed, an allocation that fails while the box is being shown throws
    // std::bad_alloc instead of calling this function again.
    std::set_new_handler(nullptr);
    ShowFatalError(kOutOfMemoryText);
}

CKalvo3DApp::CKalvo3DApp() {
    PaletteDisplayFlag = false;
    // The reserve is taken before the handler is installed, because even a nothrow new calls an
    // installed handler first. A failure here therefore just leaves the pointer null, and deleting
    // null later does nothing.
    if (g_reserve == nullptr)
        g_reserve = new (std::nothrow) char[256 * 1024];
    std::set_new_handler(&OnOutOfMemory);
    // The application object is constructed before wxWidgets opens the display, so the screen must
    // not be asked for its resolution yet. InitInstance repeats the reset with true once it can
    // be.
    ResetState(false);
    // A command sent to a window climbs through its parents and reaches the application object
    // last, so these handlers get what the frame and its children have left unhandled.
    Bind(wxEVT_MENU, &CKalvo3DApp::OnFileNew, this, cmd::kFileNew);
    Bind(wxEVT_MENU, &CKalvo3DApp::OnFileOpen, this, cmd::kFileOpen);
    for (int id : {cmd::kFileNew, cmd::kFileOpen, cmd::kImport3DS, cmd::kImportEPS, cmd::kImportAI})
        Bind(wxEVT_UPDATE_UI, &CKalvo3DApp::OnUpdateFileCommand, this, id);
    for (int id : {cmd::kImport3DS, cmd::kImportEPS, cmd::kImportAI})
        Bind(wxEVT_MENU, &CKalvo3DApp::OnNewFromImport, this, id);
    Bind(wxEVT_MENU, &CKalvo3DApp::OnAppExit, this, cmd::kAppExit);
    BindHelpCommands();
    Bind(wxEVT_MENU, &CKalvo3DApp::OnAppAbout, this, cmd::kAppAbout);
    Bind(wxEVT_MENU, &CKalvo3DApp::OnPreferences, this, cmd::kPreferences);
    Bind(wxEVT_MENU, &CKalvo3DApp::OnEmptyCommand, this, cmd::kEmpty9800);
    Bind(wxEVT_UPDATE_UI, &CKalvo3DApp::OnUpdateHelpId, this, cmd::kHelpId);
    Bind(wxEVT_MENU, &CKalvo3DApp::OnRecentFile, this, cmd::kFileMruFirst, cmd::kFileMruLast);
    Bind(
        wxEVT_MENU,
        [](wxCommandEvent&) {
            wxPageSetupDialog dialog(wxTheApp->GetTopWindow());
            dialog.ShowModal();
        },
        cmd::kFilePrintSetup);
}

CKalvo3DApp::~CKalvo3DApp() {
    // Each return of InitInstance that follows the opening of the log closes it and clears the
    // pointer, so this matters only when start-up was left in some other way.
    if (m_pStartupLog != nullptr)
        std::fclose(m_pStartupLog);
}

void CKalvo3DApp::ResetState(bool screen) {
    // The screen's resolution belongs to the output size of new documents: 72 dpi without a screen.
    int dpiX = 72, dpiY = 72;
    // A toolkit that reports a zero or negative resolution is treated like a missing screen: both
    // values stay at 72, never one of each kind.
    if (screen) {
        const wxSize ppi = wxGetDisplayPPI();
        if (ppi.GetWidth() > 0 && ppi.GetHeight() > 0) {
            dpiX = ppi.GetWidth();
            dpiY = ppi.GetHeight();
        }
    }
    m_prefs.outputExtent.SetDPI(dpiX, dpiY);
    m_prefs.outputExtent.SetSize(CSVector2D(400.0f, 300.0f));
    m_nHelpId = 0;
    m_pFontList = nullptr;
    ClearLibraryCache();
    m_bRelaunch = 0;
    m_strWebLinksFile = "";
}

// The base class's OnInit, which would parse the arguments by wxWidgets' own rules, is not called;
// they are kept as text for InitInstance. A false result makes wxWidgets end the program without
// calling OnRun or OnExit, so ExitInstance does not run after a failed start.
bool CKalvo3DApp::OnInit() {
    InstallPlatformHandlers();
    g_unix_signal_add(SIGTERM, &OnTerminateSignal, nullptr);
    g_unix_signal_add(SIGINT, &OnTerminateSignal, nullptr);
    m_commandLine.clear();
    for (int i = 1; i < argc; ++i)
        m_commandLine.push_back(Kt(argv[i]));
    return InitInstance();
}

int CKalvo3DApp::OnRun() {
    // A start that handed its files over ends at once.
    return m_handedOver ? 0 : wxApp::OnRun();
}

int CKalvo3DApp::OnExit() {
    if (m_handedOver) {
        // Nothing of the running program's profile is written by this start.
        if (m_profile != nullptr) {
            // Must come before the delete: the destructor of wxFileConfig writes pending changes
            // to the file, and this drops them. Otherwise the running program's profile could be
            // overwritten.
            m_profile->DisableAutoSave();
            // Set returns the object that was installed until now, which is the profile itself, so
            // one statement both uninstalls and frees it.
            delete wxConfigBase::Set(nullptr);
            m_profile = nullptr;
        }
        return 0;
    }
    return ExitInstance();
}

// Takes the place of the toolkit's assertion dialog: a failed assertion becomes one line on the
// standard error stream and the program goes on.
void CKalvo3DApp::OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                                  const wxChar* msg) {
    std::fprintf(stderr, "%s(%d): assertion \"%s\" failed in %s(): %s\n", wxString(file).utf8_str().data(),
                 line, wxString(cond).utf8_str().data(), wxString(func).utf8_str().data(),
                 wxString(msg).utf8_str().data());
}

// Does nothing when the log could not be opened, so callers need no test of their own. The flush
// after each line puts the last step reached into the file even if the next one crashes.
void CKalvo3DApp::LogStartupStep(const char* text) {
    if (m_pStartupLog == nullptr)
        return;
    std::fputs(text, m_pStartupLog);
    std::fputs("\r\n", m_pStartupLog);
    std::fflush(m_pStartupLog);
}

void CKalvo3DApp::LoadVersionInfo() {
    m_strVersion = Text(4);
    const int length = m_strVersion.GetLength();
    m_strVersionLabel = m_strVersion.Left(length > 4 ? length - 4 : 0);
    m_strBuild = m_strVersion.Right(3);
    m_strEdition = Text(5);
}

bool CKalvo3DApp::LoadResourceLibrary() {
    const std::filesystem::path file =
        std::filesystem::path(GetProgramFolder().GetString()) / platform::kResourceLibraryName;
    std::string error;
    m_resources = platform::ResourceModule::Load(file, &error);
    if (m_resources == nullptr) {
        // The texts are literals because the strings normally shown come from resource modules,
        // and none has been added here yet.
        StartupFailureBox(error.empty() ? "The resource library could not be loaded." : error, "GetLastError",
                          platform::kMessageIconInformation);
        StartupFailureBox("Failed to load resources!", "", platform::kMessageIconError);
        return false;
    }
    // The module is lent by raw pointer while m_resources keeps the ownership, so it has to be
    // removed from the list before it is freed, as ExitInstance does. The Text calls below depend
    // on it having been added first.
    AddResourceModule(m_resources.get());
    SetAppName(Wx(Text(kIdsAppTitle)));
    SetAppDisplayName(Wx(Text(kIdsAppTitle)));
    return true;
}

void CKalvo3DApp::OpenProfile() {
    SetVendorName(Wx(Text(5000)));
    // The version label is part of the name, so LoadVersionInfo must have run before. Versions
    // with different labels get separate profile files and, through them, separate sockets in
    // HandOverToRunningInstance.
    const KTString profileName = Text(5001) + m_strVersionLabel;
    m_strRegistryPath = Text(143) + profileName + "\\";

    std::filesystem::path config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // The XDG base directory rules accept absolute paths only; a relative or empty value counts as
    // unset and leads to .config below the home folder, or below /tmp when there is no home
    // either.
    if (xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else {
        const char* home = std::getenv("HOME");
        config = std::filesystem::path(home != nullptr && home[0] != '\0' ? home : "/tmp") / ".config";
    }
    const std::filesystem::path folder = config / Text(5000).GetString();
    std::error_code ec;
    // With an error code as argument a failure does not throw. The start goes on, and the profile
    // then simply finds no file to read.
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = folder / (std::string(profileName.GetString()) + ".conf");
    m_profileFile = file.string();

    // Frees a configuration object that was installed earlier, since from here on the global one
    // and m_profile must be the same object; deleting null is harmless.
    delete wxConfigBase::Set(nullptr);
    // The full path is given and only the local-file style is set, so wxWidgets neither chooses a
    // location of its own nor merges in a system-wide file.
    m_profile = new wxFileConfig(GetAppName(), GetVendorName(), wxString::FromUTF8(file.string()), wxString(),
                                 wxCONFIG_USE_LOCAL_FILE);
    // Without this wxConfig would replace a "$NAME" inside a stored path or title by an
    // environment variable when reading it.
    m_profile->SetExpandEnvVars(false);
    m_profile->SetRecordDefaults(false);
    wxConfigBase::Set(m_profile);
}

// Reads the prefix back from the profile as hexadecimal text, two digits per byte, or makes a
// random one and stores it, so that later starts on this profile get the same bytes. Without a
// profile the prefix lasts for this run only.
void CKalvo3DApp::SetInstallationPrefix() {
    uint8_t prefix[CUniqueID::kPrefixSize] = {};
    wxString stored;
    bool valid = false;
    if (m_profile != nullptr && m_profile->Read("/" + wxString(kInstallationValue), &stored) &&
        stored.length() == 2 * CUniqueID::kPrefixSize) {
        valid = true;
        for (int i = 0; i < CUniqueID::kPrefixSize && valid; ++i) {
            unsigned long byte = 0;
            // One pair that is not a hexadecimal number ends the loop and rejects the whole text;
            // the bytes read up to then are all overwritten by the random ones below.
            valid = stored.Mid(2 * i, 2).ToULong(&byte, 16);
            prefix[i] = uint8_t(byte);
        }
    }
    if (!valid) {
        std::random_device device;
        for (uint8_t& byte : prefix)
            byte = uint8_t(device());
        wxString text;
        for (uint8_t byte : prefix)
            text += wxString::Format("%02x", byte);
        if (m_profile != nullptr) {
            m_profile->Write("/" + wxString(kInstallationValue), text);
            // Written out at once, so that the prefix in use is not lost if the program ends
            // without ExitInstance.
            m_profile->Flush();
        }
    }
    CUniqueID::SetInstallationPrefix(prefix);
}

bool CKalvo3DApp::InitCustomColors() {
    for (uint32_t& colour : g_CustomColors)
        colour = 0x00FFFFFF;
    return true;
}

// The order of the steps matters. Resources come before the first Text call, the version before
// the profile name, the profile before the hand-over, and the document manager and frame before a
// document can open. True is also returned after a hand-over, so that OnExit still runs and drops
// the profile.
bool CKalvo3DApp::InitInstance() {
    ResetState(true);
    // The splash stays off until the command line has been looked at; a failure before that, or a
    // hand-over, must not flash it up.
    CSplashWnd::EnableSplashScreen(false);
    // 1. Lookup tables; the image library before any thread can start.
    BuildRasterTables();
    KTMemoryDIB::InitializeImageLibrary();
    m_pCodecList.reset();
    m_bQuickTimeTried = false;
    // 3. The resource library beside the program.
    if (!LoadResourceLibrary())
        return false;
    // 4. The start-up log; the start goes on without one.
    const std::string logPath = std::string(GetProgramFolder().GetString()) + kLogName;
    m_pStartupLog = std::fopen(logPath.c_str(), "wb");
    // Failures from here on leave through this helper, since the splash may be up and the log is
    // open; it returns the false that the caller passes on.
    auto fail = [this] {
        CSplashWnd::HideSplashScreen();
        if (m_pStartupLog != nullptr) {
            std::fclose(m_pStartupLog);
            m_pStartupLog = nullptr;
        }
        return false;
    };
    LogStartupStep("Loading version information.");
    LoadVersionInfo();
    LogStartupStep("Finished loading version information.");
    // 6. The profile.
    OpenProfile();
    m_prefs.Load();
    // A start while the program runs on this profile hands its command line over and ends.
    m_handedOver = false;
    // Asked after the profile is open, because the profile's file determines the socket, and
    // before fonts, libraries and windows, so that a second start costs little and shows nothing
    // of its own.
    if (HandOverToRunningInstance()) {
        m_handedOver = true;
        if (m_pStartupLog != nullptr)
            std::fclose(m_pStartupLog);
        m_pStartupLog = nullptr;
        return true;
    }
    InitNoiseTables();
    // 9. Displays with a palette are refused.
    if (wxDisplayDepth() <= 8) {
        PaletteDisplayFlag = true;
        StartupFailureBox(Text(198).GetString(), Text(kIdsAppTitle).GetString(), platform::kMessageIconError);
        return fail();
    }
    // 10. The command line; the splash unless it asks for none.
    LogStartupStep("Parsing command line information.");
    std::string joined;
    for (const KTString& argument : m_commandLine) {
        if (!joined.empty())
            joined += ' ';
        joined += argument.GetString();
    }
    const bool noSplash = joined.find("/g") != std::string::npos || joined.find("/G") != std::string::npos ||
                          joined.find("/rp") != std::string::npos || joined.find("/RP") != std::string::npos;
    if (!noSplash) {
        CSplashWnd::EnableSplashScreen(true);
        // There is no owner window to pass yet: the main frame is created further down.
        CSplashWnd::ShowSplashScreen(nullptr);
    }
    LogStartupStep("Finished parsing command line information.");
    CreateGalleryFolders();
    InitCustomColors();
    // The faces are tested on a worker; the list waits for it when first asked for.
    LogStartupStep("Loading font list.");
    StartInstalledFontSearch();
    LogStartupStep("Finished loading font list.");
    SetInstallationPrefix();
    LogStartupStep("Loading materials and animations.");
    // Only a failed load of the materials ends the start; the four loads after it have no
    // influence on whether it continues.
    if (!LoadMaterials())
        return fail();
    LoadEnvironments();
    LoadModelSets();
    LoadAnimations();
    LoadLightingSets();
    LogStartupStep("Finished loading materials and animations.");
    // 18. The recent-file list keeps 8 entries.
    LoadRecentFileList();
    // 19. The document manager and the main frame.
    LogStartupStep("Creating document template and main frame window.");
    m_docManager = new wxDocManager(0, true);
    // The template of scene documents (the manager owns it).
    new CAppDocTemplate(m_docManager, 129);
    m_mainFrame = CreateMainFrame();
    // From now on GetTopWindow answers this frame, which the page setup dialog above takes as its
    // parent.
    SetTopWindow(m_mainFrame);
    if (!m_mainFrame->LoadFrame(128)) {
        // A wxWidgets window is taken down with Destroy rather than delete. The pointer is cleared
        // so that the null tests in the other methods keep their meaning.
        m_mainFrame->Destroy();
        m_mainFrame = nullptr;
        return fail();
    }
    if (wxMenuBar* menu = m_mainFrame->GetMenuBar()) {
        // The submenu is found by its translated labels, so they have to match the menu's own
        // texts. If it is not found, the history still collects files and is saved, but no menu
        // shows it.
        const int recent = menu->FindMenuItem(_("&File"), _("Recent &Files"));
        wxMenuItem* item = recent != wxNOT_FOUND ? menu->FindItem(recent) : nullptr;
        if (item != nullptr && item->GetSubMenu() != nullptr) {
            // UseMenu makes later additions appear in the submenu by themselves; the entries
            // loaded before a menu was known have to be put in by the second call.
            m_fileHistory->UseMenu(item->GetSubMenu());
            m_fileHistory->AddFilesToMenu(item->GetSubMenu());
        }
    }
    m_mainFrame->DragAcceptFiles(true);
    // 20. The editors' screen back buffer, once the frame exists.
    UpdateScreenBackBuffer();
    // Other starts on this profile reach the frame through its socket, when the claim is this program's.
    if (m_instanceLock != nullptr && m_instanceLock->Held())
        m_mainFrame->StartDdeServer(m_instanceLock->GetSocketPath());
    LogStartupStep("Finished creating document template and main frame window.");
    // 21. A new document, or the named file; nothing while no document template exists.
    LogStartupStep("Processing command line.");
    if (!m_docManager->GetTemplates().empty()) {
        // The first argument that is no switch names the file.
        const KTString* file = nullptr;
        for (const KTString& argument : m_commandLine)
            if (file == nullptr && IsFileArgument(argument.GetString()))
                file = &argument;
        if (file == nullptr) {
            wxCommandEvent event(wxEVT_MENU, cmd::kFileNew);
            OnFileNew(event);
        } else if (OpenDocumentFile(*file) == nullptr) {
            return fail();
        }
    }
    // 22. The stored placement, else maximised.
    m_normalRect = wxRect();
    const int stored = RestoreWindowPlacement();
    m_nCmdShow = stored != -1 ? stored : kShowMaximized;
    LogStartupStep("Finished processing command line.");
    LogStartupStep("Displaying main frame window.");
    CSplashWnd::HideSplashScreen();
    if (m_nCmdShow == kShowMaximized)
        m_mainFrame->Maximize(true);
    m_mainFrame->Show(true);
    // Window managers place a new window where they like; the stored place is asked for again once shown.
    if (m_nCmdShow == kShowNormal && !m_normalRect.IsEmpty() && m_mainFrame->GetHandle() != nullptr) {
        GtkWidget* widget = m_mainFrame->GetHandle();
        gtk_window_move(GTK_WINDOW(widget), m_normalRect.x, m_normalRect.y);
        // Once mapped, where the window manager put it, the stored place is asked for again.
        auto* place = new wxPoint(m_normalRect.GetPosition());
        g_signal_connect_data(widget, "map-event",
                              G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer data) -> gboolean {
                                  auto* point = static_cast<wxPoint*>(data);
                                  gtk_window_move(GTK_WINDOW(window), point->x, point->y);
                                  // Matching on the data pointer removes just this handler. It has
                                  // to happen before the delete, since the window can be mapped
                                  // again later and the handler would then read a freed point.
                                  g_signal_handlers_disconnect_matched(window, G_SIGNAL_MATCH_DATA, 0, 0,
                                                                       nullptr, nullptr, data);
                                  delete point;
                                  // False lets the other handlers of the map event run as well.
                                  return FALSE;
                              }),
                              place, nullptr, GConnectFlags(0));
    }
    if (m_nCmdShow == kShowMinimized)
        m_mainFrame->Iconize(true);
    m_mainFrame->Update();
    LogStartupStep("Finished displaying main frame window.");
    if (m_pStartupLog != nullptr)
        std::fclose(m_pStartupLog);
    m_pStartupLog = nullptr;
    return true;
}

CMainFrame* CKalvo3DApp::CreateMainFrame() {
    return new CMainFrame;
}

// Returns the stored show command after giving the frame its size and position, or -1 as soon as
// one value is missing or implausible; the frame and m_normalRect are then left as they were.
int CKalvo3DApp::RestoreWindowPlacement() {
    if (m_profile == nullptr || m_mainFrame == nullptr)
        return -1;
    const wxString group = Group(10198);
    long values[6] = {};
    // The order of these string ids is the order in which the values are taken apart below, so the
    // two have to be changed together.
    const uint32_t names[6] = {10194, 10195, 10196, 10197, 10199, 10200};
    for (int i = 0; i < 6; ++i) {
        wxString text;
        if (!m_profile->Read(group + "/" + Wx(Text(names[i])), &text) || !text.ToLong(&values[i]))
            return -1;
    }
    const long top = values[0], bottom = values[1], left = values[2], right = values[3];
    const long showCommand = values[5];
    // An empty or inverted rectangle, or a side above 100000, is rejected as a whole, so a damaged
    // profile cannot produce an invisible or gigantic window.
    if (right <= left || bottom <= top || right - left > 100000 || bottom - top > 100000)
        return -1;
    if (showCommand != kShowNormal && showCommand != kShowMinimized && showCommand != kShowMaximized)
        return -1;
    // The profile stores edges, while wxRect wants a corner and a size: left 100 and right 900
    // become x 100 and width 800.
    m_normalRect = wxRect(int(left), int(top), int(right - left), int(bottom - top));
    m_mainFrame->SetSize(m_normalRect);
    return int(showCommand);
}

// Builds the codec list on the first call and gives the same answer afterwards. The result is null
// when no codec can be used; otherwise the application keeps the ownership, and the pointer is
// good until ClearCodecList or the exit.
const KTCodecNameList* CKalvo3DApp::EnsureQuickTime() {
    if (!m_bQuickTimeTried) {
        m_bQuickTimeTried = true;
        auto list = std::make_unique<KTCodecNameList>();
        for (size_t i = 0; i < KTRenderQTFilter::CompressorCount(); ++i) {
            const KTRenderQTFilter::CompressorInfo info = KTRenderQTFilter::CompressorAt(i);
            // A compressor is listed only if an encoder for its type is available here, so callers
            // are not offered one that cannot write.
            if (KTRenderQTFilter::EncoderFor(info.type) != nullptr)
                list->entries.push_back({info.type, KTString(info.name)});
        }
        if (!list->entries.empty())
            m_pCodecList = std::move(list);
    }
    return m_pCodecList.get();
}

void CKalvo3DApp::ClearCodecList() {
    m_pCodecList.reset();
    // Left at true on purpose: EnsureQuickTime then answers null instead of building the list
    // again.
    m_bQuickTimeTried = true;
}

void CKalvo3DApp::LoadRecentFileList() {
    // The menu ids of the history start at the first recent-file command, which lets OnRecentFile
    // turn an id back into an index. The object is made even without a profile, so that files
    // opened in this run are remembered.
    m_fileHistory = std::make_unique<wxFileHistory>(kRecentFileCount, cmd::kFileMruFirst);
    if (m_profile == nullptr)
        return;
    // Runs downwards because each added path goes to the top of the history: File8 is added first
    // and File1 last, so File1 ends up as the newest. Gaps and empty entries are passed over.
    for (int i = kRecentFileCount; i >= 1; --i) {
        wxString path;
        if (m_profile->Read(wxString::Format("%s/File%d", kRecentFileGroup, i), &path) && !path.empty())
            m_fileHistory->AddFileToHistory(path);
    }
}

void CKalvo3DApp::SaveRecentFileList() {
    if (m_profile == nullptr || m_fileHistory == nullptr)
        return;
    // The group is cleared first, as a list that has become shorter would otherwise leave old
    // entries behind: with 3 files now and 5 before, File4 and File5 would come back.
    m_profile->DeleteGroup(kRecentFileGroup);
    for (size_t i = 0; i < m_fileHistory->GetCount(); ++i)
        m_profile->Write(wxString::Format("%s/File%d", kRecentFileGroup, int(i + 1)),
                         m_fileHistory->GetHistoryFile(i));
}

void CKalvo3DApp::AddToRecentFileList(const KTString& path) {
    if (m_fileHistory != nullptr)
        m_fileHistory->AddFileToHistory(Wx(path));
}

int CKalvo3DApp::ExitInstance() {
    // 1. to 3.
    FreeFontList();
    m_pFontList = nullptr;
    SaveRememberedFolders();
    FreeAnimations();
    FreeMaterials();
    FreeModelSets();
    FreeEnvironments();
    FreeLightingSets();
    // 4. The rasteriser's and the noise tables.
    FreeRasterTables();
    FreeNoiseTables();
    // 5. The recent-file list and the profile.
    SaveRecentFileList();
    m_fileHistory.reset();
    if (m_profile != nullptr) {
        m_profile->Flush();
        delete wxConfigBase::Set(nullptr);
        m_profile = nullptr;
    }
    // The manager's templates go with it. The pointer is cleared because OpenDocumentFile and the
    // other document methods take null to mean that no documents can be made.
    delete m_docManager;
    m_docManager = nullptr;
    // The socket goes before its claim does: no other start makes one at its path until then.
    if (m_mainFrame != nullptr)
        m_mainFrame->StopDdeServer();
    m_mainFrame = nullptr;
    if (m_instanceLock != nullptr)
        m_instanceLock->Release();
    m_pCodecList.reset();
    m_bQuickTimeTried = false;
    if (m_resources != nullptr) {
        // Taken off the list first, so that no string lookup can reach a module that has been
        // freed.
        RemoveResourceModule(m_resources.get());
        m_resources.reset();
    }
    // 7. A restart the preferences asked for, without a shell.
    if (m_bRelaunch) {
        const std::string program = platform::ProgramPath().string();
        const char* arguments[] = {program.c_str(), nullptr};
        // Given as an argument vector ending in null, the program path needs no quoting even when
        // it contains spaces.
        wxExecute(arguments, wxEXEC_ASYNC);
    }
    return 0;
}

namespace {

// Whether the key edits the text of the entry that has the focus: any key without Ctrl or Alt that
// an entry takes (characters, Delete, Backspace, the arrows, Home, End, Insert), and with Ctrl the
// clipboard, select-all and word keys. Enter, Tab, Escape and the function keys are not.
bool EditsFocusedEntry(const wxKeyEvent& key) {
    if (key.AltDown() || key.MetaDown())
        return false;
    wxWindow* focus = wxWindow::FindFocus();
    // The cast of a null focus gives null as well, so one test covers both no focus and a focus
    // that is no text entry, and focus may be used after it.
    auto* entry = dynamic_cast<wxTextEntry*>(focus);
    if (entry == nullptr || !entry->IsEditable() || !focus->IsEnabled())
        return false;
    const int code = key.GetKeyCode();
    switch (code) {
    case WXK_DELETE:
    case WXK_BACK:
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_HOME:
    case WXK_END:
    case WXK_INSERT:
    case WXK_NUMPAD_DELETE:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_HOME:
    case WXK_NUMPAD_END:
    case WXK_NUMPAD_INSERT:
        return true;
    default:
        break;
    }
    // The editing keys above have already returned true, with or without Ctrl, which covers moving
    // and deleting by words. Ctrl+Z and Ctrl+Y are missing from the letters here, so undo and redo
    // remain commands of the window.
    if (key.ControlDown())
        return code == 'A' || code == 'C' || code == 'V' || code == 'X' || code == 'a' || code == 'c' ||
               code == 'v' || code == 'x';
    // Space is 32 and Delete 127, so this accepts the printable ASCII characters; Enter, Tab and
    // Escape lie below the range and the function keys above it.
    return code >= WXK_SPACE && code < WXK_DELETE;
}

// The bit of CKalvo3DApp::m_heldKeys for a modifier key; 0 for other keys.
unsigned HeldKeyBit(int virtualKey) {
    return virtualKey == kVkShift ? 1u : virtualKey == kVkControl ? 2u : virtualKey == kVkMenu ? 4u : 0u;
}

} // namespace

// wxWidgets calls this for each event before the handlers. Event_Skip lets processing go on as
// usual, Event_Processed ends it as handled, and Event_Ignore ends it as not handled.
int CKalvo3DApp::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    // A key that edits the focused entry is the entry's: the command the window's accelerator table
    // makes of it (Delete, Select All, Paste ...) is left unhandled, so the entry gets the key.
    // The accelerators act between the key's hook event and its key-down event.
    if (m_keyForEntry && (type == wxEVT_MENU || type == wxEVT_BUTTON))
        return Event_Ignore;
    if (type == wxEVT_CHAR_HOOK) {
        m_keyForEntry = EditsFocusedEntry(static_cast<const wxKeyEvent&>(event));
        // The deferred call runs after the current key has been dealt with. If the flag stayed
        // set, the next menu choice or button click would be ignored too.
        if (m_keyForEntry)
            CallAfter([this] { m_keyForEntry = false; });
        return Event_Skip;
    }
    if (type != wxEVT_KEY_DOWN && type != wxEVT_KEY_UP)
        return Event_Skip;
    const wxKeyEvent& key = static_cast<const wxKeyEvent&>(event);
    const int code = key.GetKeyCode();
    CMainFrame* frame = m_mainFrame;
    if (type == wxEVT_KEY_DOWN) {
        // Offered to the frame before the focused control sees the key; if the frame does not
        // translate it, processing continues and the control gets it after all.
        if ((code == 'Y' || code == 'Z' || code == 'y' || code == 'z') && key.ControlDown() &&
            frame != nullptr && frame->TranslateAccelerator(key))
            return Event_Processed;
        if (code == WXK_F1) {
            wxCommandEvent help(wxEVT_MENU, cmd::kHelp);
            if (frame != nullptr) {
                help.SetEventObject(frame);
                frame->ProcessWindowEvent(help);
            } else {
                // With no frame the event goes to the application itself, where the help commands
                // are bound.
                ProcessEvent(help);
            }
            return Event_Processed;
        }
        const int virtualKey = code == WXK_ALT       ? kVkMenu
                               : code == WXK_CONTROL ? kVkControl
                               : code == WXK_SHIFT   ? kVkShift
                                                     : 0;
        if (virtualKey != 0) {
            // Bit 30: the key was already down (a repeat). Tracked here: the toolkit's own repeat flag
            // is not set on every key event.
            const unsigned bit = HeldKeyBit(virtualKey);
            // The bit is tested before it is set below: the first press gives 1, and each repeat
            // until release gives 0x40000001.
            const long data = 1 | ((m_heldKeys & bit) != 0 ? 1L << 30 : 0);
            m_heldKeys |= bit;
            if (frame != nullptr)
                frame->OnKeyStateDown(virtualKey, data);
        }
        return Event_Skip;
    }
    // Releases are reported for the modifiers and also for the four arrow keys, while presses are
    // reported for the modifiers alone.
    int virtualKey = 0;
    switch (code) {
    case WXK_CONTROL:
        virtualKey = kVkControl;
        break;
    case WXK_SHIFT:
        virtualKey = kVkShift;
        break;
    case WXK_ALT:
        virtualKey = kVkMenu;
        break;
    case WXK_LEFT:
        virtualKey = kVkLeft;
        break;
    case WXK_UP:
        virtualKey = kVkUp;
        break;
    case WXK_RIGHT:
        virtualKey = kVkRight;
        break;
    case WXK_DOWN:
        virtualKey = kVkDown;
        break;
    default:
        break;
    }
    // For an arrow key or an unmapped key the helper returns 0, and the mask ~0 leaves the held
    // modifiers as they are.
    m_heldKeys &= ~HeldKeyBit(virtualKey);
    if (virtualKey != 0 && frame != nullptr)
        frame->OnKeyStateUp(virtualKey, long(0xC0000001UL));
    return Event_Skip;
}

// True means that a running program has taken the commands and this start should end; false means
// that it goes on as a program of its own, either with the claim or after the waiting time has run
// out.
bool CKalvo3DApp::HandOverToRunningInstance() {
    // Kept in a member because the claim has to last for the whole run; ExitInstance releases it.
    if (m_instanceLock == nullptr)
        m_instanceLock = std::make_unique<appipc::InstanceLock>();
    const std::filesystem::path socket = appipc::SocketPath(m_profileFile);
    std::vector<std::string> commands;
    for (const KTString& argument : m_commandLine) {
        const std::string text = argument.GetString();
        if (!IsFileArgument(text))
            continue;
        std::error_code ec;
        // Made absolute here because the running program has its own working directory: "a.x"
        // given in /home/u is sent as "/home/u/a.x". OnDDECommand accepts nothing but absolute
        // paths.
        const std::filesystem::path path = std::filesystem::absolute(text, ec);
        commands.push_back(appipc::OpenCommand(ec ? text : path.string()));
    }
    if (commands.empty())
        commands.push_back(appipc::ActivateCommand());
    // The holder may still be starting (its socket not yet listening) or just ending (the claim then
    // comes free): asked again until one of the two, within a bound.
    const auto until = std::chrono::steady_clock::now() + kHandOverBound;
    for (;;) {
        if (m_instanceLock->Acquire(socket) != appipc::InstanceLock::Claim::kTaken)
            return false;
        if (appipc::SendCommands(socket, commands))
            return true;
        // Tested after an attempt, so at least one is made. With 100 ms between rounds there are
        // at most about 300 in the 30 seconds. A start that gives up has no claim, and
        // InitInstance then starts no server for it.
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Carries out the commands sent by another start. Entries that are neither a plain activate nor an
// open with one absolute path are passed over; the result is true only if at least one file was
// opened, so activating alone gives false.
bool CKalvo3DApp::OnDDECommand(const wxString& command) {
    std::vector<appipc::Command> commands;
    if (!appipc::ParseCommands(std::string(command.utf8_str().data()), commands))
        return false;
    bool opened = false;
    for (const appipc::Command& entry : commands) {
        const bool activate = entry.name == "activate" && entry.arguments.empty();
        // Other starts send whole absolute paths; nothing else names a file of this program's.
        const bool open = entry.name == "open" && entry.arguments.size() == 1 &&
                          !entry.arguments.front().empty() && entry.arguments.front()[0] == '/';
        if (!activate && !open)
            continue;
        if (m_mainFrame != nullptr) {
            // Raising does not bring back a minimised window, so it is restored first.
            if (m_mainFrame->IsIconized())
                m_mainFrame->Iconize(false);
            m_mainFrame->Raise();
        }
        if (open && OpenDocumentFile(KTString(entry.arguments.front().c_str())) != nullptr)
            opened = true;
    }
    return opened;
}

// Returns null when nothing was opened, with a box of its own only if no template is registered.
// The scene template is preferred; the document manager's general way serves when there is none.
wxDocument* CKalvo3DApp::OpenDocumentFile(const KTString& path) {
    if (m_docManager == nullptr)
        return nullptr;
    if (m_docManager->GetTemplates().empty()) {
        Box(kIdpFailedToOpenDoc, platform::kMessageIconWarning);
        return nullptr;
    }
    if (CAppDocTemplate* scenes = GetSceneTemplate())
        return scenes->OpenDocumentFile(Wx(path), true);
    // The silent flag keeps wxWidgets from asking for a file, as the path is already known.
    return m_docManager->CreateDocument(Wx(path), wxDOC_SILENT);
}

// Finds the first registered template of the scene class, or null; callers then fall back to the
// manager's first template or its general methods.
CAppDocTemplate* CKalvo3DApp::GetSceneTemplate() const {
    if (m_docManager == nullptr)
        return nullptr;
    for (wxList::compatibility_iterator node = m_docManager->GetTemplates().GetFirst(); node;
         node = node->GetNext())
        if (auto* scenes = dynamic_cast<CAppDocTemplate*>(static_cast<wxDocTemplate*>(node->GetData())))
            return scenes;
    return nullptr;
}

void CKalvo3DApp::OnFileNew(wxCommandEvent&) {
    if (m_docManager == nullptr || m_docManager->GetTemplates().empty()) {
        Box(kIdpFailedToCreateDoc, platform::kMessageIconWarning);
        return;
    }
    if (CAppDocTemplate* scenes = GetSceneTemplate()) {
        // The empty path asks the same method for a new document instead of an existing file.
        scenes->OpenDocumentFile(wxString(), true);
        return;
    }
    auto* first = static_cast<wxDocTemplate*>(m_docManager->GetTemplates().GetFirst()->GetData());
    wxDocument* document = first->CreateDocument(wxString(), wxDOC_NEW);
    if (document != nullptr && !document->OnNewDocument())
        document->DeleteAllViews();
}

void CKalvo3DApp::OnFileOpen(wxCommandEvent&) {
    if (m_docManager == nullptr)
        return;
    KTString name;
    if (DoPromptFileName(name, kIdsOpenFile, 0x1004, true, nullptr))
        OpenDocumentFile(name);
}

void CKalvo3DApp::OnUpdateFileCommand(wxUpdateUIEvent& event) {
    // New, open and the imports are available only while the frame holds no document, or while
    // there is no frame at all.
    event.Enable(m_mainFrame == nullptr || m_mainFrame->GetHeldDocument() == nullptr);
}

// The name goes in as the suggestion and comes out as the choice; when the user cancels, it and
// the remembered folder stay unchanged. With a template given, only its file type is offered,
// otherwise the types of all registered templates.
bool CKalvo3DApp::DoPromptFileName(KTString& fileName, uint32_t titleId, long flags, bool openDialog,
                                   wxDocTemplate* tmpl) {
    wxString filter;
    wxString defaultExtension;
    int filterIndex = 0;
    int count = 0;
    auto append = [&](wxDocTemplate* entry, bool setDefault) {
        const wxString name = entry->GetDescription();
        wxString extension = entry->GetDefaultExtension();
        if (name.empty() || extension.empty())
            return;
        if (extension.StartsWith("."))
            extension = extension.Mid(1);
        if (!filter.empty())
            filter += "|";
        // Each type is a name and a pattern joined by a bar: "Scene" with the extension ".abc"
        // adds "Scene|*.abc". Templates that lack a name or an extension add nothing and are not
        // counted.
        filter += name + "|*." + extension;
        ++count;
        if (setDefault) {
            defaultExtension = extension;
            filterIndex = count - 1;
        }
    };
    if (tmpl != nullptr) {
        append(tmpl, true);
    } else if (m_docManager != nullptr) {
        bool first = true;
        for (wxList::compatibility_iterator node = m_docManager->GetTemplates().GetFirst(); node != nullptr;
             node = node->GetNext()) {
            append(static_cast<wxDocTemplate*>(node->GetData()), first);
            // Cleared even if the first template added nothing; there is then no default
            // extension, and the index stays at 0.
            first = false;
        }
    }
    if (!filter.empty())
        filter += "|";
    // Put last, so that it does not shift filterIndex, which counts the types from 0.
    filter += Wx(Text(kIdsAllFilter)) + "|*.*";

    (void)flags; // hiding read-only files, overwrite and existence checks are the dialogs' own
    FilePromptRequest request;
    request.kind = openDialog ? FilePromptKind::kOpen : FilePromptKind::kSave;
    request.title = Text(titleId).GetString();
    request.initialFolder = g_DocumentFolder.GetString();
    request.fileName = fileName.GetString();
    request.filter = filter.utf8_string();
    request.filterIndex = filterIndex;
    request.defaultExtension = defaultExtension.utf8_string();
    request.parent = m_mainFrame;
    const PromptAnswer answer = PromptForFile(request);
    if (!answer.ok || answer.paths.empty())
        return false;
    const KTString chosen(answer.paths.front().c_str());
    fileName = chosen;
    g_DocumentFolder = FolderOf(chosen);
    return true;
}

// Fills path and title only when the user accepts. The folder is remembered apart from the one for
// documents, so importing does not change where the open dialog starts.
bool CKalvo3DApp::PromptImportFile(KTString& path, KTString& title, uint32_t filterId, uint32_t extensionId,
                                   uint32_t titleId) {
    CFileImport prompt(true, Text(extensionId).GetString(), nullptr, kOfnFileMustExist | kOfnHideReadOnly,
                       Text(filterId).GetString(), m_mainFrame);
    prompt.SetTitle(Text(titleId));
    if (prompt.DoModal() != wxID_OK)
        return false;
    const KTString chosen = prompt.GetPathName();
    path = chosen;
    const std::filesystem::path file(chosen.GetString());
    // The title is the file name without folder and last extension: "/a/Logo.eps" gives "Logo".
    title = KTString(file.stem().string().c_str());
    g_ImportFolder = FolderOf(chosen);
    return true;
}

void CKalvo3DApp::OnNewFromImport(wxCommandEvent& event) {
    struct Import {
        int command;
        uint32_t filter, extension, title;
        int type;
    };
    // Each row ties a menu command to the string ids of its filter, extension and dialog title,
    // and to the type number that NewDocumentFromImport distinguishes. A further format needs a
    // row here and its command in the constructor's two lists.
    static constexpr Import kImports[] = {
        {cmd::kImport3DS, 177, 163, 181, 1},
        {cmd::kImportEPS, 184, 175, 185, 2},
        {cmd::kImportAI, 186, 176, 187, 3},
    };
    for (const Import& import : kImports) {
        if (import.command != event.GetId())
            continue;
        KTString path, title;
        if (PromptImportFile(path, title, import.filter, import.extension, import.title))
            NewDocumentFromImport(path, title, import.type, true);
        return;
    }
}

bool CKalvo3DApp::NewDocumentFromImport(const KTString& path, const KTString& title, int type,
                                        bool markModified) {
    if (m_docManager == nullptr || m_docManager->GetTemplates().empty()) {
        Box(kIdpFailedToCreateDoc, platform::kMessageIconWarning);
        return false;
    }
    if (CAppDocTemplate* scenes = GetSceneTemplate()) {
        // An EPS or Illustrator file is no scene file to open: a new document named after it takes its
        // outlines as an import.
        const bool outlines = type == 2 || type == 3;
        // The request is left with the template beforehand, because the open call that follows
        // carries only an empty path and could not tell an import from a plain new document.
        scenes->SetPendingRequest(path, title, outlines ? CAppDocTemplate::kPendingTitleOnly : type);
        CAppDoc* document = scenes->OpenDocumentFile(wxString(), true);
        if (document != nullptr && outlines)
            document->ImportEPS(path);
        // Done after the outlines are in, so that the finished import counts as unsaved work.
        if (document != nullptr && markModified)
            document->Modify(true);
        return document != nullptr;
    }
    auto* first = static_cast<wxDocTemplate*>(m_docManager->GetTemplates().GetFirst()->GetData());
    wxDocument* document = first->CreateDocument(wxString(), wxDOC_NEW);
    if (document != nullptr && !document->OnNewDocument()) {
        document->DeleteAllViews();
        return false;
    }
    if (document != nullptr && markModified)
        document->Modify(true);
    return true;
}

void CKalvo3DApp::OnAppExit(wxCommandEvent&) {
    if (m_mainFrame != nullptr)
        m_mainFrame->Close();
    else
        ExitMainLoop();
}

void CKalvo3DApp::OnEmptyCommand(wxCommandEvent&) {}

void CKalvo3DApp::OnUpdateHelpId(wxUpdateUIEvent& event) {
    // An id of 0 stands for no help topic and shows an empty text.
    event.SetText(m_nHelpId != 0 ? wxString::Format("Help ID: %u", m_nHelpId) : wxString());
}

void CKalvo3DApp::OnRecentFile(wxCommandEvent& event) {
    if (m_fileHistory == nullptr)
        return;
    // An id below the first would wrap round to a huge unsigned value and fail the test below, as
    // does an id beyond a history that is not full. The first id plus 2 gives index 2, the third
    // file.
    const size_t index = size_t(event.GetId() - cmd::kFileMruFirst);
    if (index < m_fileHistory->GetCount())
        OpenDocumentFile(Kt(m_fileHistory->GetHistoryFile(index)));
}
