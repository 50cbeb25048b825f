#pragma once
// CEditStatusBar: the main frame's status bar with its three default panes: the message pane and the
// caps-lock and num-lock indicators.

#include "app/CAppStatusBar.h"

class CEditStatusBar : public CAppStatusBar {
public:
    int CreateIndicators() override;
};
