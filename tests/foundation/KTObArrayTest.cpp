/*
 * Checks how an object array is written to an archive and read back, including null slots,
 * repeated elements and damaged input. Expected byte strings are assembled by hand, so a change in
 * the stored format fails even if reading and writing still agree with each other. Streaming a
 * pointer to the array writes its class record first, while calling Serialize directly writes just
 * the count and the references; the tests use both forms. Each load returns the cause of the
 * archive error, or 0 if none occurred.
 */
#include "foundation/KTObArray.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/support/ArchiveBytes.h"

using kalvotest::Bytes;
using kalvotest::LoadAndDelete;
using kalvotest::Store;

namespace {

// A minimal element with one 32-bit value, so its record is exactly four bytes after the class
// reference.
class ObArrayLeaf : public KTObject {
    KT_DECLARE_SERIAL(ObArrayLeaf)
    int32_t value = 0;
    void Serialize(KTArchive& ar) override {
        if (ar.IsStoring())
            ar << value;
        else
            ar >> value;
    }
};
KT_IMPLEMENT_SERIAL(ObArrayLeaf, KTObject, 1)

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Gives the characters without a terminator or a length; the length word has to be written out in
// front of each name.
Bytes Text(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

TEST(KTObArrayArchiveTest, RoundTripKeepsNullsAndSharedElements) {
    // The elements live on the stack, which works because the array does not delete what it holds.
    ObArrayLeaf a, b;
    a.value = 0x11223344;
    b.value = 7;
    KTObArray array;
    array.Add(&a);
    array.Add(nullptr);
    array.Add(&b);
    array.Add(&a);
    const Bytes stored = Store([&](KTArchive& ar) { ar << &array; });

    // The array's record is the count, then one reference per element.
    const Bytes expected = Concat({
        {0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00},
        Text("KTObArray"), // class 1, array 2
        {0x04, 0x00},      // count
        {0xFF, 0xFF, 0x01, 0x00, 0x0B, 0x00},
        Text("ObArrayLeaf"),                  // class 3, a 4
        {0x44, 0x33, 0x22, 0x11},             // a.value
        {0x00, 0x00},                         // null
        {0x03, 0x80, 0x07, 0x00, 0x00, 0x00}, // b 5, of class 3
        {0x04, 0x00},                         // a again
    });
    // A new object of a known class stores 0x8000 combined with the class index, here 0x8003,
    // followed by its data. An object already written stores just its own index.
    EXPECT_EQ(stored, expected);

    int cause = LoadAndDelete(stored, [&](KTArchive& ar) {
        KTObArray* loaded = nullptr;
        ar >> loaded;
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetSize(), 4);
        ASSERT_NE(loaded->GetAt(0), nullptr);
        ASSERT_TRUE(loaded->GetAt(0)->IsKindOf(KT_RUNTIME_CLASS(ObArrayLeaf)));
        EXPECT_EQ(static_cast<ObArrayLeaf*>(loaded->GetAt(0))->value, 0x11223344);
        EXPECT_EQ(loaded->GetAt(1), nullptr);
        EXPECT_EQ(static_cast<ObArrayLeaf*>(loaded->GetAt(2))->value, 7);
        // Slots 0 and 3 must be one object after loading, not two equal copies.
        EXPECT_EQ(loaded->GetAt(3), loaded->GetAt(0));
    });
    EXPECT_EQ(cause, 0);

    // The typed read refuses an object of another class.
    const Bytes leaf = Store([&](KTArchive& ar) { ar << &a; });
    cause = LoadAndDelete(leaf, [](KTArchive& ar) {
        KTObArray* loaded = nullptr;
        ar >> loaded;
    });
    EXPECT_EQ(cause, KTArchiveException::badClass);
}

TEST(KTObArrayArchiveTest, LargeCountTakesTheLongFormAndLoadingReplacesTheContents) {
    ObArrayLeaf shared;
    KTObArray array;
    // 70000 does not fit in a 16-bit count. It is stored as the marker 0xFFFF followed by the
    // 32-bit value 0x00011170, low byte first.
    array.SetSize(70000);
    array[0] = &shared;
    // Fills the odd slots, so slot 0 and the odd slots share one object and the remaining even
    // slots are null.
    for (int i = 1; i < 70000; i += 2)
        array[i] = &shared;
    const Bytes stored = Store([&](KTArchive& ar) { array.Serialize(ar); });
    ASSERT_GE(stored.size(), 6u);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 6), (Bytes{0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}));

    int cause = LoadAndDelete(stored, [&](KTArchive& ar) {
        KTObArray loaded;
        // Starts larger than the stored count, so loading must also shrink the array and overwrite
        // what was there.
        loaded.SetSize(80000);
        loaded.Serialize(ar);
        ASSERT_EQ(loaded.GetSize(), 70000);
        KTObject* first = loaded[0];
        ASSERT_NE(first, nullptr);
        for (int i = 1; i < 70000; ++i)
            ASSERT_EQ(loaded[i], i % 2 ? first : nullptr) << i;
    });
    EXPECT_EQ(cause, 0);
}

TEST(KTObArrayArchiveTest, BadCountsAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    };
    // The first count is 0x7FFFFFFF with data for a single null reference, so reading runs out of
    // bytes. The second is 0xFFFFFFFF, which is refused as a count. The fourth case has one whole
    // null reference and half of the next; the last refers to entry 9 when no object has been
    // read.
    const Case cases[] = {
        {"count beyond the data",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00},
         KTArchiveException::endOfFile},
        {"count beyond any array",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00},
         KTArchiveException::badIndex},
        {"truncated count", {0xFF, 0xFF, 0x10}, KTArchiveException::endOfFile},
        {"truncated element", {0x02, 0x00, 0x00, 0x00, 0x05}, KTArchiveException::endOfFile},
        {"reference to an entry not read", {0x01, 0x00, 0x09, 0x00}, KTArchiveException::badIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KTObArray loaded;
        EXPECT_EQ(LoadAndDelete(c.bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), c.cause);
    }
}

} // namespace
