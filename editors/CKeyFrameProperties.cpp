/*
 * Loads the dialog from its template, shows the key's easing and writes it back on OK. The
 * constructor binds the handlers and then calls OnInitDialog, which attaches the controls and
 * records the slider positions it opened with. While a slider moves, only the preview and the text
 * follow; OnOK alone touches the key, after comparing the positions with the recorded ones.
 */
#include "editors/CKeyFrameProperties.h"

#include "app/AppResources.h"
#include "foundation/UndoManager.h"
#include "pages/KTControls.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "pages/KTPreviewControls.h"
#include "scene/KTKeyFrame.h"

#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <cmath>

CKeyFrameProperties::CKeyFrameProperties(KTKeyFrame* key, wxWindow* parent) : m_key(key) {
    RegisterOwnerDrawnHandlers();
    m_loaded = LoadXrcResource(kTemplateId) &&
               wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
    // Without the template nothing is bound or attached, and bit 0 of m_ownership stays clear, so
    // the destructor has nothing to reset.
    if (!m_loaded)
        return;
    Bind(wxEVT_SLIDER, &CKeyFrameProperties::OnSlider, this);
    Bind(wxEVT_BUTTON, &CKeyFrameProperties::OnOK, this, wxID_OK);
    OnInitDialog();
}

CKeyFrameProperties::~CKeyFrameProperties() {
    // The bindings go before the windows.
    if (m_ownership & 1) {
        m_easeInSlider.reset();
        m_easeOutSlider.reset();
        m_preview.reset();
    }
}

bool CKeyFrameProperties::OnInitDialog() {
    m_easeInSlider = std::make_unique<KTSliderControl>(this, kEaseInSlider);
    m_easeOutSlider = std::make_unique<KTSliderControl>(this, kEaseOutSlider);
    for (int id : {kEaseInSlider, kEaseOutSlider})
        if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(id))) {
            slider->SetRange(0, 100);
            slider->SetLineSize(10);
            slider->SetPageSize(10);
        }
    m_preview = std::make_unique<KTEasingPreviewButton>(this, kPreview);
    const double easeIn = m_key != nullptr ? m_key->GetEaseIn() : 0.0;
    const double easeOut = m_key != nullptr ? m_key->GetEaseOut() : 0.0;
    m_preview->SetEaseIn(easeIn);
    m_preview->SetEaseOut(easeOut);
    // Truncation can open a slider one below its text: 0.29 * 100 comes out just under 29 in
    // floating point, so the slider stands at 28 while the text reads 0.29. OnOK compares with
    // these positions, not with the key's values, so an untouched slider leaves the 0.29 alone.
    m_openedIn = int(std::trunc(easeIn * 100.0));
    m_openedOut = int(std::trunc(easeOut * 100.0));
    if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(kEaseInSlider)))
        slider->SetValue(m_openedIn);
    if (auto* slider = dynamic_cast<wxSlider*>(FindWindow(kEaseOutSlider)))
        slider->SetValue(m_openedOut);
    ShowValue(kEaseInText, easeIn);
    ShowValue(kEaseOutText, easeOut);
    m_ownership |= 1;
    return true;
}

int CKeyFrameProperties::GetEaseInPosition() const {
    auto* slider = dynamic_cast<wxSlider*>(FindWindow(kEaseInSlider));
    // A missing slider reports the opened position, which OnOK takes as not moved.
    return slider != nullptr ? slider->GetValue() : m_openedIn;
}

int CKeyFrameProperties::GetEaseOutPosition() const {
    auto* slider = dynamic_cast<wxSlider*>(FindWindow(kEaseOutSlider));
    return slider != nullptr ? slider->GetValue() : m_openedOut;
}

void CKeyFrameProperties::ShowValue(int textId, double value) {
    if (auto* text = dynamic_cast<wxStaticText*>(FindWindow(textId)))
        text->SetLabel(wxString::Format("%.2f", value));
}

void CKeyFrameProperties::OnSlider(wxCommandEvent& event) {
    event.Skip();
    // The handler is bound before OnInitDialog makes the preview; an event that early is dropped.
    if (m_preview == nullptr)
        return;
    if (event.GetId() == kEaseInSlider) {
        const double v = GetEaseInPosition() / 100.0;
        m_preview->SetEaseIn(v);
        ShowValue(kEaseInText, v);
    } else if (event.GetId() == kEaseOutSlider) {
        const double v = GetEaseOutPosition() / 100.0;
        m_preview->SetEaseOut(v);
        ShowValue(kEaseOutText, v);
    }
}

void CKeyFrameProperties::OnOK(wxCommandEvent&) {
    // Only a slider moved from where it opened writes its value; nothing written, no step.
    const int easeIn = GetEaseInPosition();
    const int easeOut = GetEaseOutPosition();
    const bool writeIn = m_key != nullptr && easeIn != m_openedIn;
    const bool writeOut = m_key != nullptr && easeOut != m_openedOut;
    if (writeIn || writeOut) {
        BeginUndoStepById(kStepNameId);
        UndoManager::ForceRecord(true);
        if (writeIn)
            m_key->SetEaseIn(easeIn / 100.0);
        if (writeOut)
            m_key->SetEaseOut(easeOut / 100.0);
        UndoManager::ForceRecord(false);
        UndoManager::EndStep();
    }
    // EndModal is valid only while ShowModal runs; a modeless dialog just keeps the return code
    // and is hidden.
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        SetReturnCode(wxID_OK);
        Hide();
    }
}
