// Drawing parameters and the projection: copy rules, the undoable camera, the stored record and the
// mapping of window points back into an object's space.
#include "render/CDrawingParameters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../scene/SceneTestSupport.h"
#include "foundation/KTArchive.h"
#include "scene/CTransform.h"
#include "tests/support/ArchiveBytes.h"

using namespace scenetest;

namespace {

using DrawingParametersTest = UndoTest;

// Every source field gets a value that differs from the one the target holds, so the checks can
// tell a copied field from one that kept its own value. Assignment and copy construction are
// tested apart because they treat the excluded fields differently.
TEST_F(DrawingParametersTest, CopiesKeepOwnStartRotationTargetDistanceAndTimes) {
    CDrawingParameters source;
    source.drawFlags = 0x1400;
    source.renderFlags = 0x40000008;
    source.extraDrawFlags = 0x80000000;
    source.projection.flags = KTProjection::kOrthographic;
    source.projection.orthoScale = 0.25;
    source.projection.outputWidth = 321;
    source.backgroundColor.SetCOLORREF(0x00336699);
    source.viewScale = 2.5;
    source.glyphScale = 3.0;
    source.playbackFactor = 0.5;
    source.constraintVector = CVector(0, 0, 1);
    source.startRotation = CQuaternion(0.5, 0.5, 0.5, 0.5);
    source.targetDistance = 12.0;
    source.renderRegion[2] = 99;
    source.renderProgress = {100, 40, 7, 8, 9};
    source.pickMode = 3;

    CDrawingParameters copy;
    // These must be set before the assignment: values that are neither the source's nor the
    // defaults show that operator= leaves the fields alone, and does not reset them either.
    copy.startRotation = CQuaternion(0.0, 1.0, 0.0, 0.0);
    copy.targetDistance = 5.0;
    copy.renderProgress.remainingTime = 55;
    copy.renderProgress.elapsedTime = 66;
    copy = source;

    EXPECT_EQ(copy.drawFlags, 0x1400u);
    EXPECT_EQ(copy.renderFlags, 0x40000008u);
    EXPECT_EQ(copy.extraDrawFlags, 0x80000000u);
    EXPECT_TRUE(copy.projection.IsOrthographic());
    EXPECT_EQ(copy.projection.orthoScale, 0.25);
    EXPECT_EQ(copy.projection.outputWidth, 321);
    EXPECT_EQ(copy.backgroundColor.GetCOLORREF(), 0x00336699u);
    EXPECT_EQ(copy.viewScale, 2.5);
    EXPECT_EQ(copy.glyphScale, 3.0);
    EXPECT_EQ(copy.playbackFactor, 0.5);
    EXPECT_EQ(copy.constraintVector, CVector(0, 0, 1));
    EXPECT_EQ(copy.renderRegion[2], 99);
    EXPECT_EQ(copy.pickMode, 3u);
    EXPECT_EQ(copy.renderProgress.pixelTotal, 100);
    EXPECT_EQ(copy.renderProgress.pixelsDone, 40);
    // The accumulated time travels with the pixel counts, while the other two times of the same
    // struct stay behind, so renderProgress cannot be copied as a whole.
    EXPECT_EQ(copy.renderProgress.accumulatedTime, 7);
    // Not copied.
    EXPECT_EQ(copy.renderProgress.remainingTime, 55);
    EXPECT_EQ(copy.renderProgress.elapsedTime, 66);
    EXPECT_EQ(copy.targetDistance, 5.0);
    // The quaternion constructor takes the scalar part first, so (0, 1, 0, 0) reads back as S = 0
    // and V.x = 1. A copied rotation would give 0.5 for both, a reset one S = 1.
    EXPECT_EQ(copy.startRotation.S, 0.0);
    EXPECT_EQ(copy.startRotation.V.x, 1.0);

    // A new object has no earlier values to keep, so the fields left out of the copy start at
    // their defaults: distance 0 and the identity rotation.
    const CDrawingParameters constructed(source);
    EXPECT_EQ(constructed.drawFlags, 0x1400u);
    EXPECT_EQ(constructed.targetDistance, 0.0);
    EXPECT_EQ(constructed.startRotation.S, 1.0);

    // Starts a new count over 307200 pixels; the 40 done, the accumulated 7 and the elapsed 66
    // from above must all go back to 0.
    copy.ResetRenderProgress(640 * 480);
    EXPECT_EQ(copy.renderProgress.pixelTotal, 640 * 480);
    EXPECT_EQ(copy.renderProgress.pixelsDone, 0);
    EXPECT_EQ(copy.renderProgress.accumulatedTime, 0);
    EXPECT_EQ(copy.renderProgress.elapsedTime, 0);
}

// Counts the camera notifications a parameters object sends.
struct CameraListener : KTChangeListener {
    int count = 0;
    void OnChange(KTChangeObject*, int code, void*) override {
        // Other change codes pass uncounted, so the totals checked below speak of camera changes
        // alone.
        if (code == CDrawingParameters::kChangeCamera)
            ++count;
    }
};

TEST_F(DrawingParametersTest, CameraChangesAreUndoneAndRedone) {
    Held<CDrawingParameters> parameters;
    Held<CTransform> first;
    Held<CTransform> second;
    CameraListener listener;
    parameters->AddChangeListener(&listener);

    // Each Step is taken back by one Undo, so the two calls give the history null, first, second
    // that is walked in both directions below.
    Step([&] { parameters->SetCamera(first.get()); });
    Step([&] { parameters->SetCamera(second.get()); });
    EXPECT_EQ(listener.count, 2);
    // The same camera again records and notifies nothing.
    const int recorded = m_undo.GetRecordCount();
    Step([&] { parameters->SetCamera(second.get()); });
    EXPECT_EQ(m_undo.GetRecordCount(), recorded);
    EXPECT_EQ(listener.count, 2);

    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(parameters->GetCamera(), first.get());
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(parameters->GetCamera(), nullptr);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(parameters->GetCamera(), first.get());
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(parameters->GetCamera(), second.get());
    // The listener is declared after parameters and is therefore destroyed before it; detaching it
    // here leaves no pointer to a dead listener.
    parameters->RemoveChangeListener(&listener);

    // Records of other codes, and no record, leave the camera.
    KTUndoData other;
    other.SetChangeCode(3901);
    parameters->ApplyUndo(&other);
    parameters->ApplyUndo(nullptr);
    EXPECT_EQ(parameters->GetCamera(), second.get());

    // Without undo the camera is simply set.
    CDrawingParameters plain;
    // plain is destroyed before first is let go, so the camera it points to outlives it.
    plain.SetCamera(first.get());
    EXPECT_EQ(plain.GetCamera(), first.get());
}

TEST(ProjectionTest, RecordStoresNineDoublesAndKeepsOutputOnRead) {
    KTProjection p;
    p.flags = 2;
    p.aspect = 1.5;
    p.viewportHeight = 200;
    p.frustumHeight = 0.3;
    p.frustumLeft = -0.25;
    p.frustumTop = 0.15;
    p.viewportWidth = 300;
    p.frustumWidth = 0.5;
    p.farPlane = 500;
    p.nearPlane = 0.5;
    // Set only on the writing side: if the output size were part of the record, this 64 would
    // replace the reader's 11 below.
    p.outputWidth = 64;
    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { p.Serialize(ar); });
    // 80 bytes: the version word, the flags word and nine doubles of 8 bytes each.
    ASSERT_EQ(bytes.size(), 8u + 9 * 8);
    EXPECT_EQ(kalvotest::Word(bytes, 0), 1u);
    EXPECT_EQ(kalvotest::Word(bytes, 4), 2u);

