#pragma once
// Command and control ids of the shell. They are the wx ids of menu items, accelerators and controls;
// none may fall into wx's own stock range.
//
// A wx menu item takes ids below 0x7FFF only, so the framework's own commands (0xE100 to 0xE1FF: file,
// edit, application commands) are carried as 0x7E00 + their low byte. Resources name them by their own
// numbers; the loaders of menus and accelerator tables (app/AppResources.h) map them through MenuId.

#include <wx/defs.h>

#include <cstddef>

namespace cmd {

inline constexpr int kFrameworkFirst = 0xE100;
inline constexpr int kFrameworkLast = 0xE1FF;
inline constexpr int kFrameworkBase = 0x7E00;

// The wx id of a command id.
constexpr int MenuId(int id) {
    return id >= kFrameworkFirst && id <= kFrameworkLast ? kFrameworkBase + (id - kFrameworkFirst) : id;
}

// Window ids take values below 0x7FFF too: the framework's window ids (0xE800 to 0xE9FF: bars, the
// document area, panes) are carried as 0x7C00 + their offset; every other id as a command id.
inline constexpr int kWindowFirst = 0xE800;
inline constexpr int kWindowLast = 0xE9FF;
inline constexpr int kWindowBase = 0x7C00;
constexpr int WindowId(int id) {
    return id >= kWindowFirst && id <= kWindowLast ? kWindowBase + (id - kWindowFirst) : MenuId(id);
}
static_assert(WindowId(kWindowLast) < kFrameworkBase, "window ids meet the framework's command ids");

// File commands.
inline constexpr int kFileNew = MenuId(57600);
inline constexpr int kFileOpen = MenuId(57601);
inline constexpr int kFileClose = MenuId(57602);
inline constexpr int kFileSave = MenuId(57603);
inline constexpr int kFileSaveAs = MenuId(57604);
inline constexpr int kFilePrintSetup = MenuId(57606);
inline constexpr int kFileMruFirst = MenuId(57616); // the eight recent files: 57616 .. 57623
inline constexpr int kFileMruLast = MenuId(57623);
inline constexpr int kAppAbout = MenuId(57664);
inline constexpr int kAppExit = MenuId(57665);
inline constexpr int kEditUndo = MenuId(57643);
inline constexpr int kEditRedo = MenuId(57644);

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

// Scene view commands and update handlers.
inline constexpr int kResetCamera = 9238;
inline constexpr int kScaleMode = 9187;
inline constexpr int kRenderPixel = 9148;
inline constexpr int kRenderView = 9146;
inline constexpr int kRenderOption = 11002;
inline constexpr int kViewEmpty11000 = 11000;
inline constexpr int kToggleOrthographic = 10959;
inline constexpr int kZoomFit = 9094;
inline constexpr int kZoom200 = 9095;
inline constexpr int kZoom150 = 9096;
inline constexpr int kZoom100 = 9097;
inline constexpr int kZoom75 = 9098;
inline constexpr int kZoom50 = 9099;
inline constexpr int kZoom25 = 9100;
inline constexpr int kZoomCustom = 9920;
inline constexpr int kAddLight = 9157;
inline constexpr int kAddSpotLight = 9158;
// Frames the whole scene in the active view (the edit tool bar's button).
inline constexpr int kFrameScene = 9807;
// Status-bar panes of the views.
inline constexpr int kStatusZoom = 10048;
inline constexpr int kStatusUnits = 10049;
inline constexpr int kStatusSize = 10050;
inline constexpr int kStatusFrame = 10059;
inline constexpr int kStatusTime = 10060;

// Object creation, selection and conversion commands of the document.
inline constexpr int kNewCube = 9213;
inline constexpr int kNewSphere = 9182;
inline constexpr int kNewGeoSphere = 10833;
inline constexpr int kNewCone = 9183;
inline constexpr int kNewCylinder = 9219;
inline constexpr int kNewTorus = 9184;
inline constexpr int kNewPyramid = 9220;
inline constexpr int kNewPlane = 9221;
inline constexpr int kNewPolyhedron = 9214;
inline constexpr int kNewText = 9805;
inline constexpr int kNewLathe = 9185;
inline constexpr int kAxisPointLight = 9228;
inline constexpr int kAxisSpotLight = 9230;
inline constexpr int kAbovePointLight = 9229;
inline constexpr int kAboveSpotLight = 9231;
inline constexpr int kSelectAll = MenuId(57642);
inline constexpr int kBoolean = 865;
inline constexpr int kCombineOutlines = 9215;
inline constexpr int kSplitOutlines = 9216;
inline constexpr int kTextToExtrusion = 9251;
inline constexpr int kTextToCharacters = 11007;
inline constexpr int kRemoveSceneAnimation = 9129;
inline constexpr int kRemoveSelectionAnimation = 9207;
inline constexpr int kRemoveTreeAnimation = 10922;

// Every id above, for the range check below and for tests.
inline constexpr int kAll[] = {
    kFileNew,
    kFileOpen,
    kFileClose,
    kFileSave,
    kFileSaveAs,
    kFilePrintSetup,
    kFileMruFirst,
    kFileMruLast,
    kAppAbout,
    kAppExit,
    kEditUndo,
    kEditRedo,
    kEmpty9800,
    kHelp,
    kTutorialHelp,
    kHomePage,
    kTechnicalSupport,
    kManual,
    kTutorials,
    kImport3DS,
    kImportEPS,
    kImportAI,
    kPreferences,
    kHelpId,
    kResetCamera,
    kScaleMode,
    kRenderPixel,
    kRenderView,
    kRenderOption,
    kViewEmpty11000,
    kToggleOrthographic,
    kZoomFit,
    kZoom200,
    kZoom150,
    kZoom100,
    kZoom75,
    kZoom50,
    kZoom25,
    kZoomCustom,
    kAddLight,
    kAddSpotLight,
    kFrameScene,
    kStatusZoom,
    kStatusUnits,
    kStatusSize,
    kStatusFrame,
    kStatusTime,
    kNewCube,
    kNewSphere,
    kNewGeoSphere,
    kNewCone,
    kNewCylinder,
    kNewTorus,
    kNewPyramid,
    kNewPlane,
    kNewPolyhedron,
    kNewText,
    kNewLathe,
    kAxisPointLight,
    kAxisSpotLight,
    kAbovePointLight,
    kAboveSpotLight,
    kSelectAll,
    kBoolean,
    kCombineOutlines,
    kSplitOutlines,
    kTextToExtrusion,
    kTextToCharacters,
    kRemoveSceneAnimation,
    kRemoveSelectionAnimation,
    kRemoveTreeAnimation,
};

constexpr bool OutsideStockRange(const int* ids, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (ids[i] >= wxID_LOWEST && ids[i] <= wxID_HIGHEST)
            return false;
    }
    return true;
}
constexpr bool FitMenuItems(const int* ids, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (ids[i] <= 0 || ids[i] >= 0x7FFF)
            return false;
    }
    return true;
}
static_assert(OutsideStockRange(kAll, sizeof(kAll) / sizeof(kAll[0])),
              "a command id falls into wxWidgets' stock id range");
