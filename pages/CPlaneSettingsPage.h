#pragma once
// CPlaneSettingsPage: the two sizes and two segment counts of a plane.

#include "pages/KTObjectRowsPage.h"

class CPlaneObject;

class CPlaneSettingsPage : public KTObjectRowsPage<CPlaneSettingsPage, CPlaneObject> {
public:
    static constexpr int kTemplateId = 9626;
    static constexpr unsigned kUndoStringId = 6050;

    CPlaneSettingsPage();
    ~CPlaneSettingsPage() override;
};
