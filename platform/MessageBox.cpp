/*
 * Routes message boxes, beeps and drag starts to handlers installed at run time, with a fallback
 * for each when none is installed. Message boxes have two handler forms but one slot,
 * g_messageBoxHandler, which holds the request form; adapters convert a plain handler on its way
 * in and a request handler on its way out. Setters and callers share g_mutex, which covers the
 * swap or copy of a handler but not its call.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {

namespace {
std::mutex g_mutex;
MessageBoxRequestHandler g_messageBoxHandler;
BeepHandler g_beepHandler;
DragHandler g_dragHandler;

template <typename Handler> Handler Exchange(Handler& installed, Handler handler) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return std::exchange(installed, std::move(handler));
}

// Returns a copy, so the handler runs with the mutex free: it can open another box or replace
// itself without a deadlock, and the copy lives until the call ends.
template <typename Handler> Handler Current(const Handler& installed) {
    std::lock_guard<std::mutex> lock(g_mutex);
    return installed;
}
// A plain handler installed as the one handler, and the one handler handed back in the plain form.
struct PlainHandlerAdapter {
    MessageBoxHandler plain;
    MessageBoxResult operator()(const MessageBoxRequest& request) const {
        // With a template id, style is an icon code: 64 then means a warning and becomes 0x30,
        // whereas read as style bits 64 is 0x40, the information icon.
        const unsigned style = request.templateId != 0 ? IconCodeStyle(request.style) : request.style;
        return {plain(request.text, request.caption, style), false};
    }
};

// templateId stays 0, so the wrapped handler sees a standard box. The plain form has no place for
// the checked flag, which is dropped.
struct RequestHandlerAdapter {
    MessageBoxRequestHandler handler;
    int operator()(const std::string& text, const std::string& caption, unsigned style) const {
        MessageBoxRequest request;
        request.text = text;
        request.caption = caption;
        request.style = style;
        return handler(request).answer;
    }
};

MessageBoxResult DefaultAnswer(const MessageBoxRequest& request) {
    std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
    const unsigned style = request.templateId != 0 ? IconCodeStyle(request.style) : request.style;
    return {DefaultMessageBoxAnswer(style), false};
}

} // namespace

unsigned IconCodeStyle(unsigned iconCode) {
    switch (iconCode) {
    case kIconCodeError:
        return kMessageOk | kMessageIconError;
    case kIconCodeQuestion:
        return kMessageOk | kMessageIconQuestion;
    case kIconCodeWarning:
        return kMessageOk | kMessageIconWarning;
    case kIconCodeInformation:
        return kMessageOk | kMessageIconInformation;
    default:
        return kMessageOk;
    }
}

MessageBoxRequestHandler SetMessageBoxRequestHandler(MessageBoxRequestHandler handler) {
    return Exchange(g_messageBoxHandler, std::move(handler));
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxRequestHandler installed;
    // A request handler that was handed back in plain form is unwrapped here, so saving and
    // restoring handlers adds no layer each time and template requests reach it whole. An empty
    // handler leaves installed empty, which brings back the default answers.
    if (const RequestHandlerAdapter* adapter = handler.target<RequestHandlerAdapter>())
        installed = adapter->handler;
    else if (handler)
        installed = PlainHandlerAdapter{std::move(handler)};
    MessageBoxRequestHandler previous = Exchange(g_messageBoxHandler, std::move(installed));
    if (!previous)
        return {};
    if (const PlainHandlerAdapter* adapter = previous.target<PlainHandlerAdapter>())
        return adapter->plain;
    return RequestHandlerAdapter{std::move(previous)};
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
    MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.style = style;
    return ShowMessageBox(request).answer;
}

MessageBoxResult ShowMessageBox(const MessageBoxRequest& request) {
    if (const MessageBoxRequestHandler handler = Current(g_messageBoxHandler))
        return handler(request);
    return DefaultAnswer(request);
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
    // With copy and move allowed (3), an answer of 2 passes, while 4 (link) becomes kDragNone.
    const unsigned effect = handler(allowedEffects, dataObject, sourceWindow);
    // An effect the caller did not allow would make it act on a drop it never offered.
    return (effect & allowedEffects) == effect ? effect : kDragNone;
}

} // namespace platform