static_assert(FitMenuItems(kAll, sizeof(kAll) / sizeof(kAll[0])), "a command id does not fit a menu item");

// Edit and view commands of the document, and update handlers of the commands they share menus with.
inline constexpr int kEditCopy = MenuId(57634);
inline constexpr int kEditCut = MenuId(57635);
inline constexpr int kEditPaste = MenuId(57637);
inline constexpr int kFilePrint = MenuId(57607);
inline constexpr int kDeleteSelection = 9974;
// Edit > Delete and the Delete key.
inline constexpr int kEditClear = MenuId(57632);
inline constexpr int kDeleteDirectionalLight = 9776;
inline constexpr int kSetGroupFlag = 9795;
inline constexpr int kClearGroupFlag = 9796;
inline constexpr int kMoveToWorldOrigin = 9226;
inline constexpr int kCenterOnBounds = 9235;
inline constexpr int kResetTransform = 9828;
inline constexpr int kResetRotation = 9237;
inline constexpr int kNewFramedCamera = 9232;
inline constexpr int kNewCamera = 9233;
inline constexpr int kAnimateToggle = 9239;
inline constexpr int kMarkToggle = 788;
inline constexpr int kClearUndoHistory = 10843;
// View layouts 1 to 7, in that order.
inline constexpr int kViewLayouts[7] = {10956, 10954, 10957, 10958, 10973, 10974, 10975};
inline constexpr int kResetViews = 9810;
inline constexpr int kRegionRender = 9147;
// The four light commands in id order.
inline constexpr int kAddLights[4] = {kAxisPointLight, kAbovePointLight, kAxisSpotLight, kAboveSpotLight};
// Commands of an edit view: its standard cameras (200 + i) and framing the filtered objects.
inline constexpr int kViewStandardCamera = 200;
inline constexpr int kViewFrameFiltered = 10818;
// The web assistant's pages and its tool bar's buttons.
inline constexpr int kWebPageHome = 10892;
inline constexpr int kWebPageSupport = 10894;
inline constexpr int kWebPageCustomers = 10896;
inline constexpr int kWebPageStart = 10897;
inline constexpr int kWebPageTutorials = 10898;
inline constexpr int kWebPageHelp = 10899;
inline constexpr int kWebBack = 10877;
inline constexpr int kWebForward = 10878;
inline constexpr int kWebHome = 10924;
inline constexpr int kWebMenuButton = 10879;

