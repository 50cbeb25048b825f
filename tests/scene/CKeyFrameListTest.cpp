/*
 * Checks lists of animation keys: finding the two keys around a time, interpolating between them,
 * editing with undo, copying and archiving. Append fills most of the lists, and each key has a
 * start time and an end time up to which it holds its value. WalkBracket is a plain linear search
 * that serves as the reference for BracketKeys, on random lists and on lists loaded with extreme
 * times. Edits that are to be undone run inside Step, and UndoManager::Undo then takes the whole
 * step back. The archive tests compare exact bytes first and then feed in damaged records, each
 * with its expected error.
 */
#include "scene/CKeyFrameList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"

using namespace kalvotest;
using namespace scenetest;

namespace {

// Seconds are switched off after the base SetUp, so every test in the fixture starts with the same
// time mode.
class KeyFrameListTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        SetAnimationTimeInSeconds(false);
    }
};

// A managed vector key appended to the list, which then holds the only reference.
CVectorKeyFrame* Append(CKeyFrameList& list, double start, double end, const CVector& value = CVector()) {
    auto* key = new CVectorKeyFrame(value);
    key->SetStartAndEnd(start, end);
    key->EnableUndo();
    list.AddTail(key);
    return key;
}

// Start and end are equal, so the key has no hold and interpolation towards the next key begins at
// once.
CVectorKeyFrame* Append(CKeyFrameList& list, double t) {
    return Append(list, t, t);
}

// The bracketing walk from the first key, as the keys stand in the list.
void WalkBracket(const CKeyFrameList& list, float time, const KTKeyFrame*& after, const KTKeyFrame*& before) {
    // The list must not be empty, because the last key is read before anything else. Key times are
    // doubles, so the probe is widened once and compared as a double.
    const double t = time;
    const int n = list.GetKeyCount();
    const KTKeyFrame* last = list.GetKey(n - 1);
    // The comparison is with the key in last position, not the one with the greatest time. In an
    // unsorted list with starts 30, 1e300, -5 a probe at 0 already ends here, since 0 > -5, and
    // gives the last key twice.
    if (t > last->GetStartTime() || std::isnan(t)) {
        after = before = last;
        return;
    }
    after = nullptr;
    before = nullptr;
    for (int i = 0; i < n; ++i) {
        const KTKeyFrame* k = list.GetKey(i);
        // The first key at or after t wins, so among equal start times an exact hit gives the
        // earliest in the list.
        if (k->GetStartTime() >= t) {
            after = k;
            break;
        }
        // Not simply the opposite of the test above: a NaN start fails both comparisons, and such
        // a key must become neither neighbour.
        if (k->GetStartTime() < t)
            before = k;
    }
    // Reached only when the last key starts at NaN. The early exit did not apply then, and no
    // other key starts at or after t.
    if (!after) {
        after = before = last;
        return;
    }
    // No key before t, as with t = -3 and keys at 0, 10, 20. The first key then stands on both
    // sides.
    if (!before)
        before = list.GetKey(0);
    const KTKeyFrame* chosen = before;
    if (t == after->GetStartTime())
        before = after;
    // Inside the hold both sides are the holding key, so nothing is interpolated. On an exact hit
    // both are already the key that was hit, and a longer hold of the previous key changes
    // nothing.
    if (t < chosen->GetEndTime())
        after = before;
}

} // namespace

