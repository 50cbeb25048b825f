// The light object: defaults, undoable properties, attenuation and illumination queries, the sample
// sphere, placement of point and directional lights, shadow hints and the stored record.
#include "scene/CLightObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SceneTestSupport.h"
#include "TransformTestSupport.h"
#include "foundation/KTArchive.h"
#include "geometry/CSVectorArray.h"
#include "render/KTTraceRay.h"
#include "scene/CKeyFrameList.h"
#include "scene/CVectorKeyFrameList.h"
#include "tests/support/ArchiveBytes.h"

using namespace scenetest;
using namespace kalvotest;
using transformtest::CodeRecorder;

namespace {

using CLightObjectTest = UndoTest;

// Compares component by component, so a failure names the axis that is off; callers widen the
// tolerance where 1e-9 is too strict.
void ExpectNear(const CVector& a, const CVector& b, double eps = 1e-9) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

} // namespace

TEST_F(CLightObjectTest, NewLightDefaults) {
    Held<CLightObject> light;
    EXPECT_EQ(light->GetLightFlags(), 0xC202u);
    EXPECT_TRUE(light->IsOn());
    EXPECT_TRUE(light->CastsShadows());
    EXPECT_TRUE(light->IsSpecular());
    EXPECT_FALSE(light->IsDirectional());
    EXPECT_EQ(light->GetColor(), CColor(1, 1, 1, 0, 0));
    EXPECT_EQ(light->GetDirection(), CVector(0, 0, -1));
    EXPECT_EQ(light->GetRadius(), 0.0);
    // The mask looks at these two bits alone, leaving the other object flags free. The record
    // tests repeat the check, because a loaded light must have them set as well.
    EXPECT_EQ(light->GetObjectFlags() & 0x600u, 0x600u);
    EXPECT_EQ(light->IsLight(), 1);
    EXPECT_EQ(light->GetDefaultNameId(), 21510u);
    ExpectNear(light->GetLocalBoundsMin(), CVector(-0.2, -0.2, -0.2), 1e-6);
    ExpectNear(light->GetLocalBoundsMax(), CVector(0.2, 0.2, 0.2), 1e-6);
    EXPECT_TRUE(light->GetBounds().IsValid());
    EXPECT_EQ(light->GetRuntimeClass()->m_schema, 0x80000002u);
}

TEST_F(CLightObjectTest, AttenuationFollowsTheFalloffFormula) {
    Held<CLightObject> light;
    struct Case {
        double exponent, range, distance;
    };
    // Each row is exponent, range, distance. Distance 0 gives 2, distance equal to range gives 1
    // whatever the exponent, and {2, 10, 20} gives 2 / (4 + 1) = 0.4. A negative range keeps its
    // sign: {3, -4, 2} gives 2 / (1 - 0.125), about 2.29. The last four rows must all fall back to
    // 1.
    const Case cases[] = {{2, 10, 0}, {2, 10, 10}, {5, 10, 10}, {2, 10, 20},   {0.5, 3, 7},
                          {3, -4, 2}, {0, 10, 5},  {-1, 10, 5}, {2, 1e-11, 5}, {2, 0, 5}};
    for (const Case& c : cases) {
        light->SetFalloffExponent(c.exponent);
        light->SetRange(c.range);
        // The magnitude of the range is tested, not its sign, so -4 still goes through the formula
        // while 0 and 1e-11 never reach the division.
        const double expected = (c.exponent > 0 && std::fabs(c.range) > 1e-10)
                                    ? 2.0 / (std::pow(c.distance / c.range, c.exponent) + 1.0)
                                    : 1.0;
        EXPECT_DOUBLE_EQ(light->Attenuation(CVector(0, 0, 1), c.distance), expected)
            << c.exponent << " " << c.range << " " << c.distance;
        EXPECT_NEAR(light->AttenuationF(CVector(0, 0, 1), c.distance), expected, 1e-6);
    }
    light->SetFalloffExponent(4);
    light->SetRange(6);
    // A zero direction is as good as the unit one used above: the result here depends on distance,
    // range and exponent alone.
    EXPECT_EQ(light->Attenuation(CVector(), 0.0), 2.0);
    EXPECT_EQ(light->Attenuation(CVector(), 6.0), 1.0);
}

