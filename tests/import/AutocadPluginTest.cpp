// The AutoCAD reader plug-in's entry: its answers by command, its three file types in the registry and
// the identification of drawings by their first bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "import/framework/E3Services.h"
#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"
#include "import/plugins/autocad/AutocadPlugin.h"
#include "tests/import/AutocadTestSupport.h"
#include "tests/import/FrameworkTestFiles.h"

using namespace autocadtest;

namespace {

// Calls the plug-in's entry and its three readers directly and looks their types up in the
// registry. The fixture starts the framework before each test and stops it afterwards, and that
// start alone puts the types in the registry. Identify places bytes in an in-memory stream and
// hands it to the entry, which answers a type id or 0. AutocadTypeId turns the index used in the
// test tables, 0 to 2, into such an id.
class AutocadPlugin : public ::testing::Test {
protected:
    void SetUp() override { StartFramework(); }
    void TearDown() override { StopFramework(); }

    static intptr_t Identify(const std::string& bytes) {
        BytesStream stream(bytes);
        E3_STREAM wrapper(&stream, false);
        // The entry receives a plain integer, so the pointer is converted to its e3_STREAM base
        // first; a cast back from the integer could not adjust it.
        return AutocadPluginEntry(kE3Identify, reinterpret_cast<intptr_t>(static_cast<e3_STREAM*>(&wrapper)),
                                  0);
    }
};

} // namespace

TEST_F(AutocadPlugin, RegistersDrawingDxfAndBinaryDxfWithTheirReaders) {
    struct Case {
        const char* extension;
        const char* description;
        int32_t flags;
        E3_READER reader;
        int which;
    } cases[] = {{"dwg", "AutoCAD drawing", 0x1019, ReadDwgFile, 0},
                 {"DXF", "AutoCAD DXF", 0x3029, ReadDxfFile, 1},
                 {"dxb", "AutoCAD Binary DXF", 0x1009, ReadDxbFile, 2}};
    for (const Case& c : cases) {
        int32_t id = FindTypeByExtension(c.extension);
        ASSERT_NE(id, 0) << c.extension;
        EXPECT_EQ(id, AutocadTypeId(c.which));
        TFileType* type = FindTypeById(id);
        EXPECT_STREQ(type->description, c.description);
        EXPECT_EQ(type->flags, c.flags);
        EXPECT_EQ(type->reader, c.reader);
        EXPECT_EQ(type->readerData, 0);
    }
    // Without a stream every reader answers 0, as it does for other commands.
    EXPECT_EQ(ReadDwgFile(nullptr, nullptr, 0, 1), 0);
    EXPECT_EQ(ReadDxfFile(nullptr, nullptr, 0, 4), 0);
    EXPECT_EQ(ReadDxbFile(nullptr, nullptr, 0, 4), 0);
}

TEST_F(AutocadPlugin, AnswersVersionNameAndNothingElse) {
    EXPECT_EQ(AutocadPluginEntry(kE3Version, 0, 0), 112);
    char text[16];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(AutocadPluginEntry(kE3VersionText, reinterpret_cast<intptr_t>(text), 0), 1);
    // Ten bytes are compared: seven of text, the terminator and two of the '#' filler, which must
    // stay untouched.
    EXPECT_EQ(std::memcmp(text, "1.40.10\0##", 10), 0);
    char name[64] = "x";
    EXPECT_EQ(AutocadPluginEntry(kE3NameText, reinterpret_cast<intptr_t>(name), 0), 1);
    EXPECT_STREQ(name, "AutoCAD drawings");
    for (int32_t command : {0, 9, 10, 14, 17, 256, 257, 258, 49, 1000}) {
        // Refilled for each command, so that a surviving '#' proves this command wrote nothing
        // there.
        std::memset(text, '#', sizeof text);
        EXPECT_EQ(AutocadPluginEntry(command, reinterpret_cast<intptr_t>(text), 0), 0) << command;
        EXPECT_EQ(text[0], '#') << command;
    }
}

TEST_F(AutocadPlugin, IdentifiesBinaryDxfAndDrawingsByTheirFirstBytes) {
    struct Case {
        std::string bytes;
        int which;
    } cases[] = {
        {std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), 2},
        {"aUTOcad bINARY dxf and more", 2},
        {"AC1006 drawing", 0},
        {"AC1009 drawing", 0},
        {"AC1014", 0},
        {"ac1009 drawing", -1},
        {"  0\nSECTION\n", -1},
        {"AC1", -1},
        {"", -1},
    };
    // The sentinel matches in mixed case too, while ac1009 in small letters does not. ASCII DXF
    // text answers 0, so it has to be typed by its extension.
    for (const Case& c : cases)
        EXPECT_EQ(Identify(c.bytes), c.which < 0 ? 0 : AutocadTypeId(c.which)) << c.bytes;
}

TEST_F(AutocadPlugin, BinaryDrawingsAreTypedByContentWhateverTheirName) {
    FrameworkTestFolder folder("autocad-types");
    const std::string binary = BinaryDxf().S(0, "EOF").Data();
    // The extension belongs to index 1, but the sentinel in the content wins and gives index 2.
    EXPECT_EQ(FindFileType(folder.Write("drawing.dxf", binary).c_str())->typeId, AutocadTypeId(2));
    EXPECT_EQ(FindFileType(folder.Write("Model.DXF", "0\nEOF\n").c_str())->typeId, AutocadTypeId(1));
}
