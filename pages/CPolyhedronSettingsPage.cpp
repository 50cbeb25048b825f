/*
 * Builds the rows for a polyhedron's radius, two coupled shape weights and three face heights, and
 * runs the radio group of its type beside them. Weights and heights are components of vectors, so
 * their setters read the stored vector, replace what was edited and write it back whole. The type
 * is no row: a click goes through ApplyStep, and a changeType notification selects the matching
 * button again.
 */
#include "pages/CPolyhedronSettingsPage.h"

#include "geometry/CPolyhedronObject.h"
#include "scene/CVectorKeyFrame.h"

#include <wx/radiobut.h>

#include <cmath>
#include <limits>

namespace {

constexpr int kFirstTypeRadio = 1698;

enum : int {
    kWeightPEdit = 1692,
    kWeightQEdit = 1695,
};

CPolyhedronObject* Polyhedron() {
    return CPolyhedronSettingsPage::GetEditedObject();
}

// Index 0 gives x, 1 gives y and every other index z, so callers must keep to 0..2.
double Component(const CVector& v, int i) {
    return i == 0 ? v.x : i == 1 ? v.y : v.z;
}

// The vector comes in by value: the caller's stays as it is and the altered copy is returned.
CVector WithComponent(CVector v, int i, double value) {
    (i == 0 ? v.x : i == 1 ? v.y : v.z) = value;
    return v;
}

} // namespace

CPolyhedronSettingsPage::CPolyhedronSettingsPage() : KTObjectRowsPage(kTemplateId, kUndoStringId) {
    m_rows.Add(LengthRow(
        1690, 1691, 0, 10000, CPolyhedronObject::changeRadius,
        [] { return Polyhedron() ? Polyhedron()->GetRadius() : 0.0; },
        [](double v) { Polyhedron()->SetRadius(v); }));
    // The shape weights p and q: two decimals, spin position × 100, p + q at most 1.
    KTPageRow* weights[2];
    // Both rows are added before they are coupled, because each lambda needs the other row. The
    // pointers and references to them outlive this constructor and the later Add calls, so m_rows
    // must never move a row it holds.
    for (int i = 0; i < 2; ++i) {
        KTPageRow row;
        row.editId = i == 0 ? kWeightPEdit : kWeightQEdit;
        row.spinId = row.editId + 1;
        row.decimals = 2;
        row.upper = 100;
        row.changeCode = CVectorKeyFrame::changeValue;
        row.get = [i] { return Polyhedron() ? Component(Polyhedron()->GetShapeWeights(), i) : 0.0; };
        weights[i] = &m_rows.Add(std::move(row));
    }
    for (int i = 0; i < 2; ++i) {
        KTPageRow& own = *weights[i];
        KTPageRow& other = *weights[1 - i];
        own.couple = [&own, &other](double v) {
            // The weight just entered wins and the other gives way. With q at 0.5, entering 0.7
            // for p makes 1.2, so q is shown as 0.3 and p stays at 0.7. A sum of exactly 1 leaves
            // both alone.
            if (v + other.edit->GetValue() > 1.0) {
                KTPageValueRows::Show(other, 1.0 - v);
                own.edit->SetValue(float(v), own.decimals);
            }
        };
        // Either weight differing from the stored one makes a change: the other edit may have been
        // coupled.
        own.compare = [i, &other] {
            // Index 1 - i is the other weight. NaN equals no number, so it cannot pass for the
            // entered value even when this row's own weight is unchanged.
            const CVector stored = Polyhedron()->GetShapeWeights();
            if (std::fabs(Component(stored, 1 - i) - other.edit->GetValue()) > kPageChangeTolerance)
                return std::numeric_limits<double>::quiet_NaN();
            return Component(stored, i);
        };
        // The third component is the stored one.
        own.set = [i, &other](double v) {
            // The other weight is taken from its edit, not from the object, so a coupled pair is
            // stored in one call. In the example above 0.7 and 0.3 go in together; the stored q of
            // 0.5 would have brought the sum back to 1.2.
            const CVector stored = Polyhedron()->GetShapeWeights();
            const double otherValue = other.edit->GetValue();
            Polyhedron()->SetShapeWeights(
                CVector(i == 0 ? v : otherValue, i == 0 ? otherValue : v, stored.z));
        };
    }
    // The face heights of the three families in percent: two decimals, spin position the value.
    for (int i = 0; i < 3; ++i) {
        KTPageRow row;
        row.editId = 1717 + i;
        row.spinId = 1720 + i;
        row.scale = 1.0;
        row.decimals = 2;
        row.changeCode = CVectorKeyFrame::changeValue;
        row.get = [i] { return Polyhedron() ? Component(Polyhedron()->GetFaceHeights(), i) : 0.0; };
        // Only component i changes; the other two heights are written back as stored.
        row.set = [i](double v) {
            Polyhedron()->SetFaceHeights(WithComponent(Polyhedron()->GetFaceHeights(), i, v));
        };
        m_rows.Add(std::move(row));
    }
}

CPolyhedronSettingsPage::~CPolyhedronSettingsPage() = default;

bool CPolyhedronSettingsPage::OnInitDialog() {
    KTObjectRowsPage::OnInitDialog();
    for (int k = 0; k < 5; ++k) {
        // Each button gets the shared group array while it is still being filled. Five of the six
        // slots are used and the last stays null.
        m_types[k] = std::make_unique<KTRadioButton>(this, kFirstTypeRadio + k, 0, m_typeGroup);
        m_typeGroup[k] = m_types[k].get();
    }
    Bind(wxEVT_RADIOBUTTON, &CPolyhedronSettingsPage::OnType, this, kFirstTypeRadio, kFirstTypeRadio + 4);
    return true;
}

bool CPolyhedronSettingsPage::ClearControls() {
    // The radio buttons keep their check.
    return m_rows.Empty();
}

bool CPolyhedronSettingsPage::UpdateControls() {
    // The lambda uses the polyhedron unchecked, so it must run only when there is one.
    return m_rows.Fill(Polyhedron(), [this] { m_types[0]->SelectInGroup(Polyhedron()->GetType()); });
}

void CPolyhedronSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    m_rows.Hear(sender, changeCode, Polyhedron(), [this](int code) {
        if (code == CPolyhedronObject::changeType)
            m_types[0]->SelectInGroup(Polyhedron()->GetType());
    });
}

void CPolyhedronSettingsPage::OnType(wxCommandEvent& event) {
    // The ids run in type order: 1700 - 1698 is type 2. A click during filling, without an object
    // or on the current type ends here, so it applies no step.
    const int type = event.GetId() - kFirstTypeRadio;
    if (IsFilling() || Polyhedron() == nullptr || Polyhedron()->GetType() == type)
        return;
    // The index is read before the step and captured by value, so the step does not depend on the
    // buttons.
    const int checked = m_types[0]->GetCheckedIndex();
    m_rows.ApplyStep([checked] { Polyhedron()->SetType(checked); });
}