TEST_F(CLightObjectTest, IlluminatePointGivesTheLightRayTowardTheLight) {
    Held<CLightObject> light;
    // A 3-4-5 triangle: from the origin the light is 5 away, in direction (0, 0.6, 0.8).
    light->SetPathPosition(CVector(0, 3, 4));
    light->SetColor(CColor(0.5f, 1.0f, 0.25f, 0.5f, 0.5f));
    light->SetRange(10);
    light->SetFalloffExponent(2);
    // Placement comes before the queries, which measure from the world position. With no parent
    // and no viewer that is simply the path position.
    light->UpdateForViewer(nullptr);
    ExpectNear(light->GetWorldPosition(), CVector(0, 3, 4));

    CRay ray;
    const double d = light->IlluminatePoint(CVector(), ray);
    EXPECT_DOUBLE_EQ(d, 5.0);
    ExpectNear(ray.direction, CVector(0, 0.6, 0.8));
    EXPECT_EQ(ray.origin, CVector());
    EXPECT_TRUE(ray.flags & CRay::kLightRay);
    // Distance 5 over range 10, squared, is 0.25, so a = 1.6. All five colour channels are scaled
    // by it, and nothing is clamped: green comes out as 1.6.
    const double a = 2.0 / (0.25 + 1.0);
    EXPECT_NEAR(ray.color.m_red, 0.5 * a, 1e-6);
    EXPECT_NEAR(ray.color.m_green, 1.0 * a, 1e-6);
    EXPECT_NEAR(ray.color.m_blue, 0.25 * a, 1e-6);
    EXPECT_NEAR(ray.color.m_extra, 0.5 * a, 1e-6);
    EXPECT_NEAR(ray.color.m_transparency, 0.5 * a, 1e-6);

    CVector direction;
    CColor colour;
    // The same query with separate outputs instead of a ray; exact equality below requires both
    // forms to agree to the last bit.
    EXPECT_DOUBLE_EQ(light->IlluminateAt(CVector(), direction, colour), 5.0);
    EXPECT_EQ(direction, ray.direction);
    EXPECT_EQ(colour, ray.color);

    CRay hit;
    // The hit form starts from hitPoint, so from (0, 3, 0) the light is 4 away along z. The output
    // ray is reused, and its origin must be replaced by the hit point.
    hit.hitPoint = CVector(0, 3, 0);
    EXPECT_DOUBLE_EQ(light->IlluminateHit(hit, ray), 4.0);
    EXPECT_EQ(ray.origin, CVector(0, 3, 0));

    // At the light itself.
    EXPECT_EQ(light->IlluminatePoint(CVector(0, 3, 4), ray), 0.0);
    // With zero distance there is no vector to normalise, so a fixed unit vector is expected
    // instead of a division by zero. It equals this light's own unrotated direction, so the check
    // does not tell the two apart.
    EXPECT_EQ(ray.direction, CVector(0, 0, -1));
}

