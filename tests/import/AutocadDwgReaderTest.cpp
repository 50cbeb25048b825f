// The DWG reader over drawings laid out byte by byte: the test writer's bit codes against encodings
// worked out by hand, the file header, class section and object map, the nodes' fields and records,
// the placing of entities into blocks, and hostile files that fail or lose only the broken object.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "import/framework/E3Services.h"
#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"
#include "import/framework/TReader.h"
#include "import/plugins/autocad/AutocadPlugin.h"
#include "import/plugins/autocad/DwgNodes.h"
#include "tests/import/AutocadTestSupport.h"
#include "tests/import/DwgTestWriter.h"

using namespace autocadtest;
using namespace dwgtest;

namespace {

// These handles serve as references throughout the tests. Among the three objects that Base adds,
// kLayer0 is the lowest handle, so the handle range cases in the hostile test count from it.
constexpr uint32_t kLayer0 = 0x10;
constexpr uint32_t kModel = 0x1F;
constexpr uint32_t kPaper = 0x20;

std::string Hex(const std::string& bytes) {
    std::string out;
    char b[4];
    // The loop variable is unsigned so that bytes from 0x80 up print as two digits. A signed char
    // would be sign-extended and overflow the two-digit format: 0x80 would become FFFFFF80.
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    // The test for empty is needed because pop_back on an empty string is undefined. Otherwise it
    // drops the space after the last byte.
    if (!out.empty())
        out.pop_back();
    return out;
}

// Model and paper space and the layer "0".
DwgFile Base() {
    DwgFile f;
    f.Add(kModel, obj::BlockHeader(kModel, "*MODEL_SPACE"));
    f.Add(kPaper, obj::BlockHeader(kPaper, "*PAPER_SPACE"));
    f.Add(kLayer0, obj::Layer(kLayer0, "0", 7));
    return f;
}

// The reader knows a class object by dxfName, while number is the object type the drawing uses for
// it. The fields not set here keep the defaults of DwgClass, which the class test reads back as
// "ObjectDBX Classes" and 498.
DwgClass Class(uint32_t number, const std::string& dxfName) {
    DwgClass c;
    c.number = number;
    c.name = "AcDb" + dxfName;
    c.dxfName = dxfName;
    return c;
}

// A null block gives an empty list, so a missing block shows up as a failed size check and not as
// a crash. The pointers belong to the reader's records and must not be kept past the callback that
// receives the reader.
std::vector<ACADENTITY*> Entities(const ACADBLOCK* block) {
    std::vector<ACADENTITY*> out;
    for (ACADENTITY* e = block ? block->entities : nullptr; e; e = e->next)
        out.push_back(e);
    return out;
}

// The node of one object's bits, read.
template <class Node> struct NodeRead {
    // The order of these members matters. The bit reader points into bytes and at error, and the
    // node points at the bit reader, so destruction in reverse order takes the node down first.
    // For the same reason an instance has to stay where it was constructed.
    int32_t error = 0;
    std::string bytes;
    std::unique_ptr<TBITREADER> bits;
    std::unique_ptr<Node> node;
    int32_t result = 0;

    explicit NodeRead(const BitWriter& w) : bytes(w.Bytes()) {
        // The type and the handle are taken from the bits before the node is made, because they
        // open the object's data and Read continues right behind them. With either one left
        // unread, the fields that follow would be decoded from the wrong bit.
        bits = std::make_unique<TBITREADER>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                            int32_t(bytes.size()), &error);
        TNODE::HEADER header;
        header.dataLength = int32_t(bytes.size());
        header.type = int32_t(bits->BS());
        bits->H(header.handle);
        node = std::make_unique<Node>(header, bits.get());
        result = node->Read();
    }
};

// Tests that read whole drawings or nodes need the framework running. The writer and bit reader
// tests use plain TEST because they touch nothing but bits.
class DwgReader : public ::testing::Test {
protected:
    void SetUp() override { StartFramework(); }
    void TearDown() override { StopFramework(); }
};

} // namespace

