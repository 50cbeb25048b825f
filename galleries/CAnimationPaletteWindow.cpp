/*
 * Fills a category palette with preset cells that show the item's name and can animate. One class
 * serves three kinds of preset: the kind given to Create is kept and also answers which sub-menu
 * the palette uses.
 */
#include "galleries/CAnimationPaletteWindow.h"

#include "galleries/CAnimationPreviewWindow.h"
#include "materials/CNamedNamedObjectList.h"

CAnimationPaletteWindow::CAnimationPaletteWindow()
    : CCategoryPaletteWindow(GalleryKind::kAnimations, 88, {2312, 0, 0, 0, 0}) {}

CAnimationPaletteWindow::~CAnimationPaletteWindow() = default;

// The kind is stored before the base makes the window, and stays stored if that fails.
bool CAnimationPaletteWindow::Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent,
                                     int id, int kind) {
    m_kind = kind;
    return CCategoryPaletteWindow::Create(windowName, style, rect, parent, id);
}

wxString CAnimationPaletteWindow::GetCellLabel(int index) const {
    const CNamedObject* item = GalleryOperations::ItemAt(GetCategory(), index);
    return item != nullptr ? wxString::FromUTF8(item->GetName().GetString()) : wxString();
}

wxWindow* CAnimationPaletteWindow::MakeCell(int index) {
    return MakeItemCell<CAnimationPreviewWindow>(index, false);
}

void CAnimationPaletteWindow::ShowItem(CGalleryPreviewCell* cell, CNamedObject* item) {
    // A running animation stops when the palette takes the focus.
    if (cell->IsAnimating()) {
        // The focus moves to the palette before the cell stops and receives its new item.
        SetFocus();
        cell->StopAnimation();
    }
    CCategoryPaletteWindow::ShowItem(cell, item);
}
