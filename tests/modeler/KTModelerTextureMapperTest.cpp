// The texture mapper over a 2 x 2 grid whose texture coordinates are the vertices' (x / 2, y / 2): the
// UV window it fits, presses at pixel distances from a corner, drags (threshold, one undo step, edge
// freeze, Ctrl snapping), the rubber band with and without Shift, arrow nudges, the falloff weights
// against the formulas evaluated here, faces in two groups, a window too small to map, and the drawing
// (pictures under pictures/modeler/ of the build's bin folder).
#include "modeler/KTModelerTextureMapper.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModeler.h"
#include "movie/KTMemoryDIB.h"
#include "scene/CSceneObject.h"
#include "tests/geometry/MeshTestSupport.h"
#include "tests/modeler/MeshModelerTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/PicturePath.h"

using namespace modelertest;
using namespace scenetest;

namespace {

// Two pixels stay free on each side, so positions map through kSize - 4. With the fitted range of
// 1.2 one texture unit covers 100 / 1.2 = 83.3 pixels, and neighbouring grid points, 0.5 apart,
// lie about 42 pixels from each other, far outside the pick distance.
constexpr int kSize = 104; // a drawing area of 100 x 100
constexpr uint16_t kFace = KTMeshTriangle::kSelected;

// Gives each test one grid, a modeler editing it and that modeler's texture mapper. Events go
// straight into the mapper, and results are read back from the triangles: u and v for the
// positions, work2 for the selected bit, work for the falloff weight.
class TextureMapperTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        mesh = new CMeshObject;
        mesh->EnableUndo();
        {
            // Building the grid must leave no undo steps. The suppressor ends with this block, so
            // what a test does later is recorded again.
            KTUndoSuppressor quiet;
            meshtest::MakeGrid(*mesh, 2, 2);
            mesh->FinishGeometry();
            mesh->RebuildDrawList();
        }
        for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
            KTMeshTriangle& t = mesh->GetTriangle(i);
            for (int c = 0; c < 3; ++c) {
                const CSVector& p = mesh->GetVertices()[t.vertices[c]].position;
                // Halving the grid's 0, 1 and 2 gives 0, 0.5 and 1, which floats hold exactly.
                // CornersAt and the map keys of the falloff test compare with == and rely on that.
                t.u[c] = p.x / 2;
                t.v[c] = p.y / 2;
            }
        }
        scene->AddChild(mesh);
        modeler.Attach(scene.get(), mesh);
        // Edit mode is switched on only if attaching has not already made this mesh the edited
        // one.
        if (modeler.editMesh != mesh)
            modeler.SetMeshEditMode(true);
        ASSERT_EQ(modeler.editMesh, mesh);
        // The faces have to be flagged before the fit below, because the UV window takes its
        // bounds from the selected faces.
        SelectFaces({0, 1, 2, 3, 4, 5, 6, 7});
        mapper = modeler.GetTextureMapper();
        ASSERT_NE(mapper, nullptr);
        mapper->Resize(kSize, kSize);
        mapper->FitUVWindow(true);
    }
    void TearDown() override {
        // An edit that is still open is ended before the base class takes down its part of the
        // fixture.
        if (modeler.GetEditedRoot())
            modeler.EndEdit();
        UndoTest::TearDown();
    }
    // Replaces the selection: the bit is cleared on every triangle, then set on the listed ones.
    // The flags are written directly and the UV window is left alone, so a test that wants a new
    // window calls FitUVWindow itself.
    void SelectFaces(std::initializer_list<int> faces) {
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            mesh->GetTriangle(i).modelerFlags &= uint16_t(~kFace);
        for (int f : faces)
            mesh->GetTriangle(f).modelerFlags |= kFace;
    }
    // Rounds to whole pixels because events carry integers. With the first fit (0.5, 0.5) gives
    // 0.6 / 1.2 * 100 + 2 = 52 both ways, and (1, 0.5) gives 93.67, so 94, and 52. The window is
    // read at the time of the call, so positions are taken before a drag can refit it.
    std::array<int, 2> At(float u, float v) const {
        // The mapping the mapper documents, evaluated here in double precision.
        const double x = (u - mapper->uvWindow[0]) / mapper->uvWindow[4] * (kSize - 4) + 2;
        // v grows upwards and window rows grow downwards, hence the subtraction: (0, 0) lands at
        // row 94 and (1, 1) at row 10.
        const double y = (kSize - 4) - (kSize - 4) * (v - mapper->uvWindow[1]) / mapper->uvWindow[5] + 2;
        return {int(std::lround(x)), int(std::lround(y))};
    }
    // Here the modifiers come before the buttons, while KTEvent takes them the other way round;
    // the call below swaps them.
    void Send(int kind, int x, int y, int modifiers = 0, int buttons = 1) {
        KTEvent e(kind, x, y, buttons, modifiers);
        mapper->HandleEvent(e);
    }
    // The capture is set before the button goes down, and Release clears it only after the
    // button-up was handled, so every event of a drag arrives while it is held.
    void Press(int x, int y, int modifiers = 0, int buttons = 1) {
        mapper->capture = 1;
        Send(KTEvent::kButtonDown, x, y, modifiers, buttons);
    }
    void Release(int x, int y, int modifiers = 0) {
        Send(KTEvent::kButtonUp, x, y, modifiers);
        mapper->capture = 0;
    }
    // The corners (triangle, corner) whose texture coordinate is (u, v).
    std::vector<std::pair<int, int>> CornersAt(float u, float v) const {
        // The comparison is exact. It suits coordinates that were never moved, were restored by
        // undo, or were snapped onto another corner; for dragged ones use CornersNear.
        std::vector<std::pair<int, int>> found;
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            for (int c = 0; c < 3; ++c)
                if (mesh->GetTriangle(i).u[c] == u && mesh->GetTriangle(i).v[c] == v)
                    found.push_back({i, c});
        return found;
    }
    // The tolerance of 0.001 is less than a tenth of a pixel, which is 0.012 in the first window,
    // so a result one pixel off is not counted.
    int CornersNear(float u, float v) const {
        int n = 0;
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            for (int c = 0; c < 3; ++c)
                n += std::fabs(mesh->GetTriangle(i).u[c] - u) < 1e-3f &&
                     std::fabs(mesh->GetTriangle(i).v[c] - v) < 1e-3f;
        return n;
    }
    bool Selected(float u, float v) const {
        auto corners = CornersAt(u, v);
        for (auto [i, c] : corners)
            if (!(mesh->GetTriangle(i).work2[c] & KTModelerTextureMapper::kCornerSelected))
                return false;
        // Without this a coordinate that no corner has would count as selected, since the loop
        // finds nothing to object to.
        return !corners.empty();
    }
    // Counts triangle corners, not distinct points: the centre of the grid alone gives 6, one for
    // each triangle that meets there.
    int SelectedCornerCount() const {
        int n = 0;
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            for (int c = 0; c < 3; ++c)
                n += (mesh->GetTriangle(i).work2[c] & KTModelerTextureMapper::kCornerSelected) ? 1 : 0;
        return n;
    }
    int UndoSteps() const { return m_step; }

    // Members are destroyed in reverse order, so the modeler goes before this hold on the scene
    // ends.
    Held<CSceneObject> scene;
    RecordingModeler modeler;
    CMeshObject* mesh = nullptr;
    KTModelerTextureMapper* mapper = nullptr;
};

