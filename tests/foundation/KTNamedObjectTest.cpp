/*
 * Checks heap-allocated list elements carrying two texts and a number, first as list members and
 * then as bytes in an archive. The list tests compare element order and pointer identity, so they
 * show which operations move nodes, which share elements and which make new ones. Elements come
 * from new, so each list test ends by handing them to a deleting call, exactly once per object.
 * The archive tests store an object, compare the exact bytes, and read the same bytes back; the
 * last one alters a single byte to provoke a load error.
 */
#include "foundation/KTNamedObject.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ArchiveBytes.h"

namespace {

// The caller owns the result until a list that will later delete its elements takes it.
KTNamedObject* Make(const char* first, const char* second, int32_t value = 0) {
    auto* object = new KTNamedObject;
    object->m_firstText = first;
    object->m_secondText = second;
    object->m_value = value;
    return object;
}

// Joins the second texts with a comma after each, so a list holding a and b gives "a,b," and an
// empty list gives an empty string.
std::string Order(const KTNamedObjectList& list) {
    std::string out;
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        out += std::string(list.GetNamed(pos)->m_secondText) + ",";
    return out;
}

// Writes through WriteObject, not Serialize, so the bytes begin with the class record that
// ReadObject needs to create the object.
std::vector<uint8_t> StoreObject(KTObject* object) {
    return kalvotest::Store([&](KTArchive& ar) { ar.WriteObject(object); });
}

} // namespace

