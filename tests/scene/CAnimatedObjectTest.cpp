/*
 * Exercises the animation state that scene objects share: a flag word and a current time. A small
 * subclass opens up the flag bits, so tests can set the changed mark that an evaluation would
 * leave. ComputeChangeState combines that mark with the state kept from the previous call, which
 * makes the order of calls matter. The remaining tests carry flags and time through a stored
 * record and through a clone.
 */
#include "scene/CAnimatedObject.h"

#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace scenetest;

namespace {

class AnimatedObjectTest : public UndoTest {};

// An object whose evaluation changed something, as the subclasses' SetTime reports it.
class Evaluated : public CAnimatedObject {
public:
    void MarkChanged(bool changed) {
        if (changed)
            SetFlagBits(kChangedByEvaluation);
        else
            ClearFlagBits(kChangedByEvaluation);
    }
    void SetStoredFlags(uint32_t flags) {
        // Clears every bit first, so the stored word becomes exactly the given value.
        ClearFlagBits(0xFFFFFFFFu);
        SetFlagBits(flags);
    }
};

} // namespace

TEST_F(AnimatedObjectTest, ModesAndMarks) {
    CAnimatedObject o;
    EXPECT_TRUE(o.IsAnimateMode());
    o.ClearAnimateMode();
    EXPECT_FALSE(o.IsAnimateMode());
    o.SetMarked();
    EXPECT_TRUE(o.IsMarked());
    o.ClearMarked();
    EXPECT_FALSE(o.IsMarked());
    EXPECT_FALSE(o.HasAnimation());
    EXPECT_EQ(o.GetAnimationEndTime(), 0.0);

    Evaluated e;
    e.MarkChanged(true);
    // Setting the time on the base class drops the changed mark, so a mark has to be made after
    // it.
    e.SetTime(3.5);
    EXPECT_EQ(e.GetFlags() & CAnimatedObject::kChangedByEvaluation, 0u);
    EXPECT_EQ(e.GetTime(), 3.5);
}

TEST_F(AnimatedObjectTest, ChangeStateHistory) {
    Evaluated e;
    struct Step {
        bool changed;
        double t;
        uint32_t expected;
    } steps[] = {
        {true, 0, 0x90000000},  // no earlier state: began changing
        {true, 1, 0x80000000},  // still changing
        {false, 2, 0x60000000}, // stopped
        {false, 3, 0x40000000}, // still unchanged
        {true, 4, 0x90000000},  // began again
        {true, -1, 0x90000000}, // a negative time forgets the history
        {false, -1, 0x60000000},
    };
    // One object runs through all rows, so each expected value depends on the row before.
    // Reordering them changes the results.
    for (const Step& s : steps) {
        e.MarkChanged(s.changed);
        EXPECT_EQ(e.ComputeChangeState(s.t), s.expected) << s.t;
        EXPECT_EQ(e.GetFlags() & CAnimatedObject::kChangeStateMask, s.expected);
    }
    EXPECT_TRUE(e.IsUnchanged());
    EXPECT_TRUE(e.IsChangeEnding());
}

TEST_F(AnimatedObjectTest, RecordDropsTheChangeState) {
    Evaluated e;
    e.SetStoredFlags(0xC0000005);
    e.SetTime(2.25);
    Bytes stored = Store([&](KTArchive& ar) { e.Serialize(ar); });
    // The record is a version of 1, the flag word and the time as a double. The top bits are
    // written as they stand and dropped on loading, so 0xC0000005 comes back as 5.
    EXPECT_EQ(stored, ByteWriter().U32(1).U32(0xC0000005).F64(2.25).bytes());

    CAnimatedObject back;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.GetFlags(), 0x00000005u);
    EXPECT_EQ(back.GetTime(), 2.25);

    // An unknown version is refused before any field is overwritten.
    EXPECT_EQ(Load(ByteWriter().U32(2).U32(0).F64(9).bytes(), [&](KTArchive& ar) { back.Serialize(ar); }),
              KTArchiveException::badSchema);
    EXPECT_EQ(back.GetTime(), 2.25); // keeps what it had
}

TEST_F(AnimatedObjectTest, CloneCopiesEverythingAndBuildingRecordsNothing) {
    // The object is built and cloned inside an open step, which must still end with no records.
    UndoManager::BeginStep("build");
    Evaluated e;
    e.SetTime(9);
    e.SetStoredFlags(0x80000007);
    CAnimatedObject* copy = e.Clone();
    UndoManager::EndStep();
    EXPECT_EQ(m_undo.GetRecordCount(), 0);
    EXPECT_EQ(copy->GetFlags(), 0x80000007u);
    EXPECT_EQ(copy->GetTime(), 9.0);
    EXPECT_TRUE(copy->IsUndoEnabled());
    copy->AddRef();
    copy->Release();
}
