/*
 * Adds behaviour to existing wx controls by pushing an event handler onto each window, so the
 * handler sees that window's events first. KTBoundControl keeps that link and must leave the chain
 * before either side is destroyed, which its destructor and OnDestroy see to. Derived classes bind
 * handlers on themselves, then call Skip to let the native control carry on, or leave it out to
 * swallow the event. Owners hear of returns, focus loss, text changes and slider drags through
 * Notify, which sends KT_EVT_NOTIFY. GetDialogCode works from the window's side, walking its
 * handler chain to find the bound control and add its bits.
 */
#include "pages/KTControls.h"

#include "platform/MessageBox.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

wxDEFINE_EVENT(KT_EVT_NOTIFY, wxCommandEvent);

namespace {

// The chain starts at the handler pushed last and ends at the window, itself a wxEvtHandler, so
// the walk stops there. If two bound controls sit on one window, the one pushed last is found.
KTBoundControl* FindBoundControl(wxWindow* window) {
    for (wxEvtHandler* handler = window->GetEventHandler(); handler != nullptr && handler != window;
         handler = handler->GetNextHandler()) {
        if (auto* control = dynamic_cast<KTBoundControl*>(handler))
            return control;
    }
    return nullptr;
}

unsigned DefaultDialogCode(wxWindow* window) {
    if (dynamic_cast<wxTextCtrl*>(window) != nullptr)
        return KT_DLGC_WANTCHARS | KT_DLGC_HASSETSEL | KT_DLGC_WANTARROWS;
    if (dynamic_cast<wxRadioButton*>(window) != nullptr)
        return KT_DLGC_BUTTON | KT_DLGC_RADIOBUTTON;
    if (dynamic_cast<wxCheckBox*>(window) != nullptr || dynamic_cast<wxToggleButton*>(window) != nullptr)
        return KT_DLGC_BUTTON;
    if (auto* button = dynamic_cast<wxButton*>(window)) {
        // The default item belongs to the top-level window and can change at run time, so it is
        // looked up on each call.
        auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(button));
        const bool isDefault = top != nullptr && top->GetDefaultItem() == button;
        return KT_DLGC_BUTTON | (isDefault ? KT_DLGC_DEFPUSHBUTTON : KT_DLGC_UNDEFPUSHBUTTON);
    }
    if (dynamic_cast<wxStaticText*>(window) != nullptr)
        return KT_DLGC_STATIC;
    if (dynamic_cast<wxListBox*>(window) != nullptr || dynamic_cast<wxChoice*>(window) != nullptr ||
        dynamic_cast<wxComboBox*>(window) != nullptr)
        return KT_DLGC_WANTARROWS | KT_DLGC_WANTCHARS;
    if (dynamic_cast<wxSlider*>(window) != nullptr)
        return KT_DLGC_WANTARROWS;
    return 0;
}

} // namespace

unsigned GetDialogCode(wxWindow* window) {
    if (window == nullptr)
        return 0;
    unsigned code = DefaultDialogCode(window);
    // A bound control can only add bits to those of its window's class. A text control under a
    // KTEdit with a nonzero tab flag gets KT_DLGC_WANTTAB on top of its three standard bits.
    if (KTBoundControl* control = FindBoundControl(window))
        code |= control->AddedDialogCode();
    return code;
}

// Packs buttons and modifiers into one bit mask: left button with Shift gives 0x1 | 0x4 = 0x5.
int MouseKeyFlags(const wxMouseEvent& event) {
    int flags = 0;
    if (event.LeftIsDown())
        flags |= 0x1;
    if (event.RightIsDown())
        flags |= 0x2;
    if (event.ShiftDown())
        flags |= 0x4;
    if (event.ControlDown())
        flags |= 0x8;
    if (event.MiddleIsDown())
        flags |= 0x10;
    return flags;
}

// ---- KTBoundControl ----

KTBoundControl::KTBoundControl(wxWindow* parent, int id) : m_parent(parent), m_id(id) {
    // With a null parent the object stays unbound until Attach is called.
    if (parent != nullptr)
        Attach(parent->FindWindow(id));
}

KTBoundControl::~KTBoundControl() {
    Detach();
}

