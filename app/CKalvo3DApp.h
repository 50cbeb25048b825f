#pragma once
// CKalvo3DApp: the application object. OnInit runs the start-up sequence (InitInstance), OnExit the
// shut-down (ExitInstance). Between them it routes a few keys (FilterEvent) and handles the file, import,
// preferences and help commands that reach it after the frame.
//
// Threads: everything here runs on the interface thread.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/gdicmn.h>

#include "app/CUserPreferences.h"
#include "foundation/KTString.h"

class CFontDataList;
class CMainFrame;
class CMaterialList;
class CAppDocTemplate;
class wxDocManager;
class wxDocument;
class wxDocTemplate;
class wxFileConfig;
class wxFileHistory;
namespace platform {
class ResourceModule;
}
namespace appipc {
class InstanceLock;
}

// One compressor of the QuickTime output: its four-character type and its name.
struct KTCodecNameSpec {
    uint32_t codecType = 0;
    KTString name;
};
// The compressors the QuickTime output can offer.
struct KTCodecNameList {
    std::vector<KTCodecNameSpec> entries;
    int16_t Count() const { return int16_t(entries.size()); }
};

// Windows virtual-key codes, as the key-state reports carry them.
inline constexpr int kVkShift = 0x10;
inline constexpr int kVkControl = 0x11;
inline constexpr int kVkMenu = 0x12;
inline constexpr int kVkLeft = 0x25;
inline constexpr int kVkUp = 0x26;
inline constexpr int kVkRight = 0x27;
inline constexpr int kVkDown = 0x28;

// Show commands of the stored window placement.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMinimized = 2;
inline constexpr int kShowMaximized = 3;

class CKalvo3DApp : public wxApp {
public:
    CKalvo3DApp();
    ~CKalvo3DApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    int FilterEvent(wxEvent& event) override;
    // A failed wx assertion is written to the standard error stream; no box stops the program.
    void OnAssertFailure(const wxChar* file, int line, const wxChar* func, const wxChar* cond,
                         const wxChar* msg) override;

    // The start-up sequence; false ends the program.
    bool InitInstance();
    // The shut-down sequence.
    int ExitInstance();

    // Writes one line to the open start-up log and flushes it; nothing when the log is not open.
    void LogStartupStep(const char* text);
    void LoadVersionInfo();
    // The stored show command, or -1 when the placement is not stored whole.
    int RestoreWindowPlacement();
    // The compressors of the QuickTime output, built once; null when none can be written.
    const KTCodecNameList* EnsureQuickTime();
    // The open and save file prompt. fileName is in/out. tmpl null: every template's filter.
    bool DoPromptFileName(KTString& fileName, uint32_t titleId, long flags, bool openDialog,
                          wxDocTemplate* tmpl);
    bool PromptImportFile(KTString& path, KTString& title, uint32_t filterId, uint32_t extensionId,
                          uint32_t titleId);
    bool NewDocumentFromImport(const KTString& path, const KTString& title, int importType,
                               bool markModified);
    bool InitCustomColors();
    // Carries out an execute command of another start: [open("path")] opens the file (an absolute path)
    // and [activate()] brings the main window to the front; a print command, every other command and a
    // malformed text do nothing. True when a file was opened.
    bool OnDDECommand(const wxString& command);
    // True when this start handed its file names to the program running on the same profile.
    bool HandedOver() const { return m_handedOver; }
    // Opens a scene file as a document; null without a document manager or when it fails.
    wxDocument* OpenDocumentFile(const KTString& path);
    void AddToRecentFileList(const KTString& path);