TEST_F(CLightObjectTest, SampleSphereSizeAndShape) {
    Held<CLightObject> light;
    CSVectorArray samples;
    light->BuildSampleSphere(samples, 4.0, false);
    // A radius of zero gives one sample at the centre rather than a sphere of coincident points.
    ASSERT_EQ(samples.GetSize(), 1);
    EXPECT_EQ(samples[0].x, 0.0f);
    EXPECT_EQ(samples[0].y, 0.0f);

    struct Case {
        double radius, distance;
        bool coarse;
        int n;
    };
    // The expected n is 60 * radius / sqrt(distance), or 10 instead of 60 when coarse, truncated
    // and then held between 4 and 30. A nearer or larger light therefore gets more samples.
    const Case cases[] = {
        {1.0, 4.0, false, 30},  // 60 / 2 = 30
        {1.0, 4.0, true, 5},    // 10 / 2
        {0.1, 100.0, false, 4}, // 0.6, raised to 4
        {2.0, 1.0, false, 30},  // 120, cut to 30
        {0.5, 9.0, false, 10},  // 30 / 3
        {0.35, 1.0, true, 4},   // 3.5 truncated to 3, raised to 4
        {0.7, 1.0, false, 30},  // 42
    };
    for (const Case& c : cases) {
        light->SetRadius(c.radius);
        light->BuildSampleSphere(samples, c.distance, c.coarse);
        // Two poles plus n - 1 rings of n points each: n = 4 gives 2 + 4 * 3 = 14, and n = 30
        // gives 872.
        ASSERT_EQ(samples.GetSize(), 2 + c.n * (c.n - 1)) << c.radius << " " << c.distance;
        // The order matters to callers that pick samples by index: the +y pole comes first and the
        // -y pole last.
        EXPECT_FLOAT_EQ(samples[0].y, float(c.radius));
        EXPECT_FLOAT_EQ(samples[samples.GetSize() - 1].y, float(-c.radius));
        for (int i = 0; i < samples.GetSize(); ++i) {
            const CSVector& s = samples[i];
            EXPECT_NEAR(std::sqrt(double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z), c.radius, 1e-5);
        }
    }
    // The first ring of n = 4 sits at 45° above the equator; its first point on +x.
    light->SetRadius(1.0);
    // Coarse at distance 100 gives 10 * 1 / 10 = 1, raised to 4. Rings are then 180 / 4 = 45
    // degrees apart, and index 1 is the first point after the pole.
    light->BuildSampleSphere(samples, 100.0, true);
    ASSERT_EQ(samples.GetSize(), 14);
    EXPECT_NEAR(samples[1].x, std::cos(3.14159265358979 / 4), 1e-6);
    EXPECT_NEAR(samples[1].y, std::sin(3.14159265358979 / 4), 1e-6);
    EXPECT_NEAR(samples[1].z, 0.0, 1e-6);
}

TEST_F(CLightObjectTest, IlluminateSampleSharesTheColourAmongTheSamples) {
    Held<CLightObject> light;
    light->SetPathPosition(CVector(0, 0, 10));
    light->UpdateForViewer(nullptr);
    light->SetRadius(1.0);
    CSVectorArray samples;
    light->BuildSampleSphere(samples, 100.0, true);
    CRay ray;
    const double d = light->IlluminateSample(CVector(), samples, 0, ray);
    // Sample 0 is the pole (0, 1, 0), an offset from the light's centre. The ray aims at (0, 1,
    // 10), whose length is sqrt(1 + 100).
    EXPECT_DOUBLE_EQ(d, std::sqrt(101.0));
    ExpectNear(ray.direction, CVector(0, 1, 10) * (1.0 / std::sqrt(101.0)));
    // The sphere has 14 samples and the light is white, so each carries 1/14 and all of them
    // together restore the full colour. Range and exponent are left at their defaults, which do
    // not attenuate here.
    EXPECT_FLOAT_EQ(ray.color.m_red, 1.0f / 14.0f);
    EXPECT_TRUE(ray.flags & CRay::kLightRay);
}

TEST_F(CLightObjectTest, SettersRecordNotifyAndUndo) {
    Held<CLightObject> light;
    CodeRecorder codes;
    light->AddChangeListener(&codes);

    // SetOn with the current value still records and notifies.
    Step([&] { light->SetOn(true); });
    EXPECT_EQ(codes.codes, std::vector<int>{2300});
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_FALSE(light->IsOn()); // undo of SetOn(true) applies SetOn(false)
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_TRUE(light->IsOn());

    Step([&] { light->SetCastShadows(false); });
    EXPECT_FALSE(light->CastsShadows());
    UndoManager::Undo();
    EXPECT_TRUE(light->CastsShadows());

    Step([&] { light->SetSpecular(false); });
    // Reads the bit from the flag word itself, so the setter is checked against the stored flags
    // and not only through its matching getter.
    EXPECT_EQ(light->GetLightFlags() & CLightObject::kSpecular, 0u);
    UndoManager::Undo();
    EXPECT_TRUE(light->IsSpecular());

    const CColor red(1, 0, 0, 0.25f, 0.5f);
    Step([&] { light->SetColor(red); });
    EXPECT_EQ(light->GetColor(), red);
    UndoManager::Undo();
    EXPECT_EQ(light->GetColor(), CColor(1, 1, 1, 0, 0));
    UndoManager::Redo();
    EXPECT_EQ(light->GetColor(), red);

    // SetRadius with the current value does nothing at all.
    codes.codes.clear();
    Step([&] { light->SetRadius(0.0); });
    EXPECT_TRUE(codes.codes.empty());
    // A changed radius sends exactly one code. The list was emptied after the earlier setters, so
    // this code can only come from here.
    Step([&] { light->SetRadius(2.5); });
    EXPECT_EQ(codes.codes, std::vector<int>{2304});
    UndoManager::Undo();
    EXPECT_EQ(light->GetRadius(), 0.0);
    // The recorder is declared after the light and so is destroyed first; left registered, it
    // would leave the light with a pointer to a dead listener.
    light->RemoveChangeListener(&codes);
}

