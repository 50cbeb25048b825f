#pragma once
// CPolyhedronSettingsPage: the type of a polyhedron (a radio group), its radius, its two shape weights p
// and q (p + q at most 1) and the heights of its three face families in percent. The weights and heights
// are written whole, as animation keys of the polyhedron.

#include "pages/KTObjectRowsPage.h"

#include <memory>

class CPolyhedronObject;

class CPolyhedronSettingsPage : public KTObjectRowsPage<CPolyhedronSettingsPage, CPolyhedronObject> {
public:
    static constexpr int kTemplateId = 9622;
    static constexpr unsigned kUndoStringId = 6051;

    CPolyhedronSettingsPage();
    ~CPolyhedronSettingsPage() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

protected:
    bool OnInitDialog() override;

private:
    void OnType(wxCommandEvent& event);

    KTRadioButton* m_typeGroup[6] = {};
    std::unique_ptr<KTRadioButton> m_types[5];
};
