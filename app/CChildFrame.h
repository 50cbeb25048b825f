#pragma once
// CChildFrame: the frame of a document's views. Only what the document reaches is here; the scene views
// complete it.

#include <wx/docview.h>

class CAppView;

class CChildFrame : public wxDocChildFrame {
public:
    using wxDocChildFrame::wxDocChildFrame;
    // Lays the views of the document's layout out again.
    virtual void LayoutViews() {}
    // The frame's active view; null when none.
    virtual CAppView* GetActiveAppView() const { return nullptr; }
};
