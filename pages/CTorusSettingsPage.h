#pragma once
// CTorusSettingsPage: the outer and inner radii of a torus (ring radius plus and minus the tube radius,
// kept at least 0.01 apart) and its ring and tube segments. Its steps name no caller: the page hears its
// own changes and shows the radii as stored.

#include "pages/KTObjectRowsPage.h"

class CTorusObject;

class CTorusSettingsPage : public KTObjectRowsPage<CTorusSettingsPage, CTorusObject> {
public:
    static constexpr int kTemplateId = 9610;
    static constexpr unsigned kUndoStringId = 6059;

    CTorusSettingsPage();
    ~CTorusSettingsPage() override;
};