TEST_F(KeyFrameListTest, BracketingAtAnyTime) {
    CKeyFrameList list;
    KTKeyFrame* k0 = Append(list, 0);
    KTKeyFrame* k10 = Append(list, 10);
    KTKeyFrame* k20 = Append(list, 20);
    struct Case {
        float t;
        KTKeyFrame *after, *before;
    } cases[] = {
        {5, k10, k0}, {10, k10, k10},    {25, k20, k20}, {-3, k0, k0},
        {0, k0, k0},  {19.5f, k20, k10}, {20, k20, k20},
    };
    // Equal pointers mean a constant value and different ones an interpolation: at 10 both are
    // k10, while 19.5 lies between k10 and k20.
    for (const Case& c : cases) {
        KTKeyFrame *after, *before;
        list.BracketKeys(c.t, after, before);
        EXPECT_EQ(after, c.after) << c.t;
        EXPECT_EQ(before, c.before) << c.t;
    }
    // A key holding until 6: inside the hold both are that key.
    k0->SetEndTime(6);
    KTKeyFrame *after, *before;
    list.BracketKeys(5, after, before);
    EXPECT_EQ(after, k0);
    EXPECT_EQ(before, k0);
    // Past the hold's end at 6, the key at 0 is again the left side and the key at 10 the right
    // one.
    list.BracketKeys(7, after, before);
    EXPECT_EQ(after, k10);
    EXPECT_EQ(before, k0);
}

TEST_F(KeyFrameListTest, EqualStartTimesKeepInsertionOrder) {
    CKeyFrameList list;
    Append(list, 0);
    Append(list, 20);
    auto* older = new CVectorKeyFrame;
    older->SetTimes(10);
    older->EnableUndo();
    auto* newer = new CVectorKeyFrame;
    newer->SetTimes(10);
    newer->EnableUndo();
    // InsertSorted places a key behind those with the same start, so the later insertion ends up
    // at index 2.
    list.InsertSorted(older);
    list.InsertSorted(newer);
    ASSERT_EQ(list.GetKey(1), older);
    ASSERT_EQ(list.GetKey(2), newer);
    KTKeyFrame *after, *before;
    // An exact hit gives the first of the equal keys, but once the time has passed them the last
    // one is the left neighbour. A search for just any equal key would fail one of the two checks.
    list.BracketKeys(10, after, before);
    EXPECT_EQ(after, older);
    EXPECT_EQ(before, older);
    list.BracketKeys(15, after, before);
    EXPECT_EQ(before, newer);
    EXPECT_EQ(after, list.GetKey(3));
}

// The binary search keeps the walk's results for every list: sorted, with equal and held keys, out of
// order, with times no key can be compared with, for times before, between, on and after the keys.
TEST_F(KeyFrameListTest, BracketingMatchesTheWalkOnAnyList) {
    // The fixed seed makes a failing trial repeatable with the same standard library. A list has
    // at least one key, as WalkBracket requires.
    std::mt19937 random(12345);
    std::uniform_real_distribution<double> when(-20, 120);
    std::uniform_int_distribution<int> count(1, 40);
    for (int trial = 0; trial < 300; ++trial) {
        CKeyFrameList list;
        const int n = count(random);
        std::vector<double> starts;
        // Whole-number starts make equal keys likely and let the half-step sweep below land
        // exactly on key times.
        for (int i = 0; i < n; ++i)
            starts.push_back(std::round(when(random)));
        // Every third trial stays unsorted. The NaN goes in only after sorting, because std::sort
        // needs a strict weak ordering, which NaN breaks.
        if (trial % 3 != 2)
            std::sort(starts.begin(), starts.end());
        if (trial % 7 == 6)
            starts[size_t(n / 2)] = std::numeric_limits<double>::quiet_NaN();
        // Odd trials add between -1 and 6 to the start to get the end, so holds can overlap later
        // keys and an end can even lie before its own start.
        for (double s : starts)
            Append(list, s, (trial % 2) ? s + std::round(when(random) / 20) : s);
        // Scattered times, the keys' own times, then a sweep in playback order.
        for (int probe = 0; probe < 340; ++probe) {
            // The sweep takes 280 steps of 0.5, from -20 to 119.5. Before it, the probes at the
            // keys' own starts can include NaN.
            const float t = probe < 50   ? float(when(random))
                            : probe < 60 ? float(starts[size_t(probe % n)])
                                         : float(-20 + (probe - 60) * 0.5);
            KTKeyFrame *after, *before;
            const KTKeyFrame *expectedAfter, *expectedBefore;
            list.BracketKeys(t, after, before);
            WalkBracket(list, t, expectedAfter, expectedBefore);
            ASSERT_EQ(after, expectedAfter) << "trial " << trial << " t " << t;
            ASSERT_EQ(before, expectedBefore) << "trial " << trial << " t " << t;
            // Now and then the last key moves, earlier or later, between two probes.
            if (probe % 37 == 36)
                list.GetKey(n - 1)->SetStartTime(std::round(when(random)));
        }
    }
}

