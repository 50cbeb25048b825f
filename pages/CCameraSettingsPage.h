#pragma once
// CCameraSettingsPage: the edited camera's focal length (a whole number of millimetres), its hidden and
// locked flags and its name. Its steps name no caller: the page hears its own edits.

#include "pages/CCameraPropertyPage.h"

#include <memory>

class KTCheckBox;
class KTEdit;
class KTIntegerKeyStrokeEdit;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class CCameraSettingsPage : public CCameraPropertyPage {
public:
    static constexpr int kTemplateId = 9607;
    static constexpr unsigned kStepId = 6036;
    enum ControlId : int {
        kFocalEdit = 1536,
        kFocalSpin = 1537,
        kHiddenBox = 2064,
        kLockedBox = 2065,
        kNameEdit = 1825,
    };

    CCameraSettingsPage();
    ~CCameraSettingsPage() override;

    bool EnsureCreated() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

protected:
    bool OnInitDialog() override;

private:
    void ShowFocalLength();
    void CommitFocalLength(bool selectText);
    void Rename(bool selectText);
    void EndDrag();
    void OnNotify(wxCommandEvent& event);
    void OnCheckBox(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);

    std::unique_ptr<KTIntegerKeyStrokeEdit> m_focalEdit;
    std::unique_ptr<KTSpinButtonControl> m_focalSpin;
    std::unique_ptr<KTCheckBox> m_hidden;
    std::unique_ptr<KTCheckBox> m_locked;
    std::unique_ptr<KTEdit> m_name;
    bool m_dragOpen = false;
};