// Binds once: while a window is attached, further calls do nothing. A null window raises the wx
// check and leaves the object unbound.
void KTBoundControl::Attach(wxWindow* window) {
    wxCHECK_RET(window != nullptr, "a bound control's item must exist");
    if (m_window != nullptr)
        return;
    m_window = window;
    if (m_parent.get() == nullptr)
        m_parent = window->GetParent();
    // The window does not own the pushed handler, so whoever created this object still has to
    // destroy it.
    window->PushEventHandler(this);
    Bind(wxEVT_DESTROY, &KTBoundControl::OnDestroy, this);
}

// May be called repeatedly, since m_window is null once unbound. RemoveEventHandler takes this
// handler out wherever it sits in the chain, even below later ones, and does not delete it.
void KTBoundControl::Detach() {
    if (m_window == nullptr)
        return;
    m_window->RemoveEventHandler(this);
    m_window = nullptr;
}

void KTBoundControl::OnDestroy(wxWindowDestroyEvent& event) {
    // Destroy events are command events and travel up from child windows, so one that belongs to a
    // child must pass through without unbinding.
    if (event.GetEventObject() != m_window) {
        event.Skip();
        return;
    }
    // The window goes first: unbind, then let the window and its other handlers see the event.
    wxWindow* window = m_window;
    // Detach clears m_window, hence the local copy. It also cuts the link to the next handler, so
    // Skip could not carry the event onward; it is sent again through the window's remaining chain
    // instead.
    Detach();
    window->GetEventHandler()->SafelyProcessEvent(event);
}

// An explicit owner wins, then the window's real parent, then the parent given at construction.
// The last two can differ because FindWindow also searches nested panels. The result may be null.
wxWindow* KTBoundControl::GetOwner() const {
    if (m_owner.get() != nullptr)
        return m_owner.get();
    if (m_window != nullptr && m_window->GetParent() != nullptr)
        return m_window->GetParent();
    return m_parent.get();
}

// Runs the owner's handlers before returning, so callers must set their state first. The event
// carries m_id as its id and the code as its int; with no owner the notice is dropped.
void KTBoundControl::Notify(int code) {
    wxWindow* owner = GetOwner();
    if (owner == nullptr)
        return;
    wxCommandEvent event(KT_EVT_NOTIFY, m_id);
    event.SetInt(code);
    event.SetEventObject(m_window);
    owner->GetEventHandler()->SafelyProcessEvent(event);
}

// Returns true once the key has been sent to the parent, whether or not the parent handled it. The
// copy names the parent as its source, while the original event stays unchanged for the caller.
bool KTBoundControl::RouteTabAndShift(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key != WXK_TAB && key != WXK_SHIFT)
        return false;
    wxWindow* parent = m_parent.get();
    if (parent == nullptr)
        return false;
    wxKeyEvent routed(event);
    routed.SetEventObject(parent);
    routed.SetId(parent->GetId());
    parent->GetEventHandler()->SafelyProcessEvent(routed);
    return true;
}

// ---- Tab routing ----

KTTabRoutingControl::KTTabRoutingControl(wxWindow* parent, int id, int tabFlag)
    : KTBoundControl(parent, id), m_tabFlag(tabFlag) {
    Bind(wxEVT_KEY_DOWN, &KTTabRoutingControl::OnKey, this);
    Bind(wxEVT_KEY_UP, &KTTabRoutingControl::OnKey, this);
}

void KTTabRoutingControl::OnKey(wxKeyEvent& event) {
    // Key up routes only Shift.
    if (event.GetEventType() == wxEVT_KEY_UP && event.GetKeyCode() != WXK_SHIFT) {
        event.Skip();
        return;
    }
    // A routed key is not skipped, so the native control never sees it.
    if (!RouteTabAndShift(event))
        event.Skip();
}

// ---- KTRadioButton ----

KTRadioButton::KTRadioButton(wxWindow* parent, int id, int tabFlag, KTRadioButton** group)
    : KTTabRoutingControl(parent, id, tabFlag), m_group(group) {
    // The group is a null-terminated array that is walked but never freed here, so it must outlive
    // this button. A null group means the button stands alone.
    Bind(wxEVT_LEFT_DOWN, &KTRadioButton::OnLeftDown, this);
}

