/*
 * Describes a geosphere's page by two rows, radius and subdivision level, and puts zeros in their
 * edits when the page is emptied.
 */
#include "pages/CGeoSphereSettingsPage.h"

#include "geometry/CGeoSphereObject.h"

namespace {

CGeoSphereObject* GeoSphere() {
    return CGeoSphereSettingsPage::GetEditedObject();
}

} // namespace

CGeoSphereSettingsPage::CGeoSphereSettingsPage() : KTObjectRowsPage(kTemplateId, kUndoStringId) {
    // The change code comes from CSphereObject, while the subdivision level has its own in
    // CGeoSphereObject. A radius of 0 or less becomes 0.1.
    m_rows.Add(LengthRow(
        1572, 1573, 10, 10000, CSphereObject::changeRadius,
        [] { return GeoSphere() ? GeoSphere()->GetRadius() : 0.0; },
        [](double v) { GeoSphere()->SetRadius(v); }, [](double v) { return v <= 0.0 ? 0.1 : v; }));
    m_rows.Add(CountRow(
        2052, 2053, 1, 4, CGeoSphereObject::changeSubdivisionLevel,
        [] { return GeoSphere() ? GeoSphere()->GetSubdivisionLevel() : 0; },
        [](int n) { GeoSphere()->SetSubdivisionLevel(n); }));
}

CGeoSphereSettingsPage::~CGeoSphereSettingsPage() = default;

bool CGeoSphereSettingsPage::ClearControls() {
    // Without a geosphere both edits show 0.
    return m_rows.Empty([this] {
        for (size_t i = 0; i < m_rows.Count(); ++i)
            m_rows.Row(i).edit->SetValue(0.0f, 0);
    });
}
