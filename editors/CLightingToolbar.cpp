/*
 * Builds the bar round the lighting ball and carries selection, camera, angle step and
 * notifications between the ball and the rest of the program. The ball exists only after a
 * successful Create, so the other methods test for it, and SetViewer enables the controls once
 * there is a usable camera. Selection runs both ways: SetSelectedLight hands a light down to the
 * ball, and OnNotify takes up the ball's own choice and reports it to the parent. The angle step
 * and the axis constraint are kept in the ball, not here.
 */
#include "editors/CLightingToolbar.h"

#include "editors/CLightingBall.h"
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

constexpr int kBallX = 28;
constexpr int kMargin = 5;
// Buttons 0 to 3 are the three axes and the angle step on the left; those from 4 on are the light
// commands, which follow the right edge.
constexpr int kLightButtonsFrom = 4;

} // namespace

CLightingToolbar::CLightingToolbar() {
    for (auto& button : m_buttons)
        button = std::make_unique<KTTransparentButton>();
}

CLightingToolbar::~CLightingToolbar() {
    // A deleted wxWindow takes itself off its parent's list of children, so the base destructor
    // does not delete the ball again.
    delete m_ball;
    m_ball = nullptr;
}

bool CLightingToolbar::Create(wxWindow* parent, int size, long style, int id) {
    if (!trackballbar::CreateBallBar(*this, parent, size, 40, style, id))
        return false;
    m_size = size;
    const int width = size + 40;
    m_ball = new CLightingBall(0, wxRect(33, kMargin, size, size), this);
    if (!m_ball->IsCreated()) {
        delete m_ball;
        m_ball = nullptr;
        return false;
    }
    m_font = trackballbar::StepFont();
    using namespace trackballbar;
    const wxSize button(23, 23);
    CreateButton(*m_buttons[0], this, kAboutY, 9, wxPoint(5, 5), button);
    CreateButton(*m_buttons[1], this, kAboutX, 9, wxPoint(5, 28), button);
    CreateButton(*m_buttons[2], this, kAboutZ, 9, wxPoint(5, 51), button);
    CreateButton(*m_buttons[3], this, kStepButton, 0, wxPoint(5, 74), button);
    SetupStepButton(*m_buttons[3], *m_font);
    // This has to come after the ball is made, because the ball stores the step.
    SetAngleStep(0.0f);
    for (int i = kLightButtonsFrom; i < int(kButtonIds.size()); ++i)
        CreateButton(*m_buttons[size_t(i)], this, kButtonIds[size_t(i)], 0,
                     wxPoint(width - 28, 5 + 23 * (i - kLightButtonsFrom)), button);
    Bind(wxEVT_SIZE, &CLightingToolbar::OnSize, this);
    Bind(EVT_FIT_BALL, &CLightingToolbar::OnFitBall, this);
    Bind(wxEVT_BUTTON, &CLightingToolbar::OnButton, this);
    Bind(wxEVT_MENU, &CLightingToolbar::OnMenu, this);
    Bind(wxEVT_UPDATE_UI, &CLightingToolbar::OnUpdate, this);
    Bind(KT_EVT_NOTIFY, &CLightingToolbar::OnNotify, this);
    EnableAll(false);
    m_ball->Show();
    for (auto& b : m_buttons)
        if (b->GetWindow() != nullptr)
            b->GetWindow()->Show();
    // Until now OnSize returns early, so no size event lays out a half-built bar.
    m_ready = 1;
    return true;
}

KTTransparentButton* CLightingToolbar::GetButton(int id) const {
    return trackballbar::FindButton(kButtonIds, m_buttons, id);
}

void CLightingToolbar::EnableAll(bool enable) {
    if (m_ball != nullptr)
        m_ball->Enable(enable);
    for (auto& button : m_buttons)
        if (wxWindow* window = button->GetWindow())
            window->Enable(enable);
}

// ---------------------------------------------------------------------------------------------
// What the document and the views hand over

void CLightingToolbar::SetSelectedLight(C3DObject* object) {
    if (object != nullptr && !object->IsLight())
        object = nullptr;
    // A light the user placed in the object tree is not the ball's.
    if (const auto* light = dynamic_cast<const CLightObject*>(object);
        light != nullptr && (light->GetObjectFlags() & C3DObject::kUserObject) &&
        (light->GetLightFlags() & CLightObject::kSceneLight))
        object = nullptr;
    if (object == m_selectedLight)
        return;
    m_selectedLight = object;
    if (m_ball != nullptr)
        m_ball->SetSelectedLight(object);
}

void CLightingToolbar::SetViewer(C3DObject* camera) {
    if (camera == m_viewer)
        return;
    m_viewer = camera;
    m_selectedLight = nullptr;
    if (m_ball == nullptr)
        return;
    // A camera in path mode is treated like no camera: the ball is emptied and the controls are
    // disabled.
    if (camera == nullptr || (camera->GetTransform() != nullptr && camera->GetTransform()->IsPathMode())) {
        m_ball->Clear();
        EnableAll(false);
        return;
    }
    EnableAll(true);
    m_ball->SetViewer(camera);
    // The ball is told directly: m_selectedLight is already null, so the bar's own
    // SetSelectedLight would return early and leave the old light selected in the ball.
    m_ball->SetSelectedLight(nullptr);
}

