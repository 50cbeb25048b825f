// CBackgroundImageDialog: the tracing image's file, placement and opacity, applied to the view at once.

#include "editors/CBackgroundImageDialog.h"

#include "app/AppResources.h"
#include "app/CKalvo3DApp.h"
#include "app/Prompts.h"
#include "pages/KTControls.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"

#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// String resources that Browse loads for the prompt's filter and default extension.
constexpr unsigned kFilterId = 152;
constexpr unsigned kDefaultExtensionId = 455;
constexpr int kPreselectedFilter = 5;

// Above one half away from zero, otherwise toward zero.
int RoundHalfTowardZero(double v) {
    // Exactly one half is dropped: 2.5 gives 2 and -2.5 gives -2, while 2.6 gives 3 and -2.6 gives
    // -3.
    const double whole = std::trunc(v);
    return int(std::fabs(v - whole) > 0.5 ? whole + (v < 0 ? -1.0 : 1.0) : whole);
}

// The index of an edit in the dialog's arrays (offset x, offset y, scale x, scale y, opacity).
int EditIndex(int id) {
    switch (id) {
    case CBackgroundImageDialog::kOffsetXId:
        return 0;
    case CBackgroundImageDialog::kOffsetYId:
        return 1;
    case CBackgroundImageDialog::kScaleXId:
        return 2;
    case CBackgroundImageDialog::kScaleYId:
        return 3;
    case CBackgroundImageDialog::kOpacityId:
        return 4;
    default:
        // No edit has this id. GetEdit, ApplyEdit and OnNotify test for it before they index an
        // array.
        return -1;
    }
}

// Must keep the order of EditIndex. The first four entries also pair by position with kSpinIds;
// opacity comes last because its partner is the slider, not a spin.
constexpr int kEditIds[5] = {CBackgroundImageDialog::kOffsetXId, CBackgroundImageDialog::kOffsetYId,
                             CBackgroundImageDialog::kScaleXId, CBackgroundImageDialog::kScaleYId,
                             CBackgroundImageDialog::kOpacityId};
constexpr int kSpinIds[4] = {CBackgroundImageDialog::kOffsetXSpinId, CBackgroundImageDialog::kOffsetYSpinId,
                             CBackgroundImageDialog::kScaleXSpinId, CBackgroundImageDialog::kScaleYSpinId};

// The part of a path after its last separator; the whole path without one.
std::string FileNamePart(const std::string& path) {
    // Both separators count, so "a/b\c.png" gives "c.png".
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// The filter string in the prompt's form: "text|patterns|..." without the closing bars.
std::string WildcardOf(const KTString& filter) {
    std::string text = filter.GetString();
    while (!text.empty() && text.back() == '|')
        text.pop_back();
    return text;
}

} // namespace

CBackgroundImageDialog::CBackgroundImageDialog(CBezierPathEditorView* owner, wxWindow* parent, bool browseAtOnce)
    : m_owner(owner), m_browseAtOnce(browseAtOnce) {
    RegisterOwnerDrawnHandlers();
    // When the template cannot be loaded the constructor stops here with the control pointers
    // still null. DoModal and OnInitDialog test m_loaded for that reason.
    m_loaded = LoadXrcResource(kTemplateId) &&
               wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
    if (!m_loaded)
        return;
    Bind(KT_EVT_NOTIFY, &CBackgroundImageDialog::OnNotify, this);
    Bind(wxEVT_SPIN, &CBackgroundImageDialog::OnSpin, this);
    Bind(wxEVT_SLIDER, &CBackgroundImageDialog::OnSlider, this, kOpacitySliderId);
    // The hook sees a key before the focused control does, which lets OnCharHook take Enter and
    // Escape first.
    Bind(wxEVT_CHAR_HOOK, &CBackgroundImageDialog::OnCharHook, this);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Browse(); }, kBrowseId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { Remove(); }, kRemoveId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); }, wxID_CANCEL);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // The focused edit's value counts, as when it loses the focus.
            for (int editId : kEditIds)
                if (FindWindow(editId) == FindFocus() && FindFocus() != nullptr)
                    ApplyEdit(editId);
            // Hiding or ending the dialog takes the focus from the edit. The flag makes ApplyEdit
            // ignore that notification, since the value has just been applied.
            m_closing = true;
            if (IsModal())
                EndModal(wxID_OK);
            else
                Hide();
            m_closing = false;
        },
        wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    // m_controls owns each control object; m_edits, m_spins and m_slider only borrow the pointers.
    // The generic lambda returns the concrete type, so no cast is needed for the arrays.
    auto add = [this](auto* control) {
        m_controls.emplace_back(control);
        control->SetOwner(this);
        return control;
    };
    for (int i = 0; i < 5; ++i)
        m_edits[i] = add(new KTFloatKeyStrokeEdit(this, kEditIds[i], 0));
    for (int i = 0; i < 4; ++i)
        m_spins[i] = add(new KTSpinButtonControl(this, kSpinIds[i]));
    m_slider = add(new KTSliderControl(this, kOpacitySliderId));
}

