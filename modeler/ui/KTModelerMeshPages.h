/*
 * Declares four dialog pages on a common base, KTModelerPropertyPage. The pages override the same
 * three steps: OnInitDialog for set-up, UpdateControls to show current values and ClearControls to
 * blank them. Private handlers take the control events. Control ids are class constants and are
 * unique per page rather than across pages: 1340 is kClearAllId on one page and kHideId on
 * another, so an id has meaning only together with its page.
 */
#pragma once
// The modeler's mesh pages, listed while the modeler runs: General (name, counts, nudge step, two
// options), Morph (morph groups and their targets), Smoothing groups (the 32 group bits of the faces)
// and Surface groups (the mesh's surfaces and their materials).

#include "modeler/ui/KTModelerPropertyPage.h"

#include <memory>

// Forward declarations are enough here because the header holds these types only through pointers,
// smart pointers and references.
class CMaterialPreviewWindow;
class KTButton;
class KTCheckBox;
class KTCheckButton;
class KTEdit;
class KTListBox;
class wxSpinEvent;

class KTModelerGeneralSettings : public KTModelerPropertyPage {
public:
    static constexpr int kTemplateId = 9661;
    static constexpr int kNameId = 1992;
    static constexpr int kFullRecomputeId = 1989, kUpdateAllId = 1990;
    static constexpr int kLabelId = 2084;
    static constexpr int kCountIds[4] = {1993, 1994, 1995, 1996};
    static constexpr unsigned kMeshStringId = 1650, kSceneStringId = 1651;

    KTModelerGeneralSettings();
    // Must be defined where KTEdit and KTCheckBox are complete types. The unique_ptr members below
    // delete them, which does not compile with the forward declarations alone.
    ~KTModelerGeneralSettings() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    bool InfoRefresh();

protected:
    bool OnInitDialog() override;

private:
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnClick(wxCommandEvent& event);
    void CommitNudge();
    void CommitName();

    std::unique_ptr<KTEdit> m_name;
    // Couples an edit with a spin button, so a change can arrive as text or as a spin event.
    std::unique_ptr<KTModelerNumber> m_nudge;
    std::unique_ptr<KTCheckBox> m_fullRecompute, m_updateAll;
};

// Declares no fields of its own, so the current group and target have to come from the controls,
// the base class or the modeler at each call.
class KTModelerMorphSettings : public KTModelerPropertyPage {
public:
    static constexpr int kTemplateId = 9686;
    static constexpr int kGroupListId = 2178, kGroupNameId = 2180;
    static constexpr int kTargetListId = 2179, kTargetNameId = 2183;
    static constexpr int kAddGroupId = 2181, kDeleteGroupId = 2182, kSelectGroupId = 2187;
    static constexpr int kAddTargetId = 2184, kDeleteTargetId = 2185;
    static constexpr unsigned kAddGroupStep = 6134, kDeleteGroupStep = 6135, kAddTargetStep = 6136,
                              kDeleteTargetStep = 6137, kRenameGroupStep = 6138, kRenameTargetStep = 6139;

    KTModelerMorphSettings();
    ~KTModelerMorphSettings() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    void UpdateAddGroupEnabling();

protected:
    bool OnInitDialog() override;

private:
    void FillGroups();
    void FillTargets();
    void ShowTargetControls();
    void OnNotify(wxCommandEvent& event);
    void OnList(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void CommitGroupName();
    void CommitTargetName();
    void FocusName(int id);
};

class KTModelerSmoothingGroupSettings : public KTModelerPropertyPage {
public:
    static constexpr int kTemplateId = 9668;
    // The ids run in step with mode: kAssignModeId + 0 is 1985 and kAssignModeId + 1 is 1986, the
    // select check.
    static constexpr int kSelectModeId = 1986, kAssignModeId = 1985;
    static constexpr int kFirstGroupId = 2001;
    static constexpr int kClearSelectedId = 1341, kClearAllId = 1340, kSelectUngroupedId = 1342;

    KTModelerSmoothingGroupSettings();
    ~KTModelerSmoothingGroupSettings() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    // The group checks from the mesh's masks, and the clear-selected button.
    void GroupChecks();
    void CheckSelectionMode();

    // 1 select faces by group, 0 assign groups to the selected faces.
    uint8_t mode = 1;

protected:
    bool OnInitDialog() override;

private:
    bool InFaceMode() const;
    void ShowModeChecks();
    void OnClick(wxCommandEvent& event);
};

class KTModelerSurfaceGroupSettings : public KTModelerPropertyPage {
public:
    static constexpr int kTemplateId = 9667;
    static constexpr int kListId = 1974, kNameId = 1975, kMaterialNameId = 1980, kPlaceholderId = 1981;
    static constexpr int kNewGroupId = 1978, kHideId = 1340, kShowId = 1979, kShowAllId = 1982,
                         kSelectId = 1112;
    static constexpr int kPreviewId = 1;
    static constexpr unsigned kNewGroupStep = 21638;

    KTModelerSurfaceGroupSettings();
    ~KTModelerSurfaceGroupSettings() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    void UpdateNewGroupEnabling();
    CMaterialPreviewWindow* GetPreview() const { return m_preview; }

    // With both at their initial zero, index 0 already lies outside the empty range [0, count), so
    // test the index against count before using it.
    int32_t currentIndex = 0;
    int32_t count = 0;

protected:
    bool OnInitDialog() override;

private:
    void FillList();
    void ShowName();
    void ShowMaterial();
    void OnNotify(wxCommandEvent& event);
    void OnList(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnMaterialEdited(wxCommandEvent& event);
    void CommitName();
    void AssignMaterial(bool edited);

    // Null until assigned, and GetPreview returns it untested, so callers must allow for null. The
    // plain pointer type releases nothing when the page is destroyed.
    CMaterialPreviewWindow* m_preview = nullptr;
};
