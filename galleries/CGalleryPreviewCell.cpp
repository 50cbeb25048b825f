/*
 * Adds two things to the preview window: a display for items that cannot be read, and drag and
 * drop of gallery blocks. SetObject probes each item first; a readable one goes to the base
 * window, an unreadable one is kept in m_brokenItem while the base window is given none, and from
 * then on the paint handler draws the broken picture. A drop passes through OffersDragFormat,
 * GetDroppedBlock and ReadDroppedBlock, then through SetObject like any other item, and the owner
 * is notified last.
 */
#include "galleries/CGalleryPreviewCell.h"

#include "foundation/KTException.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTControls.h"
#include "scene/CNamedObject.h"
#include "scene/CPreviewObject.h"

#include <wx/dcbuffer.h>
#include <wx/dnd.h>

#include <algorithm>

namespace {

constexpr const char* kBrokenPicture = "GalleryBrokenItem";

wxString ExceptionText(KTException* e) {
    char buffer[512] = {};
    // A missing exception, or one without a message, gets the general text.
    if (e == nullptr || !e->GetErrorMessage(buffer, sizeof buffer))
        return wxString("The file could not be read.");
    return wxString::FromUTF8(buffer);
}

} // namespace

// takesItems is fixed for the cell's life; without it drags are refused and OnDrop goes straight
// to the base window.
CGalleryPreviewCell::CGalleryPreviewCell(bool takesItems) : m_takesItems(takesItems) {
    SetAnimateWhileFocused(true);
}

CGalleryPreviewCell::~CGalleryPreviewCell() {
    ClearBroken();
}

bool CGalleryPreviewCell::Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent,
                                 int id) {
    if (!CPreviewWindow::Create(windowName, style, rect, parent, id))
        return false;
    // The gallery formats besides the target's files and text, so that drags of items reach the cell.
    if (CAppDropTarget* target = GetAppDropTarget()) {
        auto* composite = new wxDataObjectComposite;
        // The material format is marked as the preferred one of the composite.
        for (AppClipboardFormat format :
             {kFormatMaterial, kFormatEnvironment, kFormatAnimationSet, kFormatLightingSet, kFormatModelSet})
            composite->Add(new wxCustomDataObject(GetClipboardFormat(format)), format == kFormatMaterial);
        composite->Add(new wxFileDataObject);
        composite->Add(new wxTextDataObject);
        target->SetDataObject(composite);
    }
    // Bound after the window's own painting, so that it runs first.
    Bind(wxEVT_PAINT, &CGalleryPreviewCell::OnPaintBroken, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
        // The window's own tip names no item for a broken one.
        if (!IsBroken())
            event.Skip();
    });
    return true;
}

// Gives back the one reference SetObject took on the broken item; harmless to call when there is
// none.
void CGalleryPreviewCell::ClearBroken() {
    if (m_brokenItem != nullptr) {
        m_brokenItem->Release();
        m_brokenItem = nullptr;
    }
    m_brokenReason.clear();
}

// Loads the item and reports failure in two ways: an exception, whose text becomes the reason, or
// a content flag still clear after loading. The second counts only if the item had a valid file
// path beforehand, so an item without a file passes with its flag clear.
bool CGalleryPreviewCell::ProbeItem(CPreviewObject* item, wxString& reason) {
    const uint32_t before = item->GetFileFlags();
    try {
        item->EnsureLoaded();
    } catch (KTException* e) {
        reason = ExceptionText(e);
        // These exceptions are thrown as pointers and have to be deleted by the catcher, after
        // their text has been taken.
        e->Delete();
        return false;
    } catch (const std::exception& e) {
        reason = wxString::FromUTF8(e.what());
        return false;
    }
    // A preset that failed to load keeps its content flag clear.
    if ((before & CNamedObject::kFilePathValid) && !(item->GetFileFlags() & CNamedObject::kContentLoaded)) {
        reason = wxString("The file could not be read.");
        return false;
    }
    return true;
}

// A broken item also returns true, so callers must ask IsBroken to tell the cases apart. The base
// window gets null and so holds nothing, which is why the cell takes its own reference.
bool CGalleryPreviewCell::SetObject(CPreviewObject* object, bool reset) {
    ClearBroken();
    wxString reason;
    if (object != nullptr && !ProbeItem(object, reason)) {
        object->AddRef();
        m_brokenItem = object;
        m_brokenReason = reason;
        CPreviewWindow::SetObject(nullptr, reset);
        const wxString description = wxString::FromUTF8(object->GetDescription().GetString());
        SetToolTip(description.empty() ? reason : description + "\n" + reason);
        Refresh(false);
        return true;
    }
    return CPreviewWindow::SetObject(object, reset);
}

