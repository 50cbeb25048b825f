#pragma once
// KTEvent: one input event of a modeler window (a button, a pointer move, a key, a drag and drop step),
// built on the stack with every field zeroed and passed by reference to the code behind the window.

#include <cstdint>

class KTObject;

class KTEvent {
public:
    enum Kind : int32_t {
        kButtonUp = 6,
        kButtonDown = 7,
        kPointerMove = 8,
        kDrag = 9,
        kKeyUp = 10,
        kKeyDown = 11,
        kDragEnter = 12,
        kDragOver = 13,
        kDragLeave = 14,
        kDrop = 15,
    };
    enum Button : int32_t { kLeftButton = 1, kRightButton = 2 };
    enum Modifier : int32_t {
        kCtrl = 0x1,
        kShift = 0x2,
        kAlt = 0x4,
        kSpace = 0x8,
        kTab = 0x10,
        kUp = 0x20,
        kDown = 0x40,
        kLeft = 0x80,
        kRight = 0x100,
        kArrows = kUp | kDown | kLeft | kRight,
    };
    enum DropKind : int32_t { kDropNothing = 0, kDropMaterial = 1, kDropModelSet = 2 };
    // Virtual-key codes the modeler tests.
    enum Key : int32_t { kKeyShift = 16, kKeyCtrl = 17, kKeyAlt = 18 };

    KTEvent() = default;
    KTEvent(int32_t eventKind, int32_t px, int32_t py, int32_t buttonMask = 0, int32_t modifierBits = 0)
        : kind(eventKind), x(px), y(py), buttons(buttonMask), modifiers(modifierBits) {}
    virtual ~KTEvent() = default;

    bool IsCtrl() const { return (modifiers & kCtrl) != 0; }
    bool IsShift() const { return (modifiers & kShift) != 0; }
    bool IsAlt() const { return (modifiers & kAlt) != 0; }
    bool IsUp() const { return (modifiers & kUp) != 0; }
    bool IsDown() const { return (modifiers & kDown) != 0; }
    bool IsLeft() const { return (modifiers & kLeft) != 0; }
    bool IsRight() const { return (modifiers & kRight) != 0; }

    int32_t kind = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t buttons = 0;
    int32_t keyCode = 0;
    int32_t modifiers = 0;
    // The dragged material or model set; not owned.
    KTObject* dropObject = nullptr;
    int32_t dropKind = 0;
    // With a dropped material: 1 puts it on every surface of the object.
    int32_t dropFlag = 0;
};
