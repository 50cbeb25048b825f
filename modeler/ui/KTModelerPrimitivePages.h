#pragma once
// The settings pages of the nine primitive tools. Each edits its tool's generation settings directly (no
// undo step, no notification) and shows a preview primitive with those settings. Counts are shown with
// 0 decimals and clamped to their range when typed; ratios are spin positions ÷ 100 with 2 decimals.
// Text that is no number writes nothing and shows the tool's value again.

#include "modeler/ui/KTModelerPropertyPage.h"

#include <functional>
#include <memory>
#include <vector>

class KTCheckBox;
class KTModelerTool;
class KTRadioButton;
class wxSpinEvent;

class KTModelerPrimitiveSettings : public KTModelerPrimitivePage {
public:
    ~KTModelerPrimitiveSettings() override;
    bool ClearControls() override;
    bool UpdateControls() override;

    // A count setting: the tool's field (null without a modeler) and the preview's value.
    struct Count {
        KTModelerNumber number;
        int lower, upper;
        std::function<int32_t*()> field;
        std::function<int()> preview;
        std::function<void(int)> setPreview;
    };
    const std::vector<std::unique_ptr<Count>>& GetCounts() const { return m_counts; }

protected:
    KTModelerPrimitiveSettings(int templateId, int toolIndex);
    bool OnInitDialog() override;
    // The page's preview primitive, made once the window exists.
    virtual C3DObject* MakePreview() = 0;
    // What the page has besides its counts.
    virtual void CreateExtra() {}
    virtual void FillExtra() {}
    virtual void ClearExtra() {}
    virtual bool CommitExtra(int editId) {
        (void)editId;
        return false;
    }
    virtual bool SpinExtra(int spinId, int position) {
        (void)spinId;
        (void)position;
        return false;
    }
    virtual void ClickExtra(int id) { (void)id; }

    void AddCount(int edit, int spin, int lower, int upper, std::function<int32_t*()> field,
                  std::function<int()> preview, std::function<void(int)> setPreview);
    // The page's tool of the current modeler; null without one.
    template <class Tool> Tool* CurrentTool() const { return dynamic_cast<Tool*>(Tool_()); }
    template <class Object> Object* Preview() const { return dynamic_cast<Object*>(GetPreviewMesh()); }
    // The preview changed: regenerated and redrawn.
    void PreviewChanged() { RefreshPreview(); }
    KTModelerNumber* FindEdit(int id);

    std::vector<std::unique_ptr<Count>> m_counts;

private:
    KTModelerTool* Tool_() const;
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnClick(wxCommandEvent& event);
    void CommitCount(Count& count);
    void SpinCount(Count& count, int position);

    int m_toolIndex;
};

class KTModelerSphereSettings : public KTModelerPrimitiveSettings {
public:
    static constexpr int kTemplateId = 9681;
    KTModelerSphereSettings();

protected:
    C3DObject* MakePreview() override;
};

class KTModelerGeoSphereSettings : public KTModelerPrimitiveSettings {
public:
    static constexpr int kTemplateId = 9682;
    KTModelerGeoSphereSettings();

protected:
    C3DObject* MakePreview() override;
};

class KTModelerBoxSettings : public KTModelerPrimitiveSettings {
public:
    static constexpr int kTemplateId = 9678;
    KTModelerBoxSettings();

protected:
    C3DObject* MakePreview() override;
};

class KTModelerPlaneSettings : public KTModelerPrimitiveSettings {
public:
    static constexpr int kTemplateId = 9679;
    KTModelerPlaneSettings();

protected:
    C3DObject* MakePreview() override;
};

class KTModelerPyramidSettings : public KTModelerPrimitiveSettings {
public:
    static constexpr int kTemplateId = 9684;
    KTModelerPyramidSettings();

protected:
    C3DObject* MakePreview() override;
};

// The cone and the cylinder: a capped box besides the counts; the cone's top-to-bottom radius ratio.
class KTModelerConeSettings : public KTModelerPrimitiveSettings {
public:
    static constexpr int kTemplateId = 720;
    static constexpr int kCappedId = 1581;
    KTModelerConeSettings();
    ~KTModelerConeSettings() override;

protected:
    KTModelerConeSettings(int templateId, int toolIndex, int cappedId);
    C3DObject* MakePreview() override;
    void CreateExtra() override;
    void FillExtra() override;
    void ClearExtra() override;
    bool CommitExtra(int editId) override;
    bool SpinExtra(int spinId, int position) override;
    void ClickExtra(int id) override;
    uint8_t* CappedField() const;
    void SetRatio(double ratio);

    int m_cappedId;
    std::unique_ptr<KTCheckBox> m_capped;
    std::unique_ptr<KTModelerNumber> m_ratio;
};

class KTModelerCylinderSettings : public KTModelerConeSettings {
public:
    static constexpr int kTemplateId = 9677;
    static constexpr int kCappedId = 1748;
    KTModelerCylinderSettings();

protected:
    C3DObject* MakePreview() override;
};

class KTModelerTorusSettings : public KTModelerPrimitiveSettings {
public:
    static constexpr int kTemplateId = 9680;
    KTModelerTorusSettings();
    ~KTModelerTorusSettings() override;

protected:
    C3DObject* MakePreview() override;
    void CreateExtra() override;
    void FillExtra() override;
    void ClearExtra() override;
    bool CommitExtra(int editId) override;
    bool SpinExtra(int spinId, int position) override;

private:
    void StoreRatio(double ratio);
    std::unique_ptr<KTModelerNumber> m_ratio;
};

// The polyhedron: its kind, the shape weights P and Q (P + Q ≤ 1) and the face heights of its three face
// families (not clamped when typed).
class KTModelerPolyhedronSettings : public KTModelerPrimitiveSettings {
public:
    static constexpr int kTemplateId = 9683;
    static constexpr int kFirstKindId = 1698;
    KTModelerPolyhedronSettings();
    ~KTModelerPolyhedronSettings() override;

protected:
    C3DObject* MakePreview() override;
    void CreateExtra() override;
    void FillExtra() override;
    void ClearExtra() override;
    bool CommitExtra(int editId) override;
    bool SpinExtra(int spinId, int position) override;
    void ClickExtra(int id) override;

private:
    void StoreWeights(double p, double q, bool pMoved);
    void StoreHeight(int axis, double value);

    KTRadioButton* m_kinds[6] = {};
    std::unique_ptr<KTModelerNumber> m_p, m_q;
    std::unique_ptr<KTModelerNumber> m_heights[3];
};
