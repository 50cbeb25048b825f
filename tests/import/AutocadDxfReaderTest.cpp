// The DXF and binary DXF readers on small drawings: lines and values, sections, tables, blocks and
// inserts, lightweight polylines, polyface records, binary group codes and hostile files that end with
// a clear result.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"
#include "import/framework/TSCENE3D.h"
#include "import/plugins/autocad/AutocadPlugin.h"
#include "import/plugins/autocad/DxfReader.h"
#include "tests/import/AutocadTestSupport.h"

using namespace autocadtest;

namespace {

// Feeds small drawings, built in memory as text or bytes, to the reader and checks the result
// code, the reports and the scene that come back. Where a test needs the reader's own layers,
// blocks or inserts, it passes ReadDrawing a lambda without captures and carries values out
// through the user pointer. The framework runs from SetUp to TearDown, and scenes are locals of
// the test body, so they are gone before it stops.
class DxfReader : public ::testing::Test {
protected:
    void SetUp() override {
        ResetPalette(nullptr);
        StartFramework();
    }
    void TearDown() override { StopFramework(); }
};

// Start point in groups 10, 20, 30 and end point in 11, 21, 31, with z fixed at 0. An empty layer
// still writes group 8, with an empty value line, which the "No Layer" check relies on.
std::string Line(double x0, double y0, double x1, double y1, const std::string& layer = "A") {
    AsciiDxf d;
    d.G(0, "LINE").G(8, layer).G(10, std::to_string(x0)).G(20, std::to_string(y0)).G(30, "0");
    d.G(11, std::to_string(x1)).G(21, std::to_string(y1)).G(31, "0");
    return d.Text();
}

// Puts the sections in the order tables, blocks, entities, so that layer "A" is already known when
// an entity names it and a block is read before the insert that uses it.
std::string WithLayerA(const std::string& entities, const std::string& blocks = "") {
    AsciiDxf d;
    d.Section("TABLES").G(0, "TABLE").G(2, "LAYER").Layer("A", 1).G(0, "ENDTAB").EndSection();
    // Without blocks the section is left out altogether. The block that receives the entities is
    // then the first in the reader's list, and the tests that look at blocks->At(0) depend on
    // that.
    if (!blocks.empty())
        d.Section("BLOCKS").Raw(blocks).EndSection();
    d.Section("ENTITIES").Raw(entities).EndSection().Eof();
    return d.Text();
}

} // namespace

TEST_F(DxfReader, ValueLinesFollowLineEndsAndKeywordsIgnoreBlanksAndCase) {
    // "0" then "  section" in lower case begins a section; CR LF then an empty line is an empty value.
    std::string text =
        "0\r\n  section\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1015\r\n9\r\n$EMPTY\r\n1\r\n\r\n"
        "9\r\n$NEXT\r\n70\r\n5\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
    DxfRead read = ReadDrawing(text, false, [](TDXF& r, void*) { EXPECT_EQ(r.lineNumber, 20); });
    EXPECT_EQ(read.result, 1);
    ASSERT_NE(read.scene->description, nullptr);
    EXPECT_STREQ(read.scene->description, "AutoCAD DXF [AC1015]");
    WriteSeed("line_ends.dxf", text);
}

TEST_F(DxfReader, RealsReadADecimalCommaAndFloats) {
    // A comma is taken as the decimal point, and a second separator ends the number: "3,5.5" gives
    // 3.5. Text without digits gives 0 and no failure. The expected values are exact in binary, so
    // they can be compared without a tolerance.
    struct Case {
        const char* value;
        float expected;
    } cases[] = {{"1,5", 1.5f}, {"  -2.25", -2.25f}, {"3,5.5", 3.5f}, {"1e3", 1000.0f}, {"x", 0.0f}};
    for (const Case& c : cases) {
        std::string text = WithLayerA(AsciiDxf().G(0, "CIRCLE").G(8, "A").G(40, c.value).Text());
        // The radius starts at -1, a value no case expects, so a callback that did not run cannot
        // pass for the 0 that "x" gives.
        struct Out {
            float radius = -1;
        } out;
        ReadDrawing(
            text, false,
            [](TDXF& r, void* user) {
                auto* block = static_cast<ACADBLOCK*>(r.blocks->At(0));
                static_cast<Out*>(user)->radius = block->entities->circle.radius;
            },
            &out);
        EXPECT_EQ(out.radius, c.expected) << c.value;
    }
}

