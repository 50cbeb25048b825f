#pragma once
// Command and control ids of the shell. They are the wx ids of menu items, accelerators and controls;
// none may fall into wx's own stock range.

#include <wx/defs.h>

namespace cmd {

// File commands.
inline constexpr int kFileNew = 57600;
inline constexpr int kFileOpen = 57601;
inline constexpr int kFileClose = 57602;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
inline constexpr int kFilePrintSetup = 57606;
inline constexpr int kFileMruFirst = 57616; // the eight recent files: 57616 .. 57623
inline constexpr int kFileMruLast = 57623;
inline constexpr int kAppAbout = 57664;
inline constexpr int kAppExit = 57665;
inline constexpr int kEditUndo = 57643;
inline constexpr int kEditRedo = 57644;

// Application commands.
inline constexpr int kEmpty9800 = 9800;
inline constexpr int kHelp = 9804;
inline constexpr int kTutorialHelp = 9908;
inline constexpr int kHomePage = 9121;
inline constexpr int kTechnicalSupport = 9131;
inline constexpr int kManual = 9204;
inline constexpr int kTutorials = 9206;
inline constexpr int kImport3DS = 9234;
inline constexpr int kImportEPS = 10995;
inline constexpr int kImportAI = 10997;
inline constexpr int kPreferences = 9252;
inline constexpr int kHelpId = 10062;

// Every id above, for the range check below and for tests.
inline constexpr int kAll[] = {
    kFileNew,      kFileOpen,    kFileClose,    kFileSave, kFileSaveAs,       kFilePrintSetup,
    kFileMruFirst, kFileMruLast, kAppAbout,     kAppExit,  kEditUndo,         kEditRedo,
    kEmpty9800,    kHelp,        kTutorialHelp, kHomePage, kTechnicalSupport, kManual,
    kTutorials,    kImport3DS,   kImportEPS,    kImportAI, kPreferences,      kHelpId,
};

constexpr bool OutsideStockRange(const int* ids, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (ids[i] >= wxID_LOWEST && ids[i] <= wxID_HIGHEST)
            return false;
    }
    return true;
}
static_assert(OutsideStockRange(kAll, sizeof(kAll) / sizeof(kAll[0])),
              "a command id falls into wxWidgets' stock id range");

} // namespace cmd
