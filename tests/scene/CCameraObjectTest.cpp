// The camera: defaults, the focal length and drawing modes, standard views and fitting, the
// projection it fills (checked against perspective matrices built here), framing and the stored
// record in every version.
#include "scene/CCameraObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SceneTestSupport.h"
#include "TransformTestSupport.h"
#include "foundation/CMatrix.h"
#include "foundation/KTArchive.h"
#include "movie/KTMemoryDIB.h"
#include "render/CDrawingParameters.h"
#include "scene/CKeyFrameList.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "tests/support/ArchiveBytes.h"

using namespace scenetest;
using namespace kalvotest;
using transformtest::CodeRecorder;

namespace {

using CCameraObjectTest = UndoTest;

constexpr double kPi = 3.14159265358979323846;

void ExpectNear(const CVector& a, const CVector& b, double eps = 1e-9) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The OpenGL perspective matrix (column vectors) of a horizontal field of view, built from the angle.
CMatrix Perspective(double fovDegrees, double aspect, double n, double f) {
    // Degrees times pi / 360 is half the angle in radians. The angle is horizontal, so the
    // vertical half-extent is t / aspect, which gives aspect / t in the second row.
    const double t = std::tan(fovDegrees * kPi / 360.0);
    CMatrix m;
    m.SetZero();
    m.m[0][0] = 1.0 / t;
    m.m[1][1] = aspect / t;
    m.m[2][2] = -(f + n) / (f - n);
    m.m[2][3] = -2.0 * f * n / (f - n);
    // Puts -z into the fourth coordinate, so that the later division is by the distance in front
    // of the camera.
    m.m[3][2] = -1.0;
    return m;
}

// Normalised device coordinates of a camera-space point through a column-vector matrix.
CVector Project(const CMatrix& m, const CVector& p) {
    // The division by the fourth coordinate needs a point that is not in the camera's own plane,
    // where that coordinate is 0.
    double out[4];
    for (int r = 0; r < 4; ++r)
        out[r] = m.m[r][0] * p.x + m.m[r][1] * p.y + m.m[r][2] * p.z + m.m[r][3];
    return CVector(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
}

// The camera-record fields after the object part, version 2 layout (version 3 adds the target
// distance).
void WriteCameraFields(KTArchive& ar, uint32_t viewOptions) {
    // The calls follow the order of the record, with far before near. Level 3, focal length 35 and
    // near distance 0.5 differ from a new camera's 2, 50 and 0.1, so a field that is not read
    // shows up.
    ar.WriteDWord(3);      // anti-alias level
    ar.WriteDouble(0.125); // threshold
    ar.WriteDWord(0x12);   // camera flags
    ar.WriteDWord(viewOptions);
    ar.WriteDouble(0.5);   // aperture
    ar.WriteDouble(0.9);   // confidence
    ar.WriteDouble(12);    // focus distance
    ar.WriteDouble(0.01);  // lens jitter
    ar.WriteDWord(19);     // lens samples
    ar.WriteDouble(0.002); // variance threshold
    ar.WriteDouble(0.3);   // pixel jitter
    ar.WriteDouble(35);    // focal length
    ar.WriteDouble(500);   // far
    ar.WriteDouble(0.5);   // near
}

} // namespace

TEST_F(CCameraObjectTest, NewCameraDefaults) {
    Held<CCameraObject> camera;
    EXPECT_EQ(camera->GetFocalLength(), 50.0);
    EXPECT_NEAR(camera->GetViewAngle(), 39.6, 0.01);
    // Half the film width, 18, over the focal length 50 is the tangent of half the angle: 0.36,
    // which gives about 39.6 degrees.
    EXPECT_DOUBLE_EQ(camera->GetViewAngle(), 2.0 * std::atan(18.0 / 50.0) * 180.0 / kPi);
    EXPECT_EQ(camera->GetNearDistance(), 0.1);
    EXPECT_EQ(camera->GetFarDistance(), 10000.0);
    EXPECT_EQ(camera->GetTargetDistance(), 15.0);
    EXPECT_EQ(camera->GetCameraFlags(), 0x400u);
    EXPECT_EQ(camera->GetViewOptions(), 0x00852001u);
    EXPECT_EQ(camera->antialiasLevel, 2);
    EXPECT_EQ(camera->antialiasThreshold, 0.3);
    EXPECT_EQ(camera->bandsPerThread, 8);
    // The new eye stands 5 units from the origin, although the target distance starts at 15; the
    // two are independent here.
    EXPECT_EQ(camera->GetTransform()->pathPosition, CVector(0, 0, 5));
    ExpectNear(camera->GetWorldOrigin(), CVector(0, 0, 5));
    EXPECT_EQ(camera->GetDescription(), KTString("Camera"));
    EXPECT_EQ(camera->IsCamera(), 1);
    EXPECT_EQ(camera->GetDefaultNameId(), 21523u);
    // Switches the camera to path mode, which gives it a different default name.
    camera->GetTransform()->RelabelRotationList();
    EXPECT_EQ(camera->GetDefaultNameId(), 21524u);
}

TEST_F(CCameraObjectTest, FocalLengthRecordsAndNotifiesEvenWhenUnchanged) {
    Held<CCameraObject> camera;
    CodeRecorder codes;
    camera->AddChangeListener(&codes);
    // Setting the value it already has still sends one notification with code 1700 and still
    // leaves an undo step.
    Step([&] { camera->SetFocalLength(50.0); });
    EXPECT_EQ(codes.codes, std::vector<int>{1700});
    EXPECT_TRUE(UndoManager::CanUndo());
    Step([&] { camera->SetFocalLength(100.0); });
    EXPECT_NEAR(camera->GetViewAngle(), 2 * std::atan(0.18) * 180 / kPi, 1e-12);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(camera->GetFocalLength(), 50.0);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(camera->GetFocalLength(), 100.0);
    // The recorder is a local that is destroyed before the camera, so it has to be taken off the
    // listener list first.
    camera->RemoveChangeListener(&codes);
}

TEST_F(CCameraObjectTest, DrawingModeIsOneBitOfTheLowByte) {
    Held<CCameraObject> camera;
    for (int level = 0; level <= 5; ++level) {
        camera->SetDrawingMode(level);
        // Level n becomes bit n of the low byte, replacing the bit set before, while the higher
        // bits keep the new camera's 0x00852000.
        EXPECT_EQ(camera->GetViewOptions(), 0x00852000u | (1u << level));
        // Level 5 is stored as its own bit, 0x20, but reads back as 4, the highest mode reported.
        EXPECT_EQ(camera->GetDrawingMode(), std::min(level, 4));
    }
    camera->SetDrawingMode(6); // ignored
    // Still the 0x20 from level 5, the last pass of the loop.
    EXPECT_EQ(camera->GetViewOptions() & 0xFFu, 0x20u);
    // With several bits set the lowest one counts: 0x06 holds bits 1 and 2 and reads as mode 1.
    // Bit 7 reads as 4, like the other high bits.
    camera->SetDrawingModeBits(0x06);
    EXPECT_EQ(camera->GetDrawingMode(), 1);
    camera->SetDrawingModeBits(0x80);
    EXPECT_EQ(camera->GetDrawingMode(), 4);
    EXPECT_EQ(camera->GetViewOptions() & ~0xFFu, 0x00852000u);
}

TEST_F(CCameraObjectTest, StandardViewsPlaceTheEyeAndSetOneViewBit) {
    struct Case {
        // Pointers to the setters let one loop body check all six views; opposite views share a
        // view bit.
        int (CCameraObject::*set)();
        CVector eye;
        uint32_t bits;
    };
    const Case cases[] = {
        {&CCameraObject::SetFrontView, {0, 0, 5}, 0x100}, {&CCameraObject::SetBackView, {0, 0, -5}, 0x100},
        {&CCameraObject::SetTopView, {0, 5, 0}, 0x400},   {&CCameraObject::SetBottomView, {0, -5, 0}, 0x400},
        {&CCameraObject::SetRightView, {5, 0, 0}, 0x200}, {&CCameraObject::SetLeftView, {-5, 0, 0}, 0x200},
    };
    for (const Case& c : cases) {
        Held<CCameraObject> camera;
        // Starts with all three view bits set plus some unrelated ones. The setter has to clear
        // the two it does not need and leave 0x80000007 untouched.
        camera->SetCameraFlags(0x80000707);
        ((*camera).*c.set)();
        EXPECT_EQ(camera->GetTransform()->pathPosition, c.eye);
        EXPECT_EQ(camera->GetCameraFlags() & 0x700u, c.bits);
        EXPECT_EQ(camera->GetCameraFlags() & ~0x700u, 0x80000007u);
        // The camera looks at the origin: its local -z axis points there.
        const CVector forward = camera->GetWorldMatrix(true).TransformVector(CVector(0, 0, -1));
        // The eye is 5 units from the origin, so multiplying it by -0.2 gives the unit vector
        // towards the origin.
        ExpectNear(forward, c.eye * -0.2, 1e-9);
    }
}

TEST_F(CCameraObjectTest, MoveToFitAndTheDefaultView) {
    Held<CCameraObject> camera;
    // A half-width of 0 gives no distance to compute, so the eye is put 5 units in front of the
    // target: z = 3 + 5 = 8.
    camera->MoveToFit(CVector(1, 2, 3), 0.0, true, true);
    EXPECT_EQ(camera->GetTransform()->position, CVector(1, 2, 3));
    ExpectNear(camera->GetTransform()->pathPosition, CVector(1, 2, 8));
    // A box of half-width 2 fills the horizontal angle: distance 2 / tan(half angle).
    camera->MoveToFit(CVector(), 2.0, false, false);
    // The tangent of half the default angle is 0.36, so the distance is 2 / 0.36, about 5.56.
    ExpectNear(camera->GetTransform()->pathPosition, CVector(0, 0, 2.0 / 0.36));

    // Switches to path mode and aims at the origin, whatever the camera was fitted to before.
    camera->SetDefaultView();
    EXPECT_TRUE(camera->GetTransform()->IsPathMode());
    EXPECT_EQ(camera->GetTransform()->position, CVector());
    // A box of half-width 5 around the origin fills the view.
    ExpectNear(camera->GetTransform()->pathPosition, CVector(0, 0, 5.0 / 0.36));
    EXPECT_EQ(camera->GetCameraFlags() & 0x700u, 0x400u);
}

TEST_F(CCameraObjectTest, ProjectionMatchesPerspectiveMatricesBuiltFromTheAngle) {
    struct Case {
        double focal;
        int width, height;
    };
    // Wide, tall and square pictures with short and long lenses, so a mix-up of width and height
    // or of the horizontal and vertical angle cannot pass.
    const Case cases[] = {{50, 640, 480}, {24, 300, 600}, {135, 1000, 1000}, {10, 1920, 1080}};
    for (const Case& c : cases) {
        Held<CCameraObject> camera;
        camera->SetFocalLength(c.focal);
        camera->SetNearDistance(0.5);
        camera->SetFarDistance(200);
        CDrawingParameters parameters;
        ASSERT_EQ(camera->SetupProjection(&parameters, c.width, c.height, false), 1);
        const KTProjection& p = parameters.projection;
        const double aspect = double(c.width) / c.height;
        EXPECT_DOUBLE_EQ(p.aspect, aspect);
        EXPECT_EQ(p.viewportWidth, c.width);
        EXPECT_EQ(p.viewportHeight, c.height);
        EXPECT_EQ(p.nearPlane, 0.5);
        EXPECT_EQ(p.farPlane, 200.0);

        CMatrix fromProjection;
        // The projection stores its left and top edges with a width and a height, so right is left
        // plus width and bottom is top minus height.
        fromProjection.SetFrustum(p.frustumLeft, p.frustumLeft + p.frustumWidth,
                                  p.frustumTop - p.frustumHeight, p.frustumTop, p.nearPlane, p.farPlane);
        // Built from the reported view angle, not from the frustum, so both the angle and the
        // frustum have to agree with the focal length.
        const CMatrix expected = Perspective(camera->GetViewAngle(), aspect, 0.5, 200);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(fromProjection.m[r][k], expected.m[r][k], 1e-9) << c.focal << " " << r << k;

        // Known points of the camera's world: the edges of the view at 10 units land on the NDC edges.
        const double halfWidth = 10.0 * 18.0 / c.focal;
        // Takes world points into camera space. The camera stands at z = 5 and looks down -z, so
        // the points at z = -5 are 10 units away; with focal length 50 the half-width there is
        // 3.6.
        const CMatrix toCamera = camera->GetTransform()->inverseMatrix;
        const struct {
            CVector world, ndc;
        } points[] = {
            {{0, 0, -5}, {0, 0, 0}},
            {{halfWidth, 0, -5}, {1, 0, 0}},
            {{-halfWidth, halfWidth / aspect, -5}, {-1, 1, 0}},
            {{halfWidth / 2, -halfWidth / aspect / 4, -5}, {0.5, -0.25, 0}},
        };
        for (const auto& pt : points) {
            const CVector ndc = Project(fromProjection, toCamera.TransformPoint(pt.world));
            // Only x and y are compared; the third number in the table is a filler.
            EXPECT_NEAR(ndc.x, pt.ndc.x, 1e-9);
            EXPECT_NEAR(ndc.y, pt.ndc.y, 1e-9);
        }
        // The target pixel size: tan(half angle) * 2 * target distance / width.
        EXPECT_DOUBLE_EQ(p.orthoScale, (18.0 / c.focal) * 2.0 * 15.0 / c.width);
    }
}

TEST_F(CCameraObjectTest, ProjectionSizesAndFailures) {
    Held<CCameraObject> camera;
    EXPECT_EQ(camera->SetupProjection(nullptr, 10, 10, false), 0);

    // No size given and nothing to take it from.
    CDrawingParameters none;
    // With sizes of 0 the call falls back on the target bitmap or the view size in the parameters,
    // and neither is set here.
    EXPECT_EQ(camera->SetupProjection(&none, 0, 0, false), 0);

    // The target bitmap gives the size and becomes the output size.
    CDrawingParameters withBitmap;
    KTMemoryDIB bitmap;
    ASSERT_TRUE(bitmap.Create(120, 40, 32));
    // The parameters keep only a pointer, so the bitmap has to live as long as they are used.
    withBitmap.targetBitmap = &bitmap;
    ASSERT_EQ(camera->SetupProjection(&withBitmap, 0, 0, false), 1);
    EXPECT_EQ(withBitmap.projection.viewportWidth, 120.0);
    EXPECT_EQ(withBitmap.projection.outputWidth, 120.0);
    EXPECT_EQ(withBitmap.projection.outputHeight, 40.0);
    EXPECT_DOUBLE_EQ(withBitmap.projection.aspect, 3.0);

    // A view height of 0 takes the aspect 1.
    CDrawingParameters flat;
    // Only the width is set. A fixed aspect of 1 avoids the division by the height of 0.
    flat.projection.viewportWidth = 100;
    ASSERT_EQ(camera->SetupProjection(&flat, 0, 0, false), 1);
    EXPECT_EQ(flat.projection.aspect, 1.0);

    // Negative sizes fail after the planes are set.
    CDrawingParameters negative;
    EXPECT_EQ(camera->SetupProjection(&negative, -10, 20, false), 0);
    EXPECT_EQ(negative.projection.nearPlane, 0.1);

    // Orthographic with allowNegativeNear: a symmetric depth range.
    CDrawingParameters ortho;
    ortho.projection.flags = KTProjection::kOrthographic;
    ASSERT_EQ(camera->SetupProjection(&ortho, 50, 50, true), 1);
    // The near plane becomes the negative of the far distance 10000, so objects behind the camera
    // are drawn too. Without the allowance, the camera's own 0.1 is used again.
    EXPECT_EQ(ortho.projection.nearPlane, -10000.0);
    ASSERT_EQ(camera->SetupProjection(&ortho, 50, 50, false), 1);
    EXPECT_EQ(ortho.projection.nearPlane, 0.1);

    // In path mode the pixel size uses the eye-target distance.
    camera->GetTransform()->RelabelRotationList();
    // In path mode the position is the target, so the distance from the eye at z = 5 to z = -3 is
    // 8, which replaces the stored 15 in the pixel size.
    camera->SetPosition(CVector(0, 0, -3));
    CDrawingParameters path;
    ASSERT_EQ(camera->SetupProjection(&path, 100, 100, false), 1);
    EXPECT_NEAR(path.projection.orthoScale, 0.36 * 2.0 * 8.0 / 100.0, 1e-12);
}

TEST_F(CCameraObjectTest, FrameBoxOfADegenerateBoxFramesTheUnitBoxAroundTheOrigin) {
    Held<CCameraObject> camera;
    CDrawingParameters parameters;
    ASSERT_EQ(camera->SetupProjection(&parameters, 200, 100, false), 1);
    // Minimum and maximum coincide, so the box has no size to fit; its position (3, 3, 3) is
    // dropped as well.
    camera->FrameBox(&parameters, CVector(3, 3, 3), CVector(3, 3, 3), 1.5);
    // In camera space the box -1..1 lies around (0, 0, -5); the widest need is the vertical one.
    const double angle = 2 * std::atan(0.36);
    // The picture is twice as wide as high, and the vertical angle is the horizontal one divided
    // by that aspect. Half of it is therefore angle / 4, and its tangent is about 0.1745.
    const double hTan = 0.36, vTan = std::tan(angle / 4.0);
    // The leading 1.0 is the half-depth of the box, whose front face is that much nearer than its
    // centre. Horizontally 1 + 1 / 0.36 is about 3.78, vertically about 6.73; the larger one wins
    // and, times the margin 1.5, gives about 10.1.
    const double w = std::max(1.0 + 1.0 / hTan, 1.0 + 1.0 / vTan);
    EXPECT_NEAR(camera->GetTargetDistance(), 1.5 * w, 1e-9);
    ExpectNear(camera->GetTransform()->pathPosition, CVector(0, 0, 1.5 * w));

    // A real box: the camera stands in front of its centre.
    camera->FrameBox(&parameters, CVector(1, 1, 1), CVector(3, 5, 3), 1.0);
    const CVector eye = camera->GetTransform()->pathPosition;
    // The box centre is (2, 3, 2). The camera takes its x and y, and its distance from the centre
    // in z is the new target distance.
    EXPECT_NEAR(eye.x, 2.0, 1e-9);
    EXPECT_NEAR(eye.y, 3.0, 1e-9);
    EXPECT_NEAR(eye.z - 2.0, camera->GetTargetDistance(), 1e-9);
    // Framing leaves the projection's view size as it was set up.
    EXPECT_EQ(parameters.projection.viewportWidth, 200.0);
}

TEST_F(CCameraObjectTest, FrameBoxInPathModeMovesTargetAndEyeTogether) {
    Held<CCameraObject> camera;
    camera->SetDefaultView();
    CDrawingParameters parameters;
    ASSERT_EQ(camera->SetupProjection(&parameters, 100, 100, false), 1);
    camera->FrameBox(&parameters, CVector(9, -1, -1), CVector(11, 1, 1), 1.0);
    // The target moves to the box centre and the eye moves sideways with it, so the direction of
    // view is kept.
    ExpectNear(camera->GetTransform()->position, CVector(10, 0, 0), 1e-9);
    const CVector eye = camera->GetTransform()->pathPosition;
    EXPECT_NEAR(eye.x, 10.0, 1e-9);
    EXPECT_NEAR(eye.y, 0.0, 1e-9);
    // The front face of the box is at z = 1, so the eye has to end up beyond it.
    EXPECT_GT(eye.z, 1.0);
}

TEST_F(CCameraObjectTest, ACopyOfAViewCameraFindsItsSceneWithoutJoiningIt) {
    Held<C3DObject> scene;
    Held<CCameraObject> camera;
    {
        KTUndoSuppressor suppress;
        // Sets only the camera's link to its parent. The copy takes over this link, so it can find
        // the scene without being in the scene's list of children.
        camera->SetParent(scene.get());
    }
    camera->SetFocalLength(85);
    camera->aperture = 0.2;
    camera->lensSampleCount = 37;
    // The progress count, the lens points and the callback belong to a running rendering and must
    // start empty in a copy, while settings such as the aperture and the sample count are copied.
    camera->pixelsDone = 99;
    camera->lensPoints[3][0] = 0.5;
    camera->rowCallback = [](CDrawingParameters*, int, int, int, int, int) { return 0; };
    Held<CCameraObject> copy(static_cast<CCameraObject*>(camera->Clone()));
    EXPECT_EQ(copy->GetParent(), scene.get());
    EXPECT_EQ(scene->IndexOfChild(copy.get()), -1);
    EXPECT_EQ(copy->GetFocalLength(), 85.0);
    EXPECT_EQ(copy->aperture, 0.2);
    EXPECT_EQ(copy->lensSampleCount, 37);
    EXPECT_EQ(copy->pixelsDone, 0);
    EXPECT_EQ(copy->lensPoints[3][0], 0.0);
    EXPECT_EQ(copy->rowCallback, nullptr);
    // A later change to the original must not reach the copy.
    camera->SetFocalLength(20);
    EXPECT_EQ(copy->GetFocalLength(), 85.0);
}

TEST_F(CCameraObjectTest, OnlyCamerasWithTheUserFlagFollowTheSceneTime) {
    Held<CCameraObject> camera;
    // Without this flag SetTime has no effect and the time stays 0.
    camera->ClearObjectFlagBits(C3DObject::kUserObject);
    camera->SetTime(12.0);
    EXPECT_EQ(camera->GetTime(), 0.0);
    camera->SetObjectFlagBits(C3DObject::kUserObject);
    camera->SetTime(12.0);
    EXPECT_EQ(camera->GetTime(), 12.0);
}

TEST_F(CCameraObjectTest, KeyListsDependOnFreeAndPathMode) {
    Held<CCameraObject> camera;
    CKeyFrameListArray plain;
    camera->CollectKeyFrameLists(plain);
    EXPECT_EQ(plain.GetSize(), 1);
    // A free camera adds one list to the single list of a plain camera.
    camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kFreeCamera);
    CKeyFrameListArray free;
    camera->CollectKeyFrameLists(free);
    EXPECT_EQ(free.GetSize(), 2);
    // Back to a new camera's flags, which drops the free bit, so the third list count comes from
    // path mode alone.
    camera->SetCameraFlags(0x400);
    camera->GetTransform()->RelabelRotationList();
    CKeyFrameListArray path;
    camera->CollectKeyFrameLists(path);
    EXPECT_EQ(path.GetSize(), 3);
}