// Import, object files, paste and the scene exports of the document.
inline constexpr int kImport = 9922;
inline constexpr int kSaveObject = 9203;
inline constexpr int kSaveSceneSet = 10942;
inline constexpr int kExport3DSScene = 10946;
inline constexpr int kExport3DSSelection = 10951;
inline constexpr int kExportPapervisionScene = 10992;
inline constexpr int kExportPapervisionSelection = 10993;
inline constexpr int kExportSpinScene = 11014;
inline constexpr int kExportSpinSelection = 11015;
inline constexpr int kExportXaml = 9053;
inline constexpr int kCopySceneAsXaml = 10936;

inline constexpr int kEditCommands[] = {
    kEditCopy,           kEditCut,           kEditPaste,         kSelectAll,      kFilePrint,
    kDeleteSelection,    kEditClear,         kDeleteDirectionalLight, kSetGroupFlag, kClearGroupFlag,     kMoveToWorldOrigin,
    kCenterOnBounds,     kResetTransform,    kResetRotation,     kNewFramedCamera,    kNewCamera,
    kAnimateToggle,      kMarkToggle,        kClearUndoHistory,  10956,               10954,
    10957,               10958,              10973,              10974,               10975,
    kResetViews,         kRegionRender,      kBoolean,       kRemoveSceneAnimation,     kRemoveSelectionAnimation,
    kRemoveTreeAnimation, kSaveObject, kSaveSceneSet, kCombineOutlines, kSplitOutlines,
    9228,                9229,               9230,               9231,                kTextToExtrusion,
    kTextToCharacters,   kNewText,           10951,              10993,               11015,
    kCopySceneAsXaml,       kViewStandardCamera, kViewFrameFiltered, kWebPageHome,       kWebPageSupport,
    kWebPageCustomers,   kWebPageStart,      kWebPageTutorials,  kWebPageHelp,        kWebBack,
    kWebForward,         kWebHome,           kWebMenuButton,
};
static_assert(OutsideStockRange(kEditCommands, sizeof(kEditCommands) / sizeof(kEditCommands[0])),
              "an edit command id falls into wxWidgets' stock id range");
static_assert(FitMenuItems(kEditCommands, sizeof(kEditCommands) / sizeof(kEditCommands[0])),
              "an edit command id does not fit a menu item");
