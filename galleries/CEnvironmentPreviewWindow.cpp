/*
 * Shows one environment in a cell that can be dragged out as a block, take a dropped block and be
 * edited by a double-click. Editing works on a clone, so Cancel leaves the shown item as it was.
 * On OK the cell switches to the clone and sends kEditedCode.
 */
#include "galleries/CEnvironmentPreviewWindow.h"

#include "galleries/CEditEnvironment.h"
#include "materials/CEnvironment.h"
#include "platform/MessageBox.h"

CEnvironmentPreviewWindow::CEnvironmentPreviewWindow() : CGalleryPreviewCell(true) {}

CEnvironmentPreviewWindow::~CEnvironmentPreviewWindow() = default;

bool CEnvironmentPreviewWindow::Create(const char* windowName, long style, const wxRect& rect,
                                       wxWindow* parent, int id) {
    if (!CGalleryPreviewCell::Create(windowName, style, rect, parent, id))
        return false;
    Bind(wxEVT_LEFT_DCLICK, &CEnvironmentPreviewWindow::OnDoubleClick, this);
    return true;
}

CEnvironment* CEnvironmentPreviewWindow::GetEnvironment() const {
    return dynamic_cast<CEnvironment*>(GetObject());
}

void CEnvironmentPreviewWindow::BeginDrag(int, int) {
    CEnvironment* environment = GetEnvironment();
    const AppClipboardFormat format = GetDragClipboardFormat();
    // kFormatCount means that no drag format applies, so no drag starts.
    if (environment == nullptr || format == kFormatCount)
        return;
    SetDragging();
    const std::vector<uint8_t> block = BuildEnvironmentBlock(environment);
    // An empty block skips the drag but still reaches ClearDragging, so the dragging state is
    // reset either way.
    if (!block.empty())
        StartBlockDrag(format, block, this);
    ClearDragging();
}

CPreviewObject* CEnvironmentPreviewWindow::ReadDroppedBlock(const std::vector<uint8_t>& block) {
    return ReadEnvironmentBlock(block.data(), block.size());
}

void CEnvironmentPreviewWindow::OnDoubleClick(wxMouseEvent& event) {
    CEnvironment* item = GetEnvironment();
    if (item == nullptr || !IsEditable()) {
        platform::Beep();
        return;
    }
    auto* clone = static_cast<CEnvironment*>(item->Clone());
    // Holds the clone through the dialog and the notification; the Release below pairs with it on
    // OK and on Cancel.
    clone->AddRef();
    {
        CEditEnvironment dialog(clone, -1, nullptr);
        if (dialog.DoModal() == wxID_OK) {
            // The clone must be in the cell before Notify, because the palette's handler fetches
            // it with GetEnvironment.
            SetObject(clone, false);
            Notify(kEditedCode);
        }
    }
    clone->Release();
    event.Skip();
}