// uvWindow holds the minimum, the maximum and the range, each as u then v. Coordinates from 0 to 1
// with 0.1 added on each side give -0.1, 1.1 and 1.2.
TEST_F(TextureMapperTest, TheWindowFitsTheSelectedFacesWithAMarginAndMapsBothWays) {
    EXPECT_FLOAT_EQ(mapper->uvWindow[0], -0.1f);
    EXPECT_FLOAT_EQ(mapper->uvWindow[1], -0.1f);
    EXPECT_FLOAT_EQ(mapper->uvWindow[2], 1.1f);
    EXPECT_FLOAT_EQ(mapper->uvWindow[3], 1.1f);
    EXPECT_FLOAT_EQ(mapper->uvWindow[4], 1.2f);
    // Only the first square selected: u and v from 0 to 0.5.
    SelectFaces({0, 1});
    mapper->FitUVWindow(true);
    EXPECT_FLOAT_EQ(mapper->uvWindow[2], 0.6f);
    EXPECT_FLOAT_EQ(mapper->uvWindow[5], 0.7f);
    // The expected pixel is 0.6 / 0.7 * 100 + 2 = 87.7 across and 100 - 85.7 + 2 = 16.3 down.
    // Mapping it back has to return the same coordinate.
    const CSVector2D p = mapper->UVToWindow(0.5f, 0.5f);
    EXPECT_NEAR(p.x, (0.5 + 0.1) / 0.7 * 100 + 2, 1e-3);
    EXPECT_NEAR(p.y, 100 - 100 * (0.5 + 0.1) / 0.7 + 2, 1e-3);
    const CSVector2D back = mapper->WindowToUV(p.x, p.y);
    EXPECT_NEAR(back.x, 0.5, 1e-5);
    EXPECT_NEAR(back.y, 0.5, 1e-5);
}

