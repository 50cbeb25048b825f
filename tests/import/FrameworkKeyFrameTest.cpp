// The scene's key frame: key nodes and their tracks, preparing (time range, completion keys, nodes for
// children), evaluating a hierarchy against matrix products worked out here with the change bits, and
// the command protocol through the scene's callback.

#include "import/framework/CAMERA3D.h"
#include "import/framework/TKeyFrame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Relies on a new MATRIX3D being the identity, so just the translation row has to be written.
MATRIX3D Translate(double x, double y, double z) {
    MATRIX3D m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

MATRIX3D Scale(double x, double y, double z) {
    MATRIX3D m;
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    return m;
}

// Row-vector product a x b.
MATRIX3D Times(const MATRIX3D& a, const MATRIX3D& b) {
    // With row vectors, a acts first and b second: Times(Scale, Translate) scales a point and then
    // moves it by the unscaled amount.
    MATRIX3D out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = sum;
        }
    return out;
}

// Works on a copy, so the caller's matrix keeps its translation.
MATRIX3D WithoutTranslation(MATRIX3D m) {
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0;
    return m;
}

MATRIX3D MatrixOf(e3_NODE* node) {
    MATRIX3D m;
    node->GetMatrix(&m.m[0][0]);
    return m;
}

void ExpectMatrix(const MATRIX3D& a, const MATRIX3D& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-5) << "row " << r << " column " << c;
}

// The argument 1 creates the key frame if the scene has none yet; with 0 it is just looked up and
// may come back null.
TKeyFrame* FrameOf(TSCENE3D& scene) {
    return static_cast<TKeyFrame*>(static_cast<e3_KEYFRAME*>(scene.GetKeyFrame(1)));
}

// GetNode makes the object's key node on the first request and gives the same one after that. A
// test that must see whether a node exists has to use FindNode instead.
TKeyNode* NodeOf(TKeyFrame* frame, e3_NODE* object) {
    return static_cast<TKeyNode*>(frame->GetNode(object));
}

// Asking for a key at a time creates it, so this both adds and sets the key. The vector is taken
// by value so that braces can be passed and its address taken.
void Position(TKeyNode* n, float t, VECTOR3D v) {
    n->GetPositionKey(t)->SetValue(&v);
}

} // namespace

TEST(FrameworkKeyFrame, NodesKeepTracksKeysAndMatrices) {
    TSCENE3D scene;
    // Must come before FrameOf, which creates the key frame.
    EXPECT_EQ(scene.GetKeyFrame(0), nullptr);
    TKeyFrame* frame = FrameOf(scene);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(scene.GetKeyFrame(0), static_cast<e3_KEYFRAME*>(frame));
    EXPECT_EQ(frame->GetFramesPerSecond(), 20.0f);
    e3_OBJECT* o = scene.CreateObject();
    TKeyNode* n = NodeOf(frame, o);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(frame->GetNode(o), n);
    EXPECT_EQ(frame->GetNodeCount(), 1);
    EXPECT_EQ(n->IsAnimated(), 0);

    const VECTOR3D v[1] = {{1, 2, 3}};
    n->GetMorphKey(0)->SetVertices(v, 1);
    n->GetMorphKey(5)->SetVertices(v, 1);
    // Tracks are addressed by number: 1 is position, 2 rotation, 3 scale and 4 morph. A track
    // without keys counts 0, and GetKeyAt on it gives null.
    EXPECT_EQ(n->GetKeyCount(4), 2);
    EXPECT_EQ(n->GetKeyCount(1), 0);
    EXPECT_EQ(n->IsAnimated(), 1);
    EXPECT_EQ(n->GetKeyAt(4, 1)->time, 5.0f);
    EXPECT_EQ(n->GetKeyAt(3, 0), nullptr);
    // No scale track: nothing to flag, and the other tracks keep theirs.
    n->SetTrackFlags(4, 0x10);
    EXPECT_EQ(n->SetTrackFlags(3, 0x1), 0);
    EXPECT_EQ(n->GetTrackFlags(4), 0x10u);
    EXPECT_EQ(n->GetTrackFlags(3), 0u);
    // Removes the key at time 0 and leaves the one at 5, which is why the time range further down
    // starts and ends at 5.
    EXPECT_EQ(n->DeleteKeyAt(4, 0), 1);
    EXPECT_EQ(n->GetKeyCount(4), 1);
    EXPECT_EQ(n->DeleteKeyAt(2, 0), 0);

    // An identity extra matrix removes it.
    MATRIX3D extra = Translate(1, 0, 0);
    n->SetExtraMatrix(&extra);
    EXPECT_EQ(n->GetExtraMatrix(nullptr), 1);
    EXPECT_EQ(n->Touch(0), 1);
    MATRIX3D identity;
    n->SetExtraMatrix(&identity);
    EXPECT_EQ(n->GetExtraMatrix(nullptr), 0);
    MATRIX3D s;
    // The return value says that no static matrix is set, yet the output is still filled, with the
    // identity.
    EXPECT_EQ(n->GetStaticMatrix(&s), 0);
    ExpectMatrix(s, identity);

    float first = -1, last = -1;
    EXPECT_EQ(frame->GetTimeRange(&first, &last), 1);
    EXPECT_EQ(first, 5.0f);
    EXPECT_EQ(last, 5.0f);

    // Parameter nodes are found by object and number together, so asking again with the same pair
    // gives the same node.
    e3_PARAMNODE* p = frame->GetParamNode(o, 301);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(frame->GetParamNode(o, 301), p);
    // Flags are refused with 0 as long as the parameter track has no key; the same call succeeds
    // after the first one.
    EXPECT_EQ(p->SetTrackFlags(1), 0);
    p->GetKey(0)->SetInteger(2);
    EXPECT_EQ(p->GetKeyCount(), 1);
    EXPECT_EQ(p->SetTrackFlags(1), 1);
    EXPECT_FLOAT_EQ(p->GetTolerance(), 1e-6f);
    p->Release();
    EXPECT_EQ(frame->GetParamNodeCount(), 0);
    n->Release();
    EXPECT_EQ(frame->GetNodeCount(), 0);
}

