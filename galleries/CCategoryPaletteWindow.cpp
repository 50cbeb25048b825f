/*
 * Shows the items of one gallery category as a grid of cells and takes new items from the menu or
 * from a drop. SetCategory is the centre: it sets the item count, rebuilds the cells and gives
 * each its item. Both ways of adding an item end in StoreNew, which adds it to the category and
 * calls SetCategory again so that the cells follow the list. Subclasses choose the gallery, the
 * ids and the kind of cell.
 */
#include "galleries/CCategoryPaletteWindow.h"

#include <wx/utils.h>

#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "foundation/KTException.h"
#include "galleries/CGalleryPreviewCell.h"
#include "galleries/PatternEditing.h"
#include "materials/CMaterialCategoryList.h"
#include "materials/CNamedNamedObjectList.h"
#include "pages/KTControls.h"
#include "scene/CAnimationSetList.h"
#include "scene/CPreviewObject.h"

namespace {
// Models leave the switch and share the final return, which also catches a value outside the
// enumeration.
CNamedObjectList& LibraryOf(GalleryKind kind) {
    switch (kind) {
    case GalleryKind::kMaterials:
        return GetMaterialLibrary();
    case GalleryKind::kEnvironments:
        return GetEnvironmentLibrary();
    case GalleryKind::kAnimations:
        return AnimationGallery();
    case GalleryKind::kLighting:
        return LightingSetGallery();
    case GalleryKind::kModels:
        break;
    }
    return ModelSetGallery();
}

// The main window's progress display while a palette gives its cells their items.
class PaletteProgress {
public:
    PaletteProgress(uint32_t textId, int count) {
        CKalvo3DApp* app = GetKalvoApp();
        // Without a text id, an application or a main window the frame stays null, and the steps
        // and the destructor then do nothing.
        m_frame = textId != 0 && app != nullptr ? app->GetMainFrame() : nullptr;
        if (m_frame == nullptr)
            return;
        m_frame->ShowProgress(false, nullptr, nullptr);
        m_frame->SetProgressRange(0, count - 1);
        m_frame->SetProgressPos(0);
        m_frame->SetProgressText(DialogText(textId).GetString());
    }
    // The display is left with the range the status bar starts with, as the next user expects it.
    ~PaletteProgress() {
        if (m_frame == nullptr)
            return;
        m_frame->HideProgress();
        m_frame->SetProgressRange(0, 100);
    }
    void Step(int position) {
        if (m_frame != nullptr)
            m_frame->SetProgressPos(position);
    }

private:
    CMainFrame* m_frame = nullptr;
};
} // namespace

CCategoryPaletteWindow::CCategoryPaletteWindow(GalleryKind kind, int rowPitch, const Ids& ids)
    : CGalleryPaletteWindow(rowPitch), m_kind(kind), m_ids(ids) {}

CCategoryPaletteWindow::~CCategoryPaletteWindow() = default;

bool CCategoryPaletteWindow::Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent,
                                    int id) {
    if (!CGalleryPaletteWindow::Create(windowName, style, rect, parent, id))
        return false;
    // Every cell's edit is handled, whatever its index.
    if (m_ids.editedCode != 0)
        Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& event) {
            // Only the edited code from an id in the cell range is handled here; other
            // notifications are skipped on to further handlers.
            if (event.GetInt() == m_ids.editedCode && event.GetId() >= kFirstCellId)
                OnCellEdited(event.GetId());
            else
                event.Skip();
        });
    return true;
}

wxString CCategoryPaletteWindow::GetEmptyText() const {
    return wxString::FromUTF8(DialogText(m_ids.emptyText).GetString());
}

// An id of 0 in m_ids means the palette lacks that command. A palette without a manager command
// posts whatever is left to the main window; one that has it ignores commands it doesn't know.
void CCategoryPaletteWindow::RunMenuCommand(int command) {
    if (m_ids.newItemCommand != 0 && command == m_ids.newItemCommand) {
        // Without a category the dialog's OK would throw the new item away.
        if (m_category == nullptr)
            return;
        if (CNamedObject* item = EditNewItem()) {
            // The item is marked before it is stored. Release then gives up the reference held
            // here, whether or not the category took the item.
            item->MarkLibraryItem();
            StoreNew(item);
            item->Release();
        }
    } else if (m_ids.managerCommand != 0 && command == m_ids.managerCommand) {
        PostToMainWindow(m_ids.managerPageCommand);
    } else if (m_ids.managerCommand == 0) {
        PostToMainWindow(command);
    }
}

GalleryOperations CCategoryPaletteWindow::Operations() const {
    return GalleryOperations(m_kind, LibraryOf(m_kind));
}

