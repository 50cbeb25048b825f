#pragma once
// KTMeshMorphSettingsPage: the mesh's morph groups and the targets of the active one, and the weight of
// the selected target (0 to 100; the base target, index 0, always weighs 100). Choosing a group or a
// target records nothing; a weight is one undo step, and can be changed only in animation mode for a
// target above the base.

#include "pages/CMeshPropertyPage.h"
#include "pages/KTPageValueRows.h"

#include <memory>

class KTListBox;
class wxCommandEvent;

class KTMeshMorphSettingsPage : public CMeshPropertyPage {
public:
    static constexpr int kTemplateId = 9687;
    static constexpr unsigned kUndoStringId = 6146;
    enum : int {
        kGroupList = 2211,
        kTargetList = 2213,
        kWeightEdit = 2215,
        kWeightSpin = 2216,
    };

    KTMeshMorphSettingsPage();
    ~KTMeshMorphSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    void FillGroupList();
    void FillTargetList();
    // The weight controls enabled only in animation mode for a target above 0.
    void UpdateWeightEnable();
    void ShowTargetWeight();

protected:
    bool OnInitDialog() override;

private:
    void OnGroupSelected(wxCommandEvent& event);
    void OnTargetSelected(wxCommandEvent& event);
    KTPageRow& Weight() { return m_rows.Row(0); }

    KTPageValueRows m_rows;
    std::unique_ptr<KTListBox> m_groups;
    std::unique_ptr<KTListBox> m_targets;
};