TEST(DwgTestWriter, LaysOutTheBitCodesAsWorkedOutByHand) {
    // The strings follow from the codes by hand. TV "AB" is 01, 00000010, 01000001, 01000010,
    // which regroups into 40 90 50 and a last 10 padded with zeros to 80. A handle starts with its
    // code and its byte count as two nibbles, so code 5 with one byte 2A is 51 2A, and a value of
    // 0 takes no bytes at all.
    struct Case {
        const char* what;
        BitWriter bits;
        const char* hex;
    } cases[] = {
        // BB 3, then BB 2.
        {"BS 256, BS 0", BitWriter().BS(256).BS(0), "E0"},
        {"BL 0", BitWriter().BL(0), "80"},
        {"BD 1.0", BitWriter().BD(1.0), "40"},
        {"BD 0.0", BitWriter().BD(0.0), "80"},
        // 1.5 is 0x3FF8000000000000.
        {"RD 1.5", BitWriter().RD(1.5), "00 00 00 00 00 00 F8 3F"},
        // BB 1, RC 2, then 'A' and 'B' shifted by two bits.
        {"TV AB", BitWriter().TV("AB"), "40 90 50 80"},
        {"H code 5 value 0x2A", BitWriter().H(5, 0x2A), "51 2A"},
        {"H code 6", BitWriter().H(6, 0), "60"},
        {"H code 12 value 3", BitWriter().H(12, 3), "C1 03"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Hex(c.bits.Bytes()), c.hex) << c.what;
    // A modular short keeps 15 bits per little-endian word, with the high bit marking that another
    // follows. 0x8123 leaves 0x0123 in the first word, stored as 0x8123 with the mark, and 1 in
    // the second.
    EXPECT_EQ(Hex(MS(0x8123)), "23 81 01 00");
    // The last byte of a signed modular char has 6 value bits, with 0x40 as the sign, so -3 is
    // 0x40 + 3.
    EXPECT_EQ(Hex(SignedMC(-3)), "43");
    // 200 is 1 * 128 + 72. The low seven bits, 0x48, go first with the continuation bit 0x80,
    // giving C8, and then 01.
    EXPECT_EQ(Hex(MC(200)), "C8 01");

    // LINE 0x2A from (0, 0, 0) to (1, 1, 0) on layer 0x10: BS 19, H 0x2A, no extended data nor graphics,
    // RL 0, BB 0, BL 0, two flags, BS 256, BD 1.0, BS 0, the points as BD codes 2 and 1, thickness
    // 0, extrusion (0, 0, 1), H 5 0x10; 109 bits.
    BitWriter line = obj::Line(0x2A, {0, 0, 0}, {1, 1, 0}, kLayer0);
    // The count is checked apart from the bytes because padding hides small errors: 109 bits fill
    // 14 bytes with three zero bits to spare, so a field up to three zero bits too long would give
    // the same bytes.
    EXPECT_EQ(line.BitCount(), 109u);
    EXPECT_EQ(Hex(line.Bytes()), "44 C0 4A A0 00 00 00 01 1B 54 B5 4A 88 80");
}

TEST(DwgBitReader, ReadsEveryBitCode) {
    BitWriter w;
    // B and BB use three bits, so the whole-byte values from RC to RD all straddle byte
    // boundaries. The four BS values take the four different codes of a bit short: 0 and 256 have
    // codes of their own, 7 fits a byte and 0x1234 needs the full short.
    w.B(1).BB(2).RC(0xA5).RS(0x1234).RL(0x89ABCDEF).RD(-2.25).BS(0).BS(256).BS(7).BS(0x1234);
    w.BL(0).BL(9).BL(0x12345678).BD(1.0).BD(0.0).BD(3.5).RD2(1, 2).BD3(0, 1, 4).H(5, 0x2A).TV("Layer");
    const std::string bytes = w.Bytes();
    int32_t error = 0;
    TBITREADER r(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), &error);
    EXPECT_EQ(r.B(), 1u);
    EXPECT_EQ(r.BB(), 2u);
    EXPECT_EQ(r.RC(), 0xA5u);
    EXPECT_EQ(r.RS(), 0x1234u);
    EXPECT_EQ(r.RL(), 0x89ABCDEFu);
    EXPECT_EQ(r.RD(), -2.25);
    EXPECT_EQ(r.BS(), 0u);
    EXPECT_EQ(r.BS(), 256u);
    EXPECT_EQ(r.BS(), 7u);
    EXPECT_EQ(r.BS(), 0x1234u);
    EXPECT_EQ(r.BL(), 0u);
    EXPECT_EQ(r.BL(), 9u);
    EXPECT_EQ(r.BL(), 0x12345678u);
    EXPECT_EQ(r.BD(), 1.0);
    EXPECT_EQ(r.BD(), 0.0);
    EXPECT_EQ(r.BD(), 3.5);
    // RD2 and BD3 store floats although the file holds doubles. The values chosen are exact in
    // both, so plain equality works.
    float two[2], three[3];
    r.RD2(two);
    r.BD3(three);
    EXPECT_EQ(two[0], 1.0f);
    EXPECT_EQ(two[1], 2.0f);
    EXPECT_EQ(three[2], 4.0f);
    TBITREADER::HANDLE h;
    ASSERT_TRUE(r.H(h));
    EXPECT_EQ(h.Code(), 5);
    EXPECT_EQ(h.value, 0x2Au);
    // TV returns an array from new[] that the caller has to delete, and null when the text can't
    // be made.
    char* text = r.TV();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Layer");
    delete[] text;
    EXPECT_EQ(error, 0);
    // The padding, then the end of the data.
    r.Skip(r.BitsLeft());
    // Up to here error has stayed 0, with the whole data skipped. A read with no bits left returns
    // 0 and sets kExhausted, so a caller has to look at error to tell this zero from a stored one.
    EXPECT_EQ(r.RC(), 0u);
    EXPECT_EQ(error, TBITREADER::kExhausted);
}

TEST(DwgBitReader, FlagsBadCodesAndInvalidHandles) {
    // Code 3 is not valid for either type. Both reads return zero, but they report it differently:
    // BD as if the data had run out, BL with an error of its own.
    struct Case {
        const char* what;
        BitWriter bits;
        int32_t error;
    } cases[] = {{"BD code 3", BitWriter().BB(3).RC(0), TBITREADER::kExhausted},
                 {"BL code 3", BitWriter().BB(3).RC(0), TBITREADER::kBadBitLong}};
    for (const Case& c : cases) {
        const std::string bytes = c.bits.Bytes();
        int32_t error = 0;
        TBITREADER r(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), &error);
        // The expected error also picks which of the two reads the case is about, so another case
        // needs one of these two errors or a change here.
        if (c.error == TBITREADER::kBadBitLong)
            EXPECT_EQ(r.BL(), 0u);
        else
            EXPECT_EQ(r.BD(), 0.0);
        EXPECT_EQ(error, c.error) << c.what;
    }
    // A counter above 4 marks the handle invalid without a read error.
    const std::string bytes = BitWriter().RC(0x55).Bytes();
    int32_t error = 0;
    TBITREADER r(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), &error);
    TBITREADER::HANDLE h;
    // 0x55 splits into code 5 and counter 5, one more than the four bytes a handle value can take.
    // The false result and Valid are the sole signs of it, since error stays 0.
    EXPECT_FALSE(r.H(h));
    EXPECT_FALSE(h.Valid());
    EXPECT_EQ(error, 0);
    // A text longer than the data left is not made.
    const std::string shortText = BitWriter().BS(32767).RC('x').Bytes();
    // The text claims 32767 bytes. Its length takes 18 bits of the 4 bytes written, so 14 bits are
    // left, which is less than two characters.
    int32_t textError = 0;
    TBITREADER t(reinterpret_cast<const uint8_t*>(shortText.data()), int32_t(shortText.size()), &textError);
    EXPECT_EQ(t.TV(), nullptr);
    EXPECT_EQ(textError, TBITREADER::kExhausted);
}

TEST(DwgBitReader, RefillingReaderReturnsTheStreamToItsFirstUnconsumedByte) {
    // The pattern i & 0xFF makes a skipped or repeated byte visible in the loop below. 1200 bytes
    // leave plenty of unread data behind the 600 that are consumed.
    std::string bytes(1200, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i & 0xFF);
    BytesStream stream(bytes);
    E3_STREAM wrapper(&stream, false);
    {
        // With a buffer of 512 bytes the 600 reads need a second fill, which takes more from the
        // stream than the 88 bytes still wanted. The inner scope ends the reader before the
        // position is compared, so that it has handed back the surplus by then.
        int32_t error = 0;
        TBITREADER r(&wrapper, 512, &error);
        for (int i = 0; i < 600; ++i)
            EXPECT_EQ(r.RC(), uint32_t(i & 0xFF));
        EXPECT_EQ(r.bytesConsumed, 600u);
        EXPECT_EQ(error, 0);
    }
    EXPECT_EQ(wrapper.Tell(), 600);
}

