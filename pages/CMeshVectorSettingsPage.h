#pragma once
// CMeshVectorSettingsPage: the mesh's own vector styles: fill mode, edge mode (mode 3 takes the edges
// from the defaults and turns the line controls off), option bits 20-22, line colour and width,
// priority, and the pen settings of edge mode 2 with a line preview at the page's preview scale. Every
// edit assigns the mesh's styles whole (CMeshObject::SetVectorStyles) inside an undo step 6063, so
// undo and redo give back exactly what it changed; a drag of the factor slider or of a spin is one step.

#include "pages/CMeshPropertyPage.h"

#include <functional>
#include <memory>

class KTCheckBox;
class KTColorButton;
class KTComboBox;
class KTFloatKeyStrokeEdit;
class KTImageDisplayButton;
class KTSliderControl;
class KTSpinButtonControl;
class KTVectorStyles;
class wxCommandEvent;
class wxSpinEvent;

class CMeshVectorSettingsPage : public CMeshPropertyPage {
public:
    static constexpr int kTemplateId = 9685;
    static constexpr unsigned kUndoStringId = 6063;
    enum : int {
        kFillCombo = 2100,
        kEdgeCombo = 2103,
        kPriorityCombo = 2109,
        kChoiceCombo = 2123,
        kOpenEdgesBox = 2102, // bit 20
        kBit21Box = 2111,
        kBit22Box = 2112,
        kColorButton = 2105,
        kWidthEdit = 2166,
        kWidthSpin = 2167,
        kFactorSlider = 2124,
        kScaleSlider = 2138,
        kAmountEdit = 2121,
        kAmountSpin = 2122,
        kLinePreview = 2120,
    };

    CMeshVectorSettingsPage();
    ~CMeshVectorSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    void UpdateFillControls();
    void UpdateEdgeControls();
    void UpdateLinePreview();
    int GetPreviewScale() const { return m_previewScale; }
    int GetPreviewSize() const { return m_previewSize; }
    KTImageDisplayButton* GetLinePreview() const { return m_preview.get(); }

protected:
    bool OnInitDialog() override;

private:
    // The mesh's styles changed by the edit and assigned whole: in a step of its own, or in the open
    // drag step; then the document marked modified. False without the controls, a mesh or a document.
    bool EditStyles(const std::function<void(KTVectorStyles&)>& change, bool ownStep = true);
    void Modified();
    void Content();
    void OnCombo(wxCommandEvent& event);
    void OnBox(wxCommandEvent& event);
    void OnNotify(wxCommandEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void CommitWidth();
    void CommitAmount();
    void BeginDrag();
    void EndDrag();

    std::unique_ptr<KTComboBox> m_fill, m_edge, m_priority, m_choice;
    std::unique_ptr<KTCheckBox> m_bit20, m_bit21, m_bit22;
    std::unique_ptr<KTColorButton> m_colour;
    std::unique_ptr<KTFloatKeyStrokeEdit> m_width, m_amount;
    std::unique_ptr<KTSpinButtonControl> m_widthSpin, m_amountSpin;
    std::unique_ptr<KTSliderControl> m_factor, m_scale;
    std::unique_ptr<KTImageDisplayButton> m_preview;
    int m_previewScale = 1;
    int m_previewSize = 0;
    bool m_dragOpen = false;
};
