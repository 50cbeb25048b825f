/*
 * Edits a cone object as a cylinder by showing a single radius that stands for both of the cone's
 * radii. The constructor describes the rows, and m_rows moves values between them and the object.
 * Filling the page also runs SetupRadiusControls, which can change the object itself: a cone with
 * unequal radii is evened out just by being shown.
 */
#include "pages/CCylinderSettingsPage.h"

#include "foundation/UndoManager.h"
#include "geometry/CConeObject.h"

namespace {

constexpr unsigned kRadiusCaptionId = 1280;

enum : int {
    kCappedBox = 1748,
    kRadiusCaption = 1742,
    kRadiusEdit = 1743,
};

CConeObject* Cylinder() {
    return CCylinderSettingsPage::GetEditedObject();
}

} // namespace

CCylinderSettingsPage::CCylinderSettingsPage() : KTObjectRowsPage(kTemplateId, kUndoStringId) {
    m_rows.Add(LengthRow(
        1746, 1747, 10, 10000, CConeObject::changeHeight,
        [] { return Cylinder() ? Cylinder()->GetHeight() : 0.0; }, [](double v) { Cylinder()->SetHeight(v); },
        [](double v) { return v < 0.0 ? 0.1 : v; }));
    // The getter reads the top radius alone, which is enough once both are equal; the setter
    // writes the value to both and so keeps them equal. Zero and negative input becomes 0.01, so
    // -2 gives radii of 0.01 and 0.01.
    m_rows.Add(LengthRow(
        kRadiusEdit, 1744, 0, 10000, CConeObject::changeRadii,
        [] { return Cylinder() ? Cylinder()->GetTopRadius() : 0.0; },
        [](double v) { Cylinder()->SetRadii(v, v); }, [](double v) { return v <= 0.0 ? 0.01 : v; }));
    m_rows.Add(CountRow(
        1805, 1806, 1, 64, CConeObject::changeHeightSegments,
        [] { return Cylinder() ? Cylinder()->GetHeightSegments() : 0; },
        [](int n) { Cylinder()->SetHeightSegments(n); }));
    m_rows.Add(CountRow(
        1808, 1809, 3, 64, CConeObject::changeSides, [] { return Cylinder() ? Cylinder()->GetSides() : 0; },
        [](int n) { Cylinder()->SetSides(n); }));
}

CCylinderSettingsPage::~CCylinderSettingsPage() = default;

bool CCylinderSettingsPage::OnInitDialog() {
    KTObjectRowsPage::OnInitDialog();
    m_capped.Create(*this, kCappedBox, m_rows, [] { return Cylinder(); });
    return true;
}

bool CCylinderSettingsPage::ClearControls() {
    return m_rows.Empty([this] { m_capped.Clear(); });
}

bool CCylinderSettingsPage::UpdateControls() {
    return m_rows.Fill(Cylinder(), [this] {
        m_capped.Show();
        SetupRadiusControls();
    });
}

void CCylinderSettingsPage::SetupRadiusControls() {
    CConeObject* cylinder = Cylinder();
    if (!AreControlsCreated() || cylinder == nullptr)
        return;
    ShowItemString(*this, kRadiusCaption, kRadiusCaptionId);
    KTPageRow& radius = *m_rows.FindByEdit(kRadiusEdit);
    radius.lower = 1;
    // The row's lower bound and the spin's range are raised to 1 together, replacing the 0 given
    // in the constructor.
    radius.spin->SetRange(1, 10000);
    // The radius the cylinder shows: its top radius, else its bottom one, else 0.1.
    double x = cylinder->GetTopRadius();
    // The comparison is made in float, so a double too small for a float, such as 1e-50, counts as
    // zero too.
    if (float(x) == 0.0f)
        x = cylinder->GetBottomRadius();
    if (float(x) == 0.0f)
        x = 0.1;
    // Top 0 and bottom 3 become 3 and 3; top 2 and bottom 5 become 2 and 2; two zeros become 0.1
    // each. Radii that already agree are not touched, which spares the rebuild.
    if (cylinder->GetTopRadius() != x || cylinder->GetBottomRadius() != x) {
        // Outside every step (an undo being applied keeps its redo data) and rebuilt at once, so that
        // the views show the cylinder the page shows.
        {
            // The suppressor lives only to the end of this block, so undo recording is held off
            // for the radii alone and resumes before the rebuild.
            KTUndoSuppressor suppress;
            cylinder->SetRadii(x, x);
        }
        cylinder->Rebuild();
    }
    KTPageValueRows::Show(radius, cylinder->GetTopRadius());
}

void CCylinderSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    m_rows.Hear(sender, changeCode, Cylinder(), [this](int code) {
        if (code == CConeObject::changeCapped)
            m_capped.Show();
    });
}