TEST_F(DwgReader, ReadsLayersBlocksAndALineIntoTheModelAndConverts) {
    DwgFile f = Base();
    f.Add(0x11, obj::Layer(0x11, "Walls", 3));
    f.Add(0x2A, obj::Line(0x2A, {0, 0, 0}, {1, 1, 0}, 0x11));
    const DwgLayout layout = f.Build();
    // The checks run in a callback because the records live in the reader, which ReadDwg owns. A
    // failed ASSERT inside leaves the callback alone, and the checks after ReadDwg still run.
    DwgRead read = ReadDwg(layout.bytes, [](TDWG& r) {
        EXPECT_EQ(r.release, 14);
        // The three objects of Base, the second layer and the line.
        EXPECT_EQ(r.mapCount, 5);
        ASSERT_NE(r.modelSpace, nullptr);
        ASSERT_NE(r.paperSpace, nullptr);
        EXPECT_EQ(r.modelSpace->handle, kModel);
        ASSERT_EQ(r.layers->GetCount(), 2);
        auto* walls = static_cast<ACADLAYER*>(r.layers->At(1));
        EXPECT_STREQ(walls->name, "Walls");
        EXPECT_EQ(walls->color, 3);
        EXPECT_EQ(walls->handle, 0x11u);
        ASSERT_NE(r.FindEntry(0x11), nullptr);
        // The link between a map entry and its record goes both ways, and both directions are
        // checked.
        EXPECT_EQ(r.FindEntry(0x11)->record, walls);
        EXPECT_EQ(walls->mapEntry, r.FindEntry(0x11));
        auto entities = Entities(r.modelSpace);
        ASSERT_EQ(entities.size(), 1u);
        const ACADENTITY* line = entities[0];
        EXPECT_EQ(line->kind, kAcadLine);
        EXPECT_EQ(line->handle, 0x2Au);
        EXPECT_EQ(line->layer, walls);
        // The writer stores 256 unless told otherwise, which is AutoCAD's colour number for "by
        // layer". The reader keeps it as it is and doesn't replace it with the layer's 3.
        EXPECT_EQ(line->color, 256);
        EXPECT_EQ(line->line.end.x, 1.0f);
        EXPECT_EQ(line->line.extrusion.z, 1.0f);
        EXPECT_EQ(r.lastHandle, 0x2Au);
        EXPECT_EQ(r.lastType, 19);
    });
    EXPECT_EQ(read.result, 1);
    ASSERT_NE(read.scene->description, nullptr);
    EXPECT_STREQ(read.scene->description, "AutoCAD R14 DWG");
    // The empty model-space group and the layer's object.
    EXPECT_NE(read.Object("*MODEL_SPACE"), nullptr);
    TOBJ3D* walls = read.Object("Walls");
    ASSERT_NE(walls, nullptr);
    // A line becomes a polygon of two vertices, in an object named after its layer.
    EXPECT_EQ(walls->vertexCount, 2u);
    EXPECT_EQ(walls->polygonCount, 1u);
    WriteSeed("line.dwg", layout.bytes, "dwg");
}