TEST_F(CCameraObjectTest, ResetTransformRestoresTheTargetDistance) {
    Held<CCameraObject> camera;
    // Any value other than 15 will do; it shows that resetting the transform also resets this
    // camera setting.
    camera->SetTargetDistance(3);
    camera->ResetTransform();
    EXPECT_EQ(camera->GetTargetDistance(), 15.0);
}

// --- Stored record

TEST_F(CCameraObjectTest, RecordRoundTripsEveryStoredField) {
    Held<CCameraObject> camera;
    // The stored fields get values unlike a new camera's, so a field that was skipped on either
    // side would come back with its default and fail.
    camera->antialiasLevel = 4;
    camera->antialiasThreshold = 0.1;
    camera->SetCameraFlags(0x47);
    camera->SetViewOptions(0x40004);
    camera->aperture = 0.25;
    camera->confidence = 0.95;
    camera->focusDistance = 7;
    camera->lensJitter = 0.05;
    camera->lensSampleCount = 7;
    camera->varianceThreshold = 0.001;
    camera->pixelJitter = 0.5;
    camera->SetFocalLength(28);
    camera->SetFarDistance(900);
    camera->SetNearDistance(0.25);
    camera->SetTargetDistance(6);
    // These two are changed only to show that they are not in the record: the loaded camera has a
    // new object's 0 and 8.
    camera->threadPriority = 2;
    camera->bandsPerThread = 3;
    camera->SetPathPosition(CVector(1, 2, 3));
    // Writes the object together with its class, so loading creates the camera itself instead of
    // filling an existing one.
    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(camera.get()); });
    CCameraObject* loaded = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CCameraObject>(); }), 0);
    // Takes hold of the loaded camera at once, so that it is released even if a later check leaves
    // the test.
    Held<CCameraObject> held(loaded);
    EXPECT_EQ(loaded->antialiasLevel, 4);
    EXPECT_EQ(loaded->antialiasThreshold, 0.1);
    EXPECT_EQ(loaded->GetCameraFlags(), 0x47u);
    EXPECT_EQ(loaded->GetViewOptions(), 0x40004u);
    EXPECT_EQ(loaded->aperture, 0.25);
    EXPECT_EQ(loaded->confidence, 0.95);
    EXPECT_EQ(loaded->focusDistance, 7.0);
    EXPECT_EQ(loaded->lensJitter, 0.05);
    EXPECT_EQ(loaded->lensSampleCount, 7);
    EXPECT_EQ(loaded->varianceThreshold, 0.001);
    EXPECT_EQ(loaded->pixelJitter, 0.5);
    EXPECT_EQ(loaded->GetFocalLength(), 28.0);
    EXPECT_EQ(loaded->GetFarDistance(), 900.0);
    EXPECT_EQ(loaded->GetNearDistance(), 0.25);
    EXPECT_EQ(loaded->GetTargetDistance(), 6.0);
    EXPECT_EQ(loaded->GetTransform()->pathPosition, CVector(1, 2, 3));
    // Never stored.
    EXPECT_EQ(loaded->threadPriority, 0);
    EXPECT_EQ(loaded->bandsPerThread, 8);
}

