/*
 * Runs UndoManager against the fixture's two record lists and step counter, which are installed
 * afresh for each test. An edit goes through a Thing setter inside a BeginStep/EndStep bracket and
 * leaves a record of the old value in undo. Undo applies that record through the same setter,
 * whose own record becomes the inverse in redo, and Redo works the other way round. Records hold
 * references to their targets, so many tests check reference or instance counts besides values.
 * The fixture empties both lists at the end and expects the Thing count to be back where it began.
 */
#include "foundation/UndoManager.h"

#include "UndoTestObjects.h"

#include <gtest/gtest.h>

using undotest::kCodeA;
using undotest::LogListener;
using undotest::Thing;
using undotest::UndoFixture;

namespace {

using UndoManagerTest = UndoFixture;

// Keeps one counted reference for the length of a test, so a Thing outlives the records that name
// it. Once no record is left, GetRefCount is 1, and the later tests use that to show that a list
// let go of its targets.
struct Owned {
    Owned() : thing(Thing::NewManaged()) { thing->AddRef(); }
    ~Owned() { thing->Release(); }
    Thing* operator->() const { return thing; }
    Thing* thing;
};

TEST_F(UndoManagerTest, NestedStepsMakeOneStep) {
    Owned t, u;
    ASSERT_TRUE(UndoManager::BeginStep("outer"));
    ASSERT_TRUE(UndoManager::BeginStep("inner"));
    EXPECT_EQ(UndoManager::GetNestingDepth(), 2u);
    t->SetA(1);
    UndoManager::EndStep();
    EXPECT_EQ(UndoManager::GetNestingDepth(), 1u);
    u->SetA(2); // still inside the outer step
    UndoManager::EndStep();
    EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
    // Two BeginStep calls moved the counter once: only the outermost bracket makes a step, and its
    // name is the one kept.
    EXPECT_EQ(step, 1);
    EXPECT_STREQ(*GetUndoStepDescription(&undo), "outer");

    UndoManager::Undo();
    EXPECT_EQ(t->a, 0);
    EXPECT_EQ(u->a, 0);
    EXPECT_TRUE(undo.IsEmpty());
    EXPECT_STREQ(*GetUndoStepDescription(&redo), "outer");
}

TEST_F(UndoManagerTest, UndoAndRedoWalkTheStepsInOrder) {
    Owned t;
    for (int v = 1; v <= 3; ++v)
        Step("set", [&] { t->SetA(v); });
    UndoManager::Undo();
    UndoManager::Undo();
    // Three steps took a from 0 to 1, 2 and 3; two undos go back through 2 to 1.
    EXPECT_EQ(t->a, 1);
    UndoManager::Redo();
    EXPECT_EQ(t->a, 2);
    UndoManager::Undo();
    UndoManager::Undo();
    EXPECT_EQ(t->a, 0);
    EXPECT_FALSE(UndoManager::CanUndo());
    EXPECT_TRUE(UndoManager::Undo()); // nothing to undo is still a success
    EXPECT_EQ(t->a, 0);
    for (int v = 1; v <= 3; ++v) {
        UndoManager::Redo();
        EXPECT_EQ(t->a, v);
    }
    EXPECT_FALSE(UndoManager::CanRedo());
    EXPECT_TRUE(UndoManager::CanUndo());
}

TEST_F(UndoManagerTest, ANewStepEmptiesTheRedoStack) {
    Owned t;
    Step("a", [&] { t->SetA(1); });
    UndoManager::Undo();
    EXPECT_TRUE(UndoManager::CanRedo());
    Step("b", [&] { t->SetB(2); });
    EXPECT_FALSE(UndoManager::CanRedo());
    // One reference is Owned's and one belongs to the record of step "b". The redo record of "a"
    // gave its own back when the redo stack was emptied.
    EXPECT_EQ(t->GetRefCount(), 2);
}

TEST_F(UndoManagerTest, EmptyStepLeavesNoRecordButStillEmptiesRedo) {
    int32_t limit = 10;
    undo.SetLimitSource(&limit);
    Owned t;
    Step("a", [&] { t->SetA(1); });
    UndoManager::Undo();
    Step("b", [&] { t->SetA(2); });
    EXPECT_EQ(undo.GetStepCount(), 1);
    UndoManager::Undo();
    ASSERT_TRUE(UndoManager::CanRedo());
    // Redo is emptied when a step begins, before it is known whether anything will be recorded, so
    // a step without edits still costs the redo stack.
    Step("nothing", [] {});
    EXPECT_TRUE(undo.IsEmpty());
    EXPECT_EQ(undo.GetStepCount(), 0);
    EXPECT_FALSE(UndoManager::CanRedo());
    EXPECT_EQ(GetUndoStepDescription(&undo), nullptr);
}

TEST_F(UndoManagerTest, StepLimitDropsTheOldestStepAndReleasesItsTargets) {
    int32_t limit = 3;
    // The list takes the address of the limit, not its value, so a later assignment to the
    // variable counts without another call.
    undo.SetLimitSource(&limit);
    Thing* first = Thing::NewManaged(); // held by its step's records alone
    Owned t;
    // Taken while both first and t are alive, so a later count of live - 1 means that first was
    // destroyed.
    int live = Thing::s_live;
    Step("1", [&] { first->SetA(1); });
    Step("2", [&] { t->SetA(2); });
    Step("3", [&] { t->SetA(3); });
    EXPECT_EQ(undo.GetStepCount(), 3);
    EXPECT_EQ(Thing::s_live, live);
    // A fourth step passes the limit of 3, so step "1" leaves at the tail. Its record held the
    // last reference to first, which must not be touched from here on.
    Step("4", [&] { t->SetA(4); });
    EXPECT_EQ(undo.GetStepCount(), 3);
    EXPECT_EQ(Thing::s_live, live - 1);
    EXPECT_STREQ(undo.GetTailRecord()->GetDescription(), "2");
    for (int i = 0; i < 3; ++i)
        UndoManager::Undo();
    // The records left hold the old values 3, 2 and 0, so three undos take a from 4 to 0.
    EXPECT_EQ(t->a, 0);
    EXPECT_EQ(undo.GetStepCount(), 0);
    // Redoing takes the steps back within the limit.
    for (int i = 0; i < 3; ++i)
        UndoManager::Redo();
    EXPECT_EQ(t->a, 4);
    EXPECT_EQ(undo.GetStepCount(), 3);

    // The limit is read anew at every test.
    limit = 1;
    Step("5", [&] { t->SetA(5); });
    EXPECT_EQ(undo.GetStepCount(), 1);
    UndoManager::Undo();
    // Finds nothing to undo: with a limit of 1 only step "5" was kept, and its undo already
    // brought a back to 4.
    UndoManager::Undo();
    EXPECT_EQ(t->a, 4);
}

TEST_F(UndoManagerTest, NegativeLimitKeepsEveryStepAndALaterLimitAppliesAtOnce) {
    int32_t limit = -1;
    undo.SetLimitSource(&limit);
    Owned t;
    for (int i = 1; i <= 5; ++i)
        Step("s", [&] { t->SetA(i); });
    EXPECT_EQ(undo.GetStepCount(), 5);
    limit = 2;
    Step("6", [&] { t->SetA(6); });
    EXPECT_EQ(undo.GetStepCount(), 2);
    for (int i = 0; i < 3; ++i)
        UndoManager::Undo();
    // Steps 5 and 6 survived the new limit, with old values 4 and 5. Two undos go from 6 to 4 and
    // the third has nothing left to take.
    EXPECT_EQ(t->a, 4);
}

TEST_F(UndoManagerTest, LimitZeroTurnsUndoOff) {
    Owned t;
    Step("a", [&] { t->SetA(1); });
    Step("b", [&] { t->SetA(2); });
    UndoManager::Undo();
    // At this point undo holds step "a" and redo holds step "b", so the checks below show that
    // both lists are emptied.
    int32_t limit = 0;
    undo.SetLimitSource(&limit);
    LogListener page;
    EXPECT_TRUE(UndoManager::BeginStep("c", &page));
    EXPECT_TRUE(undo.IsEmpty());
    EXPECT_TRUE(redo.IsEmpty());
    EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
    EXPECT_EQ(page.GetActiveCount(), 1); // no step opened: nothing would unmute it
    t->SetA(3);
    UndoManager::EndStep();
    EXPECT_TRUE(undo.IsEmpty());
    EXPECT_EQ(t->GetRefCount(), 1);
}

TEST_F(UndoManagerTest, UndoWithoutInverseLeavesRedoUnchanged) {
    Owned t;
    Step("a", [&] { t->SetA(1); });
    UndoManager::Undo();
    ASSERT_EQ(redo.GetRecordCount(), 1);
    // ApplyUndo writes a directly for this code instead of calling a setter, so undoing it makes
    // no record that could serve as the inverse.
    Step("silent", [&] { t->SetSilent(5); });
    // BeginStep emptied redo; undoing the silent step records nothing into it.
    UndoManager::Undo();
    EXPECT_EQ(t->a, 0);
    EXPECT_TRUE(redo.IsEmpty());
}

TEST_F(UndoManagerTest, UndoAndRedoNotifyEveryObjectOncePerRecord) {
    Owned t, u;
    LogListener heardT, heardU;
    t->AddChangeListener(&heardT);
    u->AddChangeListener(&heardU);
    Step("two objects", [&] {
        // The setters ask for merging by default. The forced mode keeps a record for each SetA on
        // t, with old values 0 and 1, which is why t hears two groups of codes below and u one.
        KTUndoForceRecord force;
        t->SetA(1);
        t->SetA(2);
        u->SetA(3);
    });
    // Drops what the setters sent during the step itself, so that the logs hold the undo alone.
    heardT.heard.clear();
    heardU.heard.clear();
    UndoManager::Undo();
    // The setters run from ApplyUndo notify their own code first; newest record first.
    EXPECT_EQ(heardT.Codes(), (std::vector<int>{kCodeA, 90, 92, kCodeA, 90, 92}));
    EXPECT_EQ(heardU.Codes(), (std::vector<int>{kCodeA, 90, 92}));
    EXPECT_EQ(t->a, 0);
    heardT.heard.clear();
    UndoManager::Redo();
    EXPECT_EQ(heardT.Codes(), (std::vector<int>{kCodeA, 91, 92, kCodeA, 91, 92}));
    EXPECT_EQ(t->a, 2);
    // The listeners are destroyed before t and u, being declared after them, so they are taken off
    // first.
    t->RemoveChangeListener(&heardT);
    u->RemoveChangeListener(&heardU);
}

TEST_F(UndoManagerTest, UnmatchedAndSuppressedBracketsDoNothing) {
    Owned t;
    UndoManager::EndStep(); // ignored
    EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
    {
        KTUndoSuppressor suppress;
        // True does not mean that a step is open: depth and counter stay at 0, and no EndStep
        // follows.
        EXPECT_TRUE(UndoManager::BeginStep("hidden"));
        EXPECT_EQ(UndoManager::GetNestingDepth(), 0u);
        EXPECT_EQ(step, 0);
    }
    EXPECT_TRUE(undo.IsEmpty());
    // Closing the outermost step resets the suppression and force counters.
    ASSERT_TRUE(UndoManager::BeginStep("open"));
    // Left without its matching call on purpose, so that only EndStep can bring the counter back
    // to 0.
    UndoManager::ForceRecord(true);
    UndoManager::EndStep();
    EXPECT_EQ(UndoManager::GetForceRecordCount(), 0u);
    UndoManager::ForceRecord(false); // never below 0
    UndoManager::SuppressRecording(false);
    EXPECT_EQ(UndoManager::GetForceRecordCount(), 0u);
    EXPECT_EQ(UndoManager::GetSuppressionCount(), 0u);
}

TEST_F(UndoManagerTest, StepCallerIsMutedWhileItsStepIsOpen) {
    Owned t;
    LogListener page;
    t->AddChangeListener(&page);
    ASSERT_TRUE(UndoManager::BeginStep("edit", &page));
    EXPECT_EQ(page.GetActiveCount(), 0);
    ASSERT_TRUE(UndoManager::BeginStep("nested", nullptr)); // a nested step keeps the caller
    t->SetA(1);
    UndoManager::EndStep();
    EXPECT_EQ(UndoManager::GetStepCaller(), &page);
    UndoManager::EndStep();
    EXPECT_EQ(page.GetActiveCount(), 1);
    EXPECT_EQ(UndoManager::GetStepCaller(), nullptr);
    EXPECT_TRUE(page.heard.empty());

    LogListener other;
    // Each call mutes the new caller and unmutes the one before it, so the mute moves from page to
    // other and the null call ends it.
    UndoManager::SetStepCaller(&page);
    UndoManager::SetStepCaller(&other);
    EXPECT_EQ(page.GetActiveCount(), 1);
    EXPECT_EQ(other.GetActiveCount(), 0);
    UndoManager::SetStepCaller(nullptr);
    EXPECT_EQ(other.GetActiveCount(), 1);
    t->RemoveChangeListener(&page);
}

TEST_F(UndoManagerTest, DiscardingAndClearingSteps) {
    Owned t;
    for (int v = 1; v <= 4; ++v)
        Step("s", [&] { t->SetA(v); });
    UndoManager::Undo();
    UndoManager::Undo();
    // a is 2 and redo offers the step to 3 first, then the one to 4. Dropping the first makes the
    // next Redo jump from 2 to 4.
    EXPECT_TRUE(UndoManager::DiscardRedoStep());
    UndoManager::Redo();
    EXPECT_EQ(t->a, 4); // the step to 3 was discarded; the one to 4 remains
    // Removes the newest two: the inverse left by that Redo and the step from 1 to 2. The
    // remaining record holds 0, so a single undo goes from 4 straight to 0.
    EXPECT_TRUE(UndoManager::DiscardUndoSteps(2));
    UndoManager::Undo();
    EXPECT_EQ(t->a, 0);
    EXPECT_TRUE(undo.IsEmpty());
    EXPECT_TRUE(UndoManager::ClearRedoStack());
    EXPECT_TRUE(redo.IsEmpty());
    EXPECT_EQ(t->GetRefCount(), 1);

    UndoManager::Install(&undo, nullptr, &step);
    EXPECT_FALSE(UndoManager::DiscardRedoStep());
    EXPECT_FALSE(UndoManager::DiscardRedoSteps(1));
    EXPECT_FALSE(UndoManager::ClearRedoStack());
    EXPECT_FALSE(UndoManager::Redo());
    // Without a redo stack an undo simply drops its inverse.
    Step("x", [&] { t->SetA(9); });
    EXPECT_TRUE(UndoManager::Undo());
    EXPECT_EQ(t->a, 0);
    EXPECT_EQ(t->GetRefCount(), 1);
}

TEST_F(UndoManagerTest, RecordListKeepsNodesInOrder) {
    KTUndoRecordList list(2); // small blocks: several are taken and recycled
    for (int i = 0; i < 5; ++i)
        list.AddHeadRecord()->SetChangeCode(i);
    list.AddTailRecord()->SetChangeCode(-1);
    EXPECT_EQ(list.GetRecordCount(), 6);
    std::vector<int> codes;
    // GetNextRecord moves pos on and leaves it null after the last node, so the loop has no step
    // of its own.
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        codes.push_back(list.GetNextRecord(pos)->GetChangeCode());
    EXPECT_EQ(codes, (std::vector<int>{4, 3, 2, 1, 0, -1}));
    list.RemoveHeadRecord();
    list.RemoveTailRecord();
    EXPECT_EQ(list.GetHeadRecord()->GetChangeCode(), 3);
    EXPECT_EQ(list.GetTailRecord()->GetChangeCode(), 0);
    // The nodes just removed carried the codes 4 and -1; neither may show through in a node handed
    // out again.
    KTUndoData* reused = list.AddHeadRecord();
    EXPECT_EQ(reused->GetChangeCode(), 0); // recycled nodes come back cleared
    list.RemoveAll();
    EXPECT_EQ(list.GetHeadRecord(), nullptr);
    EXPECT_EQ(list.GetTailRecord(), nullptr);
}

} // namespace