    KTProjection read;
    read.outputWidth = 11;
    read.outputHeight = 12;
    read.outputOffsetX = 13;
    read.outputOffsetY = 14;
    read.orthoScale = 15;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { read.Serialize(ar); }), 0);
    EXPECT_EQ(read.flags, 2u);
    EXPECT_EQ(read.aspect, 1.5);
    EXPECT_EQ(read.viewportHeight, 200);
    EXPECT_EQ(read.frustumHeight, 0.3);
    EXPECT_EQ(read.frustumLeft, -0.25);
    EXPECT_EQ(read.frustumTop, 0.15);
    EXPECT_EQ(read.viewportWidth, 300);
    EXPECT_EQ(read.frustumWidth, 0.5);
    EXPECT_EQ(read.farPlane, 500);
    EXPECT_EQ(read.nearPlane, 0.5);
    EXPECT_EQ(read.outputWidth, 11);
    EXPECT_EQ(read.outputHeight, 12);
    EXPECT_EQ(read.outputOffsetX, 13);
    EXPECT_EQ(read.outputOffsetY, 14);
    EXPECT_EQ(read.orthoScale, 15);

    kalvotest::Bytes wrong = bytes;
    // Word 0 is the version. It has to be refused before any field is assigned, so aspect is still
    // the default 1.0 and not the stored 1.5.
    kalvotest::PutWord(wrong, 0, 2);
    KTProjection untouched;
    EXPECT_EQ(kalvotest::Load(wrong, [&](KTArchive& ar) { untouched.Serialize(ar); }),
              KTArchiveException::badSchema);
    EXPECT_EQ(untouched.aspect, 1.0);
    // A record cut short is an end of file, not a half-read projection.
    kalvotest::Bytes cut(bytes.begin(), bytes.end() - 4);
    // 76 of the 80 bytes remain, so the record ends in the middle of its last double. The stored
    // far plane of 500 must not have reached the object by then.
    EXPECT_EQ(kalvotest::Load(cut, [&](KTArchive& ar) { untouched.Serialize(ar); }),
              KTArchiveException::endOfFile);
    EXPECT_EQ(untouched.farPlane, 10000.0);
}

