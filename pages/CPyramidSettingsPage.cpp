/*
 * Builds one length row each for width, height and depth and adds them to the row list, every row
 * pairing its change code with a getter and a setter. The getters answer 0.0 while no pyramid is
 * edited.
 */
#include "pages/CPyramidSettingsPage.h"

#include "geometry/CPyramidObject.h"

namespace {

// Asked again on every call, so the rows follow whichever pyramid is being edited when they are
// read or set.
CPyramidObject* Pyramid() {
    return CPyramidSettingsPage::GetEditedObject();
}

} // namespace

// Sizes are applied as typed, zero and negative ones too; only the spins are bounded.
CPyramidSettingsPage::CPyramidSettingsPage() : KTObjectRowsPage(kTemplateId, kUndoStringId) {
    m_rows.Add(LengthRow(
        1734, 1735, 0, 10000, CPyramidObject::changeWidth,
        [] { return Pyramid() ? Pyramid()->GetBox().width : 0.0; },
        [](double v) { Pyramid()->SetWidth(v); }));
    m_rows.Add(LengthRow(
        1738, 1741, 0, 10000, CPyramidObject::changeHeight,
        [] { return Pyramid() ? Pyramid()->GetBox().height : 0.0; },
        [](double v) { Pyramid()->SetHeight(v); }));
    m_rows.Add(LengthRow(
        1739, 1740, 0, 10000, CPyramidObject::changeDepth,
        [] { return Pyramid() ? Pyramid()->GetBox().depth : 0.0; },
        [](double v) { Pyramid()->SetDepth(v); }));
}

CPyramidSettingsPage::~CPyramidSettingsPage() = default;
