// The mesh's vector styles assigned whole as one undoable change: a step holding style edits undoes
// and redoes exactly them, a step of many assignments (a slider drag) goes back to where it began, and
// each assignment is notified.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"

namespace {

// Gives each test an empty undo and redo list and a mesh that records into them. The manager holds
// the addresses of the fixture's members, so TearDown drops the records, releases the mesh and
// then resets the manager while those members still exist.
class StylesUndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        UndoManager::Install(&m_undo, &m_redo, &m_step);
        m_mesh = new CMeshObject;
        m_mesh->EnableUndo();
        m_mesh->AddRef();
    }
    void TearDown() override {
        m_undo.RemoveAll();
        m_redo.RemoveAll();
        m_mesh->Release();
        UndoManager::Reset();
    }
    // Changes a copy and assigns it whole, so one call is one change of the mesh however many
    // setters the callback runs.
    void Edit(const std::function<void(KTVectorStyles&)>& change) {
        KTVectorStyles styles = m_mesh->GetVectorStyles();
        change(styles);
        m_mesh->SetVectorStyles(styles);
    }
    KTUndoRecordList m_undo{256};
    KTUndoRecordList m_redo{256};
    int32_t m_step = 0;
    CMeshObject* m_mesh = nullptr;
};

class CodeListener : public KTChangeListener {
public:
    void OnChange(KTChangeObject*, int code, void*) override { codes.push_back(code); }
    std::vector<int> codes;
};

TEST_F(StylesUndoTest, AStyleStepUndoesAndRedoesTheStylesAndNothingElse) {
    UndoManager::BeginStep("angle");
    m_mesh->SetSmoothingAngle(45.0f, false);
    UndoManager::EndStep();
    // Read after the angle step, so this is the state that undoing the styles step alone must
    // bring back.
    const uint32_t flagsBefore = m_mesh->GetVectorStyles().GetFlags();
    CodeListener listener;
    m_mesh->AddChangeListener(&listener);
    UndoManager::BeginStep("styles");
    Edit([](KTVectorStyles& s) {
        s.SetFillMode(3);
        s.SetEdgeMode(1);
        s.SetLineWidth(2.5);
        s.SetPriority(2);
    });
    UndoManager::EndStep();
    // Four setters ran but the styles were assigned once, hence one code. The listener was added
    // after the angle step, so that step leaves no code here.
    EXPECT_EQ(listener.codes, std::vector<int>{CMeshObject::changeVectorStyles});
    EXPECT_EQ(m_mesh->GetVectorStyles().GetFillMode(), 3);

    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(m_mesh->GetVectorStyles().GetFlags(), flagsBefore);
    EXPECT_EQ(m_mesh->GetVectorStyles().GetPriority(), 0);
    EXPECT_FLOAT_EQ(m_mesh->GetSmoothingAngle(), 45.0f) << "the earlier step stays";
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(m_mesh->GetVectorStyles().GetFillMode(), 3);
    EXPECT_EQ(m_mesh->GetVectorStyles().GetEdgeMode(), 1);
    EXPECT_DOUBLE_EQ(m_mesh->GetVectorStyles().GetLineWidth(), 2.5);
    EXPECT_EQ(m_mesh->GetVectorStyles().GetPriority(), 2);
    // The listener is a local and the mesh lives on until TearDown, so it must be taken off before
    // the test returns.
    m_mesh->RemoveChangeListener(&listener);
}

TEST_F(StylesUndoTest, ManyAssignmentsInOneStepGoBackToTheFirstAndWithoutAStepNothingIsRecorded) {
    const double before = m_mesh->GetVectorStyles().GetFactor();
    UndoManager::BeginStep("drag");
    for (int i = 1; i <= 20; ++i)
        Edit([i](KTVectorStyles& s) { s.SetFactor(0.05 * i); });
    UndoManager::EndStep();
    // The last of the 20 assignments sets 0.05 * 20 = 1. One undo must then reach the value from
    // before the drag, not the 0.95 of the 19th.
    EXPECT_DOUBLE_EQ(m_mesh->GetVectorStyles().GetFactor(), 1.0);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_DOUBLE_EQ(m_mesh->GetVectorStyles().GetFactor(), before);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_DOUBLE_EQ(m_mesh->GetVectorStyles().GetFactor(), 1.0);

    const int records = m_undo.GetRecordCount();
    {
        KTUndoSuppressor quiet;
        Edit([](KTVectorStyles& s) { s.SetChoice(1); });
    }
    // The suppressed edit still takes effect, but the undo list keeps its length.
    EXPECT_EQ(m_undo.GetRecordCount(), records);
    EXPECT_EQ(m_mesh->GetVectorStyles().GetChoice(), 1);
}

} // namespace
