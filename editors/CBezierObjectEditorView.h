#pragma once
// CBezierObjectEditorView: the extrusion editor's view. Only what the document reaches is here.

#include "editors/CBezierPathEditorView.h"

class CBezierObjectEditorView : public CBezierPathEditorView {};