TEST_F(CLightObjectTest, PointLightFollowsItsParentsAndTheViewer) {
    Held<C3DObject> group;
    Held<CLightObject> light;
    group->SetPathPosition(CVector(10, 0, 0));
    group->AddChild(light.get());
    light->SetPathPosition(CVector(0, 2, 0));
    light->RotateAboutAxis(90, CVector(0, 1, 0)); // direction (0, 0, -1) turns to (-1, 0, 0)
    CTransform viewer;
    // The viewer is moved but not turned, so view space is the world less 5 in z. The light's
    // world position (10, 0, 0) + (0, 2, 0) becomes (10, 2, -5), and its direction is unaffected
    // by the shift.
    viewer.SetPathPosition(CVector(0, 0, 5));
    light->UpdateForViewer(&viewer);
    ExpectNear(light->GetWorldPosition(), CVector(10, 2, 0));
    ExpectNear(light->GetWorldDirection(), CVector(-1, 0, 0));
    ExpectNear(light->GetViewPosition(), CVector(10, 2, -5));
    ExpectNear(light->GetViewDirection(), CVector(-1, 0, 0));
}

TEST_F(CLightObjectTest, DirectionalLightSitsAtTwiceTheParentsRadius) {
    Held<C3DObject> group;
    Held<C3DObject> box;
    // The box gives the group an extent. With a radius of zero the light would sit at the centre
    // and the offset checks below would prove nothing, hence the ASSERT_GT.
    group->AddChild(box.get());
    Held<CLightObject> light;
    group->AddChild(light.get());
    light->MakeDirectional();
    EXPECT_TRUE(light->IsDirectional());
    // The bounds are brought up to date before the centre and radius are read, because the
    // expected placement is built from them.
    group->UpdateBounds();
    const CVector centre = group->GetBoundingSphere().GetCenter();
    const double radius = group->GetWorldBoundingRadius();
    ASSERT_GT(radius, 0.0);

    light->UpdateForViewer(nullptr);
    // The light stands opposite to where it shines: direction (0, 0, -1) puts it on the +z side of
    // the centre.
    ExpectNear(light->GetWorldPosition(), centre + CVector(0, 0, 2 * radius), 1e-5);
    ExpectNear(light->GetWorldDirection(), CVector(0, 0, -1));

    // Once a distance is set it replaces the parent's radius, and the doubling stays: 7 gives an
    // offset of 14.
    light->SetDirectionalDistance(7.0);
    light->RotateAboutAxis(90, CVector(1, 0, 0)); // local +z turns to -y
    light->PlaceDirectional(nullptr);
    ExpectNear(light->GetWorldPosition(), centre + CVector(0, -14, 0), 1e-5);

    light->MakePoint();
    // Zero reports that a point light was not placed by this route.
    EXPECT_EQ(light->PlaceDirectional(nullptr), 0);
}