CGalleryPreviewCell* CCategoryPaletteWindow::GetItemCell(int index) const {
    return dynamic_cast<CGalleryPreviewCell*>(GetCell(index));
}

bool CCategoryPaletteWindow::SetCategory(CNamedNamedObjectList* category) {
    wxBusyCursor wait;
    m_category = category;
    // The count must be set before RebuildCells, which reads it back to decide how many cells to
    // make.
    SetItemCount(category != nullptr ? category->GetList().GetCount() : 0);
    RebuildCells();
    Refresh();
    return true;
}

void CCategoryPaletteWindow::ShowItem(CGalleryPreviewCell* cell, CNamedObject* item) {
    // An item that is not a preview object reaches the cell as null.
    cell->SetObject(dynamic_cast<CPreviewObject*>(item), false);
}

void CCategoryPaletteWindow::CopyDragFormat(wxWindow* cell) {
    if (auto* preview = dynamic_cast<CGalleryPreviewCell*>(cell))
        preview->SetDragFormat(GetDragFormat());
}

void CCategoryPaletteWindow::RebuildCells() {
    const int count = GetItemCount();
    // Cells are made and laid out before they get their items. With no category the work ends
    // after the layout.
    EnsureCells(count);
    PaletteProgress progress(GetProgressTextId(), count);
    LayoutCells();
    if (m_category == nullptr)
        return;
    const CNamedObjectList& list = m_category->GetList();
    int j = 0;
    // The cell index moves with the list position, so a missing cell is passed over without
    // shifting later items: if cell 2 is absent, item 3 still goes to cell 3. The count bounds the
    // walk as well as the list's end.
    for (KTPosition pos = list.GetHeadPosition(); pos && j < count; ++j) {
        auto* item = dynamic_cast<CNamedObject*>(list.GetNext(pos));
        if (CGalleryPreviewCell* cell = GetItemCell(j))
            ShowItem(cell, item);
        progress.Step(j + 1);
    }
}

bool CCategoryPaletteWindow::AddToCategory(CNamedObject* item) {
    if (item == nullptr || m_category == nullptr)
        return false;
    return Operations().AddNumberedItem(m_category, item);
}

bool CCategoryPaletteWindow::StoreNew(CNamedObject* item) {
    if (!AddToCategory(item))
        return false;
    // Passing the current category again recounts its items and rebuilds the cells, so the new
    // item appears.
    SetCategory(m_category);
    return true;
}

bool CCategoryPaletteWindow::DropBlock(const std::vector<uint8_t>& block) {
    CNamedObject* item = nullptr;
    try {
        // The block comes from outside the palette, so reading it may throw. A KTException is
        // caught by pointer and must be freed with Delete; either kind of failure simply means
        // nothing was dropped.
        item = ReadBlock(block);
    } catch (KTException* e) {
        e->Delete();
        return false;
    } catch (const std::exception&) {
        return false;
    }
    if (item == nullptr)
        return false;
    item->EnableUndo();
    // This reference keeps the item alive through StoreNew. If the category refuses the item,
    // Release gives up the palette's only hold on it.
    item->AddRef();
    const bool stored = StoreNew(item);
    item->Release();
    return stored;
}

wxDragResult CCategoryPaletteWindow::OnDragEnter(wxDataObject*, int, const wxPoint&) {
    const wxDataFormat& format = GetDragFormat();
    CAppDropTarget* target = GetAppDropTarget();
    // A drop is offered only when the palette has a valid format and the drop target matched that
    // very format.
    if (format.GetType() == wxDF_INVALID || target == nullptr || target->GetMatchingPair() != format)
        return wxDragNone;
    return wxDragCopy;
}

wxDragResult CCategoryPaletteWindow::OnDragOver(wxDataObject* data, int keyState, const wxPoint& point) {
    return OnDragEnter(data, keyState, point);
}

bool CCategoryPaletteWindow::OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) {
    const wxDataFormat& format = GetDragFormat();
    if (data == nullptr || format.GetType() == wxDF_INVALID)
        return CGalleryPaletteWindow::OnDrop(data, effect, point);
    const size_t size = data->GetDataSize(format);
    // Zero and size_t(-1) both count as no usable size; the check keeps the latter from reaching
    // the allocation below.
    if (size == 0 || size == size_t(-1))
        return CGalleryPaletteWindow::OnDrop(data, effect, point);
    std::vector<uint8_t> block(size);
    if (!data->GetDataHere(format, block.data()))
        return CGalleryPaletteWindow::OnDrop(data, effect, point);
    DropBlock(block);
    // The source is told no effect in every case.
    return false;
}
