/*
 * Pins the byte format of KTArchive, its buffering and its answers to damaged input. Most tests
 * run a lambda on a storing archive through Store, compare the bytes with a sequence built by
 * hand, then load them through LoadAndDelete, which yields 0 or the cause of the archive
 * exception. The small classes below supply the object graphs. Classes and objects draw their
 * indexes from one common sequence starting at 1, in the order they are first met, so loading must
 * make the same calls in the same order as storing. Index 0 stands for null.
 */
#include "foundation/KTArchive.h"

#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/KTObject.h"
#include "foundation/KTString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ArchiveBytes.h"

using kalvotest::Bytes;
using kalvotest::LoadAndDelete;
using kalvotest::Store;

namespace {

// ---- test classes ----

// A leaf: four raw bytes, no version.
class ArLeaf : public KTObject {
    KT_DECLARE_SERIAL(ArLeaf)
    int32_t value = 0;
    // An object's data carries no length in the stream, so both branches must move exactly the
    // same four bytes; otherwise everything read afterwards would be shifted.
    void Serialize(KTArchive& ar) override {
        if (ar.IsStoring())
            ar << value;
        else
            ar >> value;
    }
};
KT_IMPLEMENT_SERIAL(ArLeaf, KTObject, 1)

// A node: version 1, a value, a name, references to other objects (not owned).
class ArNode : public KTObject {
    KT_DECLARE_SERIAL(ArNode)
    int32_t value = 0;
    KTString name;
    std::vector<KTObject*> links;
    void Serialize(KTArchive& ar) override {
        if (ar.IsStoring()) {
            // This version number belongs to the node's own data and is separate from the schema 2
            // that goes into the class record.
            ar.WriteDWord(1);
            ar << value << name;
            ar.WriteCount(uint32_t(links.size()));
            // Each link that is met for the first time is stored in full at this point, so the
            // records of linked objects nest inside this one.
            for (KTObject* link : links)
                ar.WriteObject(link);
            return;
        }
        // The version is checked before any other field is read, so a record with an unknown
        // layout is refused without interpreting the rest.
        if (ar.ReadDWord() != 1)
            ThrowArchiveException(KTArchiveException::badSchema);
        ar >> value >> name;
        // The count comes from the stream and is not used to reserve memory. The vector grows only
        // as links are really read, so a false count ends in an archive exception instead of a
        // huge allocation.
        uint32_t count = ar.ReadCount();
        for (uint32_t i = 0; i < count; ++i)
            links.push_back(ar.ReadObject(nullptr));
    }
};
KT_IMPLEMENT_SERIAL(ArNode, KTObject, 2)

class ArNodeChild : public ArNode {
    KT_DECLARE_SERIAL(ArNodeChild)
};
// Serialize is inherited, so a child's data has the same layout as a node's and only the class
// record differs.
KT_IMPLEMENT_SERIAL(ArNodeChild, ArNode, 2)

// A versionable class at schema 4; records what schema its Serialize saw.
class ArVersioned : public KTObject {
    KT_DECLARE_SERIAL(ArVersioned)
    uint32_t seenSchema = 0;
    // Nothing is stored, so an object of this class consists of its tag alone. The schema has to
    // be fetched in here, because it is no longer available once the object has been read.
    void Serialize(KTArchive& ar) override {
        if (ar.IsLoading())
            seenSchema = ar.GetObjectSchema();
    }
};
KT_IMPLEMENT_SERIAL(ArVersioned, KTObject, KT_VERSIONABLE_SCHEMA | 4)

// Registered, but neither archivable nor creatable by name.
class ArNotSerial : public KTObject {
    KT_DECLARE_DYNAMIC(ArNotSerial)
};
KT_IMPLEMENT_DYNAMIC(ArNotSerial, KTObject)
const KTClassRegistration s_registerNotSerial(&ArNotSerial::s_runtimeClass);

// ---- helpers ----

void Append(Bytes& out, std::initializer_list<int> bytes) {
    // Taking int lets callers pass expressions such as schema >> 8 without casts; each value is
    // cut to its low byte.
    for (int b : bytes)
        out.push_back(uint8_t(b));
}

void AppendText(Bytes& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

// A new-class tag with its record.
void AppendClassRecord(Bytes& out, uint16_t schema, const char* name) {
    const auto length = uint16_t(std::strlen(name));
    // Schema and name length are 16-bit values with the low byte first, and the name has no
    // terminator. ArNode with schema 2 gives FF FF 02 00 06 00 and then its six letters.
    Append(out, {0xFF, 0xFF, schema & 0xFF, schema >> 8, length & 0xFF, length >> 8});
    AppendText(out, name);
}

// The range must lie inside the vector, since from and count are not checked here.
Bytes Slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + long(from), bytes.begin() + long(from + count));
}

} // namespace

// ---- values, counts, strings ----

