// Animation tracks: finding the keys around a time with repetition, and applying position, rotation,
// scale, morph and parameter keys, each against values worked out here.

#include "import/framework/TSCENE3D.h"
#include "import/framework/TTrack.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// GetKey finds the key at this time or creates it. The cast is unchecked, so the track must be of
// the position kind.
TPosKey* Pos(TTrack& track, float t, VECTOR3D v) {
    auto* k = static_cast<TPosKey*>(track.GetKey(t));
    k->SetValue(&v);
    return k;
}

// The translation sits in the fourth row, the layout for row vectors multiplied from the left.
VECTOR3D Translation(const MATRIX3D& m) {
    return VECTOR3D{float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2])};
}

void ExpectVector(const VECTOR3D& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5);
    EXPECT_NEAR(v.y, y, 1e-5);
    EXPECT_NEAR(v.z, z, 1e-5);
}

// Evaluates into two fresh matrices, so the result is the key value alone, and checks that both
// received the same x.
VECTOR3D PositionAt(TTrack& track, float t) {
    MATRIX3D m, p;
    EXPECT_EQ(track.Evaluate(t, &m, &p), 1);
    EXPECT_EQ(Translation(m).x, Translation(p).x);
    return Translation(m);
}

} // namespace

TEST(FrameworkTrack, KeysAreFoundAroundATimeWithRepetition) {
    TTrack track(TTrack::kPosition);
    e3_KEY *k0, *k1;
    float f;
    // The answer of FindKeys is the number of keys that take part: none for an empty track, one
    // when a single key decides, two when values are blended.
    EXPECT_EQ(track.FindKeys(3, k0, k1, f), 0);
    TPosKey* a = Pos(track, 10, {10, 0, 0});
    // Added second but earlier in time; the track keeps its keys in order of time, so this one
    // comes first.
    TPosKey* b = Pos(track, 0, {0, 0, 0});
    ASSERT_EQ(track.count, 2);
    EXPECT_EQ(track.KeyAt(0), b);
    // An existing time gives its key back.
    EXPECT_EQ(track.GetKey(10), a);
    EXPECT_EQ(track.count, 2);
    EXPECT_EQ(track.IndexOf(a), 1);

    struct Case {
        uint32_t flags;
        float t;
        float x;
    };
    // The keys run from 0 to 10 with x equal to the time. Flag 0x10 repeats after the last key, so
    // 25 becomes 5. Flag 0x01 repeats before the first one: -5 becomes 5, and -10 lands on the
    // last key and gives 10, not 0. It has no effect after the end, where 25 is still held at 10.
    const Case cases[] = {
        {0, 4, 4},     {0, -5, 0},    {0, 25, 10}, // held before the first and after the last key
        {0x10, 25, 5}, {0x01, -5, 5}, {0x01, -10, 10}, {0x01, 25, 10}, {0, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        track.trackFlags = c.flags;
        EXPECT_NEAR(PositionAt(track, c.t).x, c.x, 1e-5);
    }
    track.trackFlags = 0;
    EXPECT_EQ(track.FindKeys(2.5f, k0, k1, f), 2);
    EXPECT_EQ(k0, b);
    EXPECT_EQ(k1, a);
    // The fraction of the way from k0 to k1: 2.5 of 10.
    EXPECT_FLOAT_EQ(f, 0.25f);
    // Exactly on a key nothing is blended, so only k0 counts.
    EXPECT_EQ(track.FindKeys(10, k0, k1, f), 1);
    EXPECT_EQ(k0, a);
}

TEST(FrameworkTrack, PositionFlagsRepeatAndZeroComponents) {
    TTrack track(TTrack::kPosition);
    Pos(track, 0, {0, 0, 0});
    Pos(track, 10, {10, 20, 30});
    track.trackFlags = 0x10;
    // Repeats after the last key and zeroes y.
    ExpectVector(PositionAt(track, 25), 5, 0, 15);
    // Together these two bits zero x and z, leaving y halfway between 0 and 20.
    track.trackFlags = 0x08 | 0x20;
    ExpectVector(PositionAt(track, 5), 0, 10, 0);
    // Added to the translation already there.
    track.trackFlags = 0;
    MATRIX3D m;
    m.m[3][0] = 1;
    // The x of 1 already present plus the track's 5 gives 6. The second matrix may be null.
    track.Evaluate(5, &m, nullptr);
    ExpectVector(Translation(m), 6, 10, 15);
}

TEST(FrameworkTrack, RotationsAccumulateSlerpOrFollowTheEulerOrder) {
    // Axis-angle keys accumulate: 90 degrees about z at 0 and at 10.
    TTrack axis(TTrack::kRotation);
    static_cast<TRotKey*>(axis.GetKey(0))->SetAxisAngle(0, 0, 1, float(M_PI / 2));
    static_cast<TRotKey*>(axis.GetKey(10))->SetAxisAngle(0, 0, 1, float(M_PI / 2));
    // Measures the turn about z. The callers take the absolute value, so the direction of the turn
    // is not tested, and at 180 degrees, where atan2 may answer either pi or -pi, both pass.
    const auto turnOfX = [](TTrack& track, float t) {
        MATRIX3D m;
        track.Evaluate(t, &m, nullptr);
        // The image of the x axis: (m00, m01).
        return std::atan2(m.m[0][1], m.m[0][0]);
    };
    // In all 180 degrees at 10, 90 + 45 at 5 and the first key's 90 at 0.
    EXPECT_NEAR(std::fabs(turnOfX(axis, 10)), M_PI, 1e-5);
    EXPECT_NEAR(std::fabs(turnOfX(axis, 5)), 0.75 * M_PI, 1e-5);
    EXPECT_NEAR(std::fabs(turnOfX(axis, 0)), 0.5 * M_PI, 1e-5);

    // Quaternions: halfway between identity and 90 degrees about z is 45 degrees.
    TTrack quat(TTrack::kRotation);
    const QUAT3D identity{0, 0, 0, 1};
    // Stored as x, y, z, w with the sine and cosine of half the angle, so 90 degrees use pi/4.
    const QUAT3D quarter{0, 0, float(std::sin(M_PI / 4)), float(std::cos(M_PI / 4))};
    static_cast<TRotKey*>(quat.GetKey(0))->SetQuaternion(&identity);
    static_cast<TRotKey*>(quat.GetKey(1))->SetQuaternion(&quarter);
    EXPECT_NEAR(std::fabs(turnOfX(quat, 0.5f)), M_PI / 4, 1e-4);
    EXPECT_NEAR(std::fabs(turnOfX(quat, 1)), M_PI / 2, 1e-4);

    // Euler angles in the key's order: Z alone (codes 2, 3, 3).
    TTrack euler(TTrack::kRotation);
    auto* e = static_cast<TRotKey*>(euler.GetKey(0));
    const VECTOR3D angles{0.3f, 0.2f, 0.6f};
    // The order packs three axis codes of two bits each. Code 3 stands for no axis, so the x and y
    // angles are ignored and only the 0.6 about z turns the matrix.
    e->SetEulerOrdered(&angles, 2 | (3 << 2) | (3 << 4));
    EXPECT_NEAR(std::fabs(turnOfX(euler, 0)), 0.6, 1e-5);
    VECTOR3D read;
    int32_t order = 0;
    EXPECT_EQ(e->GetEuler(&read, &order), 0);
    EXPECT_EQ(order, 2 | (3 << 2) | (3 << 4));
    EXPECT_EQ(e->GetRotationMode(), 2);
    e->SetEuler(&angles);
    // Without an explicit order the codes are 0, 1, 2 for X, Y, Z: 0 + (1 << 2) + (2 << 4) = 36.
    EXPECT_EQ(e->eulerOrder, 36);
    // X, then Y, then Z, against the product built here.
    MATRIX3D m, x, y, z, expected;
    euler.Evaluate(0, &m, nullptr);
    MatrixRotationX(x, angles.x);
    MatrixRotationY(y, angles.y);
    MatrixRotationZ(z, angles.z);
    MatrixMultiply(x, y, expected);
    // The target is also the first operand, so MatrixMultiply has to cope with that overlap.
    MatrixMultiply(expected, z, expected);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], expected.m[r][c], 1e-6);
}

