#pragma once
// CBezierPathEditorView: the lathe editor's view. Only what the document reaches is here; the editors
// complete it.

#include "app/CAppView.h"

class CBezierPathEditorView : public CAppView {
public:
    virtual double GetAnimationEndTime() const { return 0.0; }
    virtual void ScaleKeyTimes(double) {}
    // Shows the editor's tool window again.
    virtual void ReshowPointProperties() {}
    // Ends the pending edit.
    virtual void FinishEditing() {}
};
