#pragma once
// CBitmapGeneralSettingsPage: the settings page of the raster output path (layout 9637): the export type
// (image formats, AVI, QuickTime, FLV, SWF), the colour depth, the ray tracer's sampling, the JPEG
// quality, the QuickTime compressor and quality and the FLV rate settings. Edits go straight into the
// attached export settings; the groups of controls follow the export type.

#include "pages/CVectorExportPropertyPage.h"

#include <memory>

class KTFloatKeyStrokeEdit;
class KTSpinButtonControl;
class wxCommandEvent;
class wxSpinEvent;

class CBitmapGeneralSettingsPage : public CVectorExportPropertyPage {
public:
    static constexpr int kTemplateId = 9637;
    // Strings of the lists: the export types 4-12 (480 is QuickTime), the depths and the sampling levels.
    static constexpr unsigned kFirstTypeNameId = 474;
    static constexpr unsigned kQuickTimeNameId = 480;
    static constexpr unsigned kFirstDepthNameId = 1203;
    static constexpr unsigned kFirstSamplingNameId = 1270;
    // The ranges of the FLV bit rate and key-frame interval.
    static constexpr int kBitRateLower = 5;
    static constexpr int kBitRateUpper = 750;
    static constexpr int kKeyFrameLower = 1;
    static constexpr int kKeyFrameUpper = 150;

    CBitmapGeneralSettingsPage();
    ~CBitmapGeneralSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;

    // The type list's entry of a stored raster type (-1 for none) and the type of an entry, with or
    // without the QuickTime entry.
    static int TypeToIndex(int type, bool hasQuickTime);
    static int IndexToType(int index, bool hasQuickTime);

protected:
    bool OnInitDialog() override;

private:
    bool HasQuickTime() const { return m_listHasQuickTime; }
    void UpdateTypeControls();
    void EnableRateControls();
    void OnType(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnRadio(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnNotify(wxCommandEvent& event);
    void CommitEdit(int id);

    std::unique_ptr<KTFloatKeyStrokeEdit> m_bitRateEdit;
    std::unique_ptr<KTSpinButtonControl> m_bitRateSpin;
    std::unique_ptr<KTFloatKeyStrokeEdit> m_keyFrameEdit;
    std::unique_ptr<KTSpinButtonControl> m_keyFrameSpin;
    bool m_listHasQuickTime = false;
};
