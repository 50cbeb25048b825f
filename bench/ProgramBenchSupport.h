#pragma once
// What the benchmarks of the started program share: wxWidgets on a private display with the program's
// application object, started once for the process, the tests' pump, and the program started with one
// scene document.

#include "app/CAppDoc.h"
#include "app/CAppDocTemplate.h"
#include "app/CAppView.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "foundation/UndoManager.h"
#include "geometry/CSphereObject.h"
#include "platform/ProgramFolder.h"
#include "platform/ResourceModule.h"
#include "scene/CSceneObject.h"
#include "tests/support/gui/Display.h"

#include <benchmark/benchmark.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/docview.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace programbench {

namespace fs = std::filesystem;

// Delivers what the display and the program have queued; whether there was anything (the tests' pump).
inline bool PumpOnce() {
    bool busy = false;
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
    for (int i = 0; i < 1000 && gtk_events_pending(); ++i) {
        gtk_main_iteration_do(FALSE);
        busy = true;
    }
    if (wxTheApp->HasPendingEvents()) {
        wxTheApp->ProcessPendingEvents();
        busy = true;
    }
    if (wxTheApp->ProcessIdle())
        busy = true;
    return busy;
}

inline void PumpUntilIdle() {
    for (int round = 0; round < 50 && PumpOnce(); ++round) {
    }
}

using Clock = std::chrono::steady_clock;

// Pumps until nothing has come for a while (the toolkit lays out and paints on its frame clock, a little
// later), and gives the time of the last event handled: the end of what the window did.
inline Clock::time_point Settle() {
    constexpr auto kQuiet = std::chrono::milliseconds(100);
    Clock::time_point last = Clock::now();
    for (;;) {
        if (PumpOnce()) {
            last = Clock::now();
            continue;
        }
        if (Clock::now() - last > kQuiet)
            return last;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Runs an action and gives the seconds until the window was idle again.
template <class F> double Timed(F&& action) {
    const Clock::time_point start = Clock::now();
    action();
    return std::chrono::duration<double>(Settle() - start).count();
}

// wxWidgets on a private display, started once for the process; its program folder and profile are
// temporary folders of its own.
class Display {
public:
    static Display* Get() {
        static Display* display = [] {
            auto* made = new Display;
            if (!made->Start()) {
                delete made;
                return static_cast<Display*>(nullptr);
            }
            return made;
        }();
        return display;
    }
    const fs::path& Root() const { return m_root; }

private:
    bool Start() {
        char pattern[] = "/tmp/kalvo-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return false;
        m_root = pattern;
        std::error_code ec;
        for (const char* folder : {"bin", "config", "home", "runtime"})
            fs::create_directories(m_root / folder, ec);
        fs::permissions(m_root / "runtime", fs::perms::owner_all, ec);
        const fs::path library = platform::ProgramFolder() / platform::kResourceLibraryName;
        fs::copy_file(library, m_root / "bin" / platform::kResourceLibraryName, ec);
        if (ec)
            return false;
        platform::SetProgramFolder(m_root / "bin");
        ::setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        ::setenv("HOME", (m_root / "home").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (m_root / "runtime").c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        ::setenv("GDK_BACKEND", "x11", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        ::setenv("GSETTINGS_BACKEND", "memory", 1);
        std::string error;
        if (!m_display.Start(guitest::DisplayOptions{}, &error))
            return false;
        ::setenv("DISPLAY", m_display.Name().c_str(), 1);
        if (wxApp::GetInstance() == nullptr)
            wxApp::SetInstance(new CKalvo3DApp);
        int argc = 1;
        static char name[] = "kalvo_bench";
        static char* argv[] = {name, nullptr};
        if (!wxEntryStart(argc, argv))
            return false;
        wxEventLoopBase* loop = wxTheApp->GetTraits()->CreateEventLoop();
        wxEventLoopBase::SetActive(loop);
        return true;
    }

    guitest::PrivateDisplay m_display;
    fs::path m_root;
};

// The program started in this process with one scene document of n spheres, shut down again after the
// benchmark so that the others meet no main frame.
class Program {
public:
    explicit Program(int64_t n) {
        Display* display = Display::Get();
        m_app = GetKalvoApp();
        if (display == nullptr || m_app == nullptr || !m_app->InitInstance() ||
            m_app->GetMainFrame() == nullptr)
            return;
        m_frame = m_app->GetMainFrame();
        PumpUntilIdle();
        if (wxDocManager* manager = m_app->GetDocManager()) {
            for (wxDocument* document : manager->GetDocumentsVector())
                document->Modify(false);
            manager->CloseDocuments(true);
        }
        PumpUntilIdle();
        m_doc = m_app->GetSceneTemplate()->OpenDocumentFile(wxString(), true);
        if (m_doc == nullptr)
            return;
        {
            KTUndoSuppressor suppress;
            CSceneObject* scene = m_doc->GetScene();
            for (int64_t i = 0; i < n; ++i) {
                auto* sphere = new CSphereObject;
                sphere->EnableUndo();
                sphere->Regenerate();
                scene->AddObject(sphere, false, false, false);
                sphere->SetPathPosition(CVector(double(i % 100) * 2.0, double(i / 100) * 2.0, 0.0));
            }
            scene->UpdateBounds();
        }
        m_doc->SetFirstInsertionFlag(0);
        Send(cmd::kResetViews);
        Settle();
        ForgetUndo();
    }
    ~Program() {
        if (m_app == nullptr || m_frame == nullptr)
            return;
        if (wxDocManager* manager = m_app->GetDocManager()) {
            for (wxDocument* document : manager->GetDocumentsVector())
                document->Modify(false);
            manager->CloseDocuments(true);
        }
        PumpUntilIdle();
        m_frame->Destroy();
        PumpUntilIdle();
        m_app->ExitInstance();
    }
    bool Ready(benchmark::State& state) const {
        if (m_doc == nullptr)
            state.SkipWithError("the program did not start on a private display");
        return m_doc != nullptr;
    }
    // A command as the menus send it, then the window left idle.
    void Send(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_frame);
        m_frame->ProcessWindowEvent(event);
    }
    // The document's undo and redo steps dropped.
    void ForgetUndo() {
        m_doc->GetUndoStack().RemoveAll();
        m_doc->GetRedoStack().RemoveAll();
    }
    // The undo step of the last command undone for good.
    void UndoForGood() {
        UndoManager::Undo();
        UndoManager::ClearRedoStack();
    }
    // The paints of the four scene views so far.
    int Paints() const {
        int paints = 0;
        for (int i = 0; i < 4; ++i)
            if (CAppView* view = m_doc->GetView(i))
                paints += view->GetPaintCount();
        return paints;
    }
    CMainFrame* Frame() const { return m_frame; }
    CAppDoc* Doc() const { return m_doc; }

private:
    CKalvo3DApp* m_app = nullptr;
    CMainFrame* m_frame = nullptr;
    CAppDoc* m_doc = nullptr;
};

} // namespace programbench