void CLightingToolbar::RedrawLightingBall() {
    if (m_ball != nullptr)
        m_ball->Redraw();
}

void CLightingToolbar::SetAngleStep(float degrees) {
    if (m_ball != nullptr)
        m_ball->SetAngleStep(degrees);
    trackballbar::ShowStep(*m_buttons[3], degrees);
}

float CLightingToolbar::GetAngleStep() const {
    return m_ball != nullptr ? m_ball->GetAngleStep() : 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Size

wxRect CLightingToolbar::BallTarget(const wxSize& client) {
    // The 61 is 28 on the left plus 33 on the right (the button column's 28 and a margin of 5);
    // the 10 is two margins. A client area of 141 by 110 gives a ball of 80 by 100 at (28, 5), and
    // a side that is too small gives 0, not a negative size.
    return wxRect(kBallX, kMargin, std::max(client.x - 61, 0), std::max(client.y - 10, 0));
}

void CLightingToolbar::OnSize(wxSizeEvent& event) {
    event.Skip();
    if (!m_ready || m_ball == nullptr)
        return;
    const wxSize client = GetClientSize();
    for (int i = kLightButtonsFrom; i < int(kButtonIds.size()); ++i)
        if (wxWindow* window = m_buttons[size_t(i)]->GetWindow())
            window->Move(client.x - 28, 5 + 23 * (i - kLightButtonsFrom));
    trackballbar::PlaceBall(this, m_ball, BallTarget(client), 2);
}

void CLightingToolbar::OnFitBall(wxCommandEvent&) {
    // The target is worked out from the present client size, so a fit handled after a further
    // resize still matches the bar.
    if (m_ball != nullptr)
        m_ball->SetSize(BallTarget(GetClientSize()));
}

// ---------------------------------------------------------------------------------------------
// Commands, updates and notifications

void CLightingToolbar::OnButton(wxCommandEvent& event) {
    using namespace trackballbar;
    const int id = event.GetId();
    if (m_ball != nullptr && (id == kAboutY || id == kAboutX || id == kAboutZ)) {
        // The three axis buttons share the ball's single constraint mode, so at most one of them
        // is on.
        m_ball->SetConstraintMode(ToggledConstraint(id, m_ball->GetConstraintMode()));
        return;
    }
    // The light commands are the document's.
    if (id == kButtonIds[4] || id == kButtonIds[5] || id == kButtonIds[6]) {
        SendCommandOn(this, id);
        return;
    }
    event.Skip();
}

void CLightingToolbar::OnMenu(wxCommandEvent& event) {
    const float step = trackballbar::StepOfCommand(event.GetId());
    // A negative value means the command is no angle step; 0 is a step itself, so the test must
    // let it in.
    if (step >= 0.0f) {
        SetAngleStep(step);
        return;
    }
    event.Skip();
}

void CLightingToolbar::OnUpdate(wxUpdateUIEvent& event) {
    using namespace trackballbar;
    const int id = event.GetId();
    const float step = StepOfCommand(id);
    if (step >= 0.0f) {
        // OnMenu stores the value of StepOfCommand unchanged, so an exact float comparison finds
        // the chosen entry.
        event.Check(GetAngleStep() == step);
        return;
    }
    if (id == kStepButton)
        return;
    if (m_ball == nullptr || (id != kAboutY && id != kAboutX && id != kAboutZ)) {
        event.Skip();
        return;
    }
    // The digits in the names are mode values: 2 is about X, 3 about Y and 4 about Z.
    const bool on = id == kAboutY   ? m_ball->IsConstraintMode3()
                    : id == kAboutX ? m_ball->IsConstraintMode2()
                                    : m_ball->IsConstraintMode4();
    ApplyCheck(event, GetButton(id), on);
}

void CLightingToolbar::OnNotify(wxCommandEvent& event) {
    if (event.GetId() == CLightingBall::kTrackballId) {
        // Steps and drag ends are the main frame's and the active view's, as for a turned object.
        trackballbar::PassOn(this, event);
        return;
    }
    if (event.GetId() != kBallId || event.GetInt() != CLightingBall::kSelectionChanged || m_ball == nullptr) {
        event.Skip();
        return;
    }
    // The bar's selection is updated before the parent handles the notice, which happens within
    // this call. A handler that hands the same light back then meets the equality test in
    // SetSelectedLight and changes nothing.
    SetSelectedLight(m_ball->GetSelectedLight());
    wxCommandEvent notice(KT_EVT_NOTIFY, GetControlId());
    notice.SetInt(m_ball->GetSelectedLight() != nullptr ? kLightPicked : kLightReleased);
    notice.SetEventObject(this);
    if (wxWindow* owner = GetParent())
        owner->ProcessWindowEvent(notice);
}
