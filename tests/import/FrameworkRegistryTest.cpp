// The file-type registry, content probing, framework start and stop, and the plug-in protocol driven
// through test plug-ins.

#include "import/framework/E3_API.h"
#include "import/framework/MatrixRoutines.h"
#include "import/framework/TFileType.h"
#include "import/plugins/autocad/AutocadPlugin.h"

#include "tests/import/FrameworkTestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the framework for one test.
class FrameworkRun : public ::testing::Test {
protected:
    // Stops first because StartFramework answers null while the framework is already running. The
    // failed ASSERT then keeps the test body from running with a null service object.
    void SetUp() override {
        StopFramework();
        m_api = StartFramework();
        ASSERT_NE(m_api, nullptr);
    }
    // A second stop just answers 0, so a test may stop the framework itself before this runs.
    void TearDown() override { StopFramework(); }

    E3_API* m_api = nullptr;
};

// Test plug-ins: entry N answers the version and registration of its slot and records every command.
struct PluginScript {
    // The defaults describe a plug-in that is accepted, registers without complaint and recognises
    // no file; tests change just the answers they are about.
    intptr_t version = 112;
    intptr_t registration = 0;
    intptr_t identify = 0;
    int32_t readOnIdentify = 0;
    std::vector<int32_t> commands;
    std::vector<intptr_t> arguments;
    E3_REGISTRATION record;
    bool registerType = false;
};

// Entry points are plain functions with no object of their own, so the scripts have to be global.
// They outlive a test, which is why the tests using them begin with ResetScripts.
PluginScript g_scripts[4];

// Each N gives a function with its own address. Adding and removing callbacks goes by that
// address, so the slots must not share one function.
template <int N> intptr_t TestPlugin(int32_t command, intptr_t argument, intptr_t) {
    PluginScript& script = g_scripts[N];
    // Recorded before the switch, so commands and arguments stay in step and commands without a
    // case of their own are kept too.
    script.commands.push_back(command);
    script.arguments.push_back(argument);
    switch (command) {
    case kE3Version:
        return script.version;
    case kE3Register:
        // The registration comes from inside the register command, through the service object
        // passed as its argument, as a real plug-in would do it.
        if (script.registerType)
            reinterpret_cast<e3_API*>(argument)->RegisterFileType(&script.record);
        return script.registration;
    case kE3Identify:
        if (script.readOnIdentify) {
            // Reading moves the stream on purpose, so that tests can see the position restored. A
            // script's readOnIdentify must not exceed these 64 bytes.
            char bytes[64];
            reinterpret_cast<e3_STREAM*>(argument)->Read(bytes, script.readOnIdentify);
        }
        return script.identify;
    default:
        return 0;
    }
}

// Whole scripts are replaced, so the recorded commands go as well as the answers.
void ResetScripts() {
    for (PluginScript& s : g_scripts)
        s = PluginScript();
}

int Count(const std::vector<int32_t>& commands, int32_t command) {
    int n = 0;
    for (int32_t c : commands)
        n += c == command;
    return n;
}

