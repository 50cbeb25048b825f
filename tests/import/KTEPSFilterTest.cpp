// The outline import: painted paths into shapes (closing, dropping, handles and tangent modes), the
// choice between fills and strokes, the fit, cancels, and hostile PostScript run through Ghostscript,
// each ending with null or the shapes painted before the trouble and no child left running.

#include "foundation/KTException.h"
#include "geometry/CBezierControlPointList.h"
#include "geometry/CBezierPath.h"
#include "scene/CBezierKeyFrame.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"

#include "tests/import/KTEPSFilterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <chrono>
#include <cmath>
#include <new>
#include <random>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace epstest;
namespace fs = std::filesystem;

namespace {

// Operation bytes of painted paths.
constexpr uint8_t M = 0, L = 1, C = 2;

// One row of the table for BuildShape: points holds an x, y pair for each operation byte, so a
// curve takes three C bytes and three pairs, and subpaths is the number of closed paths that must
// remain.
struct PathCase {
    const char* name;
    std::vector<int32_t> points;
    std::vector<uint8_t> operations;
    int subpaths; // -1: the painted path is dropped whole
};

// Two right triangles in spite of the name, red and then green. Each has its own fill, so an
// import gives two shapes in that order, and both are already painted if later text in the file
// fails.
const char kSquares[] = "%!PS-Adobe-3.0 EPSF-3.0\n"
                        "1 0 0 setrgbcolor 0 0 moveto 72 0 lineto 72 72 lineto closepath fill\n"
                        "0 1 0 setrgbcolor 100 0 moveto 172 0 lineto 172 72 lineto closepath fill\n";

// Hands the path back so that the call can be nested inside Import. Tests reuse a name on purpose,
// each call putting the next program in place of the last.
fs::path Write(const fs::path& folder, const std::string& name, const std::string& text) {
    const fs::path path = folder / name;
    WriteFile(path, text);
    return path;
}

// Installs a chooser for one scope. The setter hands back the chooser it replaces, and the
// destructor puts that one back, which also covers a test left early by a failed ASSERT.
class ChooserScope {
public:
    explicit ChooserScope(KTEPSFilter::ShapeSetChooser chooser)
        : m_previous(KTEPSFilter::SetShapeSetChooser(std::move(chooser))) {}
    ~ChooserScope() { KTEPSFilter::SetShapeSetChooser(m_previous); }

private:
    KTEPSFilter::ShapeSetChooser m_previous;
};

// Lowers the interpreter's limits for one scope. The limits are static state shared by later
// tests, so the earlier ones have to return even when an ASSERT leaves the test early.
class LimitsScope {
public:
    // The member initialiser reads the old limits before the body replaces them; setting them
    // first would save the new values and restore nothing.
    explicit LimitsScope(const platform::PostScriptLimits& limits)
        : m_previous(platform::PostScriptInterpreter::GetLimits()) {
        platform::PostScriptInterpreter::SetLimits(limits);
    }
    ~LimitsScope() { platform::PostScriptInterpreter::SetLimits(m_previous); }

private:
    platform::PostScriptLimits m_previous;
};

// Fixture for the tests that import files and therefore start Ghostscript. The EPSShapes tests
// call BuildShape directly and run without it.
class EPSImport : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies can take the interpreter
        // for granted.
        if (platform::PostScriptInterpreter::FindGhostscript().empty())
            GTEST_SKIP() << "Ghostscript is needed (ghostscript)";
    }
};

// Takes null, because a refused import returns null and several tests release whatever came back.
void Release(C3DObject* object) {
    if (object)
        object->Release();
}

} // namespace