inline constexpr int kImportExportIds[] = {
    kImport,           kSaveObject,        kSaveSceneSet,
    kEditPaste,        kResetViews,        kExport3DSScene,
    kExport3DSSelection, kExportPapervisionScene, kExportPapervisionSelection,
    kExportSpinScene,  kExportSpinSelection, kExportXaml,
    kCopySceneAsXaml,
};
static_assert(OutsideStockRange(kImportExportIds, sizeof(kImportExportIds) / sizeof(kImportExportIds[0])),
              "a command id falls into wxWidgets' stock id range");
static_assert(FitMenuItems(kImportExportIds, sizeof(kImportExportIds) / sizeof(kImportExportIds[0])),
              "a command id does not fit a menu item");

// The animation time line and tool bar, the key-frame menu and dialog, and the animation reel.
inline constexpr int kTimeLine = 9005;
inline constexpr int kPlayStop = 9006;
inline constexpr int kPlayStart = 9007;
inline constexpr int kGoToStart = 9009;
inline constexpr int kGoToEnd = 9010;
inline constexpr int kNextFrame = 9013;
inline constexpr int kPreviousFrame = 9014;
inline constexpr int kLoopMode = 9188;
inline constexpr int kFrameRateBox = 9195;
inline constexpr int kFrameRateSpin = 9196;
inline constexpr int kTimeLineHScroll = 9197;
inline constexpr int kTimeLineVScroll = 9198;
inline constexpr int kDeleteAllKeys = 9139;
inline constexpr int kKeyToCurrentFrame = 9140;
inline constexpr int kDeleteKey = 9141;
inline constexpr int kKeySpline = 9142;
inline constexpr int kKeyProperties = 9192;
inline constexpr int kCopyKey = 9240;
inline constexpr int kPasteKey = 9241;
inline constexpr int kInsertKey = 10982;
inline constexpr int kAnimationReel = 9104;
inline constexpr int kReelScrollBar = 10484;
inline constexpr int kReelTotals = 1136;
inline constexpr int kTimeLineIds[] = {
    kTimeLine,      kPlayStop,       kPlayStart,      kGoToStart,      kGoToEnd,       kNextFrame,
    kPreviousFrame, kLoopMode,       kFrameRateBox,   kFrameRateSpin,  kTimeLineHScroll, kTimeLineVScroll,
    kDeleteAllKeys, kKeyToCurrentFrame, kDeleteKey,   kKeySpline,      kKeyProperties, kCopyKey,
    kPasteKey,      kInsertKey,      kAnimationReel,  kReelScrollBar,  kReelTotals,
};
static_assert(OutsideStockRange(kTimeLineIds, sizeof(kTimeLineIds) / sizeof(kTimeLineIds[0])),
              "a time line id falls into wxWidgets' stock id range");
static_assert(FitMenuItems(kTimeLineIds, sizeof(kTimeLineIds) / sizeof(kTimeLineIds[0])),
              "a time line id does not fit a menu item");
// The path editor's commands and controls.
inline constexpr int kToggleTransformBox = 8925;
inline constexpr int kTogglePointProperties = 9102;
inline constexpr int kEditorZoom800 = 9088;
inline constexpr int kEditorZoom400 = 9086;
inline constexpr int kEditorZoom200 = 9031;
inline constexpr int kEditorZoom150 = 9032;
inline constexpr int kEditorZoom100 = 9033;
inline constexpr int kEditorZoom75 = 9034;
inline constexpr int kEditorZoom50 = 9035;
inline constexpr int kEditorZoom25 = 9085;
inline constexpr int kEditorZoom12 = 10988;
inline constexpr int kEditorZoomIn = 10983;
inline constexpr int kEditorZoomOut = 10984;
inline constexpr int kPathEditorIds[] = {
    kToggleTransformBox, kTogglePointProperties, kEditorZoom800, kEditorZoom400, kEditorZoom200,
    kEditorZoom150,      kEditorZoom100,         kEditorZoom75,  kEditorZoom50,  kEditorZoom25,
    kEditorZoom12,       kEditorZoomIn,          kEditorZoomOut,
};
static_assert(OutsideStockRange(kPathEditorIds, sizeof(kPathEditorIds) / sizeof(kPathEditorIds[0])),
              "a path editor command id falls into wxWidgets' stock id range");
