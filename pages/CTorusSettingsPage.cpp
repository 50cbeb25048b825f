#include "pages/CTorusSettingsPage.h"

#include "geometry/CTorusObject.h"

namespace {

constexpr double kGap = 0.01;

enum : int {
    kOuterEdit = 1592,
    kInnerEdit = 1589,
};

CTorusObject* Torus() {
    return CTorusSettingsPage::GetEditedObject();
}

} // namespace

CTorusSettingsPage::CTorusSettingsPage()
    // The steps name no caller: the page hears its own changes and shows the radii as stored.
    : KTObjectRowsPage(kTemplateId, kUndoStringId, true, false) {
    KTPageRow& outer = m_rows.Add(LengthRow(
        kOuterEdit, 1593, 10, 10000, CTorusObject::changeRadii,
        [] { return Torus() ? Torus()->GetRingRadius() + Torus()->GetTubeRadius() : 0.0; }, nullptr));
    KTPageRow& inner = m_rows.Add(LengthRow(
        kInnerEdit, 1590, 10, 10000, CTorusObject::changeRadii,
        [] { return Torus() ? Torus()->GetRingRadius() - Torus()->GetTubeRadius() : 0.0; }, nullptr));
    // r = (outer - inner) / 2 and R = inner + r, from both edits.
    auto apply = [&outer, &inner](double) {
        const double o = outer.edit->GetValue();
        const double i = inner.edit->GetValue();
        const double r = (o - i) / 2.0;
        Torus()->SetRadii(i + r, r);
    };
    outer.set = apply;
    inner.set = apply;
    // The outer edit is tested on R, the inner one on r: |R - (o + i) / 2| and |r - (o - i) / 2|, each
    // written as a difference to the edit's value.
    outer.compare = [&inner] { return 2.0 * Torus()->GetRingRadius() - inner.edit->GetValue(); };
    inner.compare = [&outer] { return outer.edit->GetValue() - 2.0 * Torus()->GetTubeRadius(); };
    outer.correct = [&inner](double o) {
        const double i = inner.edit->GetValue();
        if (o > 0.0)
            return o < i + kGap ? i + kGap : o;
        return o < i + kGap ? i + kGap : kGap;
    };
    inner.correct = [&outer](double i) {
        const double o = outer.edit->GetValue();
        if (i > 0.0)
            return i > o - kGap ? o - kGap : i;
        return i <= o - kGap ? kGap : o - kGap;
    };
    outer.track = [&outer, &inner](int position) {
        double c = position / 100.0;
        if (inner.edit->GetValue() + kGap > c) {
            c = inner.edit->GetValue() + kGap;
            KTPageValueRows::ShowSpin(outer, c);
        }
        return c;
    };
    inner.track = [&outer, &inner](int position) {
        double c = position / 100.0;
        if (outer.edit->GetValue() - kGap < c) {
            c = outer.edit->GetValue() - kGap;
            KTPageValueRows::ShowSpin(inner, c);
        }
        return c;
    };
    m_rows.Add(CountRow(
        1796, 1797, 3, 64, CTorusObject::changeRingSegments,
        [] { return Torus() ? Torus()->GetRingSegments() : 0; }, [](int n) { Torus()->SetRingSegments(n); }));
    m_rows.Add(CountRow(
        1793, 1794, 3, 64, CTorusObject::changeTubeSegments,
        [] { return Torus() ? Torus()->GetTubeSegments() : 0; }, [](int n) { Torus()->SetTubeSegments(n); }));
}

CTorusSettingsPage::~CTorusSettingsPage() = default;