TEST_F(DxfReader, EntitiesBeforeBlocksGoIntoANewModelSpaceBlock) {
    AsciiDxf d;
    // ENTITIES comes first on purpose: the line has to be stored before any block exists, so the
    // reader must make a block for it.
    d.Section("ENTITIES").Raw(Line(0, 0, 1, 1, "")).EndSection();
    d.Section("BLOCKS").G(0, "BLOCK").G(2, "*Model_Space").G(0, "ENDBLK").EndSection().Eof();
    struct Out {
        std::string first;
        int32_t firstEntities = -1, blockCount = 0;
    } out;
    DxfRead read = ReadDrawing(
        d.Text(), false,
        [](TDXF& r, void* user) {
            auto* o = static_cast<Out*>(user);
            o->blockCount = r.blocks->GetCount();
            auto* first = static_cast<ACADBLOCK*>(r.blocks->At(0));
            o->first = first->name;
            o->firstEntities = first->entityCount;
        },
        &out);
    EXPECT_EQ(read.result, 1);
    // One block was made for the line and one was read afterwards. "*Model_Space" from the file is
    // not merged with the "*model space" made earlier, whose name has a blank in place of the
    // underscore.
    EXPECT_EQ(out.blockCount, 2);
    EXPECT_EQ(out.first, "*model space");
    EXPECT_EQ(out.firstEntities, 1);
    // Without a layer the line lands on "No Layer".
    ASSERT_NE(read.Object("No Layer"), nullptr);
    EXPECT_EQ(read.Object("No Layer")->polygonCount, 1u);
}

TEST_F(DxfReader, AnInsertKeepsItsColumnsRowsAndResolvedBlock) {
    AsciiDxf blocks;
    // The block is named "Cell" and the insert asks for "cell", so the insert is resolved only if
    // block names are compared without regard to case.
    blocks.G(0, "BLOCK").G(2, "Cell").G(10, "0").G(20, "0").G(30, "0").Raw(Line(0, 0, 1, 0)).G(0, "ENDBLK");
    AsciiDxf insert;
    // Group 70 gives 3 columns and 71 gives 2 rows; 44 and 45 are the distances between them.
    insert.G(0, "INSERT").G(8, "A").G(2, "cell").G(10, "5").G(20, "0").G(30, "0").G(70, "3").G(71, "2");
    insert.G(44, "2").G(45, "3");
    struct Out {
        int32_t columns = 0, rows = 0;
        bool resolved = false;
    } out;
    DxfRead read = ReadDrawing(
        WithLayerA(insert.Text(), blocks.Text()), false,
        [](TDXF& r, void* user) {
            auto* o = static_cast<Out*>(user);
            o->columns = r.inserts->columns;
            o->rows = r.inserts->rows;
            o->resolved = r.inserts->block != nullptr;
        },
        &out);
    EXPECT_EQ(out.columns, 3);
    EXPECT_EQ(out.rows, 2);
    EXPECT_TRUE(out.resolved);
    ASSERT_NE(read.Object("A"), nullptr);
    // The block holds one line and the insert repeats it in 3 columns and 2 rows, so 3 x 2 = 6
    // edges arrive in the layer's object.
    EXPECT_EQ(read.Object("A")->polygonCount, 6u);
}