TEST(FrameworkKeyFrame, NothingMovesBeforePrepare) {
    TSCENE3D scene;
    TKeyFrame* frame = FrameOf(scene);
    e3_OBJECT* o = scene.CreateObject();
    Position(NodeOf(frame, o), 0, {5, 0, 0});
    // Before Prepare the time is stored, but no change is reported and the object keeps its
    // identity matrix, although its key puts it at x = 5.
    EXPECT_EQ(frame->Evaluate(3), 0);
    EXPECT_EQ(frame->GetTime(), 3.0f);
    ExpectMatrix(MatrixOf(o), MATRIX3D{});
}

TEST(FrameworkKeyFrame, PrepareCompletesPartlyAnimatedNodesAndGivesChildrenNodes) {
    TSCENE3D scene;
    TKeyFrame* frame = FrameOf(scene);
    e3_OBJECT* spinning = scene.CreateObject();
    TKeyNode* n = NodeOf(frame, spinning);
    n->GetRotationKey(0)->SetAxisAngle(0, 0, 1, 0.5f);
    n->GetRotationKey(8)->SetAxisAngle(0, 0, 1, 0.5f);
    // Scaling comes first, so the translation stays (1, 2, 3), and the matrix splits cleanly into
    // the position and scale keys expected after Prepare.
    const MATRIX3D placed = Times(Scale(2, 3, 4), Translate(1, 2, 3));
    n->SetStaticMatrix(&placed);

    e3_OBJECT* mover = scene.CreateObject();
    TKeyNode* m = NodeOf(frame, mover);
    Position(m, 2, {0, 10, 0});
    Position(m, 12, {0, 20, 0});
    e3_OBJECT* child = scene.CreateObject();
    // The parent is set on the node directly, and neither the child nor the grandchild is given a
    // key node here, so any they have later must come from Prepare.
    static_cast<TOBJ3D*>(child)->node.parent = mover;
    e3_OBJECT* grandchild = scene.CreateObject();
    static_cast<TOBJ3D*>(grandchild)->node.parent = child;

    ASSERT_EQ(frame->Prepare(1 | 2 | 4), 1);
    // Prepare also installs the key frame's command function as the scene's callback; the command
    // test below relies on it.
    EXPECT_EQ(scene.notify, &KeyFrameCommand);
    // The time range of the keys.
    EXPECT_EQ(frame->GetStartTime(), 0.0f);
    // The range spans the keys of different nodes: it starts with the rotation key at 0 and ends
    // with the mover's key at 12.
    EXPECT_EQ(frame->GetLength(), 12.0f);
    // The rotating node gets a position and a scale key at 0 from its static matrix.
    ASSERT_EQ(n->GetKeyCount(1), 1);
    ASSERT_EQ(n->GetKeyCount(3), 1);
    VECTOR3D v;
    n->GetPositionKey(0)->GetValue(&v);
    EXPECT_NEAR(v.x, 1, 1e-5);
    EXPECT_NEAR(v.z, 3, 1e-5);
    n->GetScaleKey(0)->GetValue(&v);
    EXPECT_NEAR(v.y, 3, 1e-5);
    EXPECT_EQ(n->GetKeyCount(2), 2);
    // The mover had only positions: no static matrix, so nothing was added.
    EXPECT_EQ(m->GetKeyCount(2), 0);

    // The children got nodes with identity static matrices: they take the mover's propagated matrix.
    TKeyNode* c = static_cast<TKeyNode*>(frame->FindNode(child));
    TKeyNode* g = static_cast<TKeyNode*>(frame->FindNode(grandchild));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(c->GetParentNode(), m);
    EXPECT_EQ(g->GetParentNode(), c);
    EXPECT_EQ(frame->IsObjectAnimated(mover), 1);
    // Time 7 lies halfway between the mover's keys at 2 and 12, so y = 10 + 0.5 x 10 = 15. The
    // child and grandchild have no motion of their own and end at the same place.
    const int32_t bits = frame->Evaluate(7);
    EXPECT_EQ(bits & 1, 1);
    ExpectMatrix(MatrixOf(mover), Translate(0, 15, 0));
    ExpectMatrix(MatrixOf(child), Translate(0, 15, 0));
    ExpectMatrix(MatrixOf(grandchild), Translate(0, 15, 0));

    // Restoring puts the prepared matrices back.
    frame->RestoreBaseMatrices();
    ExpectMatrix(MatrixOf(mover), MATRIX3D{});
    EXPECT_EQ(frame->changed, 1);
}