TEST(KTNamedObjectTest, SortedListRejectsDuplicatesAndSortsByBytes) {
    KTNamedObjectList list;
    KTNamedObject* dup = Make("", "a");
    for (const char* key : {"b", "a", "c", "Z"})
        EXPECT_NE(list.AddSorted(Make("", key)), nullptr) << key;
    // A rejected insert returns null and leaves ownership with the caller, hence the delete that
    // follows.
    EXPECT_EQ(list.AddSorted(dup), nullptr);
    delete dup;
    // The uppercase letter comes first because 'Z' is 0x5A and 'a' is 0x61.
    EXPECT_EQ(Order(list), "Z,a,b,c,");
    list.DeleteAll();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(KTNamedObjectTest, FindByTextTakesTheFirstNodeMatchingEitherText) {
    KTNamedObjectList list;
    KTNamedObject* first = Make("key", "one");
    KTNamedObject* second = Make("other", "key");
    list.AddTail(first);
    list.AddTail(second);
    EXPECT_EQ(list.GetAt(list.FindByText("key")), first);
    EXPECT_EQ(list.GetAt(list.FindByText("other")), second);
    // The search is case-sensitive and gives a null position when nothing matches.
    EXPECT_EQ(list.FindByText("KEY"), nullptr);
    // Both elements contain "key", one as first text and one as second, so list order alone
    // decides the match. After the move the same search must give the other element.
    list.MoveToHead(list.Find(second));
    EXPECT_EQ(list.GetAt(list.FindByText("key")), second);
    list.DeleteAll();
}

TEST(KTNamedObjectTest, MovesClonesCopiesAndDeletes) {
    KTNamedObjectList list;
    for (const char* key : {"a", "b", "c"})
        list.AddTail(Make("f", key, 7));
    // All three first texts are "f", so only the second text can pick out an element. Moving
    // returns the element's position in its new place.
    KTPosition tail = list.MoveToTail(list.FindByText("a"));
    EXPECT_EQ(tail, list.GetTailPosition());
    EXPECT_EQ(Order(list), "b,c,a,");
    KTPosition head = list.MoveToHead(list.FindByText("a"));
    EXPECT_EQ(head, list.GetHeadPosition());
    EXPECT_EQ(Order(list), "a,b,c,");
    EXPECT_EQ(list.MoveToHead(nullptr), nullptr);

    KTNamedObjectList clone(list); // elements are cloned
    EXPECT_EQ(Order(clone), "a,b,c,");
    // Copy construction must give different pointers with equal contents; this is why the clone
    // needs its own DeleteAll below.
    EXPECT_NE(clone.GetHead(), list.GetHead());
    EXPECT_EQ(static_cast<KTNamedObject*>(clone.GetHead())->m_value, 7);

    KTNamedObjectList shared;
    shared.CopyFrom(list); // elements are shared
    EXPECT_EQ(shared.GetHead(), list.GetHead());
    // Drops the nodes but not the elements, which still belong to the first list. Deleting here
    // would leave that list with dangling pointers.
    shared.RemoveAll();

    auto* b = static_cast<KTNamedObject*>(list.GetAt(list.FindByText("b")));
    // The list is now a, b, c, b, with the same pointer in two nodes. Removing just one node would
    // leave the other pointing at a deleted object.
    list.AddTail(b);
    EXPECT_TRUE(list.RemoveAndDelete(b)); // both nodes go
    EXPECT_EQ(Order(list), "a,c,");
    list.DeleteAll();
    clone.DeleteAll();
}

TEST(KTNamedObjectTest, ResetKeepsTheFirstText) {
    KTNamedObject object;
    object.m_firstText = "first";
    object.SetSecondText("second");
    // A null text leaves the old one in place; it does not clear it.
    object.SetSecondText(nullptr);
    EXPECT_EQ(std::string(object.GetSecondText()), "second");
    object.m_value = 3;
    object.Reset();
    EXPECT_EQ(std::string(object.GetFirstText()), "first");
    EXPECT_TRUE(object.GetSecondText().IsEmpty());
    EXPECT_EQ(object.m_value, 0);
}

TEST(KTNamedObjectTest, RecordArchiveForm) {
    // The value has four different bytes, so the stored order 4, 3, 2, 1 proves that the low byte
    // comes first.
    KTNamedObject* object = Make("ab", "c", 0x01020304);
    std::vector<uint8_t> bytes = StoreObject(object);
    // A new class is announced by 0xFFFF, then its schema 1 and the name length 13 (0x0D) as
    // 16-bit words, then the name without a terminator.
    std::vector<uint8_t> expected = {0xFF, 0xFF, 0x01, 0x00, 0x0D, 0x00};
    for (char c : std::string("KTNamedObject"))
        expected.push_back(uint8_t(c));
    // The object's own data is a 32-bit version 1, two texts with a length byte in front of each,
    // and the 32-bit value.
    const std::vector<uint8_t> record = {1, 0, 0, 0, 2, 'a', 'b', 1, 'c', 4, 3, 2, 1};
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(bytes, expected);
    delete object;

    KTMemoryFile file(bytes.data(), bytes.size(), 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
    auto* back = ar.ReadObjectOf<KTNamedObject>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(back->m_firstText), "ab");
    EXPECT_EQ(std::string(back->m_secondText), "c");
    EXPECT_EQ(back->m_value, 0x01020304);
    delete back;
}

TEST(KTNamedObjectTest, ListArchivesAsAnObjectList) {
    KTNamedObjectList list;
    list.AddTail(Make("ab", "c", 0x01020304));
    // Adds the same pointer again, so the second entry must be stored as a reference and not as a
    // second record.
    list.AddTail(list.GetHead());
    std::vector<uint8_t> bytes = StoreObject(&list);
    // The list reports KTObList: count, then references.
    std::vector<uint8_t> expected = {0xFF, 0xFF, 0x00, 0x00, 0x08, 0x00, 'K',  'T',  'O',  'b',  'L',
                                     'i',  's',  't',  0x02, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x0D, 0x00};
    for (char c : std::string("KTNamedObject"))
        expected.push_back(uint8_t(c));
    // The final 4, 0 refers back to the element. Numbering runs over classes and objects alike:
    // list class 1, list 2, element class 3, element 4.
    const std::vector<uint8_t> record = {1, 0, 0, 0, 2, 'a', 'b', 1, 'c', 4, 3, 2, 1, 4, 0};
    expected.insert(expected.end(), record.begin(), record.end());
    EXPECT_EQ(bytes, expected);

    KTMemoryFile file(bytes.data(), bytes.size(), 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
    auto* back = ar.ReadObjectOf<KTObList>();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->GetCount(), 2);
    auto* element = dynamic_cast<KTNamedObject*>(back->GetHead());
    ASSERT_NE(element, nullptr);
    // The back reference must resolve to the object already read. With one object in both nodes,
    // it is deleted once below, separately from the list.
    EXPECT_EQ(back->GetTail(), element);
    EXPECT_EQ(std::string(element->m_firstText), "ab");
    EXPECT_EQ(std::string(element->m_secondText), "c");
    EXPECT_EQ(element->m_value, 0x01020304);
    delete element;
    delete back;
    list.RemoveAndDelete(static_cast<KTNamedObject*>(list.GetHead())); // held twice
}

TEST(KTNamedObjectTest, UnknownVersionIsABadSchema) {
    KTNamedObject object;
    std::vector<uint8_t> bytes = StoreObject(&object);
    // The class record takes 6 bytes of words plus 13 of name, so index 19 is the low byte of the
    // version.
    bytes[6 + 13] = 2; // the version after the class record
    EXPECT_EQ(kalvotest::LoadAndDelete(bytes, [](KTArchive& ar) { ar.ReadObject(nullptr); }),
              KTArchiveException::badSchema);
}
