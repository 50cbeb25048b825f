/*
 * Fills the inherited row list with four rows, two lengths and two counts. Each row ties a pair of
 * controls to spin bounds, a change code and a getter and setter that look the edited plane up
 * anew on every call, so no row holds on to a plane.
 */
#include "pages/CPlaneSettingsPage.h"

#include "geometry/CPlaneObject.h"

namespace {

CPlaneObject* Plane() {
    return CPlaneSettingsPage::GetEditedObject();
}

} // namespace

// Sizes are applied as typed, zero and negative ones too; only the spins are bounded.
CPlaneSettingsPage::CPlaneSettingsPage() : KTObjectRowsPage(kTemplateId, kUndoStringId) {
    // The getter answers 0 when there is no plane. The setter uses the plane unchecked, so it may
    // run only while one is edited.
    m_rows.Add(LengthRow(
        1750, 1751, 0, 10000, CPlaneObject::changeWidth, [] { return Plane() ? Plane()->GetWidth() : 0.0; },
        [](double v) { Plane()->SetWidth(v); }));
    m_rows.Add(LengthRow(
        1753, 1754, 0, 10000, CPlaneObject::changeHeight, [] { return Plane() ? Plane()->GetHeight() : 0.0; },
        [](double v) { Plane()->SetHeight(v); }));
    m_rows.Add(CountRow(
        1812, 1813, 1, 64, CPlaneObject::changeWidthSegments,
        [] { return Plane() ? int(Plane()->GetWidthSegments()) : 0; },
        [](int n) { Plane()->SetWidthSegments(n); }));
    m_rows.Add(CountRow(
        1814, 1815, 1, 64, CPlaneObject::changeHeightSegments,
        [] { return Plane() ? int(Plane()->GetHeightSegments()) : 0; },
        [](int n) { Plane()->SetHeightSegments(n); }));
}

CPlaneSettingsPage::~CPlaneSettingsPage() = default;
