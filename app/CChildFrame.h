#pragma once
// CChildFrame: the window of one open document, a page of the main frame's document area. It creates
// the document's eight views at once (the four scene views, the two bezier editor views, the modeler
// view and the preview-and-export view, in that order, which is also their order in the document's view
// list), keeps them for the document's life and only moves and sizes them: the scene views in one of
// seven layouts or one of them alone, an editor view filling the page, the preview view centred. On
// activation it tells the main frame which editor mode and document are current. It has no menu of its
// own: prompts show through the main frame.

#include <vector>

#include <wx/panel.h>

class CAppDoc;
class CAppView;
class wxActivateEvent;
class wxEraseEvent;

class CChildFrame : public wxPanel {
public:
    // The child ids of the eight views.
    static constexpr int kFirstViewId = 59648;
    static constexpr int kViewCount = 8;
    // Where a view is parked.
    static constexpr int kParkedX = 10000;

    CChildFrame();
    ~CChildFrame() override;

    // Creates the page in the parent and the document's views; false at the first view that cannot be
    // created.
    bool Create(wxWindow* parent, CAppDoc* document);

    // Lays the views out for the document's editor mode.
    virtual void LayoutViews();
    // Lays out now while active; otherwise the layout waits for the next activation.
    void RecalcLayout(bool notify = true);
    // The frame's active view (the one that had the focus last); null when none.
    virtual CAppView* GetActiveAppView() const;
    CAppDoc* GetDocument() const { return m_document; }
    CAppView* GetView(int i) const;
    // Activation as a page of the document area (the main frame sends it).
    void ActivateFrame(bool active);
    bool IsActive() const { return m_active != 0; }
    bool IsLayoutPending() const { return m_layoutPending != 0; }
    // The preview view's placement of the last layout, and the margins.
    wxRect GetPlacement() const {
        return wxRect(m_placementX, m_placementY, m_placementWidth, m_placementHeight);
    }
    int GetMarginX() const { return m_marginX; }
    int GetMarginY() const { return m_marginY; }
    // The page label: the document's title.
    void UpdateFrameTitle();
    // A view of the frame is going away; the frame goes with the last.
    void OnViewDeleted(CAppView* view);

    // Fits the view's zoom to a rectangle of the size (nothing for 4 pixels or less in either direction).
    static void FitZoom(CAppView* view, int width, int height);

private:
    void ArrangeSceneViews(int width, int height);
    void PlaceView(CAppView* view, int x, int y, int width, int height, bool fit);
    void ParkView(CAppView* view);
    void CentrePreview(int width, int height);
    void OnActivate(wxActivateEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnSizeEvent(wxSizeEvent& event);
    void OnIdleEvent(wxIdleEvent& event);

    int m_active = 0;
    int m_layoutPending = 1;
    int m_marginX = 4;
    int m_marginY = 4;
    int m_placementWidth = 0;
    int m_placementHeight = 0;
    int m_placementX = 0;
    int m_placementY = 0;
    CAppDoc* m_document = nullptr;
    std::vector<CAppView*> m_views;
    bool m_closing = false;
};