std::string Dword(uint32_t v) {
    // Lowest byte first: 32 becomes 20 00 00 00 in hex. The brace list makes four characters,
    // including the zero bytes, where a C string would end at the first one.
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

TEST_F(FrameworkRun, BuiltInTableAndDefaults) {
    TCollection* registry = FileTypeRegistry();
    ASSERT_NE(registry, nullptr);
    // The built-in table, then the AutoCAD plug-in's three types.
    ASSERT_EQ(registry->count, 35);
    auto at = [&](int i) { return static_cast<TFileType*>(registry->items[i]); };
    EXPECT_STREQ(at(0)->extension, "raw");
    EXPECT_STREQ(at(31)->extension, "psd");
    EXPECT_STREQ(at(30)->extension, "\r\r\r");
    EXPECT_STREQ(FindTypeById(99)->description, "FOLDER");
    // Upper case finds the entry too, since lookups by extension ignore case.
    EXPECT_EQ(FindTypeByExtension("3DS"), 100);
    EXPECT_EQ(FindTypeById(100)->flags, 0x2B);
    EXPECT_EQ(FindTypeById(100)->group, 7);
    EXPECT_EQ(FindTypeByExtension("jpg"), 1002);
    EXPECT_EQ(FindTypeByExtension("dib"), 1000);
    // "bmp" and "dib" share identifier 1000 but are separate entries, so a lookup by number has to
    // settle on one of them.
    EXPECT_EQ(FindTypeById(1000)->flags, 0x25); // the first entry of an identifier: bmp
    // The built-in entries have no reader; the plug-in's three have theirs.
    for (int i = 0; i < registry->count; ++i)
        EXPECT_EQ(at(i)->reader != nullptr, i >= 32) << at(i)->extension;
    EXPECT_STREQ(at(32)->extension, "dwg");
    // Read from the entry and not written as a number, because identifiers handed out at start are
    // fixed only in a fresh process.
    EXPECT_EQ(FindTypeByExtension("dwg"), at(32)->typeId);

    EXPECT_EQ(DefaultPalette().colors[0], 0x0A0A0Au);
    EXPECT_EQ(DefaultPalette().colors[11], 0xC0C0C0u);
    EXPECT_EQ(DefaultPalette().colors[12], 0x1E1E1Eu);
    EXPECT_EQ(DefaultPalette().colors[21], 0x000000u);
    // Cleared first, so that the colour checked below can only have come from ResetPalette.
    PALETTE3D mine{};
    ResetPalette(&mine);
    EXPECT_EQ(mine.colors[4], 0x7FC0FFu);
    SETTINGS3D zero{};
    EXPECT_EQ(std::memcmp(&DefaultSettings(), &zero, sizeof(zero)), 0);

    EXPECT_EQ(&CurrentPalette(), &DefaultPalette());
    // The framework keeps the address and not a copy, as the comparisons below show. Both objects
    // are locals, so the overrides must be set back to null before the test ends.
    SetPaletteOverride(&mine);
    SETTINGS3D settings{};
    SetSettingsOverride(&settings);
    EXPECT_EQ(&CurrentPalette(), &mine);
    EXPECT_EQ(&CurrentSettings(), &settings);
    SetPaletteOverride(nullptr);
    SetSettingsOverride(nullptr);
    EXPECT_EQ(&CurrentSettings(), &DefaultSettings());
}

TEST_F(FrameworkRun, ProbeRecognisesEveryMagic) {
    struct Case {
        const char* name;
        std::string bytes;
        // The type to suggest to the probe. GIF content with hint 117 still gives 1003, and plain
        // text with the same hint gives 0, so the hint never becomes the answer in these cases.
        int32_t hint;
        int32_t type;
    };
    const std::string pad(24, ' ');
    // Several formats store their own size, which has to match the data: 2 + 4 + 24 + 2 = 32 for
    // the first case, 2 + 4 + 24 = 30 for 3D3D, and 4 + 2 + 24 = 30 for FLC. The neighbouring
    // cases with a wrong size must give 0.
    std::vector<Case> cases = {
        {"3ds MM with its size", "MM" + Dword(32) + pad + "xx", 0, 100},
        {"MM TIFF", std::string("MM\x00\x2A", 4) + pad, 0, 1007},
        {"MM of another size", "MM" + Dword(999) + pad, 0, 0},
        {"II TIFF", "II*" + pad, 0, 1007},
        {"3ds 3D3D with its size", "==" + Dword(30) + pad, 0, 100},
        {"CEL", "\x19\x91" + pad, 0, 1011},
        {"project", "\x3D\xC2" + pad, 0, 116},
        {"SGI", "\x01\xDA" + pad, 0, 1013},
        {"PPM", "P6\n3 3\n255\n" + pad, 0, 1009},
        {"Quake", "IDPO" + pad, 0, 104},
        {"Quake 2", "IDP2" + pad, 0, 105},
        {"Photoshop", "8BPS" + pad, 0, 1014},
        {"DirectX", "xof 0302txt" + pad, 0, 115},
        {"SOFTIMAGE", "\x53\x80\xF6\x34" + pad, 0, 1015},
        {"GIF87", "GIF87a" + pad, 0, 1003},
        {"GIF89", "GIF89a" + pad, 117, 1003},
        {"PNG", "\x89PNG\r\n\x1A\n" + pad, 0, 1005},
        {"OFF", "OFF\n1 0 0\n" + pad, 0, 112},
        {"IFF", "FORM" + Dword(100) + "ILBM" + pad, 0, 1010},
        {"FLC", Dword(30) + "\x12\xAF" + pad, 0, 1012},
        {"FLI of another size", Dword(31) + "\x11\xAF" + pad, 0, 0},
        {"BMP", "BM" + pad, 0, 1000},
        {"text", "v 1 2 3\nf 1 2 3\n", 117, 0},
        {"short", "M", 0, 0},
    };
    FrameworkTestFolder folder("probe");
    for (const Case& c : cases) {
        std::string path = folder.Write("probe.bin", c.bytes);
        TDOSStream stream(path.c_str(), TDOSStream::kRead);
        stream.Seek(0, 0);
        EXPECT_EQ(ProbeContent(stream, c.hint), c.type) << c.name;
        // The probe must put the stream back, because a reader that follows starts at the current
        // position.
        EXPECT_EQ(stream.Tell(), 0) << c.name;
    }
    std::string path = folder.Write("error.bin", "GIF89a");
    TDOSStream inError(path.c_str(), TDOSStream::kRead);
    // The bytes are those of a GIF, so the 0 below is due to the error mark alone.
    inError.error = 0xFF;
    EXPECT_EQ(ProbeContent(inError, 0), 0);
}

TEST_F(FrameworkRun, FilesAreTypedByContentBeforeTheirExtension) {
    FrameworkTestFolder folder("types");
    TFileType* gif = FindFileType(folder.Write("scene.obj", "GIF89a and more").c_str());
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->typeId, 1003);
    EXPECT_EQ(gif->flags & kFileTypeModel, 0); // not a model: the import refuses it
    TFileType* mesh = FindFileType(folder.Write("whatever.bin", "MM" + Dword(10) + "xxxx").c_str());
    // 2 + 4 + 4 bytes make the stated size of 10, so the content is recognised although "bin" says
    // nothing.
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->typeId, 100);
    // The text has no known start, so the type comes from the extension, again whatever its case.
    TFileType* obj = FindFileType(folder.Write("model.OBJ", "v 0 0 0\n").c_str());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->typeId, 117);
    // A missing file is typed by its extension; a name without a dot in its own part has no type.
    EXPECT_EQ(FindFileType((folder.Path() / "absent.3ds").string().c_str())->typeId, 100);
    EXPECT_EQ(FindFileType((folder.Path() / "noextension").string().c_str()), nullptr);
    // The dot belongs to a directory here, so "3ds/readme" must not be taken for an extension.
    EXPECT_EQ(TypeIdOfPath("/data/models.3ds/readme"), 0);
    // Paths of any length are typed.
    std::string longPath = "/" + std::string(400, 'd') + "/" + std::string(300, 'n') + ".JPEG";
    EXPECT_EQ(TypeIdOfPath(longPath.c_str()), 1002);
}

