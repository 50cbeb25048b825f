/*
 * Sets up the rows through which a cone is edited and couples its two radii. The constructor gives
 * each row its control ids, range, change code and the functions that read and write the cone;
 * after that m_rows fills, empties and refreshes the controls. The getters answer 0 without a
 * cone, but the setters use it unchecked, so a value may be applied only while a cone is edited.
 * The capped box is no row and is handled through callbacks.
 */
#include "pages/CConeSettingsPage.h"

#include "geometry/CConeObject.h"

namespace {

constexpr unsigned kTopRadiusCaptionId = 1281;

enum : int {
    kCappedBox = 1581,
    kTopCaption = 1574,
    kBottomCaption = 1577,
    kHeightEdit = 1584,
    kTopEdit = 1575,
    kBottomEdit = 1578,
};

CConeObject* Cone() {
    return CConeSettingsPage::GetEditedObject();
}

} // namespace

CConeSettingsPage::CConeSettingsPage() : KTObjectRowsPage(kTemplateId, kUndoStringId) {
    // A negative height is corrected to 0.1, while 0 passes as it is: -5 gives 0.1, 0 gives 0.
    m_rows.Add(LengthRow(
        kHeightEdit, 1585, 10, 10000, CConeObject::changeHeight,
        [] { return Cone() ? Cone()->GetHeight() : 0.0; }, [](double v) { Cone()->SetHeight(v); },
        [](double v) { return v < 0.0 ? 0.1 : v; }));
    // The setter is left null because it needs the bottom row, which is added next. The lambdas
    // below keep references to both rows, so the rows must stay at their addresses while further
    // ones are added.
    KTPageRow& top = m_rows.Add(LengthRow(
        kTopEdit, 1576, 0, 10000, CConeObject::changeRadii,
        [] { return Cone() ? Cone()->GetTopRadius() : 0.0; }, nullptr,
        [](double v) { return v <= 0.0 ? 0.0 : v; }));
    KTPageRow& bottom = m_rows.Add(LengthRow(
        kBottomEdit, 1579, 1, 10000, CConeObject::changeRadii,
        [] { return Cone() ? Cone()->GetBottomRadius() : 0.0; }, nullptr,
        [](double v) { return v <= 0.0 ? 0.0 : v; }));
    // The top radius stays at most the bottom radius: each edit drags the other along.
    top.set = [&bottom](double v) { Cone()->SetRadii(v, bottom.edit->GetValue()); };
    // Both setters take the other radius from its edit, not from the cone, so couple has to run
    // before set for a dragged value to reach the cone in the same call.
    bottom.set = [&top](double v) { Cone()->SetRadii(top.edit->GetValue(), v); };
    // With 2 in the bottom edit, a top radius of 3 raises the bottom to 3; lowering the bottom to
    // 1 then brings the top down to 1. Equal radii are left alone.
    top.couple = [&bottom](double v) {
        if (bottom.edit->GetValue() < v)
            KTPageValueRows::Show(bottom, v);
    };
    bottom.couple = [&top](double v) {
        if (top.edit->GetValue() > v)
            KTPageValueRows::Show(top, v);
    };
    m_rows.Add(CountRow(
        1799, 1800, 1, 64, CConeObject::changeHeightSegments,
        [] { return Cone() ? Cone()->GetHeightSegments() : 0; },
        [](int n) { Cone()->SetHeightSegments(n); }));
    m_rows.Add(CountRow(
        1802, 1803, 3, 64, CConeObject::changeSides, [] { return Cone() ? Cone()->GetSides() : 0; },
        [](int n) { Cone()->SetSides(n); }));
}

CConeSettingsPage::~CConeSettingsPage() = default;

bool CConeSettingsPage::OnInitDialog() {
    KTObjectRowsPage::OnInitDialog();
    m_capped.Create(*this, kCappedBox, m_rows, [] { return Cone(); });
    return true;
}

bool CConeSettingsPage::ClearControls() {
    return m_rows.Empty([this] { m_capped.Clear(); });
}

bool CConeSettingsPage::UpdateControls() {
    return m_rows.Fill(Cone(), [this] {
        m_capped.Show();
        SetupRadiusControls();
    });
}

void CConeSettingsPage::SetupRadiusControls() {
    CConeObject* cone = Cone();
    // The function is public and may be called early, before the rows have edits and spins to work
    // on.
    if (!AreControlsCreated() || cone == nullptr)
        return;
    ShowItemString(*this, kTopCaption, kTopRadiusCaptionId);
    if (wxWindow* caption = FindWindow(kBottomCaption))
        caption->Enable();
    KTPageRow& top = *m_rows.FindByEdit(kTopEdit);
    KTPageRow& bottom = *m_rows.FindByEdit(kBottomEdit);
    // The row's own bound and the spin's range are separate copies and have to be changed
    // together.
    top.lower = 0;
    top.spin->SetRange(0, 10000);
    bottom.edit->Clear();
    bottom.edit->GetWindow()->Enable();
    bottom.spin->GetWindow()->Enable();
    KTPageValueRows::Show(top, cone->GetTopRadius());
    KTPageValueRows::Show(bottom, cone->GetBottomRadius());
}

void CConeSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    m_rows.Hear(sender, changeCode, Cone(), [this](int code) {
        // No row carries the capped flag, so its change code is answered here.
        if (code == CConeObject::changeCapped)
            m_capped.Show();
    });
}
