#pragma once
// CMaterialPreviewWindow: a gallery cell that shows a material. Pressed, it drags the material as a
// "Kalvo 3D Material" block (the material's record, then the material drop option); it takes a
// dropped material when it accepts drops, and an editable cell opens the material edit dialog on a
// double-click. It tells its owner 1064 after an edit ended with OK and 1065 after a drop.

#include "galleries/CGalleryPreviewCell.h"

class CMaterial;
class CSceneObject;

class CMaterialPreviewWindow : public CGalleryPreviewCell {
public:
    static constexpr int kEditedCode = 1064;
    static constexpr int kDroppedCode = 1065;

    CMaterialPreviewWindow();
    ~CMaterialPreviewWindow() override;

    bool Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent, int id);

    // The scene whose material it is (not owned; null for none) keeps edited names unique.
    void SetMaterial(CMaterial* material, CSceneObject* scene);
    CMaterial* GetMaterial() const;
    CSceneObject* GetOwningScene() const { return m_scene; }

    void BeginDrag(int x, int y) override;

protected:
    CPreviewObject* ReadDroppedBlock(const std::vector<uint8_t>& block) override;
    int GetDroppedCode() const override { return kDroppedCode; }

private:
    void OnDoubleClick(wxMouseEvent& event);

    CSceneObject* m_scene = nullptr;
};