TEST_F(FrameworkRun, RegistrationsRefuseDuplicates) {
    TFileType* first = RegisterFileType("abc", "First", 3, 500, 0x9);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->description, "First");
    // Refused because both the extension, ignoring case, and the identifier are taken. The next
    // call, with the same extension but 501, is accepted.
    EXPECT_EQ(RegisterFileType("ABC", "Again", 3, 500, 0x9), nullptr);
    TFileType* other = RegisterFileType("abc", "Other", 3, 501, 0x9);
    ASSERT_NE(other, nullptr);
    // Two entries now have this extension, and the earlier one still answers.
    EXPECT_EQ(FindTypeByExtension("abc"), 500);
    // The extension field holds 19 characters and its end.
    TFileType* longer = RegisterFileType("abcdefghijklmnopqrstuvwxyz", "Long", 0, 502, 0);
    ASSERT_NE(longer, nullptr);
    // The letters a to s are 19 characters; the rest is cut off and the registration itself
    // succeeds.
    EXPECT_STREQ(longer->extension, "abcdefghijklmnopqrs");

    E3_REGISTRATION record;
    record.extension = "xyz";
    record.description = "Test";
    record.typeId = 600;
    record.flags = 0x1009;
    // A lambda that captures nothing converts to a plain function pointer, which is what the
    // record holds.
    record.reader = [](e3_STREAM*, e3_SCENE*, intptr_t, int32_t) -> int32_t { return 0; };
    record.readerData = 77;
    EXPECT_EQ(m_api->RegisterFileType(&record), 600);
    // Through the service a duplicate answers 0, where the direct function above answers null.
    EXPECT_EQ(m_api->RegisterFileType(&record), 0);
    EXPECT_EQ(FindTypeById(600)->reader, record.reader);
    EXPECT_EQ(FindTypeById(600)->readerData, 77);
    EXPECT_EQ(m_api->GetTypeIdByExtension("XYZ"), 600);
}

