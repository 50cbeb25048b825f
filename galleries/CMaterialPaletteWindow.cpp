/*
 * Fits the category palette to materials: it makes the cells, fills them, reads dropped blocks,
 * and runs the dialog for a new material. An edit made in a cell comes back through OnCellEdited,
 * which writes it to the category and then rebuilds the cells.
 */
#include "galleries/CMaterialPaletteWindow.h"

#include <wx/utils.h>

#include "app/AppClipboard.h"
#include "galleries/CEditMaterial.h"
#include "galleries/CMaterialPreviewWindow.h"
#include "materials/CMaterial.h"
#include "materials/CNamedNamedObjectList.h"

CMaterialPaletteWindow::CMaterialPaletteWindow()
    : CCategoryPaletteWindow(GalleryKind::kMaterials, 70,
                             {2320, CMaterialPreviewWindow::kEditedCode, kNewMaterialCommand, kManagerCommand,
                              kManagerPageCommand}) {}

CMaterialPaletteWindow::~CMaterialPaletteWindow() = default;

wxWindow* CMaterialPaletteWindow::MakeCell(int index) {
    return MakeItemCell<CMaterialPreviewWindow>(index, true);
}

void CMaterialPaletteWindow::ShowItem(CGalleryPreviewCell* cell, CNamedObject* item) {
    auto* material = dynamic_cast<CMaterial*>(item);
    // A readable material without its thumbnails has them rendered once.
    if (material != nullptr && GalleryOperations::LoadItem(material))
        material->RenderMissingKeyPreviews();
    if (auto* materialCell = dynamic_cast<CMaterialPreviewWindow*>(cell))
        materialCell->SetMaterial(material, nullptr);
}

CNamedObject* CMaterialPaletteWindow::ReadBlock(const std::vector<uint8_t>& block) {
    uint32_t option = 0;
    // The option value is needed for the call only and is dropped.
    return ReadMaterialBlock(block.data(), block.size(), option);
}

// Returns the material with one reference, which the caller takes over; after Cancel the Release
// here gives it up and null is returned.
CNamedObject* CMaterialPaletteWindow::EditNewItem() {
    auto* material = new CMaterial;
    material->EnableUndo();
    material->AddRef();
    {
        wxBusyCursor wait;
        material->RenderKeyPreviews();
    }
    CEditMaterial dialog(material, nullptr, -1, nullptr);
    if (dialog.DoModal() == wxID_OK)
        return material;
    material->Release();
    return nullptr;
}

void CMaterialPaletteWindow::OnCellEdited(int cellId) {
    // Cell ids start at 200, so id 203 is cell 3; an id outside the cells gives null.
    auto* cell = dynamic_cast<CMaterialPreviewWindow*>(GetCell(cellId - kFirstCellId));
    CMaterial* item = cell != nullptr ? cell->GetMaterial() : nullptr;
    CNamedNamedObjectList* category = GetCategory();
    // The edit is written only if the material is still in the shown category.
    if (item != nullptr && category != nullptr && category->GetList().Find(item) != nullptr &&
        Operations().RewriteEditedItem(category, item, nullptr))
        SetCategory(category);
    // Runs even when nothing was written, so the cells show the category's present items again.
    RebuildCells();
    Refresh();
}
