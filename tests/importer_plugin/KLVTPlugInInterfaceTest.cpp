// The plug-in library as a host sees it: loaded with dlopen, its one export, binding the modules, the
// file type, validation and the import's results, progress and messages.

#include "tests/importer_plugin/PlugInTestSupport.h"
#include "tests/importer_plugin/RecordingHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace plugintest;
using klvthost::RecordingHost;
using movietest::Join;
using movietest::SwfBits;
using movietest::Tag;

namespace {

// BindModules asks the host for the modules in this order, and the binding tests compare against
// the list or its first entries. MFISceneModule stands sixth, so a host without it is asked for
// six names and no more.
const std::vector<std::string> kModules = {"MFIDialogModule",  "MFIFrameModule", "MFILayerModule",
                                           "MFILibraryModule", "MFIMovieModule", "MFISceneModule",
                                           "MFIShapeModule",   "MFIUtilsModule"};

// These four build the whole text a host is given, so newline, tab and wording must match exactly.
// name is the file's short name, without its folder.
std::string Invalid(const std::string& name) {
    return "ERROR: (Kalvo 3D Importer - File: " + name + ")\n\tInvalid KLVT file - Import Aborted.";
}
std::string Generic(const std::string& name) {
    return "ERROR: (Kalvo 3D Importer - File: " + name + ")\n\tGeneric error occurred during import.";
}
std::string BadVersion(const std::string& name) {
    return "ERROR: (Kalvo 3D Importer - File: " + name + ")\n\tInvalid KLVT file version - Import Aborted.";
}
std::string Cancelled(const std::string& name) {
    return "CANCEL: (Kalvo 3D Importer - File: " + name + ")\n\tUser cancelled import.";
}

// A square shape of one solid fill placed at depth 1 in the first frame, over the given frames.
Bytes SquareMovie(int frames, uint8_t version = 10) {
    // The definition and the one placement stand before the first ShowFrame tag, so the square is
    // the same in each frame. That is why a complete import of this movie is expected to give one
    // stationary layer, however many frames it has.
    Bytes tags = Join({SquareTag(1, 0x2080C0FF), PlaceTag(1, 1, 6000, 5000)});
    for (int f = 0; f < frames; ++f)
        tags = Join({tags, Tag(1, {})});
    return Klvt(Join({tags, Tag(0, {})}), frames, version);
}

// A loaded plug-in bound to its own recording host. The import tests make a new one for each case
// so that messages, progress calls and failure settings start from nothing.
struct Bound {
    LoadedPlugIn plugIn;
    RecordingHost host;
    Bound() {
        EXPECT_NE(plugIn.get(), nullptr) << plugIn.error();
        if (plugIn.get()) {
            EXPECT_TRUE(plugIn->BindModules(&host));
        }
    }
    int Import(const std::filesystem::path& path) {
        // record.path only borrows the characters, so the string needs a name of its own that
        // lives until ImportFile returns. The results expected below are 0 for done, 1 for
        // cancelled and 2 for failed.
        const std::string p = path.string();
        MFIFileRecord record;
        record.path = p.c_str();
        return plugIn->ImportFile(&record, 0);
    }
    bool Validate(const std::string& path) {
        MFIFileRecord record;
        record.path = path.c_str();
        return plugIn->ValidateFile(&record);
    }
};

// Gives the command's standard output. If the pipe can't be opened the result is empty, and the
// exit status is dropped, so a caller has to judge by the text.
std::string RunCommand(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

} // namespace

TEST(ImporterLibrary, ExportsOnlyTheInterfaceFunction) {
    const std::string table = RunCommand("readelf --dyn-syms -W " + LibraryPath());
    ASSERT_NE(table.find("Symbol table"), std::string::npos) << table;
    std::vector<std::string> defined;
    size_t start = 0;
    while (start < table.size()) {
        const size_t end = table.find('\n', start);
        const std::string line =
            table.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? table.size() : end + 1;
        char type[32] = {}, bind[32] = {}, visibility[32] = {}, ndx[32] = {}, name[512] = {};
        unsigned value = 0, size = 0;
        // A symbol line such as "12: 0000000000001100 42 FUNC GLOBAL DEFAULT 11 name" fills seven
        // fields, the leading number being skipped. Headings and the unnamed first symbol fill
        // fewer and are passed over. The widths of 31 and 511 leave room for the final 0 in the
        // arrays.
        if (std::sscanf(line.c_str(), " %*[0-9]: %x %u %31s %31s %31s %31s %511s", &value, &size, type, bind,
                        visibility, ndx, name) < 7)
            continue;
        // UND marks functions the library takes from others, so only those it defines itself are
        // collected.
        if (std::string(type) == "FUNC" && std::string(ndx) != "UND")
            defined.push_back(name);
    }
    EXPECT_EQ(defined, std::vector<std::string>{"MFIGetImporterInterface"});
}

TEST(ImporterLibrary, GivesOneInterfaceObjectOnEveryCall) {
    LoadedPlugIn plugIn;
    ASSERT_NE(plugIn.get(), nullptr) << plugIn.error();
    EXPECT_NE(plugIn.result(), 0);
    MFIPlugInInterface* again = nullptr;
    // A second call must hand out the very same pointer, so what a host binds through one holds
    // for the other.
    EXPECT_NE(plugIn.entry()(&again), 0);
    EXPECT_EQ(again, plugIn.get());
}

TEST(ImporterLibrary, LoadsAndImportsCopiedAloneIntoAnEmptyFolder) {
    const auto dir = Folder("alone");
    // Only the library and the movie are in the folder, so a library that needed a companion file
    // beside it would fail here.
    std::filesystem::copy_file(LibraryPath(), dir / "libKalvo3DImporter.so");
    WriteBytes(dir / "square.klvt", SquareMovie(3));
    LoadedPlugIn plugIn((dir / "libKalvo3DImporter.so").string());
    ASSERT_NE(plugIn.get(), nullptr) << plugIn.error();
    RecordingHost host;
    ASSERT_TRUE(plugIn->BindModules(&host));
    const std::string path = (dir / "square.klvt").string();
    MFIFileRecord record;
    record.path = path.c_str();
    EXPECT_EQ(plugIn->ImportFile(&record, 0), 0);
    EXPECT_EQ(host.layerNames(), std::vector<std::string>{"Colors (Stationary)"});
    EXPECT_EQ(host.shapes().size(), 1u);
    EXPECT_TRUE(host.messages().empty());
}

TEST(ImporterInterface, DescribesTheFileTypeForIndexZeroOnly) {
    LoadedPlugIn plugIn;
    ASSERT_NE(plugIn.get(), nullptr) << plugIn.error();
    struct Case {
        // count goes in as the room in codes and comes out as the number written. Room for 2 is
        // too little for the three codes: the call still succeeds but writes none and reports 0.
        // Room for 8 still gives 3.
        uint32_t index, capacity;
        bool result;
        uint32_t count;
    } cases[] = {{0, 2, true, 0}, {0, 3, true, 3}, {0, 8, true, 3}, {1, 3, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "/" + std::to_string(c.capacity));
        // Marker values, so that a refused index is seen to leave the texts and flags alone. The
        // count is the exception: for index 1 it goes from 3 to 0.
        char name[kMFIFileTypeTextSize] = "unchanged", pattern[kMFIFileTypeTextSize] = "unchanged";
        uint8_t flags = 0x55;
        uint32_t codes[8] = {}, count = c.capacity;
        EXPECT_EQ(plugIn->GetFileTypeInfo(c.index, &flags, pattern, name, codes, &count), c.result);
        EXPECT_EQ(count, c.count);
        EXPECT_STREQ(name, c.result ? "Kalvo 3D Importer" : "unchanged");
        EXPECT_STREQ(pattern, c.result ? "*.klvt" : "unchanged");
        EXPECT_EQ(flags, c.result ? 0 : 0x55);
        if (c.count == 3) {
            EXPECT_EQ(codes[0], 0x10000002u);
            EXPECT_EQ(codes[1], 0x10000001u);
            EXPECT_EQ(codes[2], 0x10000003u);
        } else {
            EXPECT_EQ(codes[0], 0u);
        }
    }
}

TEST(ImporterInterface, BindsTheEightModulesInOrderAndStopsAtTheFirstMissing) {
    LoadedPlugIn plugIn;
    ASSERT_NE(plugIn.get(), nullptr) << plugIn.error();
    RecordingHost all;
    EXPECT_TRUE(plugIn->BindModules(&all));
    EXPECT_EQ(all.requestedModules(), kModules);
    EXPECT_TRUE(all.errors().empty());

    RecordingHost noScene;
    noScene.RemoveModule("MFISceneModule");
    // Binding again starts over from the first module. The search ends at the missing sixth, so
    // the last two are not asked for.
    EXPECT_FALSE(plugIn->BindModules(&noScene));
    EXPECT_EQ(noScene.requestedModules(), std::vector<std::string>(kModules.begin(), kModules.begin() + 6));
    RecordingHost failing;
    failing.FailAt("GetModule", 3);
    EXPECT_FALSE(plugIn->BindModules(&failing));
    EXPECT_EQ(failing.requestedModules(), std::vector<std::string>(kModules.begin(), kModules.begin() + 3));
    EXPECT_FALSE(plugIn->BindModules(nullptr));
}

TEST(ImporterInterface, ValidatesBySignatureAndNamesTheFileByItsShortName) {
    const auto dir = Folder("validate");
    WriteBytes(dir / "good.klvt", SquareMovie(1, 11));
    Bytes swf = SquareMovie(1);
    std::memcpy(swf.data(), "FWS", 3);
    WriteBytes(dir / "plain.swf", swf);
    // Five bytes are enough to open but too few for a header, so the read step fails rather than
    // the signature test.
    WriteBytes(dir / "short.klvt", Bytes{'T', 'V', 'L', 10, 30});
    Bound b;
    // Version 11 passes validation: only the signature is tested.
    EXPECT_TRUE(b.Validate((dir / "good.klvt").string()));
    EXPECT_TRUE(b.host.messages().empty());
    EXPECT_FALSE(b.Validate((dir / "plain.swf").string()));
    // The file was opened and read, so there is just the one message. Files that can't be opened
    // or read give two, the first with the full path and the second with the short name.
    ASSERT_EQ(b.host.messages().size(), 1u);
    EXPECT_EQ(b.host.messages()[0], Invalid("plain.swf"));

    // Paths of another system's form name the file after the last separator.
    for (auto [path, name] : {std::pair<std::string, std::string>{"C:\\anim\\scene.klvt", "scene.klvt"},
                              {"D:scene.klvt", "scene.klvt"},
                              {"scene.klvt", "scene.klvt"},
                              {(dir / "missing.klvt").string(), "missing.klvt"}}) {
        SCOPED_TRACE(path);
        RecordingHost host;
        // A new host per path keeps the messages apart. Backslash and colon count as separators
        // too, so "D:scene.klvt" is named "scene.klvt".
        ASSERT_TRUE(b.plugIn->BindModules(&host));
        EXPECT_FALSE(b.Validate(path));
        ASSERT_EQ(host.messages().size(), 2u);
        EXPECT_EQ(host.messages()[0], "ERROR: Can't open file " + path + " (2)\n");
        EXPECT_EQ(host.messages()[1], Invalid(name));
    }

    RecordingHost host;
    ASSERT_TRUE(b.plugIn->BindModules(&host));
    const std::string shortFile = (dir / "short.klvt").string();
    EXPECT_FALSE(b.Validate(shortFile));
    ASSERT_EQ(host.messages().size(), 2u);
    EXPECT_EQ(host.messages()[0].rfind("ERROR: Can't read the header of file " + shortFile + " (5) (", 0), 0u)
        << host.messages()[0];
    EXPECT_EQ(host.messages()[1], Invalid("short.klvt"));

    // A record without a path is refused with the message; no record at all without one.
    MFIFileRecord empty;
    EXPECT_FALSE(b.plugIn->ValidateFile(&empty));
    EXPECT_EQ(host.messages().size(), 3u);
    EXPECT_FALSE(b.plugIn->ValidateFile(nullptr));
    EXPECT_EQ(host.messages().size(), 3u);
}

TEST(ImporterInterface, ImportsUnderTheProgressDialog) {
    const auto dir = Folder("progress");
    WriteBytes(dir / "square.klvt", SquareMovie(4));
    Bound b;
    EXPECT_EQ(b.Import(dir / "square.klvt"), 0);
    // The range is set twice in one import, first 0 to 1 and then 0 to 4 for the four frames, yet
    // the dialog is ended once. Progress and the cancel poll come once per frame.
    EXPECT_EQ(b.host.progressRanges(), (std::vector<std::vector<int32_t>>{{0, 1, 0}, {0, 4, 0}}));
    EXPECT_EQ(b.host.progress(), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(b.host.progressEnds(), 1);
    EXPECT_EQ(b.host.calls("PollCancel"), 4);
    EXPECT_TRUE(b.host.messages().empty());
    EXPECT_TRUE(b.host.errors().empty()) << b.host.errors()[0];
    EXPECT_EQ(b.host.liveObjects(), 0);
}

TEST(ImporterInterface, ReportsVersionsAboveTenCancelAndUnloadableFiles) {
    const auto dir = Folder("results");
    WriteBytes(dir / "v11.klvt", SquareMovie(3, 11));
    WriteBytes(dir / "v9.klvt", SquareMovie(3, 9));
    WriteBytes(dir / "ten.klvt", SquareMovie(10));
    Bytes truncated = SquareMovie(3);
    truncated.resize(truncated.size() - 4);
    WriteBytes(dir / "truncated.klvt", truncated);
    // Cut inside its tags with a length field that agrees: the tag list is cut short.
    Bytes cutTags = SquareMovie(3);
    // Keeps the first 21 bytes, the least length the reader takes, and a bit over half of the
    // rest. A file of 61 bytes would become 21 + 20 + 1 = 42.
    cutTags.resize(21 + (cutTags.size() - 21) / 2 + 1);
    SetLength(cutTags, uint32_t(cutTags.size()));
    WriteBytes(dir / "cut.klvt", cutTags);

    {
        Bound b;
        EXPECT_TRUE(b.Validate((dir / "v11.klvt").string()));
        // The version is tested by the import, not by validation, and before any layer is made.
        // The dialog is already open by then and must still be ended.
        EXPECT_EQ(b.Import(dir / "v11.klvt"), 2);
        EXPECT_TRUE(b.host.layers().empty());
        EXPECT_EQ(b.host.messages(), std::vector<std::string>{BadVersion("v11.klvt")});
        EXPECT_EQ(b.host.progressEnds(), 1);
    }
    {
        Bound b;
        EXPECT_EQ(b.Import(dir / "v9.klvt"), 0);
        EXPECT_EQ(b.host.layerNames(), std::vector<std::string>{"Colors (Stationary)"});
    }
    {
        // Cancelled after the sixth frame: frames 0 to 5 were converted.
        Bound b;
        // Progress for the sixth frame is reported before the cancel takes effect, so the list
        // runs to 6. The result is 1 rather than the 2 of a failure.
        b.host.CancelAt(6);
        EXPECT_EQ(b.Import(dir / "ten.klvt"), 1);
        EXPECT_EQ(b.host.progress(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(b.host.messages(), std::vector<std::string>{Cancelled("ten.klvt")});
    }
    {
        // Shorter than its header says: it passed validation and cannot be loaded.
        Bound b;
        EXPECT_TRUE(b.Validate((dir / "truncated.klvt").string()));
        EXPECT_EQ(b.Import(dir / "truncated.klvt"), 2);
        EXPECT_TRUE(b.host.layers().empty());
        EXPECT_EQ(b.host.messages(), std::vector<std::string>{Invalid("truncated.klvt")});
        EXPECT_EQ(b.host.progressEnds(), 1);
    }
    {
        Bound b;
        EXPECT_EQ(b.Import(dir / "cut.klvt"), 2);
        EXPECT_TRUE(b.host.layers().empty());
        EXPECT_EQ(b.host.messages(), std::vector<std::string>{Invalid("cut.klvt")});
    }
    {
        Bound b;
        // Importing a missing file gives one message, without the line about opening that
        // validation adds.
        EXPECT_EQ(b.Import(dir / "gone.klvt"), 2);
        EXPECT_EQ(b.host.messages(), std::vector<std::string>{Invalid("gone.klvt")});
    }
}

TEST(ImporterInterface, HostFailuresEndTheImportWithTheGenericError) {
    const auto dir = Folder("failures");
    WriteBytes(dir / "square.klvt", SquareMovie(3));
    // Operations whose status the import relies on, and the call that fails.
    struct Case {
        // The operation, which of its calls fails, and the layers and shapes left in the host
        // afterwards. A failure undoes nothing: when SetLayerName fails the new layer stays, so 1
        // and 0. The first PollCancel comes after the first frame was converted, so the shape is
        // there too.
        const char* operation;
        int call;
        int layers, shapes;
    } cases[] = {
        {"CreateLayer", 1, 0, 0},  {"SetLayerName", 1, 1, 0}, {"SetLayerProperties", 1, 1, 0},
        {"MakeKeyFrame", 1, 1, 0}, {"PollCancel", 1, 1, 1},   {"PollCancel", 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.call));
        Bound b;
        b.host.FailAt(c.operation, c.call);
        EXPECT_EQ(b.Import(dir / "square.klvt"), 2);
        EXPECT_EQ(b.host.messages(), std::vector<std::string>{Generic("square.klvt")});
        EXPECT_EQ(int(b.host.layers().size()), c.layers);
        EXPECT_EQ(int(b.host.shapes().size()), c.shapes);
        // Each of these failures must still end the dialog once and release the objects taken so
        // far.
        EXPECT_EQ(b.host.progressEnds(), 1);
        EXPECT_EQ(b.host.liveObjects(), 0);
    }
    {
        // The movie module failing at the start: nothing opened, nothing said.
        Bound b;
        b.host.FailAt("GetMovieInfo", 1);
        // GetMovieInfo is called before the dialog is opened, so there is nothing to end, and the
        // host learns of the failure by the result alone.
        EXPECT_EQ(b.Import(dir / "square.klvt"), 2);
        EXPECT_TRUE(b.host.messages().empty());
        EXPECT_TRUE(b.host.progressRanges().empty());
        EXPECT_EQ(b.host.progressEnds(), 0);
    }
    {
        // Statuses the import does not look at change nothing.
        Bound b;
        // CreateShape is among these, so the import has to go on without the shape and still
        // return 0.
        for (const char* op :
             {"GetCurrentLayer", "BeginProgress", "SetProgress", "EndProgress", "CreateShape",
              "SetShapeMatrix", "AddEdge", "SetSolidColor", "ReleaseFill", "Trace"})
            b.host.FailAt(op, 1, 1, true);
        EXPECT_EQ(b.Import(dir / "square.klvt"), 0);
        EXPECT_TRUE(b.host.messages().empty());
        // No shape was made, and no matrix set on the shape that was not made.
        EXPECT_TRUE(b.host.shapes().empty());
        EXPECT_TRUE(b.host.errors().empty()) << b.host.errors().front();
    }
    {
        // A host that makes no builders, fills or strokes still gets its shape, without edges.
        Bound b;
        b.host.RefuseBuilders();
        b.host.RefusePaints();
        EXPECT_EQ(b.Import(dir / "square.klvt"), 0);
        ASSERT_EQ(b.host.shapes().size(), 1u);
        EXPECT_FALSE(b.host.shapes()[0].builder);
        EXPECT_TRUE(b.host.errors().empty());
    }
}
