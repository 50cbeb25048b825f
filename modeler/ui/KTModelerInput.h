#pragma once
// The input records of the modeler's windows: KTEvents built from the toolkit's mouse and key events
// with the record zeroed, the keys held polled in the order Alt, Space, Tab, Shift, Up, Down, Left,
// Right (each held arrow also writes its key code), and Ctrl and Shift taken from the event itself.

#include "modeler/KTEvent.h"

class wxKeyEvent;
class wxMouseEvent;

namespace modelerinput {

// The virtual-key code of a toolkit key code (16 Shift, 17 Ctrl, 18 Alt, 37-40 the arrows, letters
// and digits as their upper-case characters).
int VirtualKey(int toolkitKey);
// The held keys' bits (and arrow codes) added to the event.
void AddKeyPoll(KTEvent& event);
// A button or pointer event at the event's point: kind, buttons, the poll, Ctrl and Shift from the
// event (for pointer moves the buttons come from the event too, unless given).
KTEvent FromMouse(int kind, const wxMouseEvent& mouse, int buttons);
// A key event: the key code, the poll, and for a key-down Ctrl and Shift (Shift also when the key is
// Shift itself).
KTEvent FromKey(int kind, const wxKeyEvent& key);

} // namespace modelerinput
