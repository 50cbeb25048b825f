/*
 * Edits the three components of an extrusion's size through three rows built in one loop. Each row
 * knows only its component number, 0 for width, 1 for height and 2 for depth, and the two helpers
 * turn it into a field of the size vector. The helpers look up the edited extrusion on each call,
 * so the rows hold no pointer that could outlive it.
 */
#include "pages/CExtrusionSizingSettingsPage.h"

#include "geometry/CExtrusionObject.h"

#include <wx/window.h>

namespace {

// The size with one component replaced.
void SetSizeComponent(int component, double value) {
    if (CExtrusionObject* extrusion = CExtrusionPropertyPage::GetEditedExtrusion()) {
        // SetSize takes the whole vector, so a copy is changed in one component and the other two
        // are written back as they were.
        CVector size = extrusion->GetSize();
        (component == 0 ? size.x : component == 1 ? size.y : size.z) = value;
        extrusion->SetSize(size);
    }
}

double SizeComponent(int component) {
    const CExtrusionObject* extrusion = CExtrusionPropertyPage::GetEditedExtrusion();
    if (extrusion == nullptr)
        return 0.0;
    const CVector& size = extrusion->GetSize();
    return component == 0 ? size.x : component == 1 ? size.y : size.z;
}

} // namespace

void AddExtrusionSizeRows(KTPageValueRows& rows, bool depthFloor) {
    using Page = CExtrusionSizingSettingsPage;
    struct Pair {
        int edit, spin, lower;
    };
    // The order of the pairs is the component number. Width and height may go below zero on the
    // spin, depth stops at 0.
    const Pair pairs[] = {{Page::kWidthEdit, Page::kWidthSpin, -10000},
                          {Page::kHeightEdit, Page::kHeightSpin, -10000},
                          {Page::kDepthEdit, Page::kDepthSpin, 0}};
    for (int component = 0; component < 3; ++component) {
        KTPageRow row;
        row.editId = pairs[component].edit;
        row.spinId = pairs[component].spin;
        row.scale = 10.0;
        row.lower = pairs[component].lower;
        row.upper = 10000;
        row.changeCode = CExtrusionObject::changeSize;
        // The component is captured by value because the lambdas are called long after the loop
        // variable is gone.
        row.get = [component] { return SizeComponent(component); };
        row.set = [component](double v) { SetSizeComponent(component, v); };
        // With the floor a depth of -0.5 gives -5 in the test and becomes 0; without it a negative
        // depth is applied as typed.
        if (component == 2 && depthFloor)
            row.correct = [](double v) { return v * 10.0 < 0.0 ? 0.0 : v; };
        rows.Add(std::move(row));
    }
}

CExtrusionSizingSettingsPage::CExtrusionSizingSettingsPage()
    : CExtrusionPropertyPage(kTemplateId),
      m_rows(
          *this, kUndoStringId, [] { return GetEditedExtrusion(); }, true) {
    AddExtrusionSizeRows(m_rows, false);
}

CExtrusionSizingSettingsPage::~CExtrusionSizingSettingsPage() = default;

bool CExtrusionSizingSettingsPage::OnInitDialog() {
    CExtrusionPropertyPage::OnInitDialog();
    // The rows' controls are created before their events are bound, and the created state follows
    // once everything is in place.
    m_rows.Create();
    m_rows.BindTo(*this);
    for (int id : kSpacingItems)
        if (wxWindow* item = FindWindow(id))
            item->Hide();
    SetPageState(kStateCreated);
    return true;
}

bool CExtrusionSizingSettingsPage::ClearControls() {
    return m_rows.Empty();
}

bool CExtrusionSizingSettingsPage::UpdateControls() {
    return m_rows.Fill(GetEditedExtrusion());
}

void CExtrusionSizingSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    m_rows.Hear(sender, changeCode, GetEditedExtrusion());
}