TEST(KTArchiveTest, ValuesAreLittleEndianWithoutPadding) {
    // The widths are 1 + 2 + 4 + 4 + 8 = 19 bytes, so the C++ type of each operand decides the
    // format and the casts matter.
    Bytes bytes = Store(
        [](KTArchive& ar) { ar << uint8_t(0x12) << int16_t(-2) << uint32_t(0xA1B2C3D4) << 1.0f << -2.0; });
    Bytes expected = {0x12, 0xFE, 0xFF, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x00, 0x80,
                      0x3F, 0,    0,    0,    0,    0,    0,    0x00, 0xC0};
    EXPECT_EQ(bytes, expected);
    LoadAndDelete(bytes, [](KTArchive& ar) {
        EXPECT_EQ(ar.ReadByte(), 0x12);
        EXPECT_EQ(int16_t(ar.ReadWord()), -2);
        EXPECT_EQ(ar.ReadDWord(), 0xA1B2C3D4u);
        EXPECT_EQ(ar.ReadFloat(), 1.0f);
        EXPECT_EQ(ar.ReadDouble(), -2.0);
    });
}

TEST(KTArchiveTest, CountsUseTheEscapeFrom0xFFFF) {
    struct Case {
        uint32_t count;
        Bytes bytes;
    };
    // 0xFFFF in the 16-bit field announces a 32-bit count, so the count 0xFFFF itself already
    // needs the long form. 70000 is 0x11170 and is stored as 70 11 01 00 after the escape.
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
        {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        Bytes bytes = Store([&](KTArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(bytes, c.bytes) << c.count;
        uint32_t back = 0;
        EXPECT_EQ(LoadAndDelete(bytes, [&](KTArchive& ar) { back = ar.ReadCount(); }), 0);
        EXPECT_EQ(back, c.count);
    }
}

TEST(KTArchiveTest, StringPrefixesByLength) {
    struct Case {
        int length;
        Bytes prefix;
    };
    // One byte holds lengths up to 254, and FF leads to a 16-bit length. That field stops at
    // 0xFFFD: 0xFFFF is the escape to 32 bits, and 0xFFFE would look like the mark FF FE FF that
    // introduces sixteen-bit strings. A length of 0xFFFE therefore takes the 32-bit form.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {0xFFFD, {0xFF, 0xFD, 0xFF}},
        {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {0x10005, {0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        std::string text(size_t(c.length), 'x');
        // A repeating alphabet makes a lost or shifted byte visible, which a run of equal letters
        // would hide.
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char('a' + i % 26);
        Bytes bytes = Store([&](KTArchive& ar) { ar.WriteString(KTString(text.c_str())); });
        ASSERT_EQ(bytes.size(), c.prefix.size() + text.size()) << c.length;
        EXPECT_EQ(Slice(bytes, 0, c.prefix.size()), c.prefix) << c.length;
        EXPECT_EQ(0, std::memcmp(bytes.data() + c.prefix.size(), text.data(), text.size()));
        KTString back;
        EXPECT_EQ(LoadAndDelete(bytes, [&](KTArchive& ar) { ar.ReadString(back); }), 0);
        EXPECT_EQ(std::string(back), text) << c.length;
    }
}

TEST(KTArchiveTest, ReadsSixteenBitAndCodePageStringsAsUtf8) {
    // FF FE FF marks sixteen-bit text, and the 3 that follows counts units, not bytes. The units
    // 0x61, 0xE9 and 0x20AC become one, two and three bytes of UTF-8.
    Bytes wide = {0xFF, 0xFE, 0xFF, 0x03, 'a', 0, 0xE9, 0, 0xAC, 0x20};
    // The mark is followed by the usual length coding: 257 does not fit one byte, so FF leads to
    // the word 0x0101.
    Bytes longWide = {0xFF, 0xFE, 0xFF, 0xFF, 0x01, 0x01};
    for (int i = 0; i < 257; ++i)
        Append(longWide, {'z', 0});
    // A lone E9 at the end is not valid UTF-8, so the text is converted from the code page. The C3
    // A9 in the next sample is valid and must come back unchanged rather than be converted twice.
    Bytes cp1252 = {0x04, 'c', 'a', 'f', 0xE9};
    Bytes utf8 = {0x05, 'c', 'a', 'f', 0xC3, 0xA9};
    struct Case {
        Bytes bytes;
        std::string text;
    };
    const Case cases[] = {
        {wide, "a\xC3\xA9\xE2\x82\xAC"},
        {longWide, std::string(257, 'z')},
        {cp1252, "caf\xC3\xA9"},
        {utf8, "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        KTString back;
        EXPECT_EQ(LoadAndDelete(c.bytes, [&](KTArchive& ar) { ar.ReadString(back); }), 0);
        EXPECT_EQ(std::string(back), c.text);
    }
}

TEST(KTArchiveTest, TextLinesAndWriteText) {
    // The 5 + 4 + 5 characters give 14 bytes, so WriteText adds neither a length prefix nor a
    // terminator and leaves the line endings as they are.
    Bytes bytes = Store([](KTArchive& ar) { ar.WriteText("one\r\ntwo\nthree"); });
    EXPECT_EQ(bytes.size(), 14u);
    LoadAndDelete(bytes, [](KTArchive& ar) {
        char line[16];
        // A positive limit drops the line ending, while the negative one further down keeps the
        // newline. The limit does not count the terminator, hence 15 for an array of 16.
        ASSERT_NE(ar.ReadString(line, 15), nullptr);
        EXPECT_STREQ(line, "one");
        ASSERT_NE(ar.ReadString(line, -15), nullptr);
        EXPECT_STREQ(line, "two\n");
        // The limit ends this read in the middle of "three"; the remainder is not lost but
        // returned by the next call.
        ASSERT_NE(ar.ReadString(line, 3), nullptr);
        EXPECT_STREQ(line, "thr");
        ASSERT_NE(ar.ReadString(line, 15), nullptr);
        EXPECT_STREQ(line, "ee");
        EXPECT_EQ(ar.ReadString(line, 15), nullptr);
    });

    // Lines longer than one piece, one whose length is a multiple of the piece at the end of the data.
    std::string longLine(300, 'q'), lastLine(256, 'r');
    bytes = Store([&](KTArchive& ar) { ar.WriteText((longLine + "\r\n\n" + lastLine).c_str()); });
    LoadAndDelete(bytes, [&](KTArchive& ar) {
        KTString line;
        ASSERT_TRUE(ar.ReadLine(line));
        EXPECT_EQ(std::string(line), longLine);
        // An empty line returns true with empty text. Only the return value tells it apart from
        // the end of the data, which also leaves the string empty.
        ASSERT_TRUE(ar.ReadLine(line));
        EXPECT_EQ(std::string(line), "");
        ASSERT_TRUE(ar.ReadLine(line));
        EXPECT_EQ(std::string(line), lastLine);
        EXPECT_FALSE(ar.ReadLine(line));
        EXPECT_TRUE(line.IsEmpty());
    });
}

// ---- buffer rules ----

// A memory file that logs the sizes of the writes it receives.
class LoggingMemoryFile : public KTMemoryFile {
public:
    LoggingMemoryFile() : KTMemoryFile(4096) {}
    std::vector<uint32_t> writes;
    void Write(const void* bytes, size_t count) override {
        // The size is noted before the write is passed on, so the log shows the archive's own
        // calls in order.
        writes.push_back(uint32_t(count));
        KTMemoryFile::Write(bytes, count);
    }
};

TEST(KTArchiveTest, LargeBlocksBypassTheBufferInWholeBuffers) {
    Bytes block(1000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 7);
    LoggingMemoryFile file;
    {
        KTArchive ar(&file, KTArchive::store, 100); // raised to 128; mode 0 flushes on destruction
        ar.WriteByte(1);
        // One byte is already buffered, so 127 more complete the first 128. Of the remaining 873
        // bytes, six whole buffers (6 * 128 = 768) are written directly and 105 are left for the
        // final flush.
        ar.Write(block.data(), uint32_t(block.size()));
    }
    // 127 bytes fill the buffer, which is flushed; 768 go straight to the file; 105 stay buffered.
    EXPECT_EQ(file.writes, (std::vector<uint32_t>{128, 768, 105}));
    EXPECT_EQ(file.Seek(0, KTFile::end), 1001);

    // Detach hands the memory block to the caller, who must release it with std::free; the bytes
    // are copied into a vector first.
    uint8_t* data = static_cast<uint8_t*>(file.Detach());
    Bytes stored(data, data + 1001);
    std::free(data);
    for (int bufferSize : {128, 4096}) {
        // ReadByte leaves 127 bytes in a 128-byte buffer. The first read therefore takes nothing,
        // stays inside the buffer, empties it exactly, passes its end by one or two bytes, or
        // spans several buffers. The second read has to continue correctly from each of these
        // states.
        for (uint32_t first : {0u, 1u, 127u, 128u, 129u, 600u}) {
            LoadAndDelete(
                stored,
                [&](KTArchive& ar) {
                    Bytes back(block.size());
                    EXPECT_EQ(ar.ReadByte(), 1);
                    EXPECT_EQ(ar.Read(back.data(), first), first);
                    EXPECT_EQ(ar.Read(back.data() + first, uint32_t(block.size()) - first),
                              block.size() - first);
                    EXPECT_EQ(back, block);
                    uint8_t extra;
                    // At the end of the data Read reports a count of 0, and the caller must check
                    // it.
                    EXPECT_EQ(ar.Read(&extra, 1), 0u);
                },
                bufferSize);
        }
    }
}

// A caller's buffer of at least 128 bytes is used as it is; a smaller size is raised to 128 and the
// caller's buffer is then left alone.
TEST(KTArchiveTest, CallerBuffer) {
    for (int size : {200, 100}) {
        std::vector<uint8_t> buffer(200, 0xEE);
        KTMemoryFile file(1024);
        {
            KTArchive ar(&file, KTArchive::store, size, buffer.data());
            // The low byte 0x01 is stored first. Until the archive is flushed it sits only in the
            // buffer, so buffer[0] shows which buffer is in use: the caller's for size 200,
            // another one for size 100.
            ar.WriteDWord(0x04030201);
            EXPECT_EQ(buffer[0], size >= 128 ? 0x01 : 0xEE) << size;
        }
        // The inner scope must have ended by now, because the four bytes reach the file when the
        // archive is destroyed.
        EXPECT_EQ(file.GetLength(), 4) << size;
        EXPECT_EQ(buffer[199], 0xEE);
    }
}

TEST(KTArchiveTest, FlushOfALoadingArchivePositionsTheFileAfterTheLastByteConsumed) {
    Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    KTMemoryFile file(bytes.data(), bytes.size(), 0);
    {
        KTArchive ar(&file, KTArchive::load); // mode 1: the destructor flushes
        EXPECT_EQ(ar.ReadWord(), 0x0201);
        // The archive reads ahead into its buffer, so the file may stand beyond the two bytes
        // consumed. Closing moves it back to 2, which lets the next archive on the same file start
        // with the byte 3.
        ar.Close();
        EXPECT_EQ(file.GetPosition(), 2);
    }
    {
        KTArchive ar(&file, KTArchive::load);
        EXPECT_EQ(ar.ReadByte(), 3);
    }
    EXPECT_EQ(file.GetPosition(), 3);
}

// ---- objects and classes ----

TEST(KTArchiveTest, SharedObjectIsWrittenOnceThenByIndex) {
    ArNode list;
    ArLeaf leaf;
    leaf.value = 0x11223344;
    list.value = 5;
    // The three links cover the three ways a pointer is stored: in full at first sight, by index
    // the second time, and as 0 for null.
    list.links = {&leaf, &leaf, nullptr};
    Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(&list); });

    Bytes expected;
    AppendClassRecord(expected, 2, "ArNode");   // class 1, node 2
    Append(expected, {1, 0, 0, 0, 5, 0, 0, 0}); // version, value
    Append(expected, {0, 3, 0});                // empty name, count 3
    AppendClassRecord(expected, 1, "ArLeaf");   // class 3, leaf 4
    Append(expected, {0x44, 0x33, 0x22, 0x11});
    Append(expected, {0x04, 0x00}); // the leaf again
    Append(expected, {0x00, 0x00}); // null
    EXPECT_EQ(bytes, expected);

    EXPECT_EQ(LoadAndDelete(bytes,
                            [](KTArchive& ar) {
                                auto* back = dynamic_cast<ArNode*>(ar.ReadObject(nullptr));
                                ASSERT_NE(back, nullptr);
                                ASSERT_EQ(back->links.size(), 3u);
                                EXPECT_EQ(back->links[0], back->links[1]);
                                EXPECT_EQ(back->links[2], nullptr);
                                EXPECT_EQ(static_cast<ArLeaf*>(back->links[0])->value, 0x11223344);
                                // Classes take indexes too: ArNode is 1, the list 2, ArLeaf 3 and
                                // the leaf 4. Asking for a class's index as an object gives null.
                                EXPECT_EQ(ar.GetLoadedObject(4), back->links[0]);
                                EXPECT_EQ(ar.GetLoadedObject(3), nullptr); // a class entry
                            }),
              0);
}

TEST(KTArchiveTest, ClassSeenTwiceAndACycleReadBackIntoTheSameGraph) {
    // root -> a -> root (before root is complete); root -> b (same class as a) -> a (after a is complete)
    ArNode root, a, b;
    root.name = "root";
    a.value = 1;
    b.value = 2;
    // An object must get its index before its own data is handled. Otherwise this link back to
    // root would store root again and never end, and on loading the index 2 would not yet resolve.
    a.links = {&root};
    b.links = {&a, &b};
    root.links = {&a, &b};
    Bytes bytes = Store([&](KTArchive& ar) {
        ar.WriteObject(&root);
        ar.WriteObject(&b);
    });

    Bytes expected;
    AppendClassRecord(expected, 2, "ArNode"); // class 1, root 2
    Append(expected, {1, 0, 0, 0, 0, 0, 0, 0, 4, 'r', 'o', 'o', 't', 2, 0});
    // A tag with the top bit set means a new object of a known class: 0x8001 is class 1. Without
    // that bit the number is a reference to an object already met.
    Append(expected, {0x01, 0x80}); // a: class 1 again, object 3
    Append(expected, {1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0});
    Append(expected, {0x02, 0x00}); // a -> root, not complete yet
    Append(expected, {0x01, 0x80}); // b: object 4
    Append(expected, {1, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0});
    Append(expected, {0x03, 0x00, 0x04, 0x00}); // b -> a, b -> itself
    Append(expected, {0x04, 0x00});             // b at the top level
    EXPECT_EQ(bytes, expected);

    EXPECT_EQ(LoadAndDelete(bytes,
                            [](KTArchive& ar) {
                                auto* r = ar.ReadObjectOf<ArNode>();
                                auto* again = ar.ReadObjectOf<ArNode>();
                                ASSERT_NE(r, nullptr);
                                EXPECT_EQ(std::string(r->name), "root");
                                ASSERT_EQ(r->links.size(), 2u);
                                auto* ra = static_cast<ArNode*>(r->links[0]);
                                auto* rb = static_cast<ArNode*>(r->links[1]);
                                EXPECT_EQ(ra->value, 1);
                                EXPECT_EQ(rb->value, 2);
                                // Comparing the pointers proves that the links lead to the very
                                // same objects, not to equal copies.
                                EXPECT_EQ(ra->links, std::vector<KTObject*>{r});
                                EXPECT_EQ(rb->links, (std::vector<KTObject*>{ra, rb}));
                                EXPECT_EQ(again, rb);
                            }),
              0);
}

// Indexes from 0x7FFF on take the 32-bit escape, for objects and for classes alike.
TEST(KTArchiveTest, IndexesBeyond0x7FFETakeTheEscape) {
    struct Case {
        int leaves;           // leaves written first: class 1, leaves 2 .. leaves + 1
        Bytes referenceTag;   // a later reference to the last leaf
        Bytes secondClassTag; // the second ArNode's tag: its class takes index leaves + 2
    };
    // The word 0x7FFF is the escape, so 0x7FFE is the last index that fits 16 bits. With 0x7FFD
    // leaves the last leaf is 0x7FFE and stays short, while the node class becomes 0x7FFF and
    // needs the long form 0x80007FFF, where the class bit moves to the top of the 32-bit value.
    // One more leaf pushes the reference over the limit as well.
    const Case cases[] = {
        {0x7FFD, {0xFE, 0x7F}, {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80}},
        {0x7FFE, {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00}, {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        std::vector<ArLeaf> leaves(size_t(c.leaves));
        for (int i = 0; i < c.leaves; ++i)
            leaves[size_t(i)].value = i;
        ArNode first, second;
        size_t tail = 0;
        Bytes bytes = Store([&](KTArchive& ar) {
            for (ArLeaf& leaf : leaves)
                ar.WriteObject(&leaf);
            // The position counts only what has reached the file, so buffered bytes must be
            // flushed first. From here on tail separates the leaves from the part that is compared
            // byte by byte.
            ar.Flush();
            tail = size_t(ar.GetFile()->GetPosition());
            ar.WriteObject(&leaves.back());
            ar.WriteObject(&first);
            ar.WriteObject(&second);
        });
        // Version 1 and value 0 take four bytes each, the empty name one and the link count two.
        const Bytes emptyNode = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        Bytes expected = c.referenceTag;
        AppendClassRecord(expected, 2, "ArNode");
        expected.insert(expected.end(), emptyNode.begin(), emptyNode.end());
        expected.insert(expected.end(), c.secondClassTag.begin(), c.secondClassTag.end());
        expected.insert(expected.end(), emptyNode.begin(), emptyNode.end());
        ASSERT_EQ(bytes.size(), tail + expected.size());
        EXPECT_EQ(Slice(bytes, tail, expected.size()), expected) << "leaves " << c.leaves;
        EXPECT_EQ(LoadAndDelete(bytes,
                                [&](KTArchive& ar) {
                                    std::vector<KTObject*> back;
                                    for (int i = 0; i < c.leaves; ++i)
                                        back.push_back(ar.ReadObjectOf<ArLeaf>());
                                    EXPECT_EQ(static_cast<ArLeaf*>(back[0x1234])->value, 0x1234);
                                    EXPECT_EQ(ar.ReadObject(nullptr), back.back());
                                    KTObject* f = ar.ReadObjectOf<ArNode>();
                                    KTObject* s = ar.ReadObjectOf<ArNode>();
                                    EXPECT_NE(f, s);
                                    EXPECT_EQ(s->GetRuntimeClass(), &ArNode::s_runtimeClass);
                                    // Besides the leaves there are two classes and two nodes, and
                                    // entry 0 for null is counted too, which makes five.
                                    EXPECT_EQ(ar.GetEntryCount(), uint32_t(c.leaves) + 5);
                                }),
                  0)
            << c.leaves;
    }
}

TEST(KTArchiveTest, VersionableClassReportsTheStoredSchema) {
    Bytes bytes;
    AppendClassRecord(bytes, 3, "ArVersioned");
    // The second object has only a class tag and no schema of its own, so the archive must
    // remember the 3 from the class record. Schema 3 is accepted although the class is at 4,
    // because the class is marked versionable.
    Append(bytes, {0x01, 0x80});
    std::vector<uint32_t> seen;
    EXPECT_EQ(LoadAndDelete(
                  bytes,
                  [&](KTArchive& ar) {
                      seen.push_back(static_cast<ArVersioned*>(ar.ReadObjectOf<ArVersioned>())->seenSchema);
                      seen.push_back(static_cast<ArVersioned*>(ar.ReadObjectOf<ArVersioned>())->seenSchema);
                      EXPECT_EQ(ar.GetObjectSchema(), KTArchive::kNoSchema);
                  }),
              0);
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 3}));

    // Written today: the record carries the current schema without the versionable bit.
    ArVersioned object;
    bytes = Store([&](KTArchive& ar) { ar.WriteObject(&object); });
    Bytes expected;
    AppendClassRecord(expected, 4, "ArVersioned");
    EXPECT_EQ(bytes, expected);
    LoadAndDelete(bytes, [](KTArchive& ar) { EXPECT_EQ(ar.ReadObjectOf<ArVersioned>()->seenSchema, 4u); });

    // SerializeClass alone hands the schema to the object schema.
    bytes = Store([](KTArchive& ar) { ar.SerializeClass(&ArVersioned::s_runtimeClass); });
    EXPECT_EQ(bytes, expected);
    LoadAndDelete(bytes, [](KTArchive& ar) {
        ar.SerializeClass(&ArVersioned::s_runtimeClass);
        EXPECT_EQ(ar.GetObjectSchema(), 4u);
    });
}

TEST(KTArchiveTest, ClassesThatCannotBeArchivedAreRefused) {
    ArNotSerial object;
    bool thrown = false;
    try {
        Store([&](KTArchive& ar) { ar.WriteObject(&object); });
    } catch (KTNotSupportedException* e) {
        thrown = true;
        e->Delete();
    }
    EXPECT_TRUE(thrown);
    thrown = false;
    // Two zero bytes are a valid null reference, so the refusal can only come from the required
    // class and not from the data.
    LoadAndDelete({0, 0}, [&](KTArchive& ar) {
        try {
            ar.ReadObject(&ArNotSerial::s_runtimeClass);
        } catch (KTNotSupportedException* e) {
            thrown = true;
            e->Delete();
        }
    });
    EXPECT_TRUE(thrown);
}

TEST(KTArchiveTest, ARuntimeClassWordChangesTheClassWritten) {
    ArNode node;
    // The object remains an ArNode in C++, but the archive stores the class named here. This works
    // because the child shares the node's Serialize, so the data fits the class that is created on
    // loading.
    node.SetRuntimeClassWord(&ArNodeChild::s_runtimeClass);
    Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(&node); });
    LoadAndDelete(bytes, [](KTArchive& ar) {
        KTObject* back = ar.ReadObjectOf<ArNode>();
        EXPECT_NE(dynamic_cast<ArNodeChild*>(back), nullptr);
    });
}

