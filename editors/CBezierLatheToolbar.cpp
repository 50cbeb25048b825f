/*
 * Holds the button table of one tool bar and creates that bar in two steps: the shared base builds
 * the window and its buttons, and the ready flag goes up only once that has succeeded.
 */
#include "editors/CBezierLatheToolbar.h"

namespace {

const std::vector<CBezierBarBase::ButtonEntry> kButtons = {
    {57603, 57603, false, 4},  {9076, 9076, true, 44},    {9018, 9018, true, 76},   {9078, 9078, true, 108},
    {8925, 8925, true, 148},   {9080, 9080, true, 188},   {9079, 9079, true, 220},  {9081, 9081, true, 252},
    {9077, 9077, true, 284},   {888, 888, false, 316},    {11010, 886, false, 356}, {9036, 57643, false, 396},
    {10940, 57644, false, 428},
};

} // namespace

CBezierLatheToolbar::CBezierLatheToolbar() : CBezierBarBase(kButtons) {}

bool CBezierLatheToolbar::Create(wxWindow* parent, long style, long extendedStyle, int id) {
    if (!CreateBar(parent, style, extendedStyle, id))
        return false;
    m_ready = 1;
    return true;
}
