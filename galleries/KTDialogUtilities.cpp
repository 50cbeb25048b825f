/*
 * Works on wxWidgets controls through their ids, their text and the system colours. The lookup by
 * id walks the window tree depth first, and the mnemonic test decodes the label one UTF-8
 * character at a time, so letters outside ASCII work too. The three separator pens are shared
 * globals, null until they are created and null again once deleted.
 */
#include "galleries/KTDialogUtilities.h"

#include "pages/KTControls.h"

#include <glib.h>
#include <wx/pen.h>
#include <wx/settings.h>
#include <wx/textentry.h>
#include <wx/window.h>

namespace {

// The first control of that id below the window, not looking into other top-level windows.
wxWindow* FindItem(wxWindow* window, int id) {
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        if (child->GetId() == id)
            return child;
        // A child's own subtree is searched before its next sibling, so with duplicate ids the
        // first in depth-first order wins.
        if (wxWindow* found = FindItem(child, id))
            return found;
    }
    return nullptr;
}

// The character at the front of the text and its length in bytes; a byte that starts no valid UTF-8
// character is a character of its own.
gunichar NextCharacter(std::string_view text, size_t* length) {
    const gunichar c = g_utf8_get_char_validated(text.data(), gssize(text.size()));
    // GLib returns -1 for an invalid sequence and -2 for one cut short; both advance by one byte,
    // so the scan cannot stall.
    if (c == gunichar(-1) || c == gunichar(-2)) {
        *length = 1;
        return gunichar(static_cast<unsigned char>(text[0]));
    }
    *length = size_t(g_utf8_next_char(text.data()) - text.data());
    return c;
}

} // namespace

void FocusDialogControl(wxWindow* window) {
    if (window == nullptr)
        return;
    if (GetDialogCode(window) & KT_DLGC_HASSETSEL) {
        if (auto* entry = dynamic_cast<wxTextEntry*>(window))
            entry->SelectAll();
    }
    window->SetFocus();
}

int EnableDialogItem(wxWindow* dialog, int id, bool enable) {
    wxWindow* item = dialog != nullptr ? FindItem(dialog, id) : nullptr;
    if (item == nullptr)
        return 0;
    // IsThisEnabled reads the control's own flag, so one greyed only through a disabled parent
    // counts as enabled.
    const bool wasDisabled = !item->IsThisEnabled();
    item->Enable(enable);
    return wasDisabled ? 1 : 0;
}

bool IsMnemonicOf(std::string_view text, char32_t character) {
    const gunichar wanted = g_unichar_tolower(gunichar(character));
    size_t at = 0;
    while (at < text.size()) {
        size_t length = 0;
        const gunichar c = NextCharacter(text.substr(at), &length);
        at += length;
        if (c != '&')
            continue;
        if (at >= text.size())
            return false;
        // In "A && &B" the doubled ampersand is skipped as a pair, then the single one makes B the
        // mnemonic.
        if (text[at] == '&') {
            ++at;
            continue;
        }
        const gunichar mnemonic = NextCharacter(text.substr(at), &length);
        return g_unichar_tolower(mnemonic) == wanted;
    }
    return false;
}

bool IsMnemonicOf(const char* text, char32_t character) {
    return text != nullptr && IsMnemonicOf(std::string_view(text), character);
}

wxPen* g_HighlightPen = nullptr;
wxPen* g_ShadowPen = nullptr;
wxPen* g_TextPen = nullptr;

void CreateSystemColorPens() {
    if (g_HighlightPen != nullptr && g_ShadowPen != nullptr && g_TextPen != nullptr)
        return;
    // Frees whichever pens exist, so that a partial set is not leaked when all three are replaced.
    DeleteSystemColorPens();
    g_HighlightPen = new wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT), 0);
    g_ShadowPen = new wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW), 0);
    g_TextPen = new wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT), 0);
}

void DeleteSystemColorPens() {
    for (wxPen** pen : {&g_HighlightPen, &g_ShadowPen, &g_TextPen}) {
        delete *pen;
        *pen = nullptr;
    }
}
