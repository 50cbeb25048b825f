#pragma once
// CEditAnimationDialog: edits a preset's gallery name and name, and, for an animated lighting or model
// preset, the frame that shows it in the galleries. OK refuses a gallery name that another preset of
// the same library has; the preset changes only on OK.

#include "galleries/CPresetDialogBase.h"

class CAnimationSetCategoryList;

class CEditAnimationDialog : public CPresetDialogBase {
public:
    static constexpr int kTemplateId = 510;
    static constexpr int kNextFrameId = 1112;
    static constexpr int kPreviousFrameId = 1340;
    static constexpr int kUseFrameId = 1477;

    // choosesFrame: the frame buttons serve an animated preset.
    CEditAnimationDialog(CAnimationSet* preset, CAnimationSetCategoryList& library, const KTString& title,
                         wxWindow* parent, bool choosesFrame);

    uint32_t GetChosenFrame() const { return m_chosenFrame; }
    void OnUsePreviewFrame();
    // Refused with 3042 (and the dialog stays open) when another preset has the text.
    void OnOK();

private:
    CAnimationSetCategoryList& m_library;
    uint32_t m_chosenFrame = 0;
};
