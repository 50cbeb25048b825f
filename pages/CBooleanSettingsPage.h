#pragma once
// CBooleanSettingsPage: the operation of a boolean object, whether a picked second operand is copied or
// moved in, and the pick button that makes the document's next selected mesh the second operand.

#include "pages/KTObjectRowsPage.h"
#include "pages/KTTextButtons.h"

#include <memory>

class CBooleanObject;

class CBooleanSettingsPage : public KTObjectRowsPage<CBooleanSettingsPage, CBooleanObject> {
public:
    static constexpr int kTemplateId = 9688;
    static constexpr unsigned kPickModeStringId = 6077;
    static constexpr unsigned kOperationStringId = 6079;
    // The pressed pick button's face (COLORREF).
    static constexpr uint32_t kPickFaceColour = 0x004040FF;
    enum : int {
        kPickButton = 2244,
        kOperandEdit = 2246,
        kFirstPickModeRadio = 2248,
    };
    // The operation radios in operation order.
    static constexpr int kOperationRadios[4] = {2241, 2242, 2243, 1639};

    CBooleanSettingsPage();
    ~CBooleanSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    KTCheckTextButton* GetPickButton() const { return m_pick.get(); }

protected:
    bool OnInitDialog() override;

private:
    void OnPick(wxCommandEvent& event);
    void OnPickMode(wxCommandEvent& event);
    void OnOperation(wxCommandEvent& event);
    void ShowOperand();
    // The pick button up and the document's pick ended.
    void EndPick();

    std::unique_ptr<KTCheckTextButton> m_pick;
    std::unique_ptr<KTEdit> m_operand;
    KTRadioButton* m_pickModeGroup[3] = {};
    std::unique_ptr<KTRadioButton> m_pickModes[2];
    KTRadioButton* m_operationGroup[5] = {};
    std::unique_ptr<KTRadioButton> m_operations[4];
};
