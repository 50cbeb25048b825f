#include "modeler/KTOperatingMode.h"

#include "foundation/UndoManager.h"
#include "scene/CNamedObject.h"
#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using scenetest::Held;

// Switches the record back to what each reported change carries, as the document does.
class ModeFollower : public KTChangeListener {
public:
    explicit ModeFollower(KTOperatingMode* mode) : m_mode(mode) {}
    void OnChange(KTChangeObject* sender, int code, void* data) override {
        if (sender != m_mode || code != KTOperatingMode::changeMode)
            return;
        const auto* change = static_cast<const KTOperatingMode::ModeChange*>(data);
        objects.push_back(change->object);
        m_mode->SetMode(change->mode, change->object);
    }
    std::vector<KTUndoObject*> objects;

private:
    KTOperatingMode* m_mode;
};

class OperatingModeTest : public scenetest::UndoTest {};

TEST_F(OperatingModeTest, EachSwitchIsOneStepThatUndoAndRedoTakeBackAndForth) {
    Held<KTOperatingMode> mode;
    Held<CNamedObject> edited;
    ModeFollower follower(mode.get());
    mode->AddChangeListener(&follower);
    EXPECT_EQ(mode->GetMode(), 0);

    Step([&] { mode->SetMode(3, edited.get()); });
    EXPECT_EQ(mode->GetMode(), 3);
    EXPECT_EQ(edited->GetRefCount(), 2); // the holder and the record
    Step([&] { mode->SetMode(0, nullptr); });
    EXPECT_EQ(m_undo.GetRecordCount(), 2);

    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(mode->GetMode(), 3); // back into the modeler ...
    ASSERT_EQ(follower.objects.size(), 1u);
    EXPECT_EQ(follower.objects[0], nullptr); // ... which the second switch left with no object
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(mode->GetMode(), 0);
    EXPECT_EQ(follower.objects.back(), edited.get());
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(mode->GetMode(), 3);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(mode->GetMode(), 0);

    // Freeing the records gives back every reference they took.
    m_undo.RemoveAll();
    m_redo.RemoveAll();
    EXPECT_EQ(edited->GetRefCount(), 1);
    mode->RemoveChangeListener(&follower);
}

TEST_F(OperatingModeTest, SwitchWithoutARecordLeavesTheObjectsCountAlone) {
    Held<KTOperatingMode> mode;
    Held<CNamedObject> edited;
    {
        KTUndoSuppressor suppress;
        UndoManager::BeginStep("switch");
        mode->SetMode(3, edited.get());
        UndoManager::EndStep();
    }
    EXPECT_EQ(mode->GetMode(), 3);
    EXPECT_EQ(edited->GetRefCount(), 1);
    mode->SetMode(1, edited.get()); // no step open
    EXPECT_EQ(mode->GetMode(), 1);
    EXPECT_EQ(edited->GetRefCount(), 1);
    // A second switch in one step merges into the first record.
    Step([&] {
        mode->SetMode(2, edited.get());
        mode->SetMode(4, edited.get());
    });
    EXPECT_EQ(m_undo.GetRecordCount(), 1);
    EXPECT_EQ(edited->GetRefCount(), 2);
    ASSERT_NE(m_undo.GetHeadRecord(), nullptr);
    EXPECT_EQ(KTOperatingMode::ReadChange(m_undo.GetHeadRecord()).mode, 1);
}

} // namespace