TEST_F(DwgReader, ReleaseMarksSetTheDescriptionAndRefuseOtherReleases) {
    // A message of 0 marks a release that must read. Refused releases give 32 when newer than 14
    // and 31 when too old. The description is set in both cases, from the number in the mark
    // without its leading zero: AC1006 gives R6.
    struct Case {
        const char* mark;
        const char* description;
        int32_t message;
    } cases[] = {{"AC1012", "AutoCAD R12 DWG", 0},
                 {"AC1013", "AutoCAD R13 DWG", 0},
                 {"AC1015", "AutoCAD R15 DWG", 32},
                 {"AC1006", "AutoCAD R6 DWG", 31},
                 {"AC1009", "AutoCAD R9 DWG", 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        DwgFile f = Base();
        f.release = c.mark;
        // The text is cleared for each case, because one left over from the previous refusal could
        // satisfy the check below.
        SetReaderPathText(nullptr);
        DwgRead read = ReadDwg(f.Build().bytes, [](TDWG& r) {
            // A newer release is refused before the object map is read, so no entries have been
            // counted.
            if (r.release > 14) {
                EXPECT_EQ(r.mapCount, 0);
            }
        });
        ASSERT_NE(read.scene->description, nullptr);
        EXPECT_STREQ(read.scene->description, c.description);
        EXPECT_EQ(read.read, c.message == 0 ? 1 : 0);
        if (c.message) {
            ASSERT_NE(ReaderPathText(), nullptr);
            EXPECT_STREQ(ReaderPathText(), FrameworkServices()->GetMessageText(0, c.message));
        }
        WriteSeed(std::string(c.mark) + ".dwg", f.Build().bytes, "dwg");
    }
}

TEST_F(DwgReader, WrongMarksFailWithoutTouchingTheScene) {
    // Each mark has a lower-case prefix or something other than a digit in its number. Unlike a
    // release that is refused, such a mark leaves no description.
    for (const char* mark : {"ac1014", "AC20X4", "AC101X", "AC1 14"}) {
        DwgFile f = Base();
        f.release = mark;
        DwgRead read = ReadDwg(f.Build().bytes);
        EXPECT_EQ(read.read, 0) << mark;
        EXPECT_EQ(read.scene->description, nullptr) << mark;
    }
    // Four bytes are fewer than the six of a release mark, so the file ends inside it.
    EXPECT_EQ(ReadDwg("AC10").read, 0);
}

TEST_F(DwgReader, ReadsClassesAndTheClassObjectsTheyName) {
    DwgFile f = Base();
    // Types from 500 up mean nothing by themselves. 501 is a polyline here because the second
    // class says so, while other tests give LWPOLYLINE the number 500.
    f.classes = {Class(500, "DICTIONARYVAR"), Class(501, "LWPOLYLINE")};
    f.Add(0x30, obj::LwPolyline(501, 0x30, {{0, 0, 0}, {2, 0, 1}, {2, 2, 0}}, true, kLayer0, 1.5));
    f.Add(0x31, obj::LwPolyline(501, 0x31, {{5, 5, 0}}, false, kLayer0));
    // Type 500 has a class without a node; 600 has no class.
    f.Add(0x32, obj::Entity(500, 0x32));
    f.Add(0x33, obj::Entity(600, 0x33));
    DwgRead read = ReadDwg(f.Build().bytes, [](TDWG& r) {
        ASSERT_NE(r.classes, nullptr);
        ASSERT_EQ(r.classes->GetCount(), 2);
        auto* c = static_cast<ACADCLASS*>(r.classes->At(1));
        EXPECT_EQ(c->number, 501);
        EXPECT_STREQ(c->recordName, "LWPOLYLINE");
        EXPECT_STREQ(c->className, "AcDbLWPOLYLINE");
        EXPECT_STREQ(c->applicationName, "ObjectDBX Classes");
        EXPECT_EQ(c->itemClassId, 498);
        auto entities = Entities(r.modelSpace);
        // The one-point polyline builds nothing.
        ASSERT_EQ(entities.size(), 1u);
        const ACADLWPOLYLINE& d = entities[0]->lwpolyline;
        EXPECT_EQ(entities[0]->kind, kAcadLwPolyline);
        EXPECT_EQ(d.count, 3);
        // Both bits of 0x208 have to be set. The mask leaves the other flags open.
        EXPECT_EQ(d.flags & 0x208, 0x208);
        EXPECT_EQ(d.elevation, 1.5f);
        ASSERT_NE(d.points, nullptr);
        EXPECT_EQ(d.points->next->x, 2.0f);
        EXPECT_EQ(d.points->next->bulge, 1.0f);
    });
    EXPECT_EQ(read.result, 1);
}

TEST_F(DwgReader, AClassSectionOfSizeZeroIsAcceptedWithoutItsEndSentinel) {
    DwgFile f = Base();
    f.Add(0x2A, obj::Line(0x2A, {0, 0, 0}, {1, 1, 0}, kLayer0));
    DwgLayout layout = f.Build();
    // No classes: the size is 0; the end sentinel after it is broken.
    layout.bytes[layout.classOffset + 20 + 2] ^= 0x55;
    // The size of 0 ends the work on the section, so the broken byte after it goes unnoticed.
    EXPECT_EQ(ReadDwg(layout.bytes).result, 1);
    // With classes the broken sentinel fails the read.
    f.classes = {Class(500, "LWPOLYLINE")};
    layout = f.Build();
    // The section is a start sentinel of 16 bytes, a size of 4, the class data, 2 more bytes and
    // the end sentinel. So end is the first byte of that sentinel, and end + 15 its last.
    const size_t end = layout.classOffset + 20 + DwgFile::ClassData(f.classes).size() + 2;
    // The unbroken file has to read first. Then the failure below can come from nothing but the
    // one flipped bit.
    EXPECT_EQ(ReadDwg(layout.bytes).result, 1);
    layout.bytes[end + 15] ^= 0x01;
    EXPECT_EQ(ReadDwg(layout.bytes).read, 0);
}

TEST_F(DwgReader, MapSectionsRestartTheirSums) {
    DwgFile f = Base();
    // Twelve entries, three from Base and nine lines, make three sections of four.
    f.entriesPerSection = 4;
    for (uint32_t i = 0; i < 9; ++i)
        f.Add(0x100 + i, obj::Line(0x100 + i, {double(i), 0, 0}, {double(i), 1, 0}, kLayer0));
    const DwgLayout layout = f.Build();
    // The first entry of the second section gives its handle and location in full.
    const std::string second = MC(0x101) + SignedMC(int64_t(layout.objectOffsets[4]));
    EXPECT_NE(layout.bytes.find(second, layout.mapOffset), std::string::npos);
    DwgRead read = ReadDwg(layout.bytes, [](TDWG& r) {
        EXPECT_EQ(r.mapCount, 12);
        for (uint32_t i = 0; i < 9; ++i) {
            DWGMAPENTRY* e = r.FindEntry(0x100 + i);
            ASSERT_NE(e, nullptr);
            ASSERT_NE(e->record, nullptr);
            // Each line starts at its own x, so a location summed wrongly would show as the line
            // of another handle.
            EXPECT_EQ(static_cast<ACADENTITY*>(e->record)->line.start.x, float(i));
        }
    });
    EXPECT_EQ(read.result, 1);
    WriteSeed("sections.dwg", layout.bytes, "dwg");
}

TEST_F(DwgReader, ResolvesReferencesByCode) {
    DwgFile f = Base();
    f.Add(0x2B, obj::Layer(0x2B, "Next", 1));
    f.Add(0x27, obj::Layer(0x27, "Back", 2));
    // Own handle 0x2A with code 6 (the next handle); 0x2A with code 12 and value 3 gives 0x27.
    BitWriter next = obj::Line(0x2A, {0, 0, 0}, {1, 0, 0}, 0);
    // A layer argument of 0 leaves the reference out of the line, and the handle appended here
    // takes its place. Code 6 has no value bytes: 0x2A + 1 is 0x2B.
    next.H(6, 0);
    BitWriter back = obj::Line(0x2A, {0, 0, 0}, {2, 0, 0}, 0);
    back.H(12, 3);
    BitWriter plus = obj::Line(0x25, {0, 0, 0}, {3, 0, 0}, 0);
    // Code 10 adds its value to the object's own handle: 0x25 + 6 is 0x2B.
    plus.H(10, 6);
    f.Add(0x2A, next);
    // The map lists this object as 0x29 while its own bits say 0x2A. The layer expected is 0x2A -
    // 3 = 0x27, so the handle in the bits is the base of the sum; from the map's handle it would
    // be 0x26, which doesn't exist.
    f.Add(0x29, back);
    f.Add(0x25, plus);
    DwgRead read = ReadDwg(f.Build().bytes, [](TDWG& r) {
        auto entities = Entities(r.modelSpace);
        ASSERT_EQ(entities.size(), 3u);
        ASSERT_NE(entities[0]->layer, nullptr);
        EXPECT_STREQ(entities[0]->layer->name, "Next");
        ASSERT_NE(entities[1]->layer, nullptr);
        EXPECT_STREQ(entities[1]->layer->name, "Back");
        ASSERT_NE(entities[2]->layer, nullptr);
        EXPECT_STREQ(entities[2]->layer->name, "Next");
        EXPECT_EQ(entities[0]->refCount, 1);
    });
    EXPECT_EQ(read.result, 1);
}

TEST_F(DwgReader, EntitiesOnOffLayersAreReadButPlacedInNoBlock) {
    DwgFile f = Base();
    f.Add(0x11, obj::Layer(0x11, "Off", 3, false, true));
    f.Add(0x2A, obj::Line(0x2A, {0, 0, 0}, {1, 1, 0}, 0x11));
    DwgRead read = ReadDwg(f.Build().bytes, [](TDWG& r) {
        ASSERT_NE(r.FindEntry(0x2A), nullptr);
        // The record is still made and linked to its map entry. The layer matters when entities
        // are placed, which is why the block stays empty and no object for the layer appears after
        // conversion.
        EXPECT_NE(r.FindEntry(0x2A)->record, nullptr);
        EXPECT_EQ(r.modelSpace->entityCount, 0);
    });
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.Object("Off"), nullptr);
}

