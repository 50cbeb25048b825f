#include "app/CTestHarnessDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>

CTestHarnessDialog::CTestHarnessDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Test Harness", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxALL, 10);
    SetSizerAndFit(sizer);
}

int CTestHarnessDialog::DoModal() {
    s_shown = this;
    const int result = ShowModal();
    s_shown = nullptr;
    return result;
}