TEST_F(KeyFrameListTest, TheIndexFollowsEveryChange) {
    // The key is made up front and held here, as no list refers to it until the silent swap at the
    // end.
    Held<CVectorKeyFrame> spare(CVector(-10, 0, 0));
    spare->SetTimes(10);
    Held<CVectorKeyFrameList> list;
    Append(*list, 0, 0, CVector(0, 0, 0));
    CVectorKeyFrame* middle = Append(*list, 10, 10, CVector(10, 0, 0));
    Append(*list, 20, 20, CVector(20, 0, 0));
    CVector v;
    list->Evaluate(15, v);
    EXPECT_EQ(v.x, 15);
    // With the middle key at 12, time 16 is (16 - 12) / (20 - 12) = 0.5 of the way from 10 to 20,
    // giving 15. A stale start of 10 would give 16, so the probe tells the two apart.
    middle->SetStartAndEnd(12, 12); // a key time changes
    list->Evaluate(16, v);
    EXPECT_EQ(v.x, 10 + 10 * 4.0 / 8.0);
    // Without the middle key the line from 0 to 20 gives 15 at time 15. The removed key would have
    // given 10 + 10 * 3 / 8 = 13.75.
    Step([&] { list->RemoveAt(list->FindIndex(1)); }); // the structure changes
    list->Evaluate(15, v);
    EXPECT_EQ(v.x, 15);
    UndoManager::Undo(); // and comes back through undo
    list->Evaluate(16, v);
    EXPECT_EQ(v.x, 15);
    {
        // Changes nobody hears of, with the count, the head and the tail as they were.
        const int off = GetNotificationsOff();
        SetNotificationsOff(1);
        list->RemoveAt(list->FindIndex(1));
        list->InsertAfter(list->GetHeadPosition(), spare.get());
        SetNotificationsOff(off);
    }
    // Halfway from 0 at time 0 to -10 at time 10 is -5. The replaced key, with 10 at time 12,
    // would give about 4.17, so comparing only count, head and tail would not notice the swap.
    list->Evaluate(5, v);
    EXPECT_EQ(v.x, -5.0);
}

TEST_F(KeyFrameListTest, KeyAtTimeAndEndTime) {
    CKeyFrameList list;
    EXPECT_EQ(list.GetEndTime(), 0.0);
    Append(list, -8, -5);
    // The end time does not go below 0, even when the only key ends at -5. An empty list also
    // gives 0.
    EXPECT_EQ(list.GetEndTime(), 0.0);
    KTKeyFrame* k10 = Append(list, 10, 10);
    KTKeyFrame* k20 = Append(list, 20, 24);
    EXPECT_EQ(list.GetEndTime(), 24.0);
    // Matching allows a small tolerance on both sides: 0.0005 off is still a hit and 0.002 is not.
    // For a held key it applies after the end, so 24.002 misses the key that holds from 20 to 24.
    EXPECT_EQ(list.KeyAtTime(10.0005f), k10);
    EXPECT_EQ(list.KeyAtTime(9.9995f), k10);
    EXPECT_EQ(list.KeyAtTime(10.002f), nullptr);
    EXPECT_EQ(list.KeyAtTime(22.0f), k20); // inside the hold
    EXPECT_EQ(list.KeyAtTime(24.002f), nullptr);
}