TEST_F(DwgReader, RegionsSolidsAndBodiesAreCounted) {
    DwgFile f = Base();
    // Type 38 comes twice with the same handle, 0x66, and both objects count towards the 4.
    for (uint32_t type : {37u, 38u, 39u, 38u})
        f.Add(0x40 + type, obj::Entity(type, 0x40 + type));
    DwgRead read = ReadDwg(f.Build().bytes);
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.skippedSolids, 4);
}

TEST_F(DwgReader, ATwoDimensionalVertexWithANegativeStartWidthHasBothWidths) {
    // The node is read on its own, without a drawing around it. A negative start width of -2
    // stands for 2 at both ends and no end width is stored.
    NodeRead<TNODE_VERTEX2D> v(obj::Vertex2D(0x50, {1, 2, 0}, 0.5, -2));
    ASSERT_EQ(v.result, 1);
    EXPECT_EQ(v.node->startWidth, 2.0f);
    EXPECT_EQ(v.node->endWidth, 2.0f);
    // No end width was read: the bulge follows the start width.
    EXPECT_EQ(v.node->bulge, 0.5f);
    // With a positive start width the end width is stored separately and the bulge comes after it.
    // Reading the wrong number of widths would put a width where the bulge belongs.
    NodeRead<TNODE_VERTEX2D> w(obj::Vertex2D(0x50, {1, 2, 0}, 0.25, 1, 3));
    EXPECT_EQ(w.node->endWidth, 3.0f);
    EXPECT_EQ(w.node->bulge, 0.25f);
}

TEST_F(DwgReader, PolylinesReadTheirVerticesUpToTheSequenceEnd) {
    DwgFile f = Base();
    // A polyline owns the vertices that follow it in the file up to its sequence end, so the order
    // of these Add calls is part of the drawing.
    f.Add(0x60, obj::Polyline2D(0x60, 1, 0.5, 0, {0, 0, 1}, kLayer0, 5));
    f.Add(0x61, obj::Vertex2D(0x61, {0, 0, 0}, 0.5));
    f.Add(0x62, obj::Vertex2D(0x62, {4, 0, 0}, 0));
    f.Add(0x63, obj::Vertex2D(0x63, {4, 3, 0}, -1, -2));
    f.Add(0x64, obj::Seqend(0x64, kLayer0));
    f.Add(0x70, obj::Polyline3D(0x70, true, kLayer0));
    f.Add(0x71, obj::Vertex3D(11, 0x71, {0, 0, 0}));
    f.Add(0x72, obj::Vertex3D(11, 0x72, {1, 0, 1}));
    f.Add(0x73, obj::Seqend(0x73, kLayer0));
    f.Add(0x80, obj::Mesh(0x80, 16 | 1, 2, 2, kLayer0));
    // The four vertices of a 2 by 2 mesh: (0, 0), (1, 0), (0, 1) and (1, 1).
    for (uint32_t i = 0; i < 4; ++i)
        f.Add(0x81 + i, obj::Vertex3D(12, 0x81 + i, {double(i % 2), double(i / 2), 0}));
    f.Add(0x85, obj::Seqend(0x85, kLayer0));
    const DwgLayout layout = f.Build();
    DwgRead read = ReadDwg(layout.bytes, [](TDWG& r) {
        auto entities = Entities(r.modelSpace);
        // Fifteen objects were added to Base, and three entities come out of them.
        ASSERT_EQ(entities.size(), 3u);
        const ACADPOLYLINE& p = entities[0]->polyline;
        EXPECT_EQ(entities[0]->kind, kAcadPolyline);
        EXPECT_EQ(entities[0]->color, 5);
        EXPECT_EQ(p.vertexCount, 3);
        EXPECT_EQ(p.closed, 1);
        EXPECT_EQ(p.planar, 1);
        EXPECT_EQ(p.elevation, 0.5f);
        EXPECT_EQ(p.vertices->bulge, 0.5f);
        // The third vertex has a negative width, so its bulge is right only if no end width was
        // read before it.
        EXPECT_EQ(p.vertices->next->next->bulge, -1.0f);
        const ACADPOLYLINE& q = entities[1]->polyline;
        EXPECT_EQ(q.vertexCount, 2);
        EXPECT_EQ(q.closed, 1);
        EXPECT_EQ(q.planar, 0);
        EXPECT_EQ(entities[2]->kind, kAcadMesh);
        EXPECT_EQ(entities[2]->mesh.vertexCount, 4);
        EXPECT_EQ(entities[2]->mesh.flags, 17);
        // Vertices and sequence ends build nothing of their own.
        EXPECT_EQ(r.FindEntry(0x61)->record, nullptr);
    });
    EXPECT_EQ(read.result, 1);
    WriteSeed("polylines.dwg", layout.bytes, "dwg");
}

