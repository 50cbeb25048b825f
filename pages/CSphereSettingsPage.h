#pragma once
// CSphereSettingsPage: radius, segments around the axis and rings of a sphere; a typed count is truncated
// before it is corrected and compared.

#include "pages/KTObjectRowsPage.h"

class CSphereObject;

class CSphereSettingsPage : public KTObjectRowsPage<CSphereSettingsPage, CSphereObject> {
public:
    static constexpr int kTemplateId = 9608;
    static constexpr unsigned kUndoStringId = 6056;

    CSphereSettingsPage();
    ~CSphereSettingsPage() override;
};
