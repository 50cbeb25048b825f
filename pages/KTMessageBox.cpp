/*
 * Runs a message box whose items come from an XRC layout. DoModal packs the public fields into a
 * platform request and copies the answer and check state back. Create is the other way in: it
 * loads the layout, binds the handlers and lets OnInitDialog fill the items. From then on buttons,
 * Escape and closing the frame all finish through EndDialog, whose argument becomes the result of
 * ShowModal.
 */
#include "pages/KTMessageBox.h"

#include "pages/KTLayout.h"
#include "platform/MessageBox.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace {

// Width at which the message wraps, in pixels of a standard screen.
constexpr int kWrapWidth = 360;

wxString FromKT(const KTString& text) {
    return wxString::FromUTF8(text.GetString());
}

void ShowItem(wxWindow* dialog, int id, bool show) {
    if (wxWindow* item = dialog->FindWindow(id))
        item->Show(show);
}

void SetItemText(wxWindow* dialog, int id, const wxString& text) {
    auto* item = dynamic_cast<wxControl*>(dialog->FindWindow(id));
    if (item == nullptr)
        return;
    // The text as it stands: an ampersand in a message is no mnemonic.
    item->SetLabelText(text);
    // Wrap breaks the label as it stands, so it must follow the setting of the text. FromDIP
    // scales the width to the screen: at 150% on Windows, 360 becomes 540.
    if (auto* label = dynamic_cast<wxStaticText*>(item))
        label->Wrap(dialog->FromDIP(kWrapWidth));
}

// Ids 1 and 2 pass this test too, but OnButton has already sent them to OnOK and OnCancel.
bool EndsTheBox(int id) {
    return (id >= 1 && id <= 7) || id == KTMessageBox::kOtherButtonId;
}

} // namespace

// The wxDialog base is default-constructed, so no window exists until Create; the parent is only
// remembered for later.
KTMessageBox::KTMessageBox(wxWindow* parent, const KTString& text, const KTString& caption, int templateId,
                           unsigned iconCode, bool showCheckBox)
    : iconCode(iconCode), showCheckBox(showCheckBox), text(text), caption(caption), m_owner(parent),
      m_templateId(templateId) {}

// Makes no window itself. The fields are read at the time of the call, so changes made to them
// after construction still count, and checked is overwritten by the result.
int KTMessageBox::DoModal() {
    platform::MessageBoxRequest request;
    request.text = text.GetString();
    request.caption = caption.GetString();
    request.style = iconCode;
    request.templateId = m_templateId;
    request.showCheckBox = showCheckBox;
    request.parent = m_owner;
    const platform::MessageBoxResult result = platform::ShowMessageBox(request);
    checked = result.checked;
    return result.answer;
}

bool KTMessageBox::Create(std::string* error) {
    if (!LoadDialogLayout(*this, m_owner, m_templateId, error))
        return false;
    Bind(wxEVT_BUTTON, &KTMessageBox::OnButton, this);
    Bind(wxEVT_CHECKBOX, &KTMessageBox::OnCheckBox, this, kCheckBoxId);
    Bind(wxEVT_CHAR_HOOK, &KTMessageBox::OnCharHook, this);
    // Closed from its frame: as Escape.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancel(); });
    return OnInitDialog();
}

// The layout holds two text items, one standing alone and one beside the icon; the one that fits
// the icon code gets the text and the other is hidden.
bool KTMessageBox::OnInitDialog() {
    SetTitle(FromKT(caption));
    if (iconCode == platform::kIconCodeNone) {
        SetItemText(this, kTextOnlyId, FromKT(text));
        ShowItem(this, kIconTextId, false);
        ShowItem(this, kIconId, false);
    } else {
        SetItemText(this, kIconTextId, FromKT(text));
        ShowItem(this, kTextOnlyId, false);
        wxArtID art;
        switch (iconCode) {
        case platform::kIconCodeError:
            art = wxART_ERROR;
            break;
        case platform::kIconCodeQuestion:
            art = wxART_QUESTION;
            break;
        case platform::kIconCodeWarning:
            art = wxART_WARNING;
            break;
        case platform::kIconCodeInformation:
            art = wxART_INFORMATION;
            break;
        default:
            break; // the layout's own icon
        }
        if (auto* icon = dynamic_cast<wxStaticBitmap*>(FindWindow(kIconId)); icon != nullptr && !art.empty())
            icon->SetBitmap(wxArtProvider::GetBitmapBundle(art, wxART_MESSAGE_BOX));
    }
    if (!showCheckBox)
        ShowItem(this, kCheckBoxId, false);
    // Fits the dialog to its visible items, so it must come after the texts are set and the unused
    // items hidden. Centring follows because it needs the final size.
    if (wxSizer* sizer = GetSizer())
        sizer->SetSizeHints(this);
    CentreOnParent();
    return true;
}

void KTMessageBox::OnOK() {
    EndDialog(1);
}

void KTMessageBox::OnCancel() {
    EndDialog(2);
}

void KTMessageBox::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == 1)
        OnOK();
    else if (id == 2)
        OnCancel();
    else if (EndsTheBox(id))
        EndDialog(id);
    else
        event.Skip();
}

// Keeps checked current at each click, so its value is ready whichever button ends the box.
void KTMessageBox::OnCheckBox(wxCommandEvent& event) {
    if (auto* box = dynamic_cast<wxCheckBox*>(event.GetEventObject()))
        checked = box->GetValue();
}

// The char hook sees the key before the focused item does, so Escape works even in a layout
// without a button 2. With a modifier held, as in Shift+Escape, the key is passed on.
void KTMessageBox::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && !event.HasAnyModifiers()) {
        OnCancel();
        return;
    }
    event.Skip();
}
