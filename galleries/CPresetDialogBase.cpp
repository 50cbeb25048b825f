/*
 * Builds the common part of the preset dialogs. The constructor loads the layout, puts a live
 * preview where the placeholder stood, fills both edits from the preset and connects the text and
 * frame buttons. Each text change runs OnNameChanged, which decides whether OK is enabled and asks
 * the derived class through CanAccept. If the layout fails to load, the edits and the preview stay
 * null and DoModal answers with a cancel.
 */
#include "galleries/CPresetDialogBase.h"

#include <wx/sizer.h>

#include <algorithm>

#include "galleries/CAnimationPreviewWindow.h"
#include "galleries/KTDialogUtilities.h"
#include "pages/KTControls.h"
#include "pages/KTLayout.h"
#include "scene/CAnimationSet.h"
#include "scene/CPreviewSceneRenderer.h"

CPresetDialogBase::CPresetDialogBase(CAnimationSet* preset, int templateId, const KTString& title,
                                     wxWindow* parent, int previousId, int nextId)
    : m_preset(preset) {
    m_loaded = LoadDialogLayout(*this, parent, templateId);
    if (!m_loaded)
        return;
    if (!title.IsEmpty())
        SetTitle(wxString::FromUTF8(title.GetString()));
    if (wxWindow* placeholder = FindWindow(kPlaceholderId)) {
        const wxRect rect = placeholder->GetRect();
        // The preview starts as a square with the placeholder's shorter side; a 120 by 90
        // placeholder gives 90 by 90. The image size then replaces it.
        const int side = std::min(rect.width, rect.height);
        int size[2] = {0, 0};
        GetPreviewImageSize(size);
        m_preview = new CAnimationPreviewWindow;
        m_preview->Create(nullptr, wxBORDER_SUNKEN, wxRect(rect.GetTopLeft(), wxSize(side, side)), this,
                          kPreviewId);
        m_preview->SetObject(preset, false);
        // Four extra pixels each way leave room around the image; the minimum size is the same, so
        // that Layout and Fit do not shrink the window below it.
        m_preview->SetSize(wxSize(size[0] + 4, size[1] + 4));
        m_preview->SetMinSize(wxSize(size[0] + 4, size[1] + 4));
        if (placeholder->GetContainingSizer() != nullptr)
            placeholder->GetContainingSizer()->Replace(placeholder, m_preview);
        // The placeholder is hidden, not destroyed, so FindWindow can still return it.
        placeholder->Hide();
    }
    m_text = std::make_unique<KTEdit>(this, kTextId, 0);
    m_name = std::make_unique<KTEdit>(this, kNameId, 0);
    // The edits are filled before the text handlers are bound, so filling them does not run
    // OnNameChanged.
    if (preset != nullptr) {
        m_text->SetText(wxString::FromUTF8(preset->GetDescription().GetString()));
        m_name->SetText(wxString::FromUTF8(preset->GetName().GetString()));
    }
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent& event) {
            event.Skip();
            OnNameChanged();
        },
        kTextId);
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent& event) {
            event.Skip();
            OnNameChanged();
        },
        kNameId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (m_preview != nullptr)
                m_preview->ShowPreviousFrame();
        },
        previousId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (m_preview != nullptr)
                m_preview->ShowNextFrame();
        },
        nextId);
    Layout();
    Fit();
    // During this constructor the virtual CanAccept resolves to the base version, which returns
    // true. A derived class with its own condition must call OnNameChanged again once it is built.
    OnNameChanged();
}

CPresetDialogBase::~CPresetDialogBase() = default;

int CPresetDialogBase::DoModal() {
    return m_loaded ? ShowModal() : wxID_CANCEL;
}

KTString CPresetDialogBase::GetTypedText() const {
    return m_text != nullptr ? KTString(m_text->GetText().utf8_str().data()) : KTString();
}

KTString CPresetDialogBase::GetTypedName() const {
    return m_name != nullptr ? KTString(m_name->GetText().utf8_str().data()) : KTString();
}

void CPresetDialogBase::OnNameChanged() {
    EnableDialogItem(this, wxID_OK, !GetTypedText().IsEmpty() && !GetTypedName().IsEmpty() && CanAccept());
}

void CPresetDialogBase::FocusText() {
    FocusDialogControl(FindWindow(kTextId));
}