// ---- hostile input ----

namespace {

Bytes ValidStream() {
    // The lambda below captures nothing and can name root only because the objects are static. The
    // links are assigned afresh on each call, so repeated calls do not pile them up.
    static ArNode root, a, b;
    static ArLeaf leaf;
    static ArVersioned versioned;
    // 300 characters need the 16-bit length and exceed a 128-byte buffer, so loading with the
    // small one has to refill it within the name.
    root.name = KTString(std::string(300, 'n').c_str());
    a.links = {&root, &leaf, &versioned};
    b.links = {&a, &leaf, nullptr};
    root.links = {&a, &b};
    return Store([](KTArchive& ar) {
        ar.WriteObject(&root);
        ar.WriteCount(0x12345);
        ar.WriteString("tail");
    });
}

// The calls mirror ValidStream: the root object, the count, then the closing string.
int ReadValidStream(KTArchive& ar) {
    auto* root = ar.ReadObjectOf<ArNode>();
    EXPECT_EQ(ar.ReadCount(), 0x12345u);
    KTString tail;
    ar.ReadString(tail);
    return root ? 1 : 0;
}

} // namespace

TEST(KTArchiveTest, TruncatedStreamsRaiseEndOfFile) {
    const Bytes full = ValidStream();
    // The uncut stream must load without an exception, or the causes found for the shortened ones
    // would prove nothing.
    EXPECT_EQ(LoadAndDelete(full, [](KTArchive& ar) { ReadValidStream(ar); }), 0);
    for (size_t length = 0; length < full.size(); ++length) {
        Bytes cut(full.begin(), full.begin() + long(length));
        // With 4096 bytes the whole stream fits one buffer; with 128 the cut also falls at and
        // around refills.
        for (int bufferSize : {128, 4096}) {
            int cause = LoadAndDelete(
                cut, [](KTArchive& ar) { ReadValidStream(ar); }, bufferSize);
            // A class name cut short counts as a bad class.
            if (cause != KTArchiveException::endOfFile) {
                EXPECT_EQ(cause, KTArchiveException::badClass) << "cut at " << length;
            }
        }
    }
    // Cut inside values, a string and a count.
    for (size_t length : {size_t(1), size_t(14), size_t(21), size_t(100), full.size() - 3, full.size() - 6})
        EXPECT_EQ(LoadAndDelete(Slice(full, 0, length), [](KTArchive& ar) { ReadValidStream(ar); }),
                  KTArchiveException::endOfFile)
            << length;
}

