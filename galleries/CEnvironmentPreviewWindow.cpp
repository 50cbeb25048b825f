#include "galleries/CEnvironmentPreviewWindow.h"

#include "foundation/KTException.h"
#include "galleries/CEditEnvironment.h"
#include "materials/CEnvironment.h"
#include "platform/MessageBox.h"

CEnvironmentPreviewWindow::CEnvironmentPreviewWindow() = default;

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
    if (environment == nullptr || format == kFormatCount)
        return;
    SetDragging();
    const std::vector<uint8_t> block = BuildEnvironmentBlock(environment);
    if (!block.empty())
        StartBlockDrag(format, block, this);
    ClearDragging();
}

wxDragResult CEnvironmentPreviewWindow::OnDragEnter(wxDataObject* data, int, const wxPoint&) {
    return DropFeedback(data);
}

void CEnvironmentPreviewWindow::OnDragLeave() {}

wxDragResult CEnvironmentPreviewWindow::OnDragOver(wxDataObject* data, int, const wxPoint&) {
    return DropFeedback(data);
}

bool CEnvironmentPreviewWindow::OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) {
    std::vector<uint8_t> block;
    if (!TakesDrop(data) || !GetDroppedBlock(data, block))
        return CGalleryPreviewCell::OnDrop(data, effect, point);
    CEnvironment* environment = nullptr;
    try {
        environment = ReadEnvironmentBlock(block.data(), block.size());
    } catch (KTException* e) {
        e->Delete();
        return false;
    }
    if (environment == nullptr)
        return false;
    environment->AddRef();
    SetObject(environment, false);
    environment->Release();
    Notify(kDroppedCode);
    return true;
}

void CEnvironmentPreviewWindow::OnDoubleClick(wxMouseEvent& event) {
    CEnvironment* item = GetEnvironment();
    if (item == nullptr || !IsEditable()) {
        platform::Beep();
        return;
    }
    auto* clone = static_cast<CEnvironment*>(item->Clone());
    clone->AddRef();
    {
        CEditEnvironment dialog(clone, -1, nullptr);
        if (dialog.DoModal() == wxID_OK) {
            SetObject(clone, false);
            Notify(kEditedCode);
        }
    }
    clone->Release();
    event.Skip();
}
