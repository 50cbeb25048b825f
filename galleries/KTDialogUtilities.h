#pragma once
// Small helpers of the property-list pages and bars: moving the focus to a control, enabling a control
// by id and testing a label's mnemonic. Texts are UTF-8.

#include <string_view>

class wxWindow;

// Selects the whole text of a window that keeps a text selection (KT_DLGC_HASSETSEL), then gives it the
// focus. Nothing for null.
void FocusDialogControl(wxWindow* window);

// Enables or disables the control of that id below the dialog. 1 when it was disabled before, 0 when it
// was enabled or when the dialog has no such control (then nothing changes).
int EnableDialogItem(wxWindow* dialog, int id, bool enable);

// Whether the character is the text's mnemonic: the character after its first single '&' ("&&" is a
// literal ampersand), letters compared case-folded. A trailing '&' is the mnemonic of nothing.
bool IsMnemonicOf(std::string_view text, char32_t character);
bool IsMnemonicOf(const char* text, char32_t character);

// The three pens the pages draw their separators with, in the button highlight, shadow and text
// colours; null until made. CreateSystemColorPens makes them when any is missing (all three, in the
// colours the system has now); DeleteSystemColorPens frees them.
class wxPen;
extern wxPen* g_HighlightPen;
extern wxPen* g_ShadowPen;
extern wxPen* g_TextPen;
void CreateSystemColorPens();
void DeleteSystemColorPens();
