/*
 * Edits a preset's gallery text, name and shown frame through controls made by its base class. The
 * constructor takes over the preset's frame, enables the frame buttons when they apply and binds
 * the buttons. A newly chosen frame waits in a member, and OK compares the typed text with the
 * whole library before it writes text, name and frame to the preset and closes.
 */
#include "galleries/CEditAnimationDialog.h"

#include "galleries/CAnimationPreviewWindow.h"
#include "galleries/KTDialogUtilities.h"
#include "galleries/PatternEditing.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationSet.h"
#include "scene/CAnimationSetList.h"

namespace {
constexpr uint32_t kNameTakenId = 3042;

// Whether a preset of the library other than the one has the text as its gallery name or its name.
bool TakenByAnother(const CAnimationSetCategoryList& library, const CNamedObject* own, const KTString& text) {
    for (KTPosition pos = library.GetHeadPosition(); pos;) {
        auto* category = dynamic_cast<CNamedNamedObjectList*>(library.GetNext(pos));
        // An entry that is not a category list has no presets to compare, so it is passed over.
        if (category == nullptr)
            continue;
        const CNamedObjectList& list = category->GetList();
        for (KTPosition at = list.GetHeadPosition(); at;) {
            auto* entry = dynamic_cast<const CNamedObject*>(list.GetNext(at));
            // The preset is told apart by address, so keeping its own text is no clash.
            if (entry != nullptr && entry != own && (entry->GetDescription() == text || entry->GetName() == text))
                return true;
        }
    }
    return false;
}
} // namespace

CEditAnimationDialog::CEditAnimationDialog(CAnimationSet* preset, CAnimationSetCategoryList& library,
                                           const KTString& title, wxWindow* parent, bool choosesFrame)
    : CPresetDialogBase(preset, kTemplateId, title, parent, kPreviousFrameId, kNextFrameId),
      m_library(library) {
    // Starting from the preset's own frame makes OK write back the same frame when the use-frame
    // button was not pressed.
    if (preset != nullptr)
        m_chosenFrame = preset->GetPreviewHandle();
    if (!IsLoaded())
        return;
    const bool frames = choosesFrame && preset != nullptr && preset->HasAnimation();
    for (int id : {kNextFrameId, kPreviousFrameId, kUseFrameId})
        EnableDialogItem(this, id, frames);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnUsePreviewFrame(); }, kUseFrameId);
    // The handler does not skip the event, so the stock dialog handling cannot close the window
    // when OnOK refuses.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
}

void CEditAnimationDialog::OnUsePreviewFrame() {
    if (GetPreview() != nullptr)
        m_chosenFrame = uint32_t(GetPreview()->GetCurrentFrame());
}

void CEditAnimationDialog::OnOK() {
    CAnimationSet* preset = GetPreset();
    const KTString text = GetTypedText();
    // With either field empty, OK does nothing and the dialog stays open without a message.
    if (text.IsEmpty() || GetTypedName().IsEmpty())
        return;
    if (TakenByAnother(m_library, preset, text)) {
        ShowDialogMessage(DialogText(kNameTakenId), platform::kMessageIconWarning);
        FocusText();
        return;
    }
    if (preset != nullptr) {
        preset->SetDescription(text);
        preset->SetName(GetTypedName());
        preset->SelectPreviewFrame(m_chosenFrame);
    }
    EndModal(wxID_OK);
}