TEST(FrameworkKeyFrame, AHierarchyComposesPivotTracksExtraAndPropagatedMatrices) {
    TSCENE3D scene;
    TKeyFrame* frame = FrameOf(scene);
    e3_OBJECT* a = scene.CreateObject();
    e3_OBJECT* b = scene.CreateObject();
    e3_OBJECT* c = scene.CreateObject();
    static_cast<TOBJ3D*>(b)->node.parent = a;
    static_cast<TOBJ3D*>(c)->node.parent = b;
    e3_LIGHT* light = scene.CreateLight();
    CAMERA3D* camera = scene.CreateCameraNode(false);
    // The camera is made current before the evaluation, whose change bits are checked for it
    // together with the objects and the light.
    camera->MakeCurrent();

    TKeyNode* na = NodeOf(frame, a);
    const VECTOR3D pivotA{1, 0, 0};
    // The pivot is subtracted before the scale acts, so the object's point (1, 0, 0) is the one
    // that lands on the animated position.
    na->SetPivot(&pivotA);
    const VECTOR3D two{2, 2, 2};
    na->GetScaleKey(0)->SetValue(&two);
    Position(na, 0, {10, 0, 0});
    Position(na, 10, {20, 0, 0});

    TKeyNode* nb = NodeOf(frame, b);
    const VECTOR3D angles{0, 0, 0.5f};
    // The order code packs 2 into the lowest two bits and 3 into each of the next two pairs, 62 in
    // all. With just the z angle set, the result must equal a plain rotation about z by 0.5.
    nb->GetRotationKey(0)->SetEulerOrdered(&angles, 2 | (3 << 2) | (3 << 4));
    const MATRIX3D extraB = Translate(0, 3, 0);
    nb->SetExtraMatrix(&extraB);
    const VECTOR3D pivotB{0, 1, 0};
    nb->SetPivot(&pivotB);
    // The flag shows in what b hands down: its matrix keeps the pivot shift, while a, without the
    // flag, hands down a matrix without it.
    nb->SetClientFlags(0x10);

    TKeyNode* nc = NodeOf(frame, c);
    Position(nc, 0, {0, 0, 4});
    // This flag on the position track makes c take the turn and scale of its ancestors but not
    // their translation.
    nc->SetTrackFlags(1, 0x100);

    // A single key holds at any time, so the light and camera stand at their key positions when
    // evaluated at 5.
    Position(NodeOf(frame, light), 0, {0, 1, 0});
    Position(NodeOf(frame, camera), 0, {0, 0, 9});
    frame->Prepare(0);

    const int32_t bits = frame->Evaluate(5);
    EXPECT_EQ(bits, 1 | 2 | 12);
    MATRIX3D rz;
    MatrixRotationZ(rz, 0.5f);
    // At time 5 a is halfway from 10 to 20, so x = 15. Its own matrix adds the pivot and ends with
    // the translation -1 x 2 + 15 = 13, but b is multiplied by qa, without that pivot.
    const MATRIX3D qa = Times(Scale(2, 2, 2), Translate(15, 0, 0));
    const MATRIX3D ra = Times(Translate(-1, 0, 0), qa);
    const MATRIX3D qb = Times(Times(Translate(0, -1, 0), rz), extraB);
    const MATRIX3D rb = Times(qb, qa);
    // The parents' rotation and scale still act on c's own offset: (0, 0, 4) is left alone by the
    // turn about z and doubled by a's scale, so c ends at (0, 0, 8).
    const MATRIX3D rc = Times(Times(Translate(0, 0, 4), WithoutTranslation(qb)), WithoutTranslation(qa));
    ExpectMatrix(MatrixOf(a), ra);
    ExpectMatrix(MatrixOf(b), rb);
    ExpectMatrix(MatrixOf(c), rc);
    ExpectMatrix(MatrixOf(light), Translate(0, 1, 0));
    ExpectMatrix(MatrixOf(camera), Translate(0, 0, 9));

    // Nothing moves the second time.
    EXPECT_EQ(frame->Evaluate(5), 0);
    // A node's own evaluation gives its matrices alone.
    MATRIX3D r, q;
    // The second output is the matrix handed to children, without the parent's part; here it
    // includes b's pivot.
    nb->Evaluate(5, &r, &q);
    ExpectMatrix(q, qb);
    EXPECT_EQ(frame->IsMovedUnanimated(), 0);
}

