#pragma once
// KTModelerPropertyPage: the base of the modeler's settings pages. The pages reach the modeler through
// two class-wide values that the modeler property bar keeps: the current modeler and its mesh under
// edit. KTModelerPrimitivePage adds the square preview of a primitive tool's page.
//
// KTModelerNumber is one numeric edit with its spin, as the pages bind them: the spin's position is the
// value times the scale.

#include "pages/CPropertyListPage.h"

#include <cstdint>
#include <memory>
#include <vector>

class C3DObject;
class CMeshObject;
class KTBoundControl;
class KTFloatKeyStrokeEdit;
class KTModeler;
class KTPreviewViewportWindow;
class KTSpinButtonControl;
class wxCommandEvent;

class KTModelerPropertyPage : public CPropertyListPage {
public:
    static constexpr uint32_t kControlsCreated = 0x1;
    static constexpr uint32_t kFilling = 0x2;

    explicit KTModelerPropertyPage(int templateId);
    ~KTModelerPropertyPage() override;

    // The base's, then UpdateControls with a current modeler, else ClearControls; true.
    bool EnsureCreated() override;
    // OnOK; true.
    bool ValidatePage() override;
    // Empties and disables the page's controls.
    virtual bool ClearControls();
    // Fills the controls from the modeler and its tools.
    virtual bool UpdateControls();

    static bool SetModeler(KTModeler* modeler);
    static bool ClearModeler();
    static bool UpdateEditedMesh();
    static KTModeler* GetModeler() { return s_modeler; }
    static CMeshObject* GetEditedMesh() { return s_mesh; }

    uint32_t GetPageFlags() const { return m_pageFlags; }
    bool AreControlsCreated() const { return (m_pageFlags & kControlsCreated) != 0; }
    bool IsFilling() const { return (m_pageFlags & kFilling) != 0; }

protected:
    // The layout scaled to the bar's font, then the small sliders and toggle buttons fitted to the theme.
    bool OnInitDialog() override;
    void SetPageFlags(uint32_t bits) { m_pageFlags |= bits; }
    void ClearPageFlags(uint32_t bits) { m_pageFlags &= ~bits; }
    // UpdateControls' frame: the filling flag around the controls enabled and the body.
    template <class Body> bool Fill(Body body);
    // A mesh page's UpdateControls: nothing before the controls or without a modeler; cleared (false)
    // without an edited mesh; else filled.
    template <class Body> bool FillFromMesh(Body body);
    // The modeler's views redrawn now.
    static void RefreshViews();
    // A control binding the page keeps until it goes.
    template <class Control, class... Args> Control* Keep(Args&&... args) {
        auto* control = new Control(std::forward<Args>(args)...);
        m_kept.emplace_back(control);
        return control;
    }

private:
    uint32_t m_pageFlags = 0;
    std::vector<std::unique_ptr<KTBoundControl>> m_kept;
    static inline KTModeler* s_modeler = nullptr;
    static inline CMeshObject* s_mesh = nullptr;
};

template <class Body> bool KTModelerPropertyPage::Fill(Body body) {
    SetPageFlags(kFilling);
    EnableControls(true);
    body();
    ClearPageFlags(kFilling);
    return true;
}

template <class Body> bool KTModelerPropertyPage::FillFromMesh(Body body) {
    if (!AreControlsCreated() || GetModeler() == nullptr)
        return true;
    if (GetEditedMesh() == nullptr) {
        ClearControls();
        return false;
    }
    return Fill(body);
}

// A numeric edit with its spin.
struct KTModelerNumber {
    int editId = 0;
    int spinId = 0;
    // Spin position = value × scale, truncated.
    double scale = 1.0;
    unsigned decimals = 0;
    std::unique_ptr<KTFloatKeyStrokeEdit> edit;
    std::unique_ptr<KTSpinButtonControl> spin;

    KTModelerNumber(int edit, int spin, double scale, unsigned decimals);
    ~KTModelerNumber();
    KTModelerNumber(KTModelerNumber&&) noexcept;
    // Binds both to the page's items: base 10, the range, the spin after its edit in tab order.
    void Bind(wxWindow* page, int lower, int upper);
    // The edit's value; false (and nothing read) for text that is no finite number.
    bool Read(double& value) const;
    void ShowText(double value) const;
    void ShowSpin(double value) const;
    void Show(double value) const {
        ShowText(value);
        ShowSpin(value);
    }
    void Clear() const;
    void Enable(bool enable) const;
    // The edit focused with its whole text selected (after a spin step or Enter).
    void FocusAndSelect() const;
    void SelectAll() const;
    int SpinPosition() const;
};

class KTModelerPrimitivePage : public KTModelerPropertyPage {
public:
    static constexpr int kPlaceholderId = 2078;
    static constexpr int kPreviewId = 2079;

    explicit KTModelerPrimitivePage(int templateId);
    ~KTModelerPrimitivePage() override;

    KTPreviewViewportWindow* GetPreviewWindow() const { return m_preview; }
    // The page's preview primitive (null before the page's window exists).
    C3DObject* GetPreviewMesh() const { return m_previewMesh; }

protected:
    bool OnInitDialog() override;
    // The preview primitive: the page holds one reference; shown in the preview window.
    void SetPreviewMesh(C3DObject* mesh);
    // Regenerates the preview primitive and redraws the preview.
    void RefreshPreview();

private:
    KTPreviewViewportWindow* m_preview = nullptr;
    C3DObject* m_previewMesh = nullptr;
};
