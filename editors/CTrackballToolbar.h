#pragma once
// CTrackballToolbar: the docking bar of the object trackball (control 9794) with three constraint
// buttons, the angle-step button and its menu, and a menu button. The document hands it the selected
// object, the active view its camera; the trackball's notifications travel on to the main frame.

#include <array>
#include <memory>

#include "app/CAppControlBar.h"

class C3DObject;
class CObjectTrackball;
class KTTransparentButton;
class wxFont;

class CTrackballToolbar : public CAppControlBar {
public:
    static constexpr int kTrackballId = 9794;
    // Buttons in order: about y, about x, about the viewing axis, the step, the menu.
    static constexpr std::array<int, 5> kButtonIds = {9174, 9175, 9176, 9189, 10941};
    static constexpr int kStepMenuId = 1007;
    static constexpr int kButtonMenuId = 1015;

    CTrackballToolbar();
    ~CTrackballToolbar() override;

    // A bar of the panel size (raised to 144) with its trackball and buttons.
    bool Create(wxWindow* parent, int size, long style, int id);
    virtual void SetViewer(C3DObject* camera);
    // The document's selection; a directional light counts as none.
    virtual void SetSelectedObject(C3DObject* object);
    virtual void UpdateTrackball();
    // A display refresh: the trackball repainted at once.
    virtual void RefreshDisplay();
    // The trackball's snap angle in degrees (0: no snapping), shown on the step button as "%g°".
    void SetAngleStep(float degrees);
    float GetAngleStep() const;
    // Enables or disables the trackball and the constraint and step buttons.
    void EnableControls(bool enable);

    CObjectTrackball* GetTrackball() const { return m_trackball; }
    KTTransparentButton* GetButton(int id) const;
    C3DObject* GetViewer() const { return m_viewer; }
    C3DObject* GetSelectedObject() const { return m_selected; }
    int GetSize() const { return m_size; }
    // Where the trackball goes in a client area of the size.
    static wxRect TrackballTarget(const wxSize& client);

private:
    void OnSize(wxSizeEvent& event);
    void OnFitTrackball(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);
    void OnMenu(wxCommandEvent& event);
    void OnUpdate(wxUpdateUIEvent& event);
    void OnNotify(wxCommandEvent& event);
    // The viewer's or the selected object's transform keeps only a roll angle.
    bool IsRollModeSelection() const;

    std::array<std::unique_ptr<KTTransparentButton>, 5> m_buttons;
    std::unique_ptr<wxFont> m_font;
    int m_size = 0;
    int m_ready = 0;
    CObjectTrackball* m_trackball = nullptr;
    C3DObject* m_viewer = nullptr;
    C3DObject* m_selected = nullptr;
    float m_angleStep = 0.0f;
};
