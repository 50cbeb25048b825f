#include "galleries/CEnvironmentPaletteWindow.h"

#include <wx/utils.h>

#include "app/AppClipboard.h"
#include "galleries/CEditEnvironment.h"
#include "galleries/CEnvironmentPreviewWindow.h"
#include "galleries/PatternEditing.h"
#include "materials/CEnvironment.h"
#include "materials/CNamedNamedObjectList.h"
#include "pages/KTControls.h"

namespace {
constexpr uint32_t kEmptyTextId = 2350;
} // namespace

CEnvironmentPaletteWindow::CEnvironmentPaletteWindow() : CCategoryPaletteWindow(GalleryKind::kEnvironments, 70) {}

CEnvironmentPaletteWindow::~CEnvironmentPaletteWindow() = default;

bool CEnvironmentPaletteWindow::Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent,
                                       int id) {
    if (!CCategoryPaletteWindow::Create(windowName, style, rect, parent, id))
        return false;
    Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& event) {
        if (event.GetInt() == CEnvironmentPreviewWindow::kEditedCode && event.GetId() >= kFirstCellId)
            OnCellEdited(event.GetId());
        else
            event.Skip();
    });
    return true;
}

wxString CEnvironmentPaletteWindow::GetEmptyText() const {
    return wxString::FromUTF8(DialogText(kEmptyTextId).GetString());
}

wxWindow* CEnvironmentPaletteWindow::MakeCell(int index) {
    auto* cell = new CEnvironmentPreviewWindow;
    if (!cell->Create(nullptr, 0, wxRect(0, 0, kCellSize, kCellSize), this, kFirstCellId + index)) {
        delete cell;
        return nullptr;
    }
    cell->Hide();
    cell->SetEditable();
    CopyDragFormat(cell);
    return cell;
}

CNamedObject* CEnvironmentPaletteWindow::ReadBlock(const std::vector<uint8_t>& block) {
    return ReadEnvironmentBlock(block.data(), block.size());
}

void CEnvironmentPaletteWindow::RunMenuCommand(int command) {
    if (command == kNewEnvironmentCommand)
        OnNewEnvironment();
    else if (command == kManagerCommand)
        PostToMainWindow(kManagerPageCommand);
}

void CEnvironmentPaletteWindow::OnNewEnvironment() {
    if (GetCategory() == nullptr)
        return;
    auto* environment = new CEnvironment;
    environment->EnableUndo();
    environment->AddRef();
    {
        wxBusyCursor wait;
        environment->RenderKeyPreviews();
    }
    bool accepted = false;
    {
        CEditEnvironment dialog(environment, -1, nullptr);
        accepted = dialog.DoModal() == wxID_OK;
    }
    if (accepted) {
        environment->MarkLibraryItem();
        StoreNew(environment);
    }
    environment->Release();
}

void CEnvironmentPaletteWindow::OnCellEdited(int cellId) {
    const int index = cellId - kFirstCellId;
    auto* cell = dynamic_cast<CEnvironmentPreviewWindow*>(GetCell(index));
    CNamedNamedObjectList* category = GetCategory();
    CNamedObject* old = GalleryOperations::ItemAt(category, index);
    CEnvironment* edited = cell != nullptr ? cell->GetEnvironment() : nullptr;
    if (old != nullptr && edited != nullptr && edited != old &&
        Operations().RewriteEditedItem(category, edited, old))
        SetCategory(category);
    RebuildCells();
    Refresh();
}
