#pragma once
// CKeyFrameProperties: the dialog (template 379) that sets how a key frame eases in and out: two
// sliders in hundredths (0 to 1), their values as text, and the easing curve they make. The key changes
// only on OK, as one undo step, and only in the values whose slider was moved.

#include <memory>

#include <wx/dialog.h>

class KTEasingPreviewButton;
class KTKeyFrame;
class KTSliderControl;
class wxCommandEvent;

class CKeyFrameProperties : public wxDialog {
public:
    static constexpr int kTemplateId = 379;
    static constexpr int kEaseInSlider = 2223;
    static constexpr int kEaseInText = 2224;
    static constexpr int kEaseOutSlider = 2225;
    static constexpr int kEaseOutText = 2226;
    static constexpr int kPreview = 2227;
    static constexpr int kStepNameId = 6142;

    CKeyFrameProperties(KTKeyFrame* key, wxWindow* parent);
    ~CKeyFrameProperties() override;

    bool IsLoaded() const { return m_loaded; }
    KTEasingPreviewButton* GetPreview() const { return m_preview.get(); }
    // The slider positions (hundredths).
    int GetEaseInPosition() const;
    int GetEaseOutPosition() const;

private:
    bool OnInitDialog();
    void OnOK(wxCommandEvent& event);
    void OnSlider(wxCommandEvent& event);
    void ShowValue(int textId, double value);

    std::unique_ptr<KTSliderControl> m_easeInSlider;
    std::unique_ptr<KTSliderControl> m_easeOutSlider;
    std::unique_ptr<KTEasingPreviewButton> m_preview;
    KTKeyFrame* m_key = nullptr;
    int m_ownership = 0;
    int m_openedIn = 0;
    int m_openedOut = 0;
    bool m_loaded = false;
};
