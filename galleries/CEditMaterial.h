#pragma once
// CEditMaterial: the material edit dialog (template 520). It edits a working copy of the finish of the
// material's current key (the key at or before its current time): the colour map's pattern, stops,
// transparency, modulators or image, the bump map, the colours and the shading terms, with a preview
// rendered on the preview scene. OK stores the working finish into that key with the preview as its
// thumbnail once a preview was rendered, then the name and a new id; Cancel discards the copy.
//
// Every change of a control that edits the working finish marks a preview and a texture bake as
// pending, so that OK renders, bakes and stores it.

#include "foundation/KTString.h"
#include "materials/CFinish.h"
#include "scene/CPreviewSceneRenderer.h"

#include <wx/dialog.h>

#include <cstdint>
#include <memory>
#include <vector>

class CColorMap;
class CMaterial;
class CNormalMap;
class CSceneObject;
class KTBoundControl;
class KTColorBlender;
class KTColorButton;
class KTEdit;
class KTImageDisplayButton;
class KTMemoryDIB;

class CEditMaterial : public wxDialog {
public:
    static constexpr int kTemplateId = 520;
    // State flags.
    static constexpr uint32_t kControlsCreated = 0x1;
    static constexpr uint32_t kPreviewPending = 0x2;
    static constexpr uint32_t kTexturePending = 0x4;
    static constexpr uint32_t kFinishPreviewed = 0x8;

    // Control ids.
    enum : int {
        kNameId = 1057,
        kPreviewId = 2000,
        kColorListId = 1844,
        kBlenderId = 1849,
        kRepeatXId = 2090,
        kRepeatYId = 2091,
        kColorTransformId = 1845,
        kColorScaleId = 1846,
        kColorNoiseId = 1847,
        kColorOctavesId = 1848,
        kTransparencyId = 1851,
        kColorImageId = 2001,
        kBumpImageId = 2002,
        kBumpListId = 1865,
        kBumpTransformId = 1900,
        kBumpScaleId = 1901,
        kBumpNoiseId = 1842,
        kBumpOctavesId = 1131,
        kBumpAmountId = 1132,
        kAmbientId = 104,
        kSecondColorId = 1860,
        kDiffuseId = 1853,
        kPhongId = 1133,
        kPhongSizeId = 1134,
        kStopsLabelId = 1850,
        kImageLabelId = 2093,
        kLoadColorImageId = 1112,
        kLoadBumpImageId = 1113,
        kRenderPreviewId = 1435,
        kStatusId = 1869,
        kProgressId = 1870,
        kHiddenLabelId = 1438,
        kAdvancedId = 1866,
        kTextureChangedId = 2089,
        // Value labels.
        kPhongLabelId = 2176,
        kPhongSizeLabelId = 2184,
        kColorScaleLabelId = 2185,
        kColorOctavesLabelId = 2186,
        kTransparencyLabelId = 2187,
        kDiffuseLabelId = 2188,
        kBumpScaleLabelId = 2189,
        kBumpOctavesLabelId = 2190,
        kBumpAmountLabelId = 2191,
    };
    static constexpr uint32_t kPreviewStatusId = 1758;
    static constexpr uint32_t kBakeStatusId = 1759;
    static constexpr uint32_t kEmptyNameId = 3020;
    static constexpr uint32_t kNameTakenId = 3021;

    // itemIndex: the caller's (a gallery position or -1), not used. scene: names are kept unique among
    // the materials its surfaces use (null: none).
    CEditMaterial(CMaterial* material, CSceneObject* scene, int itemIndex, wxWindow* parent);
    ~CEditMaterial() override;

    // wxID_OK when the edits were stored, wxID_CANCEL otherwise.
    int DoModal();
    bool IsLoaded() const { return m_loaded; }

    uint32_t GetStateFlags() const { return m_flags; }
    const CFinish& GetWorkingFinish() const { return m_finish; }
    const KTString& GetMaterialName() const { return m_name; }
    int GetColorPatternIndex() const { return m_colorPatternIndex; }
    int GetBumpPatternIndex() const { return m_bumpPatternIndex; }
    // The last rendered preview (null before one).
    const KTMemoryDIB* GetPreviewImage() const;
    CPreviewSceneRenderer& GetPreviewRenderer() { return m_renderer; }

    // The phong size label's value of a slider position: (30 + x / 10) / 30.
    static double PhongSizeLabel(int position) { return (30.0 + position / 10.0) / 30.0; }

private:
    bool OnInitDialog();
    void Fill();
    // The pattern index of one side, its image mode, its pairs and the list selection.
    void SyncPattern(bool colourSide);
    void SetImageMode(bool colourSide, bool on);
    void RefreshPairs(bool colourSide);
    void ShowColourImage();
    void ShowTransparency();
    // Writes the sliders and swatches into the working finish and the name from the edit.
    void ApplyControls();
    void RenderPreview();
    void SetProgressShown(bool shown, uint32_t statusId);
    void MarkChanged() { m_flags |= kPreviewPending | kTexturePending; }
    void SetSliderLabel(int sliderId, int position, bool scrolling);

    void OnRenderPreview(wxCommandEvent& event);
    void OnPatternChange(wxCommandEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnLoadImage(wxCommandEvent& event);
    void OnRepeat(wxCommandEvent& event);
    void OnTextureChanged(wxCommandEvent& event);
    void OnNotify(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    static int OnRenderProgress(CDrawingParameters* parameters, int percent, int, int, int, int);
    static void OnBakeProgress(void* context, int percent);

    KTEdit* m_nameEdit = nullptr;
    CPreviewSceneRenderer m_renderer;
    KTImageDisplayButton* m_previewDisplay = nullptr;
    KTColorBlender* m_blender = nullptr;
    KTImageDisplayButton* m_colorImage = nullptr;
    KTImageDisplayButton* m_bumpImage = nullptr;
    KTColorButton* m_ambient = nullptr;
    KTColorButton* m_secondColor = nullptr;
    CMaterial* m_material;
    CColorMap* m_colorMap = nullptr;
    CNormalMap* m_bumpMap = nullptr;
    int32_t m_colorPatternIndex = 0;
    int32_t m_bumpPatternIndex = 0;
    uint32_t m_flags = 0;
    CFinish m_finish;
    KTString m_name;
    CSceneObject* m_scene;
    std::vector<std::unique_ptr<KTBoundControl>> m_controls;
    bool m_loaded = false;
};
