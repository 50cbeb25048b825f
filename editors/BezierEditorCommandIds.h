#pragma once
// The bezier editors' command and control ids (the wx ids of their menu items, tool bar buttons and
// the sides box), beside the shell's in app/CommandIds.h.

#include "app/CommandIds.h"

namespace cmd {

// The bezier editors' commands: edit modes, points and paths, tangents, undo and redo, the
// clipboard, the background image, the shapes and the sides box of the bezier tool bar.
inline constexpr int kSelectMode = 9018;
inline constexpr int kAddPointsMode = 9076;
inline constexpr int kZoomMode = 9078;
inline constexpr int kNewSubpath = 888;
inline constexpr int kPastePath = 10875;
inline constexpr int kCopyPath = 10874;
inline constexpr int kPastePathInPlace = 10876;
inline constexpr int kSelectAllPoints = 9103;
inline constexpr int kDeletePoints = 9030;
inline constexpr int kDeleteAllPoints = 10873;
inline constexpr int kClosePath = 9077;
inline constexpr int kTangentSmooth = 9079;
inline constexpr int kTangentCorner = 9080;
inline constexpr int kTangentHandles = 9081;
inline constexpr int kEditorUndo = 9036;
inline constexpr int kEditorRedo = 10940;
inline constexpr int kBackgroundImage = 11010;
inline constexpr int kEditorHandled = 886;
inline constexpr int kShapeCircle = 9245;
inline constexpr int kShapeRoundedRect = 9246;
inline constexpr int kShapeStar = 9247;
inline constexpr int kShapeCross = 9248;
inline constexpr int kShapeArrow = 9249;
inline constexpr int kShapePolygon = 9250;
inline constexpr int kSidesBox = 99;
inline constexpr int kBezierEditorIds[] = {
    kSelectMode,     kAddPointsMode, kZoomMode,       kNewSubpath,     kPastePath,      kCopyPath,
    kPastePathInPlace, kSelectAllPoints, kDeletePoints, kDeleteAllPoints, kClosePath,  kTangentSmooth,
    kTangentCorner,  kTangentHandles, kEditorUndo,    kEditorRedo,     kBackgroundImage, kEditorHandled,
    kShapeCircle,    kShapeRoundedRect, kShapeStar,   kShapeCross,     kShapeArrow,     kShapePolygon,
    kSidesBox,
};
static_assert(OutsideStockRange(kBezierEditorIds, sizeof(kBezierEditorIds) / sizeof(kBezierEditorIds[0])),
              "a bezier editor id falls into wxWidgets' stock id range");
static_assert(FitMenuItems(kBezierEditorIds, sizeof(kBezierEditorIds) / sizeof(kBezierEditorIds[0])),
              "a bezier editor id does not fit a menu item");

} // namespace cmd
