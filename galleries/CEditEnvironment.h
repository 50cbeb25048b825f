#pragma once
// CEditEnvironment: the environment edit dialog (template 9602), the material dialog's reduced twin.
// It edits a working copy of the colour map of the environment's current key (pattern, stops,
// modulators, image) with a preview of the background alone; OK always renders the preview and stores
// the map with it as the key's thumbnail, the name and a new id. Cancel discards the copy.

#include "foundation/KTString.h"
#include "materials/patterns/CMapObject.h"
#include "scene/CPreviewSceneRenderer.h"

#include <wx/dialog.h>

#include <cstdint>
#include <memory>
#include <vector>

class CEnvironment;
class KTBoundControl;
class KTColorBlender;
class KTEdit;
class KTImageDisplayButton;

class CEditEnvironment : public wxDialog {
public:
    static constexpr int kTemplateId = 9602;
    static constexpr uint32_t kControlsCreated = 0x1;
    enum : int {
        kNameId = 1057,
        kPreviewId = 2000,
        kListId = 1844,
        kBlenderId = 1849,
        kTransformId = 1845,
        kNoiseId = 1847,
        kOctavesId = 1848,
        kScaleId = 1846,
        kImageId = 2001,
        kLoadImageId = 1112,
        kRenderPreviewId = 1435,
        kStatusId = 1869,
        kProgressId = 1870,
        // The layout holds no transparency slider; the sliders change nothing until the controls are
        // applied, and a scroll said to come from 1851 is ignored.
        kTransparencyId = 1851,
    };

    // itemIndex is the caller's (-1), not used. The dialog holds a reference on the environment.
    CEditEnvironment(CEnvironment* environment, int itemIndex, wxWindow* parent);
    ~CEditEnvironment() override;

    int DoModal();
    bool IsLoaded() const { return m_loaded; }

    const CColorMap& GetWorkingMap() const { return m_map; }
    int GetPatternIndex() const { return m_patternIndex; }
    const KTString& GetEnvironmentName() const { return m_name; }
    CPreviewSceneRenderer& GetPreviewRenderer() { return m_renderer; }

private:
    bool OnInitDialog();
    void Fill();
    void SetImageMode(bool on);
    void RefreshPairs();
    void ApplyControls();
    void RenderPreview();
    void SetProgressShown(bool shown);

    void OnRenderPreview(wxCommandEvent& event);
    void OnPatternChange(wxCommandEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnLoadImage(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    static int OnRenderProgress(CDrawingParameters* parameters, int percent, int, int, int, int);

    KTEdit* m_nameEdit = nullptr;
    CPreviewSceneRenderer m_renderer;
    KTImageDisplayButton* m_previewDisplay = nullptr;
    KTColorBlender* m_blender = nullptr;
    KTImageDisplayButton* m_imageDisplay = nullptr;
    CEnvironment* m_environment;
    CColorMap m_map;
    int32_t m_patternIndex = 0;
    uint32_t m_flags = 0;
    KTString m_name;
    std::vector<std::unique_ptr<KTBoundControl>> m_controls;
    bool m_loaded = false;
};