TEST_F(CLightObjectTest, CopiesTakeTheLightValuesButNotTheViewValues) {
    Held<CLightObject> light;
    light->SetRadius(1.5);
    light->SetColor(CColor(0.2f, 0.3f, 0.4f, 0, 0));
    light->SetRange(8);
    light->SetFalloffExponent(3);
    light->SetDirectionalDistance(4);
    // Every value set here differs from the default, so one missed by the copy would show up.
    light->SetLightFlags(0x8803);
    light->SetPathPosition(CVector(1, 2, 3));
    CTransform viewer;
    viewer.SetPathPosition(CVector(0, 0, 1));
    // A real viewer makes the source's view position (1, 2, 2). That is what gives the zero view
    // position expected of the copy its meaning.
    light->UpdateForViewer(&viewer);
    Held<C3DObject> blocker;
    light->GetShadowHint().object = blocker.get();
    light->GetShadowHint().item = blocker.get();

    Held<CLightObject> copy(static_cast<CLightObject*>(light->Clone()));
    EXPECT_EQ(copy->GetRadius(), 1.5);
    EXPECT_EQ(copy->GetColor(), light->GetColor());
    EXPECT_EQ(copy->GetRange(), 8.0);
    EXPECT_EQ(copy->GetFalloffExponent(), 3.0);
    EXPECT_EQ(copy->GetDirectionalDistance(), 4.0);
    EXPECT_EQ(copy->GetLightFlags(), 0x8803u);
    // The copy has not been updated for any viewer, so its world position must have been carried
    // over from the source.
    EXPECT_EQ(copy->GetWorldPosition(), light->GetWorldPosition());
    // The hint is copied only in part: the object goes along, while the item starts out null.
    EXPECT_EQ(copy->GetShadowHint().object, blocker.get());
    EXPECT_EQ(copy->GetShadowHint().item, nullptr);
    EXPECT_EQ(copy->GetViewPosition(), CVector());
    // Independent of the source.
    light->SetColor(CColor(0, 0, 0, 0, 0));
    EXPECT_EQ(copy->GetColor(), CColor(0.2f, 0.3f, 0.4f, 0, 0));
}

TEST_F(CLightObjectTest, ShadowHintsOfAWorkerStayWithTheWorker) {
    Held<CLightObject> light;
    Held<C3DObject> blocker;
    CRay shadow;
    shadow.hitItem = blocker.get();
    shadow.hitContext.index = 17;
    CLightShadowHint mine;
    // The hint is written to the structure passed in, not to a light. Workers that share a light
    // can each keep their own, and the light's hint below stays empty.
    CLightObject::StoreShadowHint(shadow, mine);
    EXPECT_EQ(mine.item, blocker.get());
    EXPECT_EQ(light->GetShadowHint().item, nullptr);
    CRay next;
    // A fresh ray receives both the item and its context index, so the two stay together from one
    // ray to the next.
    CLightObject::RestoreShadowHint(next, mine);
    EXPECT_EQ(next.hitItem, blocker.get());
    EXPECT_EQ(next.hitContext.index, 17);
}

TEST_F(CLightObjectTest, KeyListsOfAPathModeLight) {
    Held<CLightObject> light;
    CKeyFrameListArray lists;
    light->CollectKeyFrameLists(lists);
    EXPECT_EQ(lists.GetSize(), 2); // path and rotation keys
    light->GetTransform()->RelabelRotationList();
    // A fresh array makes the count of 3 come from this call alone.
    CKeyFrameListArray pathLists;
    light->CollectKeyFrameLists(pathLists);
    ASSERT_EQ(pathLists.GetSize(), 3);
    // After the relabelling the position keys appear as a list of their own, in second place;
    // callers that index the array depend on this order.
    EXPECT_EQ(pathLists.GetList(1), static_cast<CKeyFrameList*>(light->GetTransform()->positionKeys));
}

TEST_F(CLightObjectTest, BoundsWithGeometryOnlyAddNothing) {
    Held<CLightObject> light;
    light->SetPathPosition(CVector(3, 0, 0));
    KTObjectBounds b;
    b.SetEmpty();
    // With the second argument set only geometry counts, and a light has none, so the call returns
    // 0 and leaves the bounds empty. The same bounds can then be used for the next call.
    EXPECT_EQ(light->AccumulateWorldBounds(b, 1, true, true, nullptr), 0);
    EXPECT_FALSE(b.IsValid());
    EXPECT_EQ(light->AccumulateWorldBounds(b, 0, true, true, nullptr), 1);
    ASSERT_TRUE(b.IsValid());
    // The light's own box reaches 0.2 to each side, so around x = 3 it starts at 2.8.
    ExpectNear(b.box.GetMin(), CVector(2.8, -0.2, -0.2), 1e-6);
}

// --- Stored record

