#pragma once
// CAppDropWindow: a child window that receives drag and drop as its own virtual operations, through
// the CAppDropTarget it registers for itself. The defaults refuse every drop. The focus hooks tell a
// subclass which window the focus came from or goes to.

#include <functional>

#include <wx/dnd.h>
#include <wx/window.h>

// What receives a drop target's callbacks. Key state: the modifier keys held (wxMOD_*).
class CAppDropHandler {
public:
    virtual ~CAppDropHandler() = default;
    virtual wxDragResult OnDragEnter(wxDataObject* data, int keyState, const wxPoint& point) = 0;
    virtual void OnDragLeave() = 0;
    virtual wxDragResult OnDragOver(wxDataObject* data, int keyState, const wxPoint& point) = 0;
    // True when dropped.
    virtual bool OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) = 0;
};

// Forwards the drop callbacks to its handler; while a long job shows its progress nothing is dropped.
class CAppDropTarget : public wxDropTarget {
public:
    // The handler asked for at each callback: null (its owner gone) refuses the drag.
    using HandlerLookup = std::function<CAppDropHandler*()>;
    // data: what the target accepts (owned by the target; null: files and text).
    explicit CAppDropTarget(CAppDropHandler* handler, wxDataObject* data = nullptr);
    CAppDropTarget(HandlerLookup lookup, wxDataObject* data);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    bool OnDrop(wxCoord x, wxCoord y) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;

private:
    HandlerLookup m_lookup;
};

class CAppDropWindow : public wxWindow, public CAppDropHandler {
public:
    CAppDropWindow() = default;
    ~CAppDropWindow() override;

    // The window with its drop target registered; data: what the target accepts (owned by the target;
    // null: files and text).
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, wxDataObject* data = nullptr);

    wxDragResult OnDragEnter(wxDataObject* data, int keyState, const wxPoint& point) override;
    void OnDragLeave() override;
    wxDragResult OnDragOver(wxDataObject* data, int keyState, const wxPoint& point) override;
    bool OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) override;
    virtual void OnFocusGained(wxWindow* previous);
    virtual void OnFocusLost(wxWindow* next);

    CAppDropTarget* GetAppDropTarget() const { return m_target; }

private:
    CAppDropTarget* m_target = nullptr; // owned by the window once registered
};
