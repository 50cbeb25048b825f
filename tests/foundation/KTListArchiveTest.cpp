/*
 * Pins the byte layout of serialized lists and what loading does to the receiving list. Store runs
 * a callback on a writing archive and returns the bytes; Load runs one on a reading archive and
 * returns 0 or the cause of the archive exception. The tests write a list, compare its bytes or
 * load them back, then inspect the result.
 */
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/KTObList.h"
#include "foundation/KTStringList.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/ArchiveBytes.h"

using kalvotest::Bytes;
using kalvotest::Load;
using kalvotest::Store;

namespace {

std::string Texts(const KTStringList& list) {
    std::string out;
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        out += std::string(list.GetNext(pos).GetString()) + ",";
    return out;
}

} // namespace

TEST(ListRecords, StringListLoadingAppends) {
    KTStringList stored;
    stored.AddTail("one");
    stored.AddTail("two");
    stored.AddTail("three");
    const Bytes bytes = Store([&](KTArchive& ar) { stored.Serialize(ar); });
    // The record is a two-byte count, low byte first, then a length byte and the characters of
    // each string, with no terminator.
    EXPECT_EQ(bytes, (Bytes{3, 0, 3, 'o', 'n', 'e', 3, 't', 'w', 'o', 5, 't', 'h', 'r', 'e', 'e'}));

    KTStringList loaded;
    loaded.AddTail("a");
    loaded.AddTail("b");
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    EXPECT_EQ(Texts(loaded), "a,b,one,two,three,");
}

TEST(ListRecords, ObListRecordIsCountAndReferences) {
    KTObList nulls;
    nulls.AddTail(nullptr);
    nulls.AddTail(nullptr);
    EXPECT_EQ(Store([&](KTArchive& ar) { nulls.Serialize(ar); }), (Bytes{2, 0, 0, 0, 0, 0}));

    // A list written by reference comes back as a new list of the same class.
    KTObList outer;
    KTStringList inner;
    inner.AddTail("x");
    outer.AddTail(&inner);
    outer.AddTail(&inner); // the second reference is an index
    const Bytes bytes = Store([&](KTArchive& ar) { ar << static_cast<const KTObject*>(&outer); });
    KTObList* list = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { ar >> list; }), 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 2);
    // Both references resolve to one object, so it is deleted once below, and separately from the
    // list, which does not own its elements.
    EXPECT_EQ(list->GetHead(), list->GetTail());
    auto* strings = static_cast<KTStringList*>(list->GetHead());
    EXPECT_TRUE(strings->IsKindOf(KT_RUNTIME_CLASS(KTStringList)));
    EXPECT_EQ(Texts(*strings), "x,");
    delete strings;
    delete list;

    // The typed read refuses another class; a count the stream cannot back ends at its end.
    const Bytes stringList = Store([&](KTArchive& ar) { ar << static_cast<const KTObject*>(&inner); });
    EXPECT_EQ(Load(stringList, [&](KTArchive& ar) { ar >> list; }), KTArchiveException::badClass);

    KTObList truncated;
    // Two bytes remain after the count, enough for one null reference. The next read hits the end,
    // and the element already added stays in the list.
    EXPECT_EQ(Load(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0},
                   [&](KTArchive& ar) { truncated.Serialize(ar); }),
              KTArchiveException::endOfFile);
    EXPECT_EQ(truncated.GetCount(), 1);
}