TEST_F(DxfReader, LightweightPolylineCountsBoundTheVerticesThatArrive) {
    // Each case gives the announced count, the x and y values that follow, the vertices kept and
    // whether the mismatch is reported. With "3", three x and two y, the last vertex lacks its y
    // and 2 are kept. With "2" and four pairs the surplus is dropped. A negative count keeps none,
    // and 2147483647 keeps just the 2 that arrive.
    struct Case {
        const char* count;
        int xs, ys;
        int32_t kept;
        bool reported;
    } cases[] = {
        {"3", 3, 3, 3, false}, {"3", 3, 2, 2, true},          {"2", 4, 4, 2, true},
        {"-1", 2, 2, 0, true}, {"2147483647", 0, 0, 0, true}, {"2147483647", 2, 2, 2, true},
    };
    for (const Case& c : cases) {
        AsciiDxf e;
        e.G(0, "LWPOLYLINE").G(8, "A").G(90, c.count);
        // Runs to the larger of the two numbers and writes x and y in turn, as a real polyline
        // does. Where y runs out first, the file ends on a lone group 10.
        for (int i = 0; i < c.xs || i < c.ys; ++i) {
            if (i < c.xs)
                e.G(10, std::to_string(i));
            if (i < c.ys)
                e.G(20, std::to_string(i * i));
        }
        int32_t kept = -1;
        DxfRead read = ReadDrawing(
            WithLayerA(e.Text()), false,
            [](TDXF& r, void* user) {
                auto* block = static_cast<ACADBLOCK*>(r.blocks->At(0));
                *static_cast<int32_t*>(user) = block->entities->lwpolyline.count;
            },
            &kept);
        EXPECT_EQ(kept, c.kept) << c.count << " " << c.xs << " " << c.ys;
        EXPECT_EQ(read.Reported("LWPOLYLINE: vertex count error"), c.reported) << c.count;
        // A wrong count is noted but is no reason to give up the drawing, so the result is 1 in
        // every case.
        EXPECT_EQ(read.result, 1);
    }
}

TEST_F(DxfReader, LayersAreFoundIgnoringCaseAndMissingOnesAreReported) {
    AsciiDxf d;
    // Two layers differ only in case. The line on "walls" matches both, and the first one in the
    // table has to win.
    d.Section("TABLES").G(0, "TABLE").G(2, "LAYER").Layer("Walls", 1).Layer("WALLS", 2).G(0, "ENDTAB");
    d.EndSection().Section("ENTITIES").Raw(Line(0, 0, 1, 0, "walls")).Raw(Line(0, 0, 2, 0, "Roof"));
    d.EndSection().Eof();
    DxfRead read = ReadDrawing(d.Text(), false);
    EXPECT_TRUE(read.Reported("Layer [Roof]not found line:"));
    // Both lines: the first layer of the two, and "No Layer" for the missing one.
    ASSERT_EQ(read.ObjectCount(), 2);
    EXPECT_NE(read.Object("Walls"), nullptr);
    // The second layer gets no object of its own. This also needs the lookup by object name to
    // tell case apart, unlike the reader's lookup of layers.
    EXPECT_EQ(read.Object("WALLS"), nullptr);
    EXPECT_NE(read.Object("No Layer"), nullptr);
}

TEST_F(DxfReader, PolyfaceFacesTakeZeroBasedIndicesAndEdgeFlagsFromSigns) {
    StartFramework();
    TSCENE3D scene;
    // The reader gets no stream, because the test only calls NewPfaceItem and never starts a read.
    TDXF reader(nullptr, &scene);
    ACADPFACEITEM *list = nullptr, *tail = nullptr;
    // File indices count from 1 and a minus sign marks a hidden edge. From 1, -2, 3 the sign is
    // taken off and 1 subtracted, which leaves 0, 1, 2.
    ACADPFACEITEM* item = reader.NewPfaceItem(&list, &tail, 1, -2, 3);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->index[0], 0);
    EXPECT_EQ(item->index[1], 1);
    EXPECT_EQ(item->index[2], 2);
    // Corner n sets bit 1 << n when its index is positive. Corners 0 and 2 are positive and give 1
    // and 4; corner 1 came as -2, so bit 2 stays clear.
    EXPECT_EQ(item->edgeFlags, 1 | 4);
    // A face that names a vertex twice has no area, so no item is made. The same goes for index 0,
    // which names no vertex, and for 1 with -1, which are the same vertex once the sign is gone.
    EXPECT_EQ(reader.NewPfaceItem(&list, &tail, 1, 1, 2), nullptr);
    EXPECT_EQ(reader.NewPfaceItem(&list, &tail, 0, 1, 2), nullptr);
    EXPECT_EQ(reader.NewPfaceItem(&list, &tail, 1, -1, 2), nullptr);
    // The magnitude of INT32_MIN is 2147483648, one more than an int32_t can hold, so negating it
    // before subtracting would overflow. The right index is 2147483648 - 1 = INT32_MAX.
    EXPECT_EQ(reader.NewPfaceItem(&list, &tail, INT32_MIN, 1, 2)->index[0], INT32_MAX);
    // The accepted item after the first one goes in behind it, so the head of the list has not
    // moved.
    EXPECT_EQ(list, item);
}