// The case (2, 2) is 2.83 pixels away and still hits, so the tolerance applies to each axis by
// itself, a square and not a circle.
TEST_F(TextureMapperTest, APressWithinTwoPixelsOfACornerSelectsItAndThreePixelsDoesNot) {
    struct Case {
        int dx, dy;
        bool hit;
    } cases[] = {{0, 0, true}, {2, 0, true}, {0, 2, true}, {2, 2, true}, {3, 0, false}, {0, -3, false}};
    const auto centre = At(0.5f, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // A press on an already selected corner keeps it, so each case has to start with an empty
        // selection or the previous hit would hide a miss.
        mapper->ClearUVSelection();
        Press(centre[0] + c.dx, centre[1] + c.dy);
        Release(centre[0] + c.dx, centre[1] + c.dy);
        EXPECT_EQ(Selected(0.5f, 0.5f), c.hit);
        // Every corner at that coordinate, and nothing else.
        EXPECT_EQ(SelectedCornerCount(), c.hit ? int(CornersAt(0.5f, 0.5f).size()) : 0);
    }
}

// The corners sit at (52, 52) and (94, 52). With Shift a press flips only the corner under it,
// first adding the second corner and at the end dropping the first.
TEST_F(TextureMapperTest, ShiftTogglesCornersAndAPressOnTheSelectionKeepsIt) {
    const auto a = At(0.5f, 0.5f), b = At(1.0f, 0.5f);
    Press(a[0], a[1]);
    Release(a[0], a[1]);
    Press(b[0], b[1], KTEvent::kShift);
    Release(b[0], b[1], KTEvent::kShift);
    EXPECT_TRUE(Selected(0.5f, 0.5f));
    EXPECT_TRUE(Selected(1.0f, 0.5f));
    // A plain press on a selected corner keeps both for dragging.
    Press(a[0], a[1]);
    Release(a[0], a[1]);
    EXPECT_TRUE(Selected(1.0f, 0.5f));
    Press(a[0], a[1], KTEvent::kShift);
    Release(a[0], a[1], KTEvent::kShift);
    EXPECT_FALSE(Selected(0.5f, 0.5f));
    EXPECT_TRUE(Selected(1.0f, 0.5f));
}

TEST_F(TextureMapperTest, ADragStartsPastOneAndAHalfPixelsAndIsOneUndoStep) {
    const auto a = At(0.5f, 0.5f);
    Press(a[0], a[1]);
    // Counted after the press, so the difference at the end belongs to the drag alone.
    const int before = UndoSteps();
    Send(KTEvent::kPointerMove, a[0] + 1, a[1]);
    EXPECT_EQ(UndoSteps(), before);
    EXPECT_EQ(CornersAt(0.5f, 0.5f).size(), 6u);
    Send(KTEvent::kPointerMove, a[0] + 2, a[1]);
    // The distance is measured from the press and not from where the threshold was passed: 12
    // pixels times 0.012 is 0.144, while the remaining 10 would give 0.12.
    Send(KTEvent::kPointerMove, a[0] + 12, a[1] - 12);
    Release(a[0] + 12, a[1] - 12);
    EXPECT_EQ(UndoSteps(), before + 1);
    // The corner followed the pointer: 12 pixels of a 100-pixel area spanning 1.2.
    EXPECT_EQ(CornersNear(0.5f + 0.144f, 0.5f + 0.144f), 6);
    EXPECT_TRUE(CornersAt(0.5f, 0.5f).empty());
    // One undo has to bring back all six corners exactly, as the comparison below has no
    // tolerance.
    UndoManager::Undo();
    EXPECT_EQ(CornersAt(0.5f, 0.5f).size(), 6u);
}

TEST_F(TextureMapperTest, CtrlSnapsTheDraggedCornerOntoTheNearestUnselectedCorner) {
    const auto a = At(0.5f, 0.5f), near = At(1.0f, 0.5f);
    Press(a[0], a[1]);
    // The pointer at (89, 55) would put the corner at about (0.944, 0.464). Only a snap that
    // copies the neighbour's coordinate makes the exact lookup below find the six dragged corners
    // together with the three already there.
    Send(KTEvent::kPointerMove, near[0] - 5, near[1] + 3, KTEvent::kCtrl);
    Release(near[0] - 5, near[1] + 3, KTEvent::kCtrl);
    EXPECT_TRUE(CornersAt(0.5f, 0.5f).empty());
    EXPECT_EQ(CornersAt(1.0f, 0.5f).size(), 6u + 3u);
}