namespace {
// Unchecking may have no effect on a native radio button, so the value is read back and the hidden
// button is used only if the check is still there.
void SetRadioCheck(wxWindow* window, bool checked) {
    auto* radio = dynamic_cast<wxRadioButton*>(window);
    if (radio == nullptr || radio->GetValue() == checked)
        return;
    radio->SetValue(checked);
    if (checked || !radio->GetValue())
        return;
    // GTK keeps one button of a radio group checked: a hidden member of the group takes the check.
    GtkWidget* widget = static_cast<GtkWidget*>(radio->GetHandle());
    if (widget == nullptr || !GTK_IS_RADIO_BUTTON(widget))
        return;
    // The hidden button is stored on the widget itself, so it is made once and reused.
    auto* hidden = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(widget), "kt-unchecked"));
    if (hidden == nullptr) {
        hidden = gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(widget));
        // The hidden button is never put in a container, so its floating reference has to be taken
        // here. The callback below destroys and releases it when the visible widget goes away.
        g_object_ref_sink(hidden);
        g_object_set_data_full(G_OBJECT(widget), "kt-unchecked", hidden, [](gpointer data) {
            gtk_widget_destroy(static_cast<GtkWidget*>(data));
            g_object_unref(data);
        });
    }
    // Activating the hidden member makes GTK uncheck the visible one, as a group holds a single
    // active button.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(hidden), TRUE);
}
bool RadioChecked(wxWindow* window) {
    auto* radio = dynamic_cast<wxRadioButton*>(window);
    return radio != nullptr && radio->GetValue();
}
} // namespace

// With three buttons and index 1, buttons 0 and 2 are unchecked, then 1 is checked. An index
// outside the group, such as -1, leaves every button unchecked.
void KTRadioButton::SelectInGroup(int index) {
    if (m_group == nullptr)
        return;
    // Unchecking first: a grouped radio item cannot be unchecked while a sibling is not checked.
    for (int i = 0; m_group[i] != nullptr; ++i)
        if (i != index)
            SetRadioCheck(m_group[i]->GetWindow(), false);
    for (int i = 0; m_group[i] != nullptr; ++i)
        if (i == index)
            SetRadioCheck(m_group[i]->GetWindow(), true);
}

// Gives the first checked button, or -1 when there is no group or nothing is checked.
int KTRadioButton::GetCheckedIndex() const {
    if (m_group == nullptr)
        return -1;
    for (int i = 0; m_group[i] != nullptr; ++i)
        if (RadioChecked(m_group[i]->GetWindow()))
            return i;
    return -1;
}

void KTRadioButton::EnableGroup(bool enable) {
    if (m_group == nullptr)
        return;
    for (int i = 0; m_group[i] != nullptr; ++i)
        if (wxWindow* window = m_group[i]->GetWindow())
            window->Enable(enable);
}

void KTRadioButton::ShowGroup(bool show) {
    // Without a group this still shows or hides the button's own window, whereas EnableGroup does
    // nothing in that case.
    if (m_group == nullptr) {
        if (GetWindow() != nullptr)
            GetWindow()->Show(show);
        return;
    }
    for (int i = 0; m_group[i] != nullptr; ++i)
        if (wxWindow* window = m_group[i]->GetWindow())
            window->Show(show);
}

void KTRadioButton::OnLeftDown(wxMouseEvent& event) {
    wxWindow* window = GetWindow();
    // wxRB_SINGLE buttons have no native group, so the exclusive choice is made by hand across
    // m_group. Other buttons are left to the toolkit.
    if (window != nullptr && window->HasFlag(wxRB_SINGLE)) {
        SetRadioCheck(window, true);
        if (m_group != nullptr)
            for (int i = 0; m_group[i] != nullptr; ++i)
                if (m_group[i] != this)
                    SetRadioCheck(m_group[i]->GetWindow(), false);
    }
    event.Skip();
}

// ---- KTListBox ----

KTListBox::KTListBox(wxWindow* parent, int id, int tabFlag, int targetId)
    : KTTabRoutingControl(parent, id, tabFlag), m_targetId(targetId) {
    Bind(wxEVT_LISTBOX_DCLICK, &KTListBox::OnDoubleClick, this);
}

void KTListBox::OnDoubleClick(wxCommandEvent& event) {
    // Skipped first, so other handlers get the double click whichever return is taken below.
    event.Skip();
    auto* list = dynamic_cast<wxListBox*>(GetWindow());
    wxWindow* parent = GetParentWindow();
    // A target id of 0 means the list copies its entry nowhere.
    if (m_targetId == 0 || list == nullptr || parent == nullptr)
        return;
    const int selection = list->GetSelection();
    if (selection == wxNOT_FOUND)
        return;
    wxWindow* target = parent->FindWindow(m_targetId);
    if (target == nullptr)
        return;
    const wxString entry = list->GetString(unsigned(selection));
    // ChangeValue sends no text event, so an edit bound to the target does not report KT_EN_CHANGE
    // for this copy.
    if (auto* text = dynamic_cast<wxTextCtrl*>(target))
        text->ChangeValue(entry);
    else
        target->SetLabel(entry);
}

