#pragma once
// CCameraPositionSettingsPage: the world origin and pivot of the edited camera.

#include "pages/CCameraPropertyPage.h"
#include "pages/KTWorldPointsPage.h"

class CCameraPositionSettingsPage : public KTWorldPointsPage<CCameraPropertyPage> {
public:
    static constexpr int kTemplateId = 9639;
    static constexpr unsigned kStepId = 6035;

    CCameraPositionSettingsPage() : KTWorldPointsPage(kTemplateId, kStepId, true) {}
};
