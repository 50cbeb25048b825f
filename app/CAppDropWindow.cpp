/*
 * Turns wxWidgets drop-target callbacks into calls on a handler, and gives a window that is its
 * own handler. The target asks its lookup for the handler at each callback that needs one, and
 * refuses the drag when there is none or while the main frame's input is locked. Dragging ends in
 * OnData, where the data are fetched before the handler sees them.
 */
#include "app/CAppDropWindow.h"

#include "app/CMainFrame.h"
#include "platform/MessageBox.h"

#include <wx/dataobj.h>
#include <wx/utils.h>

#include <utility>

namespace {

// The drop callbacks bring no key state, so the modifiers are read from the live mouse state.
int HeldModifiers() {
    const wxMouseState state = wxGetMouseState();
    int keys = 0;
    if (state.ControlDown())
        keys |= wxMOD_CONTROL;
    if (state.ShiftDown())
        keys |= wxMOD_SHIFT;
    if (state.AltDown())
        keys |= wxMOD_ALT;
    return keys;
}

} // namespace

// The pointer is captured as it is, so the handler must outlive this target; the lookup
// constructor serves handlers that may go first.
CAppDropTarget::CAppDropTarget(CAppDropHandler* handler, wxDataObject* data)
    : CAppDropTarget([handler] { return handler; }, data) {}

CAppDropTarget::CAppDropTarget(HandlerLookup lookup, wxDataObject* data) : m_lookup(std::move(lookup)) {
    if (data == nullptr) {
        auto* composite = new wxDataObjectComposite;
        // Marked as preferred, so files come before text when a source offers both.
        composite->Add(new wxFileDataObject, true);
        composite->Add(new wxTextDataObject);
        data = composite;
    }
    SetDataObject(data);
}

wxDragResult CAppDropTarget::OnEnter(wxCoord x, wxCoord y, wxDragResult) {
    CAppDropHandler* handler = m_lookup();
    if (handler == nullptr || CMainFrame::IsInputLocked())
        return wxDragNone;
    return handler->OnDragEnter(GetDataObject(), HeldModifiers(), wxPoint(x, y));
}

wxDragResult CAppDropTarget::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
    CAppDropHandler* handler = m_lookup();
    if (handler == nullptr || CMainFrame::IsInputLocked())
        return wxDragNone;
    return handler->OnDragOver(GetDataObject(), HeldModifiers(), wxPoint(x, y));
}

bool CAppDropTarget::OnDrop(wxCoord, wxCoord) {
    // The data are fetched, then the window decides in OnData.
    return true;
}

wxDragResult CAppDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult def) {
    if (CMainFrame::IsInputLocked()) {
        platform::Beep();
        return wxDragNone;
    }
    // Looked up afresh, since the handler may have gone since the drag entered.
    CAppDropHandler* handler = m_lookup();
    if (handler == nullptr || !GetData())
        return wxDragNone;
    // The handler's answer decides the reported effect: def stands if it took the data, otherwise
    // the source is told that nothing happened.
    return handler->OnDrop(GetDataObject(), def, wxPoint(x, y)) ? def : wxDragNone;
}

// Does not test the input lock, so a handler entered before the lock still learns that the drag
// has left.
void CAppDropTarget::OnLeave() {
    if (CAppDropHandler* handler = m_lookup())
        handler->OnDragLeave();
}

CAppDropWindow::~CAppDropWindow() = default;

bool CAppDropWindow::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                            long style, wxDataObject* data) {
    if (!wxWindow::Create(parent, id, position, size, style))
        return false;
    // SetDropTarget hands the target to the window; m_target only borrows it.
    m_target = new CAppDropTarget(this, data);
    SetDropTarget(m_target);
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        // Skipped so that the window's normal focus handling still runs.
        event.Skip();
        OnFocusGained(event.GetWindow());
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        OnFocusLost(event.GetWindow());
    });
    return true;
}

wxDragResult CAppDropWindow::OnDragEnter(wxDataObject*, int, const wxPoint&) {
    return wxDragNone;
}

void CAppDropWindow::OnDragLeave() {}

wxDragResult CAppDropWindow::OnDragOver(wxDataObject*, int, const wxPoint&) {
    return wxDragNone;
}

bool CAppDropWindow::OnDrop(wxDataObject*, wxDragResult, const wxPoint&) {
    return false;
}

void CAppDropWindow::OnFocusGained(wxWindow*) {}

void CAppDropWindow::OnFocusLost(wxWindow*) {}
