#pragma once
// CPromptNameDialog: asks for a name (a new category's). The text is read after OK as typed.

#include <wx/dialog.h>

#include <cstdint>

#include "foundation/KTString.h"

class CPromptNameDialog : public wxDialog {
public:
    // The title string (0: the layout's title) and the parent.
    CPromptNameDialog(uint32_t titleId, wxWindow* parent);

    int DoModal();
    const KTString& GetTypedName() const { return m_name; }

private:
    bool m_loaded = false;
    KTString m_name;
};
