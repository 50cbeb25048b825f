/*
 * Describes a sphere's radius and its two counts as rows for the base class, each with a
 * correction for typed values.
 */
#include "pages/CSphereSettingsPage.h"

#include "geometry/CSphereObject.h"

#include <cmath>

namespace {

CSphereObject* Sphere() {
    return CSphereSettingsPage::GetEditedObject();
}

// A typed count is truncated first, then kept in 3 to 64.
double SphereCount(double v) {
    // Truncation comes first, so 2.9 becomes 2 and is raised to 3, while 64.5 becomes 64 and
    // stays; 100 is lowered to 64.
    const double n = std::trunc(v);
    return n <= 2.0 ? 3.0 : (n > 64.0 ? 64.0 : n);
}

} // namespace

CSphereSettingsPage::CSphereSettingsPage() : KTObjectRowsPage(kTemplateId, kUndoStringId) {
    // A radius of zero or less becomes 0.1, but a small positive one such as 0.05 is kept.
    m_rows.Add(LengthRow(
        1572, 1573, 10, 10000, CSphereObject::changeRadius,
        [] { return Sphere() ? Sphere()->GetRadius() : 0.0; }, [](double v) { Sphere()->SetRadius(v); },
        [](double v) { return v <= 0.0 ? 0.1 : v; }));
    m_rows
        .Add(CountRow(
            1790, 1791, 3, 64, CSphereObject::changeSegments,
            [] { return Sphere() ? Sphere()->GetSegments() : 0; }, [](int n) { Sphere()->SetSegments(n); }))
        .correct = SphereCount;
    m_rows
        .Add(CountRow(
            1787, 1788, 3, 64, CSphereObject::changeRings, [] { return Sphere() ? Sphere()->GetRings() : 0; },
            [](int n) { Sphere()->SetRings(n); }))
        .correct = SphereCount;
}

CSphereSettingsPage::~CSphereSettingsPage() = default;
