#pragma once
// CLightPositionSettingsPage: the world origin and pivot of the edited light.

#include "pages/CLightPropertyPage.h"
#include "pages/KTWorldPointsPage.h"

class CLightPositionSettingsPage : public KTWorldPointsPage<CLightPropertyPage> {
public:
    static constexpr int kTemplateId = 9640;
    static constexpr unsigned kStepId = 6045;

    CLightPositionSettingsPage() : KTWorldPointsPage(kTemplateId, kStepId, false) {}
};
