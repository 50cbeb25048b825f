#pragma once
// One start of the program in this process, for the application's and the main window's tests: its own
// program folder (holding a copy of the resource library unless told not to) and its own profile folder.

#include "app/CAppDocTemplate.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "platform/ProgramFolder.h"
#include "platform/ResourceModule.h"
#include "tests/support/gui/GuiTest.h"

#include <wx/docview.h>
#include <wx/fileconf.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace apptest {

namespace fs = std::filesystem;

inline const fs::path& BuildBinFolder() {
    static const fs::path folder = platform::ProgramPath().parent_path();
    return folder;
}

class AppSession {
public:
    explicit AppSession(bool withResourceLibrary = true) {
        char pattern[] = "/tmp/kalvo-app-XXXXXX";
        m_root = ::mkdtemp(pattern);
        m_programFolder = m_root / "bin";
        m_configFolder = m_root / "config";
        fs::create_directories(m_programFolder);
        fs::create_directories(m_configFolder);
        if (withResourceLibrary)
            fs::copy_file(BuildBinFolder() / platform::kResourceLibraryName,
                          m_programFolder / platform::kResourceLibraryName);
        m_oldProgramFolder = platform::ProgramFolder();
        platform::SetProgramFolder(m_programFolder);
        m_oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        ::setenv("XDG_CONFIG_HOME", m_configFolder.c_str(), 1);
    }
    ~AppSession() {
        Stop();
        platform::SetProgramFolder(m_oldProgramFolder);
        ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        std::error_code ec;
        fs::permissions(m_programFolder, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_root, ec);
    }

    CKalvo3DApp& App() { return *GetKalvoApp(); }
    bool Start(std::vector<KTString> arguments = {}) {
        App().SetCommandLine(std::move(arguments));
        m_started = App().InitInstance();
        if (m_started && App().GetMainFrame() != nullptr)
            guitest::WaitUntilShown(App().GetMainFrame());
        // The frame's tests start from no document: the one the start opened is closed.
        if (m_started && !m_keepStartDocuments)
            CloseDocuments();
        return m_started;
    }
    // Start keeps the documents the start opened.
    void KeepStartDocuments() { m_keepStartDocuments = true; }
    void CloseDocuments() {
        if (wxDocManager* manager = App().GetDocManager()) {
            for (wxDocument* document : manager->GetDocumentsVector())
                document->Modify(false);
            manager->CloseDocuments(true);
        }
        guitest::PumpUntilIdle();
    }
    // The program without its template of scene documents, as before there was one.
    void RemoveSceneTemplate() {
        CloseDocuments();
        wxDocManager* manager = App().GetDocManager();
        if (CAppDocTemplate* scenes = App().GetSceneTemplate(); manager != nullptr && scenes != nullptr) {
            manager->DisassociateTemplate(scenes);
            delete scenes;
        }
    }
    void Stop() {
        if (!m_started)
            return;
        m_started = false;
        // As the frame's own close does, the documents close before the frame goes: they point to it.
        CloseDocuments();
        if (CMainFrame* frame = App().GetMainFrame())
            frame->Destroy();
        guitest::PumpUntilIdle();
        App().ExitInstance();
    }

    const fs::path& ProgramFolder() const { return m_programFolder; }
    fs::path LogPath() const { return m_programFolder / "Kalvo3DInitialization.txt"; }
    // The profile file the start-up opens.
    fs::path ProfilePath() const { return m_configFolder / "Kalvo" / "Kalvo 3D 1.0.conf"; }
    // Writes profile values before the start.
    void WriteProfile(const std::vector<std::pair<std::string, std::string>>& values) {
        fs::create_directories(ProfilePath().parent_path());
        wxFileConfig config(wxString(), wxString(), ProfilePath().string(), wxString(),
                            wxCONFIG_USE_LOCAL_FILE);
        for (const auto& [key, value] : values)
            config.Write(wxString::FromUTF8(key), wxString::FromUTF8(value));
        config.Flush();
    }

private:
    fs::path m_root, m_programFolder, m_configFolder, m_oldProgramFolder;
    std::string m_oldConfig;
    bool m_started = false;
    bool m_keepStartDocuments = false;
};

} // namespace apptest
