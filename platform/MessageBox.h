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

// Icon codes of a box made from one of the program's own layouts.
enum MessageBoxIconCode : unsigned {
    kIconCodeNone = 16, // the text-only layout
    kIconCodeError = 32,
    kIconCodeQuestion = 48,
    kIconCodeWarning = 64,
    kIconCodeInformation = 80,
};

// One box. Without a template id it is a standard box and style holds MessageBoxStyle bits; with
// one it is the layout of that id and style holds its icon code (other codes: the layout's own icon).
struct MessageBoxRequest {
    std::string text;
    std::string caption;
    unsigned style = 0;
    int templateId = 0;
    bool showCheckBox = false; // the layout's "do not show again" box stays
    void* parent = nullptr;    // a wxWindow*, or null
};
struct MessageBoxResult {
    int answer = 0;       // the id of the button that ended the box
    bool checked = false; // the check box was ticked when it ended
};

// Every box goes to one installed handler: a handler installed in either form answers both kinds, and
// a handler handed back by either setter keeps its own form when it is installed again. A handler of
// the plain form sees a template box as a box with OK and the style of its icon code, never ticked.
using MessageBoxRequestHandler = std::function<MessageBoxResult(const MessageBoxRequest& request)>;
MessageBoxRequestHandler SetMessageBoxRequestHandler(MessageBoxRequestHandler handler);
MessageBoxResult ShowMessageBox(const MessageBoxRequest& request);
// The standard style of an icon code: OK with the icon.
unsigned IconCodeStyle(unsigned iconCode);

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
