/*
 * Checks the key frames and key lists for finishes and colour maps: which pair of keys a time
 * evaluates to, what a key keeps when it is stored and loaded, and how far a copied list is
 * independent. The round-trip test stores a key to bytes, loads them into another key and compares
 * fields and preview pixels, then feeds in hand-built older records and damaged ones. Each list
 * test empties its lists with RemoveAllAndFree before they go out of scope.
 */
#include <gtest/gtest.h>

#include "scene/CColorMapKeyFrame.h"
#include "scene/CFinishKeyFrame.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

namespace {

class MaterialKeyFramesTest : public scenetest::UndoTest {};

// K is named by the caller and L deduced from the list. The returned pointer is for comparing and
// editing only; the key goes away with the list's RemoveAllAndFree, so don't delete it.
template <class K, class L> K* AddKey(L& list, double t) {
    K* key = new K;
    key->EnableUndo();
    key->SetTimes(t);
    list.InsertSorted(key);
    return key;
}

TEST_F(MaterialKeyFramesTest, FinishListAnswersOnlyWhenThePairChanges) {
    CFinishKeyFrameList list;
    CFinishKeyFrame* pair[2] = {nullptr, nullptr};
    EXPECT_FALSE(list.Evaluate(1.0, pair)); // empty: untouched
    EXPECT_EQ(pair[0], nullptr);
    CFinishKeyFrame* a = AddKey<CFinishKeyFrame>(list, 0.0);
    CFinishKeyFrame* b = AddKey<CFinishKeyFrame>(list, 4.0);
    // A null pair yields false even though keys exist, and it doesn't use up the answer: the next
    // call at the same time still reports true.
    EXPECT_FALSE(list.Evaluate(1.0, nullptr));
    EXPECT_TRUE(list.Evaluate(1.0, pair));
    EXPECT_EQ(pair[0], a);
    EXPECT_EQ(pair[1], b);
    // Time 2 lies between the keys at 0 and 4 just as time 1 did, so the pair is unchanged and the
    // answer is false. Time 5 is past the last key, which then fills both slots.
    EXPECT_FALSE(list.Evaluate(2.0, pair));
    EXPECT_TRUE(list.Evaluate(5.0, pair));
    EXPECT_EQ(pair[0], b);
    EXPECT_EQ(pair[1], b);
    list.RemoveAllAndFree(false);
}

TEST_F(MaterialKeyFramesTest, ColorMapListAlwaysAnswers) {
    CColorMapKeyFrameList list;
    CColorMapKeyFrame* pair[2] = {nullptr, nullptr};
    EXPECT_FALSE(list.Evaluate(0.0, pair));
    CColorMapKeyFrame* a = AddKey<CColorMapKeyFrame>(list, 0.0);
    EXPECT_TRUE(list.Evaluate(0.0, pair));
    // The repeated call is deliberate: the finish list would answer false here. A lone key fills
    // both slots.
    EXPECT_TRUE(list.Evaluate(0.0, pair));
    EXPECT_EQ(pair[0], a);
    EXPECT_EQ(pair[1], a);
    list.RemoveAllAndFree(false);
}

// Red varies by column and green by row, so swapped or shifted pixels show up in a comparison.
KTMemoryDIB Preview() {
    KTMemoryDIB image;
    image.Create(3, 2, 32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.SetPixelColor(y, x, CColor(x / 3.0f, y / 2.0f, 0.5f));
    return image;
}

// A failed ASSERT here leaves only this helper; the calling test carries on.
void ExpectSamePixels(const KTMemoryDIB& a, const KTMemoryDIB& b) {
    ASSERT_TRUE(b.IsValid());
    ASSERT_EQ(a.GetWidth(), b.GetWidth());
    ASSERT_EQ(a.GetHeight(), b.GetHeight());
    // The mask compares the low 24 bits and ignores the top byte of each pixel.
    for (int y = 0; y < a.GetHeight(); ++y)
        for (int x = 0; x < a.GetWidth(); ++x)
            EXPECT_EQ(a.GetPixel(y, x) & 0xFFFFFF, b.GetPixel(y, x) & 0xFFFFFF) << x << "," << y;
}

TEST_F(MaterialKeyFramesTest, KeysRoundTripWithTheirPreviews) {
    CColorMapKeyFrame key;
    key.SetStartAndEnd(1.0, 3.0);
    key.colorMap.baseColor.Set(0.25f, 0.5f, 0.75f, 0.0f, 0.0f);
    key.reserved = 77;
    key.preview = Preview();
    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { key.Serialize(ar); });
    CColorMapKeyFrame read;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { read.Serialize(ar); }), 0);
    EXPECT_EQ(read.GetEndTime(), 3.0);
    EXPECT_FLOAT_EQ(read.colorMap.baseColor.m_green, 0.5f);
    EXPECT_EQ(read.reserved, 77);
    ExpectSamePixels(key.preview, read.preview);

    // Without a preview the count is 0 and nothing follows.
    CColorMapKeyFrame bare;
    const kalvotest::Bytes bareBytes = kalvotest::Store([&](KTArchive& ar) { bare.Serialize(ar); });
    EXPECT_EQ(kalvotest::Word(bareBytes, bareBytes.size() - 4), 0u);
    // The target still holds the preview from the first load, so this also proves that loading a
    // bare key clears it.
    ASSERT_EQ(kalvotest::Load(bareBytes, [&](KTArchive& ar) { read.Serialize(ar); }), 0);
    EXPECT_FALSE(read.preview.IsValid());

    CFinishKeyFrame finishKey;
    finishKey.finish.diffuse = 0.33f;
    finishKey.preview = Preview();
    const kalvotest::Bytes finishBytes = kalvotest::Store([&](KTArchive& ar) { finishKey.Serialize(ar); });
    CFinishKeyFrame finishRead;
    ASSERT_EQ(kalvotest::Load(finishBytes, [&](KTArchive& ar) { finishRead.Serialize(ar); }), 0);
    EXPECT_FLOAT_EQ(finishRead.finish.diffuse, 0.33f);
    ExpectSamePixels(finishKey.preview, finishRead.preview);

    // Version 1 has no preview; version 2 a counted block.
    const kalvotest::Bytes v1 = kalvotest::Store([&](KTArchive& ar) {
        // Built by hand in field order: version, base key frame, finish, then the integer that
        // loads into reserved.
        ar << uint32_t(1);
        finishKey.KTKeyFrame::Serialize(ar);
        finishKey.finish.Serialize(ar);
        ar << int32_t(5);
    });
    // Set beforehand so that the load has a preview to drop.
    finishRead.preview = Preview();
    ASSERT_EQ(kalvotest::Load(v1, [&](KTArchive& ar) { finishRead.Serialize(ar); }), 0);
    EXPECT_FALSE(finishRead.preview.IsValid());
    EXPECT_EQ(finishRead.reserved, 5);
    const kalvotest::Bytes v2 = kalvotest::Store([&](KTArchive& ar) {
        ar << uint32_t(2);
        finishKey.KTKeyFrame::Serialize(ar);
        finishKey.finish.Serialize(ar);
        ar << int32_t(6);
        finishKey.preview.WriteBMPBlock(ar, false);
    });
    ASSERT_EQ(kalvotest::Load(v2, [&](KTArchive& ar) { finishRead.Serialize(ar); }), 0);
    ExpectSamePixels(finishKey.preview, finishRead.preview);

    kalvotest::Bytes bad = v2;
    // The version is the first word, so this turns a valid record into version 4, which the load
    // must refuse.
    kalvotest::PutWord(bad, 0, 4);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { finishRead.Serialize(ar); }),
              KTArchiveException::badSchema);
    // Cut inside the preview block: the end of the data, never a crash.
    bad.assign(bytes.begin(), bytes.end() - 5);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { read.Serialize(ar); }),
              KTArchiveException::endOfFile);
}

TEST_F(MaterialKeyFramesTest, CopiesAreDeepAndUsesImageLooksAtEveryKey) {
    CFinishKeyFrameList list;
    AddKey<CFinishKeyFrame>(list, 0.0);
    CFinishKeyFrame* second = AddKey<CFinishKeyFrame>(list, 2.0);
    EXPECT_FALSE(list.UsesImage());
    // Only the second key gets a texture, so a check of the first key alone would fail.
    second->finish.texture = Preview();
    EXPECT_TRUE(list.UsesImage());
    CFinishKeyFrameList copy(list);
    ASSERT_EQ(copy.GetKeyCount(), 2);
    EXPECT_NE(copy.GetKey(1), second);
    // Freeing the original's texture must leave the copy's in place, which shows the image isn't
    // shared.
    second->finish.texture.FreeImage();
    EXPECT_TRUE(copy.UsesImage());
    copy.RemoveAllAndFree(false);
    list.RemoveAllAndFree(false);
}

} // namespace
