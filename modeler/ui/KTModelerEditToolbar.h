#pragma once
// KTModelerEditToolbar: the modeler's edit tool bar. Only its creation is here.

#include "app/CAppControlBar.h"

class KTModelerEditToolbar : public CAppControlBar {
public:
    bool Create(wxWindow* parent, long style, long extendedStyle, int id) {
        return CreateToolBar(parent, wxRect(0, 0, 164, 36), style, extendedStyle, id);
    }
};
