/*
 * Tests an object that extrudes closed bezier paths into a triangle mesh, from fitting the outline
 * to cloning, storing and animating it. Rectangle makes a path and AddPath hands it to the object;
 * the mesh is then read back through its bounds, its triangle count or CheckMesh. The animation
 * test edits the path directly and sets the time on the object, which has to pass it on to its
 * paths and rebuild.
 */
#include <gtest/gtest.h>

#include "ExtrusionTestSupport.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBezierPath.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/CBezierKeyFrame.h"
#include "scene/CKeyFrameList.h"
#include "tests/geometry/PathTestSupport.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using scenetest::Held;

namespace {

class BezierObjectTest : public scenetest::UndoTest {};

// A closed rectangle of corner points.
CBezierPath* Rectangle(double x0, double y0, double x1, double y1) {
    KTUndoSuppressor suppress;
    CBezierPath* path = new CBezierPath;
    path->EnableUndo();
    // The corners run from (x0, y0) up the left side, across the top and down the right, so index
    // 2 is the corner (x1, y1) that the animation test moves.
    for (const CVector& p : {CVector(x0, y0, 0), CVector(x0, y1, 0), CVector(x1, y1, 0), CVector(x1, y0, 0)})
        path->AppendPoint(pathtest::NewCorner(p));
    path->SetClosed(true);
    path->UpdateLength();
    return path;
}

TEST_F(BezierObjectTest, FitsTheOutline) {
    struct Case {
        double x0, y0, x1, y1;
        CVector centre;
        double scale;
    };
    // The centre is the middle of the bounds. An outline 4 wide gets scale 0.125, which makes it
    // 0.5 wide, while one only 0.2 wide keeps scale 1 and is not enlarged.
    for (const Case& c :
         {Case{1, 0, 5, 2, CVector(3, 1, 0), 0.125}, Case{0, 0, 0.2, 0.1, CVector(0.1, 0.05, 0), 1.0}}) {
        Held<CBezierObject> o;
        o->AddPath(Rectangle(c.x0, c.y0, c.x1, c.y1));
        o->FitOutline();
        EXPECT_NEAR(o->GetOutlineCentre().x, c.centre.x, 1e-12);
        EXPECT_NEAR(o->GetOutlineCentre().y, c.centre.y, 1e-12);
        EXPECT_DOUBLE_EQ(o->GetFitScale(), c.scale);
        // Into the fitted frame and back.
        CVector before0, before1, after0, after1;
        o->GetOutline()->GetBounds(before0, before1, true);
        o->ApplyOutlineFit();
        o->RemoveOutlineFit();
        o->GetOutline()->GetBounds(after0, after1, true);
        EXPECT_NEAR(after0.x, before0.x, 1e-9);
        EXPECT_NEAR(after1.y, before1.y, 1e-9);
    }
    Held<CBezierObject> empty;
    // With no paths there are no bounds to measure, so the fit has to fall back to scale 1 and the
    // origin.
    empty->FitOutline();
    EXPECT_EQ(empty->GetFitScale(), 1.0);
    EXPECT_EQ(empty->GetOutlineCentre(), CVector(0, 0, 0));
}

TEST_F(BezierObjectTest, BuildsAClosedMeshAndCopiesOwnTheirOutline) {
    Held<CBezierObject> o;
    o->AddPath(Rectangle(0, 0, 2, 1));
    o->AddPath(Rectangle(0.5, 0.25, 1.5, 0.75));
    o->PruneOutline();
    o->SetBevelStyle(0);
    // The second rectangle lies inside the first and becomes a hole. The area is 2 * 1 - 1 * 0.5 =
    // 1.5, and the depth 0.3 makes the volume 0.45. Bevel style 0 adds nothing to that.
    o->SetSize(CVector(1, 1, 0.3));
    ASSERT_EQ(o->BuildGeometry(), 1);
    const extrusiontest::MeshCheck check = extrusiontest::CheckMesh(o->GetVertices(), o->GetTriangles());
    ASSERT_TRUE(check.valid);
    EXPECT_TRUE(check.closed);
    EXPECT_TRUE(check.outward);
    EXPECT_NEAR(check.volume, 1.5 * 0.3, 1e-6);
    const int triangles = o->GetTriangleCount();

    Held<CBezierObject> copy(static_cast<CBezierObject*>(o->Clone()));
    ASSERT_NE(copy->GetOutline(), o->GetOutline());
    EXPECT_EQ(copy->GetOutline()->GetCount(), 2);
    // Emptying and rebuilding the copy would change the original's path count and triangles if the
    // two shared an outline or its paths.
    copy->GetOutline()->RemoveAllAndFree(false);
    copy->BuildGeometry();
    EXPECT_EQ(o->GetOutline()->GetCount(), 2);
    o->BuildGeometry();
    EXPECT_EQ(o->GetTriangleCount(), triangles);
}

TEST_F(BezierObjectTest, RecordKeepsOutlineAndFit) {
    Held<CBezierObject> o;
    o->AddPath(Rectangle(1, 0, 5, 2));
    o->PruneOutline();
    o->FitOutline();
    o->ApplyOutlineFit();
    const Bytes stored = Store([&](KTArchive& ar) { o->Serialize(ar); });
    Held<CBezierObject> loaded;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { loaded->Serialize(ar); }), 0);
    EXPECT_EQ(loaded->GetOutline()->GetCount(), 1);
    EXPECT_EQ(loaded->GetFitScale(), 0.125);
    EXPECT_EQ(loaded->GetOutlineCentre(), CVector(3, 1, 0));
    // The loaded object has triangles without a call to BuildGeometry here, so loading alone must
    // leave a usable mesh.
    EXPECT_GT(loaded->GetTriangleCount(), 0);
    Bytes bad = stored;
    // The record begins with its version, and overwriting that with 3 must make the load fail.
    PutWord(bad, 0, 3);
    Held<CBezierObject> refused;
    EXPECT_EQ(Load(bad, [&](KTArchive& ar) { refused->Serialize(ar); }), KTArchiveException::badSchema);
}