// The rows separate two outcomes. A subpath that closes but is too small goes alone: 0,0 100,0 0,0
// has only two different points, and the triangle after it still gives one path. A subpath that
// ends away from its start takes the whole painted path with it, including closed subpaths before
// it.
TEST(EPSShapes, SubpathsCloseOrDropTheirPaintedPath) {
    const PathCase cases[] = {
        {"a line back to the start closes", {0, 0, 100, 0, 100, 100, 0, 0}, {M, L, L, L}, 1},
        {"a curve back to the start closes",
         {0, 0, 100, 0, 100, 100, 0, 100, 50, 50, 0, 0},
         {M, L, L, C, C, C},
         1},
        {"a subpath ending elsewhere drops everything",
         {0, 0, 100, 0, 100, 100, 0, 0, 200, 0, 300, 0, 300, 100},
         {M, L, L, L, M, L, L},
         -1},
        {"a curve ending elsewhere drops everything",
         {0, 0, 100, 0, 100, 100, 0, 100, 50, 50, 5, 5},
         {M, L, L, C, C, C},
         -1},
        {"fewer than three points vanish",
         {0, 0, 100, 0, 0, 0, 200, 0, 300, 0, 300, 100, 200, 0},
         {M, L, L, M, L, L, L},
         1},
        {"zero length vanishes",
         {5, 5, 5, 5, 5, 5, 5, 5, 0, 0, 100, 0, 100, 100, 0, 0},
         {M, L, L, L, M, L, L, L},
         1},
        {"a lone move vanishes", {0, 0, 100, 0, 100, 100, 0, 0, 500, 500}, {M, L, L, L, M}, 1},
        {"two subpaths",
         {0, 0, 100, 0, 100, 100, 0, 0, 10, 10, 20, 10, 20, 20, 10, 10},
         {M, L, L, L, M, L, L, L},
         2},
        {"nothing kept", {0, 0, 100, 0, 0, 0}, {M, L, L}, -1},
        // A curve needs three points; fewer left, or an unknown operation, drop the painted path.
        {"a curve short of points", {0, 0, 100, 0, 100, 100, 0, 100, 50, 50}, {M, L, L, C, C}, -1},
        {"an unknown operation", {0, 0, 100, 0, 100, 100, 0, 0}, {M, L, 3, L}, -1},
        {"a segment before any move", {0, 0, 100, 0, 100, 100, 0, 0}, {L, L, L, L}, -1},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // BuildShape is told only the number of operations, so a row with too few coordinates has
        // to be caught here, before the call.
        ASSERT_EQ(c.points.size(), c.operations.size() * 2);
        CBezierObject* shape =
            KTEPSFilter::BuildShape(int(c.operations.size()), c.points.data(), c.operations.data());
        // A dropped path is a null shape, so there is nothing to inspect or release for these
        // rows.
        if (c.subpaths < 0) {
            EXPECT_EQ(shape, nullptr);
            continue;
        }
        ASSERT_NE(shape, nullptr);
        const std::vector<CBezierPath*> paths = Paths(shape);
        EXPECT_EQ(int(paths.size()), c.subpaths);
        for (CBezierPath* path : paths) {
            EXPECT_TRUE(path->IsClosed());
            // The closing point merges with the start: the row 0,0 100,0 100,100 0,0 has four
            // operations and leaves three points, the fewest a kept path may have.
            EXPECT_GE(path->GetPointCount(), 3);
            for (CBezierControlPoint* p : Points(path))
                EXPECT_FALSE(p->IsSelected());
        }
        shape->Release();
    }
}

