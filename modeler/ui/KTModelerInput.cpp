/*
 * Turns wx mouse and key events into KTEvent records. FromMouse and FromKey fill in the event's
 * own data, call AddKeyPoll for the keys held at that moment, then add modifiers from the event.
 */
#include "modeler/ui/KTModelerInput.h"

#include <wx/event.h>
#include <wx/utils.h>

namespace modelerinput {

int VirtualKey(int key) {
    switch (key) {
    case WXK_SHIFT:
        return KTEvent::kKeyShift;
    case WXK_CONTROL:
        return KTEvent::kKeyCtrl;
    case WXK_ALT:
        return KTEvent::kKeyAlt;
    case WXK_LEFT:
        return 37;
    case WXK_UP:
        return 38;
    case WXK_RIGHT:
        return 39;
    case WXK_DOWN:
        return 40;
    case WXK_BACK:
        return 8;
    case WXK_TAB:
        return 9;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        return 13;
    case WXK_ESCAPE:
        return 27;
    case WXK_SPACE:
        return 32;
    case WXK_DELETE:
        return 46;
    default:
        break;
    }
    // Lower-case letters share the upper-case code: 'a' gives 97 - 97 + 65 = 65. Other keys pass
    // unchanged.
    if (key >= 'a' && key <= 'z')
        return key - 'a' + 'A';
    return key;
}

void AddKeyPoll(KTEvent& e) {
    static const struct {
        wxKeyCode key;
        int bit;
        int code;
    } keys[] = {
        {WXK_ALT, KTEvent::kAlt, 0},     {WXK_SPACE, KTEvent::kSpace, 0},  {WXK_TAB, KTEvent::kTab, 0},
        {WXK_SHIFT, KTEvent::kShift, 0}, {WXK_UP, KTEvent::kUp, 38},       {WXK_DOWN, KTEvent::kDown, 40},
        {WXK_LEFT, KTEvent::kLeft, 37},  {WXK_RIGHT, KTEvent::kRight, 39},
    };
    // Bits accumulate, but keyCode keeps the last held arrow in table order: Up with Right sets
    // both bits and leaves 39.
    for (const auto& k : keys)
        if (wxGetKeyState(k.key)) {
            e.modifiers |= k.bit;
            if (k.code)
                e.keyCode = k.code;
        }
}

KTEvent FromMouse(int kind, const wxMouseEvent& mouse, int buttons) {
    KTEvent e;
    e.kind = kind;
    e.x = mouse.GetX();
    e.y = mouse.GetY();
    e.buttons = buttons;
    // For moves and drags the buttons argument is ignored in favour of the buttons actually down.
    if (kind == KTEvent::kPointerMove || kind == KTEvent::kDrag)
        e.buttons = (mouse.LeftIsDown() ? KTEvent::kLeftButton : 0) |
                    (mouse.RightIsDown() ? KTEvent::kRightButton : 0);
    AddKeyPoll(e);
    // Ctrl is not in the polled table, so the event is its only source.
    if (mouse.ControlDown())
        e.modifiers |= KTEvent::kCtrl;
    if (mouse.ShiftDown())
        e.modifiers |= KTEvent::kShift;
    return e;
}

KTEvent FromKey(int kind, const wxKeyEvent& key) {
    KTEvent e;
    e.kind = kind;
    e.keyCode = VirtualKey(key.GetKeyCode());
    // Saved because the poll may overwrite it: pressing A with Left held keeps 65 and still sets
    // the Left bit.
    const int code = e.keyCode;
    AddKeyPoll(e);
    // The key itself wins over a held arrow.
    e.keyCode = code;
    if (kind == KTEvent::kKeyDown) {
        if (key.ControlDown())
            e.modifiers |= KTEvent::kCtrl;
        if (key.ShiftDown() || code == KTEvent::kKeyShift)
            e.modifiers |= KTEvent::kShift;
    }
    return e;
}

} // namespace modelerinput
