#include "galleries/CAnimationPaletteWindow.h"

#include "galleries/CAnimationPreviewWindow.h"
#include "galleries/PatternEditing.h"
#include "materials/CNamedNamedObjectList.h"

namespace {
constexpr uint32_t kEmptyTextId = 2312;
} // namespace

CAnimationPaletteWindow::CAnimationPaletteWindow() : CCategoryPaletteWindow(GalleryKind::kAnimations, 88) {}

CAnimationPaletteWindow::~CAnimationPaletteWindow() = default;

bool CAnimationPaletteWindow::Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent,
                                     int id, int kind) {
    m_kind = kind;
    return CCategoryPaletteWindow::Create(windowName, style, rect, parent, id);
}

wxString CAnimationPaletteWindow::GetEmptyText() const {
    return wxString::FromUTF8(DialogText(kEmptyTextId).GetString());
}

wxString CAnimationPaletteWindow::GetCellLabel(int index) const {
    const CNamedObject* item = GalleryOperations::ItemAt(GetCategory(), index);
    return item != nullptr ? wxString::FromUTF8(item->GetName().GetString()) : wxString();
}

wxWindow* CAnimationPaletteWindow::MakeCell(int index) {
    auto* cell = new CAnimationPreviewWindow;
    if (!cell->Create(nullptr, 0, wxRect(0, 0, kCellSize, kCellSize), this, kFirstCellId + index)) {
        delete cell;
        return nullptr;
    }
    cell->Hide();
    cell->SetAnimateWhileFocused(true);
    CopyDragFormat(cell);
    return cell;
}

void CAnimationPaletteWindow::ShowItem(CGalleryPreviewCell* cell, CNamedObject* item) {
    // A running animation stops when the palette takes the focus.
    if (cell->IsAnimating()) {
        SetFocus();
        cell->StopAnimation();
    }
    CCategoryPaletteWindow::ShowItem(cell, item);
}
