/*
 * Turns clicks on the radios and the pick button into edits of the boolean object, and the
 * object's notifications back into control states. Radio handlers map the control id to a value,
 * compare it with the object's and only on a difference run the edit through m_rows. The pick
 * itself is a flag on the document rather than state of the page: the button sets or clears it,
 * and an added member or emptying the page ends it.
 */
#include "pages/CBooleanSettingsPage.h"

#include "app/CAppDoc.h"
#include "geometry/CBooleanObject.h"
#include "geometry/CMeshObject.h"

namespace {

// Looks the edited object up at each use, so the step lambdas need not hold a pointer to it. The
// result may be null.
CBooleanObject* Boolean() {
    return CBooleanSettingsPage::GetEditedObject();
}

} // namespace

CBooleanSettingsPage::CBooleanSettingsPage() : KTObjectRowsPage(kTemplateId, kOperationStringId, false) {}

CBooleanSettingsPage::~CBooleanSettingsPage() = default;

bool CBooleanSettingsPage::OnInitDialog() {
    KTObjectRowsPage::OnInitDialog();
    m_pick = std::make_unique<KTCheckTextButton>(this, kPickButton);
    m_pick->SetMode(3);
    m_pick->SetPressedFaceColor(kPickFaceColour);
    m_operand = std::make_unique<KTEdit>(this, kOperandEdit, 0);
    // A radio gets the group array before its own slot is filled, so the array has to be a member
    // that lives as long as the radios. The spare last slot stays null.
    for (int i = 0; i < 2; ++i) {
        m_pickModes[i] = std::make_unique<KTRadioButton>(this, kFirstPickModeRadio + i, 0, m_pickModeGroup);
        m_pickModeGroup[i] = m_pickModes[i].get();
    }
    for (int i = 0; i < 4; ++i) {
        m_operations[i] = std::make_unique<KTRadioButton>(this, kOperationRadios[i], 0, m_operationGroup);
        m_operationGroup[i] = m_operations[i].get();
    }
    Bind(wxEVT_BUTTON, &CBooleanSettingsPage::OnPick, this, kPickButton);
    Bind(wxEVT_RADIOBUTTON, &CBooleanSettingsPage::OnPickMode, this, kFirstPickModeRadio,
         kFirstPickModeRadio + 1);
    for (int id : kOperationRadios)
        Bind(wxEVT_RADIOBUTTON, &CBooleanSettingsPage::OnOperation, this, id);
    return true;
}

void CBooleanSettingsPage::ShowOperand() {
    // Index 1 is the second operand; without an object or operand the field goes empty.
    CMeshObject* operand = Boolean() != nullptr ? Boolean()->GetOperand(1) : nullptr;
    m_operand->SetText(operand != nullptr ? wxString::FromUTF8(operand->GetName().GetString()) : wxString());
}

void CBooleanSettingsPage::EndPick() {
    m_pick->OnSetCheck(0);
    if (CAppDoc* document = GetPageDocument())
        document->ClearFlagBits(CAppDoc::kFlagBooleanPick);
}

void CBooleanSettingsPage::OnPick(wxCommandEvent&) {
    // The button has already toggled when this runs, so its check state says whether to start or
    // cancel the pick.
    CAppDoc* document = GetPageDocument();
    if (!AreControlsCreated() || Boolean() == nullptr || document == nullptr)
        return;
    if (m_pick->GetCheck() != 0)
        document->SetFlagBits(CAppDoc::kFlagBooleanPick);
    else
        document->ClearFlagBits(CAppDoc::kFlagBooleanPick);
}

void CBooleanSettingsPage::OnPickMode(wxCommandEvent& event) {
    const bool move = event.GetId() == kFirstPickModeRadio + 1;
    // No rebuild and no mark: the mode only matters for the next pick.
    if (Boolean() != nullptr && !IsFilling() && Boolean()->GetMoveObjects() != move)
        m_rows.ApplyStep([move] { Boolean()->SetMoveObjects(move); }, false, kPickModeStringId);
}

void CBooleanSettingsPage::OnOperation(wxCommandEvent& event) {
    // The search stops at 3 without comparing the last id: 2242 gives 1, and 1639 gives 3 because
    // nothing before it matched.
    int operation = 0;
    while (operation < 3 && kOperationRadios[operation] != event.GetId())
        ++operation;
    // The boolean rebuilds itself; the scene's bounds and the views follow.
    if (Boolean() != nullptr && !IsFilling() && Boolean()->GetOperation() != operation)
        m_rows.ApplyStep([operation] { Boolean()->SetOperation(operation); });
}

bool CBooleanSettingsPage::UpdateControls() {
    return m_rows.Fill(Boolean(), [this] {
        // The document's pick is left as it is.
        m_pick->OnSetCheck(0);
        ShowOperand();
        m_pickModes[0]->SelectInGroup(Boolean()->GetMoveObjects() ? 1 : 0);
        m_operations[0]->SelectInGroup(Boolean()->GetOperation());
    });
}

bool CBooleanSettingsPage::ClearControls() {
    if (GetPageDocument() == nullptr)
        return true;
    // Reached only with a page document, whose pick flag EndPick has to clear.
    return m_rows.Empty([this] {
        // A pending pick ends with the page.
        EndPick();
        m_operand->SetText(wxString());
        m_pickModes[0]->SelectInGroup(0);
        m_operations[0]->SelectInGroup(0);
    });
}

void CBooleanSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    m_rows.Hear(sender, changeCode, Boolean(), [this](int code) {
        switch (code) {
        case CBooleanObject::changeOperation:
            m_operations[0]->SelectInGroup(Boolean()->GetOperation());
            break;
        case CBooleanObject::changeMoveObjects:
            m_pickModes[0]->SelectInGroup(Boolean()->GetMoveObjects() ? 1 : 0);
            break;
        // A new member completes the pick, so the button comes up and the operand's name is read
        // again.
        case CBooleanObject::changeMemberAdded:
            EndPick();
            ShowOperand();
            break;
        }
    });
}
