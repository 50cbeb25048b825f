#pragma once
// The control library's standard controls. Each control object binds to an item of a loaded layout
// (found by control id under its parent) by pushing its own event handler onto the item's window;
// the destructor pops the handler and leaves the window alive. Either side may go first: a window
// destroyed under a bound control unbinds it. A null parent binds nothing.
//
// Notifications of the library (and the platform codes wx lacks) are one command event,
// KT_EVT_NOTIFY: id = control id, int = code, object = the control's window; sent at once to the
// owner window, or to the control's parent when no owner is set. The rest are wx's own events.

#include <wx/event.h>
#include <wx/string.h>
#include <wx/weakref.h>

class wxWindow;

wxDECLARE_EVENT(KT_EVT_NOTIFY, wxCommandEvent);

// Notification codes.
inline constexpr int KTN_RETURN = 1524;
inline constexpr int KTN_MOUSEDOWN = 1027;
inline constexpr int KTN_MOUSEUP = 1028;
inline constexpr int KTN_MOUSEDRAG = 1029;
// Platform codes that wx has no event for.
inline constexpr int KT_EN_KILLFOCUS = 0x200;
inline constexpr int KT_EN_CHANGE = 0x300;
inline constexpr int KT_BN_DOUBLECLICKED = 5;

// Dialog codes: what a window asks of the key handling of its page.
inline constexpr unsigned KT_DLGC_WANTARROWS = 0x1;
inline constexpr unsigned KT_DLGC_WANTTAB = 0x2;
inline constexpr unsigned KT_DLGC_HASSETSEL = 0x8;
inline constexpr unsigned KT_DLGC_DEFPUSHBUTTON = 0x10;
inline constexpr unsigned KT_DLGC_UNDEFPUSHBUTTON = 0x20;
inline constexpr unsigned KT_DLGC_RADIOBUTTON = 0x40;
inline constexpr unsigned KT_DLGC_WANTCHARS = 0x80;
inline constexpr unsigned KT_DLGC_STATIC = 0x100;
inline constexpr unsigned KT_DLGC_BUTTON = 0x2000;
inline constexpr unsigned KT_DLGC_NUMERIC = 0x1000;
inline constexpr unsigned KT_DLGC_WANTRETURN = 0x10000;

// The dialog code of any window: the defaults of its kind plus what a bound control adds.
unsigned GetDialogCode(wxWindow* window);

class KTBoundControl : public wxEvtHandler {
public:
    KTBoundControl() = default;
    explicit KTBoundControl(int id) : m_id(id) {}
    KTBoundControl(wxWindow* parent, int id);
    ~KTBoundControl() override;
    KTBoundControl(const KTBoundControl&) = delete;
    KTBoundControl& operator=(const KTBoundControl&) = delete;

    wxWindow* GetWindow() const { return m_window; }
    wxWindow* GetParentWindow() const { return m_parent.get(); }
    int GetControlId() const { return m_id; }
    // Where notifications go; the control's parent when none is set.
    void SetOwner(wxWindow* owner) { m_owner = owner; }
    wxWindow* GetOwner() const;
    // Sends KT_EVT_NOTIFY with the code to the owner.
    void Notify(int code);
    // The bits the control adds to its window's default dialog code.
    virtual unsigned AddedDialogCode() const { return 0; }

protected:
    // For controls made at run time: the id and parent of the window Create makes.
    void SetControlId(int id) { m_id = id; }
    // Pushes this handler onto the window (once).
    void Attach(wxWindow* window);
    void Detach();
    // Re-sends a Tab or Shift key event to the parent; false for other keys.
    bool RouteTabAndShift(wxKeyEvent& event);

private:
    void OnDestroy(wxWindowDestroyEvent& event);

    wxWindow* m_window = nullptr;
    wxWeakRef<wxWindow> m_parent;
    wxWeakRef<wxWindow> m_owner;
    int m_id = 0;
};

// Binding of a plain item (push button, static text).
class KTButton : public KTBoundControl {
public:
    KTButton() = default;
    explicit KTButton(int id) : KTBoundControl(id) {}
    KTButton(wxWindow* parent, int id) : KTBoundControl(parent, id) {}
};

class KTStaticText : public KTBoundControl {
public:
    KTStaticText() = default;
    explicit KTStaticText(int id) : KTBoundControl(id) {}
    KTStaticText(wxWindow* parent, int id) : KTBoundControl(parent, id) {}
};

// Base of the controls with the Tab flag: Tab and Shift go to the parent.
class KTTabRoutingControl : public KTBoundControl {
public:
    KTTabRoutingControl(wxWindow* parent, int id, int tabFlag);
    unsigned AddedDialogCode() const override { return m_tabFlag != 0 ? KT_DLGC_WANTTAB : 0; }
    int GetTabFlag() const { return m_tabFlag; }

protected:
    void OnKey(wxKeyEvent& event);

private:
    int m_tabFlag = 0;
};