TEST_F(TextureMapperTest, BeyondAnEdgeTheMappingStaysFrozenUntilThePointerComesBack) {
    const auto a = At(1.0f, 0.5f);
    Press(a[0], a[1]);
    // Far past the right edge: the window refits after each step, the mapping does not.
    for (int x = a[0] + 5; x <= kSize + 40; x += 5)
        Send(KTEvent::kPointerMove, x, a[1]);
    Release(kSize + 40, a[1]);
    // The corners at (1, 0.5) are dragged together, so it does not matter that the loop leaves the
    // value of the last selected one here.
    float u = 0;
    for (int i = 0; i < mesh->GetTriangleCount(); ++i)
        for (int c = 0; c < 3; ++c)
            if (mesh->GetTriangle(i).work2[c] & KTModelerTextureMapper::kCornerSelected)
                u = mesh->GetTriangle(i).u[c];
    // Frozen from max u = 1.1 with the range 1.2: x = kSize + 40 gives (nx - 1) 1.2 + 1.1.
    const double nx = double(kSize + 40 - 2) / (kSize - 4);
    // nx is 142 / 100 = 1.42, so u must be 0.42 * 1.2 + 1.1 = 1.604. If the mapping followed the
    // refitted window, each step would widen the range and carry the corner further out.
    EXPECT_NEAR(u, (nx - 1) * 1.2 + 1.1, 1e-3);
}

// The bands start and end 8 pixels away from a corner's pixel, so the press misses every corner
// and opens a band instead of starting a drag.
TEST_F(TextureMapperTest, TheRubberBandTogglesWhatItEnclosesAndShiftKeepsTheRest) {
    const auto a = At(0.0f, 0.0f), c = At(0.5f, 0.5f), far = At(1.0f, 1.0f);
    Press(far[0], far[1]);
    Release(far[0], far[1]);
    // A band round the first square's corners (0, 0) to (0.5, 0.5), without Shift.
    Press(a[0] - 8, a[1] + 8);
    // The band runs from (2, 102) to (60, 44) and leaves out (1, 1) at (94, 10), which was
    // selected before and has to be dropped because Shift is not held.
    Send(KTEvent::kPointerMove, c[0] + 8, c[1] - 8);
    EXPECT_TRUE(mapper->IsRubberBand());
    Release(c[0] + 8, c[1] - 8);
    EXPECT_TRUE(Selected(0.0f, 0.0f));
    EXPECT_TRUE(Selected(0.5f, 0.5f));
    EXPECT_FALSE(Selected(1.0f, 1.0f));
    // With Shift over (0.5, 0.5) only: it is dropped, (0, 0) stays.
    Press(c[0] - 8, c[1] + 8, KTEvent::kShift);
    Send(KTEvent::kPointerMove, c[0] + 8, c[1] - 8, KTEvent::kShift);
    Release(c[0] + 8, c[1] - 8, KTEvent::kShift);
    EXPECT_TRUE(Selected(0.0f, 0.0f));
    EXPECT_FALSE(Selected(0.5f, 0.5f));
}

TEST_F(TextureMapperTest, ArrowNudgesMoveTheSelectedCornersByTheStepAndRecordOneStepPerSequence) {
    const auto a = At(0.5f, 0.5f);
    Press(a[0], a[1]);
    Release(a[0], a[1]);
    const int before = UndoSteps();
    // The arrow travels in the modifier bits of the event; the position is not used for anything
    // here.
    Send(KTEvent::kKeyDown, 0, 0, KTEvent::kRight);
    Send(KTEvent::kKeyDown, 0, 0, KTEvent::kUp | KTEvent::kShift);
    // The key-up closes the sequence, so both key-downs before it share one undo step.
    Send(KTEvent::kKeyUp, 0, 0);
    EXPECT_EQ(UndoSteps(), before + 1);
    // The nudge step 10 gives 0.1, ten times that with Shift.
    EXPECT_EQ(CornersNear(0.6f, 1.5f), 6);
    EXPECT_TRUE(CornersAt(0.5f, 0.5f).empty());
}

