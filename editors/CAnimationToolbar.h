#pragma once
// CAnimationToolbar: the docking bar that holds the animation time line. The time line makes the bar's
// row of buttons below its scroll bar (transport, loop, mark and animate); their clicks travel the
// frame's command route, and their check states come from the commands' update handlers. The time
// line's notifications are passed on to the active view.

#include "app/CAppControlBar.h"
#include "editors/CAnimationTimeLine.h"

class CAppDoc;

class CAnimationToolbar : public CAppControlBar {
public:
    CAnimationToolbar();
    ~CAnimationToolbar() override;

    // A bar of the size parameter (raised to 192): 3 size + 12 by size / 2 + 12, its minimum
    // size / 2 + 12 by size / 2, the time line inside it.
    bool Create(wxWindow* parent, int size, long style, int id);
    using CAppControlBar::Create;
    // Enables the time line for a document and binds it; null disables it.
    void SetDocument(CAppDoc* document);
    CAnimationTimeLine* GetTimeLine() { return m_timeLine; }
    // The time line recomputed and repainted (after every scene edit and drop).
    void RefreshTimeLine();
    void EnableTimeLine(bool enable);
    int GetSizeParameter() const { return m_size; }

private:
    void OnSize(wxSizeEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnUpdateButton(wxUpdateUIEvent& event);
    void OnTimeLineNotify(wxCommandEvent& event);

    int m_size = 0;
    int m_created = 0;
    CAnimationTimeLine* m_timeLine = nullptr;
};
