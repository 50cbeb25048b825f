#pragma once
// C3DObjectSettingsPage: the general page of every scene object: its name, the hidden and locked
// flags, the index of refraction and, for an array clone, the counts and spacings of its array, with
// the buttons that make an array clone of the selection and that build the array as real objects.

#include "pages/C3DObjectPropertyPage.h"
#include "pages/KTArrayCloneControls.h"
#include "pages/KTPageProtocol.h"

#include <array>
#include <memory>

class KTCheckBox;
class KTCloneObject;
class KTEdit;
class KTFloatKeyStrokeEdit;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class C3DObjectSettingsPage : public C3DObjectPropertyPage {
public:
    static constexpr int kTemplateId = 9632;
    enum ControlId : int {
        kHiddenBox = 1644,
        kLockedBox = 1645,
        kNameEdit = 1816,
        kCountXEdit = 2292,
        kCountYEdit = 2293,
        kCountZEdit = 2294,
        kCountXSpin = 2295,
        kCountYSpin = 2296,
        kCountZSpin = 2297,
        kSpacingXEdit = 2298,
        kSpacingXSpin = 2299,
        kRefractionEdit = 1873,
        kRefractionSpin = 1874,
        kMakeArrayButton = 2250,
        kBuildArrayButton = 2252,
    };
    enum StringId : unsigned {
        kHiddenStepId = 6005,
        kRenameStepId = 6006,
        kLockedStepId = 6007,
        kRefractionStepId = 6008,
        kCountStepId = 6147,
        kSpacingStepId = 6148,
        kMakeArrayTextId = 8928,
        kMakeArrayOfCloneTextId = 8929,
    };

    C3DObjectSettingsPage();
    ~C3DObjectSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

protected:
    bool OnInitDialog() override;

private:
    KTValueEdit RefractionValue();
    void ShowRefraction();

    void OnNotify(wxCommandEvent& event);
    void OnCheckBox(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void Rename(bool selectText);
    void CommitRefraction(bool selectText);

    std::unique_ptr<KTCheckBox> m_hidden;
    std::unique_ptr<KTCheckBox> m_locked;
    std::unique_ptr<KTEdit> m_name;
    KTArrayCloneControls m_array;
    std::unique_ptr<KTFloatKeyStrokeEdit> m_refractionEdit;
    std::unique_ptr<KTSpinButtonControl> m_refractionSpin;
    KTSpinDrag m_drag;
};
