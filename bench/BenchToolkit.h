#pragma once
// wxWidgets on a private display, once for the process, for the benchmarks that draw into windows.

#include "tests/support/gui/Display.h"

#include <wx/app.h>
#include <wx/init.h>

#include <cstdlib>
#include <string>

namespace benchtoolkit {

inline bool StartToolkit() {
    static const bool started = [] {
        static guitest::PrivateDisplay display;
        std::string error;
        if (!display.Start(guitest::DisplayOptions{}, &error))
            return false;
        ::setenv("DISPLAY", display.Name().c_str(), 1);
        ::setenv("GDK_BACKEND", "x11", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);
        int argc = 1;
        static char name[] = "kalvo_bench";
        static char* argv[] = {name, nullptr};
        if (wxApp::GetInstance() == nullptr)
            wxApp::SetInstance(new wxApp);
        return wxEntryStart(argc, argv);
    }();
    return started;
}

} // namespace benchtoolkit
