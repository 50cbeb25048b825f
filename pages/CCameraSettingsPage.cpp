/*
 * Moves the focal length, flags and name between the edited camera and the page's controls. Typed
 * values commit on Enter or on leaving the field, and an undo step opens only when the value
 * differs from the camera's. Spinning works differently: mouse-down opens one step, the spin
 * events change the camera directly, and mouse-up closes the step. The camera's notifications
 * return through OnChange, which refreshes the one control concerned, while the filling state
 * keeps programmatic updates from being taken for user edits.
 */
#include "pages/CCameraSettingsPage.h"

#include "app/CAppDoc.h"
#include "app/CAppEditView.h"
#include "foundation/UndoManager.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"
#include "scene/CCameraObject.h"
#include "scene/CNamedObject.h"
#include "scene/CSceneObject.h"

#include <wx/checkbox.h>
#include <wx/spinbutt.h>
#include <wx/window.h>

#include <cmath>

namespace {

constexpr int kFocalLower = 1;
constexpr int kFocalUpper = 10000;

// Drops the fraction, so 35.7 shows as 35. The clamp comes before the cast because converting a
// double outside the int range is undefined; NaN and infinities give 0.
int WholeFocalLength(const CCameraObject* camera) {
    const double focal = camera->GetFocalLength();
    return std::isfinite(focal) ? int(std::trunc(std::clamp(focal, -2147483648.0, 2147483647.0))) : 0;
}

// The scene's bounds and the document's notification after an edit the page hears.
void FinishEdit(CAppDoc* document) {
    if (CSceneObject* scene = document->GetScene())
        scene->UpdateBounds();
    document->OnSceneEdited();
}

} // namespace

CCameraSettingsPage::CCameraSettingsPage() : CCameraPropertyPage(kTemplateId) {}

// A page destroyed between mouse-down and mouse-up still closes its undo step.
CCameraSettingsPage::~CCameraSettingsPage() {
    EndDrag();
}

bool CCameraSettingsPage::OnInitDialog() {
    CCameraPropertyPage::OnInitDialog();
    m_focalEdit = std::make_unique<KTIntegerKeyStrokeEdit>(this, kFocalEdit, 0);
    m_focalSpin = std::make_unique<KTSpinButtonControl>(this, kFocalSpin);
    PairControls(m_focalEdit.get(), m_focalSpin.get(), kFocalLower, kFocalUpper);
    m_hidden = std::make_unique<KTCheckBox>(this, kHiddenBox, 0);
    m_locked = std::make_unique<KTCheckBox>(this, kLockedBox, 0);
    m_name = std::make_unique<KTEdit>(this, kNameEdit, 0);
    Bind(KT_EVT_NOTIFY, &CCameraSettingsPage::OnNotify, this);
    Bind(wxEVT_CHECKBOX, &CCameraSettingsPage::OnCheckBox, this);
    Bind(wxEVT_SPIN, &CCameraSettingsPage::OnSpin, this);
    // Set last: the fill, clear and commit methods test for it before they touch the controls made
    // above.
    SetPageState(kStateCreated);
    return true;
}

bool CCameraSettingsPage::EnsureCreated() {
    if (!CCameraPropertyPage::EnsureCreated())
        return false;
    // Fills or empties the page at once, so it never shows the values of an earlier camera.
    if (GetCamera() != nullptr)
        UpdateControls();
    else
        ClearControls();
    return true;
}

void CCameraSettingsPage::ShowFocalLength() {
    if (CCameraObject* camera = GetCamera()) {
        m_focalEdit->SetValue(WholeFocalLength(camera));
        m_focalSpin->SetPos(WholeFocalLength(camera));
    }
}

bool CCameraSettingsPage::UpdateControls() {
    CCameraObject* camera = GetCamera();
    if (!AreControlsCreated() || camera == nullptr || GetPageDocument() == nullptr)
        return true;
    // While this state is set, commits, check box edits and spin edits are refused, so writing
    // into the controls cannot change the camera.
    SetPageState(kStateFilling);
    EnableControls(true);
    ShowFocalLength();
    ShowName(*m_name, camera);
    // Has to follow EnableControls(true), which acts on the page as a whole: only user cameras
    // keep an editable name.
    if (wxWindow* name = m_name->GetWindow())
        name->Enable((camera->GetCameraFlags() & CCameraObject::kUserCamera) != 0);
    CheckBoxItem(this, kHiddenBox, camera->IsHidden());
    CheckBoxItem(this, kLockedBox, camera->IsLocked());
    ClearPageState(kStateFilling);
    return true;
}

bool CCameraSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    m_name->Clear();
    m_focalEdit->Clear();
    CheckBoxItem(this, kHiddenBox, false);
    CheckBoxItem(this, kLockedBox, false);
    EnableControls(false);
    return true;
}

// Commits the typed length. Text without a finite value beeps and brings the camera's value back;
// a valid number first moves the spin button, so both controls agree even when the camera already
// has that length. For a camera at 50, entering 50 opens no step and entering 85 opens one.
void CCameraSettingsPage::CommitFocalLength(bool selectText) {
    CCameraObject* camera = GetCamera();
    CAppDoc* document = GetPageDocument();
    if (AreControlsCreated() && !IsFilling()) {
        if (!m_focalEdit->HasFiniteValue()) {
            // Text that is no number changes nothing.
            if (camera != nullptr && document != nullptr) {
                platform::Beep();
                ShowFocalLength();
            }
        } else {
            const int n = m_focalEdit->GetValue();
            m_focalSpin->SetPos(n);
            if (camera != nullptr && document != nullptr && double(n) != camera->GetFocalLength()) {
                BeginUndoStepById(kStepId);
                camera->SetFocalLength(n);
                // The step is closed before the bounds and the document are refreshed, so it
                // encloses only the camera's change.
                UndoManager::EndStep();
                FinishEdit(document);
            }
        }
    }
    if (selectText)
        SelectWholeText(m_focalEdit.get());
}