// In a fresh process, the first registrations without an identifier (the AutoCAD plug-in's "dwg",
// "dxf" and "dxb" at start) take 200, 201 and 202; later ones go on from 203; lookups by extension
// find the first entry.
[[noreturn]] void RegisterWithoutIdentifiersAndExit() {
    E3_API* api = StartFramework();
    bool builtIn = FindTypeByExtension("dwg") == 200 && FindTypeByExtension("dxf") == 201 &&
                   FindTypeByExtension("dxb") == 202;
    E3_REGISTRATION dxf;
    dxf.extension = "dxf";
    // The record names no identifier and gets a new one, 203. The pair of extension and identifier
    // is then new, so a second "dxf" is not refused as a duplicate.
    int32_t again = api->RegisterFileType(&dxf);
    bool found = FindTypeByExtension("dxf") == 201;
    StopFramework();
    // This runs in a child process, so the outcome goes back to the parent as the exit code;
    // failed expectations in here would not reach it.
    std::exit(builtIn && again == 203 && found ? 0 : 1);
}

TEST(FrameworkRegistryDeathTest, FreeIdentifiersStartAt200) {
    // In this style the child runs the test program afresh instead of copying the current process.
    // A copy would carry over the identifiers that earlier tests have used up, and the first would
    // not be 200.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RegisterWithoutIdentifiersAndExit(), ::testing::ExitedWithCode(0), "");
}

TEST(FrameworkStart, StartsAndStopsRepeatedly) {
    StopFramework();
    // The call above stops whatever an earlier test left running, so this one meets a stopped
    // framework and answers 0.
    EXPECT_EQ(StopFramework(), 0);
    for (int round = 0; round < 3; ++round) {
        E3_API* api = StartFramework();
        ASSERT_NE(api, nullptr);
        EXPECT_TRUE(FrameworkStarted());
        // A second start is refused with null and leaves the first one working, as the service
        // pointer on the next line shows.
        EXPECT_EQ(StartFramework(), nullptr);
        EXPECT_EQ(FrameworkServices(), api);
        // The same count in each of the three rounds shows that types from an earlier start do not
        // pile up.
        EXPECT_EQ(FileTypeRegistry()->count, 35);
        // The built-in reader plug-in is registered under its name.
        ASSERT_NE(PluginRecords(), nullptr);
        ASSERT_EQ(PluginRecords()->count, 1);
        auto* autocad = static_cast<PLUGIN3D*>(PluginRecords()->items[0]);
        EXPECT_STREQ(autocad->name, "Autocad");
        EXPECT_EQ(autocad->status, 0);
        EXPECT_EQ(autocad->entry, &AutocadPluginEntry);
        EXPECT_EQ(StopFramework(), 1);
        EXPECT_EQ(FileTypeRegistry(), nullptr);
        EXPECT_EQ(FrameworkServices(), nullptr);
        EXPECT_EQ(PluginRecords(), nullptr);
        EXPECT_EQ(StopFramework(), 0);
    }
    // The framework is stopped here: the entry answers its version without it, and an unknown
    // command gives 0.
    EXPECT_EQ(AutocadPluginEntry(kE3Version, 0, 0), 112);
    EXPECT_EQ(AutocadPluginEntry(77, 0, 0), 0);
}