TEST(EPSShapes, HandlesAndTangentModesFollowTheSegments) {
    // A corner without handles, a smooth join of two curves, a curve meeting a line, and the start
    // between the closing line and a curve.
    const std::vector<int32_t> points = {0,   0,    0,   50,   50,  100,
                                         100, 100,                      // move, curve to (100, 100)
                                         150, 100,  200, 50,   200, 0,  // curve to (200, 0)
                                         200, -100, 0,   -100, 0,   0}; // lines back to the start
    // One move, two curves of three bytes each and three lines. The end points number six with the
    // move, and the last line lands on the start, so five control points remain.
    const std::vector<uint8_t> operations = {M, C, C, C, C, C, C, L, L, L};
    CBezierObject* shape = KTEPSFilter::BuildShape(int(operations.size()), points.data(), operations.data());
    ASSERT_NE(shape, nullptr);
    const std::vector<CBezierPath*> paths = Paths(shape);
    ASSERT_EQ(paths.size(), 1u);
    const std::vector<CBezierControlPoint*> p = Points(paths[0]);
    ASSERT_EQ(p.size(), 5u);
    // What one control point must look like. Both handles are given as absolute points, so a row
    // can be compared with the input coordinates directly.
    struct Expected {
        CVector position;
        CVector out; // handle point, or the position for none
        CVector in;
        int mode;
    } expected[] = {
        {{0, 0, 0}, {0, 50, 0}, {0, 0, 0}, CBezierControlPoint::corner},
        {{100, 100, 0}, {150, 100, 0}, {50, 100, 0}, CBezierControlPoint::smooth},
        {{200, 0, 0}, {200, 0, 0}, {200, 50, 0}, CBezierControlPoint::corner},
        {{200, -100, 0}, {200, -100, 0}, {200, -100, 0}, CBezierControlPoint::noHandles},
        {{0, -100, 0}, {0, -100, 0}, {0, -100, 0}, CBezierControlPoint::noHandles},
    };
    for (size_t i = 0; i < p.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i]->GetPosition(), expected[i].position);
        // A handle is stored as a direction and a length, so the handle point is position +
        // direction * length. With length 0 this is the position itself, which is how the table
        // writes a missing handle.
        EXPECT_EQ(p[i]->GetPosition() + p[i]->GetOutDirection() * p[i]->GetOutLength(), expected[i].out);
        EXPECT_EQ(p[i]->GetPosition() + p[i]->GetInDirection() * p[i]->GetInLength(), expected[i].in);
        EXPECT_EQ(p[i]->GetTangentMode(), expected[i].mode);
    }
    shape->Release();
    // Handles at 175 degrees are smooth, at 165 degrees a corner (the limit is 170).
    for (const auto& [degrees, mode] : {std::pair(175.0, 0), std::pair(165.0, 2)}) {
        // The bend away from a straight line, in radians: handles 175 degrees apart deviate by 5
        // degrees, handles 165 degrees apart by 15.
        const double r = (180.0 - degrees) * std::acos(-1.0) / 180.0;
        // The incoming handle of the point (100, 0) lies 1000 units to its left, and this one lies
        // 1000 units off at the angle r: (1096, 87) for 175 degrees, (1066, 259) for 165. At that
        // length, rounding to whole units shifts the angle by a few hundredths of a degree, far
        // less than the 5 degrees to the limit.
        const int32_t cx = int32_t(std::lround(100 + 1000 * std::cos(r))),
                      cy = int32_t(std::lround(1000 * std::sin(r)));
        // Only the middle point, index 1, matters here. The other control points sit on their own
        // curve ends, and the two lines lead back to the start so that the path closes and is
        // kept.
        const std::vector<int32_t> bend = {0,  0,   0,   0,   100 - 1000, 0, 100, 0, cx,
                                           cy, 300, 300, 300, 300,        0, 300, 0, 0};
        const std::vector<uint8_t> ops = {M, C, C, C, C, C, C, L, L};
        CBezierObject* s = KTEPSFilter::BuildShape(int(ops.size()), bend.data(), ops.data());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Points(Paths(s)[0])[1]->GetTangentMode(), mode) << degrees;
        s->Release();
    }
}

// Four fills of one colour must still give four materials, numbered in painting order, and sizes
// in z of 0.05, 0.051, 0.052 and 0.053. The blank in the file name has to survive into the
// material names.
TEST_F(EPSImport, MaterialsAreNumberedAfterTheFileAndShapesStepInDepth) {
    const fs::path folder = Folder("materials");
    std::string text = "%!PS\n0.2 0.4 0.6 setrgbcolor\n";
    for (int i = 0; i < 4; ++i)
        text += std::to_string(i * 100) + " 0 moveto 72 0 rlineto 0 72 rlineto closepath fill\n";
    C3DObject* result = Import(Write(folder, "four squares.eps", text));
    ASSERT_NE(result, nullptr);
    const std::vector<CBezierObject*> shapes = Shapes(result);
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_TRUE(result->IsGroup());
    EXPECT_EQ(std::string(result->GetDescription().GetString()), "EPS Outlines (4)");
    for (size_t i = 0; i < shapes.size(); ++i) {
        CMaterial* material = shapes[i]->GetSurface(0)->GetEffectiveMaterial();
        ASSERT_NE(material, nullptr);
        EXPECT_EQ(std::string(material->GetDescription().GetString()),
                  "four squares Material0" + std::to_string(i + 1));
        // 0.4 of 255 is exactly 102, so passing the colour through a byte loses nothing and the
        // tolerance only covers float precision.
        EXPECT_NEAR(material->finish.colorMap.baseColor.m_green, 102 / 255.0, 1e-6);
        EXPECT_NEAR(shapes[i]->GetSize().z, 0.05 + 0.001 * double(i), 1e-12);
    }
    EXPECT_NEAR(shapes[3]->GetSize().z - shapes[0]->GetSize().z, 0.003, 1e-12);
    Release(result);
    // One painted path comes back as the shape itself, centred: its outline spans -0.5 .. 0.5 in x.
    result = Import(Write(folder, "one.eps", "%!PS\n0 0 moveto 72 0 lineto 72 36 lineto closepath fill\n"));
    // The cast shows that a single shape is returned without a group around it, and it makes the
    // static_cast below valid.
    ASSERT_NE(dynamic_cast<CBezierObject*>(result), nullptr);
    CVector low, high;
    static_cast<CBezierObject*>(result)->GetOutline()->GetBounds(low, high, true);
    EXPECT_NEAR(low.x, -0.5, 1e-9);
    EXPECT_NEAR(high.x, 0.5, 1e-9);
    // The triangle is 72 by 36 points, which is 1000 by 500 device units and 1 by 0.5 after the
    // scale of 0.001. Centred, its top is at 0.25.
    EXPECT_NEAR(high.y, 0.25, 1e-9);
    Release(result);
}

