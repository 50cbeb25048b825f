#pragma once
// CBezierLatheToolbar: the lathe editor's tool bar: save, the edit modes, the transform box, the
// tangent modes, close sub-path and new sub-path, the background image, undo and redo.

#include "editors/CBezierBarBase.h"

class CBezierLatheToolbar : public CBezierBarBase {
public:
    CBezierLatheToolbar();
    bool Create(wxWindow* parent, long style, long extendedStyle, int id);
};
