#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {

namespace {
std::mutex g_mutex;
MessageBoxHandler g_messageBoxHandler;
BeepHandler g_beepHandler;
DragHandler g_dragHandler;

template <typename Handler> Handler Exchange(Handler& installed, Handler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return std::exchange(installed, std::move(handler));
}

template <typename Handler> Handler Current(const Handler& installed) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return installed;
}
} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    return Exchange(g_messageBoxHandler, std::move(handler));
}

int DefaultMessageBoxAnswer(unsigned style) {
    switch (style & kMessageButtonMask) {
    case kMessageYesNo:
    case kMessageYesNoCancel:
        return kAnswerYes;
    default:
        return kAnswerOk;
    }
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned style) {
    if (const MessageBoxHandler handler = Current(g_messageBoxHandler))
        return handler(text, caption, style);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return DefaultMessageBoxAnswer(style);
}

BeepHandler SetBeepHandler(BeepHandler handler) {
    return Exchange(g_beepHandler, std::move(handler));
}

void Beep() {
    if (const BeepHandler handler = Current(g_beepHandler))
        handler();
}

DragHandler SetDragHandler(DragHandler handler) {
    return Exchange(g_dragHandler, std::move(handler));
}

unsigned StartDrag(unsigned allowedEffects, void* dataObject, void* sourceWindow) {
    const DragHandler handler = Current(g_dragHandler);
    if (!handler || allowedEffects == kDragNone)
        return kDragNone;
    const unsigned effect = handler(allowedEffects, dataObject, sourceWindow);
    // An effect the caller did not allow would make it act on a drop it never offered.
    return (effect & allowedEffects) == effect ? effect : kDragNone;
}

} // namespace platform
