#pragma once
// The screen back buffer: one program-wide bitmap of the primary display's size in a memory device
// context, shared by the editor views and the time line, which paint into it and copy it to their
// window in one transfer. The start-up makes it once the main window exists; an editor view's size
// handler makes it again when the screen size changed; the main window's closing releases it.

class wxMemoryDC;
class wxSize;

// Makes the buffer for the current screen size (nothing when it is already of that size); false
// without a main window, which leaves no buffer.
bool UpdateScreenBackBuffer();
// Frees the buffer; true.
bool ReleaseScreenBackBuffer();
// The buffer's device context; null while there is none.
wxMemoryDC* GetScreenBackBuffer();
// The screen size the buffer was made for (0 x 0 without one).
wxSize GetScreenBackBufferSize();
// The screen size as the views read it: the primary display's, unless a test set another (0 x 0
// clears it).
wxSize GetScreenSize();
void SetScreenSizeForTesting(const wxSize& size);
