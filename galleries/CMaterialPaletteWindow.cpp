#include "galleries/CMaterialPaletteWindow.h"

#include <wx/utils.h>

#include "app/AppClipboard.h"
#include "galleries/CEditMaterial.h"
#include "galleries/CMaterialPreviewWindow.h"
#include "galleries/PatternEditing.h"
#include "materials/CMaterial.h"
#include "materials/CNamedNamedObjectList.h"
#include "pages/KTControls.h"

namespace {
constexpr uint32_t kEmptyTextId = 2320;
} // namespace

CMaterialPaletteWindow::CMaterialPaletteWindow() : CCategoryPaletteWindow(GalleryKind::kMaterials, 70) {}

CMaterialPaletteWindow::~CMaterialPaletteWindow() = default;

bool CMaterialPaletteWindow::Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent,
                                    int id) {
    if (!CCategoryPaletteWindow::Create(windowName, style, rect, parent, id))
        return false;
    Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& event) {
        if (event.GetInt() == CMaterialPreviewWindow::kEditedCode && event.GetId() >= kFirstCellId)
            OnCellEdited(event.GetId());
        else
            event.Skip();
    });
    return true;
}

wxString CMaterialPaletteWindow::GetEmptyText() const {
    return wxString::FromUTF8(DialogText(kEmptyTextId).GetString());
}

wxWindow* CMaterialPaletteWindow::MakeCell(int index) {
    auto* cell = new CMaterialPreviewWindow;
    if (!cell->Create(nullptr, 0, wxRect(0, 0, kCellSize, kCellSize), this, kFirstCellId + index)) {
        delete cell;
        return nullptr;
    }
    cell->Hide();
    cell->SetEditable();
    CopyDragFormat(cell);
    return cell;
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
    return ReadMaterialBlock(block.data(), block.size(), option);
}

void CMaterialPaletteWindow::RunMenuCommand(int command) {
    if (command == kNewMaterialCommand)
        OnNewMaterial();
    else if (command == kManagerCommand)
        PostToMainWindow(kManagerPageCommand);
}

void CMaterialPaletteWindow::OnNewMaterial() {
    // Without a category the dialog's OK would throw the new material away.
    if (GetCategory() == nullptr)
        return;
    auto* material = new CMaterial;
    material->EnableUndo();
    material->AddRef();
    {
        wxBusyCursor wait;
        material->RenderKeyPreviews();
    }
    bool accepted = false;
    {
        CEditMaterial dialog(material, nullptr, -1, nullptr);
        accepted = dialog.DoModal() == wxID_OK;
    }
    if (accepted) {
        material->MarkLibraryItem();
        StoreNew(material);
    }
    material->Release();
}

void CMaterialPaletteWindow::OnCellEdited(int cellId) {
    auto* cell = dynamic_cast<CMaterialPreviewWindow*>(GetCell(cellId - kFirstCellId));
    CMaterial* item = cell != nullptr ? cell->GetMaterial() : nullptr;
    CNamedNamedObjectList* category = GetCategory();
    if (item != nullptr && category != nullptr && category->GetList().Find(item) != nullptr &&
        Operations().RewriteEditedItem(category, item, nullptr))
        SetCategory(category);
    RebuildCells();
    Refresh();
}