TEST_F(KeyFrameListTest, RemoveAnimationIsOneUndoableStep) {
    Held<CKeyFrameList> list;
    Append(*list, 3);
    Append(*list, 10);
    Append(*list, 20);
    // One key is left and moved to time 0. Removal and move must share a step, since the single
    // Undo below has to restore three keys with their old times.
    Step([&] { list->RemoveAnimation(); });
    ASSERT_EQ(list->GetKeyCount(), 1);
    EXPECT_EQ(list->GetKey(0)->GetStartTime(), 0.0);
    UndoManager::Undo();
    ASSERT_EQ(list->GetKeyCount(), 3);
    EXPECT_EQ(list->GetKey(0)->GetStartTime(), 3.0);
    EXPECT_EQ(list->GetKey(1)->GetStartTime(), 10.0);
    EXPECT_EQ(list->GetKey(2)->GetStartTime(), 20.0);

    CKeyFrameList one;
    Append(one, 4, 9);
    // A single key is not left alone: its hold until 9 goes too, so both the start and the end
    // have to be reset.
    one.RemoveAnimation();
    ASSERT_EQ(one.GetKeyCount(), 1);
    EXPECT_EQ(one.GetKey(0)->GetEndTime(), 0.0);
    CKeyFrameList empty;
    empty.RemoveAnimation();
    EXPECT_EQ(empty.GetKeyCount(), 0);
}

TEST_F(KeyFrameListTest, CreatingKeys) {
    CVectorKeyFrameList list;
    CVectorKeyFrame* first = Append(list, 0, 0, CVector(1, 2, 3));
    // The key passed in supplies the value and the time is both start and end, so the new key has
    // no hold.
    KTKeyFrame* made = list.CreateKeyAt(first, 5);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(list.GetKey(1), made);
    EXPECT_EQ(made->GetStartTime(), 5.0);
    EXPECT_EQ(made->GetEndTime(), 5.0);
    EXPECT_EQ(static_cast<CVectorKeyFrame*>(made)->GetValue(), CVector(1, 2, 3));
    EXPECT_NE(list.CreateKeyAt(first, -2), nullptr); // other lists accept any time
    // The key at -2 is made from the one at 0 but sorted in ahead of it, so indexes taken before
    // the call may be out of date.
    EXPECT_EQ(list.GetKey(0)->GetStartTime(), -2.0);
    EXPECT_EQ(list.CreateAndInsert(7), nullptr); // the base list makes no keys of its own
    EXPECT_EQ(list.GetKeyCount(), 3);

    CTranslationKeyFrameList path;
    CVectorKeyFrame* origin = Append(path, 0, 0, CVector(5, 0, 0));
    // A translation list refuses a key at or before its first one here, returning null, so callers
    // must check the result.
    EXPECT_EQ(path.CreateKeyAt(origin, 0), nullptr);
    EXPECT_EQ(path.CreateKeyAt(origin, -1), nullptr);
    KTKeyFrame* second = path.CreateKeyAt(origin, 10);
    ASSERT_NE(second, nullptr);
    // Made from the first key it holds no offset: it sits where the first key is.
    EXPECT_EQ(static_cast<CVectorKeyFrame*>(second)->GetValue(), CVector(0, 0, 0));
    static_cast<CVectorKeyFrame*>(second)->SetValue(CVector(0, 4, 0));
    // Made from a later key, the new one takes over the offset unchanged.
    KTKeyFrame* third = path.CreateKeyAt(second, 20);
    EXPECT_EQ(static_cast<CVectorKeyFrame*>(third)->GetValue(), CVector(0, 4, 0));
}

TEST_F(KeyFrameListTest, CopiesCloneTheKeys) {
    Held<CVectorKeyFrameList> source;
    source->SetLabel("Position");
    Append(*source, 0, 0, CVector(1, 0, 0));
    Append(*source, 10, 10, CVector(2, 0, 0));
    CVectorKeyFrameList copy(*source);
    EXPECT_STREQ(copy.GetLabel(), "Position");
    ASSERT_EQ(copy.GetKeyCount(), 2);
    // Different pointers with equal values: the copy has keys of its own, and editing them leaves
    // the source as it was.
    EXPECT_NE(copy.GetKey(1), source->GetKey(1));
    EXPECT_EQ(copy.GetVectorKey(1)->GetValue(), CVector(2, 0, 0));

    Held<CVectorKeyFrameList> target;
    Append(*target, 5, 5, CVector(9, 9, 9));
    // Assignment replaces the target's keys instead of adding to them, and inside a step the old
    // key comes back with one Undo.
    Step([&] { *target = *source; });
    ASSERT_EQ(target->GetKeyCount(), 2);
    EXPECT_EQ(target->GetVectorKey(0)->GetValue(), CVector(1, 0, 0));
    UndoManager::Undo();
    ASSERT_EQ(target->GetKeyCount(), 1);
    EXPECT_EQ(target->GetVectorKey(0)->GetValue(), CVector(9, 9, 9));
}

