/*
 * Runs a zoom dialog whose state is fitToWindow and percent; the controls only show it. The radio
 * and spin handlers change the state first and then call ShowState, which refreshes the edit, the
 * spin and, if asked, the checked radio button. The constructor loads the dialog, binds the
 * handlers and fills the controls, and after a failed load it stops before the last two.
 */
#include "app/CZoomViewPort.h"

#include "app/AppResources.h"
#include "app/CKalvo3DApp.h"
#include "pages/KTControls.h"

#include <wx/cshelp.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

CZoomViewPort::CZoomViewPort(double zoom, int fit, wxWindow* parent)
    : percent(int32_t(zoom * 100.0)), initialZoom(zoom), fitToWindow(fit != 0), initialFit(fit != 0) {
    // The resource is loaded first, because LoadDialog looks the dialog up by the name "9500"
    // among the loaded ones.
    m_loaded = LoadXrcResource(kTemplateId) &&
               wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
    if (!m_loaded)
        return;
    for (int id : kRadioIds)
        Bind(wxEVT_RADIOBUTTON, &CZoomViewPort::OnRadio, this, id);
    Bind(wxEVT_SPIN, &CZoomViewPort::OnSpin, this, kSpinId);
    Bind(wxEVT_BUTTON, &CZoomViewPort::OnOK, this, wxID_OK);
    Bind(wxEVT_HELP, &CZoomViewPort::OnHelp, this);
    OnInitDialog();
}

CZoomViewPort::~CZoomViewPort() {
    // The bindings go before the windows.
    for (std::unique_ptr<KTRadioButton>& button : m_buttons)
        button.reset();
}

bool CZoomViewPort::OnInitDialog() {
    // One group of the eight buttons.
    for (int i = 0; i < 8; ++i) {
        m_buttons[i] = std::make_unique<KTRadioButton>(this, kRadioIds[i], 0, radioButtons);
        radioButtons[i] = m_buttons[i].get();
    }
    radioButtons[8] = nullptr;
    // The range is set before ShowState sets the value, since a wx spin button starts with 0 to
    // 100 and 150 would lie outside it.
    if (auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kSpinId)))
        spin->SetRange(10, 200);
    ShowState(true);
    return true;
}

int CZoomViewPort::GetCheckedId() const {
    for (int id : kRadioIds)
        if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(id)); radio != nullptr && radio->GetValue())
            return id;
    return 0;
}

void CZoomViewPort::ShowState(bool match) {
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kEditId));
    auto* spin = dynamic_cast<wxSpinButton*>(FindWindow(kSpinId));
    if (fitToWindow) {
        if (edit != nullptr) {
            edit->ChangeValue(wxString());
            edit->Enable(false);
        }
        if (spin != nullptr)
            spin->Enable(false);
    } else {
        if (edit != nullptr) {
            edit->Enable(true);
            edit->ChangeValue(wxString::Format("%u%%", unsigned(percent)));
        }
        if (spin != nullptr) {
            spin->Enable(true);
            spin->SetValue(percent);
        }
    }
    if (!match || radioButtons[0] == nullptr)
        return;
    // Custom is the fallback: percent 100 selects index 3, while 120 matches no entry and stays at
    // 7.
    int index = 7;
    if (fitToWindow) {
        index = 0;
    } else {
        for (int i = 1; i < 7; ++i)
            if (kRadioPercents[i] == percent)
                index = i;
    }
    radioButtons[0]->SelectInGroup(index);
}

void CZoomViewPort::OnRadio(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == kFitId) {
        fitToWindow = 1;
    } else {
        fitToWindow = 0;
        // The custom button matches no entry here, so the last percent is kept.
        for (int i = 1; i < 7; ++i)
            if (kRadioIds[i] == id)
                percent = kRadioPercents[i];
    }
    // The click has already checked its button, so the group is left alone; picking custom at 100
    // must not jump back to the 100 button.
    ShowState(false);
}

void CZoomViewPort::OnSpin(wxSpinEvent& event) {
    percent = event.GetPosition();
    ShowState(true);
}

void CZoomViewPort::OnOK(wxCommandEvent&) {
    // Both values must be unchanged for Cancel: opened at 1.5, percent 150 gives 1.5 again.
    if (percent / 100.0 == initialZoom && fitToWindow == initialFit)
        EndModal(wxID_CANCEL);
    else
        EndModal(wxID_OK);
}

void CZoomViewPort::OnHelp(wxHelpEvent& event) {
    wxWindow* item = wxDynamicCast(event.GetEventObject(), wxWindow);
    if (CKalvo3DApp* app = GetKalvoApp())
        app->WinHelp(item != nullptr ? unsigned(item->GetId()) : 0u, kHelpContextPopup);
}
