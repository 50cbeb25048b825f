#pragma once
// CZoomViewPort: the zoom dialog (template 9500). The user fits the scene to the window, picks one of
// six percentages or sets one with the spin (10 to 200). After OK the caller reads fitToWindow and
// percent; OK without a change ends as Cancel.

#include <wx/dialog.h>

#include <memory>

class KTRadioButton;
class wxHelpEvent;
class wxSpinEvent;

class CZoomViewPort : public wxDialog {
public:
    static constexpr int kTemplateId = 9500;
    // The radio group in its order: fit, 200, 150, 100, 75, 50, 25, custom.
    static constexpr int kRadioIds[8] = {102, 103, 111, 104, 110, 105, 106, 107};
    static constexpr int kRadioPercents[8] = {0, 200, 150, 100, 75, 50, 25, 0};
    static constexpr int kFitId = 102;
    static constexpr int kCustomId = 107;
    static constexpr int kEditId = 108;
    static constexpr int kSpinId = 109;
    // The help command of a context popup.
    static constexpr unsigned kHelpContextPopup = 8;

    CZoomViewPort(double zoom, int fit, wxWindow* parent);
    ~CZoomViewPort() override;

    bool IsLoaded() const { return m_loaded; }
    // The id of the checked radio button; 0 when none.
    int GetCheckedId() const;

    KTRadioButton* radioButtons[9] = {};
    int32_t percent = 0;
    double initialZoom = 0.0;
    int32_t fitToWindow = 0;
    int32_t initialFit = 0;

private:
    bool OnInitDialog();
    void OnOK(wxCommandEvent& event);
    void OnRadio(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnHelp(wxHelpEvent& event);
    // The edit and the spin follow the state; with match the radio button of the state is checked.
    void ShowState(bool match);

    std::unique_ptr<KTRadioButton> m_buttons[8];
    bool m_loaded = false;
};