// The control objects go first, while the dialog's child windows still exist; the wxDialog base
// destroys those afterwards.
CBackgroundImageDialog::~CBackgroundImageDialog() {
    m_controls.clear();
}

// The opening steps run before ShowModal, so with m_browseAtOnce the file prompt comes up before
// the dialog does.
int CBackgroundImageDialog::DoModal() {
    if (!m_loaded)
        return wxID_CANCEL;
    OnInitDialog();
    return ShowModal();
}

KTFloatKeyStrokeEdit* CBackgroundImageDialog::GetEdit(int id) const {
    const int index = EditIndex(id);
    return index >= 0 ? m_edits[index] : nullptr;
}

KTSpinButtonControl* CBackgroundImageDialog::GetSpin(int id) const {
    for (int i = 0; i < 4; ++i)
        if (kSpinIds[i] == id)
            return m_spins[i];
    return nullptr;
}

// Runs once per dialog. A second run would replace m_saved with the edited state, and Cancel could
// no longer return to the one found at opening.
void CBackgroundImageDialog::OnInitDialog() {
    if (!m_loaded || m_initialised || m_owner == nullptr)
        return;
    m_initialised = true;
    // Spin positions are values times m_spinFactor: at 100, the offsets span -100 to 100 and the
    // scales 0 to 100. ApplyEdit clamps more tightly, to 10.
    for (int i = 0; i < 4; ++i) {
        m_spins[i]->SetBase(10);
        m_spins[i]->SetRange(i < 2 ? -10000 : 0, 10000);
    }
    if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(kOpacitySliderId)))
        slider->SetRange(0, 100);
    // Taken before anything is changed, and before the immediate Browse below, so Cancel undoes
    // that choice too.
    m_saved = m_owner->SaveBackground();
    const std::string name = m_owner->GetBackgroundFileName().GetString();
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kFileNameId)))
        edit->ChangeValue(name.find_first_of("/\\") != std::string::npos ? wxString::FromUTF8(FileNamePart(name))
                                                                         : wxString());
    const CVector2D offset = m_owner->GetBackgroundOffset(), scale = m_owner->GetBackgroundScale();
    // The dialog shows the vertical offset with its sign reversed: a stored -2 appears as 2. Zero
    // is handled apart because negating it would give -0.0, which can print with a minus sign.
    const double values[4] = {offset.x, offset.y != 0.0 ? -offset.y : 0.0, scale.x, scale.y};
    for (int i = 0; i < 4; ++i) {
        m_edits[i]->SetValue(float(values[i]), unsigned(m_decimals));
        m_spins[i]->SetPos(int(values[i] * m_spinFactor));
    }
    const int opacity = int(m_owner->GetBackgroundOpacity() * 100.0);
    m_edits[4]->SetValue(float(opacity), 0);
    if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(kOpacitySliderId)))
        slider->SetValue(opacity);
    // Depends on the file name field filled in above, so it has to come after it.
    UpdateEnabledState();
    if (m_browseAtOnce)
        Browse();
}

// The text in the file name field is the only state consulted: while it is empty the edits, the
// slider and the remove button are disabled. Callers therefore change the field first and call
// this afterwards.
void CBackgroundImageDialog::UpdateEnabledState() {
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kFileNameId));
    const bool enabled = edit != nullptr && !edit->GetValue().empty();
    for (int id : kEditIds)
        if (wxWindow* window = FindWindow(id))
            window->Enable(enabled);
    for (int id : {kRemoveId, kOpacitySliderId})
        if (wxWindow* window = FindWindow(id))
            window->Enable(enabled);
    Refresh();
}

