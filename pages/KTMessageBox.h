#pragma once
// KTMessageBox: the program's own message box. Its layout and buttons come from a dialog layout of the
// resource library chosen by the caller; it shows a text, a caption, one of four icons or none, and an
// optional "do not show again" check box whose state the caller reads afterwards.
//
// DoModal goes through the platform's message-box route (platform/MessageBox.h), so tests can answer
// it; the program's handler shows the real dialog (Create, then ShowModal).

#include "foundation/KTString.h"

#include <wx/dialog.h>

#include <string>

class KTMessageBox : public wxDialog {
public:
    static constexpr int kTemplateId = 9675; // the modeler's notice box
    static constexpr int kTextOnlyId = 2000; // the text of the text-only layout
    static constexpr int kIconId = 2057;
    static constexpr int kIconTextId = 2058; // the text beside the icon
    static constexpr int kCheckBoxId = 2059;
    static constexpr int kOtherButtonId = 2060;

    KTMessageBox(wxWindow* parent, const KTString& text, const KTString& caption, int templateId,
                 unsigned iconCode, bool showCheckBox);

    // The id of the button that ended the box: 1 to 7 or 2060 (Escape: 2). checked follows the answer.
    int DoModal();

    // Makes the dialog from its layout and fills it (OnInitDialog); false with *error set when the layout
    // is missing or not a dialog.
    bool Create(std::string* error = nullptr);
    int GetTemplateId() const { return m_templateId; }

    bool checked = false;
    unsigned iconCode;
    bool showCheckBox;
    KTString text;
    KTString caption;

protected:
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

private:
    void OnButton(wxCommandEvent& event);
    void OnCheckBox(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    wxWindow* m_owner;
    int m_templateId;
};