TEST_F(DxfReader, EntitiesWithoutGeometryLeaveOneEmptyObject) {
    AsciiDxf e;
    e.G(0, "TEXT").G(8, "A").G(1, "hello").G(0, "3DSOLID").G(8, "A").G(0, "HATCH").G(8, "A");
    DxfRead read = ReadDrawing(WithLayerA(e.Text()), false);
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.ObjectCount(), 1);
    // Solids have a counter of their own, while the hatch is noted by the report checked next.
    EXPECT_EQ(read.skippedSolids, 1);
    EXPECT_TRUE(read.Reported("NODE: HATCH is skiped line:"));
    auto* o = static_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(read.scene->objects->At(0)));
    EXPECT_EQ(o->vertexCount, 0u);
}

TEST_F(DxfReader, BinaryGroupsAreReadByTheirValueTypes) {
    // Booleans, 64-bit integers, binary chunks, 16-bit 380s and string handles inside HEADER.
    BinaryDxf b;
    // Binary groups carry no line ends, so a value read with the wrong width shifts everything
    // behind it. Each odd type is therefore followed by further groups, and the layer and line at
    // the end come out right only if every width before them was.
    b.S(0, "SECTION").S(2, "HEADER").S(9, "$ACADVER").S(1, "AC1032");
    b.S(9, "$X").Code(290).Bytes(std::string(1, '\1')).S(9, "$Y").Code(160).Bytes(std::string(8, '\7'));
    // A chunk starts with its length in one byte: "\3abc" is 3 and then three bytes, four in all.
    // The explicit size keeps the string's closing zero out of the data.
    b.S(9, "$Z").Code(310).Bytes(std::string("\3abc", 4)).I16(380, 5).S(390, "1F").I32(420, 7);
    b.R(460, 1.5).S(430, "x").Code(1004).Bytes(std::string("\2zz", 3)).S(1005, "A");
    b.S(0, "ENDSEC").S(0, "SECTION").S(2, "TABLES").S(0, "TABLE").S(2, "LAYER").S(0, "LAYER").S(5, "1A");
    b.S(2, "B").I16(70, 0).I16(62, 4).S(0, "ENDTAB").S(0, "ENDSEC");
    b.S(0, "SECTION").S(2, "ENTITIES").S(0, "LINE").S(5, "2B").S(8, "B").R(10, 1).R(20, 2).R(30, 3);
    b.R(11, 4).R(21, 5).R(31, 6).S(0, "ENDSEC").S(0, "EOF");
    uint32_t handle = 0;
    DxfRead read = ReadDrawing(
        b.Data(), true,
        [](TDXF& r, void* user) {
            *static_cast<uint32_t*>(user) = static_cast<ACADLAYER*>(r.layers->At(0))->handle;
        },
        &handle);
    EXPECT_EQ(read.result, 1);
    // Handles are hexadecimal text even in the binary form: "1A" is 1 x 16 + 10 = 26.
    EXPECT_EQ(handle, 0x1Au);
    EXPECT_STREQ(read.scene->description, "AutoCAD DXF [AC1032]");
    TOBJ3D* o = read.Object("B");
    ASSERT_NE(o, nullptr);
    ASSERT_EQ(o->vertexCount, 2u);
    // This is the last coordinate of the last entity, so it also shows that the reader was still
    // in step at the end.
    EXPECT_EQ(o->vertices[1].z, 6.0f);
    WriteSeed("binary_types.dxb", b.Data());
}

