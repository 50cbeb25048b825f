#pragma once
// CAnimationToolbar: the animation tool bar. Only its creation and what the document reaches are here.

#include <algorithm>

#include "app/CAppControlBar.h"
#include "editors/CAnimationTimeLine.h"

class CAppDoc;

class CAnimationToolbar : public CAppControlBar {
public:
    // A bar of the panel size (raised to 192).
    bool Create(wxWindow* parent, int size, long style, int id) {
        size = std::max(size, 192);
        SetMinimumSize(size / 2 + 12, size / 2);
        return CAppControlBar::Create(parent, wxRect(0, 0, 3 * size + 12, size / 2 + 12), style, id);
    }
    // Enables the bar for a document and binds its time line to it; null disables it.
    virtual void SetDocument(CAppDoc*) {}
    virtual CAnimationTimeLine* GetTimeLine() { return nullptr; }
    virtual void RefreshTimeLine() {}
};
