#pragma once
// CBezierObjectEditorView: the extrusion editor's view. Only what the document reaches is here.

#include "editors/CBezierPathEditorView.h"

class CExtrusionOutline;

class CBezierObjectEditorView : public CBezierPathEditorView {
public:
    // The outline the editor holds for its edited object; null when it holds none.
    virtual const CExtrusionOutline* GetEditorOutline() const { return nullptr; }
};
