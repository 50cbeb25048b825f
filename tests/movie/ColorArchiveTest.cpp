// Stored forms of the colour classes, blend lists and integer arrays.

#include "movie/CColor.h"
#include "movie/KTIntArray.h"

#include "tests/support/ArchiveBytes.h"

#include <gtest/gtest.h>

#include <cstring>

using kalvotest::Bytes;
using kalvotest::Load;
using kalvotest::Store;
using kalvotest::Word;

TEST(ColorArchive, ColorRecordLayoutAndRoundTrip) {
    CColor c(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    c.m_position = 0.75f;
    Bytes bytes = Store([&](KTArchive& ar) { c.Serialize(ar); });
    // Three version words (12 bytes), the position (4) and five float channels (20) make 36.
    // CRGBAColor has one channel fewer, hence 32 below.
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(Word(bytes, 0), 1u);
    EXPECT_EQ(Word(bytes, 4), 1u);
    EXPECT_EQ(Word(bytes, 8), 1u);
    float position;
    std::memcpy(&position, bytes.data() + 12, 4);
    EXPECT_EQ(position, 0.75f);

    CColor back;
    // Load gives 0 when reading succeeds and otherwise the cause of the archive exception, which
    // the failure tests compare.
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.m_position, 0.75f);
    EXPECT_TRUE(back == c);

    CRGBAColor rgba(0.5f, 0.25f, 1.0f, 0.125f);
    Bytes rgbaBytes = Store([&](KTArchive& ar) { rgba.Serialize(ar); });
    EXPECT_EQ(rgbaBytes.size(), 32u);
    CRGBAColor rgbaBack;
    ASSERT_EQ(Load(rgbaBytes, [&](KTArchive& ar) { rgbaBack.Serialize(ar); }), 0);
    EXPECT_EQ(rgbaBack.m_alpha, 0.125f);
    EXPECT_EQ(rgbaBack.m_blue, 1.0f);
}

TEST(ColorArchive, UnknownVersionsAndShortDataFail) {
    CColor c(1, 1, 1);
    Bytes bytes = Store([&](KTArchive& ar) { c.Serialize(ar); });
    for (size_t word : {0u, 4u, 8u}) { // each class's own version word
        // Each round starts from a good record, so one wrong version word at a time is what makes
        // the load fail.
        Bytes bad = bytes;
        kalvotest::PutWord(bad, word, 2);
        CColor back;
        EXPECT_EQ(Load(bad, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badSchema)
            << word;
    }
    // Cutting two bytes leaves the last float half present, after the version words have already
    // been accepted.
    Bytes shortData(bytes.begin(), bytes.end() - 2);
    CColor back;
    EXPECT_EQ(Load(shortData, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::endOfFile);
}

TEST(ColorArchive, BlendListStoresStopsWithTheirClasses) {
    CBlendListObject list;
    list.m_position = 0.5f;
    // The list takes over stops passed to AddStop, so they are allocated with new and not deleted
    // here.
    CColor* red = new CColor(1, 0, 0);
    CRGBAColor* half = new CRGBAColor(0, 0, 1, 0.5f);
    half->m_position = 1.0f;
    list.AddStop(red);
    list.AddStop(half);
    Bytes bytes = Store([&](KTArchive& ar) { list.Serialize(ar); });

    CBlendListObject back;
    back.AddStop(new CColor); // replaced by the loaded stops
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    ASSERT_EQ(back.GetStopCount(), 2);
    EXPECT_EQ(back.m_position, 0.5f);
    const CBlendObjectList& stops = back.GetStops();
    // Both classes are asserted before the casts below, and head and tail show that the order of
    // adding survives.
    ASSERT_EQ(stops.GetHead()->GetRuntimeClass(), KT_RUNTIME_CLASS(CColor));
    ASSERT_EQ(stops.GetTail()->GetRuntimeClass(), KT_RUNTIME_CLASS(CRGBAColor));
    EXPECT_EQ(static_cast<CRGBAColor*>(stops.GetTail())->m_alpha, 0.5f);
    EXPECT_EQ(static_cast<CRGBAColor*>(stops.GetTail())->m_position, 1.0f);
}

TEST(ColorArchive, BlendListRefusesStopsItCannotOwn) {
    // A stop stored twice comes back as a reference to the first: it would be owned (and freed) twice.
    CColor* shared = new CColor(0, 1, 0);
    CBlendListObject twice;
    twice.AddStop(shared);
    twice.AddStop(shared);
    Bytes bytes = Store([&](KTArchive& ar) { twice.Serialize(ar); });
    // RemoveAll drops the pointers without deleting the stop, which is then freed once by hand.
    // Without it the list would go on to free the same stop twice. The emptied list is used again
    // below as a stop.
    twice.GetStops().RemoveAll();
    delete shared;
    {
        CBlendListObject back;
        EXPECT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badIndex);
        // The first stop was read before the repeated one failed, so it stays in the list and is
        // freed with it.
        EXPECT_EQ(back.GetStopCount(), 1);
    }

    // Stops may be any blend object, a blend list included.
    Bytes foreign = Store([&](KTArchive& ar) {
        // A list record written by hand: two version words, the position, a count of one and then
        // the stop. Writing it this way lets the test choose the stop's class freely.
        ar.WriteDWord(1);
        ar.WriteDWord(1);
        ar.WriteFloat(0.0f);
        ar.WriteCount(1);
        ar.WriteObject(&twice); // a CBlendListObject is a blend object: allowed
    });
    {
        CBlendListObject back;
        EXPECT_EQ(Load(foreign, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
        EXPECT_EQ(back.GetStopCount(), 1);
    }
    // A stop that is not a blend object.
    KTObList otherClass;
    Bytes wrong = Store([&](KTArchive& ar) {
        ar.WriteDWord(1);
        ar.WriteDWord(1);
        ar.WriteFloat(0.0f);
        ar.WriteCount(1);
        ar.WriteObject(&otherClass);
    });
    CBlendListObject back;
    EXPECT_EQ(Load(wrong, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badClass);
    // The refused object must not be left in the list, which would otherwise hold something that
    // is not a blend object.
    EXPECT_EQ(back.GetStopCount(), 0);
}

TEST(ColorArchive, IntArrayIsCountThenValues) {
    KTIntArray a;
    a.Add(1);
    a.Add(-2);
    a.Add(0x7FFFFFFF);
    Bytes bytes = Store([&](KTArchive& ar) { a.Serialize(ar); });
    ASSERT_EQ(bytes.size(), 2u + 12u); // 16-bit count below 0xFFFF
    // The count is stored low byte first, so 3 appears in the first byte.
    EXPECT_EQ(bytes[0], 3);
    KTIntArray back;
    // Loading replaces the contents: the size afterwards is 3 and not 4, and the 9 is gone.
    back.Add(9);
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    ASSERT_EQ(back.GetSize(), 3);
    EXPECT_EQ(back[1], -2);
    EXPECT_EQ(back[2], 0x7FFFFFFF);

    // A count far beyond the data ends with the end-of-data cause, not with a huge allocation.
    Bytes lying = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0};
    // A 16-bit count of 0xFFFF announces a 32-bit one, here 0x7FFFFFFF or 2147483647 values, yet
    // only four bytes follow, enough for one value.
    KTIntArray hostile;
    EXPECT_EQ(Load(lying, [&](KTArchive& ar) { hostile.Serialize(ar); }), KTArchiveException::endOfFile);
    // This bound holds only if the array grows as values arrive rather than being sized from the
    // stored count.
    EXPECT_LE(hostile.GetCapacity(), 4096);
}