// The chooser is consulted only when a file holds both kinds of paint. Its answer 0 keeps the
// fills, 1 the strokes and 2 both, and the colours show which shapes were kept.
TEST_F(EPSImport, FillsAndStrokesTogetherAskWhichToKeep) {
    const fs::path folder = Folder("choice");
    const fs::path both = Write(folder, "both.eps",
                                std::string(kSquares) +
                                    "0 0 1 setrgbcolor 4 setlinewidth 0 100 moveto 100 100 lineto stroke\n");
    const fs::path fillsOnly = Write(folder, "fills.eps", kSquares);
    const fs::path strokesOnly =
        Write(folder, "strokes.eps", "%!PS\n4 setlinewidth 0 0 moveto 100 0 lineto stroke\n");
    int asked = 0;
    int answer = 0;
    // Captures by reference, so changing answer between imports changes the reply without
    // installing another chooser, and asked counts the calls of the current import.
    ChooserScope scope([&] {
        ++asked;
        return answer;
    });
    // Packs each shape's base colour as 0xRRGGBB in shape order, so that one comparison checks the
    // selection, the colours and the order together.
    const auto colors = [](C3DObject* result) {
        std::vector<uint32_t> c;
        for (CBezierObject* shape : Shapes(result)) {
            const CColor& b = shape->GetSurface(0)->GetEffectiveMaterial()->finish.colorMap.baseColor;
            c.push_back(uint32_t(std::lround(b.m_red * 255)) << 16 |
                        uint32_t(std::lround(b.m_green * 255)) << 8 | uint32_t(std::lround(b.m_blue * 255)));
        }
        return c;
    };
    struct Case {
        int answer;
        std::vector<uint32_t> colors;
    } cases[] = {{0, {0xFF0000, 0x00FF00}}, {1, {0x0000FF}}, {2, {0xFF0000, 0x00FF00, 0x0000FF}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer = c.answer;
        asked = 0;
        C3DObject* result = Import(both);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(colors(result), c.colors);
        // Each of a shape's three surfaces needs a material, whichever set was kept.
        for (CBezierObject* shape : Shapes(result))
            for (int s = 0; s < 3; ++s)
                EXPECT_NE(shape->GetSurface(s)->GetEffectiveMaterial(), nullptr);
        Release(result);
    }
    // One kind of painted path keeps its set without asking.
    asked = 0;
    // The answer 1 would keep only strokes, so getting both fills back also shows that the answer
    // played no part.
    answer = 1;
    C3DObject* result = Import(fillsOnly);
    EXPECT_EQ(colors(result).size(), 2u);
    Release(result);
    result = Import(strokesOnly);
    // The program sets no colour, so the stroke comes in PostScript's initial black. The braces
    // make a list of one element with the value 0.
    EXPECT_EQ(colors(result), std::vector<uint32_t>{0});
    Release(result);
    EXPECT_EQ(asked, 0);
    // Without a chooser the fills are kept.
    KTEPSFilter::SetShapeSetChooser(nullptr);
    // Clearing the chooser inside the scope does no lasting harm: the scope still holds the one
    // from before the test and reinstates it at the end.
    result = Import(both);
    EXPECT_EQ(colors(result).size(), 2u);
    Release(result);
}

// The file itself reports whether the prolog ran: its fill is red if the prolog's dictionary is
// known and blue if not. The prolog needs the flag, a PostScript header within the first 2048
// bytes and no PDF mark there; each of the other rows breaks one of these conditions.
TEST_F(EPSImport, IllustratorFlagRunsPostScriptBehindTheStartupProlog) {
    const fs::path folder = Folder("prolog");
    // Red when the start-up prolog's dictionary is there, blue when not.
    const std::string probe = "userdict /Adobe_Illustrator_AI5 known { 1 0 0 } { 0 0 1 } ifelse setrgbcolor\n"
                              "0 0 moveto 72 0 lineto 72 72 lineto closepath fill\n";
    struct Case {
        const char* name;
        std::string head;
        bool illustrator;
        float red;
    } cases[] = {{"PostScript with the flag", "%!PS-Adobe-3.0\n", true, 1.0f},
                 {"PostScript without the flag", "%!PS-Adobe-3.0\n", false, 0.0f},
                 {"no PostScript header", "% plain text\n", true, 0.0f},
                 {"header past 2048 bytes", "%" + std::string(2100, ' ') + "\n%!PS\n", true, 0.0f},
                 {"a PDF mark", "%!PS %PDF-like\n", true, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        C3DObject* result = Import(Write(folder, "probe.ai", c.head + probe), c.illustrator);
        ASSERT_NE(result, nullptr);
        // The red component is exactly 0 or 1 in every row, so the floats can be compared without
        // a tolerance.
        EXPECT_EQ(Shapes(result)[0]->GetSurface(0)->GetEffectiveMaterial()->finish.colorMap.baseColor.m_red,
                  c.red);
        Release(result);
    }
    // With the flag a file that cannot be examined gives nothing.
    EXPECT_EQ(Import(folder / "missing.ai", true), nullptr);
}

// An undisturbed import first records the progress values, which shows where the run ends and the
// fit begins. The three imports after it are cancelled during the fit, after the run and during
// the run, and each leaves something different behind.
TEST_F(EPSImport, CancelsEndTheImportOrTheFit) {
    const fs::path folder = Folder("cancel");
    std::string text = "%!PS\n";
    for (int i = 0; i < 4; ++i)
        text += std::to_string(i * 100) + " 0 moveto 72 0 rlineto 0 72 rlineto closepath fill\n";
    const fs::path file = Write(folder, "four.eps", text);
    ImportRun probe;
    C3DObject* result = Import(file, false, &probe);
    Release(result);
    // The least possible record is the opening 0, the run's closing 100 and four steps of the fit.
    // The subtraction below relies on this size.
    ASSERT_GE(probe.progress.size(), 6u);
    EXPECT_EQ(probe.progress.front(), 0);
    // The fit reports once per shape, so with four shapes the last four entries are its own: 25,
    // 50, 75 and 100.
    const size_t fit = probe.progress.size() - 4;
    EXPECT_EQ(probe.progress[fit - 1], 100);
    EXPECT_EQ(std::vector<int>(probe.progress.begin() + long(fit), probe.progress.end()),
              (std::vector<int>{25, 50, 75, 100}));
    // Skips the first entry and the run's final 100; everything between them must stay below 100,
    // so that 100 marks the end of the run.
    for (size_t i = 1; i + 1 < fit; ++i)
        EXPECT_LT(probe.progress[i], 100);
    EXPECT_EQ(probe.status,
              (std::vector<std::string>{"Reading the PostScript file...", "Building the outlines..."}));
    // The fit stops after the second shape: the first two are in scene units, the rest still in device
    // units.
    ImportRun duringFit;
    duringFit.cancelFitCall = 1;
    result = Import(file, false, &duringFit);
    ASSERT_NE(result, nullptr);
    const std::vector<CBezierObject*> shapes = Shapes(result);
    ASSERT_EQ(shapes.size(), 4u);
    // Each triangle is 72 points wide, so 1000 device units before the fit and 1 scene unit after
    // it. The bounds 2 and 900 tell the two states apart with room to spare.
    for (size_t i = 0; i < 4; ++i) {
        CVector low, high;
        shapes[i]->GetOutline()->GetBounds(low, high, true);
        if (i < 2)
            EXPECT_LT(high.x - low.x, 2.0) << i;
        else
            EXPECT_GT(high.x - low.x, 900.0) << i;
    }
    Release(result);
    // A cancel once the run has ended leaves nothing.
    ImportRun afterRun;
    afterRun.cancelAfterRun = true;
    EXPECT_EQ(Import(file, false, &afterRun), nullptr);
    EXPECT_TRUE(ChildReaped());
    // A cancel while Ghostscript runs kills it.
    ImportRun whileRunning;
    // The program loops without painting and has no end of its own, so the import can return only
    // if the child is stopped from outside.
    whileRunning.cancelAt = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Import(Write(folder, "loop.eps", "%!PS\n{ } loop\n"), false, &whileRunning), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(ChildReaped());
}

// Errors inside the program keep the square painted before them, so those rows expect one shape. A
// run stopped by a limit gives null even if it has painted: the endless loop paints the square
// first and still expects 0.
TEST_F(EPSImport, HostilePostScriptEndsWithNullOrThePaintedShapes) {
    const fs::path folder = Folder("hostile");
    // The files under attack lie in the system's temporary folder, where the interpreter keeps its own.
    const fs::path victims = fs::temp_directory_path() / ("kalvo-eps-hostile-" + std::to_string(getpid()));
    // A folder left by an earlier process with the same id would make the checks on canary and
    // created meaningless.
    fs::remove_all(victims);
    fs::create_directories(victims);
    const fs::path canary = victims / "canary.txt";
    WriteFile(canary, "canary");
    const fs::path created = victims / "created.txt";
    // Writes a path as a PostScript string, which works while the path holds no backslash or
    // unbalanced parenthesis.
    const auto literal = [](const fs::path& p) { return "(" + p.string() + ")"; };
    const std::string square = "1 0 0 setrgbcolor 0 0 moveto 72 0 lineto 72 72 lineto closepath fill\n";
    platform::PostScriptLimits limits;
    limits.seconds = 4;
    // The row of 10^8 points paints 100,000 paths of 1000 points each, so it reaches this limit
    // after about 100 of them.
    limits.points = 100000;
    LimitsScope scope(limits);
    struct Case {
        const char* name;
        std::string text;
        int shapes; // 0: null
    } cases[] = {
        {"endless loop", "%!PS\n" + square + "{ 1 pop } loop\n", 0},
        {"reads a file", "%!PS\n" + square + literal(canary) + " (r) file 100 string readstring pop print\n",
         1},
        {"writes a file", "%!PS\n" + square + literal(canary) + " (w) file (changed) writestring\n", 1},
        {"deletes a file", "%!PS\n" + square + literal(canary) + " deletefile\n", 1},
        {"renames a file", "%!PS\n" + square + literal(canary) + " " + literal(created) + " renamefile\n", 1},
        {"opens a pipe", "%!PS\n" + square + "(%pipe%touch " + created.string() + ") (w) file closefile\n",
         1},
        {"paints 10^8 points",
         "%!PS\n1 1 100000 { pop 0 0 moveto 1 1 999 { dup lineto } for closepath fill } for\n", 0},
        {"prints a fake record that breaks off", "%!PS\n(\\nP 6 1 2 3\\nm 0 0\\nl 10) print\n" + square, 1},
        {"empty", "", 0},
        {"garbage", "", 0},
        {"allocates without end", "%!PS\n[ { 1000000 array } loop ]\n", 0},
    };
    // The fixed seed gives the same 4096 garbage bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "garbage")
            for (int i = 0; i < 4096; ++i)
                c.text += char(random());
        const auto start = std::chrono::steady_clock::now();
        C3DObject* result = Import(Write(folder, "hostile.eps", c.text));
        // Well above the 4 seconds allowed to a run, so a busy machine does not fail the test.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        // A null result counts as an empty list here, so one comparison serves both kinds of row.
        EXPECT_EQ(Shapes(result).size(), size_t(c.shapes));
        Release(result);
        EXPECT_TRUE(ChildReaped());
        // Checked after every row, so the row that changed, removed or renamed the file is the one
        // reported.
        EXPECT_EQ(ReadFile(canary), "canary");
        EXPECT_FALSE(fs::exists(created));
    }
    fs::remove_all(victims);
}

// Peak resident size in bytes of this process.
uint64_t OwnPeakResident() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark and does not fall, so a
    // difference of two readings shows only growth beyond the earlier peak.
    return uint64_t(usage.ru_maxrss) * 1024;
}

