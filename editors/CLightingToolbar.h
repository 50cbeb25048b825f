#pragma once
// CLightingToolbar: the lighting tool bar with its ball. Only its creation and what the document reaches
// are here.

#include <algorithm>

#include "app/CAppControlBar.h"

class C3DObject;

class CLightingToolbar : public CAppControlBar {
public:
    // A bar of the panel size (raised to 144).
    bool Create(wxWindow* parent, int size, long style, int id) {
        size = std::max(size, 144);
        SetMinimumSize(size + 40, size + 12);
        return CAppControlBar::Create(parent, wxRect(0, 0, size + 40, size + 12), style, id);
    }
    virtual void SetViewer(C3DObject*) {}
    virtual void SetSelectedObject(C3DObject*) {}
    virtual void RedrawLightingBall() {}
    // The light the bar's ball shows; null when none.
    virtual C3DObject* GetSelectedLight() const { return nullptr; }
};
