/*
 * Runs a docking bar with a trackball, three constraint buttons, an angle-step button and a menu
 * button. The selected object and the view's camera are handed in separately, and together they
 * decide what the trackball acts on and whether the controls are enabled. Constraint clicks and
 * step commands are applied to the trackball here, while other menu commands and the trackball's
 * own notifications go to the bar's parent. The trackball exists only after a successful Create,
 * so methods that use it test the pointer first.
 */
#include "editors/CTrackballToolbar.h"

#include "app/CommandIds.h"
#include "editors/CObjectTrackball.h"
#include "editors/TrackballBarSupport.h"
#include "pages/KTControls.h"
#include "pages/KTImageButtons.h"
#include "scene/C3DObject.h"
#include "scene/CLightObject.h"
#include "scene/CTransform.h"

#include <wx/font.h>
#include <wx/menu.h>

#include <algorithm>

namespace {

constexpr int kMenuButton = 10941;
constexpr int kTrackballX = 34;
constexpr int kMargin = 5;

bool IsRollMode(const C3DObject* object) {
    return object != nullptr && object->GetTransform() != nullptr && object->GetTransform()->IsPathMode();
}

} // namespace

CTrackballToolbar::CTrackballToolbar() {
    // The button objects exist from construction on, so m_buttons can be dereferenced before
    // Create; their windows are made there.
    for (auto& button : m_buttons)
        button = std::make_unique<KTTransparentButton>();
}

CTrackballToolbar::~CTrackballToolbar() {
    // The trackball goes first, with its context; then the bar's window and members.
    delete m_trackball;
    // Cleared so that a handler still running during the rest of the destruction finds no
    // trackball.
    m_trackball = nullptr;
}

bool CTrackballToolbar::Create(wxWindow* parent, int size, long style, int id) {
    // The size goes in by reference and comes back as at least 144, so the trackball below uses
    // the raised value: a size of 100 gives a 144 by 144 ball in a bar of 185 by 156.
    if (!trackballbar::CreateBallBar(*this, parent, size, 41, style, id))
        return false;
    m_size = size;
    m_trackball = new CObjectTrackball(0, wxRect(kTrackballX, kMargin, size, size), this);
    if (!m_trackball->IsCreated()) {
        delete m_trackball;
        m_trackball = nullptr;
        return false;
    }
    m_font = trackballbar::StepFont();
    using namespace trackballbar;
    CreateButton(*m_buttons[0], this, kAboutY, 9, wxPoint(5, 5), wxSize(23, 23));
    CreateButton(*m_buttons[1], this, kAboutX, 9, wxPoint(5, 29), wxSize(23, 23));
    CreateButton(*m_buttons[2], this, kAboutZ, 9, wxPoint(5, 53), wxSize(23, 23));
    CreateButton(*m_buttons[3], this, kStepButton, 0, wxPoint(5, 78), wxSize(24, 22));
    CreateButton(*m_buttons[4], this, kMenuButton, 0, wxPoint(5, 101), wxSize(23, 23));
    SetupStepButton(*m_buttons[3], *m_font);
    // The menu stays owned by this local and is destroyed when Create returns, so the pointer is
    // valid only during the SetMenu call.
    std::unique_ptr<wxMenu> menu = LoadFirstSubmenu(kButtonMenuId);
    m_buttons[4]->SetMenu(menu.get());
    Bind(wxEVT_SIZE, &CTrackballToolbar::OnSize, this);
    Bind(EVT_FIT_BALL, &CTrackballToolbar::OnFitTrackball, this);
    Bind(wxEVT_BUTTON, &CTrackballToolbar::OnButton, this);
    Bind(wxEVT_MENU, &CTrackballToolbar::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CTrackballToolbar::OnUpdate, this);
    Bind(KT_EVT_NOTIFY, &CTrackballToolbar::OnNotify, this);
    EnableControls(false);
    m_trackball->Show();
    for (auto& button : m_buttons)
        if (button->GetWindow() != nullptr)
            button->GetWindow()->Show();
    // Until this is set OnSize leaves the ball alone, so size events during creation do not move
    // it.
    m_ready = 1;
    return true;
}

KTTransparentButton* CTrackballToolbar::GetButton(int id) const {
    return trackballbar::FindButton(kButtonIds, m_buttons, id);
}

// ---------------------------------------------------------------------------------------------
// What the document and the views hand over

void CTrackballToolbar::SetSelectedObject(C3DObject* object) {
    if (const auto* light = dynamic_cast<const CLightObject*>(object); light != nullptr && light->IsDirectional())
        object = nullptr;
    // The filtered value is stored, so a directional light also counts as no selection in
    // IsRollModeSelection and when SetViewer repeats this call.
    m_selected = object;
    if (m_trackball == nullptr)
        return;
    // An object without a viewer leaves the controls enabled but the trackball cleared; SetViewer
    // completes the pair later.
    if (object != nullptr) {
        EnableControls(true);
        if (m_viewer != nullptr)
            m_trackball->SetObjects(m_viewer, object);
        else
            m_trackball->Clear();
    } else if (m_viewer != nullptr) {
        EnableControls(true);
        // With nothing selected the viewer is passed as both arguments, so the trackball acts on
        // the camera itself.
        m_trackball->SetObjects(m_viewer, m_viewer);
    } else {
        EnableControls(false);
        m_trackball->Clear();
    }
}

