#pragma once
// CMeshSettingsPage: the smoothing of a plain mesh's normals (mode and angle, shown only for a
// CMeshObject itself, the angle enabled in angle mode), the object's name, the hidden and locked flags,
// the index of refraction and the array settings of an array clone. Normals are recomputed from the triangle planes after every smoothing edit.

#include "pages/CMeshPropertyPage.h"
#include "pages/KTArrayCloneControls.h"
#include "pages/KTPageValueRows.h"

#include <memory>

class KTCheckBox;
class CMeshObject;
class KTEdit;
class KTRadioButton;
class wxCommandEvent;
class wxSpinEvent;

class CMeshSettingsPage : public CMeshPropertyPage {
public:
    static constexpr int kTemplateId = 9614;
    static constexpr unsigned kSmoothingStringId = 6048;
    static constexpr unsigned kHiddenStringId = 6005;
    static constexpr unsigned kLockedStringId = 6007;
    static constexpr unsigned kRefractionStringId = 6008;
    static constexpr unsigned kRenameStringId = 6006;
    enum : int {
        kAngleEdit = 1639,
        kAngleSpin = 1640,
        kHiddenBox = 1644,
        kLockedBox = 1645,
        kRefractionEdit = 1873,
        kRefractionSpin = 1874,
        kNameEdit = 1816,
    };
    // The smoothing radios for modes 0, 1, 2.
    static constexpr int kModeRadios[3] = {2085, 2086, 1638};

    CMeshSettingsPage();
    ~CMeshSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;
    bool UpdateSmoothingControls();
    // The normals from the triangle planes for the mesh's smoothing.
    static void RecomputeNormals(CMeshObject* mesh);
    // The angle edit's setter: the angle, then the normals again.
    static void ApplySmoothingAngle(CMeshObject* mesh, double angle);

protected:
    bool OnInitDialog() override;

private:
    void OnMode(wxCommandEvent& event);
    void OnBox(wxCommandEvent& event);
    void ShowBoxes();
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnButton(wxCommandEvent& event);
    void Rename(bool selectText);

    KTPageValueRows m_rows;
    KTPageValueRows m_refraction;
    KTRadioButton* m_modeGroup[4] = {};
    std::unique_ptr<KTRadioButton> m_modes[3];
    std::unique_ptr<KTCheckBox> m_hidden, m_locked;
    std::unique_ptr<KTEdit> m_name;
    KTArrayCloneControls m_array;
};