TEST(FrameworkTrack, ScaleKeysScaleTheMatrices) {
    TTrack track(TTrack::kScale);
    const VECTOR3D a{1, 1, 1}, b{3, 5, 1};
    static_cast<TScaleKey*>(track.GetKey(0))->SetValue(&a);
    static_cast<TScaleKey*>(track.GetKey(2))->SetValue(&b);
    MATRIX3D m;
    // Time 1 is halfway between the keys: (1 + 3) / 2 = 2 for x and (1 + 5) / 2 = 3 for y.
    track.Evaluate(1, &m, nullptr);
    EXPECT_NEAR(m.m[0][0], 2.0, 1e-6);
    EXPECT_NEAR(m.m[1][1], 3.0, 1e-6);
    EXPECT_NEAR(m.m[2][2], 1.0, 1e-6);
}

TEST(FrameworkTrack, MorphKeysMoveTheVerticesOfTheirObject) {
    TSCENE3D scene;
    auto* o = static_cast<TOBJ3D*>(scene.CreateObject());
    o->SetVertexCount(2, 0);
    o->vertices[0].Set(0, 0, 0);
    o->vertices[1].Set(1, 0, 0);
    TTrack track(TTrack::kMorph);
    // Morph keys write into this object's vertices and not into a matrix, which is why the calls
    // to Evaluate below pass null for both.
    track.morphTarget = o;
    const VECTOR3D first[2] = {{0, 0, 0}, {1, 0, 0}};
    const VECTOR3D second[2] = {{0, 2, 0}, {1, 4, 0}};
    static_cast<TMorphKey*>(track.GetKey(0))->SetVertices(first, 2);
    static_cast<TMorphKey*>(track.GetKey(1))->SetVertices(second, 2);
    EXPECT_EQ(track.Evaluate(0, nullptr, nullptr), 0); // nothing differs
    // The answer tells whether a vertex changed. Halfway between the keys, the second vertex has y
    // = (0 + 4) / 2 = 2.
    EXPECT_EQ(track.Evaluate(0.5f, nullptr, nullptr), 1);
    ExpectVector(o->vertices[1], 1, 2, 0);
    // A key of another vertex count changes nothing.
    const VECTOR3D three[3] = {{5, 5, 5}, {5, 5, 5}, {5, 5, 5}};
    TTrack wrong(TTrack::kMorph);
    wrong.morphTarget = o;
    static_cast<TMorphKey*>(wrong.GetKey(0))->SetVertices(three, 3);
    EXPECT_EQ(wrong.Evaluate(0, nullptr, nullptr), 0);
    ExpectVector(o->vertices[1], 1, 2, 0);
    // A key reading its source object's vertices.
    auto* source = static_cast<TOBJ3D*>(scene.CreateObject());
    source->SetVertexCount(2, 0);
    source->vertices[0].Set(7, 7, 7);
    source->vertices[1].Set(8, 8, 8);
    TTrack live(TTrack::kMorph);
    live.morphTarget = o;
    auto* key = static_cast<TMorphKey*>(live.GetKey(0));
    // With 0 the key refers to the source object and takes its vertices when the track is
    // evaluated. With 1, further down, the call answers 1 and the key has a vertex count of its
    // own.
    EXPECT_EQ(key->SetFromObject(source, 0), 0);
    EXPECT_EQ(key->GetSourceObject(), source);
    EXPECT_EQ(live.Evaluate(0, nullptr, nullptr), 1);
    ExpectVector(o->vertices[0], 7, 7, 7);
    EXPECT_EQ(key->SetFromObject(source, 1), 1);
    EXPECT_EQ(key->vertexCount, 2u);
}