// The window point of an eye-space point, computed here from the frustum's definition.
CVector WindowPointOf(const KTProjection& p, const CVector& eye) {
    // Pixel centres run from 0 to size - 1, so a viewport 401 wide spans 400 steps.
    const double w1 = p.viewportWidth - 1, h1 = p.viewportHeight - 1;
    double nx, ny, nz;
    if (p.IsOrthographic()) {
        // orthoScale is eye units per pixel step: 400 / 2 * 0.02 gives a half width of 4, so eye x
        // = 2 lands at nx = 0.5 and window x = 300.
        const double halfW = w1 / 2 * p.orthoScale, halfH = h1 / 2 * p.orthoScale;
        nx = eye.x / halfW;
        ny = eye.y / halfH;
        nz = (-2 * eye.z - p.farPlane) / p.farPlane; // ortho with near 0
    } else {
        const double n = p.nearPlane, f = p.farPlane, depth = -eye.z;
        // Similar triangles carry the point onto the near plane. Eye (1.5, -0.75, -10) with n =
        // 0.5 gives (0.075, -0.0375), which the frustum bounds turn into nx = 0.1875 and ny =
        // -0.125.
        const double xNear = eye.x * n / depth, yNear = eye.y * n / depth;
        nx = 2 * (xNear - p.frustumLeft) / p.frustumWidth - 1;
        ny = 2 * (yNear - (p.frustumTop - p.frustumHeight)) / p.frustumHeight - 1;
        // Not linear in depth: the near plane maps to -1 and the far plane to 1, with most of the
        // range spent close to the near plane.
        nz = ((f + n) / (f - n) * depth - 2 * f * n / (f - n)) / depth;
    }
    // Window y counts down from the top, hence the subtraction from h1; ny = -0.125 with h1 = 300
    // gives 168.75. Depth goes from -1..1 to 0..2^32.
    return CVector((nx + 1) / 2 * w1, h1 - (ny + 1) / 2 * h1, (nz + 1) / 2 * 4294967296.0);
}

TEST(ProjectionTest, UnprojectInvertsTheViewMapping) {
    KTProjection perspective;
    perspective.viewportWidth = 401;
    perspective.viewportHeight = 301;
    perspective.nearPlane = 0.5;
    perspective.farPlane = 100;
    perspective.frustumWidth = 0.8;
    perspective.frustumHeight = 0.6;
    perspective.frustumLeft = -0.4;
    perspective.frustumTop = 0.3;
    KTProjection orthographic = perspective;
    orthographic.flags = KTProjection::kOrthographic;
    orthographic.orthoScale = 0.02;

    CTransform identity;
    CTransform moved;
    // Matrix and inverse are set as a pair and must describe the same move; Unproject then has to
    // return the eye point less (1, 2, 3).
    moved.matrix.SetTranslation(CVector(1, 2, 3));
    moved.inverseMatrix.SetInverseTranslation(CVector(1, 2, 3));

    struct Case {
        const KTProjection* projection;
        CVector eye;
    } cases[] = {{&perspective, CVector(0, 0, -5)},
                 {&perspective, CVector(1.5, -0.75, -10)},
                 {&perspective, CVector(-0.2, 0.1, -0.7)},
                 {&orthographic, CVector(2, -1, -40)},
                 {&orthographic, CVector(-3.5, 2.5, -1)}};
    for (const Case& c : cases) {
        const CVector window = WindowPointOf(*c.projection, c.eye);
        const CVector back = c.projection->Unproject(window, &identity);
        // The allowed error grows with the distance from the eye, because in perspective a small
        // error in the window point spreads in proportion to depth.
        EXPECT_NEAR(back.x, c.eye.x, 1e-6 * std::fabs(c.eye.z) + 1e-9);
        EXPECT_NEAR(back.y, c.eye.y, 1e-6 * std::fabs(c.eye.z) + 1e-9);
        EXPECT_NEAR(back.z, c.eye.z, 1e-5 * std::fabs(c.eye.z));
        const CVector local = c.projection->Unproject(window, &moved);
        EXPECT_NEAR(local.x, c.eye.x - 1, 1e-5);
        EXPECT_NEAR(local.y, c.eye.y - 2, 1e-5);
        EXPECT_NEAR(local.z, c.eye.z - 3, 1e-4);
    }

    // Degenerate views and a missing transform give the zero point.
    KTProjection narrow = perspective;
    // The width less one is 0, so the horizontal mapping has no inverse.
    narrow.viewportWidth = 1;
    EXPECT_EQ(narrow.Unproject(CVector(0, 10, 1e9), &identity), CVector());
    EXPECT_EQ(perspective.Unproject(CVector(10, 10, 1e9), nullptr), CVector());
}

} // namespace
