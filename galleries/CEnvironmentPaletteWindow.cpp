/*
 * Shows an environment category as a grid of cells and carries edits made in a cell back into the
 * category. A cell hands over its edit as a separate object, and OnCellEdited exchanges that for
 * the entry at the same index before it rebuilds the cells. A new item starts as a default
 * environment and reaches the caller only if its dialog ends with OK.
 */
#include "galleries/CEnvironmentPaletteWindow.h"

#include <wx/utils.h>

#include "app/AppClipboard.h"
#include "galleries/CEditEnvironment.h"
#include "galleries/CEnvironmentPreviewWindow.h"
#include "materials/CEnvironment.h"
#include "materials/CNamedNamedObjectList.h"

CEnvironmentPaletteWindow::CEnvironmentPaletteWindow()
    : CCategoryPaletteWindow(GalleryKind::kEnvironments, 70,
                             {2350, CEnvironmentPreviewWindow::kEditedCode, kNewEnvironmentCommand,
                              kManagerCommand, kManagerPageCommand}) {}

CEnvironmentPaletteWindow::~CEnvironmentPaletteWindow() = default;

wxWindow* CEnvironmentPaletteWindow::MakeCell(int index) {
    return MakeItemCell<CEnvironmentPreviewWindow>(index, true);
}

CNamedObject* CEnvironmentPaletteWindow::ReadBlock(const std::vector<uint8_t>& block) {
    return ReadEnvironmentBlock(block.data(), block.size());
}

CNamedObject* CEnvironmentPaletteWindow::EditNewItem() {
    auto* environment = new CEnvironment;
    environment->EnableUndo();
    // This reference passes to the caller on OK; on Cancel the Release below gives it up.
    environment->AddRef();
    {
        wxBusyCursor wait;
        environment->RenderKeyPreviews();
    }
    CEditEnvironment dialog(environment, -1, nullptr);
    if (dialog.DoModal() == wxID_OK)
        return environment;
    environment->Release();
    return nullptr;
}

void CEnvironmentPaletteWindow::OnCellEdited(int cellId) {
    // Cell ids count up from kFirstCellId, so the id kFirstCellId + 3 stands for entry 3.
    const int index = cellId - kFirstCellId;
    auto* cell = dynamic_cast<CEnvironmentPreviewWindow*>(GetCell(index));
    CNamedNamedObjectList* category = GetCategory();
    CNamedObject* old = GalleryOperations::ItemAt(category, index);
    CEnvironment* edited = cell != nullptr ? cell->GetEnvironment() : nullptr;
    // If both pointers are equal, the cell still shows the stored item and there is nothing to
    // exchange.
    if (old != nullptr && edited != nullptr && edited != old &&
        Operations().RewriteEditedItem(category, edited, old))
        SetCategory(category);
    RebuildCells();
    Refresh();
}
