#pragma once
// CWebAssistantToolbar: the web assistant's tool bar. Only its creation is here.

#include "app/CAppControlBar.h"

class CWebAssistantToolbar : public CAppControlBar {
public:
    bool Create(wxWindow* parent, long style, long extendedStyle, int id) {
        return CreateToolBar(parent, wxRect(0, 0, 154, 34), style, extendedStyle, id);
    }
};