TEST_F(DxfReader, HostileDrawingsEndWithAClearResult) {
    const std::string entities = "0\nSECTION\n2\nENTITIES\n";
    const std::string end = "0\nENDSEC\n0\nEOF\n";
    auto ents = [&](const std::string& body) { return entities + body + end; };
    std::string nested;
    // N0 inserts N1, N1 inserts N2 and so on for 1000 levels, each with a line of its own. The
    // last insert names N1000, which does not exist, but the depth limit has to stop the expansion
    // in any case.
    for (int i = 0; i < 1000; ++i)
        nested += "0\nBLOCK\n2\nN" + std::to_string(i) + "\n0\nINSERT\n2\nN" + std::to_string(i + 1) +
                  "\n0\nLINE\n10\n0\n11\n1\n0\nENDBLK\n";
    std::string comments;
    for (int i = 0; i < 999; ++i)
        comments += "999\ncomment\n";
    // The first 7 characters are "0", "LINE" and their line ends. The long_value case cuts them
    // off with substr(7) to put a layer name ahead of the coordinates of the same line.
    const std::string line = "0\nLINE\n10\n1\n20\n2\n30\n3\n11\n4\n21\n5\n31\n6\n";
    struct Case {
        const char* name;
        std::string bytes;
        bool binary;
        int32_t result;
        const char* report;
        int32_t objects;
    };
    // The shared opening of the binary cases. Each case appends to its own copy, because the
    // builder's calls change the object they are made on and would otherwise leave one case's
    // bytes in the next.
    BinaryDxf binaryHead;
    binaryHead.S(0, "SECTION").S(2, "ENTITIES");
    // Result 0 means the read stopped, 1 that it reached the end. A syntax error still leaves one
    // object, while a refused expansion leaves none. The cut_in_group case keeps 40 bytes: 21 of
    // section header and 19 of the line, ending right after the code 30, before its value. The
    // minsert_huge case asks for 32767 x 32767 = 1073676289 copies of an empty block, so copies
    // count even without geometry. In non_finite, 1e39 is a plain number in the file but too large
    // for a float.
    std::vector<Case> cases = {
        {"cut_in_group", ents(line).substr(0, 40), false, 0, nullptr, 1},
        {"code_not_number", ents("0\nLINE\nten\n1\n"), false, 0, "Group code is not a number", 1},
        {"long_value", ents("0\nLINE\n8\n" + std::string(100000, 'L') + "\n" + line.substr(7)), false, 1,
         "Layer [", 1},
        {"lwpolyline_negative", ents("0\nLWPOLYLINE\n90\n-1\n"), false, 1, "vertex count error", 1},
        {"lwpolyline_huge", ents("0\nLWPOLYLINE\n90\n2147483647\n"), false, 1, "vertex count error", 1},
        {"mline_huge", ents("0\nMLINE\n72\n2147483647\n0\nMLINE\n72\n-1\n11\n1\n"), false, 1, nullptr, 1},
        {"image_huge", ents("0\nIMAGE\n91\n2147483647\n0\nIMAGE\n91\n-5\n14\n1\n"), false, 1, nullptr, 1},
        {"minsert_huge",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nE\n0\nENDBLK\n0\nENDSEC\n" +
             ents("0\nINSERT\n2\nE\n70\n32767\n71\n32767\n"),
         false, 0, "refused past", 0},
        {"self_insert",
         "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nS\n0\nINSERT\n2\nS\n" + line + "0\nENDBLK\n0\nENDSEC\n" +
             ents("0\nINSERT\n2\nS\n"),
         false, 1, "inserts itself", 1},
        {"nested_chain", "0\nSECTION\n2\nBLOCKS\n" + nested + "0\nENDSEC\n" + ents("0\nINSERT\n2\nN0\n"),
         false, 1, "nested too deeply", 1},
        {"mesh_too_few_vertices",
         ents(
             "0\nPOLYLINE\n70\n16\n71\n1000\n72\n1000\n0\nVERTEX\n10\n0\n0\nVERTEX\n10\n1\n0\nVERTEX\n10\n2\n"
             "0\nVERTEX\n10\n3\n0\nSEQEND\n"),
         false, 1, "not M x N", 1},
        {"polyface_far_vertex",
         ents(
             "0\nPOLYLINE\n70\n64\n0\nVERTEX\n70\n192\n10\n0\n0\nVERTEX\n70\n192\n10\n1\n0\nVERTEX\n70\n192\n"
             "20\n1\n0\nVERTEX\n70\n128\n71\n1\n72\n2\n73\n70000\n0\nVERTEX\n70\n128\n71\n1\n72\n2\n73\n3\n"
             "0\nSEQEND\n"),
         false, 1, nullptr, 1},
        {"non_finite",
         ents("0\nLINE\n10\nnan\n11\n1\n0\nCIRCLE\n40\ninf\n0\nARC\n40\n1\n50\nnan\n0\nLINE\n10\n1e39\n"
              "0\nLWPOLYLINE\n90\n2\n10\n0\n20\n0\n10\n1\n20\n1\n42\nnan\n"),
         false, 1, nullptr, 1},
        {"binary_none_code", BinaryDxf(binaryHead).S(0, "LINE").Code(-5).Data(), true, 0,
         "Unknown group type", 1},
        {"binary_unknown_code", BinaryDxf(binaryHead).S(0, "LINE").Code(3000).Data(), true, 0,
         "Unknown group code", 1},
        {"binary_long_string", BinaryDxf(binaryHead).S(0, "LINE").Code(8).Bytes(std::string(600, 'x')).Data(),
         true, 0, "String value too long", 1},
        {"binary_cut_value", BinaryDxf(binaryHead).S(0, "LINE").Code(10).Bytes("abc").Data(), true, 0,
         nullptr, 1},
        {"missing_eof", entities + line + "0\nENDSEC\n", false, 0, "Unexpected end of data", 1},
        {"comments", entities + comments + line + comments + end, false, 1, nullptr, 1},
    };
    for (const Case& c : cases) {
        DxfRead read = ReadDrawing(c.bytes, c.binary);
        EXPECT_EQ(read.result, c.result) << c.name;
        // A null report means that the case expects no particular message; it does not claim that
        // the reader stayed silent.
        if (c.report) {
            EXPECT_TRUE(read.Reported(c.report))
                << c.name << ": " << (read.reports.empty() ? "" : read.reports[0]);
        }
        EXPECT_EQ(read.ObjectCount(), c.objects) << c.name;
        EXPECT_LE(read.reports.size(), TAUTOCAD::kMaxReports) << c.name;
        WriteSeed(std::string(c.name) + (c.binary ? ".dxb" : ".dxf"), c.bytes);
    }
}

