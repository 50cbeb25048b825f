#pragma once
// CCylinderSettingsPage: height, radius (both radii of the cone the cylinder is), height segments, sides
// and the capped box of a cylinder (a cone with the cylinder option; one read from a file is a plain cone).

#include "pages/KTConePageParts.h"
#include "pages/KTObjectRowsPage.h"

class CConeObject;

class CCylinderSettingsPage : public KTObjectRowsPage<CCylinderSettingsPage, CConeObject> {
public:
    static constexpr int kTemplateId = 9625;
    static constexpr unsigned kUndoStringId = 6039;

    CCylinderSettingsPage();
    ~CCylinderSettingsPage() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;
    // The radius caption and range; a cylinder whose radii differ is given equal ones, without a step.
    void SetupRadiusControls();

protected:
    bool OnInitDialog() override;

private:
    KTConeCappedBox m_capped;
};
