#pragma once
// CGeoSphereSettingsPage: radius and subdivision level of a geosphere; without one both edits show 0.

#include "pages/KTObjectRowsPage.h"

class CGeoSphereObject;

class CGeoSphereSettingsPage : public KTObjectRowsPage<CGeoSphereSettingsPage, CGeoSphereObject> {
public:
    static constexpr int kTemplateId = 9670;
    static constexpr unsigned kUndoStringId = 6042;

    CGeoSphereSettingsPage();
    ~CGeoSphereSettingsPage() override;
    bool ClearControls() override;
};