void CCameraSettingsPage::Rename(bool selectText) {
    CCameraObject* camera = GetCamera();
    CAppDoc* document = GetPageDocument();
    if (AreControlsCreated() && !IsFilling() && camera != nullptr && document != nullptr) {
        // An empty name puts the old one back in the field. An unchanged name takes the same path
        // as a new one and refreshes the time line label and view buttons too; a refused name
        // leaves the field as typed.
        switch (RenameFromEdit(camera, document, *m_name, kStepId, nullptr, false)) {
        case KTRenameResult::kEmpty:
            ShowName(*m_name, camera);
            break;
        case KTRenameResult::kSame:
        case KTRenameResult::kRenamed:
            SetTimeLineLabel(document, camera->GetName());
            // The views' camera buttons show the camera they look through.
            for (int i = 0; i < 4; ++i)
                if (auto* view = dynamic_cast<CAppEditView*>(document->GetView(i)))
                    view->UpdateCameraButton();
            break;
        case KTRenameResult::kRefused:
            break;
        }
    }
    if (selectText)
        SelectWholeText(m_name.get());
}

void CCameraSettingsPage::EndDrag() {
    if (!m_dragOpen)
        return;
    // Cleared before the step ends, so a second call finds nothing to close.
    m_dragOpen = false;
    UndoManager::EndStep();
}

void CCameraSettingsPage::OnNotify(wxCommandEvent& event) {
    const int id = event.GetId();
    const int code = event.GetInt();
    const bool kill = code == KT_EN_KILLFOCUS;
    const bool enter = code == KTN_RETURN;
    // Enter commits and then selects the text for retyping; losing focus commits without
    // selecting, as the user is already elsewhere.
    if (id == kFocalEdit && (kill || enter)) {
        CommitFocalLength(enter);
    } else if (id == kNameEdit && (kill || enter)) {
        Rename(enter);
    } else if (id == kFocalSpin && code == KTN_MOUSEDOWN) {
        // Keeps the result of opening the step, so EndDrag closes only a step that was really
        // opened, and a repeated mouse-down opens no second one.
        if (!m_dragOpen)
            m_dragOpen = BeginUndoStepById(kStepId);
    } else if (id == kFocalSpin && code == KTN_MOUSEUP) {
        EndDrag();
    } else {
        event.Skip();
    }
}

void CCameraSettingsPage::OnCheckBox(wxCommandEvent& event) {
    const int id = event.GetId();
    CCameraObject* camera = GetCamera();
    CAppDoc* document = GetPageDocument();
    if ((id != kHiddenBox && id != kLockedBox) || !AreControlsCreated() || IsFilling() || camera == nullptr) {
        event.Skip();
        return;
    }
    const bool on = IsBoxItemChecked(this, id);
    // Hiding needs the document because FinishEdit uses it. Locking skips that refresh and so
    // works without one.
    if (id == kHiddenBox && document != nullptr && on != camera->IsHidden()) {
        BeginUndoStepById(kStepId);
        camera->SetHidden(on);
        UndoManager::EndStep();
        FinishEdit(document);
    } else if (id == kLockedBox && on != camera->IsLocked()) {
        BeginUndoStepById(kStepId);
        camera->SetLocked(on);
        UndoManager::EndStep();
    }
}

// Opens no undo step of its own: during a mouse drag the one from OnNotify is open and collects
// all the changes, so a drag from 50 to 60 is undone at once.
void CCameraSettingsPage::OnSpin(wxSpinEvent& event) {
    if (event.GetId() == kFocalSpin) {
        m_focalEdit->SetValue(m_focalSpin->GetPos());
        if (wxWindow* window = m_focalEdit->GetWindow()) {
            window->SetFocus();
            SelectWholeText(m_focalEdit.get());
        }
        CCameraObject* camera = GetCamera();
        if (CAppDoc* document = GetPageDocument(); camera != nullptr && document != nullptr && !IsFilling()) {
            camera->SetFocalLength(m_focalEdit->GetValue());
            FinishEdit(document);
        }
        // Repaints the field immediately, so the number keeps up while the spin button is held.
        if (wxWindow* window = m_focalEdit->GetWindow())
            window->Update();
    }
    event.Skip();
}

void CCameraSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    CCameraObject* camera = GetCamera();
    // Past this test the camera is used without a null check, so notifications not accepted for it
    // must end here.
    if (!AreControlsCreated() || !AcceptNotifier(this, sender, camera))
        return;
    switch (changeCode) {
    case C3DObject::changeHidden:
        CheckBoxItem(this, kHiddenBox, camera->IsHidden());
        break;
    case C3DObject::changeLocked:
        CheckBoxItem(this, kLockedBox, camera->IsLocked());
        break;
    case CCameraObject::changeFocalLength:
        ShowFocalLength();
        break;
    case CNamedObject::changeName:
        ShowName(*m_name, camera);
        break;
    default:
        break;
    }
}