// The falloff weights the formulas give for a seed at (0.5, 0.5): the ring r of each corner is its
// grid distance (the grid's triangles reach the centre's neighbours in ring 1 and the rest in ring 2).
TEST_F(TextureMapperTest, FalloffWeightsFollowTheRingsByTheFormula) {
    // Three rings are more than the grid has, one ring ends the spread at the direct neighbours,
    // and zero leaves only the centre, where the two ends of the scale coincide.
    struct Case {
        bool weighting;
        float strength;
        int rings;
    } cases[] = {{true, 0.5f, 3}, {false, 0.5f, 3}, {true, 2.0f, 1}, {true, 0.5f, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.weighting << " " << k.strength << " " << k.rings);
        modeler.falloffWeighting = k.weighting ? 1 : 0;
        modeler.falloffStrength = k.strength;
        modeler.falloffRings = k.rings;
        SelectFaces({0, 1, 2, 3, 4, 5, 6, 7});
        mapper->SelectWithFalloff(0.5f, 0.5f, KTModelerTextureMapper::kCornerSelected);
        // Rings as the spread reaches them: the centre 0; corners of faces touching the centre 1.
        std::map<std::pair<float, float>, int> ring;
        // A corner shared by several faces takes the smallest ring any of them gives it. Of the 24
        // triangle corners 6 get ring 0, 16 get ring 1 and 2 get ring 2.
        for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
            const KTMeshTriangle& t = mesh->GetTriangle(i);
            bool touches = false;
            for (int c = 0; c < 3; ++c)
                touches |= t.u[c] == 0.5f && t.v[c] == 0.5f;
            for (int c = 0; c < 3; ++c) {
                const auto key = std::make_pair(t.u[c], t.v[c]);
                const int r = key == std::make_pair(0.5f, 0.5f) ? 0 : touches ? 1 : 2;
                auto it = ring.find(key);
                ring[key] = it == ring.end() ? r : std::min(it->second, r);
            }
        }
        // Truncated to whole numbers, as the comparison below is exact. Strength 0.5 with
        // weighting gives 65535 / 1.05 = 62414 for ring 0, 65535 / 1.2 = 54612 for ring 1 and
        // 65535 / 1.45 = 45196 for ring 2.
        auto f = [&](int r) -> uint32_t {
            if (k.weighting)
                return uint32_t(65535.0 / (1.0 + k.strength / 10.0 * (r + 1) * (r + 1)));
            return uint32_t(65535.0 / std::pow(k.strength + 1.2, double(r * r)));
        };
        const int maxRing = std::min(k.rings, 2);
        double sum = 0;
        int n = 0;
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            for (int c = 0; c < 3; ++c) {
                const int r = ring[{mesh->GetTriangle(i).u[c], mesh->GetTriangle(i).v[c]}];
                if (r <= std::min(1, maxRing)) {
                    sum += f(r);
                    ++n;
                }
            }
        // With weighting the upper end is the mean over the triangle corners of rings 0 and 1: (6
        // * 62414 + 16 * 54612) / 22 = 56739 in the first case. The lower end is the weight of the
        // outermost ring reached.
        const uint32_t a = k.weighting ? uint32_t(sum / n) : 65535, b = f(maxRing);
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            for (int c = 0; c < 3; ++c) {
                const KTMeshTriangle& t = mesh->GetTriangle(i);
                const int r = ring[{t.u[c], t.v[c]}];
                uint32_t expected = 0;
                if (r <= maxRing) {
                    const uint32_t w = r == 0 ? a : f(r);
                    // Stretches b..a onto 0..65535. In the first case ring 1 gives (54612 - 45196)
                    // * 65536 / 11543 = 53459, the centre gives 65536 and is capped, and ring 2
                    // gives 0. With zero rings a equals b, and the test for that avoids a division
                    // by zero.
                    expected = a == b ? 65535 : std::min<uint32_t>((w - b) * 65536u / (a - b), 65535);
                }
                EXPECT_EQ(t.work[c], expected) << "triangle " << i << " corner " << c << " ring " << r;
            }
    }
}

// One selected face on another surface is enough to make the group -1, and a press that hits the
// centre in the other tests then selects nothing. No selected face at all gives -1 too.
TEST_F(TextureMapperTest, FacesOfTwoGroupsDisableTheMapperAndShowTheMessage) {
    EXPECT_EQ(mapper->GetActiveGroup(), 0);
    mesh->GetTriangle(7).surface = 1;
    EXPECT_EQ(mapper->GetActiveGroup(), -1);
    const auto a = At(0.5f, 0.5f);
    Press(a[0], a[1]);
    Release(a[0], a[1]);
    EXPECT_EQ(SelectedCornerCount(), 0);
    SelectFaces({});
    EXPECT_EQ(mapper->GetActiveGroup(), -1);
}

