// Movies written by the export's SWF writer as KLVT files and imported through the plug-in library into
// the recording host: layers, key-frame spans, shapes, fills, strokes and matrices against what the
// movie's own tags and definitions call for; and hand-laid files for what the writer never writes.

#include "tests/importer_plugin/PlugInTestMovies.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace plugintest;
using klvthost::KeyFrame;
using klvthost::RecordingHost;
using movietest::Join;
using movietest::SwfBits;
using movietest::Tag;

namespace {

// The result stays -1 when the import never got as far as ImportFile, and error then says what
// stopped it. Otherwise the result is ImportFile's own code. The tests expect 0 for a finished
// import, 1 after a cancel and 2 after a failing host module.
struct Imported {
    int result = -1;
    std::string error;
};

// Writes the bytes to a file, loads the plug-in and binds it to the host before asking for the
// import. The plug-in object is local and gone on return, so the tests judge an import by what the
// host recorded.
Imported ImportBytes(const Bytes& file, RecordingHost& host, const std::string& name = "movie.klvt") {
    const auto dir = Folder("convert");
    const auto path = dir / name;
    WriteBytes(path, file);
    LoadedPlugIn plugIn;
    if (!plugIn.get())
        return {-1, plugIn.error()};
    if (!plugIn->BindModules(&host))
        return {-1, "bind"};
    // The record holds only a pointer to these characters, so the string has to stay alive until
    // ImportFile returns.
    const std::string p = path.string();
    MFIFileRecord record;
    record.path = p.c_str();
    return {plugIn->ImportFile(&record, 0), ""};
}

// Writes the movie under the name, sets the version byte and imports the file.
Imported ImportMovie(KTRenderer& movie, RecordingHost& host, uint8_t version = 10,
                     const std::string& name = "movie") {
    const auto dir = Folder("write");
    const auto path = dir / (name + ".klvt");
    const std::string error = WriteKlvt(movie, path);
    if (!error.empty())
        return {-1, error};
    Bytes file = ReadBytes(path);
    // Changing the byte in place gives the same tags another version number, so differences
    // between two runs come from how the importer treats the version.
    file[3] = version;
    return ImportBytes(file, host);
}

// Checks the host's record against an expectation worked out from the movie itself. The version
// and centre flag must be the ones the import ran with, because both change the expected result.
// Shapes are compared by index, so their order counts too.
void ExpectConversion(KTRenderer& movie, const RecordingHost& host, int version, bool centre) {
    const Expected x = ExpectedConversion(movie, version, centre);
    EXPECT_EQ(host.layerNames(), x.layers);
    for (const klvthost::Layer& l : host.layers()) {
        // 7 is the number the tests pass to SetMovieInfo. Tests that skip that call rely on the
        // host starting out with 7 and with centring off.
        EXPECT_EQ(l.timeline, 7u);
        EXPECT_EQ(l.kind, 1);
        EXPECT_TRUE(l.propertiesSet);
    }
    EXPECT_EQ(host.keyFrames(), x.keyFrames);
    // The loop below indexes both lists, so unequal sizes must stop here. ASSERT leaves only this
    // helper; the calling test carries on.
    ASSERT_EQ(host.shapes().size(), x.shapes.size());
    for (size_t i = 0; i < x.shapes.size(); ++i) {
        const ExpectedShape& e = x.shapes[i];
        const klvthost::Shape& s = host.shapes()[i];
        SCOPED_TRACE("shape " + std::to_string(i) + ": definition " + std::to_string(e.definition) +
                     " group " + std::to_string(e.group));
        EXPECT_EQ(s.layer, e.layer);
        EXPECT_EQ(s.frame, e.frame);
        // The cast is unchecked, so an expected shape has to name a shape definition that is in
        // the movie's dictionary.
        const auto* def = static_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(e.definition));
        EXPECT_EQ(RecordedEdges(s), DefinitionEdges(*def, e.group));
        ASSERT_TRUE(s.hasMatrix);
        // Tying the six fields compares the whole matrix exactly, with no tolerance.
        EXPECT_EQ(std::tie(s.matrix.scaleX, s.matrix.skew0, s.matrix.skew1, s.matrix.scaleY,
                           s.matrix.translateX, s.matrix.translateY),
                  std::tie(e.matrix.scaleX, e.matrix.skew0, e.matrix.skew1, e.matrix.scaleY,
                           e.matrix.translateX, e.matrix.translateY));
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(host.errors().empty()) << host.errors().front();
    // Objects the plug-in obtained from the host must have been given back by the end of the
    // import.
    EXPECT_EQ(host.liveObjects(), 0);
}

// Shapes placed at depths over frames, as (frame, id, depth) and removals as (frame, -1, depth).
struct Step {
    // A negative id marks a removal, for which x and y are ignored.
    int frame, id, depth;
    int32_t x = 0, y = 0;
};

// Needs a fresh movie. The shapes are defined before any step places them, and steps are applied
// in the order given, which matters when a removal and a new placement share a frame and depth.
// The rectangle's centre is (5500, 4000), which the centring test relies on.
void Schedule(KTRenderer& movie, int frames, const std::vector<Step>& steps) {
    movie.SetMovieRect(KTIntRect(0, 0, 11000, 8000));
    movie.SetFrameCount(frames);
    RoundTripShapes(movie);
    for (const Step& s : steps) {
        if (s.id < 0)
            exporttest::Remove(movie, s.frame, s.depth);
        else
            exporttest::Place(movie, s.frame, s.id, s.depth, Translate(s.x, s.y));
    }
}

} // namespace

