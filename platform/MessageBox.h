#pragma once
// The program's message boxes, its beep and its drag starts each go through one function. The
// application installs handlers that show a real dialog, ring the bell and run the desktop's drag;
// tests install ones that record and answer them. Without a handler a box's text goes to the standard
// error stream and the default answer is returned, a beep does nothing and a drag ends with no effect.
// Styles and answers keep the values the program's message boxes have always had.

#include <functional>
#include <string>

namespace platform {

enum MessageBoxStyle : unsigned {
    kMessageOk = 0x0,
    kMessageOkCancel = 0x1,
    kMessageYesNoCancel = 0x3,
    kMessageYesNo = 0x4,
    kMessageButtonMask = 0xF,
    kMessageIconError = 0x10,
    kMessageIconQuestion = 0x20,
    kMessageIconWarning = 0x30,
    kMessageIconInformation = 0x40,
    kMessageIconMask = 0xF0,
};
enum MessageBoxAnswer : int { kAnswerOk = 1, kAnswerCancel = 2, kAnswerYes = 6, kAnswerNo = 7 };

using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned style)>;

// Returns the handler that was installed before (empty for none).
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style);
// The answer a box of that style gives when nobody is there to answer it: OK or Yes.
int DefaultMessageBoxAnswer(unsigned style);

// The beep of a refused action; the program has no other.
using BeepHandler = std::function<void()>;
BeepHandler SetBeepHandler(BeepHandler handler);
void Beep();

// Drag effects, as a set of bits.
enum DragEffect : unsigned { kDragNone = 0, kDragCopy = 1, kDragMove = 2, kDragLink = 4 };

// dataObject is the data the drag carries (the application's handler takes a wxDataObject*);
// sourceWindow the window the drag starts from (a wxWindow*, or null for the one that holds the
// mouse). The handler answers the effect the drop ended with: one bit of allowedEffects, or 0.
using DragHandler = std::function<unsigned(unsigned allowedEffects, void* dataObject, void* sourceWindow)>;
DragHandler SetDragHandler(DragHandler handler);
unsigned StartDrag(unsigned allowedEffects, void* dataObject, void* sourceWindow = nullptr);

} // namespace platform
