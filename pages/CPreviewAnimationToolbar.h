#pragma once
// CPreviewAnimationToolbar: the preview-and-export tool bar. Only what the document reaches is here.

class CPreviewAnimationToolbar {
public:
    virtual ~CPreviewAnimationToolbar() = default;
    // Shows count frames; 0 resets the bar.
    virtual void SetAnimationFrames(int) {}
};