class KTCheckBox : public KTTabRoutingControl {
public:
    KTCheckBox(wxWindow* parent, int id, int tabFlag) : KTTabRoutingControl(parent, id, tabFlag) {}
};

// A check box with the look of a push button (a wxToggleButton item).
class KTCheckButton : public KTCheckBox {
public:
    KTCheckButton(wxWindow* parent, int id, int tabFlag) : KTCheckBox(parent, id, tabFlag) {}
};

class KTRadioButton : public KTTabRoutingControl {
public:
    KTRadioButton(wxWindow* parent, int id, int tabFlag, KTRadioButton** group = nullptr);

    // Checks the button at index of the group and unchecks the rest; an index outside unchecks all.
    void SelectInGroup(int index);
    // The first checked button of the group; -1 when none or without a group.
    int GetCheckedIndex() const;
    void EnableGroup(bool enable);
    void ShowGroup(bool show);

private:
    void OnLeftDown(wxMouseEvent& event);

    KTRadioButton** m_group = nullptr;
};

class KTListBox : public KTTabRoutingControl {
public:
    // targetId: the parent's item that a double-click copies the selected entry into (0: none).
    KTListBox(wxWindow* parent, int id, int tabFlag, int targetId);

private:
    void OnDoubleClick(wxCommandEvent& event);

    int m_targetId = 0;
};

class KTComboBox : public KTTabRoutingControl {
public:
    KTComboBox(wxWindow* parent, int id, int tabFlag, int extra)
        : KTTabRoutingControl(parent, id, tabFlag), m_extra(extra) {}

private:
    int m_extra = 0;
};

// Base of the edits: Enter sends KTN_RETURN; kill focus and the user's changes are notified.
class KTEditBase : public KTBoundControl {
public:
    KTEditBase(wxWindow* parent, int id, int tabFlag);
    int GetTabFlag() const { return m_tabFlag; }
    // The whole text.
    wxString GetText() const;
    // Written without a change notification.
    void SetText(const wxString& text);
    bool Clear();

protected:
    void OnKeyDown(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnText(wxCommandEvent& event);
    // The text as the C conversions read it (at most 127 characters).
    std::string NumberText() const;

private:
    int m_tabFlag = 0;
};

class KTEdit : public KTEditBase {
public:
    KTEdit(wxWindow* parent, int id, int tabFlag) : KTEditBase(parent, id, tabFlag) {}
    void SetWantsReturn(bool wants) { m_wantsReturn = wants; }
    unsigned AddedDialogCode() const override;

private:
    bool m_wantsReturn = true;
};

class KTFloatKeyStrokeEdit : public KTEditBase {
public:
    KTFloatKeyStrokeEdit(wxWindow* parent, int id, int tabFlag);
    unsigned AddedDialogCode() const override;
    // The text as a number; 0 for text that does not start with a finite float.
    float GetValue() const;
    // Whether the text starts with a number that is finite as a float (GetValue then reads it).
    bool HasFiniteValue() const;
    // The value with that many decimals ("%.2f" for 2).
    bool SetValue(float value, unsigned decimals);
    // Whether the text with the selection replaced by the character still reads as a number being typed.
    static bool IsValidKeyStroke(const wxString& text, long selectionStart, long selectionEnd, wxChar key);

private:
    void OnChar(wxKeyEvent& event);
};

class KTIntegerKeyStrokeEdit : public KTEditBase {
public:
    KTIntegerKeyStrokeEdit(wxWindow* parent, int id, int tabFlag);
    unsigned AddedDialogCode() const override;
    int GetValue() const;
    // Whether the text starts with a number that is finite and within the int range (text that is
    // empty, no number or too large reads as no value).
    bool HasFiniteValue() const;
    bool SetValue(int value);

private:
    void OnChar(wxKeyEvent& event);
};

// A wxSlider item: KTN_MOUSEDOWN before the slider moves, KTN_MOUSEDRAG while held, KTN_MOUSEUP
// after its last scroll event.
class KTSliderControl : public KTBoundControl {
public:
    KTSliderControl() = default;
    KTSliderControl(wxWindow* parent, int id);
    bool IsPressed() const { return m_pressed; }
    int GetKeyFlags() const { return m_keyFlags; }

private:
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void Release();

    bool m_pressed = false;
    int m_keyFlags = 0;
};

// The mouse key flags of an event (MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT 4, MK_CONTROL 8, MK_MBUTTON 0x10).
int MouseKeyFlags(const wxMouseEvent& event);
