#pragma once
// CBezierToolbar: the extrusion editor's tool bar. Only its creation is here.

#include "app/CAppControlBar.h"

class CBezierToolbar : public CAppControlBar {
public:
    bool Create(wxWindow* parent, long style, long extendedStyle, int id) {
        return CreateToolBar(parent, wxRect(0, 0, 164, 36), style, extendedStyle, id);
    }
};
