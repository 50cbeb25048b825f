#pragma once
// The editors' shared back buffer: one screen-sized bitmap in a memory device context, made once the
// main window exists and re-made when the screen size changed. The editor views and the time line
// paint into it and copy the part they need to their window.

class wxMemoryDC;

// Makes the buffer (or keeps it while the screen size is the same); false without a main window.
bool UpdateScreenBackBuffer();
// Frees the buffer; true.
bool ReleaseScreenBackBuffer();
// The buffer's device context; null while there is none.
wxMemoryDC* GetScreenBackBuffer();
