#pragma once
// CConeSettingsPage: height, the two radii (the top one never above the bottom one), height segments,
// sides and the capped box of a cone.

#include "pages/KTConePageParts.h"
#include "pages/KTObjectRowsPage.h"

class CConeObject;

class CConeSettingsPage : public KTObjectRowsPage<CConeSettingsPage, CConeObject> {
public:
    static constexpr int kTemplateId = 9609;
    static constexpr unsigned kUndoStringId = 6037;

    CConeSettingsPage();
    ~CConeSettingsPage() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;
    // The radius captions, ranges and edits as the cone shows them.
    void SetupRadiusControls();

protected:
    bool OnInitDialog() override;

private:
    KTConeCappedBox m_capped;
};
