/*
 * Pins down who hears a change, in what order and how often. NotifyChange walks the object's own
 * listeners first and then one optional global list, while NotifyGlobalListeners walks the global
 * list alone. A listener's active count mutes that listener, and the notifications-off switch
 * mutes both routes. The global list and the switch outlive a test, so the fixture resets them.
 * LogListener keeps the sender, code and data it was given; the local recorders note the calling
 * order instead.
 */
#include "foundation/KTChangeObject.h"

#include "UndoTestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using undotest::Heard;
using undotest::LogListener;

namespace {

// Restores the global notification state after each test.
class ChangeObjectTest : public testing::Test {
protected:
    void TearDown() override {
        // The tests install lists that are locals of their own bodies. Those are gone by now, so
        // the pointer must be dropped before another test notifies.
        SetGlobalListenerList(nullptr);
        SetNotificationsOff(0);
    }
};

TEST_F(ChangeObjectTest, ListenerAddedTwiceIsCalledOncePerChange) {
    KTChangeObject object;
    LogListener listener;
    EXPECT_TRUE(object.AddChangeListener(&listener));
    // A refused duplicate is reported by false, and one removal is then enough to silence the
    // listener.
    EXPECT_FALSE(object.AddChangeListener(&listener));
    int data = 0;
    object.NotifyChange(42, &data);
    EXPECT_EQ(listener.heard, (std::vector<Heard>{{&object, 42, &data}}));

    EXPECT_TRUE(object.RemoveChangeListener(&listener));
    EXPECT_FALSE(object.RemoveChangeListener(&listener));
    object.NotifyChange(43);
    EXPECT_EQ(listener.heard.size(), 1u);
}

TEST_F(ChangeObjectTest, OwnListenersInOrderThenGlobalOnes) {
    std::vector<int> order;
    struct Recorder : KTChangeListener {
        Recorder(std::vector<int>& o, int i) : order(o), id(i) {}
        void OnChange(KTChangeObject*, int, void*) override { order.push_back(id); }
        std::vector<int>& order;
        int id;
    } first(order, 1), second(order, 2), global(order, 3);
    KTChangeObject object;
    object.AddChangeListener(&first);
    object.AddChangeListener(&second);
    KTSimplePtrList globalList(16);
    globalList.AddTail(&global);
    SetGlobalListenerList(&globalList);
    object.NotifyChange(7);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(ChangeObjectTest, MutedListenerIsSkippedInOwnAndGlobalLists) {
    KTChangeObject object;
    LogListener own, global;
    // Zero and negative counts both mute. Any positive count lets a change through once, so 1 and
    // 2 behave alike further down.
    own.SetActiveCount(0);
    global.SetActiveCount(-1);
    object.AddChangeListener(&own);
    KTSimplePtrList globalList(16);
    globalList.AddTail(&global);
    SetGlobalListenerList(&globalList);
    object.NotifyChange(1);
    NotifyGlobalListeners(2);
    EXPECT_TRUE(own.heard.empty());
    EXPECT_TRUE(global.heard.empty());

    own.SetActiveCount(1);
    global.SetActiveCount(2);
    object.NotifyChange(3);
    // Only code 3 arrives: changes sent while a listener is muted are dropped, not kept for later.
    EXPECT_EQ(own.Codes(), std::vector<int>{3});
    EXPECT_EQ(global.Codes(), std::vector<int>{3});
}

TEST_F(ChangeObjectTest, OwnListIsWalkedOnceWhenItIsAlsoTheGlobalList) {
    KTChangeObject object;
    LogListener listener;
    object.AddChangeListener(&listener);
    // One list now plays both roles. If it were walked for each role, the listener would log 5
    // twice.
    SetGlobalListenerList(&object.GetChangeListeners());
    object.NotifyChange(5);
    EXPECT_EQ(listener.Codes(), std::vector<int>{5});
}

TEST_F(ChangeObjectTest, GlobalNotificationHasNoSender) {
    LogListener global;
    KTSimplePtrList globalList(16);
    globalList.AddTail(&global);
    NotifyGlobalListeners(1); // no global list: nothing
    SetGlobalListenerList(&globalList);
    NotifyGlobalListeners(2);
    // No object stands behind a global notification, so sender and data are both null.
    EXPECT_EQ(global.heard, (std::vector<Heard>{{nullptr, 2, nullptr}}));

    // Clearing names the list being given up, so the owner of one list cannot uninstall another's.
    KTSimplePtrList other(16);
    ClearGlobalListenerList(&other); // not the installed list: stays
    EXPECT_EQ(GetGlobalListenerList(), &globalList);
    ClearGlobalListenerList(&globalList);
    EXPECT_EQ(GetGlobalListenerList(), nullptr);
}

TEST_F(ChangeObjectTest, NotificationsOffSilencesEveryone) {
    KTChangeObject object;
    LogListener own, global;
    object.AddChangeListener(&own);
    KTSimplePtrList globalList(16);
    globalList.AddTail(&global);
    SetGlobalListenerList(&globalList);
    SetNotificationsOff(1);
    // Both routes are tried, because the switch has to stop an object's own listeners as well as
    // the global ones.
    object.NotifyChange(1);
    NotifyGlobalListeners(2);
    EXPECT_TRUE(own.heard.empty());
    EXPECT_TRUE(global.heard.empty());
    SetNotificationsOff(0);
    object.NotifyChange(3);
    EXPECT_EQ(own.Codes(), std::vector<int>{3});
}

TEST_F(ChangeObjectTest, ListenersMayChangeTheListWhileItIsWalked) {
    KTChangeObject object;
    LogListener late, removed, added;
    // Removes itself and the listener behind it, and adds a new one.
    struct Meddler : KTChangeListener {
        void OnChange(KTChangeObject* sender, int, void*) override {
            ++calls;
            // From here on the entry being visited is no longer in the list, so the walk must not
            // depend on it to find the next one.
            sender->RemoveChangeListener(this);
            sender->RemoveChangeListener(victim);
            sender->AddChangeListener(newcomer);
        }
        KTChangeListener* victim = nullptr;
        KTChangeListener* newcomer = nullptr;
        int calls = 0;
    } meddler;
    meddler.victim = &removed;
    meddler.newcomer = &added;
    object.AddChangeListener(&meddler);
    object.AddChangeListener(&removed);
    object.AddChangeListener(&late);
    object.NotifyChange(1);
    EXPECT_EQ(meddler.calls, 1);
    // This listener was in the list when the walk began but had not been reached. Once removed it
    // must not be called, since its owner may already have destroyed it.
    EXPECT_TRUE(removed.heard.empty());
    // It stands behind both removed entries, so hearing code 1 shows that the walk carried on past
    // them.
    EXPECT_EQ(late.Codes(), std::vector<int>{1});

    object.NotifyChange(2);
    EXPECT_EQ(meddler.calls, 1);
    EXPECT_EQ(late.Codes(), (std::vector<int>{1, 2}));
    // Only the last code is compared. Whether a listener added during a walk also hears the change
    // in progress is left open.
    EXPECT_EQ(added.Codes().back(), 2);
}

TEST_F(ChangeObjectTest, CopyStartsWithoutListeners) {
    KTChangeObject object;
    LogListener listener;
    object.AddChangeListener(&listener);
    // Neither copy construction nor assignment takes over the listeners, so a listener hears only
    // the objects it was added to. The source keeps its own list, as the final count shows.
    KTChangeObject copy(object);
    copy.NotifyChange(1);
    EXPECT_TRUE(listener.heard.empty());
    copy = object;
    copy.NotifyChange(2);
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(object.GetChangeListeners().GetCount(), 1);
}

// Adds, removes, re-adds and duplicates on lists short and long: every answer, the list's order and
// the order listeners hear a change in are those of a plain list searched from the head.
TEST_F(ChangeObjectTest, ListenersKeepTheirOrderThroughAddsAndRemovals) {
    std::vector<const KTChangeListener*> heard;
    struct Recorder : KTChangeListener {
        explicit Recorder(std::vector<const KTChangeListener*>* h) : heard(h) {}
        void OnChange(KTChangeObject*, int, void*) override { heard->push_back(this); }
        std::vector<const KTChangeListener*>* heard;
    };
    // All sixty recorders write to the same log. The pool is not resized afterwards, so the
    // addresses handed to the object stay valid.
    std::vector<Recorder> pool(60, Recorder(&heard));
    for (int size : {3, 8, 9, 60}) {
        SCOPED_TRACE(size);
        KTChangeObject object;
        std::vector<const KTChangeListener*> reference;
        // Seeding with the size gives the same sequence of operations on every run, so a failure
        // can be repeated.
        std::mt19937 random{unsigned(size)};
        for (int op = 0; op < 600; ++op) {
            // Only the first size entries are drawn from, which caps the list's length at that
            // size.
            Recorder* listener = &pool[random() % unsigned(size)];
            // The search result is the expected answer for the call under test. It stays usable
            // because reference changes only after that answer has been compared.
            const auto at = std::find(reference.begin(), reference.end(), listener);
            // Two operations in three are adds, so the list tends to fill up and duplicates become
            // frequent.
            if (random() % 3 != 0) {
                EXPECT_EQ(object.AddChangeListener(listener), at == reference.end());
                if (at == reference.end())
                    reference.push_back(listener);
            } else {
                EXPECT_EQ(object.RemoveChangeListener(listener), at != reference.end());
                if (at != reference.end())
                    reference.erase(at);
            }
            // Compares after operations 49, 99 and so on up to 599, which makes twelve comparisons
            // for each size.
            if (op % 50 == 49) {
                heard.clear();
                object.NotifyChange(1);
                ASSERT_EQ(heard, reference);
            }
        }
        std::vector<const KTChangeListener*> listed;
        const KTSimplePtrList& list = object.GetChangeListeners();
        // GetNext returns the current entry and advances pos, so the loop needs no step of its
        // own.
        for (KTPosition pos = list.GetHeadPosition(); pos;)
            listed.push_back(static_cast<const KTChangeListener*>(list.GetNext(pos)));
        EXPECT_EQ(listed, reference);
    }
}

} // namespace