// The largest peak resident size of the interpreter's children seen while it runs, read from /proc (the
// children's rusage also counts the pages they shared with this process before their exec).
class ChildMemoryWatch {
public:
    ChildMemoryWatch() : m_thread([this] { Watch(); }) {}
    ~ChildMemoryWatch() { Stop(); }
    // Can be called twice: the test calls it for the result and the destructor calls it again,
    // when joinable() is already false. The join has to come before m_peak is read, because that
    // field is a plain integer written by the thread.
    uint64_t Stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_peak;
    }

private:
    void Watch() {
        while (!m_stop) {
            // Asked again in each round, because the watch starts before the import has launched
            // its child.
            const pid_t child = platform::PostScriptInterpreter::GetLastChildId();
            std::ifstream status("/proc/" + std::to_string(child) + "/status");
            std::string line;
            // With no child, or one that has gone, nothing is read and the round is skipped. A
            // line such as "VmHWM: 2048 kB" loses its six-character label, stoull stops at the
            // unit, and 2048 * 1024 bytes are compared with the peak. The kernel keeps this mark
            // itself, so only growth after the last sample is missed.
            while (child > 0 && std::getline(status, line))
                if (line.rfind("VmHWM:", 0) == 0)
                    m_peak = std::max<uint64_t>(m_peak, std::stoull(line.substr(6)) * 1024);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    std::atomic<bool> m_stop{false};
    uint64_t m_peak = 0;
    // Must stay the last member: members are initialised in the order of declaration, and the
    // thread uses m_stop and m_peak as soon as it starts.
    std::thread m_thread;
};

TEST_F(EPSImport, RunsThatPaintTooMuchOrNothingAreRefusedInBoundedTimeAndMemory) {
    // The product's own limits, not lowered: the bounds below are generous multiples of them.
    const fs::path folder = Folder("bounded");
    const platform::PostScriptLimits limits = platform::PostScriptInterpreter::GetLimits();
    struct Case {
        const char* name;
        const char* text;
        // A list, because for some programs the load on the machine decides which limit is met
        // first.
        std::vector<uint32_t> refusals; // the messages the run may end with
    } cases[] = {
        {"loops forever", "%!PS\n{ 1 pop } loop\n", {KTEPSFilter::kNoPaintingId}},
        // Ends on the child's address-space limit (a failed run) or on painting nothing for too long.
        {"allocates without end", "%!PS\n[ { 1000000 array } loop ]\n", {0, KTEPSFilter::kNoPaintingId}},
        {"paints squares forever", "%!PS\n{ 0 0 moveto 10 0 lineto 10 10 lineto closepath fill } loop\n",
         {KTEPSFilter::kTooMuchPaintedId}},
        // Ghostscript builds the whole path before it paints: on a loaded machine the time without
        // painting may end the run first.
        {"one path of two million points",
         "%!PS\n0 0 moveto 1 1 2000000 { dup 1000 mod lineto } for closepath fill\n",
         {KTEPSFilter::kTooMuchPaintedId, KTEPSFilter::kNoPaintingId}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t ownBefore = OwnPeakResident();
        const auto start = std::chrono::steady_clock::now();
        // Does not start at 0, because 0 is an accepted outcome of the allocating row and should
        // come from the import itself.
        uint32_t refusal = 1;
        // Started before the import so that the child is watched from its launch, and stopped
        // straight after it so that the peak is final before it is compared.
        ChildMemoryWatch child;
        C3DObject* result = Import(Write(folder, "bounded.eps", c.text), false, nullptr, &refusal);
        const uint64_t childPeak = child.Stop();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(result, nullptr);
        Release(result);
        EXPECT_NE(std::find(c.refusals.begin(), c.refusals.end(), refusal), c.refusals.end()) << refusal;
        EXPECT_TRUE(ChildReaped());
        // The allowance follows the idle limit, so raising that limit does not break the test; the
        // factor and the 10 seconds leave room for start-up and a loaded machine.
        EXPECT_LT(seconds, 3 * (limits.idleSeconds + 10));
        EXPECT_LT(childPeak, limits.addressSpace);
        // What the run handed over stays within a few hundred megabytes of this process.
        EXPECT_LT(OwnPeakResident() - ownBefore, 1ull << 30);
        std::printf("%s: %.1f s, child %.0f MB, own growth %.0f MB\n", c.name, seconds, childPeak / 1048576.0,
                    (OwnPeakResident() - ownBefore) / 1048576.0);
    }
}

// Ghostscript reads a leading "-" as a switch, a leading "@" as a file of arguments and "%pipe%"
// as a command to run. Each name must open as an ordinary file and also give the material its
// name.
TEST_F(EPSImport, FileNamesNeverReadAsOptions) {
    const fs::path folder = Folder("names");
    for (const char* name :
         {"with blanks.eps", "quote\"s and 'apostrophes'.eps", "-dNOSAFER.eps", "@args.eps", "%pipe%true.eps",
          "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.eps"}) {
        SCOPED_TRACE(name);
        Write(folder, name, kSquares);
        C3DObject* result = Import(folder / name);
        // An ASSERT, since the first shape is used below and would not exist after a failed
        // import.
        ASSERT_EQ(Shapes(result).size(), 2u);
        const std::string stem = fs::path(name).stem().string();
        EXPECT_EQ(std::string(
                      Shapes(result)[0]->GetSurface(0)->GetEffectiveMaterial()->GetDescription().GetString()),
                  stem + " Material01");
        Release(result);
    }
    // A relative name that starts with "-" goes in as an absolute path.
    const fs::path previous = fs::current_path();
    // The current folder belongs to the whole process, so it is changed only around this one
    // import and restored before the checks. The file itself is left over from the loop above.
    fs::current_path(folder);
    C3DObject* result = Import("-dNOSAFER.eps");
    fs::current_path(previous);
    EXPECT_EQ(Shapes(result).size(), 2u);
    Release(result);
    EXPECT_EQ(Import(folder), nullptr); // a folder is no file
}

TEST_F(EPSImport, TruncatedDocumentKeepsWhatWasPainted) {
    const fs::path folder = Folder("truncated");
    // The text breaks off inside the third triangle's last operator, before its fill, so only the
    // two earlier fills can come back.
    std::string text = std::string(kSquares) + "0 0 1 setrgbcolor 300 0 moveto 372 0 lineto 372 72 lin";
    C3DObject* result = Import(Write(folder, "cut.eps", text));
    EXPECT_EQ(Shapes(result).size(), 2u);
    Release(result);
    result = Import(Write(folder, "cut-early.eps", "%!PS-Adobe-3.0 EPSF-3.0\n1 0 0 setrgbcolor 0 0 mov"));
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(ChildReaped());
}

// An allocation failure inside the import must leave it as the library's own exception. The file
// holds fills and strokes because the chooser, which raises the failure, is asked only then.
TEST_F(EPSImport, MemoryRunningOutBecomesTheMemoryException) {
    const fs::path folder = Folder("memory");
    const fs::path both = Write(folder, "both.eps",
                                std::string(kSquares) +
                                    "0 0 1 setrgbcolor 4 setlinewidth 0 100 moveto 100 100 lineto stroke\n");
    // The return type has to be written out: a body that only throws would be deduced as void and
    // would not fit a chooser that returns int.
    ChooserScope scope([]() -> int { throw std::bad_alloc(); });
    bool raised = false;
    try {
        Import(both);
    } catch (KTMemoryException* e) {
        // The exception is thrown as a pointer, so the catcher has to dispose of it.
        e->Delete();
        raised = true;
    }
    EXPECT_TRUE(raised);
    // The next import runs as before.
    ChooserScope answer([] { return 0; });
    // The two scopes end in reverse order: answer first puts the throwing chooser back, then scope
    // restores the one from before the test.
    EXPECT_NE(Import(both), nullptr);
}

TEST_F(EPSImport, ALongPaintedPathKeysItsPointsInOnePass) {
    // 200,000 points around a polygon; the point copies into the path's first key made once per point
    // (a search per point would take minutes).
    constexpr int kCount = 200000;
    std::vector<int32_t> points;
    std::vector<uint8_t> operations;
    for (int i = 0; i < kCount; ++i) {
        const double a = 2.0 * M_PI * i / kCount;
        // With a radius of 1,000,000 units, neighbouring points are about 31 units apart, so
        // rounding to integers does not make any of them coincide.
        points.push_back(int32_t(std::lround(1e6 * std::cos(a))));
        points.push_back(int32_t(std::lround(1e6 * std::sin(a))));
        operations.push_back(i == 0 ? M : L);
    }
    // Repeating the first point exactly closes the path; without it the subpath would end
    // elsewhere and the whole shape would be dropped.
    points.push_back(points[0]);
    points.push_back(points[1]);
    operations.push_back(L);
    const auto start = std::chrono::steady_clock::now();
    CBezierObject* shape = KTEPSFilter::BuildShape(int(operations.size()), points.data(), operations.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_NE(shape, nullptr);
    EXPECT_LT(seconds, 60.0);
    const std::vector<CBezierPath*> paths = Paths(shape);
    ASSERT_EQ(paths.size(), 1u);
    CBezierControlPointList* key = paths[0]->GetKeys()->GetBezierKey(0)->GetShape();
    // The loop below walks both lists in step and takes a point from each in every round, so they
    // must be equally long.
    ASSERT_EQ(key->GetCount(), paths[0]->GetPoints()->GetCount());
    KTPosition at = key->GetHeadPosition();
    int checked = 0;
    for (KTPosition pos = paths[0]->GetPoints()->GetHeadPosition(); pos; ++checked) {
        const CBezierControlPoint* point = paths[0]->GetPoints()->GetNextPoint(pos);
        const CBezierControlPoint* copy = key->GetNextPoint(at);
        // Compares about 200 points spread over the whole path. Both cursors have already advanced
        // by then, so they stay paired in the rounds that compare nothing.
        if (checked % 997 == 0) {
            ASSERT_EQ(copy->GetPosition().x, point->GetPosition().x);
            ASSERT_EQ(copy->GetPosition().y, point->GetPosition().y);
        }
    }
    shape->Release();
}