// ---- Edits ----

KTEditBase::KTEditBase(wxWindow* parent, int id, int tabFlag)
    : KTBoundControl(parent, id), m_tabFlag(tabFlag) {
    Bind(wxEVT_KEY_DOWN, &KTEditBase::OnKeyDown, this);
    Bind(wxEVT_KILL_FOCUS, &KTEditBase::OnKillFocus, this);
    Bind(wxEVT_TEXT, &KTEditBase::OnText, this);
}

// Return is reported at key down, because the number edits swallow it later at the character
// stage.
void KTEditBase::OnKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER)
        Notify(KTN_RETURN);
    event.Skip();
}

void KTEditBase::OnKillFocus(wxFocusEvent& event) {
    // The native control needs focus events for its own bookkeeping, so this must always be
    // skipped.
    event.Skip();
    Notify(KT_EN_KILLFOCUS);
}

void KTEditBase::OnText(wxCommandEvent& event) {
    event.Skip();
    // Text events travel up from child windows; only those of the bound window count as its
    // change.
    if (event.GetEventObject() == GetWindow())
        Notify(KT_EN_CHANGE);
}

wxString KTEditBase::GetText() const {
    auto* text = dynamic_cast<wxTextCtrl*>(GetWindow());
    return text != nullptr ? text->GetValue() : wxString();
}

// Raises no KT_EN_CHANGE, so owners can set text inside their change handler without looping.
void KTEditBase::SetText(const wxString& value) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(GetWindow()))
        text->ChangeValue(value);
}

bool KTEditBase::Clear() {
    SetText(wxString());
    return true;
}

// Gives the number parsers at most 127 bytes of UTF-8.
std::string KTEditBase::NumberText() const {
    std::string text = GetText().ToStdString(wxConvUTF8);
    if (text.size() > 127)
        text.resize(127);
    return text;
}

unsigned KTEdit::AddedDialogCode() const {
    return (GetTabFlag() != 0 ? KT_DLGC_WANTTAB : 0) | (m_wantsReturn ? KT_DLGC_WANTRETURN : 0);
}

namespace {

constexpr int kNumberEditLimit = 8;

void LimitText(wxWindow* window) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(window))
        text->SetMaxLength(kNumberEditLimit);
}

// Tab and Enter are dropped; keys without a character (arrows, Delete) and control combinations
// (paste, copy) go on unfiltered. Returns the character to filter, or 0.
bool IsTabOrEnter(const wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    return key == WXK_TAB || key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
}

bool IsUnfiltered(const wxKeyEvent& event) {
    if (event.GetUnicodeKey() == WXK_NONE)
        return true;
    // Ctrl or Alt combinations pass, except with Backspace, which goes through the filter like a
    // plain one.
    if (event.ControlDown() || event.AltDown() || event.RawControlDown())
        return event.GetKeyCode() != WXK_BACK;
    // Delete and Escape do carry character codes, so the test for keys without a character misses
    // them.
    const int key = event.GetKeyCode();
    return key == WXK_DELETE || key == WXK_ESCAPE;
}

bool IsDigit(char c) {
    // The cast matters because isdigit is undefined for negative char values.
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsExponent(char c) {
    return c == 'D' || c == 'E' || c == 'd' || c == 'e';
}

} // namespace

KTFloatKeyStrokeEdit::KTFloatKeyStrokeEdit(wxWindow* parent, int id, int tabFlag)
    : KTEditBase(parent, id, tabFlag) {
    LimitText(GetWindow());
    Bind(wxEVT_CHAR, &KTFloatKeyStrokeEdit::OnChar, this);
}

unsigned KTFloatKeyStrokeEdit::AddedDialogCode() const {
    return (GetTabFlag() != 0 ? KT_DLGC_WANTTAB : 0) | KT_DLGC_WANTRETURN | KT_DLGC_NUMERIC;
}