    const KTString& RegistryBasePath() const { return m_strRegistryPath; }
    CUserPreferences& GetPreferences() { return m_prefs; }
    // Whether ExitInstance starts the program again; set when the user agreed to a restart.
    bool GetRelaunch() const { return m_bRelaunch != 0; }
    void SetRelaunch(bool relaunch) { m_bRelaunch = relaunch ? 1 : 0; }
    CMainFrame* GetMainFrame() const { return m_mainFrame; }
    // The main frame tells the application when it goes.
    void OnMainFrameDestroyed(CMainFrame* frame) {
        if (frame == m_mainFrame)
            m_mainFrame = nullptr;
    }
    wxDocManager* GetDocManager() const { return m_docManager; }
    // The template of scene documents; null before the document manager exists.
    CAppDocTemplate* GetSceneTemplate() const;
    // The profile (null before step 6 and after the shut-down).
    wxFileConfig* GetProfile() const { return m_profile; }
    int GetShowCommand() const { return m_nCmdShow; }
    // For tests: a run without compressors.
    void ClearCodecList();
    // The compressors offered from now on (tests).
    void SetCodecList(std::unique_ptr<KTCodecNameList> list) {
        m_pCodecList = std::move(list);
        m_bQuickTimeTried = true;
    }
    // The process's arguments after the program name, as the start-up reads them.
    void SetCommandLine(std::vector<KTString> arguments) { m_commandLine = std::move(arguments); }

    // --- Folders, installed fonts and galleries (CKalvo3DAppFolders.cpp).
    // The install folder and the gallery folders (the six of them created), the remembered folders from
    // the profile, the web-links file.
    void CreateGalleryFolders();
    void SaveRememberedFolders();
    // The installed-font list, built on the first call; an empty one is reported once.
    CFontDataList* GetFontList();
    // Each loader: false when its library was filled already (nothing done). Materials are read at once,
    // the other galleries' items on first use; an item that cannot be read stays listed, unread.
    static bool LoadMaterials();
    static CMaterialList* LoadMaterialCategory(const KTString& name);
    static bool LoadEnvironments();
    static bool LoadModelSets();
    static bool LoadAnimations();
    static bool LoadLightingSets();
    static bool FreeMaterials();
    static bool FreeEnvironments();
    static bool FreeModelSets();
    static bool FreeAnimations();
    static bool FreeLightingSets();
    // Forgets the cached material and environment libraries.
    static void ClearLibraryCache();
    // Appends sub + the name of each folder below root/sub (sub empty or ending in '/'), in byte order of
    // the names; recursive walks into each but a linked one. True.
    static bool ListSubfolders(const KTString& root, const KTString& sub, std::vector<KTString>& list,
                               bool recursive);
    // Appends the entries below root/sub whose extension (without letter case; "*" any) matches: the
    // name alone with namesOnly, else sub + name. Names without a dot are skipped; recursive walks into
    // folders (never through a link) instead of listing them.
    static bool ListFiles(const KTString& root, const KTString& sub, const KTString& extension,
                          std::vector<KTString>& list, bool recursive, bool namesOnly);

    // --- Help, the manual, the tutorials and the web links (CKalvo3DAppHelp.cpp).
    // Command 3 (the help contents) runs the help command; any other command (a context popup, 8, has no
    // text to show) shows nothing.
    void WinHelp(uint32_t data, unsigned command);
    // The addresses of the web-links file's sections ("URL" keys); empty when unknown.
    KTString GetWebAssistantURL() const;
    KTString GetHomePageURL() const;
    KTString GetTechSupportURL() const;
    KTString GetCustomersURL() const;
    // The local tutorials when their contents page exists, else the "TUTORIALS" address.
    KTString GetTutorialsURL() const;
    // The value of the section's "URL" key, sections and keys without regard to case, cut to 254
    // characters; empty for a missing file, section or key.
    KTString ReadWebLink(const char* section) const;

    KTString m_strVersion;
    KTString m_strVersionLabel;
    KTString m_strBuild;
    KTString m_strEdition;
    KTString m_strWebLinksFile;
    uint32_t m_nHelpId = 0;
    int m_bRelaunch = 0;
    CFontDataList* m_pFontList = nullptr;

