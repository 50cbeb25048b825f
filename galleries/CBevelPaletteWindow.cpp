/*
 * Shows a fixed table of bevel styles as picture cells and starts a drag when one is pressed. The
 * palette makes each cell from its table row and hands it the name, picture, style index and drag
 * format. The cell then builds the drag block from the name and index alone.
 */
#include "galleries/CBevelPaletteWindow.h"

#include <wx/dcclient.h>

#include <string>

#include "app/AppClipboard.h"
#include "galleries/PatternEditing.h"
#include "pages/KTControlDrawing.h"

namespace {
struct BevelStyle {
    uint32_t nameId;
    uint32_t bitmapId;
};
// The row number is the style index written into the drag block, so reordering rows changes what a
// drop applies. The picture ids don't run in the same order as the names.
constexpr BevelStyle kStyles[CBevelPaletteWindow::kStyleCount] = {
    {600, 705}, {601, 706}, {602, 704}, {603, 703}, {604, 702}};
constexpr size_t kMaximumTip = 79;
} // namespace

bool CBevelPreviewWindow::Create(const wxString& name, const wxRect& rect, wxWindow* parent, int id) {
    if (!CAppDropWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_SUNKEN))
        return false;
    m_text = name;
    SetToolTip(GetToolTipText());
    SetBackgroundColour(SysColour(wxSYS_COLOUR_BTNFACE));
    Bind(wxEVT_PAINT, &CBevelPreviewWindow::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        BeginDrag();
        // Skip lets the default handling of the press go on after the drag.
        event.Skip();
    });
    return true;
}

wxString CBevelPreviewWindow::GetToolTipText() const {
    return m_text.Left(kMaximumTip);
}

void CBevelPreviewWindow::BeginDrag() {
    // Only the bevel format passes: a cell whose palette was given another format does not drag.
    if (m_text.empty() || m_dragFormat.GetType() == wxDF_INVALID ||
        m_dragFormat != GetClipboardFormat(kFormatBevelSet))
        return;
    const std::vector<uint8_t> block =
        BuildBevelBlock(KTString(m_text.utf8_str().data()), uint32_t(m_styleIndex));
    if (!block.empty())
        StartBlockDrag(kFormatBevelSet, block, this);
}

void CBevelPreviewWindow::OnPaint(wxPaintEvent&) {
    // The paint DC is made before the early return because wxWidgets needs one in every paint
    // handler, even when nothing is drawn.
    wxPaintDC dc(this);
    if (m_bitmapId == 0)
        return;
    // The picture unscaled from the top-left corner, clipped to the cell; a missing one is skipped.
    const wxBitmap picture = KTLoadSysColorBitmap(std::to_string(m_bitmapId).c_str());
    if (picture.IsOk())
        dc.DrawBitmap(picture, 0, 0);
}

CBevelPaletteWindow::CBevelPaletteWindow() : CGalleryPaletteWindow(88) {}

CBevelPaletteWindow::~CBevelPaletteWindow() = default;

void CBevelPaletteWindow::Fill() {
    // The count is set first, then the cells are made, and only then is there something to lay
    // out.
    SetItemCount(kStyleCount);
    EnsureCells(kStyleCount);
    LayoutCells();
}

CBevelPreviewWindow* CBevelPaletteWindow::GetBevelCell(int index) const {
    return dynamic_cast<CBevelPreviewWindow*>(GetCell(index));
}

wxString CBevelPaletteWindow::GetEmptyText() const {
    return "No bevels are available.";
}

wxString CBevelPaletteWindow::GetCellLabel(int index) const {
    const CBevelPreviewWindow* cell = GetBevelCell(index);
    return cell != nullptr ? cell->GetText() : wxString();
}

wxWindow* CBevelPaletteWindow::MakeCell(int index) {
    // The range check guards the table lookups below.
    if (index < 0 || index >= kStyleCount)
        return nullptr;
    auto* cell = new CBevelPreviewWindow;
    const wxString name = wxString::FromUTF8(DialogText(kStyles[index].nameId).GetString());
    if (!cell->Create(name, wxRect(0, 0, kCellSize, kCellSize), this, kFirstCellId + index)) {
        delete cell;
        return nullptr;
    }
    cell->Hide();
    // The cell keeps a copy of the format; CopyDragFormat renews it on an existing cell.
    cell->SetDragFormat(GetDragFormat());
    cell->SetBitmapId(kStyles[index].bitmapId);
    cell->SetStyleIndex(index);
    return cell;
}

void CBevelPaletteWindow::CopyDragFormat(wxWindow* cell) {
    if (auto* bevel = dynamic_cast<CBevelPreviewWindow*>(cell))
        bevel->SetDragFormat(GetDragFormat());
}