// Tells whether the text, with the selection replaced by the key, is a number or the beginning of
// one. Unfinished forms must pass, or "-1.5e-3" could not be typed one key at a time.
bool KTFloatKeyStrokeEdit::IsValidKeyStroke(const wxString& text, long selectionStart, long selectionEnd,
                                            wxChar key) {
    if (key == 8)
        return true;
    // Characters outside ASCII can never be part of a number; they stand as a rejected byte.
    std::string current;
    current.reserve(text.length());
    for (wxUniChar c : text)
        current.push_back(c.IsAscii() ? char(c.GetValue()) : '\x01');
    if (current.size() > 119)
        current.resize(119);
    // Clamps both ends into the text and keeps end at or after start. For "1.5" with 1 to 2
    // selected and key 'e', the pieces are "1", "e" and "5", so the candidate "1e5" is accepted.
    const size_t start = std::min(current.size(), size_t(std::max(0L, selectionStart)));
    const size_t end = std::max(start, std::min(current.size(), size_t(std::max(0L, selectionEnd))));
    std::string candidate;
    candidate.reserve(current.size() + 1);
    candidate.append(current, 0, start);
    candidate.push_back(wxUniChar(key).IsAscii() ? char(key) : '\x01');
    candidate.append(current, end, std::string::npos);

    size_t i = 0;
    const size_t n = candidate.size();
    if (i < n && (candidate[i] == '+' || candidate[i] == '-'))
        ++i;
    bool digit = false;
    while (i < n && IsDigit(candidate[i])) {
        digit = true;
        ++i;
    }
    // A trailing point is accepted at once, even with no digit before it, since digits may follow.
    if (i < n && candidate[i] == '.') {
        if (i + 1 == n)
            return true;
        ++i;
        while (i < n && IsDigit(candidate[i])) {
            digit = true;
            ++i;
        }
    }
    if (i == n)
        return true;
    // An exponent needs a digit somewhere before it: "1.e" passes, "e5" and ".e" do not. A second
    // point, as in "1.5.", also ends here.
    if (!IsExponent(candidate[i]) || !digit)
        return false;
    ++i;
    if (i < n && (candidate[i] == '+' || candidate[i] == '-'))
        ++i;
    // Nothing left to check also counts as valid, so "1e" and "1e-" are accepted.
    for (; i < n; ++i)
        if (!IsDigit(candidate[i]))
            return false;
    return true;
}

void KTFloatKeyStrokeEdit::OnChar(wxKeyEvent& event) {
    // Returning without Skip drops the character.
    if (IsTabOrEnter(event))
        return;
    if (IsUnfiltered(event)) {
        event.Skip();
        return;
    }
    auto* text = dynamic_cast<wxTextCtrl*>(GetWindow());
    long from = 0;
    long to = 0;
    if (text != nullptr)
        text->GetSelection(&from, &to);
    // Backspace is turned into 8, the value IsValidKeyStroke accepts whatever the text.
    const wxChar key = event.GetKeyCode() == WXK_BACK ? wxChar(8) : wxChar(event.GetUnicodeKey());
    if (text != nullptr && IsValidKeyStroke(text->GetValue(), from, to, key)) {
        event.Skip();
        return;
    }
    platform::Beep();
}

namespace {

// The number the text starts with, as a float; false when there is none or it is not finite as a float.
bool ParseFloatText(const std::string& text, float& out) {
    const char* begin = text.c_str();
    while (*begin != '\0' && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    const char* end = text.c_str() + text.size();
    bool negative = false;
    // from_chars takes a minus but no plus and skips no spaces, so both are handled here. "-2.5x"
    // sets negative, reads 2.5, stops at x and gives -2.5.
    if (*begin == '+' || *begin == '-') {
        negative = *begin == '-';
        ++begin;
        // A second sign is not a number.
        if (*begin == '+' || *begin == '-')
            return false;
    }
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc())
        return false;
    // A value can fit a double yet not a float: 1e39 becomes infinite here and is refused. On
    // failure out keeps its old value.
    const float narrowed = static_cast<float>(negative ? -value : value);
    if (!std::isfinite(narrowed))
        return false;
    out = narrowed;
    return true;
}

} // namespace

// Gives 0 for unreadable text as well as for a real zero; HasFiniteValue tells them apart.
float KTFloatKeyStrokeEdit::GetValue() const {
    float value = 0.0f;
    return ParseFloatText(NumberText(), value) ? value : 0.0f;
}

bool KTFloatKeyStrokeEdit::HasFiniteValue() const {
    float value = 0.0f;
    return ParseFloatText(NumberText(), value);
}

