#pragma once
// CPreviewAnimationToolbar: the preview-and-export tool bar. Only its creation and what the document
// reaches are here.

#include "app/CAppControlBar.h"

class CPreviewAnimationToolbar : public CAppControlBar {
public:
    // The reel's height.
    static constexpr int kReelHeight = 64;
    bool Create(wxWindow* parent, long style, int id) {
        SetMinimumSize(kReelHeight + 167, kReelHeight + 32);
        return CAppControlBar::Create(parent, wxRect(0, 0, kReelHeight + 167, kReelHeight + 32), style, id);
    }
    // Shows count frames; 0 resets the bar.
    virtual void SetAnimationFrames(int) {}
};