// For a readable item Skip passes the event on to the window's own painting; for a broken one that
// painting must not run, so the event ends here.
void CGalleryPreviewCell::OnPaintBroken(wxPaintEvent& event) {
    if (!IsBroken()) {
        event.Skip();
        return;
    }
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(SysColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    const wxImage picture = LoadNamedImageResource(kBrokenPicture, "BITMAP");
    // The square leaves 2 pixels on the tighter sides: a client area of 64 x 50 gives a side of 46
    // placed at (9, 2). A tiny window gives zero or less, which the image could not be scaled to.
    const int side = std::min(client.x, client.y) - 4;
    if (side <= 0)
        return;
    const wxRect square((client.x - side) / 2, (client.y - side) / 2, side, side);
    if (picture.IsOk()) {
        dc.DrawBitmap(wxBitmap(picture.Scale(side, side, wxIMAGE_QUALITY_NEAREST)), square.GetTopLeft());
        return;
    }
    // Without the resource library: the same crossed square drawn.
    dc.SetPen(wxPen(wxColour(176, 0, 0), 3));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(square);
    dc.DrawLine(square.GetTopLeft(), square.GetBottomRight());
    dc.DrawLine(square.GetTopRight(), square.GetBottomLeft());
}

// m_owner is a weak reference that turns null when the owner is destroyed, so notifications then
// go to the parent.
wxWindow* CGalleryPreviewCell::GetOwner() const {
    return m_owner ? m_owner.get() : GetParent();
}

void CGalleryPreviewCell::Notify(int code) {
    wxWindow* owner = GetOwner();
    if (owner == nullptr)
        return;
    wxCommandEvent event(KT_EVT_NOTIFY, GetId());
    event.SetInt(code);
    event.SetEventObject(this);
    // Processed at once, so the owner's handler has finished when Notify returns.
    owner->GetEventHandler()->ProcessEvent(event);
}

AppClipboardFormat CGalleryPreviewCell::GetDragClipboardFormat() const {
    const wxDataFormat& format = GetDragFormat();
    // An unset drag format must not be compared with the clipboard formats.
    if (format.GetType() == wxDF_INVALID)
        return kFormatCount;
    for (int f = kFormatAnimationSet; f < kFormatCount; ++f)
        if (GetClipboardFormat(AppClipboardFormat(f)) == format)
            return AppClipboardFormat(f);
    return kFormatCount;
}

bool CGalleryPreviewCell::OffersDragFormat(wxDataObject* data, bool dropped) const {
    const wxDataFormat& format = GetDragFormat();
    if (data == nullptr || format.GetType() == wxDF_INVALID)
        return false;
    CAppDropTarget* target = GetAppDropTarget();
    if (target != nullptr && data == target->GetDataObject()) {
        // The target's own data object holds nothing before the drop: ask what the source offers.
        if (dropped)
            return static_cast<wxDataObjectComposite*>(data)->GetReceivedFormat() == format;
        return target->GetMatchingPair() == format;
    }
    return data->IsSupported(format, wxDataObject::Get);
}

// The block is emptied first and again on a failed read, so it is empty whenever false is
// returned.
bool CGalleryPreviewCell::GetDroppedBlock(wxDataObject* data, std::vector<uint8_t>& block) const {
    block.clear();
    if (!OffersDragFormat(data, true))
        return false;
    const wxDataFormat& format = GetDragFormat();
    const size_t size = data->GetDataSize(format);
    if (size == 0 || size == size_t(-1))
        return false;
    block.resize(size);
    if (!data->GetDataHere(format, block.data())) {
        block.clear();
        return false;
    }
    return true;
}

// The dragging and accepting flags matter only for data in the cell's own format. Other data, such
// as files, gets copy from any cell that takes items.
wxDragResult CGalleryPreviewCell::OnDragEnter(wxDataObject* data, int, const wxPoint&) {
    if (!m_takesItems || (OffersDragFormat(data, false) && (IsDragging() || !AcceptsDrops())))
        return wxDragNone;
    return wxDragCopy;
}

void CGalleryPreviewCell::OnDragLeave() {}

wxDragResult CGalleryPreviewCell::OnDragOver(wxDataObject* data, int keyState, const wxPoint& point) {
    return OnDragEnter(data, keyState, point);
}

CPreviewObject* CGalleryPreviewCell::ReadDroppedBlock(const std::vector<uint8_t>&) {
    return nullptr;
}

bool CGalleryPreviewCell::OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) {
    std::vector<uint8_t> block;
    // GetDroppedBlock stands last so that no data is read unless the flags allow the drop.
    // Whatever fails here is left to the base window.
    if (!m_takesItems || GetDragFormat().GetType() == wxDF_INVALID || IsDragging() || !AcceptsDrops() ||
        !GetDroppedBlock(data, block))
        return CPreviewWindow::OnDrop(data, effect, point);
    CPreviewObject* item = nullptr;
    try {
        item = ReadDroppedBlock(block);
    } catch (KTException* e) {
        e->Delete();
        return false;
    }
    if (item == nullptr)
        return false;
    // Read items are the cell's: its last reference frees them.
    item->EnableUndo();
    // This temporary reference keeps the item alive through SetObject. After the Release only the
    // cell's references hold it, so the pointer is not used again.
    item->AddRef();
    SetObject(item, false);
    item->Release();
    // Sent after the item is in place, so the owner's handler finds the new item in the cell.
    Notify(GetDroppedCode());
    return true;
}