TEST_F(CCameraObjectTest, OlderVersionsLoadFromLaidOutBytes) {
    KTUndoSuppressor suppress;
    C3DObject base;
    struct Case {
        uint32_t version, viewOptions, expectedOptions, expectedFlags;
        double expectedTarget;
    };
    // Version 1 records are converted while loading: the options gain 0x40000 and the flags gain
    // 0x700, so 0x12 becomes 0x712. The low byte of the options is mapped as well, 0x3 to 0x6 and
    // 0x7 to 0x8, while 0x1200 keeps its bits. Later versions load both words unchanged.
    const Case cases[] = {
        {3, 0x3, 0x3, 0x12, 4.5},       {2, 0x3, 0x3, 0x12, 15.0},         {1, 0x3, 0x40006, 0x712, 15.0},
        {1, 0x7, 0x40008, 0x712, 15.0}, {1, 0x1200, 0x41200, 0x712, 15.0},
    };
    for (const Case& c : cases) {
        const Bytes bytes = Store([&](KTArchive& ar) {
            ar.WriteDWord(c.version);
            // A camera record begins with its version, followed by the complete record of the
            // object part.
            base.Serialize(ar);
            WriteCameraFields(ar, c.viewOptions);
            if (c.version == 3)
                ar.WriteDouble(4.5);
            // A marker behind the record. Reading it back intact proves that each version consumes
            // exactly its own bytes, neither stopping early nor running into the next data.
            ar.WriteDWord(0xCAFEF00D);
        });
        CCameraObject camera;
        uint32_t after = 0;
        ASSERT_EQ(Load(bytes,
                       [&](KTArchive& ar) {
                           camera.Serialize(ar);
                           after = ar.ReadDWord();
                       }),
                  0)
            << c.version;
        EXPECT_EQ(after, 0xCAFEF00Du);
        EXPECT_EQ(camera.GetViewOptions(), c.expectedOptions) << c.version;
        EXPECT_EQ(camera.GetCameraFlags(), c.expectedFlags) << c.version;
        // Only version 3 stores the target distance; for the older ones the 15 of a new camera
        // stays.
        EXPECT_EQ(camera.GetTargetDistance(), c.expectedTarget) << c.version;
        EXPECT_EQ(camera.antialiasLevel, 3);
        EXPECT_EQ(camera.lensSampleCount, 19);
        EXPECT_EQ(camera.GetFocalLength(), 35.0);
        EXPECT_EQ(camera.GetNearDistance(), 0.5);
    }
}

