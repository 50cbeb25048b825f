#pragma once
// CAppDropWindow: a child window that receives drag and drop as its own virtual operations, through
// the CAppDropTarget it registers for itself. The defaults refuse every drop. The focus hooks tell a
// subclass which window the focus came from or goes to.

#include <wx/dnd.h>
#include <wx/window.h>

class CAppDropWindow;

// Forwards the drop callbacks to its window.
class CAppDropTarget : public wxDropTarget {
public:
    explicit CAppDropTarget(CAppDropWindow* window, wxDataObject* data = nullptr);

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
    bool OnDrop(wxCoord x, wxCoord y) override;
    wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;
    void OnLeave() override;

private:
    CAppDropWindow* m_window;
};

class CAppDropWindow : public wxWindow {
public:
    CAppDropWindow() = default;
    ~CAppDropWindow() override;

    // The window with its drop target registered; data: what the target accepts (owned by the target;
    // null: files and text).
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, wxDataObject* data = nullptr);

    // Key state: the modifier keys held (wxMOD_*).
    virtual wxDragResult OnDragEnter(wxDataObject* data, int keyState, const wxPoint& point);
    virtual void OnDragLeave();
    virtual wxDragResult OnDragOver(wxDataObject* data, int keyState, const wxPoint& point);
    // True when dropped.
    virtual bool OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point);
    virtual void OnFocusGained(wxWindow* previous);
    virtual void OnFocusLost(wxWindow* next);

    CAppDropTarget* GetAppDropTarget() const { return m_target; }

private:
    CAppDropTarget* m_target = nullptr; // owned by the window once registered
};