TEST(FrameworkKeyFrame, CommandsThroughTheSceneCallback) {
    // On the heap so that the test can end the scene's life itself, as its last step.
    auto* scene = new TSCENE3D;
    TKeyFrame* frame = FrameOf(*scene);
    e3_OBJECT* o = scene->CreateObject();
    Position(NodeOf(frame, o), 0, {1, 0, 0});
    Position(NodeOf(frame, o), 4, {3, 0, 0});
    frame->Prepare(2);
    // From here the key frame is driven through this function pointer alone, with a command
    // number, and values go in and out through the last argument.
    E3_SCENENOTIFY command = scene->notify;
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command(scene, 1, 0, 0, nullptr), 78);
    float value = 12.5f;
    EXPECT_EQ(command(scene, 5, 0, 0, &value), 0);
    EXPECT_EQ(frame->GetFramesPerSecond(), 12.5f);
    // Cleared first, so the 12.5 read back must come from the key frame and not from the earlier
    // write.
    value = 0;
    EXPECT_EQ(command(scene, 6, 0, 0, &value), 1);
    EXPECT_EQ(value, 12.5f);
    value = 2;
    // Sets the time to 2 and moves the object: halfway between the keys at 0 and 4, x = 1 + 0.5 x
    // 2 = 2.
    EXPECT_EQ(command(scene, 2, 0, 0, &value), 1);
    ExpectMatrix(MatrixOf(o), Translate(2, 0, 0));
    EXPECT_EQ(command(scene, 14, 0, 0, nullptr), 1);
    EXPECT_EQ(command(scene, 3, 0, 0, &value), 1);
    EXPECT_EQ(value, 2.0f);
    // Command 4 gives the length, 4 for keys at 0 and 4.
    EXPECT_EQ(command(scene, 4, 0, 0, &value), 1);
    EXPECT_EQ(value, 4.0f);
    // Commands that write through the pointer refuse without one.
    EXPECT_EQ(command(scene, 3, 0, 0, nullptr), 0);
    EXPECT_EQ(command(scene, 2, 0, 0, nullptr), 0);
    // Commands that concern one object take its pointer as an integer in the first argument after
    // the number.
    EXPECT_EQ(command(scene, 13, reinterpret_cast<intptr_t>(o), 0, nullptr), 1);
    // Takes the object from x = 2 back to x = 1, where its key at time 0 puts it.
    EXPECT_EQ(command(scene, 15, 0, 0, nullptr), 1);
    ExpectMatrix(MatrixOf(o), Translate(1, 0, 0));
    // The 0 does not mean that nothing happened: the object's key node is gone afterwards. An
    // unknown command number also answers 0.
    EXPECT_EQ(command(scene, 17, reinterpret_cast<intptr_t>(o), 0, nullptr), 0);
    EXPECT_EQ(frame->GetNodeCount(), 0);
    EXPECT_EQ(command(scene, 99, 0, 0, nullptr), 0);
    // Deleting the scene deletes its key frame through the callback.
    delete scene;
}