    // The help command of the last WinHelp call.
    unsigned GetLastHelpCommand() const { return m_lastHelpCommand; }

protected:
    unsigned m_lastHelpCommand = 0;
    // The main frame the start-up creates.
    virtual CMainFrame* CreateMainFrame();

private:
    // Construction's values; screen: the resolution from the screen, else 72 dpi.
    void ResetState(bool screen);
    bool LoadResourceLibrary();
    void OpenProfile();
    // Claims the profile's socket, or, when another program holds the claim, sends it the open commands
    // of the command line's file names (the activate command when there are none): true when that
    // program took them, false when this start runs on (the claim is then its own when it can be had).
    bool HandOverToRunningInstance();
    void SetInstallationPrefix();
    void LoadRecentFileList();
    void SaveRecentFileList();
    void OnFileNew(wxCommandEvent& event);
    void OnFileOpen(wxCommandEvent& event);
    void OnUpdateFileCommand(wxUpdateUIEvent& event);
    void OnNewFromImport(wxCommandEvent& event);
    void OnAppExit(wxCommandEvent& event);
    // The about box (CAboutDlg.cpp).
    void OnAppAbout(wxCommandEvent& event);
    // The preferences dialog, and the restart it may ask for (UserPreferencesDialog.cpp).
    void OnPreferences(wxCommandEvent& event);
    void OnHelpCommand(wxCommandEvent& event);
    void BindHelpCommands();
    void OnUpdateHelpLink(wxUpdateUIEvent& event);
    void OpenManual();
    void OnEmptyCommand(wxCommandEvent& event);
    void OnUpdateHelpId(wxUpdateUIEvent& event);
    void OnRecentFile(wxCommandEvent& event);

    KTString m_strRegistryPath;
    FILE* m_pStartupLog = nullptr;
    CUserPreferences m_prefs;
    std::unique_ptr<KTCodecNameList> m_pCodecList;
    bool m_bQuickTimeTried = false;
    int m_nCmdShow = kShowNormal;
    wxRect m_normalRect; // the stored normal rectangle, empty when none
    std::unique_ptr<platform::ResourceModule> m_resources;
    wxFileConfig* m_profile = nullptr; // owned through wxConfigBase::Set
    std::string m_profileFile;
    bool m_handedOver = false;
    // The claim of the profile's socket while this program runs on the profile.
    std::unique_ptr<appipc::InstanceLock> m_instanceLock;
    wxDocManager* m_docManager = nullptr;
    std::unique_ptr<wxFileHistory> m_fileHistory;
    CMainFrame* m_mainFrame = nullptr;
    unsigned m_heldKeys = 0; // the modifier keys down, by the key events seen (FilterEvent)
    bool m_keyForEntry = false; // the key being handled edits the focused entry (FilterEvent)
    std::vector<KTString> m_commandLine;
};

wxDECLARE_APP(CKalvo3DApp);

// The application object, or null while none runs.
CKalvo3DApp* GetKalvoApp();

// The folder of the program, with its trailing separator.
KTString GetProgramFolder();

// The help page, "file://" and the page's path in the Help folder, whether it exists or not.
KTString GetHelpPageURL();
// "file://" and the percent-encoded absolute path.
KTString LocalFileURL(const KTString& path);

// A box titled "Fatal Error" with the error icon; then the program ends.
[[noreturn]] void ShowFatalError(const char* text);
// The new handler: frees the reserve block and reports the failure through ShowFatalError.
void OnOutOfMemory();

// The custom colours shared by every colour dialog (0x00BBGGRR).
extern uint32_t g_CustomColors[16];
// True on a display with a palette; the program refuses such displays, so it stays false while it runs.
extern bool PaletteDisplayFlag;
// The program's palette: none, since palette displays are refused.
inline constexpr void* AppPalette = nullptr;

// The remembered folders (without a trailing separator).
extern KTString g_ExportFolder;
extern KTString g_DocumentFolder;
extern KTString g_ImportFolder;

// The program folder's parent, and the gallery and help folders below it (no trailing separator).
extern KTString InstallFolder;
extern KTString g_MaterialsFolder;
extern KTString g_ModelsFolder;
extern KTString g_DocumentsFolder;
extern KTString g_AnimationsFolder;
extern KTString g_EnvironmentsFolder;
extern KTString g_HelpFolder;
extern KTString g_TutorialsFolder;
extern KTString g_LightingFolder;