TEST(KTArchiveTest, HostileLengthsAllocateNoMoreThanTheInputHolds) {
    // Strings that claim up to 4 GB with a few bytes behind them.
    const Bytes streams[] = {
        {0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 'a', 'b'},
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'},
        {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0},
    };
    // The claimed lengths are 0x7FFFFFF0 and 0xFFFFFFFF bytes and 0x7FFFFFFF sixteen-bit units,
    // each with only two bytes behind it. Running out of data must be reported as such, not as a
    // failed allocation.
    for (const Bytes& bytes : streams) {
        KTString text;
        EXPECT_EQ(LoadAndDelete(bytes, [&](KTArchive& ar) { ar.ReadString(text); }),
                  KTArchiveException::endOfFile);
    }
}

TEST(KTArchiveTest, BadIndexesClassesAndSchemas) {
    using Builder = std::function<Bytes()>;
    // Builds a record that makes the class entry 1 and the node entry 2. It stops after the empty
    // name, so each case adds its own link count and links, or none when loading must fail
    // earlier.
    auto node = [](Bytes b, int version = 1) {
        AppendClassRecord(b, 2, "ArNode");
        Append(b, {version, 0, 0, 0, 0, 0, 0, 0, 0});
        return b;
    };
    struct Case {
        const char* what;
        Builder bytes;
        int cause;
        const KTRuntimeClass* required = nullptr;
    };
    const Case cases[] = {
        {"reference beyond the entries",
         [] {
             // Only entry 0 exists at the start of a stream, so index 5 points at nothing.
             return Bytes{0x05, 0x00};
         },
         KTArchiveException::badIndex},
        {"escaped reference beyond the entries", [] { return Bytes{0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}; },
         KTArchiveException::badIndex},
        {"class index 0",
         [] {
             // 0x8000 is the class bit with index 0, which is the null entry and not a class.
             return Bytes{0x00, 0x80};
         },
         KTArchiveException::badIndex},
        {"class index beyond the entries",
         [] {
             return Bytes{0x07, 0x80};
         },
         KTArchiveException::badIndex},
        {"escaped class index beyond", [] { return Bytes{0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80}; },
         KTArchiveException::badIndex},
        {"reference naming a class entry",
         [&] {
             Bytes b = node({});
             Append(b, {1, 0, 0x01, 0x00}); // count 1, reference to the class entry
             return b;
         },
         KTArchiveException::badIndex},
        {"class tag naming an object entry",
         [&] {
             Bytes b = node({});
             // 0x8002 asks for a new object of the class at entry 2, but that entry is the node
             // being read.
             Append(b, {1, 0, 0x02, 0x80});
             return b;
         },
         KTArchiveException::badIndex},
        {"unknown class",
         [] {
             Bytes b;
             AppendClassRecord(b, 2, "ArNodeX");
             return b;
         },
         KTArchiveException::badClass},
        {"class name of 64 characters",
         [] {
             Bytes b;
             AppendClassRecord(b, 2, std::string(64, 'A').c_str());
             return b;
         },
         KTArchiveException::badClass},
        {"class name in another letter case",
         [] {
             Bytes b;
             AppendClassRecord(b, 2, "arnode");
             return b;
         },
         KTArchiveException::badClass},
        {"class that cannot be archived",
         [] {
             Bytes b;
             AppendClassRecord(b, 0xFFFF, "ArNotSerial");
             return b;
         },
         KTArchiveException::badClass},
        {"new object of the wrong class",
         [] {
             Bytes b;
             AppendClassRecord(b, 1, "ArLeaf");
             Append(b, {0, 0, 0, 0});
             return b;
         },
         KTArchiveException::badClass, &ArNode::s_runtimeClass},
        {"new object of a base class", [&] { return node({}); }, KTArchiveException::badClass,
         &ArNodeChild::s_runtimeClass},
        {"reference to an object of the wrong class",
         [&] {
             // The required class applies to the object asked for, not to those nested in it: the
             // node reads its links with no required class. The leaf therefore loads as a link and
             // becomes entry 4, and is refused only when the second top-level read refers to it.
             Bytes b = node({});
             Append(b, {1, 0});
             AppendClassRecord(b, 1, "ArLeaf");
             Append(b, {0, 0, 0, 0});
             Append(b, {0x04, 0x00}); // the node holds the leaf; then the leaf where a node is required
             return b;
         },
         KTArchiveException::badClass, &ArNode::s_runtimeClass},
        {"stored schema of a fixed-schema class",
         [] {
             Bytes b;
             // The record says schema 1 while the class has 2 and is not versionable. No object
             // data follows, so badSchema instead of endOfFile shows that the schema is checked
             // before the data is read.
             AppendClassRecord(b, 1, "ArNode");
             return b;
         },
         KTArchiveException::badSchema},
        {"unknown record version", [&] { return node({}, 2); }, KTArchiveException::badSchema},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadAndDelete(c.bytes(),
                                [&](KTArchive& ar) {
                                    // The second read is needed by the case whose first object is
                                    // valid and whose trailing reference is not. In the other
                                    // cases the first read already throws.
                                    for (int i = 0; i < 2; ++i)
                                        ar.ReadObject(c.required);
                                }),
                  c.cause)
            << c.what;
    }

    // An object reference where only a class may stand.
    EXPECT_EQ(LoadAndDelete({0x01, 0x00}, [](KTArchive& ar) { ar.ReadClass(); }),
              KTArchiveException::badIndex);
    // A null reference is no substitute for a class either, even when the caller names the class
    // it expects.
    EXPECT_EQ(LoadAndDelete({0x00, 0x00}, [](KTArchive& ar) { ar.SerializeClass(&ArNode::s_runtimeClass); }),
              KTArchiveException::badIndex);
}

