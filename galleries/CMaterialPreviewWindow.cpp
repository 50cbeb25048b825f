/*
 * Ties one material to a gallery cell and turns mouse input into a drag or an edit. BeginDrag
 * packs the material and the current drop option into a byte block, and ReadDroppedBlock turns
 * such a block back into a material. A double-click edits the very object the cell holds; after OK
 * the cell is given that object again and its owner is notified.
 */
#include "galleries/CMaterialPreviewWindow.h"

#include "galleries/CEditMaterial.h"
#include "galleries/GalleryDropOptions.h"
#include "materials/CMaterial.h"
#include "platform/MessageBox.h"

CMaterialPreviewWindow::CMaterialPreviewWindow() : CGalleryPreviewCell(true) {}

CMaterialPreviewWindow::~CMaterialPreviewWindow() = default;

bool CMaterialPreviewWindow::Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent,
                                    int id) {
    if (!CGalleryPreviewCell::Create(windowName, style, rect, parent, id))
        return false;
    Bind(wxEVT_LEFT_DCLICK, &CMaterialPreviewWindow::OnDoubleClick, this);
    return true;
}

void CMaterialPreviewWindow::SetMaterial(CMaterial* material, CSceneObject* scene) {
    m_scene = scene;
    SetObject(material, false);
}

CMaterial* CMaterialPreviewWindow::GetMaterial() const {
    return dynamic_cast<CMaterial*>(GetObject());
}

void CMaterialPreviewWindow::BeginDrag(int, int) {
    CMaterial* material = GetMaterial();
    const AppClipboardFormat format = GetDragClipboardFormat();
    if (material == nullptr || format == kFormatCount)
        return;
    SetDragging();
    // An empty block counts as no drag: the dragging state is still cleared and the animation is
    // left alone.
    const std::vector<uint8_t> block = BuildMaterialBlock(material, GetMaterialDropOption());
    const unsigned effect = block.empty() ? platform::kDragNone : StartBlockDrag(format, block, this);
    ClearDragging();
    if (effect == platform::kDragCopy)
        StopAnimation();
}

CPreviewObject* CMaterialPreviewWindow::ReadDroppedBlock(const std::vector<uint8_t>& block) {
    // The drop option after the material is the views' business.
    uint32_t option = 0;
    // The parser needs somewhere to put the option, but the value is dropped here.
    return ReadMaterialBlock(block.data(), block.size(), option);
}

void CMaterialPreviewWindow::OnDoubleClick(wxMouseEvent& event) {
    CMaterial* material = GetMaterial();
    // The event is not skipped on this path, so no later handler receives it.
    if (material == nullptr || !IsEditable()) {
        platform::Beep();
        return;
    }
    CEditMaterial dialog(material, m_scene, -1, nullptr);
    if (dialog.DoModal() == wxID_OK) {
        SetObject(material, false);
        Notify(kEditedCode);
    }
    event.Skip();
}
