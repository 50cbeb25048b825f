/*
 * Sets three panes and turns the outcome into 1 or 0.
 */
#include "app/CEditStatusBar.h"

int CEditStatusBar::CreateIndicators() {
    static constexpr int kPanes[] = {0, kIndicatorCaps, kIndicatorNum};
    return SetIndicators(kPanes, 3) ? 1 : 0;
}