// Selecting the whole text lets the next typed character replace the value.
void CBackgroundImageDialog::FocusAndSelect(int id) {
    if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(id))) {
        if (!text->HasFocus())
            text->SetFocus();
        text->SelectAll();
    }
}

// Only for the two offsets and two scales. Opacity has no spin, so its index would run past
// m_spins. A value of 1.25 puts the spin at 125.
void CBackgroundImageDialog::ShowValue(int editId, double value) {
    const int index = EditIndex(editId);
    m_edits[index]->SetValue(float(value), unsigned(m_decimals));
    m_spins[index]->SetPos(RoundHalfTowardZero(value * m_spinFactor));
}

// Reads one edit, clamps the number, shows the clamped value in the paired controls and passes it
// to the owner. It does nothing for an unknown id, without an owner, or while the dialog is
// closing.
void CBackgroundImageDialog::ApplyEdit(int id) {
    const int index = EditIndex(id);
    if (index < 0 || m_owner == nullptr || m_closing)
        return;
    KTFloatKeyStrokeEdit* edit = m_edits[index];
    const CVector2D offset = m_owner->GetBackgroundOffset(), scale = m_owner->GetBackgroundScale();
    // Text that is no number writes nothing: the stored value comes back.
    if (!edit->HasFiniteValue()) {
        // Restored in the form the dialog displays: opacity as a whole percentage, the vertical
        // offset negated.
        if (index == 4)
            edit->SetValue(float(int(m_owner->GetBackgroundOpacity() * 100.0)), 0);
        else
            edit->SetValue(float(index == 0 ? offset.x : index == 1 ? -offset.y : index == 2 ? scale.x : scale.y),
                           unsigned(m_decimals));
        platform::Beep();
        return;
    }
    const double typed = edit->GetValue();
    switch (index) {
    case 0:
    case 1: {
        // Typing 12.5 shows and stores 10. For the vertical offset, typing 3 shows 3 and stores
        // -3. The other axis is passed back as read above, so only one changes.
        const double value = std::clamp(typed, -10.0, 10.0);
        ShowValue(id, value);
        if (index == 0)
            m_owner->SetBackgroundOffset(value, offset.y);
        else
            m_owner->SetBackgroundOffset(offset.x, -value);
        break;
    }
    case 2:
    case 3: {
        // A scale cannot be negative: typing -1 gives 0, and 25 gives 10.
        const double value = std::clamp(typed, 0.0, 10.0);
        ShowValue(id, value);
        if (index == 2)
            m_owner->SetBackgroundScale(value, scale.y);
        else
            m_owner->SetBackgroundScale(scale.x, value);
        break;
    }
    default: {
        // The inner clamp comes first because converting a double outside the range of int is
        // undefined. Fractions are cut off, so 45.9 becomes 45 and is stored as 0.45; 250 becomes
        // 100.
        const int value = std::clamp(int(std::trunc(std::clamp(typed, -1e6, 1e6))), 0, 100);
        if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(kOpacitySliderId)))
            slider->SetValue(value);
        edit->SetValue(float(value), 0);
        m_owner->SetBackgroundOpacity(value / 100.0);
        break;
    }
    }
}

void CBackgroundImageDialog::Browse() {
    if (m_owner == nullptr)
        return;
    KTString filter, extension;
    filter.LoadString(kFilterId);
    extension.LoadString(kDefaultExtensionId);
    // Repeats until an image loads or the prompt is dismissed; a failed load shows a message and
    // asks again.
    for (;;) {
        FilePromptRequest request;
        request.kind = FilePromptKind::kOpen;
        request.filter = WildcardOf(filter);
        request.filterIndex = kPreselectedFilter;
        request.defaultExtension = extension.GetString();
        request.initialFolder = g_ImportFolder.GetString();
        request.parent = this;
        const PromptAnswer answer = PromptForFile(request);
        if (!answer.ok || answer.paths.empty())
            break;
        const std::string path = answer.paths.front();
        const size_t at = path.find_last_of("/\\");
        // Remembered before the load is tried, so after a failure the next prompt opens in the
        // same folder.
        if (at != std::string::npos)
            g_ImportFolder = KTString(path.substr(0, at).c_str());
        if (!m_owner->LoadBackgroundImage(KTString(path.c_str()))) {
            platform::ShowMessageBox("There was a problem loading " + FileNamePart(path) +
                                         ", please try another file.",
                                     std::string(), platform::kMessageOk);
            continue;
        }
        if (at != std::string::npos)
            if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kFileNameId)))
                edit->ChangeValue(wxString::FromUTF8(FileNamePart(path)));
        m_owner->Redraw();
        break;
    }
    // Also reached when the prompt is dismissed; the name field is then unchanged and so are the
    // enabled states.
    UpdateEnabledState();
}