bool KTFloatKeyStrokeEdit::SetValue(float value, unsigned decimals) {
    char buffer[512];
    // The largest float has 39 digits before the point; with a sign, the point and at most 100
    // decimals that is 141 characters, well within the buffer. SetValue(2.5f, 2) shows "2.50".
    std::snprintf(buffer, sizeof buffer, "%.*f", int(std::min(decimals, 100u)), double(value));
    SetText(wxString::FromUTF8(buffer));
    return true;
}

KTIntegerKeyStrokeEdit::KTIntegerKeyStrokeEdit(wxWindow* parent, int id, int tabFlag)
    : KTEditBase(parent, id, tabFlag) {
    LimitText(GetWindow());
    Bind(wxEVT_CHAR, &KTIntegerKeyStrokeEdit::OnChar, this);
}

unsigned KTIntegerKeyStrokeEdit::AddedDialogCode() const {
    return (GetTabFlag() != 0 ? KT_DLGC_WANTTAB : 0) | KT_DLGC_WANTRETURN;
}

void KTIntegerKeyStrokeEdit::OnChar(wxKeyEvent& event) {
    if (IsTabOrEnter(event))
        return;
    // Only digits get through by typing, so a minus sign beeps. Pasted text is not checked here,
    // and GetValue must cope with whatever the field holds.
    if (IsUnfiltered(event) || event.GetKeyCode() == WXK_BACK ||
        (event.GetUnicodeKey() >= '0' && event.GetUnicodeKey() <= '9')) {
        event.Skip();
        return;
    }
    platform::Beep();
}

int KTIntegerKeyStrokeEdit::GetValue() const {
    const std::string text = NumberText();
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // strtol reads the leading integer and gives 0 if there is none: "12abc" is 12. The clamp
    // matters where long is wider than int, so 99999999999 becomes INT_MAX instead of wrapping.
    return int(std::clamp<long>(value, INT_MIN, INT_MAX));
}

bool KTIntegerKeyStrokeEdit::HasFiniteValue() const {
    float value = 0.0f;
    // Compared as doubles because INT_MAX has no exact float and would round up to 2147483648.
    // Empty text gives false here although GetValue returns 0.
    return ParseFloatText(NumberText(), value) && std::fabs(double(value)) <= double(INT_MAX);
}

bool KTIntegerKeyStrokeEdit::SetValue(int value) {
    SetText(wxString::Format("%d", value));
    return true;
}

// ---- KTSliderControl ----

KTSliderControl::KTSliderControl(wxWindow* parent, int id) : KTBoundControl(parent, id) {
    if (GetWindow() == nullptr)
        return;
    Bind(wxEVT_LEFT_DOWN, &KTSliderControl::OnLeftDown, this);
    Bind(wxEVT_MOTION, &KTSliderControl::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &KTSliderControl::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &KTSliderControl::OnCaptureLost, this);
}

void KTSliderControl::OnLeftDown(wxMouseEvent& event) {
    // The left bit is forced on, so the press is reported with it whatever state the event
    // carries.
    m_keyFlags = MouseKeyFlags(event) | 0x1;
    m_pressed = true;
    // The owner is told before the slider itself handles the press.
    Notify(KTN_MOUSEDOWN);
    event.Skip();
}

void KTSliderControl::OnMotion(wxMouseEvent& event) {
    event.Skip();
    // Plain hovering is ignored; only motion after a press on this slider is a drag.
    if (!m_pressed)
        return;
    m_keyFlags = MouseKeyFlags(event);
    Notify(KTN_MOUSEDRAG);
}

void KTSliderControl::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (!m_pressed)
        return;
    // The left bit is cleared because that button has just gone up; the other flags stay for the
    // coming KTN_MOUSEUP.
    m_keyFlags = MouseKeyFlags(event) & ~0x1;
    // The slider's own handling of the release (its last scroll events) runs first.
    CallAfter([this] { Release(); });
}

// When the capture is taken away no button release may follow, so the drag is ended here.
void KTSliderControl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    Release();
}

void KTSliderControl::Release() {
    // A release and a lost capture can both end the same press; this test lets only the first send
    // KTN_MOUSEUP.
    if (!m_pressed)
        return;
    m_pressed = false;
    Notify(KTN_MOUSEUP);
    // Cleared after the notice, so the flags still describe the release while the owner handles
    // it.
    m_keyFlags = 0;
}