void CTrackballToolbar::SetViewer(C3DObject* camera) {
    if (camera == m_viewer)
        return;
    m_viewer = camera;
    // Runs the selection logic again with the stored object, since the viewer is part of each of
    // its cases.
    SetSelectedObject(m_selected);
}

void CTrackballToolbar::UpdateTrackball() {
    if (m_trackball != nullptr)
        m_trackball->UpdateFromSelection();
}

void CTrackballToolbar::RefreshDisplay() {
    if (m_trackball != nullptr)
        m_trackball->UpdateFromSelection();
}

void CTrackballToolbar::SetAngleStep(float degrees) {
    // Kept as well as passed on, because GetAngleStep falls back to it while there is no
    // trackball.
    m_angleStep = degrees;
    if (m_trackball != nullptr)
        m_trackball->SetAngleStep(degrees);
    trackballbar::ShowStep(*m_buttons[3], degrees);
}

float CTrackballToolbar::GetAngleStep() const {
    return m_trackball != nullptr ? m_trackball->GetAngleStep() : m_angleStep;
}

void CTrackballToolbar::EnableControls(bool enable) {
    if (m_trackball != nullptr)
        m_trackball->Enable(enable);
    // Stops before index 4, so the menu button stays usable when the rest is disabled.
    for (size_t i = 0; i < 4; ++i)
        if (wxWindow* button = m_buttons[i]->GetWindow())
            button->Enable(enable);
}

// ---------------------------------------------------------------------------------------------
// Size

wxRect CTrackballToolbar::TrackballTarget(const wxSize& client) {
    // 39 is the left offset 34 plus a margin of 5, and 10 is the margin above and below: a client
    // area of 185 by 156 gives 146 by 146. A very small bar gives 0 instead of a negative size.
    return wxRect(kTrackballX, kMargin, std::max(client.x - 39, 0), std::max(client.y - 10, 0));
}

void CTrackballToolbar::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (!m_ready || m_trackball == nullptr)
        return;
    trackballbar::PlaceBall(this, m_trackball, TrackballTarget(GetClientSize()), 10);
}

void CTrackballToolbar::OnFitTrackball(wxCommandEvent&) {
    // The client area is measured again because this event was queued; by now the bar may have
    // another size than when PlaceBall posted it.
    if (m_trackball != nullptr)
        m_trackball->SetSize(TrackballTarget(GetClientSize()));
}

// ---------------------------------------------------------------------------------------------
// Commands, updates and notifications

void CTrackballToolbar::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    if (m_trackball != nullptr &&
        (id == trackballbar::kAboutY || id == trackballbar::kAboutX || id == trackballbar::kAboutZ)) {
        // The qualified name calls CGLTrackBall's own GetConstraintMode without virtual dispatch.
        // Clicking "about y" in mode 3 goes back to mode 1; in mode 2 it switches to 3.
        m_trackball->SetConstraintMode(
            trackballbar::ToggledConstraint(id, m_trackball->CGLTrackBall::GetConstraintMode()));
        return;
    }
    event.Skip();
}

void CTrackballToolbar::OnMenu(wxCommandEvent& event) {
    // Step 0 is a real command, so other ids are told apart by a negative result, not by zero.
    const float step = trackballbar::StepOfCommand(event.GetId());
    if (step >= 0.0f) {
        SetAngleStep(step);
        return;
    }
    // The menu button's commands are the frame's.
    trackballbar::SendCommandOn(this, event.GetId());
}

bool CTrackballToolbar::IsRollModeSelection() const {
    // The viewer's transform counts only while no object is selected, as in SetSelectedObject.
    return m_selected != nullptr ? IsRollMode(m_selected) : IsRollMode(m_viewer);
}

void CTrackballToolbar::OnUpdate(wxUpdateUIEvent& event) {
    using namespace trackballbar;
    const int id = event.GetId();
    const float step = StepOfCommand(id);
    if (step >= 0.0f) {
        // The exact float comparison works for steps that come unchanged from the kSteps table.
        event.Check(GetAngleStep() == step);
        return;
    }
    // Returning without Skip ends the handling here, so these two buttons keep the state they
    // have.
    if (id == kStepButton || id == kMenuButton)
        return;
    if (id != kAboutY && id != kAboutX && id != kAboutZ) {
        event.Skip();
        return;
    }
    const bool roll = IsRollModeSelection();
    if (id == kAboutZ) {
        if (roll)
            event.Enable(true);
        // In roll mode this axis is the one left to turn about, so its button shows as checked
        // whatever the constraint mode is.
        ApplyCheck(event, GetButton(id), roll || (m_trackball != nullptr && m_trackball->IsConstraintMode4()));
        return;
    }
    if (roll) {
        // The x and y axes do not apply in roll mode: both buttons are disabled and shown
        // unchecked, without changing the trackball's mode.
        event.Enable(false);
        ApplyCheck(event, GetButton(id), false);
        return;
    }
    const bool on = m_trackball != nullptr &&
                    (id == kAboutY ? m_trackball->IsConstraintMode3() : m_trackball->IsConstraintMode2());
    ApplyCheck(event, GetButton(id), on);
}

void CTrackballToolbar::OnNotify(wxCommandEvent& event) {
    // The trackball's steps and drag ends are the main frame's and the active view's.
    if (event.GetId() == kTrackballId) {
        // Not skipped afterwards, so the parent gets the passed-on copy and not the original a
        // second time.
        trackballbar::PassOn(this, event);
        return;
    }
    event.Skip();
}