// Clears the name before UpdateEnabledState, which then disables the placement controls. m_saved
// is untouched, so Cancel can still bring the image back.
void CBackgroundImageDialog::Remove() {
    if (m_owner == nullptr)
        return;
    m_owner->LoadBackgroundImage(KTString());
    if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kFileNameId)))
        edit->ChangeValue(wxString());
    m_owner->Redraw();
    UpdateEnabledState();
}

void CBackgroundImageDialog::OnCancel() {
    // The file, the image (the view's and the object's), the placement and the opacity of the opening.
    // The edit losing the focus as the dialog goes applies nothing.
    m_closing = true;
    // Before OnInitDialog has run, m_saved holds no state taken from the owner, so there is
    // nothing to restore.
    if (m_owner != nullptr && m_initialised) {
        m_owner->RestoreBackground(m_saved);
        m_owner->Redraw();
    }
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
    // A modeless dialog is only hidden and may be shown again, so its edits must be able to apply
    // values afterwards.
    m_closing = false;
}

// The notification code travels in the event's int. Losing the focus applies the edit's value;
// Enter also selects the text again for another entry. Other codes from the edits stop here.
void CBackgroundImageDialog::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt(), id = event.GetId();
    if (EditIndex(id) >= 0) {
        if (code == KT_EN_KILLFOCUS) {
            ApplyEdit(id);
        } else if (code == KTN_RETURN) {
            ApplyEdit(id);
            FocusAndSelect(id);
        }
        return;
    }
    // OnSpin has already passed on each step; the release applies the edit's text once more, which
    // brings the value within ApplyEdit's limits.
    for (int i = 0; i < 4; ++i)
        if (id == kSpinIds[i] && code == KTN_MOUSEUP) {
            ApplyEdit(kEditIds[i]);
            FocusAndSelect(kEditIds[i]);
            return;
        }
    event.Skip();
}

void CBackgroundImageDialog::OnSpin(wxSpinEvent& event) {
    int index = -1;
    for (int i = 0; i < 4; ++i)
        if (kSpinIds[i] == event.GetId())
            index = i;
    if (index < 0 || m_owner == nullptr) {
        event.Skip();
        return;
    }
    // Position 125 becomes 1.25, the reverse of ShowValue.
    const double value = double(event.GetPosition()) / m_spinFactor;
    m_edits[index]->SetValue(float(value), unsigned(m_decimals));
    FocusAndSelect(kEditIds[index]);
    // Read after the focus has moved, because an edit losing the focus may just have applied its
    // own value to the owner.
    const CVector2D offset = m_owner->GetBackgroundOffset(), scale = m_owner->GetBackgroundScale();
    switch (index) {
    case 0:
        m_owner->SetBackgroundOffset(value, offset.y);
        break;
    case 1:
        m_owner->SetBackgroundOffset(offset.x, -value);
        break;
    case 2:
        m_owner->SetBackgroundScale(value, scale.y);
        break;
    default:
        m_owner->SetBackgroundScale(scale.x, value);
        break;
    }
    event.Skip();
}

// Slider positions are whole percentages from the 0 to 100 range set at opening, so no clamp is
// needed: 45 is stored as 0.45.
void CBackgroundImageDialog::OnSlider(wxCommandEvent& event) {
    const int position = event.GetInt();
    m_edits[4]->SetValue(float(position), 0);
    FocusAndSelect(kOpacityId);
    if (m_owner != nullptr)
        m_owner->SetBackgroundOpacity(position / 100.0);
    event.Skip();
}

// Enter in one of the five edits applies the value and keeps the dialog open. Returning without
// Skip stops the key there, so it does not reach the default button. Enter elsewhere is passed on.
void CBackgroundImageDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) {
        wxWindow* focus = FindFocus();
        for (int id : kEditIds)
            if (FindWindow(id) == focus && focus != nullptr) {
                ApplyEdit(id);
                FocusAndSelect(id);
                return;
            }
    }
    if (event.GetKeyCode() == WXK_ESCAPE) {
        OnCancel();
        return;
    }
    event.Skip();
}
