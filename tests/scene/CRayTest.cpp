// The ray record: reset values, the slab-test set-up, copies and clones, light records and media with
// their refraction ratios.
#include "scene/CRay.h"

#include <gtest/gtest.h>

#include <new>

#include "SceneTestSupport.h"
#include "render/CTraceState.h"
#include "scene/C3DObject.h"

using namespace scenetest;

namespace {

// The checks are non-fatal, so one call reports every component that differs. Comparison is by
// float tolerance, because inputs such as 0.1f have no exact binary form.
void ExpectColor(const CColor& c, float r, float g, float b, float e, float t) {
    EXPECT_FLOAT_EQ(c.m_red, r);
    EXPECT_FLOAT_EQ(c.m_green, g);
    EXPECT_FLOAT_EQ(c.m_blue, b);
    EXPECT_FLOAT_EQ(c.m_extra, e);
    EXPECT_FLOAT_EQ(c.m_transparency, t);
}

// A ray with every field away from its reset value.
void Dirty(CRay& ray, C3DObject* object) {
    // The values differ from those the reset test expects, so a field that Reset skipped shows up
    // there. Light records are left alone, so a test that needs them sets their count itself.
    ray.color = CColor(0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    ray.filterColor = CColor(0.5f, 0.5f, 0.5f, 0.5f, 0.5f);
    ray.thirdColor = CColor(1, 1, 1, 1, 1);
    ray.flags = CRay::kReflectedRay;
    ray.direction = CVector(0, 1, 0);
    ray.origin = CVector(1, 2, 3);
    ray.distance = 7.0;
    ray.hitPoint = CVector(4, 5, 6);
    ray.secondHitPoint = CVector(7, 8, 9);
    ray.hitObject = object;
    ray.hitItem = object;
    ray.vectorA = CVector(1, 0, 0);
    ray.vectorB = CVector(0, 0, 1);
    ray.vectorC = CVector(2, 2, 2);
    ray.normal = CVector(0, 0, -1);
    ray.mediumObject = object;
    ray.traceValues[1] = 99;
    ray.reflectionFactor = 0.25;
    ray.weight = 0.5;
    ray.valueC = 3.0;
    ray.valueD = 4.0;
    ray.hitContext.index = 12;
    // This makes the object the current medium and also puts the ray inside it, so a copy can be
    // checked for both.
    ray.SetMedium(object);
}

} // namespace

TEST(CRayTest, ResetRestoresEveryStartingValue) {
    Held<C3DObject> glass;
    CRay ray;
    // Two records make index 1 the last valid one, which is the record dirtied below.
    ray.SetLightCount(2);
    Dirty(ray, glass.get());
    ray.GetLightRecord(1)->value = 5.0f;
    ray.Reset();
    // Exact comparison is fine here, since the starting values are assigned constants and not
    // computed results.
    EXPECT_EQ(ray.distance, 1e17);
    EXPECT_EQ(ray.reflectionFactor, 1.0);
    EXPECT_EQ(ray.weight, 1.0);
    EXPECT_EQ(ray.valueC, -1.0);
    EXPECT_EQ(ray.valueD, -1.0);
    ExpectColor(ray.filterColor, 1, 1, 1, 1, 1);
    ExpectColor(ray.color, 0, 0, 0, 0, 0);
    ExpectColor(ray.thirdColor, 0, 0, 0, 0, 0);
    EXPECT_EQ(ray.flags, 0);
    EXPECT_EQ(ray.hitObject, nullptr);
    EXPECT_EQ(ray.hitItem, nullptr);
    EXPECT_EQ(ray.mediumObject, nullptr);
    EXPECT_EQ(ray.traceValues[1], 0u);
    EXPECT_EQ(ray.hitContext.index, 0);
    EXPECT_TRUE(ray.GetMedia().empty());
    EXPECT_EQ(ray.GetCurrentMedium(), nullptr);
    // The records stay, cleared.
    ASSERT_EQ(ray.GetLightCount(), 2);
    // The fatal count check above has to come first: an index out of range gives a null record,
    // which this line would dereference.
    EXPECT_EQ(ray.GetLightRecord(1)->value, 0.0f);
}

TEST(CRayTest, PrepareBoxTestLeavesZeroAxesAlone) {
    CRay ray;
    // The 9s and the 1 are stale marks. The X direction is 0, so its inverse and sign must still
    // hold them after the call.
    ray.inverseDirection = CVector(9, 9, 9);
    ray.directionPositive.x = 1;
    ray.origin = CVector(1, 2, 3);
    ray.direction = CVector(0, -2, 3);
    // The result tells whether an axis has no direction: true for (0, -2, 3), false for (1, 1, -1)
    // at the end.
    EXPECT_TRUE(ray.PrepareBoxTest());
    EXPECT_EQ(ray.directionNonZero.x, 0);
    EXPECT_EQ(ray.directionNonZero.y, 1);
    EXPECT_EQ(ray.directionNonZero.z, 1);
    EXPECT_EQ(ray.directionPositive.x, 1); // unchanged
    EXPECT_EQ(ray.directionPositive.y, 0);
    EXPECT_EQ(ray.directionPositive.z, 1);
    EXPECT_EQ(ray.inverseDirection.x, 9.0); // unchanged
    // 1 / -2 is exact in binary and can be compared with EQ, while 1 / 3 below needs the
    // tolerance.
    EXPECT_EQ(ray.inverseDirection.y, -0.5);
    EXPECT_DOUBLE_EQ(ray.inverseDirection.z, 1.0 / 3.0);
    EXPECT_EQ(ray.boxOrigin, CVector(1, 2, 3));
    ray.direction = CVector(1, 1, -1);
    EXPECT_FALSE(ray.PrepareBoxTest());
}

TEST(CRayTest, SecondaryRayInheritsOnlyTheTracingState) {
    Held<C3DObject> object;
    CRay parent;
    Dirty(parent, object.get());
    // The copy constructor starts a secondary ray and is not a full copy; Clone is the call for
    // that.
    const CRay child(parent);
    EXPECT_EQ(child.flags, parent.flags);
    EXPECT_EQ(child.direction, parent.direction);
    EXPECT_EQ(child.origin, parent.origin);
    EXPECT_EQ(child.distance, 7.0);
    EXPECT_EQ(child.hitPoint, parent.hitPoint);
    EXPECT_EQ(child.secondHitPoint, parent.secondHitPoint);
    EXPECT_EQ(child.hitObject, object.get());
    EXPECT_EQ(child.hitItem, object.get());
    EXPECT_EQ(child.vectorA, parent.vectorA);
    EXPECT_EQ(child.vectorB, parent.vectorB);
    EXPECT_EQ(child.hitContext.index, 12);
    // Not inherited: as after a reset.
    ExpectColor(child.color, 0, 0, 0, 0, 0);
    // The parent's weight is 0.5 and it is inside a medium, yet the child starts at 1.0 with no
    // media. Code that needs the media in the child has to carry them over itself, as CopyMedia
    // does.
    EXPECT_EQ(child.weight, 1.0);
    EXPECT_EQ(child.normal, CVector());
    EXPECT_EQ(child.mediumObject, nullptr);
    EXPECT_TRUE(child.GetMedia().empty());
}

TEST(CRayTest, CloneCopiesAllButTracerWordsAndHasItsOwnLightRecords) {
    Held<C3DObject> object;
    CRay ray;
    Dirty(ray, object.get());
    ray.SetLightCount(3);
    for (int i = 0; i < 3; ++i) {
        // The values 1, 2 and 3 differ, so records copied in the wrong order or from one source
        // would be noticed.
        ray.GetLightRecord(i)->value = float(i + 1);
        ray.GetLightRecord(i)->color = CColor(float(i), 0.5f, 0.25f, 0, 0);
    }
    // The caller owns the clone and deletes it at the end of the test.
    CRay* copy = ray.Clone();
    ASSERT_EQ(copy->GetLightCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(copy->GetLightRecord(i), ray.GetLightRecord(i));
        EXPECT_EQ(copy->GetLightRecord(i)->value, float(i + 1));
        EXPECT_EQ(copy->GetLightRecord(i)->color, ray.GetLightRecord(i)->color);
    }
    // Writing to the source after cloning proves that the records are separate storage: the copy
    // still reads 1 and not 42.
    ray.GetLightRecord(0)->value = 42.0f;
    EXPECT_EQ(copy->GetLightRecord(0)->value, 1.0f);
    ExpectColor(copy->color, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f);
    ExpectColor(copy->thirdColor, 1, 1, 1, 1, 1);
    EXPECT_EQ(copy->normal, ray.normal);
    EXPECT_EQ(copy->vectorC, ray.vectorC);
    EXPECT_EQ(copy->mediumObject, object.get());
    EXPECT_EQ(copy->reflectionFactor, 0.25);
    EXPECT_EQ(copy->weight, 0.5);
    EXPECT_EQ(copy->GetCurrentMedium(), object.get());
    EXPECT_TRUE(copy->IsInside(object.get()));
    // Never copied.
    EXPECT_EQ(copy->traceValues[1], 0u);
    // Dirty set these two to 3 and 4, so -1 shows that the clone has the starting values.
    EXPECT_EQ(copy->valueC, -1.0);
    EXPECT_EQ(copy->valueD, -1.0);
    delete copy;
}

TEST(CRayTest, LightRecordsStartClearAndAnImpossibleCountFails) {
    CRay ray;
    ray.SetLightCount(4);
    ASSERT_EQ(ray.GetLightCount(), 4);
    EXPECT_EQ(ray.GetLightRecord(3)->value, 0.0f);
    // With four records the valid indexes are 0 to 3; 4 is the first one past the end. Both sides
    // of the range give null and do not fail.
    EXPECT_EQ(ray.GetLightRecord(4), nullptr);
    EXPECT_EQ(ray.GetLightRecord(-1), nullptr);
    ray.SetLightCount(0);
    EXPECT_EQ(ray.GetLightRecord(0), nullptr);
    // The maximum itself is already refused. After the throw there is still no record 0, as before
    // the call.
    EXPECT_THROW(ray.SetLightCount(CRay::kMaxLightRecords), std::bad_alloc);
    EXPECT_EQ(ray.GetLightRecord(0), nullptr);
}

TEST(CRayTest, CrossingMediaGivesRatiosOfRefractionIndexes) {
    // Declared before the objects, the suppressor is destroyed after them and so covers their
    // destructors too.
    KTUndoSuppressor suppress;
    C3DObject air, glass, water;
    air.SetRefractionIndex(1.0);
    glass.SetRefractionIndex(1.5);
    water.SetRefractionIndex(1.33);
    CRay ray;
    ray.SetMedium(&air);
    // The ratio is the index of the medium being left over that of the one being entered, here 1.0
    // / 1.5. Whether a crossing enters or leaves depends on whether the ray is already inside the
    // object, so the same call does both.
    EXPECT_DOUBLE_EQ(ray.CrossMedium(&glass), 1.0 / 1.5); // enter glass
    EXPECT_EQ(ray.GetCurrentMedium(), &glass);
    EXPECT_DOUBLE_EQ(ray.CrossMedium(&water), 1.5 / 1.33); // water inside the glass
    EXPECT_DOUBLE_EQ(ray.CrossMedium(&water), 1.33 / 1.5); // back to glass
    EXPECT_EQ(ray.GetCurrentMedium(), &glass);
    EXPECT_DOUBLE_EQ(ray.CrossMedium(&glass), 1.5 / 1.0); // leave it
    EXPECT_EQ(ray.GetCurrentMedium(), &air);
    // Leaving a medium that is not the current one changes nothing of the ratio.
    ray.CrossMedium(&glass);
    // The ray is inside air and glass with glass current, so dropping air bends nothing and the
    // ratio is 1.
    EXPECT_EQ(ray.CrossMedium(&air), 1.0);
    EXPECT_EQ(ray.GetCurrentMedium(), &glass);
    // Leaving the only medium: 1 and the current medium stays.
    EXPECT_EQ(ray.CrossMedium(&glass), 1.0);
    // The current medium and the media list can disagree: glass is still current although the ray
    // is inside nothing.
    EXPECT_EQ(ray.GetCurrentMedium(), &glass);
    EXPECT_TRUE(ray.GetMedia().empty());
    // Entering with no current medium: 1.
    CRay fresh;
    EXPECT_EQ(fresh.CrossMedium(&water), 1.0);
    EXPECT_EQ(fresh.GetCurrentMedium(), &water);
}

TEST(CRayTest, MediaHoldNoReferenceAndRecordNothing) {
    Held<C3DObject> glass;
    const int before = glass->GetRefCount();
    {
        CRay ray;
        // The ray starts inside glass, so the first crossing leaves it and the second enters it
        // again. The inner scope then ends the ray, so its destructor is covered by the last
        // count. As no reference is held, a medium must outlive the rays that name it.
        ray.SetMedium(glass.get());
        ray.CrossMedium(glass.get());
        ray.CrossMedium(glass.get());
        EXPECT_EQ(glass->GetRefCount(), before);
    }
    EXPECT_EQ(glass->GetRefCount(), before);
}

TEST(CRayTest, AllMediaFlaggedWantsTheFlagOnEveryMedium) {
    KTUndoSuppressor suppress;
    C3DObject a, b;
    a.SetObjectFlagBits(CRay::kMediumFlag);
    CRay ray;
    // With no media there is nothing to fail the test, so the answer is true.
    EXPECT_TRUE(ray.AllMediaFlagged());
    ray.SetMedium(&a);
    EXPECT_TRUE(ray.AllMediaFlagged());
    ray.CrossMedium(&b);
    EXPECT_FALSE(ray.AllMediaFlagged());
    CRay other;
    // CopyMedia takes over the current medium as well as the list, as the last check shows.
    other.CopyMedia(ray);
    EXPECT_TRUE(other.IsInside(&a));
    EXPECT_TRUE(other.IsInside(&b));
    EXPECT_EQ(other.GetCurrentMedium(), &b);
}

TEST(CRayTest, PushedRaysStartInTheStacksMedium) {
    KTUndoSuppressor suppress;
    C3DObject air;
    CTraceState state(4, 4, &air);
    // Unlike a clone, the pushed ray is not deleted by its caller.
    CRay* ray = state.PushRay();
    ASSERT_NE(ray, nullptr);
    EXPECT_EQ(ray->GetCurrentMedium(), &air);
    EXPECT_TRUE(ray->IsInside(&air));
    EXPECT_EQ(ray->distance, CRay::kNoHit);
}
