#pragma once
// CAnimationToolbar: the animation tool bar. Only what the document reaches is here.

#include "editors/CAnimationTimeLine.h"

class CAppDoc;

class CAnimationToolbar {
public:
    virtual ~CAnimationToolbar() = default;
    // Enables the bar for a document and binds its time line to it; null disables it.
    virtual void SetDocument(CAppDoc*) {}
    virtual CAnimationTimeLine* GetTimeLine() { return nullptr; }
    virtual void RefreshTimeLine() {}
};