TEST_F(DwgReader, PolyfaceMeshesCheckTheirCountsAndSplitQuads) {
    // A header count of 4 agrees with the vertices present, 0 is accepted as not given, and 5
    // contradicts them, so nothing is built. The face count in the header is 0 throughout,
    // although two face records follow.
    for (uint32_t headerVertices : {4u, 0u, 5u}) {
        SCOPED_TRACE(headerVertices);
        DwgFile f = Base();
        f.Add(0x90, obj::Polyface(0x90, headerVertices, 0, kLayer0));
        for (uint32_t i = 0; i < 4; ++i)
            f.Add(0x91 + i, obj::Vertex3D(13, 0x91 + i, {double(i % 2), double(i / 2), 0}, 64 | 128));
        // Face records number vertices from 1, and a fourth index of 0 makes the face a triangle.
        f.Add(0x95, obj::FaceRecord(0x95, 1, 2, 3, 0));
        f.Add(0x96, obj::FaceRecord(0x96, 1, 2, 3, 4));
        f.Add(0x97, obj::Seqend(0x97, kLayer0));
        DwgRead read = ReadDwg(f.Build().bytes, [&](TDWG& r) {
            auto entities = Entities(r.modelSpace);
            if (headerVertices == 5) {
                EXPECT_TRUE(entities.empty());
                // This leaves the callback alone. The read itself still has to succeed, as checked
                // at the end of the loop.
                return;
            }
            ASSERT_EQ(entities.size(), 1u);
            const ACADPOLYFACE& p = entities[0]->polyface;
            EXPECT_EQ(p.vertexCount, 4);
            ASSERT_EQ(p.faceCount, 3);
            const ACADPFACEITEM* face = p.faces;
            // The indices now count from 0. The triangle comes first, then the quad 1 2 3 4 cut
            // along its diagonal into 0 1 2 and 2 3 0.
            const int32_t expected[3][3] = {{0, 1, 2}, {0, 1, 2}, {2, 3, 0}};
            for (const auto& e : expected) {
                ASSERT_NE(face, nullptr);
                EXPECT_EQ(face->index[0], e[0]);
                EXPECT_EQ(face->index[1], e[1]);
                EXPECT_EQ(face->index[2], e[2]);
                face = face->next;
            }
        });
        EXPECT_EQ(read.result, 1);
    }
}

TEST_F(DwgReader, APolylineWithoutSequenceEndBuildsNothingAndTheWalkGoesOn) {
    DwgFile f = Base();
    f.Add(0x70, obj::Polyline3D(0x70, false, kLayer0));
    f.Add(0x71, obj::Vertex3D(11, 0x71, {0, 0, 0}));
    f.Add(0x72, obj::Vertex3D(11, 0x72, {1, 0, 1}));
    // This line stands where the sequence end should be. It ends the polyline's search for
    // vertices and must still be read as an entity of its own.
    f.Add(0x73, obj::Line(0x73, {0, 0, 0}, {1, 1, 1}, kLayer0));
    const DwgLayout layout = f.Build();
    DwgRead read = ReadDwg(layout.bytes, [](TDWG& r) {
        auto entities = Entities(r.modelSpace);
        ASSERT_EQ(entities.size(), 1u);
        EXPECT_EQ(entities[0]->kind, kAcadLine);
    });
    EXPECT_EQ(read.result, 1);
    WriteSeed("no_seqend.dwg", layout.bytes, "dwg");
}

TEST_F(DwgReader, InsertsFindTheirBlocksAndEntitiesTheirOwners) {
    DwgFile f = Base();
    f.Add(0x11, obj::Layer(0x11, "INS", 3));
    f.Add(0x40, obj::BlockHeader(0x40, "B1", 1, 0, 0));
    f.Add(0x41, obj::Line(0x41, {0, 0, 0}, {1, 2, 0}, kLayer0, 0x40, 7));
    obj::InsertData d;
    d.position = {10, 0, 0};
    d.rotation = 0.5;
    f.Add(0x50, obj::Insert(0x50, d, 0x40, 0x11));
    obj::InsertData grid;
    grid.position = {20, 20, 0};
    grid.columns = 3;
    grid.rows = 2;
    grid.columnSpacing = 4;
    grid.rowSpacing = 3;
    f.Add(0x51, obj::Insert(0x51, grid, 0x40, 0x11));
    const DwgLayout layout = f.Build();
    DwgRead read = ReadDwg(layout.bytes, [](TDWG& r) {
        ACADBLOCK* b1 = r.FindBlock("B1");
        ASSERT_NE(b1, nullptr);
        EXPECT_EQ(b1->basePoint.x, 1.0f);
        EXPECT_EQ(Entities(b1).size(), 1u);
        // Inserts don't appear among the entities of a block. They hang on a list of the reader's
        // own and name the block they stand in as ownerBlock.
        EXPECT_TRUE(Entities(r.modelSpace).empty());
        int inserts = 0;
        for (ACADINSERT* i = r.inserts; i; i = i->nextInsert, ++inserts) {
            EXPECT_EQ(i->block, b1);
            EXPECT_EQ(i->ownerBlock, r.modelSpace);
            ASSERT_NE(i->layer, nullptr);
            EXPECT_STREQ(i->layer->name, "INS");
        }
        EXPECT_EQ(inserts, 2);
        // The head of the list is the insert added last, the grid of 3 by 2.
        EXPECT_EQ(r.inserts->columns, 3);
        EXPECT_EQ(r.inserts->rows, 2);
        EXPECT_EQ(r.inserts->columnSpacing, 4.0f);
    });
    EXPECT_EQ(read.result, 1);
    // One plus six copies of the line, with the insert layer's colour.
    TOBJ3D* layer0 = read.Object("0");
    ASSERT_NE(layer0, nullptr);
    // The plain insert draws the line once and the grid 3 * 2 = 6 times. The copies land in the
    // object of the line's layer "0", not in that of the layer of the inserts.
    EXPECT_EQ(layer0->polygonCount, 7u);
    ASSERT_NE(layer0->polygons[0].data.material, nullptr);
    EXPECT_STREQ(layer0->polygons[0].data.material->GetName(), "ACAD #3 Color");
    WriteSeed("inserts.dwg", layout.bytes, "dwg");
}

TEST_F(DwgReader, ADrawingWithoutModelSpaceIsNotConverted) {
    DwgFile f;
    f.Add(kLayer0, obj::Layer(kLayer0, "0", 7));
    f.Add(0x2A, obj::Line(0x2A, {0, 0, 0}, {1, 1, 0}, kLayer0));
    DwgRead read = ReadDwg(f.Build().bytes);
    // Reading and placing have separate results: the file is well formed, so the read succeeds,
    // and the missing model space stops the step after it.
    EXPECT_EQ(read.read, 1);
    EXPECT_EQ(read.placed, 0);
    EXPECT_EQ(read.ObjectCount(), 0);
}

