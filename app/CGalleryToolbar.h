#pragma once
// CGalleryToolbar: the gallery tool bar. Only its creation, its gallery mode and the refreshes the frame
// calls are here.

#include "app/CAppControlBar.h"

class CGalleryToolbar : public CAppControlBar {
public:
    bool Create(wxWindow* parent, int size, long style, int id) {
        const int c = size + 12;
        SetMinimumSize(c, c);
        return CAppControlBar::Create(parent, wxRect(0, 0, c + size, c), style, id);
    }
    // The gallery shown (0 materials ...).
    virtual void SetMode(int mode) { m_mode = mode; }
    int GetMode() const { return m_mode; }
    virtual void RefreshAnimationTabs() {}
    virtual void RefreshLightingTabs() {}
    virtual void RefreshModelTabs() {}
    virtual void RefreshAllTabs() {}

protected:
    int m_mode = 0;
};
