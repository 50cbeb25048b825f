/*
 * Holds the controls of the light page as owned wrappers, which are null until OnInitDialog makes
 * them. The constructor that takes a template id lets the page run on another dialog template,
 * which must then offer the ids in ControlId.
 */
#pragma once
// CLightSettingsPage: the edited light's name, colour, on, shadow and specular flags, hidden and locked
// flags, and the radius of the light source (0 to 10).

#include "pages/CLightPropertyPage.h"

#include <memory>

class KTCheckBox;
class KTColorButton;
class KTEdit;
class KTFloatKeyStrokeEdit;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class CLightSettingsPage : public CLightPropertyPage {
public:
    static constexpr int kTemplateId = 2501;
    // Undo string for a rename; the page's other changes use kStepId.
    static constexpr unsigned kRenameStepId = 6006;
    static constexpr unsigned kStepId = 6046;
    enum ControlId : int {
        kNameEdit = 1819,
        kColorButton = 1487,
        kOnBox = 1491,
        kHiddenBox = 2066,
        kLockedBox = 2067,
        kShadowsBox = 1492,
        kSpecularBox = 1500,
        kRadiusEdit = 2282,
        kRadiusSpin = 2283,
    };

    CLightSettingsPage();
    explicit CLightSettingsPage(int templateId);
    ~CLightSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // Null until OnInitDialog has run; the page keeps ownership.
    KTColorButton* ColorButton() const { return m_colour.get(); }

protected:
    bool OnInitDialog() override;

private:
    // The result holds the current light's pointer, so use it only while that light is edited.
    KTValueEdit RadiusValue();
    void ShowColour();
    void ShowRadius();
    void ShowFlags();
    // selectText is true for Return and false for loss of focus.
    void Rename(bool selectText);
    void CommitRadius(bool selectText);
    void OnNotify(wxCommandEvent& event);
    void OnCheckBox(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnColour();

    std::unique_ptr<KTEdit> m_name;
    std::unique_ptr<KTColorButton> m_colour;
    std::unique_ptr<KTCheckBox> m_on;
    std::unique_ptr<KTCheckBox> m_hidden;
    std::unique_ptr<KTCheckBox> m_locked;
    std::unique_ptr<KTCheckBox> m_shadows;
    std::unique_ptr<KTCheckBox> m_specular;
    std::unique_ptr<KTFloatKeyStrokeEdit> m_radiusEdit;
    std::unique_ptr<KTSpinButtonControl> m_radiusSpin;
    // Covers one press on the radius spin; the destructor ends one left open.
    KTSpinDrag m_drag;
};