TEST_F(CLightObjectTest, RecordRoundTripsEveryStoredField) {
    Held<CLightObject> light;
    light->SetRadius(0.75);
    // The light position and the path position get different values, so a record that mixed them
    // up would be noticed.
    light->SetLightPosition(CVector(1, 2, 3));
    light->SetColor(CColor(0.1f, 0.2f, 0.3f, 0.4f, 0.5f));
    light->SetDirection(CVector(0, 1, 0));
    light->SetPathPosition(CVector(4, 5, 6));
    // The record carries the world position and direction, so they are brought up to date before
    // storing.
    light->UpdateForViewer(nullptr);
    light->SetRange(12);
    light->SetFalloffExponent(1.5);
    light->SetLightFlags(0x4807);
    light->SetDirectionalDistance(33);
    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(light.get()); });
    CLightObject* loaded = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CLightObject>(); }), 0);
    ASSERT_NE(loaded, nullptr);
    Held<CLightObject> held(loaded);
    EXPECT_EQ(loaded->GetRadius(), 0.75);
    EXPECT_EQ(loaded->GetLightPosition(), CVector(1, 2, 3));
    EXPECT_EQ(loaded->GetColor(), light->GetColor());
    EXPECT_EQ(loaded->GetDirection(), CVector(0, 1, 0));
    // The loaded light has had no update, so this value can only have come from the record.
    EXPECT_EQ(loaded->GetWorldPosition(), light->GetWorldPosition());
    EXPECT_EQ(loaded->GetWorldDirection(), light->GetWorldDirection());
    EXPECT_EQ(loaded->GetRange(), 12.0);
    EXPECT_EQ(loaded->GetFalloffExponent(), 1.5);
    EXPECT_EQ(loaded->GetLightFlags(), 0x4807u);
    EXPECT_EQ(loaded->GetDirectionalDistance(), 33.0);
    EXPECT_EQ(loaded->GetTransform()->pathPosition, CVector(4, 5, 6));
    EXPECT_EQ(loaded->GetObjectFlags() & 0x600u, 0x600u);
}

TEST_F(CLightObjectTest, VersionOneRecordLoadsAndSkipsItsUnusedFields) {
    KTUndoSuppressor suppress;
    C3DObject base;
    const Bytes bytes = Store([&](KTArchive& ar) {
        // The version word leads, followed by the base object's own record and then the light's
        // fields in fixed order.
        ar.WriteDWord(1);
        base.Serialize(ar);
        CVector(1, 2, 3).Serialize(ar);             // position
        CColor(0.5f, 0.25f, 1, 0, 0).Serialize(ar); // colour
        // The ignored slots hold values found in no real field, so a loader that read one into the
        // wrong member would fail a check below.
        CVector(99, 99, 99).Serialize(ar);          // ignored
        ar.WriteDWord(0xDEADBEEF);                  // ignored
        CVector(0, -1, 0).Serialize(ar);            // direction
        CVector(7, 8, 9).Serialize(ar);             // world position
        CVector(98, 98, 98).Serialize(ar);          // ignored
        CVector(0, 0, 1).Serialize(ar);             // world direction
        CVector(97, 97, 97).Serialize(ar);          // ignored
        ar.WriteDouble(20);                         // range
        ar.WriteDouble(2);                          // falloff exponent
        ar.WriteDWord(0x8003);                      // flags
        ar.WriteDouble(6);                          // directional distance
        CVector(96, 96, 96).Serialize(ar);          // ignored
        ar.WriteDWord(1);
        ar.WriteDWord(2);
        // A marker behind the record: reading one word too few or too many would leave something
        // else in its place.
        ar.WriteDWord(0x12345678); // what follows the record
    });
    CLightObject light;
    uint32_t after = 0;
    ASSERT_EQ(Load(bytes,
                   [&](KTArchive& ar) {
                       // The bytes were written without a class header, so the light reads them
                       // directly instead of through ReadObjectOf.
                       light.Serialize(ar);
                       after = ar.ReadDWord();
                   }),
              0);
    EXPECT_EQ(after, 0x12345678u);
    EXPECT_EQ(light.GetLightPosition(), CVector(1, 2, 3));
    EXPECT_EQ(light.GetColor(), CColor(0.5f, 0.25f, 1, 0, 0));
    EXPECT_EQ(light.GetDirection(), CVector(0, -1, 0));
    EXPECT_EQ(light.GetWorldPosition(), CVector(7, 8, 9));
    EXPECT_EQ(light.GetWorldDirection(), CVector(0, 0, 1));
    EXPECT_EQ(light.GetRange(), 20.0);
    EXPECT_EQ(light.GetFalloffExponent(), 2.0);
    EXPECT_EQ(light.GetLightFlags(), 0x8003u);
    EXPECT_EQ(light.GetDirectionalDistance(), 6.0);
    EXPECT_EQ(light.GetObjectFlags() & 0x600u, 0x600u);
}

