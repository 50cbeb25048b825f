#pragma once
// CCubeSettingsPage: the three sizes and three segment counts of a cube.

#include "pages/KTObjectRowsPage.h"

class CCubeObject;

class CCubeSettingsPage : public KTObjectRowsPage<CCubeSettingsPage, CCubeObject> {
public:
    static constexpr int kTemplateId = 9623;
    static constexpr unsigned kUndoStringId = 6038;

    CCubeSettingsPage();
    ~CCubeSettingsPage() override;
};