TEST_F(DxfReader, ImagesFindTheirDefinitionsByHandleInBothForms) {
    AsciiDxf a;
    a.Section("TABLES").G(0, "TABLE").G(2, "LAYER").Layer("A", 1).G(0, "ENDTAB").EndSection();
    // The image names its definition by the handle 2F, but that definition only follows in
    // OBJECTS. The link can therefore be made only after the later section has been read.
    a.Section("ENTITIES").G(0, "IMAGE").G(8, "A").G(10, "1").G(20, "2").G(30, "0").G(11, "0.5").G(21, "0");
    a.G(31, "0").G(12, "0").G(22, "0.25").G(32, "0").G(13, "4").G(23, "8").G(340, "2F").EndSection();
    a.Section("OBJECTS").G(0, "IMAGEDEF").G(5, "2F").G(1, "pictures/wall.png").G(10, "4").G(20, "8");
    a.EndSection().Eof();
    BinaryDxf b;
    b.S(0, "SECTION").S(2, "TABLES").S(0, "TABLE").S(2, "LAYER").S(0, "LAYER").S(2, "A").I16(62, 1);
    b.S(0, "ENDTAB")
        .S(0, "ENDSEC")
        .S(0, "SECTION")
        .S(2, "ENTITIES")
        .S(0, "IMAGE")
        .S(8, "A")
        .R(10, 1)
        .R(20, 2);
    b.R(30, 0).R(11, 0.5).R(21, 0).R(31, 0).R(12, 0).R(22, 0.25).R(32, 0).R(13, 4).R(23, 8).S(340, "2F");
    b.S(0, "ENDSEC").S(0, "SECTION").S(2, "OBJECTS").S(0, "IMAGEDEF").S(5, "2F").S(1, "pictures/wall.png");
    b.S(0, "ENDSEC").S(0, "EOF");
    for (bool binary : {false, true}) {
        DxfRead read = ReadDrawing(binary ? b.Data() : a.Text(), binary);
        EXPECT_EQ(read.result, 1);
        EXPECT_FALSE(read.Reported("IMAGEDEF not found"));
        TOBJ3D* o = read.Object("A");
        ASSERT_NE(o, nullptr) << binary;
        // Four corners are shared by two triangles. The counts are asserted because the checks
        // below index into these arrays.
        ASSERT_EQ(o->vertexCount, 4u);
        ASSERT_EQ(o->faceCount, 2u);
        ASSERT_EQ(o->texVertexCount, 4u);
        // P, P + V, P + V + U with the texture corners (0, 1), (0, 0), (1, 0).
        const FACEDATA3D& f = o->faces[0].data;
        // Group 11 is the step of one pixel along the width and 12 along the height; 13 and 23
        // give the size, 4 x 8 pixels. So U = 0.5 x 4 = 2 in x and V = 0.25 x 8 = 2 in y, and from
        // P = (1, 2) the corners are (1, 4) and (3, 4).
        const VECTOR3D expected[3] = {{1, 2, 0}, {1, 4, 0}, {3, 4, 0}};
        const VECTOR2D uv[3] = {{0, 1}, {0, 0}, {1, 0}};
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(VECTOR3D::Equal(o->vertices[f.index[c]], expected[c])) << c;
            EXPECT_EQ(o->texVertices[f.texIndex[c]].u, uv[c].u);
            EXPECT_EQ(o->texVertices[f.texIndex[c]].v, uv[c].v);
        }
        ASSERT_NE(f.material, nullptr);
        EXPECT_STREQ(f.material->GetName(), "IMAGEDEF picture");
        EXPECT_STREQ(static_cast<MATERIAL3D*>(f.material)->maps[0].fileName, "pictures/wall.png");
        WriteSeed(binary ? "image.dxb" : "image.dxf", binary ? b.Data() : a.Text());
    }
    // Without its definition an image adds nothing and is reported.
    DxfRead lone = ReadDrawing(WithLayerA(AsciiDxf().G(0, "IMAGE").G(8, "A").G(340, "77").Text()), false);
    EXPECT_EQ(lone.Object("A"), nullptr);
}