TEST(KLVTConversion, RoundTripFromTheWriterInBothVersionsWithAndWithoutCentring) {
    for (uint8_t version : {10, 9})
        for (bool centre : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(version) + (centre ? " centred" : ""));
            KTRenderer movie;
            RoundTripMovie(movie);
            // The host accumulates what it is told, so each combination needs a new one.
            RecordingHost host;
            host.SetMovieInfo(7, centre);
            const Imported r = ImportMovie(movie, host, version, "roundtrip");
            ASSERT_EQ(r.result, 0) << r.error;
            EXPECT_TRUE(host.messages().empty());
            // This count is written out rather than derived from the movie, so it holds
            // independently of ExpectedConversion.
            EXPECT_EQ(host.layers().size(), 12u);
            ExpectConversion(movie, host, version, centre);
        }
}

// An importer that took a whole count byte as the number of points would read too many of them and
// lose its place in the styles that follow.
TEST(KLVTConversion, GradientModesFromTheWriterLeaveTheHostsFillsWhole) {
    // The writer keeps spread and interpolation modes in the gradients' count bytes; the host's gradient
    // fills have no place for them, and every point and every later style comes through as before.
    using G = KTFillStyleGradient;
    const uint8_t spreads[] = {G::kReflect, G::kRepeat, G::kReflect};
    KTRenderer movie;
    RoundTripMovie(movie);
    int gradients = 0;
    for (int id = 1; id <= 6; ++id) {
        auto* shape = dynamic_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(id));
        ASSERT_NE(shape, nullptr);
        for (int i = 0; i < shape->m_fillStyles.GetSize(); ++i)
            if (auto* g = dynamic_cast<G*>(shape->m_fillStyles.GetStyle(i))) {
                // The three gradients become reflect with linear RGB, repeat with RGB, and reflect
                // with linear RGB. The modes are set in the movie's own definitions, so they have
                // to be in place before ImportMovie writes the file.
                g->m_spread = spreads[gradients % 3];
                g->m_interpolation = gradients % 2 ? G::kInterpolateRGB : G::kInterpolateLinearRGB;
                ++gradients;
            }
    }
    // Without this count the test could pass with no gradient changed at all.
    ASSERT_EQ(gradients, 3);
    RecordingHost host;
    host.SetMovieInfo(7, false);
    const Imported r = ImportMovie(movie, host, 10, "modes");
    ASSERT_EQ(r.result, 0) << r.error;
    EXPECT_TRUE(host.messages().empty());
    ExpectConversion(movie, host, 10, false);
}

