#pragma once
// CLightingToolbar: the docking bar of the lighting ball (control 9797) with three constraint buttons,
// the angle-step button and its menu, and the three light commands of the document. The active view
// hands it its camera, the document its selected light; the bar tells the main frame (bar id 59436)
// about the lights picked on the ball with 1034, or 1128 when none is left.

#include <array>
#include <memory>

#include "app/CAppControlBar.h"

class C3DObject;
class CLightingBall;
class KTTransparentButton;
class wxFont;

class CLightingToolbar : public CAppControlBar {
public:
    static constexpr int kBallId = 9797;
    static constexpr int kLightPicked = 1034;
    static constexpr int kLightReleased = 1128;
    // Buttons in order: about y, about x, about the viewing axis, the step, add a light, add a spot
    // light, delete the light.
    static constexpr std::array<int, 7> kButtonIds = {9174, 9175, 9176, 9189, 9157, 9158, 9776};

    CLightingToolbar();
    ~CLightingToolbar() override;

    // A bar of the panel size (raised to 144) with its ball and buttons.
    bool Create(wxWindow* parent, int size, long style, int id);
    // The active view's camera; none, or one in roll mode, empties the ball and disables the bar.
    virtual void SetViewer(C3DObject* camera);
    // The document's selection when it is a system light; anything else counts as none.
    virtual void SetSelectedLight(C3DObject* object);
    virtual void RedrawLightingBall();
    // The light the bar's ball shows; null when none.
    virtual C3DObject* GetSelectedLight() const { return m_selectedLight; }
    // The ball's snap angle in degrees, shown on the step button as "%g°".
    void SetAngleStep(float degrees);
    float GetAngleStep() const;

    CLightingBall* GetBall() const { return m_ball; }
    KTTransparentButton* GetButton(int id) const;
    C3DObject* GetViewer() const { return m_viewer; }
    int GetSize() const { return m_size; }
    // Where the ball goes in a client area of the size.
    static wxRect BallTarget(const wxSize& client);

private:
    void EnableAll(bool enable);
    void OnSize(wxSizeEvent& event);
    void OnFitBall(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnUpdate(wxUpdateUIEvent& event);
    void OnNotify(wxCommandEvent& event);

    int m_size = 0;
    int m_ready = 0;
    C3DObject* m_viewer = nullptr;
    C3DObject* m_selectedLight = nullptr;
    CLightingBall* m_ball = nullptr;
    std::unique_ptr<wxFont> m_font;
    std::array<std::unique_ptr<KTTransparentButton>, 7> m_buttons;
};
