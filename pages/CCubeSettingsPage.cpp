/*
 * Describes a cube's page entirely by its rows, three lengths and three segment counts, and leaves
 * their handling to the base class. Each getter reads one field of the cube's box and answers 0
 * when no cube is edited. The setters use the cube without a test, so they may run only while one
 * is set.
 */
#include "pages/CCubeSettingsPage.h"

#include "geometry/CCubeObject.h"

namespace {

CCubeObject* Cube() {
    return CCubeSettingsPage::GetEditedObject();
}

} // namespace

// Sizes are applied as typed, zero and negative ones too; only the spins are bounded.
CCubeSettingsPage::CCubeSettingsPage() : KTObjectRowsPage(kTemplateId, kUndoStringId) {
    m_rows.Add(LengthRow(
        1724, 1725, 0, 10000, CCubeObject::changeWidth, [] { return Cube() ? Cube()->GetBox().width : 0.0; },
        [](double v) { Cube()->SetWidth(v); }));
    m_rows.Add(LengthRow(
        1727, 1728, 0, 10000, CCubeObject::changeHeight,
        [] { return Cube() ? Cube()->GetBox().height : 0.0; }, [](double v) { Cube()->SetHeight(v); }));
    m_rows.Add(LengthRow(
        1730, 1731, 0, 10000, CCubeObject::changeDepth, [] { return Cube() ? Cube()->GetBox().depth : 0.0; },
        [](double v) { Cube()->SetDepth(v); }));
    // The segment counts are converted to int, the type in which a count row reads and writes.
    // Their range is 1 to 64, so the spin stops at one segment.
    m_rows.Add(CountRow(
        1732, 1733, 1, 64, CCubeObject::changeWidthSegments,
        [] { return Cube() ? int(Cube()->GetBox().widthSegments) : 0; },
        [](int n) { Cube()->SetWidthSegments(n); }));
    m_rows.Add(CountRow(
        1734, 1735, 1, 64, CCubeObject::changeHeightSegments,
        [] { return Cube() ? int(Cube()->GetBox().heightSegments) : 0; },
        [](int n) { Cube()->SetHeightSegments(n); }));
    m_rows.Add(CountRow(
        1736, 1737, 1, 64, CCubeObject::changeDepthSegments,
        [] { return Cube() ? int(Cube()->GetBox().depthSegments) : 0; },
        [](int n) { Cube()->SetDepthSegments(n); }));
}

CCubeSettingsPage::~CCubeSettingsPage() = default;