TEST_F(CCameraObjectTest, BadVersionsAndCutRecordsFailClearly) {
    Held<CCameraObject> camera;
    const Bytes bytes = Store([&](KTArchive& ar) { camera->Serialize(ar); });
    // The valid versions are 1 to 3. The last value is 3 with the top bit set, so it fails only if
    // the whole word is compared.
    for (uint32_t version : {0u, 4u, 0x80000003u}) {
        Bytes bad = bytes;
        PutWord(bad, 0, version);
        CCameraObject target;
        EXPECT_EQ(Load(bad, [&](KTArchive& ar) { target.Serialize(ar); }), KTArchiveException::badSchema);
    }
    // Cuts inside the version word, in the middle and one byte before the end. Each load must
    // report some error, and the test does not fix which one.
    for (size_t cut : {size_t(3), bytes.size() / 2, bytes.size() - 1}) {
        const Bytes part(bytes.begin(), bytes.begin() + long(cut));
        CCameraObject target;
        EXPECT_NE(Load(part, [&](KTArchive& ar) { target.Serialize(ar); }), 0) << cut;
    }
}

TEST_F(CCameraObjectTest, CenterOffsetToTheParentsBoundingSphere) {
    Held<C3DObject> group;
    Held<CCameraObject> left, right;
    EXPECT_EQ(left->GetCenterOffsetToParent().x, 0.0f); // no parent
    group->AddChild(left.get());
    group->AddChild(right.get());
    left->SetPathPosition(CVector(-2, 0, 0));
    right->SetPathPosition(CVector(2, 1, 0));
    group->SetPathPosition(CVector(0, 0, 10));
    // The sphere has to be computed after both cameras are placed, or the centre would not match
    // their positions.
    group->UpdateBounds();
    const CSVector offset = right->GetCenterOffsetToParent();
    const CVector centre = group->GetBoundingSphere().GetCenter();
    EXPECT_NEAR(offset.x, centre.x - 2.0, 1e-5);
    EXPECT_NEAR(offset.y, centre.y - 1.0, 1e-5);
    // The group's own place at z = 10 does not enter: the offset is measured within the group,
    // where both cameras lie at z = 0.
    EXPECT_NEAR(offset.z, 0.0, 1e-5);
    // Outside a scene there is no geometry to ask about.
    EXPECT_FALSE(right->SceneContainsGeometry(false));
}

