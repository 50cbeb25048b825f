#pragma once
// A panel that counts the stop-activity message (1126) it receives, each with the parameters 1 and 1,
// and, given a scene, remembers how many children the scene had when each arrived.

#include "app/AppMessages.h"
#include "scene/CSceneObject.h"

#include <gtest/gtest.h>
#include <wx/panel.h>

#include <vector>

namespace guitest {

class StopActivityCounter : public wxPanel {
public:
    explicit StopActivityCounter(wxWindow* parent, CSceneObject* scene = nullptr)
        : wxPanel(parent), m_scene(scene) {
        Bind(EVT_STOP_ACTIVITY, [this](wxCommandEvent& event) {
            ++count;
            if (m_scene != nullptr)
                childrenSeen.push_back(m_scene->GetChildCount());
            EXPECT_EQ(event.GetInt(), 1);
            EXPECT_EQ(event.GetExtraLong(), 1);
        });
    }
    int count = 0;
    std::vector<int> childrenSeen;

private:
    CSceneObject* m_scene;
};

} // namespace guitest