TEST_F(BezierObjectTest, ThreeSurfacesNamedByTheirPieces) {
    scenetest::WithResources resources;
    Held<CBezierObject> o;
    ASSERT_EQ(o->GetSurfaces()->GetSize(), 3);
    const char* names[3] = {"Face", "Bevel", "Side"};
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(o->GetSurfaces()->GetSurface(i)->GetDescription().GetString(), names[i]);
    // Every triangle names one of them.
    o->AddPath(Rectangle(0, 0, 1, 1));
    ASSERT_GT(o->GetTriangleCount(), 0);
    for (int t = 0; t < o->GetTriangleCount(); ++t)
        EXPECT_LT(o->GetTriangle(t).surface, 3);
    // A copy has its own three.
    Held<CBezierObject> copy(static_cast<CBezierObject*>(o->Clone()));
    ASSERT_EQ(copy->GetSurfaces()->GetSize(), 3);
    EXPECT_NE(copy->GetSurfaces()->GetSurface(0), o->GetSurfaces()->GetSurface(0));
}

TEST_F(BezierObjectTest, AnimatedPathsDriveTheMesh) {
    Held<CBezierObject> o;
    o->SetBevelStyle(0);
    CBezierPath* path = Rectangle(0, 0, 1, 1);
    o->AddPath(path);
    EXPECT_FALSE(o->HasAnimation());
    // A key at 10 with one corner moved out to x = 2.
    {
        // Animate mode is on while the time is 10, so the move goes into a key of its own there
        // and the key at 0 keeps the unit square. The mode is cleared before the time goes back.
        KTUndoSuppressor suppress;
        path->SetAnimateMode();
        path->SetTime(10);
        path->MovePointBy(path->GetPoints()->PointAt(2), 1, 0);
        path->ClearAnimateMode();
        path->SetTime(0);
    }
    EXPECT_TRUE(o->HasAnimation());
    EXPECT_EQ(o->GetAnimationEndTime(), path->GetAnimationEndTime());
    EXPECT_GE(o->GetAnimationEndTime(), 10.0);
    CKeyFrameListArray lists;
    o->CollectKeyFrameLists(lists);
    bool found = false;
    for (int i = 0; i < lists.GetSize(); ++i)
        found = found || lists.GetList(i) == path->GetKeys();
    EXPECT_TRUE(found);

    const auto maxX = [&] {
        CSVector lo, hi;
        o->GetVertexBounds(lo, hi);
        return hi.x;
    };
    // The failure count is shared by all builds, so it is read first and only its growth during
    // the evaluations is tested.
    const int failures = KTExtrusionBuilder::GetTriangulationFailureCount();
    o->SetTime(10);
    EXPECT_NEAR(maxX(), 2.0f, 1e-6f);
    EXPECT_TRUE(o->GetFlags() & CAnimatedObject::kChangedByEvaluation);
    o->SetTime(5);
    // Halfway between the keys the corner is at 1 + (2 - 1) * 5 / 10 = 1.5, which shows that the
    // mesh follows the blended path and not the nearest key.
    EXPECT_NEAR(maxX(), 1.5f, 1e-6f);
    EXPECT_TRUE(KTExtrusionBuilder::GetShowTriangulationErrors());
    EXPECT_EQ(KTExtrusionBuilder::GetTriangulationFailureCount(), failures);

    const double before = path->GetAnimationEndTime();
    o->ScaleKeyTimes(2.0);
    EXPECT_GT(path->GetAnimationEndTime(), before);
    o->SetAnimateMode();
    EXPECT_TRUE(path->IsAnimateMode());
    o->ClearAnimateMode();
    EXPECT_FALSE(path->IsAnimateMode());

    // Stripping the animation keeps the first key and rebuilds from it.
    o->ClearAnimation(false);
    EXPECT_FALSE(o->HasAnimation());
    EXPECT_NEAR(maxX(), 1.0f, 1e-6f);

    // Releasing the preview empties the outline and forgets the fit.
    o->FitOutline();
    o->ReleasePreview();
    EXPECT_EQ(o->GetOutline()->GetCount(), 0);
    EXPECT_EQ(o->GetFitScale(), 1.0);
    EXPECT_EQ(o->GetOutlineCentre(), CVector(0, 0, 0));
    EXPECT_TRUE(o->GetObjectFlags() & C3DObject::kUserObject);
}

} // namespace
