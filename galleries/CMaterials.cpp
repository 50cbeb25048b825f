/*
 * Supplies what the general gallery page needs for materials: the preview cell, a newly made
 * material and the edit dialog.
 */
#include "galleries/CMaterials.h"

#include <wx/utils.h>

#include "galleries/CEditMaterial.h"
#include "galleries/CMaterialPreviewWindow.h"
#include "materials/CMaterial.h"
#include "materials/CMaterialCategoryList.h"

CMaterials::CMaterials()
    : CGalleryItemPage(GalleryKind::kMaterials, GetMaterialLibrary(),
                       {560, 107, 101, 102, 103, 104, 109, 110, 111}) {}

CGalleryPreviewCell* CMaterials::CreatePreview(const wxRect& rect) {
    auto* preview = new CMaterialPreviewWindow;
    preview->Create(nullptr, wxBORDER_SUNKEN, rect, this, GetPreviewId());
    return preview;
}

CNamedObject* CMaterials::NewItem() {
    auto* material = new CMaterial;
    material->EnableUndo();
    // This reference is still held on return, so it passes to the caller along with the material.
    material->AddRef();
    wxBusyCursor wait;
    material->RenderKeyPreviews();
    return material;
}

bool CMaterials::EditItem(CNamedObject* item, int itemIndex) {
    auto* material = dynamic_cast<CMaterial*>(item);
    // An item of another type is refused here, which the caller sees as the same false that a
    // cancelled dialog gives.
    if (material == nullptr)
        return false;
    CEditMaterial dialog(material, nullptr, itemIndex, this);
    return dialog.DoModal() == wxID_OK;
}