TEST_F(KeyFrameListTest, ScaleTimesOfAllKeys) {
    CKeyFrameList list;
    Append(list, 0, 0);
    Append(list, 11, 11);
    // Scaling is not plain multiplication in this time mode: 0 becomes 1 and 11 becomes 23, which
    // fits (t + 1) * 2 - 1.
    list.ScaleTimes(2);
    EXPECT_EQ(list.GetKey(0)->GetStartTime(), 1.0);
    EXPECT_EQ(list.GetKey(1)->GetStartTime(), 23.0);
}

TEST_F(KeyFrameListTest, RecordLayoutAndRoundTrip) {
    CVectorKeyFrameList list;
    list.SetLabel("Scale");
    Append(list, 0, 0, CVector(1, 1, 1));
    Append(list, 4, 6, CVector(2, 3, 4));
    Bytes stored = Store([&](KTArchive& ar) { list.Serialize(ar); });
    // Keys are stored alone to get their bytes without a class tag, so the expected record does
    // not depend on the key's own layout.
    Bytes firstKey = Store([&](KTArchive& ar) { list.GetKey(0)->Serialize(ar); });
    Bytes secondKey = Store([&](KTArchive& ar) { list.GetKey(1)->Serialize(ar); });
    ByteWriter expected;
    // The class is written out only before the first key. The second refers back to it with
    // 0x8001, class entry 1 with the top bit set, and the label comes after all keys.
    expected.U32(1).U16(2).NewClass("CVectorKeyFrame", 1).Append(firstKey);
    expected.U16(0x8001).Append(secondKey).Str("Scale");
    EXPECT_EQ(stored, expected.bytes());

    CVectorKeyFrameList back;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_STREQ(back.GetLabel(), "Scale");
    ASSERT_EQ(back.GetKeyCount(), 2);
    EXPECT_EQ(back.GetVectorKey(1)->GetValue(), CVector(2, 3, 4));
    EXPECT_EQ(back.GetKey(1)->GetEndTime(), 6.0);
    // Keys built by loading must have undo enabled as well, although Append never touched them.
    EXPECT_TRUE(back.GetKey(1)->IsUndoEnabled());
    CVector v;
    // Time 2 is halfway between the starts 0 and 4. The second key's end at 6 plays no part, and
    // (1, 1, 1) to (2, 3, 4) gives (1.5, 2, 2.5).
    EXPECT_TRUE(back.Evaluate(2, v));
    EXPECT_EQ(v, CVector(1.5, 2, 2.5));
}