// A new camera looks along its line of sight without roll: its up vector is the world's up projected
// into the view. A stored camera with a roll loads with it.
TEST_F(CCameraObjectTest, NewCamerasStartWithoutRollAndStoredRollsLoadAsStored) {
    // Stays alive for the whole test, as its first declaration, and so covers the scene and the
    // cameras created below.
    WithResources resources;
    Held<CSceneObject> scene;
    struct Case {
        CVector target, eye;
    } cases[] = {
        {CVector(0, 0, 0), CVector(0, 0, 5)},
        {CVector(1, 2, -3), CVector(4, 5, 6)},
        {CVector(0, 0, 0), CVector(-3, 1, 0.5)},
    };
    const CVector worldUp(0, 1, 0);
    for (const Case& c : cases) {
        CCameraObject* camera = scene->AddNewCamera(true, false);
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(camera->GetTransform()->IsPathMode());
        // In path mode the position is the target and the path position is the eye, so setting
        // both fixes the line of sight.
        camera->SetPosition(c.target);
        camera->SetPathPosition(c.eye);
        CVector forward = c.target - c.eye;
        forward.Normalize();
        // Removes from the world's up the part that lies along the sight. This needs a sight that
        // is not vertical, or nothing would be left to normalise; none of the three cases looks
        // straight up or down.
        CVector expectedUp = worldUp - forward * worldUp.Dot(forward);
        expectedUp.Normalize();
        CVector up = camera->GetTransform()->matrix.TransformVector(CVector(0, 1, 0));
        // Normalised, so that a scale in the matrix would not disturb the comparison of
        // directions.
        up.Normalize();
        ExpectNear(up, expectedUp, 1e-9);
        // The camera's own -z is the line of sight.
        CVector sight = camera->GetTransform()->matrix.TransformVector(CVector(0, 0, -1));
        sight.Normalize();
        ExpectNear(sight, forward, 1e-9);
    }

    CCameraObject* rolled = scene->AddNewCamera(true, false);
    rolled->SetPosition(CVector(1, 0, 0));
    // Puts the eye straight in front of the target, so the sight runs exactly along -z and the
    // roll shows in x and y only.
    rolled->SetPathPosition(CVector(1, 0, 8));
    rolled->SetRoll(0.6);
    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(rolled); });
    CCameraObject* loaded = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CCameraObject>(); }), 0);
    ASSERT_NE(loaded, nullptr);
    Held<CCameraObject> hold{loaded};
    // In path mode the scalar part of the rotation holds the roll angle itself, in radians, so it
    // has to come back as 0.6.
    EXPECT_DOUBLE_EQ(loaded->GetTransform()->GetRotation().S, 0.6);
    CVector up = loaded->GetTransform()->matrix.TransformVector(CVector(0, 1, 0));
    up.Normalize();
    // Looking down -z, a roll of 0.6 about the line of sight turns the up vector by 0.6 radians.
    EXPECT_NEAR(std::fabs(up.x), std::sin(0.6), 1e-9);
    // About 0.825. Together with the x part of about 0.565 this fixes the size of the turn; the
    // sign of x is left open.
    EXPECT_NEAR(up.y, std::cos(0.6), 1e-9);
    // Compares the whole matrix, so the stored camera must come back with the same position and
    // scale as well as the same roll.
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(loaded->GetTransform()->matrix.m[r][k], rolled->GetTransform()->matrix.m[r][k],
                        1e-12);
}