TEST_F(CLightObjectTest, BadVersionsAndCutRecordsFailClearly) {
    Held<CLightObject> light;
    Bytes bytes = Store([&](KTArchive& ar) { light->Serialize(ar); });
    for (uint32_t version : {0u, 3u, 0xFFFFFFFFu}) {
        Bytes bad = bytes;
        // The record stored without a class header starts with its version, so offset 0 is the
        // word to overwrite. The values tried are one below the oldest readable version, one above
        // the newest, and the largest possible.
        PutWord(bad, 0, version);
        CLightObject target;
        EXPECT_EQ(Load(bad, [&](KTArchive& ar) { target.Serialize(ar); }), KTArchiveException::badSchema);
    }
    // The cuts fall inside the version word, in the middle, and just before the last four bytes.
    // Only failure is required, not a particular code.
    for (size_t cut : {size_t(2), bytes.size() / 2, bytes.size() - 4}) {
        const Bytes part(bytes.begin(), bytes.begin() + long(cut));
        CLightObject target;
        EXPECT_NE(Load(part, [&](KTArchive& ar) { target.Serialize(ar); }), 0) << cut;
    }
}

TEST_F(CLightObjectTest, SinglePrecisionQueriesWorkInTheViewersSpace) {
    Held<CLightObject> light;
    light->SetPathPosition(CVector(0, 3, 4));
    light->SetColor(CColor(1.0f, 0.5f, 0.25f, 0.0f, 0.0f));
    light->SetRange(10);
    light->SetFalloffExponent(2);
    CTransform viewer;
    viewer.SetPathPosition(CVector(0, 0, -10)); // the viewer's space is the world moved by +10 in z
    light->UpdateForViewer(&viewer);
    ExpectNear(light->GetViewPosition(), CVector(0, 3, 14));

    KTTraceRay ray;
    // In the viewer's space (0, 0, 10) is the world origin, so the distance is 5 and the direction
    // (0, 0.6, 0.8), as in the double-precision test.
    const float d = light->IlluminatePointF(CSVector(0, 0, 10), ray);
    EXPECT_FLOAT_EQ(d, 5.0f);
    EXPECT_FLOAT_EQ(ray.direction.y, 0.6f);
    EXPECT_FLOAT_EQ(ray.direction.z, 0.8f);
    EXPECT_EQ(ray.origin.z, 10.0f);
    EXPECT_TRUE(ray.flags & KTTraceRay::kLightRay);
    EXPECT_NEAR(ray.color.m_green, 0.5 * 2.0 / 1.25, 1e-6);

    KTTraceRay hit;
    // This is the light's own place in view space, so the distance is zero and the direction falls
    // back to (0, 0, -1).
    hit.hitPoint = CSVector(0, 3, 14);
    EXPECT_EQ(light->IlluminateHitF(hit, ray), 0.0f);
    EXPECT_EQ(ray.direction.z, -1.0f);

    light->SetRadius(1.0);
    CSVectorArray samples;
    light->BuildSampleSphere(samples, 100.0, true);
    // The +y sample lies at (0, 3 + 1, 14), exactly on the shaded point, so the fallback direction
    // applies to samples too.
    const float ds = light->IlluminateSampleF(CSVector(0, 4, 14), samples, 0, ray); // sample at +y
    EXPECT_NEAR(ds, 0.0f, 1e-6);
    EXPECT_EQ(ray.direction.z, -1.0f);
    light->IlluminateSampleF(CSVector(0, 0, 14), samples, samples.GetSize() - 1, ray); // sample at -y
    EXPECT_FLOAT_EQ(ray.direction.y, 1.0f);
    // The -y sample lies at (0, 2, 14), 2 from the point. (2 / 10)² is 0.04, and the attenuated
    // colour is then divided among the 14 samples.
    EXPECT_NEAR(ray.color.m_red, 1.0 / 14.0 * 2.0 / (0.04 + 1.0), 1e-6);
}