TEST_F(DwgReader, TheReaderEntryReadsThroughTheRegistry) {
    DwgFile f = Base();
    f.Add(0x2A, obj::Line(0x2A, {0, 0, 0}, {1, 1, 0}, kLayer0));
    const std::string bytes = f.Build().bytes;
    BytesStream stream(bytes);
    E3_STREAM wrapper(&stream, false);
    // The pointer is cast to its base class before it becomes an integer, since the entry gets
    // back a bare address and a base may lie at another address than the whole object. The same
    // stream is then read below, so identifying it must leave it usable.
    EXPECT_EQ(
        AutocadPluginEntry(kE3Identify, reinterpret_cast<intptr_t>(static_cast<e3_STREAM*>(&wrapper)), 0),
        AutocadTypeId(0));
    TSCENE3D scene;
    EXPECT_EQ(ReadDwgFile(&wrapper, &scene, 0, 1), 1);
    EXPECT_EQ(scene.objects->count, 2);
    EXPECT_EQ(ReadDwgFile(&wrapper, &scene, 0, 4), 0);
}

TEST_F(DwgReader, ALogSinkListsTheNodes) {
    struct Sink : TDWGLOG {
        std::vector<std::string>* lines;
        void WriteLine(const char* text) override { lines->push_back(text); }
    };
    // Declared ahead of the reader, the list outlives it, and the sink's pointer stays valid for
    // as long as the reader might write.
    std::vector<std::string> lines;
    DwgFile f = Base();
    f.Add(0x2A, obj::Line(0x2A, {0, 0, 0}, {1, 1, 0}, kLayer0));
    BytesStream stream(f.Build().bytes);
    E3_STREAM wrapper(&stream, false);
    TSCENE3D scene;
    TDWG reader(&wrapper, &scene);
    auto* sink = new Sink;
    sink->lines = &lines;
    // The sink has to be in place before ReadDrawing. That is why this test builds the reader
    // itself and doesn't go through ReadDwg.
    reader.logSink = sink;
    ASSERT_EQ(reader.ReadDrawing(), 1);
    bool found = false;
    for (const std::string& l : lines)
        found = found || l.find("LINE 0 0 0 to 1 1 0") != std::string::npos;
    EXPECT_TRUE(found);
    // rfind from position 0 finds the text at the very start or not at all, so this is a test for
    // a prefix.
    EXPECT_EQ(lines.front().rfind("BLOCK_HEADER handle 1F", 0), 0u);
}

namespace {

// A file whose map is replaced by the given bytes (the map lies at the end of the written file).
std::string WithMap(const DwgLayout& layout, const std::string& map) {
    // Everything from the map on is dropped, so the given bytes are the last of the file and a
    // size beyond them runs past its end.
    return layout.bytes.substr(0, layout.mapOffset) + map;
}

// The bytes are overwritten in place, so the file keeps its length and the offsets in the layout
// stay true.
std::string Patched(std::string bytes, size_t at, const std::string& with) {
    bytes.replace(at, with.size(), with);
    return bytes;
}

// Entities of a class type, with the class section naming it.
BitWriter ClassEntity(uint32_t handle) {
    // The type has a meaning only in a drawing whose class list gives 500 a name, as the test
    // below does with LWPOLYLINE.
    return obj::Entity(500, handle);
}

} // namespace