// Objects nested inside one another's records: a deep but sane chain loads; a hostile one is refused
// before the stack runs out.
TEST(KTArchiveTest, NestingDepthIsBounded) {
    // Each node's only link is the next node, so loading goes one level deeper for every 11-byte
    // record. Only the first node carries the class record; the later ones use the tag 0x8001.
    auto chain = [](int depth) {
        Bytes b;
        for (int i = 0; i < depth; ++i) {
            if (i == 0)
                AppendClassRecord(b, 2, "ArNode");
            else
                Append(b, {0x01, 0x80});
            Append(b, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}); // version, value, name, one link
        }
        Append(b, {0, 0}); // the innermost link is null
        return b;
    };
    EXPECT_EQ(LoadAndDelete(chain(2000), [](KTArchive& ar) { ar.ReadObject(nullptr); }), 0);
    // The limit lies somewhere between 2000 and 100000 levels, and exceeding it is reported as
    // badIndex.
    EXPECT_EQ(LoadAndDelete(chain(100000), [](KTArchive& ar) { ar.ReadObject(nullptr); }),
              KTArchiveException::badIndex);
}

TEST(KTArchiveTest, BigEndianHelpers) {
    uint8_t b[8] = {};
    // The high byte comes first, the opposite of the order the archive itself uses. Each helper
    // writes from the start of b and replaces what the previous one left there.
    WriteBigEndian16(b, 0x1234);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes{0x12, 0x34}));
    WriteBigEndian32(b, 0x01020304);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{1, 2, 3, 4}));
    WriteBigEndianFloat(b, 1.0f);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes{0x3F, 0x80, 0, 0}));
    WriteBigEndianDouble(b, -2.0);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{0xC0, 0, 0, 0, 0, 0, 0, 0}));
}

// An owner maps itself first, so that references to it inside the stream resolve to the object
// that reads them back.
TEST(KTArchiveTest, MappedOwnerIsReferencedByIndex) {
    ArNode owner, child;
    child.links = {&owner};
    Bytes bytes = Store([&](KTArchive& ar) {
        // Mapping gives the owner index 1 without writing a byte, so the class record moves to 2,
        // the child to 3, and the child's link becomes the reference 0x0001.
        ar.MapObject(&owner);
        ar.WriteObject(&child);
    });
    Bytes expected;
    AppendClassRecord(expected, 2, "ArNode"); // class 2, child 3
    Append(expected, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x01, 0x00});
    EXPECT_EQ(bytes, expected);

    ArNode reader;
    KTMemoryFile file(bytes.data(), bytes.size(), 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
    // The reader must be mapped before anything is read, matching the storing side; otherwise the
    // indexes would be off by one.
    ar.MapObject(&reader);
    auto* back = ar.ReadObjectOf<ArNode>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->links, std::vector<KTObject*>{&reader});
    // The archive is used directly here, so the loaded child is deleted by hand. Its link to
    // reader is not owned, and reader lives on the stack.
    delete back;
}