static_assert(FitMenuItems(kPathEditorIds, sizeof(kPathEditorIds) / sizeof(kPathEditorIds[0])),
              "a path editor command id does not fit a menu item");
// The trackball and lighting tool bars: constraint buttons, the angle step and its menu, the menu
// button, and the trackball's and the ball's control ids.
inline constexpr int kTrackballAboutY = 9174;
inline constexpr int kTrackballAboutX = 9175;
inline constexpr int kTrackballAboutZ = 9176;
inline constexpr int kTrackballStep = 9189;
inline constexpr int kTrackballStepFirst = 9159; // 0, 5, 10, 15, 22.5, 30, 45, 60, 90 degrees: 9159 .. 9167
inline constexpr int kTrackballStepLast = 9167;
inline constexpr int kTrackballMenuButton = 10941;
inline constexpr int kObjectTrackballControl = 9794;
inline constexpr int kLightingBallControl = 9797;
inline constexpr int kTrackballBarIds[] = {
    kTrackballAboutY,     kTrackballAboutX,        kTrackballAboutZ,     kTrackballStep,
    kTrackballStepFirst,  kTrackballStepLast,      kTrackballMenuButton, kObjectTrackballControl,
    kLightingBallControl,
};
static_assert(OutsideStockRange(kTrackballBarIds, sizeof(kTrackballBarIds) / sizeof(kTrackballBarIds[0])),
              "a trackball bar id falls into wxWidgets' stock id range");
static_assert(FitMenuItems(kTrackballBarIds, sizeof(kTrackballBarIds) / sizeof(kTrackballBarIds[0])),
              "a trackball bar id does not fit a menu item");
// The preview-and-export bars: the view's commands from the settings pages (scale, export type, KLVT
// option), the property bar's mode buttons, the tool bar's buttons, its reel and its file-size command.
inline constexpr int kPreviewBarIds[] = {
    1134, 1135, 9201, 9243, 9244, 9093, 9217, 9209, 9065, 9218,
    9007, 9006, 9009, 9014, 9013, 9010, 9210, 9104, 1136,
};
static_assert(OutsideStockRange(kPreviewBarIds, sizeof(kPreviewBarIds) / sizeof(kPreviewBarIds[0])),
              "a preview bar id falls into wxWidgets' stock id range");
static_assert(FitMenuItems(kPreviewBarIds, sizeof(kPreviewBarIds) / sizeof(kPreviewBarIds[0])),
              "a preview bar id does not fit a menu item");

// The preview-and-export view's commands beyond its bars' buttons: render the current frame, the two
// commands without an action, and the framework's window commands it disables while it works.
inline constexpr int kPreviewCurrentFrame = 9180;
inline constexpr int kPreviewNoAction = 9064;
inline constexpr int kPreviewNoActionSecond = 12321;
inline constexpr int kPreviewBusyDisabled = 9258;
inline constexpr int kWindowCommandFirst = MenuId(57648);
inline constexpr int kWindowCommandLast = MenuId(57663);
inline constexpr int kPreviewViewIds[] = {
    kPreviewCurrentFrame, kPreviewNoAction, kPreviewNoActionSecond, kPreviewBusyDisabled,
    kWindowCommandFirst,  kWindowCommandLast,
};
static_assert(OutsideStockRange(kPreviewViewIds, sizeof(kPreviewViewIds) / sizeof(kPreviewViewIds[0])),
              "a preview view id falls into wxWidgets' stock id range");
static_assert(FitMenuItems(kPreviewViewIds, sizeof(kPreviewViewIds) / sizeof(kPreviewViewIds[0])),
              "a preview view id does not fit a menu item");

} // namespace cmd
