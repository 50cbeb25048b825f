#pragma once
// CBezierPathEditorView: the lathe editor's view. Only what the document reaches is here; the editors
// complete it.

#include "app/CAppView.h"

class C3DObject;

class CBezierPathEditorView : public CAppView {
public:
    virtual double GetAnimationEndTime() const { return 0.0; }
    virtual void ScaleKeyTimes(double) {}
    // Shows the editor's tool window again.
    virtual void ReshowPointProperties() {}
    // Ends the pending edit.
    virtual void FinishEditing() {}
    // Hides the editor's tool window.
    virtual void HidePointProperties() {}
    // The object the editor edits (none: an empty editor).
    virtual void SetEditedObject(C3DObject* object) { m_editedObject = object; }
    C3DObject* GetEditedObject() const { return m_editedObject; }

private:
    C3DObject* m_editedObject = nullptr;
};
