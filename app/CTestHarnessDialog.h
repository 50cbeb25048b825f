#pragma once
// CTestHarnessDialog: the batch test dialog the scene views open on their hidden key sequence. Only its
// creation and modal run are here; the import and export commands complete it.

#include <wx/dialog.h>

class CTestHarnessDialog : public wxDialog {
public:
    explicit CTestHarnessDialog(wxWindow* parent);
    // Shows the dialog modally; the button that closed it.
    virtual int DoModal();
    // The dialog shown now; null when none.
    static CTestHarnessDialog* GetShown() { return s_shown; }

private:
    static inline CTestHarnessDialog* s_shown = nullptr;
};