TEST(FrameworkTrack, ParameterKeysSetTheirNodesProperty) {
    TSCENE3D scene;
    e3_LIGHT* light = scene.CreateLight();
    e3_OBJECT* object = scene.CreateObject();

    // Integer keys: the object's render mode (code 301 answers the value itself).
    TTrack integers(TTrack::kParameter);
    integers.paramTarget = object;
    integers.paramCode = 301;
    static_cast<TParamKey*>(integers.GetKey(0))->SetInteger(4);
    // Evaluate answers 1 when it changed the property. The second call finds the value already set
    // and answers 0.
    EXPECT_EQ(integers.Evaluate(0, nullptr, nullptr), 1);
    EXPECT_EQ(object->GetProperty(301, nullptr), 4);
    EXPECT_EQ(integers.Evaluate(0, nullptr, nullptr), 0);

    // Float keys: the light's intensity, changed only beyond the tolerance.
    TTrack floats(TTrack::kParameter);
    floats.paramTarget = light;
    floats.paramCode = 401;
    floats.paramTolerance = 0.01f;
    static_cast<TParamKey*>(floats.GetKey(0))->SetFloat(0.0f);
    static_cast<TParamKey*>(floats.GetKey(10))->SetFloat(1.0f);
    EXPECT_EQ(floats.Evaluate(5, nullptr, nullptr), 1);
    float intensity = 0;
    light->GetProperty(401, &intensity);
    EXPECT_NEAR(intensity, 0.5f, 1e-6);
    // At 5.05 the keys give 0.505, only 0.005 from the 0.5 already set and so within the tolerance
    // of 0.01.
    EXPECT_EQ(floats.Evaluate(5.05f, nullptr, nullptr), 0);

    // Vector keys: the light's colour.
    TTrack vectors(TTrack::kParameter);
    vectors.paramTarget = light;
    vectors.paramCode = 400;
    auto* key = static_cast<TParamKey*>(vectors.GetKey(0));
    const VECTOR3D red{1, 0, 0};
    key->SetVector(&red);
    VECTOR3D back;
    EXPECT_EQ(key->GetVector(&back), 1);
    ExpectVector(back, 1, 0, 0);
    EXPECT_EQ(vectors.Evaluate(0, nullptr, nullptr), 1);
    float color[3] = {};
    light->GetProperty(400, color);
    EXPECT_EQ(color[1], 0.0f);
    // Storing an integer changes the kind of the key. Reading it as a vector then answers 0 and
    // clears the result, and reading it as a float gives 0 rather than 3.
    key->SetInteger(3);
    EXPECT_EQ(key->GetVector(&back), 0);
    ExpectVector(back, 0, 0, 0);
    EXPECT_EQ(key->GetFloat(), 0.0f);
}
