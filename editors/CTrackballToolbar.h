#pragma once
// CTrackballToolbar: the trackball tool bar. Only its creation and what the document reaches are here.

#include <algorithm>

#include "app/CAppControlBar.h"

class C3DObject;

class CTrackballToolbar : public CAppControlBar {
public:
    // A bar of the panel size (raised to 144).
    bool Create(wxWindow* parent, int size, long style, int id) {
        size = std::max(size, 144);
        SetMinimumSize(size + 41, size + 12);
        return CAppControlBar::Create(parent, wxRect(0, 0, size + 41, size + 12), style, id);
    }
    virtual void SetViewer(C3DObject*) {}
    virtual void SetSelectedObject(C3DObject*) {}
    virtual void UpdateTrackball() {}
    virtual void RefreshDisplay() {}
    // The trackball's snap angle in degrees (0: no snapping).
    void SetAngleStep(float degrees) { m_angleStep = degrees; }
    float GetAngleStep() const { return m_angleStep; }

private:
    float m_angleStep = 0.0f;
};