TEST_F(DxfReader, MultilinesJoinTheirVerticesAndTextsAddNothing) {
    AsciiDxf e;
    e.G(0, "MLINE").G(8, "A").G(72, "3");
    // The vertices are (0, 0, 1), (1, 2, 1) and (2, 4, 1). Three joined vertices make two edges,
    // and the texts on the same layer must not change either number.
    for (int i = 0; i < 3; ++i)
        e.G(11, std::to_string(i)).G(21, std::to_string(i * 2)).G(31, "1");
    e.G(0, "MTEXT").G(8, "A").G(3, "first ").G(1, "last").G(0, "TEXT").G(8, "A").G(1, "words");
    DxfRead read = ReadDrawing(WithLayerA(e.Text()), false);
    TOBJ3D* o = read.Object("A");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->vertexCount, 3u);
    EXPECT_EQ(o->polygonCount, 2u);
    EXPECT_EQ(o->faceCount, 0u);
    EXPECT_TRUE(VECTOR3D::Equal(o->vertices[2], VECTOR3D{2, 4, 1}));
}

TEST_F(DxfReader, BlockExpansionPastTheGeometryBudgetIsRefusedWhole) {
    // 40 blocks, each a face and two inserts of the next: 2^40 faces; and a MINSERT of 32767 x 32767
    // copies of a line.
    std::string doubling = "0\nSECTION\n2\nBLOCKS\n";
    // Only the first insert has no position; the second is moved by 1 in x. Every level doubles
    // the copies of the one below, so a text of a few kilobytes stands for an enormous drawing.
    for (int i = 0; i < 40; ++i)
        doubling += "0\nBLOCK\n2\nB" + std::to_string(i) + "\n0\nINSERT\n2\nB" + std::to_string(i + 1) +
                    "\n0\nINSERT\n2\nB" + std::to_string(i + 1) + "\n10\n1\n" +
                    "0\n3DFACE\n10\n0\n11\n1\n12\n1\n22\n1\n13\n0\n23\n1\n0\nENDBLK\n";
    // The chain ends in an empty block, so the last inserts resolve and the read fails because of
    // the amount, not because of a missing name.
    doubling += "0\nBLOCK\n2\nB40\n0\nENDBLK\n0\nENDSEC\n";
    const std::string entities = "0\nSECTION\n2\nENTITIES\n";
    const std::string end = "0\nENDSEC\n0\nEOF\n";
    const std::string minsert = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nL\n0\nLINE\n10\n0\n11\n1\n0\nENDBLK\n"
                                "0\nENDSEC\n" +
                                entities + "0\nINSERT\n2\nL\n70\n32767\n71\n32767\n44\n2\n45\n2\n" + end;
    for (const auto& [name, bytes] : {std::pair{"doubling", doubling + entities + "0\nINSERT\n2\nB0\n" + end},
                                      std::pair{"minsert", minsert}}) {
        SCOPED_TRACE(name);
        // ru_maxrss is the highest memory use of the process so far and never falls. The
        // difference between the two readings is therefore what this read added to that peak, in
        // kilobytes on Linux; the limit of 1536 x 1024 is 1.5 GiB.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto start = std::chrono::steady_clock::now();
        DxfRead read = ReadDrawing(bytes, false);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_EQ(read.result, 0);
        EXPECT_TRUE(read.Reported("refused past"));
        // A refused drawing must not leave the part that was expanded before the limit was met.
        EXPECT_EQ(read.ObjectCount(), 0) << "nothing of the drawing is kept";
        // The budget's own bounds, with a wide margin: far below the minutes and gigabytes of expanding
        // everything.
        EXPECT_LT(seconds, 60.0);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 1536L * 1024) << "kilobytes";
        WriteSeed(std::string("budget_") + name + ".dxf", bytes);
    }
    // Below the budget: 2^10 faces of the same chain are all there.
    std::string small = "0\nSECTION\n2\nBLOCKS\n";
    // Ten levels with two inserts each draw the single line of B10 2^10 = 1024 times, which shows
    // that the limit does not hit an ordinary nested drawing.
    for (int i = 0; i < 10; ++i)
        small += "0\nBLOCK\n2\nB" + std::to_string(i) + "\n0\nINSERT\n2\nB" + std::to_string(i + 1) +
                 "\n0\nINSERT\n2\nB" + std::to_string(i + 1) + "\n0\nENDBLK\n";
    small += "0\nBLOCK\n2\nB10\n0\nLINE\n10\n0\n11\n1\n0\nENDBLK\n0\nENDSEC\n";
    DxfRead read = ReadDrawing(small + entities + "0\nINSERT\n2\nB0\n" + end, false);
    EXPECT_EQ(read.result, 1);
    EXPECT_EQ(read.ObjectCount(), 1);
}