TEST_F(TextureMapperTest, AWindowFourPixelsHighTakesNoDragAndTheCoordinatesStayFinite) {
    const auto a = At(0.5f, 0.5f);
    // The centre is selected while the window still has its full size, so there is something the
    // later drag and nudge could move.
    Press(a[0], a[1]);
    Release(a[0], a[1]);
    // Four pixels less the border leave a height of 0, by which the mapping from window to texture
    // coordinates would divide.
    mapper->Resize(kSize, 4);
    const int before = UndoSteps();
    Press(a[0], 2);
    Send(KTEvent::kPointerMove, a[0] + 10, 3);
    Release(a[0] + 10, 3);
    Send(KTEvent::kKeyDown, 0, 0, KTEvent::kUp);
    Send(KTEvent::kKeyUp, 0, 0);
    EXPECT_EQ(UndoSteps(), before);
    for (int i = 0; i < mesh->GetTriangleCount(); ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(std::isfinite(mesh->GetTriangle(i).u[c]));
            EXPECT_TRUE(std::isfinite(mesh->GetTriangle(i).v[c]));
        }
    EXPECT_EQ(CornersAt(0.5f, 0.5f).size(), 6u);
}

// --- Drawing

class DrawnMapper {
public:
    // Draws once, reads the frame back and saves it. The context is released before the picture is
    // written, as the bitmap then holds all that is needed.
    DrawnMapper(KTModelerTextureMapper* mapper, const std::string& picture) {
        EXPECT_TRUE(mapper->GetContext().MakeCurrent());
        mapper->Draw();
        glFinish();
        m_bitmap.Create(kSize, kSize, 24);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, kSize, kSize, GL_BGR, GL_UNSIGNED_BYTE, m_bitmap.GetBits());
        mapper->GetContext().Release();
        EXPECT_TRUE(KTMemoryDIB::WriteImageFile(
            m_bitmap, kalvotest::PicturePath("modeler/" + picture + ".png").c_str(), "png", true, 90));
    }
    std::array<int, 3> Pixel(int x, int y) const {
        // OpenGL returns the bottom row first, so row y from the top is row kSize - 1 - y in
        // memory. The bytes are blue, green, red and are turned round for the caller.
        const uint8_t* p =
            m_bitmap.GetBits() + size_t(m_bitmap.GetStride()) * size_t(kSize - 1 - y) + size_t(3 * x);
        return {p[2], p[1], p[0]};
    }

private:
    KTMemoryDIB m_bitmap;
};

TEST_F(TextureMapperTest, CornersAreDrawnWhereTheirCoordinatesMapAndSelectedOnesInTheirWeightColour) {
    // The off-screen size is given first, since the context is created for it in the next line.
    mapper->GetContext().SetOffscreenSize(kSize, kSize);
    ASSERT_TRUE(mapper->CreateContext(KTGLRenderingContext::kBitmapFlags, 24));
    const auto a = At(0.5f, 0.5f);
    Press(a[0], a[1]);
    Release(a[0], a[1]);
    DrawnMapper drawn(mapper, "texture_mapper_corners");
    using Rgb = std::array<int, 3>;
    // The selected corner (weight 65535): (1, 1, 0).
    EXPECT_EQ(drawn.Pixel(a[0], a[1]), (Rgb{255, 255, 0}));
    // An unselected corner: a red square with a white centre.
    const auto b = At(1.0f, 1.0f);
    EXPECT_EQ(drawn.Pixel(b[0], b[1]), (Rgb{255, 255, 255}));
    // Two pixels left and down of the centre is still inside the square but outside its white
    // middle.
    EXPECT_EQ(drawn.Pixel(b[0] - 2, b[1] + 2), (Rgb{255, 0, 0}));
    // The background.
    EXPECT_EQ(drawn.Pixel(5, kSize / 2 + 20), (Rgb{140, 140, 140}));

    // Splitting the selected faces over two surfaces makes the next drawing show the message in
    // place of the corners.
    mesh->GetTriangle(7).surface = 1;
    DrawnMapper message(mapper, "texture_mapper_two_groups");
    EXPECT_EQ(message.Pixel(2, 2), (Rgb{255, 255, 255}));
}

} // namespace
