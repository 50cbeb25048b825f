#pragma once
// CSizingSettingsPage: width, height and depth of a 3D text with its character and line spacing
// (layout 5000).

#include "pages/CStringPropertyPage.h"
#include "pages/KTPageValueRows.h"

class CSizingSettingsPage : public CStringPropertyPage {
public:
    static constexpr int kTemplateId = 5000;
    static constexpr unsigned kUndoStringId = 6055;
    enum : int {
        kCharacterSpacingEdit = 110,
        kCharacterSpacingSpin = 111,
        kLineSpacingEdit = 113,
        kLineSpacingSpin = 114,
    };

    CSizingSettingsPage();
    ~CSizingSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

protected:
    bool OnInitDialog() override;

private:
    KTPageValueRows m_rows;
};
