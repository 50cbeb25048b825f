/*
 * Asks the user to pick one of three radio buttons in a modal dialog, and hands the outline import
 * a chooser that builds such a dialog anew for each question and returns its answer.
 */
#include "app/CImportShapes.h"

#include "app/AppResources.h"
#include "import/KTEPSFilter.h"
#include "platform/MessageBox.h"

#include <wx/app.h>
#include <wx/radiobut.h>
#include <wx/xrc/xmlres.h>

CImportShapes::CImportShapes(wxWindow* parent) {
    m_loaded = LoadXrcResource(kTemplateId) &&
               wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
    if (!m_loaded)
        return;
    for (int i = 0; i < kButtonCount; ++i)
        Bind(wxEVT_RADIOBUTTON, &CImportShapes::OnRadio, this, kFirstButtonId + i);
    if (auto* first = dynamic_cast<wxRadioButton*>(FindWindow(kFirstButtonId)))
        first->SetValue(true);
    m_selection = 0;
}

void CImportShapes::OnRadio(wxCommandEvent& event) {
    const int value = event.GetId() - kFirstButtonId;
    // The button ids are consecutive, so the offset from the first is the answer itself: 1006 -
    // 1004 gives 2. Other ids leave the selection alone.
    if (value >= 0 && value < kButtonCount)
        m_selection = value;
}

int CImportShapes::Ask() {
    if (!m_loaded)
        return 0;
    platform::Beep();
    ShowModal();
    return m_selection;
}

void CImportShapes::InstallChooser() {
    KTEPSFilter::SetShapeSetChooser([] {
        wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        CImportShapes dialog(parent);
        return dialog.Ask();
    });
}
