#pragma once
// CVectorGeneralSettingsPage: the general page of the vector export settings: the output format, the
// options of each format (scale, detail, steps, the QuickTime and FLV video settings, the SVG and XAML
// choices) and the export settings profiles, loaded and saved as files.
//
// It tells the preview-and-export view of its edits with commands to the bar's owner: 1134 (scale
// changed), 1135 (export type changed) and 9201 (KLVT option changed), each with the page as object.

#include "pages/CVectorExportPropertyPage.h"

#include <memory>

class KTFloatKeyStrokeEdit;
class KTSliderControl;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class CVectorGeneralSettingsPage : public CVectorExportPropertyPage {
public:
    static constexpr int kTemplateId = 9618;
    // Commands to the bar's owner.
    static constexpr int kScaleChanged = 1134;
    static constexpr int kExportTypeChanged = 1135;
    static constexpr int kKlvtOptionChanged = 9201;
    // Strings: the format names (479-487), the profile prompt's filter and extension, the load and save
    // failures.
    static constexpr unsigned kFirstFormatNameId = 479;
    static constexpr unsigned kQuickTimeNameId = 480;
    static constexpr unsigned kProfileFilterId = 441;
    static constexpr unsigned kProfileExtensionId = 4108;
    static constexpr unsigned kProfileLoadFailedId = 3087;
    static constexpr unsigned kProfileSaveFailedId = 3088;

    CVectorGeneralSettingsPage();
    ~CVectorGeneralSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;

    // The list entry of a stored export type (-1 for none) and the type of an entry, with or without
    // the QuickTime entry.
    static int TypeToIndex(int type, bool hasQuickTime);
    static int IndexToType(int index, bool hasQuickTime);
    // Slider 307: the scale of a position and the position of a scale.
    static double ScaleOfPosition(int position);
    static int PositionOfScale(double scale);
    // Slider 2141: the QuickTime quality of a position and the position of a quality.
    static int QualityOfPosition(int position);
    static int PositionOfQuality(int quality);

    // The profile file's default name, "Profile.<extension>".
    static KTString DefaultProfileName();
    // The two buttons' work after their prompt: false when the settings could not be read or written
    // (the box is shown).
    bool LoadProfileFrom(const KTString& path);
    bool SaveProfileTo(const KTString& path);

protected:
    bool OnInitDialog() override;

private:
    // Whether the format list holds the QuickTime entry (fixed when the list is filled).
    bool HasQuickTime() const { return m_listHasQuickTime; }
    void UpdateTypeControls();
    void UpdateStepControls();
    void EnableRateControls();
    void FillChoice(int id, std::initializer_list<unsigned> stringIds, int selection);
    void SetItemText(int id, unsigned stringId);

    void OnFormat(wxCommandEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnRadio(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnNotify(wxCommandEvent& event);
    void OnLoadProfile(wxCommandEvent& event);
    void OnSaveProfile(wxCommandEvent& event);
    void CommitEdit(int id);

    std::unique_ptr<KTFloatKeyStrokeEdit> m_bitRateEdit;
    std::unique_ptr<KTSpinButtonControl> m_bitRateSpin;
    std::unique_ptr<KTFloatKeyStrokeEdit> m_keyFrameEdit;
    std::unique_ptr<KTSpinButtonControl> m_keyFrameSpin;
    std::unique_ptr<KTSliderControl> m_scaleSlider;
    bool m_listHasQuickTime = false;
};