TEST_F(KeyFrameListTest, HostileLists) {
    Bytes key = Store([&](KTArchive& ar) { CVectorKeyFrame().Serialize(ar); });
    // Builds a record whose announced count need not match its keys. Counts from 0xFFFF upwards
    // take an escape word followed by 32 bits, so the branch must mirror the archive's own
    // encoding.
    auto list = [&](uint32_t countWord, int keys) {
        ByteWriter w;
        w.U32(1);
        if (countWord >= 0xFFFF)
            w.U16(0xFFFF).U32(countWord);
        else
            w.U16(uint16_t(countWord));
        for (int i = 0; i < keys; ++i) {
            if (i == 0)
                w.NewClass("CVectorKeyFrame", 1);
            else
                w.U16(0x8001);
            w.Append(key);
        }
        return w.Str("").bytes();
    };
    // Each record names the error expected of it. Oversized counts must run into the end of the
    // data and not fail in some other way first. The unknown version also lacks its label, so
    // badSchema shows that the version is judged before the rest is read.
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    } cases[] = {
        {"count larger than the keys", list(5, 2), KTArchiveException::endOfFile},
        {"count of all ones", list(0xFFFFFFFFu, 1), KTArchiveException::endOfFile},
        {"negative count", list(0x80000000u, 0), KTArchiveException::endOfFile},
        {"unknown version", ByteWriter().U32(2).U16(0).bytes(), KTArchiveException::badSchema},
        {"null key", ByteWriter().U32(1).U16(1).U16(0).Str("").bytes(), KTArchiveException::badClass},
        {"key of another class",
         ByteWriter().U32(1).U16(1).NewClass("CRotationKeyFrame", 1).Append(key).bytes(),
         KTArchiveException::badClass},
        {"reference to the list's own class entry",
         ByteWriter().U32(1).U16(2).NewClass("CVectorKeyFrame", 1).Append(key).U16(1).bytes(),
         KTArchiveException::badIndex},
        {"cut in the label", ByteWriter().U32(1).U16(0).U8(9).Raw("ab", 2).bytes(),
         KTArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        // A fresh target for each case keeps keys from a partly loaded record out of the next one.
        CVectorKeyFrameList target;
        EXPECT_EQ(Load(c.bytes, [&](KTArchive& ar) { target.Serialize(ar); }), c.cause) << c.what;
    }
}

// Keys stored with negative, huge or descending times load as they stand and evaluate as the walk over
// them does.
TEST_F(KeyFrameListTest, StoredTimesOutOfOrderOrExtreme) {
    CVectorKeyFrameList source;
    Append(source, 30, 30, CVector(3, 0, 0));
    Append(source, -1e300, -1e300, CVector(-1, 0, 0));
    Append(source, 1e300, 1e300, CVector(9, 0, 0));
    Append(source, -5, -5, CVector(-5, 0, 0));
    Bytes stored = Store([&](KTArchive& ar) { source.Serialize(ar); });
    CVectorKeyFrameList list;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { list.Serialize(ar); }), 0);
    ASSERT_EQ(list.GetKeyCount(), 4);
    // The last stored key starts at -5, so probes above that give the last key and the two below
    // it give the first, which starts at 30. A float cannot reach 1e300, so the stored extremes
    // lie beyond any finite probe.
    for (float t : {-1e30f, -6.0f, 0.0f, 29.0f, 30.0f, 31.0f, 1e30f}) {
        KTKeyFrame *after, *before;
        const KTKeyFrame *expectedAfter, *expectedBefore;
        list.BracketKeys(t, after, before);
        WalkBracket(list, t, expectedAfter, expectedBefore);
        EXPECT_EQ(after, expectedAfter) << t;
        EXPECT_EQ(before, expectedBefore) << t;
        CVector v;
        // The value is not checked: evaluation only has to return for such times.
        list.Evaluate(t, v);
    }
}

TEST_F(KeyFrameListTest, ListArraysHoldListsWithoutOwningThem) {
    // The lists live on the stack outside the inner scope, so an array that deleted its entries
    // would destroy them a second time.
    CVectorKeyFrameList position;
    CRotationKeyFrameList rotation;
    {
        CKeyFrameListArray lists;
        lists.Add(&position);
        lists.Add(&rotation);
        CKeyFrameListArray copy(lists);
        ASSERT_EQ(copy.GetSize(), 2);
        EXPECT_EQ(copy.GetList(0), &position);
        EXPECT_EQ(copy.GetList(1), &rotation);
        // An index past the end gives null instead of reading outside the array.
        EXPECT_EQ(copy.GetList(2), nullptr);
        CKeyFrameListArray assigned;
        assigned.Add(&rotation);
        // Assignment replaces the entry added before, so index 0 changes from the rotation list to
        // the position list.
        assigned = lists;
        EXPECT_EQ(assigned.GetList(0), &position);
    }
    // The arrays are gone; the lists are untouched and still usable.
    Append(position, 0, 0, CVector(1, 2, 3));
    CVector v;
    EXPECT_TRUE(position.Evaluate(0, v));
}