// The first two cases use the same depths and differ only in version, yet two of the three names
// change. Depth 13 gets neither a layer nor a shape, and a movie with nothing else still imports
// with result 0.
TEST(KLVTConversion, NamesOneLayerPerUsedDepthFromTheVersionsTable) {
    struct Case {
        uint8_t version;
        std::vector<int> depths;
        std::vector<std::string> names;
    } cases[] = {
        {10, {12, 1, 4}, {"Colors (Stationary)", "Colors (Motion)", "Pens (Transparent)"}},
        {9, {12, 1, 4}, {"Colors (Stationary)", "Outlines (Motion)", "Outlines (Transparent)"}},
        {3, {2, 13}, {"Outlines (Stationary)"}},
        {10, {13}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.depths.size()));
        std::vector<Step> steps;
        for (int d : c.depths)
            steps.push_back({0, 1, d});
        KTRenderer movie;
        Schedule(movie, 2, steps);
        RecordingHost host;
        ASSERT_EQ(ImportMovie(movie, host, c.version).result, 0);
        EXPECT_EQ(host.layerNames(), c.names);
        // Depth 13 makes no shape.
        EXPECT_EQ(host.shapes().size(), c.names.size());
        ExpectConversion(movie, host, c.version, false);
    }
}

// Key frames read as layer, first frame and length, in a movie of 10 frames. Placed in 3 and
// removed in 7 gives an empty lead of 3 frames and a span of 7 - 3 = 4. Removal in the same frame
// still leaves length 1, and a shape never removed runs to the end, 10 - 3 = 7. A gap between two
// spans becomes a key frame of its own. In the last case the split at frame 5 is recorded with
// length 0.
TEST(KLVTConversion, MakesASpanFromEachPlacementToItsRemoval) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<KeyFrame> keyFrames;
    } cases[] = {
        {"placed in frame 3, removed in frame 7", {{3, 1, 1}, {7, -1, 1}}, {{0, 0, 3}, {0, 3, 4}}},
        {"placed and removed in one frame", {{3, 1, 1}, {3, -1, 1}}, {{0, 0, 3}, {0, 3, 1}}},
        {"never removed", {{3, 1, 1}}, {{0, 0, 3}, {0, 3, 7}}},
        {"placed again two frames after the span ended",
         {{0, 1, 1}, {2, -1, 1}, {4, 2, 1}, {6, -1, 1}},
         {{0, 0, 2}, {0, 2, 2}, {0, 4, 2}}},
        {"placed again where the span ended", {{0, 1, 1}, {2, -1, 1}, {2, 2, 1}}, {{0, 0, 2}, {0, 2, 8}}},
        {"a second placement inside the first one's span",
         {{0, 1, 1}, {2, 2, 1}, {5, -1, 1}},
         {{0, 0, 5}, {0, 5, 0}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KTRenderer movie;
        Schedule(movie, 10, c.steps);
        RecordingHost host;
        ASSERT_EQ(ImportMovie(movie, host, 10, "spans" + std::to_string(++n)).result, 0);
        EXPECT_EQ(host.keyFrames(), c.keyFrames);
        ExpectConversion(movie, host, 10, false);
    }
}

// Definition 4 has three style groups of four edges: a solid fill, a stroke of width 100, and a
// group with two curved edges.
TEST(KLVTConversion, GivesEachStyleGroupItsOwnShape) {
    KTRenderer movie;
    Schedule(movie, 2, {{1, 4, 1}});
    RecordingHost host;
    ASSERT_EQ(ImportMovie(movie, host).result, 0);
    ASSERT_EQ(host.shapes().size(), 3u);
    for (const klvthost::Shape& s : host.shapes()) {
        EXPECT_EQ(s.frame, 1);
        EXPECT_EQ(s.edges.size(), 4u);
    }
    // Comparing as a set accepts the colour on either side of the edge, as long as the other side
    // is empty.
    for (const klvthost::Edge& e : host.shapes()[0].edges)
        EXPECT_EQ((std::set<std::string>{e.fill0, e.fill1}),
                  (std::set<std::string>{"none", "solid 00ff00ff"}));
    for (const klvthost::Edge& e : host.shapes()[1].edges)
        EXPECT_EQ(e.stroke, "stroke ffff00ff/100");
    int curves = 0;
    for (const klvthost::Edge& e : host.shapes()[2].edges)
        curves += e.straight ? 0 : 1;
    EXPECT_EQ(curves, 2);
    ExpectConversion(movie, host, 10, false);
}

// The rectangle's centre is subtracted from the translation: 6000 - 5500 = 500 and 5000 - 4000 =
// 1000. The two offsets differ, so swapped axes would show.
TEST(KLVTConversion, CentresShapesOnTheMovieRectangle) {
    for (bool centre : {true, false}) {
        KTRenderer movie;
        Schedule(movie, 1, {{0, 1, 1, 6000, 5000}});
        RecordingHost host;
        host.SetMovieInfo(7, centre);
        ASSERT_EQ(ImportMovie(movie, host).result, 0);
        ASSERT_EQ(host.shapes().size(), 1u);
        EXPECT_EQ(host.shapes()[0].matrix.translateX, centre ? 500 : 6000);
        EXPECT_EQ(host.shapes()[0].matrix.translateY, centre ? 1000 : 5000);
    }
}

// One shape is placed in each of the 10 frames, at depths 1 to 10. The cancel at 6 must leave the
// shapes of frames 0 to 5 in the host, and the objects in use at that moment must still be
// released.
TEST(KLVTConversion, CancelKeepsTheFramesConvertedSoFar) {
    KTRenderer movie;
    std::vector<Step> steps;
    for (int f = 0; f < 10; ++f)
        steps.push_back({f, 1 + f % 6, 1 + f});
    Schedule(movie, 10, steps);
    RecordingHost host;
    host.CancelAt(6);
    ASSERT_EQ(ImportMovie(movie, host).result, 1);
    int lastFrame = -1;
    for (const klvthost::Shape& s : host.shapes())
        lastFrame = std::max(lastFrame, s.frame);
    EXPECT_EQ(lastFrame, 5);
    EXPECT_EQ(host.liveObjects(), 0);
}

TEST(KLVTConversion, PassesOverPlacementsThatMakeNoShape) {
    // In one frame: placements at depths 0, 13 and 65535, of an undefined character and twice of a
    // sprite; the shape placed after each of them is still converted.
    const Bytes sprite =
        Tag(39, Join({SwfBits().U16(20).U16(1).bytes, PlaceTag(1, 1), Tag(1, {}), Tag(0, {})}));
    Bytes tags = Join({SquareTag(1, 0x112233FF), sprite});
    int expected = 0;
    // The good shapes go to depths 5 to 10, clear of the depths under test. Following each odd
    // placement with a good one shows that the importer goes on after that particular case.
    for (auto [id, depth] : {std::pair{1, 0}, {1, 13}, {1, 65535}, {77, 2}, {20, 3}, {20, 4}}) {
        tags = Join({tags, PlaceTag(id, depth), PlaceTag(1, 5 + expected)});
        ++expected;
    }
    RecordingHost host;
    const Imported r = ImportBytes(Klvt(Join({tags, Tag(1, {}), Tag(0, {})}), 1), host);
    ASSERT_EQ(r.result, 0) << r.error;
    // Layers for the shapes' depths and for the depths 2 to 4 that placed nothing.
    EXPECT_EQ(host.layers().size(), size_t(expected) + 3);
    EXPECT_EQ(int(host.shapes().size()), expected);
    EXPECT_TRUE(host.errors().empty());
}

// The bitmap sits second on purpose. If it were dropped from the list instead of keeping its
// number, selector 3 would give blue and selector 4 nothing.
TEST(KLVTConversion, ResolvesFillsByTheNumbersTheyWereGiven) {
    // Solid, bitmap, solid, solid: edges selecting 3 and 4 get the second and third solid colours, an
    // edge selecting the bitmap gets the empty fill.
    SwfBits s;
    s.U16(1).Rect(0, 0, 400, 400);
    s.U8(4).U8(0).Rgb(0xFF0000FF, true).U8(0x41).U16(9).Matrix(20 << 16, 0, 0, 20 << 16, 0, 0);
    s.U8(0).Rgb(0x00FF00FF, true).U8(0).Rgb(0x0000FFFF, true).U8(0);
    s.Align();
    // Fill selectors take three bits because 4 does not fit in two. There are no line styles, so
    // line selectors take none.
    s.Bits(3, 4), s.Bits(0, 4);
    s.Bits(0, 1), s.Bits(0x01, 5), s.Bits(11, 5), s.Signed(0, 11), s.Signed(0, 11);
    for (int fill : {1, 2, 3, 4}) {
        s.Bits(0, 1), s.Bits(0x02, 5), s.Bits(uint32_t(fill), 3);
        // A straight horizontal edge of 100. The width field stores two less than the width, so 9
        // announces the 11 bits of the delta. Four such edges span the 400 of the bounds.
        s.Bits(1, 1), s.Bits(1, 1), s.Bits(9, 4), s.Bits(0, 1), s.Bits(0, 1), s.Signed(100, 11);
    }
    s.Bits(0, 1), s.Bits(0, 5);
    RecordingHost host;
    ASSERT_EQ(
        ImportBytes(Klvt(Join({Tag(32, s.bytes), PlaceTag(1, 1), Tag(1, {}), Tag(0, {})}), 1), host).result,
        0);
    ASSERT_EQ(host.shapes().size(), 1u);
    const auto& edges = host.shapes()[0].edges;
    ASSERT_EQ(edges.size(), 4u);
    EXPECT_EQ(edges[0].fill0, "solid ff0000ff");
    EXPECT_EQ(edges[1].fill0, "none");
    EXPECT_EQ(edges[2].fill0, "solid 00ff00ff");
    EXPECT_EQ(edges[3].fill0, "solid 0000ffff");
}

// The surviving shape is on layer 2, so the layers of the two lost placements were still made.
TEST(KLVTConversion, AFrameModuleFailureLosesOnlyThatFramesLaterPlacements) {
    KTRenderer movie;
    Schedule(movie, 3, {{0, 1, 1}, {0, 2, 2}, {1, 3, 3}});
    RecordingHost host;
    host.FailAt("MakeKeyFrame", 1);
    ASSERT_EQ(ImportMovie(movie, host).result, 2);
    // The first placement failed, the second of its frame was not tried, the next frame's went on.
    ASSERT_EQ(host.shapes().size(), 1u);
    EXPECT_EQ(host.shapes()[0].layer, 2);
    EXPECT_EQ(host.shapes()[0].frame, 1);
    EXPECT_EQ(host.liveObjects(), 0);
}

// When call 1 fails, both shapes arrive, in frames 0 and 2, with result 0. When call 2 fails, the
// shape of frame 2 is lost and the result is 2.
TEST(KLVTConversion, TheFrameProbeMayFailButTheFrameAfterTheSplitsMayNot) {
    // The second placement lies inside the first one's span: the layer is asked for its frame there
    // (a probe), split at the span's end and asked again.
    struct Case {
        int failingCall;
        int result;
        std::vector<int> shapeFrames;
    } cases[] = {{1, 0, {0, 2}}, {2, 2, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingCall);
        KTRenderer movie;
        Schedule(movie, 8, {{0, 1, 1}, {2, 2, 1}, {5, -1, 1}});
        RecordingHost host;
        host.FailAt("GetFrame", c.failingCall);
        ASSERT_EQ(ImportMovie(movie, host).result, c.result);
        std::vector<int> frames;
        for (const klvthost::Shape& s : host.shapes())
            frames.push_back(s.frame);
        EXPECT_EQ(frames, c.shapeFrames);
        EXPECT_EQ(host.liveObjects(), 0);
    }
}