TEST_F(FrameworkRun, PluginsAreRegisteredOnlyForAcceptedVersionsAndAnswers) {
    struct Case {
        intptr_t version;
        intptr_t registration;
        bool registered;
        bool askedToRegister;
    };
    // Versions 103 and 112 are accepted while 102 and 113 on either side are not, and those two
    // are never asked to register. Of the answers tried, 0 and 1 are accepted and 662 and 663
    // refuse the plug-in.
    const Case cases[] = {{102, 0, false, false}, {103, 0, true, true},   {111, 0, true, true},
                          {112, 1, true, true},   {113, 0, false, false}, {112, 662, false, true},
                          {112, 663, false, true}};
    for (const Case& c : cases) {
        ResetScripts();
        g_scripts[0].version = c.version;
        g_scripts[0].registration = c.registration;
        // The same entry goes in again for each accepted case without a removal between them, so
        // RegisterPlugIn does not refuse duplicates as AddCallback does.
        PLUGIN3D* record = RegisterPlugIn(&TestPlugin<0>, "Test");
        EXPECT_EQ(record != nullptr, c.registered) << c.version << " " << c.registration;
        EXPECT_EQ(Count(g_scripts[0].commands, kE3Version), 1);
        EXPECT_EQ(Count(g_scripts[0].commands, kE3Register), c.askedToRegister ? 1 : 0);
        if (c.askedToRegister) { // with the service object
            // Argument 0 belongs to the version question, 1 to the registration. The cast to
            // e3_API* comes first because the plug-in turns the number back into that base class,
            // whose address may differ from the derived object's.
            EXPECT_EQ(g_scripts[0].arguments[1], reinterpret_cast<intptr_t>(static_cast<e3_API*>(m_api)));
        }
        if (record) {
            EXPECT_STREQ(record->name, "Test");
        }
    }
    EXPECT_EQ(RegisterPlugIn(nullptr, "None"), nullptr);
}

TEST_F(FrameworkRun, EveryRecordHearsRemovalOnceAtShutDown) {
    ResetScripts();
    g_scripts[2].registerType = true;
    // The record names no identifier, so the framework hands out a free one; that is why the type
    // is checked below as 200 or more.
    g_scripts[2].record.extension = "dwx";
    g_scripts[2].record.description = "Test drawing";
    g_scripts[2].record.flags = 0x1019;
    ASSERT_NE(RegisterPlugIn(&TestPlugin<1>, "One"), nullptr);
    ASSERT_NE(RegisterPlugIn(&TestPlugin<2>, "Two"), nullptr);
    // A callback joins the same list as the plug-ins, so it has to hear the notice and the removal
    // like them.
    EXPECT_EQ(m_api->AddCallback(&TestPlugin<3>), 1);

    // A file named Model.DWX finds the type the plug-in registered.
    FrameworkTestFolder folder("plugin-types");
    TFileType* type = FindFileType(folder.Write("Model.DWX", "a test drawing").c_str());
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Test drawing");
    EXPECT_GE(type->typeId, 200);

    // Notices reach every record in order.
    EXPECT_EQ(BroadcastNotice(258, 1234, 5), 1);
    for (int n = 1; n <= 3; ++n) {
        EXPECT_EQ(g_scripts[n].commands.back(), 258);
        EXPECT_EQ(g_scripts[n].arguments.back(), 1234);
    }
    // Stopped here and not left to TearDown, so that the removal commands can be counted.
    StopFramework();
    for (int n = 1; n <= 3; ++n)
        EXPECT_EQ(Count(g_scripts[n].commands, kE3Remove), 1) << n;
    // With the framework stopped there are no records to notify, so the answer changes from 1 to
    // 0.
    EXPECT_EQ(BroadcastNotice(258, 0, 0), 0);
}