TEST_F(DwgReader, HostileFilesFailOrLoseOnlyTheBrokenObject) {
    DwgFile f = Base();
    f.classes = {Class(500, "LWPOLYLINE"), Class(501, "MLINESTYLE"), Class(502, "IMAGE")};
    // This line is the control. Whenever the read as a whole succeeds, it must still be found and
    // converted, whatever happened to the object next to it.
    f.Add(0x2A, obj::Line(0x2A, {0, 0, 0}, {1, 1, 0}, kLayer0));
    const DwgLayout good = f.Build();

    auto withObject = [&](const BitWriter& bad) {
        // Working on a copy keeps f unchanged, so a case can't affect those built after it.
        DwgFile g = f;
        g.Add(0x2B, bad);
        return g.Build().bytes;
    };
    // The length of a second line replaced.
    auto withLength = [&](const std::string& length) {
        DwgFile g = f;
        g.Add(0x2B, obj::Line(0x2B, {0, 0, 0}, {2, 2, 0}, kLayer0));
        DwgLayout layout = g.Build();
        return Patched(layout.bytes, layout.objectOffsets.back(), length);
    };
    BitWriter hugeLw = ClassEntity(0x2B);
    // The count follows the flags. 0x80000000 is negative as a signed 32-bit number, so a check
    // against an upper limit alone would let it pass.
    hugeLw.BS(0).BL(0x80000000u);
    BitWriter mline = obj::Entity(47, 0x2B);
    // The fields up to the vertex count are valid, so the reader does get to the 65535, behind
    // which there are just 30 zero bytes.
    mline.BD(1).RC(0).BD3(0, 0, 0).BD3(0, 0, 1).BS(0).RC(2).BS(65535);
    for (int i = 0; i < 30; ++i)
        mline.RC(0);
    BitWriter image = obj::Entity(502, 0x2B);
    image.BL(0).BD3(0, 0, 0).BD3(1, 0, 0).BD3(0, 1, 0).RD2(8, 8).BS(0).B(0).RC(50).RC(50).RC(0).BS(2).BL(
        0x7FFFFFFF);
    BitWriter longText = obj::Table(51, 0x2B);
    longText.BS(32767).RC('a').RC('b');
    BitWriter badDouble = obj::Entity(19, 0x2B);
    // The bad code stands where the first coordinate is expected.
    badDouble.BB(3).BD(0).BD(0);
    BitWriter graphics;
    // The flag says that graphics follow and gives their size in bytes. Converted to bits,
    // 0x7FFFFFF0 * 8 no longer fits in 32 bits.
    graphics.BS(19).H(0, 0x2B).BS(0).B(1).RL(0x7FFFFFF0);
    BitWriter extended;
    // 0x7000 bytes of extended data are announced, with nothing but a handle after the number.
    extended.BS(19).H(0, 0x2B).BS(0x7000).H(5, 0x12);
    BitWriter invalid;
    // Read as bits, 11 is the short 256 for the type, and the handle after it has a counter of 15,
    // far above the limit of 4.
    for (int i = 0; i < 16; ++i)
        invalid.RC(0xFF);
    BitWriter invalidReferences = obj::Line(0x2B, {0, 0, 0}, {2, 2, 0}, 0);
    // Both bytes read as handles with a counter of 15. Bad references cost the line its layer but
    // not its existence, so the table expects no failed object here.
    invalidReferences.RC(0xFF).RC(0xFF);

    std::string tenContinuations(10, char(0x80));
    tenContinuations += '\x01';
    // The size of a map section is stored high byte first and counts its own two bytes, so 11
    // bytes of data give 13. Two more bytes close the section, and an empty one of size 2 ends the
    // map. The strings are built with explicit lengths because their zero bytes would cut them
    // short.
    const std::string badMC = std::string("\x00", 1) + char(tenContinuations.size() + 2) + tenContinuations +
                              std::string("\0\0\0\x02\0\0", 6);

    // Measured from the lowest handle, 0x10, this drawing spans 0xFFFFFE and must be accepted. The
    // next one spans 0xFFFFFF, one more, and must be refused.
    DwgFile wide = f;
    wide.Add(0x10 + 0xFFFFFE, obj::Line(0x10 + 0xFFFFFE, {0, 0, 0}, {3, 3, 0}, kLayer0));
    DwgFile tooWide = f;
    tooWide.Add(0x10 + 0xFFFFFF, obj::Line(0x10 + 0xFFFFFF, {0, 0, 0}, {3, 3, 0}, kLayer0));

    // read is the result for the whole file and failed the number of objects lost. Damage to the
    // header, classes or map ends the read before an object can fail; damage inside an object
    // costs that object alone.
    struct Case {
        const char* what;
        std::string bytes;
        int32_t read;
        int32_t failed;
    } cases[] = {
        {"a wrong mark", Patched(good.bytes, 0, "XC"), 0, 0},
        {"a lower-case mark", Patched(good.bytes, 0, "ac"), 0, 0},
        {"release bytes that are not digits", Patched(good.bytes, 4, "1a"), 0, 0},
        {"a locator count of 2^32 - 1", Patched(good.bytes, 21, "\xFF\xFF\xFF\xFF"), 0, 0},
        {"a class start sentinel wrong by one byte",
         Patched(good.bytes, good.classOffset + 7, std::string(1, char(kClassStart[7] ^ 1))), 0, 0},
        {"a class size past the end", Patched(good.bytes, good.classOffset + 16, Little32(0x7FFFFFF0)), 0, 0},
        {"a map section of size 0", WithMap(good, std::string("\0\0", 2)), 0, 0},
        {"a map section of size 1", WithMap(good, std::string("\0\x01\0\0", 4)), 0, 0},
        {"a map section of size 65535 past the end", WithMap(good, std::string("\xFF\xFF\x01\x02", 4)), 0, 0},
        {"a first map section of size 2", WithMap(good, std::string("\0\x02\0\0", 4)), 0, 0},
        {"an MC of ten continuation bytes", WithMap(good, badMC), 0, 0},
        {"a handle range of 0xFFFFFF", tooWide.Build().bytes, 0, 0},
        {"a handle range of 0xFFFFFE", wide.Build().bytes, 1, 0},
        {"an object length past the end", withLength(MS(0x7FFF)), 1, 1},
        {"an object length of three words", withLength(std::string("\xFF\xFF\xFF\xFF", 4)),
         1, 1},
        {"a type of 600 with three classes", withObject(obj::Entity(600, 0x2B)), 1, 0},
        {"an LWPOLYLINE claiming 2^31 points", withObject(hugeLw), 1, 1},
        {"an MLINE of 65535 vertices in 40 bytes", withObject(mline), 1, 1},
        {"an IMAGE with a huge clip count", withObject(image), 1, 1},
        {"a TV of length 32767 in a short object", withObject(longText), 1, 1},
        {"a BD of code 3", withObject(badDouble), 1, 1},
        {"graphics larger than the object", withObject(graphics), 1, 1},
        {"extended data larger than the object", withObject(extended), 1, 1},
        {"an object of invalid handles only", withObject(invalid), 1, 1},
        {"references that are invalid", withObject(invalidReferences), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t size = int64_t(c.bytes.size());
        DwgRead read = ReadDwg(c.bytes, [&](TDWG& r) {
            // Nothing the reader holds grows beyond a small multiple of the file.
            EXPECT_LE(int64_t(r.objectBuffer.size()), size);
            // The index must grow with the number of entries and not with the range of their
            // handles. The wide case has five entries spread over some 16.7 million handles.
            EXPECT_LE(int64_t(r.handleIndex.size()),
                      TDWG::kSparseFactor * r.mapCount + TDWG::kSparseSlack + 1);
            // A locator takes 9 bytes in the file, so the number held can't exceed what the file
            // has room for, whatever its count says.
            EXPECT_LE(int64_t(r.locators.size()) * 9, size);
            if (c.read) {
                EXPECT_NE(r.FindEntry(0x2A), nullptr);
            }
        });
        EXPECT_EQ(read.read, c.read);
        EXPECT_EQ(read.failedObjects, c.failed);
        if (c.read) {
            EXPECT_NE(read.Object("0"), nullptr);
        }
        WriteSeed(std::string("hostile_") + std::to_string(&c - cases) + ".dwg", c.bytes, "dwg");
    }
}

TEST_F(DwgReader, AnObjectWhoseLengthTakesTwoWordsReads) {
    DwgFile f = Base();
    f.classes = {Class(500, "LWPOLYLINE")};
    std::vector<obj::Pt2> points;
    // At 16 bytes for the two doubles of a point, 3000 points need 48000 bytes, more than the
    // 32767 that one length word can hold.
    for (int i = 0; i < 3000; ++i)
        points.push_back({double(i), double(i % 7), 0});
    f.Add(0x30, obj::LwPolyline(500, 0x30, points, false, kLayer0));
    const DwgLayout layout = f.Build();
    // The last object added is the polyline, and its length starts here. Words are stored low byte
    // first, so the continuation bit is in the byte at + 1.
    const size_t at = layout.objectOffsets.back();
    // The length word has its high bit set, and a second word follows.
    EXPECT_TRUE(uint8_t(layout.bytes[at + 1]) & 0x80);
    DwgRead read = ReadDwg(layout.bytes, [](TDWG& r) {
        EXPECT_GE(r.lastLength, 0x8000);
        auto entities = Entities(r.modelSpace);
        ASSERT_EQ(entities.size(), 1u);
        EXPECT_EQ(entities[0]->lwpolyline.count, 3000);
    });
    EXPECT_EQ(read.result, 1);
    ASSERT_NE(read.Object("0"), nullptr);
    // An open polyline of 3000 points has 2999 segments, and each becomes a polygon.
    EXPECT_EQ(read.Object("0")->polygonCount, 2999u);
}