TEST_F(FrameworkRun, CallbacksAreAddedAndRemovedOnce) {
    ResetScripts();
    EXPECT_EQ(m_api->AddCallback(&TestPlugin<1>), 1);
    // The entry is already in the list. The counts below stay at 1, so it is refused without being
    // asked anything again.
    EXPECT_EQ(m_api->AddCallback(&TestPlugin<1>), 0);
    EXPECT_EQ(Count(g_scripts[1].commands, kE3Version), 1);
    EXPECT_EQ(Count(g_scripts[1].commands, kE3Register), 1);
    EXPECT_EQ(m_api->RemoveCallback(&TestPlugin<1>), 1);
    // Removing a callback tells it so at once, without waiting for shut-down.
    EXPECT_EQ(Count(g_scripts[1].commands, kE3Remove), 1);
    EXPECT_EQ(m_api->RemoveCallback(&TestPlugin<1>), 0);
    // A refused callback joins all the same.
    g_scripts[2].version = 90;
    EXPECT_EQ(m_api->AddCallback(&TestPlugin<2>), 1);
    // Version 90 is outside the accepted range, so the register command is not sent, though the
    // record stays.
    EXPECT_EQ(Count(g_scripts[2].commands, kE3Register), 0);
    // The built-in Autocad record and the refused callback; the first callback has been removed.
    EXPECT_EQ(PluginRecords()->count, 2);
}

TEST_F(FrameworkRun, IdentificationTakesTheFirstAnswerAndRewinds) {
    ResetScripts();
    g_scripts[1].identify = 0;
    // The first plug-in reads 10 bytes and gives no answer. The second must still find the stream
    // at its start position, and its own 7 bytes are undone as well.
    g_scripts[1].readOnIdentify = 10;
    g_scripts[2].identify = 305;
    g_scripts[2].readOnIdentify = 7;
    g_scripts[3].identify = 999;
    RegisterPlugIn(&TestPlugin<1>, "Zero");
    RegisterPlugIn(&TestPlugin<2>, "Answer");
    RegisterPlugIn(&TestPlugin<3>, "Late");
    FrameworkTestFolder folder("identify");
    std::string path = folder.Write("drawing.bin", "0123456789abcdefghijklmnopqrstuvwxyz");
    TDOSStream stream(path.c_str(), TDOSStream::kRead);
    // Starts at 5 and not 0, so that a rewind to the beginning of the file would be caught.
    stream.Seek(5, 0);
    EXPECT_EQ(IdentifyByPlugins(stream, 42), 305);
    EXPECT_EQ(stream.Tell(), 5);
    EXPECT_EQ(g_scripts[2].commands.back(), kE3Identify);
    // The second plug-in has answered 305, so the third with its 999 is never asked.
    EXPECT_EQ(Count(g_scripts[3].commands, kE3Identify), 0);
    // The answer wins over the content.
    EXPECT_EQ(ProbeContent(stream, 0), 305);
    EXPECT_EQ(stream.Tell(), 5);
    // A plug-in that knows the file but cannot read it gives way to the content, and to nothing.
    g_scripts[2].identify = kE3UnreadableType;
    std::string gif = folder.Write("image.bin", "GIF89a.....");
    TDOSStream image(gif.c_str(), TDOSStream::kRead);
    // The GIF start is recognised and replaces the unreadable answer.
    EXPECT_EQ(ProbeContent(image, 0), 1003);
    TDOSStream text(path.c_str(), TDOSStream::kRead);
    // These bytes match no known content, so the plug-in's unreadable answer is what remains. The
    // search by path on the next line turns it into no type at all.
    EXPECT_EQ(ProbeContent(text, 0), kE3UnreadableType);
    EXPECT_EQ(FindFileType(path.c_str()), nullptr);
    std::string obj = folder.Write("zero.obj", std::string("ab\0d", 4));
    TDOSStream zero(obj.c_str(), TDOSStream::kRead);
    EXPECT_EQ(ProbeContent(zero, 117), 0);
}

TEST_F(FrameworkRun, ServiceSlotsForMatricesPathsAndMessages) {
    EXPECT_EQ(m_api->GetVersion(), 112);

    MATRIX3D m;
    // Puts 10 to 13 into the fourth column, values that a matrix reset to the identity or filled
    // from the floats would not have there.
    for (int i = 0; i < 4; ++i)
        m.m[i][3] = 10 + i;
    float twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Twelve values are four rows of three: the fourth value starts row 1 and the last one ends
    // row 3.
    m_api->MatrixFromFloats(&m, twelve, 12);
    EXPECT_EQ(m.m[1][0], 4.0);
    EXPECT_EQ(m.m[3][2], 12.0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(m.m[i][3], 10 + i); // the fourth column kept
    float sixteen[16];
    for (int i = 0; i < 16; ++i)
        sixteen[i] = float(i);
    m_api->MatrixFromFloats(&m, sixteen, 16);
    // Sixteen values fill the fourth column too: row 2, column 3 is value 2 * 4 + 3 = 11.
    EXPECT_EQ(m.m[2][3], 11.0);
    m_api->MatrixFromFloats(&m, twelve, 9); // any other count: nothing
    EXPECT_EQ(m.m[2][3], 11.0);
    double doubles[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7};
    MATRIX3D d;
    m_api->MatrixFromDoubles(&d, doubles, 12);
    // Again rows of three, so the translation is in values 9 to 11 and [3][1] is the 6.
    EXPECT_EQ(d.m[3][1], 6.0);

    EXPECT_NE(m_api->GetMessageText(0, 1), nullptr);
    EXPECT_NE(m_api->GetMessageText(0, 31), nullptr);
    EXPECT_NE(m_api->GetMessageText(0, 32), nullptr);
    EXPECT_NE(m_api->GetMessageText(0, 58), nullptr);
    EXPECT_EQ(m_api->GetMessageText(0, 2), nullptr);
    EXPECT_EQ(m_api->GetMessageText(1, 1), nullptr);

    char buffer[8];
    // Filled with x, so that bytes the calls did not write can be told from those they did.
    std::memset(buffer, 'x', sizeof(buffer));
    // Index 0 succeeds with an empty text, while index 1 answers 0 until a path has been set.
    EXPECT_EQ(m_api->GetPath(0, buffer, 8), 1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(m_api->GetPath(1, buffer, 8), 0);
    SetFrameworkPath("/models/current/drawing.dwg");
    std::memset(buffer, 'x', sizeof(buffer));
    // The size counts the closing zero: 6 leaves room for the five characters "/mode", and
    // buffer[6] must stay untouched.
    EXPECT_EQ(m_api->GetPath(1, buffer, 6), 1);
    EXPECT_STREQ(buffer, "/mode");
    EXPECT_EQ(buffer[6], 'x');
    EXPECT_EQ(m_api->GetPath(2, buffer, 8), 0);
    // With no room even for the closing zero the call answers 0.
    EXPECT_EQ(m_api->GetPath(0, buffer, 0), 0);
    SetFrameworkPath(nullptr);
    // A size of 5 cuts the directory after four characters, and the cut text is still closed and
    // reported as success.
    EXPECT_EQ(m_api->GetDirectoryPart("C:\\cad\\plan.dwg", buffer, 5), 1);
    EXPECT_STREQ(buffer, "C:\\c");
    char folder[16] = "models";
    m_api->AppendBackslash(folder, sizeof(folder));
    // The separator added is a forward slash, whatever the method is called.
    EXPECT_STREQ(folder, "models/");
    EXPECT_EQ(m_api->ClearText(folder, 16), 0);
    EXPECT_STREQ(folder, "");

    // Inverse products and the look-at placed at the eye.
    MATRIX3D a, b, out, back;
    m_api->MatrixRotationX(&a, 0.4f);
    VECTOR3D shift{1.0f, 2.0f, 3.0f};
    m_api->MatrixTranslate(&a, &shift);
    m_api->MatrixRotationZ(&b, 1.1f);
    m_api->MatrixScale(&b, &shift);
    // The result is a times the inverse of b, so multiplying by b on the right gives a back. Note
    // that the output is the middle argument here and the last one in MatrixInverseMultiply.
    m_api->MatrixMultiplyInverse(&a, &out, &b);
    m_api->MatrixMultiply(&out, &b, &back);
    EXPECT_TRUE(MatrixEquals(back, a, 1e-9));
    // Here the inverse of b stands on the left, so b has to be multiplied from the left to get a
    // back.
    m_api->MatrixInverseMultiply(&a, &b, &out);
    m_api->MatrixMultiply(&b, &out, &back);
    EXPECT_TRUE(MatrixEquals(back, a, 1e-9));
    VECTOR3D eye{1.0f, 1.0f, 1.0f}, target{1.0f, 1.0f, 5.0f}, up{1.0f, 2.0f, 1.0f}, forward{0.0f, 0.0f, 1.0f},
        at;
    MATRIX3D look;
    m_api->MatrixLookAt(&look, &eye, &target, &up);
    // The matrix places an object at the eye: one unit along its z goes from (1, 1, 1) towards the
    // target and ends at (1, 1, 2). The target and up values are points, not directions.
    m_api->TransformPoints(&look, &forward, &at, 1);
    EXPECT_NEAR(at.x, 1.0f, 1e-6);
    EXPECT_NEAR(at.y, 1.0f, 1e-6);
    EXPECT_NEAR(at.z, 2.0f, 1e-6);

    // The service's decomposition takes the framework's row form; its rotation reads as MatrixToQuaternion's.
    MATRIX3D turned;
    m_api->MatrixRotationZ(&turned, 0.5f);
    AFFINEPARTSF parts;
    EXPECT_EQ(m_api->DecomposeAffine(&turned, &parts), 1);
    QUAT3D q, expected;
    m_api->GetMatrixRotation(&turned, &q);
    // Two routes to the rotation must agree, and the lines below compare with MatrixToQuaternion
    // including the sign, so the row form is not read as its transpose.
    EXPECT_FLOAT_EQ(q.z, parts.q[2]);
    m_api->MatrixToQuaternion(&expected, &turned);
    EXPECT_NEAR(q.z, expected.z, 1e-6);
    EXPECT_NEAR(q.w, expected.w, 1e-6);
    AFFINEPARTSF inverse;
    EXPECT_EQ(m_api->InvertAffineParts(&parts, &inverse), 1);
    VECTOR3D scale;
    m_api->GetMatrixScale(&b, &scale);
    // b is turned about z only, so its z scale of 3 does not mix with the scales of x and y.
    EXPECT_NEAR(scale.z, 3.0f, 1e-6);
    float normal[3];
    VECTOR3D p0{0, 0, 0}, p1{1, 0, 0}, p2{0, 1, 0};
    EXPECT_EQ(m_api->ComputePlaneNormal(&p0, &p1, &p2, &normal[0], &normal[1], &normal[2]), 1);
    // The three points run counter-clockwise seen from +z, so the normal is (p1 - p0) x (p2 - p0)
    // = (0, 0, 1).
    EXPECT_EQ(normal[2], 1.0f);
    float plane[4] = {9, 9, 9, 9};
    // Two of the points are the same, so they span no plane; the 9s show whether an output was
    // touched.
    m_api->ComputePlane(&p0, &p0, &p2, &plane[0], &plane[1], &plane[2], &plane[3]);
    EXPECT_EQ(plane[0], 9.0f); // no plane: nothing written
    EXPECT_EQ(m_api->Reserved6("x", 1, 2), 0);
    // 1 + 4 + 9 = 14. The f suffix picks the float square root, so the expected length is the one
    // rounded to float precision.
    EXPECT_DOUBLE_EQ(m_api->VectorLength(&shift), std::sqrt(14.0f));
}

} // namespace
