// Clones: a source shown at the clone's place (bounds and ray hits), the array of copies, the settings
// with their limits and undo, the records, sources resolved after loading (cycles refused) and the
// children kept in step with the source's.
#include "scene/KTCloneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

#include "../support/ArchiveBytes.h"
#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "foundation/KTUndoMapStringToUndoObject.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTMeshMorphGroup.h"
#include "scene/CKeyFrameList.h"
#include "render/CTraceState.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"

using namespace scenetest;
using kalvotest::Bytes;
using kalvotest::Load;
using kalvotest::Store;

namespace {

// A ball of the given radius round the origin of its own frame: the least a source needs to be seen
// through a clone. It records where the placements it is tested at put its centre.
class BallSource : public C3DObject {
public:
    explicit BallSource(double r) : radius(r) {}
    // Builds the box in the ball's own frame first, then carries a copy through the object's
    // transform, so GetBounds tells where the ball stands in its parent.
    int UpdateBounds() override {
        GetLocalBoundsRecord().SetFromMinMax(CVector(-radius, -radius, -radius),
                                             CVector(radius, radius, radius));
        GetBounds() = GetLocalBounds();
        GetBounds().ApplyTransform(*GetTransform());
        return 1;
    }
    // Finds the point of the ray closest to the centre and compares its distance with the radius.
    // This needs a direction of length 1, which Shoot sees to. The placement comes from t, not
    // from the object's own transform, so one source can be tested at many places. The radius is
    // used as it is, without any scale in t.
    bool IntersectRay(CTraceState* hits, CTransform* t) override {
        // Counted before the test is decided, so misses count too; centres grows on hits alone.
        ++tests;
        CRay* ray = hits->GetCurrentRay();
        const CVector centre = t->matrix.TransformPoint(CVector());
        const CVector toCentre = centre - ray->origin;
        const double along = toCentre.Dot(ray->direction);
        const CVector nearest = ray->origin + ray->direction * along;
        // along at or below zero means the centre is not ahead of the ray's origin.
        if (along <= 0.0 || (nearest - centre).Length() > radius)
            return false;
        centres.push_back(centre);
        return true;
    }
    double radius;
    int tests = 0;
    std::vector<CVector> centres;
};

class CloneTest : public UndoTest {
protected:
    WithResources resources;

    // A clone of the source with a transform of its own, in the scene.
    KTCloneObject* AddClone(CSceneObject* scene, C3DObject* source) {
        auto* clone = static_cast<KTCloneObject*>(KTCloneObject::MakeClone(source, scene));
        clone->SetSourceKey(scene->RegisterCloneSource(source));
        // Needed before a test moves the clone, so that the move does not concern a transform
        // shared with the source.
        clone->UseSourceTransform(false);
        scene->AddChild(clone);
        return clone;
    }

    // Whether a ray from origin along direction hits the clone, and the centres of the copies it hit.
    static bool Shoot(KTCloneObject* clone, const CVector& origin, const CVector& direction) {
        CTraceState hits(8, 8, nullptr);
        CRay* ray = hits.PushRay();
        ray->origin = origin;
        ray->direction = direction;
        ray->direction.Normalize();
        // Starts from the clone's own placement; the clone adds the array offsets to it by itself.
        return clone->IntersectRay(&hits, clone->GetTransform());
    }
};

void ExpectNear(const CVector& a, const CVector& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

} // namespace

TEST_F(CloneTest, AClonesTheSourceAtItsOwnPlace) {
    Held<CSceneObject> scene;
    Held<BallSource> source(1.0);
    KTCloneObject* clone = AddClone(scene.get(), source.get());
    clone->OffsetPathPosition(CVector(5, 0, 0));
    // A quarter turn about z leaves the box of a ball round its origin unchanged, so the expected
    // corner is just 5 - 1 = 4 in x.
    clone->RotateAboutAxis(90.0, CVector(0, 0, 1));
    ASSERT_EQ(clone->GetSource(false), source.get());
    EXPECT_EQ(clone->GetSurfaces(), source->GetSurfaces());

    // The source moved by hand to the clone's place gives the clone's bounds.
    clone->UpdateBounds();
    Held<BallSource> byHand(1.0);
    byHand->SetTransform(*clone->GetTransform());
    byHand->UpdateBounds();
    ExpectNear(clone->GetBounds().box.GetMin(), byHand->GetBounds().box.GetMin());
    ExpectNear(clone->GetBounds().box.GetMax(), byHand->GetBounds().box.GetMax());
    ExpectNear(clone->GetBounds().box.GetMin(), CVector(4, -1, -1));
    source->UpdateBounds();
    ExpectNear(source->GetBounds().box.GetMin(), CVector(-1, -1, -1));

    KTObjectBounds world;
    world.SetEmpty();
    // The source is not in the scene's tree, so the 6 = 5 + 1 in x comes from the clone.
    scene->AccumulateWorldBounds(world, 0, false, false, nullptr);
    ExpectNear(world.box.GetMax(), CVector(6, 1, 1));

    // Rays meet the source where the clone puts it, never where the source itself is.
    EXPECT_TRUE(Shoot(clone, CVector(5, 0.5, 10), CVector(0, 0, -1)));
    ExpectNear(source->centres.back(), CVector(5, 0, 0));
    // This ray goes through the origin, where the source's own transform would put the ball.
    EXPECT_FALSE(Shoot(clone, CVector(0, 0, 10), CVector(0, 0, -1)));
}

TEST_F(CloneTest, AnArrayOfTwoOneOneShowsTwelvePlacesDrawnAndHitWhereExpected) {
    Held<CSceneObject> scene;
    Held<BallSource> source(0.4);
    KTCloneObject* clone = AddClone(scene.get(), source.get());
    clone->OffsetPathPosition(CVector(10, 0, 0));
    ASSERT_TRUE(clone->SetArrayCountX(2));
    ASSERT_TRUE(clone->SetArrayCountY(1));
    ASSERT_TRUE(clone->SetArrayCountZ(1));
    clone->SetArraySpacingX(3.0);
    clone->SetArraySpacingY(4.0);
    clone->SetArraySpacingZ(5.0);

    std::vector<std::tuple<int, int, int>> visited;
    KTCloneObject::ForEachArrayPlace(
        *clone->GetArraySettings(),
        [&](KTCloneObject::ArrayPlace, int i, int j, int k) { visited.emplace_back(i, j, k); });
    const std::set<std::tuple<int, int, int>> distinct(visited.begin(), visited.end());
    // The walk leaves out 0, 0, 0, the clone's own place, so it gives 3 * 2 * 2 - 1 = 11 steps,
    // while CountArrayPlaces counts that place and gives 12. The set shows that no step comes
    // twice.
    EXPECT_EQ(visited.size(), 11u);
    EXPECT_EQ(distinct.size(), 11u);
    EXPECT_EQ(distinct.count({0, 0, 0}), 0u);
    EXPECT_EQ(KTCloneObject::CountArrayPlaces(*clone->GetArraySettings()), 12);

    // One diagonal ray in the plane of each place meets that copy and no other.
    const CVector diagonal(1, 1, 0);
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 1; ++j)
            for (int k = 0; k <= 1; ++k) {
                const CVector centre(10 + 3.0 * i, 4.0 * j, 5.0 * k);
                SCOPED_TRACE(testing::Message() << i << j << k);
                // Of the other copies in the plane, the one 3 across and 4 up comes nearest to the
                // diagonal: |3 - 4| / sqrt(2) is about 0.71, more than the radius of 0.4. The next
                // plane is 5 away.
                ASSERT_TRUE(Shoot(clone, centre - diagonal * 10.0, diagonal));
                ExpectNear(source->centres.back(), centre);
            }
    EXPECT_EQ(source->centres.size(), 12u);
    // Between the copies there is nothing.
    EXPECT_FALSE(Shoot(clone, CVector(11.5, 2, 20), CVector(0, 0, -1)));

    // The bounds take in the whole grid.
    clone->UpdateBounds();
    // In x the grid runs from 10 - 0.4 to 10 + 2 * 3 + 0.4; y ends at 4 + 0.4 and z at 5 + 0.4.
    ExpectNear(clone->GetBounds().box.GetMin(), CVector(9.6, -0.4, -0.4));
    ExpectNear(clone->GetBounds().box.GetMax(), CVector(16.4, 4.4, 5.4));
    EXPECT_GE(clone->GetBounds().sphere.GetRadius(),
              (CVector(16.4, 4.4, 5.4) - CVector(9.6, -0.4, -0.4)).Length() / 2 - 1e-4);
}

TEST_F(CloneTest, AHitAtTheOwnPlaceEndsTheQueryAndZeroSpacingsAddNoTests) {
    Held<CSceneObject> scene;
    Held<BallSource> source(0.5);
    KTCloneObject* clone = AddClone(scene.get(), source.get());
    clone->SetArrayCountX(2);
    clone->SetArraySpacingX(1.5);
    EXPECT_TRUE(Shoot(clone, CVector(0, 0, 10), CVector(0, 0, -1)));
    // The own place is tested first, and its hit spares the two others.
    EXPECT_EQ(source->tests, 1);
    source->tests = 0;
    EXPECT_TRUE(Shoot(clone, CVector(3, 0, 10), CVector(0, 0, -1)));
    // The copy at 2 * 1.5 = 3 comes last: own place, 1.5, then 3 make three tests.
    EXPECT_EQ(source->tests, 3);

    clone->SetArraySpacingX(0.0);
    source->tests = 0;
    EXPECT_FALSE(Shoot(clone, CVector(3, 0, 10), CVector(0, 0, -1)));
    // With spacing 0 the copies would fall on the clone's own place and answer alike, so that
    // place alone is tested.
    EXPECT_EQ(source->tests, 1);
}

TEST_F(CloneTest, ArrayCountsStayInRangeAndAnOversizedGridIsRefusedWithAText) {
    Held<BallSource> source(1.0);
    Held<KTCloneObject> clone;
    ASSERT_TRUE(clone->SetSource(source.get(), nullptr));
    // Counts outside 0 to 1000 are drawn to the nearest limit and still accepted; SetArrayCountX
    // returns true for them.
    const struct {
        int given;
        int kept;
    } counts[] = {{-5, 0}, {0, 0}, {7, 7}, {1000, 1000}, {5000, 1000}};
    for (const auto& c : counts) {
        ASSERT_TRUE(clone->SetArrayCountX(c.given));
        EXPECT_EQ(clone->GetArraySettings()->countX, c.kept) << c.given;
    }
    // 1001 x 1001 places are too many: the count stays as it was.
    EXPECT_FALSE(clone->SetArrayCountY(1000));
    EXPECT_EQ(clone->GetArraySettings()->countY, 0);
    // countX is still 1000 here. 1001 * 99 = 99099 places stay within the limit of 100000, while
    // 1001 * 100 = 100100 go past it.
    ASSERT_TRUE(clone->SetArrayCountY(98));
    EXPECT_FALSE(clone->SetArrayCountY(99));
    const std::string text = KTCloneObject::GetArrayTooLargeText().GetString();
    EXPECT_NE(text.find("100000"), std::string::npos) << text;
}

TEST_F(CloneTest, TheSettingsOfAChainBelongToTheInnermostCloneAndUndoThroughTheOuter) {
    Held<BallSource> source(1.0);
    Held<KTCloneObject> inner;
    ASSERT_TRUE(inner->SetSource(source.get(), nullptr));
    Held<KTCloneObject> outer;
    ASSERT_TRUE(outer->SetSource(inner.get(), nullptr));
    // With true the chain is followed to its end; with false the answer is the direct source, here
    // another clone.
    EXPECT_EQ(outer->GetSource(true), source.get());
    EXPECT_EQ(outer->GetSource(false), inner.get());

    // The change is asked of the outer clone but lands in the inner one's settings, so the undo
    // step has to restore the inner clone.
    Step([&] { outer->SetArrayCountY(4); });
    EXPECT_EQ(inner->GetArraySettings()->countY, 4);
    // The same settings object, not an equal copy.
    EXPECT_EQ(outer->GetArraySettings(), inner->GetArraySettings());
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(inner->GetArraySettings()->countY, 0);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(inner->GetArraySettings()->countY, 4);
}

TEST_F(CloneTest, ASourceThatLeadsBackToTheCloneIsRefused) {
    Held<C3DObject> group;
    Held<KTCloneObject> clone;
    EXPECT_FALSE(clone->SetSource(clone.get(), nullptr));
    group->AddChild(clone.get());
    // Showing an ancestor would show the clone inside itself without end.
    EXPECT_FALSE(clone->SetSource(group.get(), nullptr)) << "an ancestor";
    // A second clone showing the first cannot become the first one's source.
    Held<KTCloneObject> other;
    // other shows the group, and the group holds clone, so the loop here would run through both a
    // source link and a child link.
    ASSERT_TRUE(other->SetSource(group.get(), nullptr));
    EXPECT_FALSE(clone->SetSource(other.get(), nullptr));
    EXPECT_EQ(clone->GetSource(false), nullptr);
}

TEST_F(CloneTest, VersionOneAndTwoRecordsLoadTheSameAndHostileCountsAreCheckedOnLoad) {
    Held<KTCloneObject> clone;
    clone->SetName("clone");
    clone->SetSourceKey("key");
    clone->SetArrayCountX(2);
    clone->SetArrayCountZ(3);
    clone->SetArraySpacingX(1.5);
    clone->SetArraySpacingZ(-2.0);
    const Bytes v2 = Store([&](KTArchive& ar) { clone->Serialize(ar); });
    ASSERT_GT(v2.size(), 36u);
    EXPECT_EQ(kalvotest::Word(v2, 0), 2u);

    // Version 1 keeps the settings as one raw block with 4 unused bytes after the counts.
    const size_t tail = v2.size() - 36;
    // Takes everything up to the end of the counts, puts in four filler bytes that the loader has
    // to skip, then adds the 24 bytes of spacings.
    Bytes v1(v2.begin(), v2.begin() + tail + 12);
    v1.insert(v1.end(), {0xAA, 0xBB, 0xCC, 0xDD});
    v1.insert(v1.end(), v2.begin() + tail + 12, v2.end());
    kalvotest::PutWord(v1, 0, 1);

    for (const Bytes* bytes : {static_cast<const Bytes*>(&v1), &v2}) {
        Held<KTCloneObject> loaded;
        ASSERT_EQ(Load(*bytes, [&](KTArchive& ar) { loaded->Serialize(ar); }), 0);
        EXPECT_STREQ(loaded->GetName().GetString(), "clone");
        EXPECT_STREQ(loaded->GetSourceKey().GetString(), "key");
        const KTCloneArraySettings* s = loaded->GetArraySettings();
        EXPECT_EQ(std::make_tuple(s->countX, s->countY, s->countZ), std::make_tuple(2, 0, 3));
        EXPECT_EQ(std::make_tuple(s->spacingX, s->spacingY, s->spacingZ), std::make_tuple(1.5, 0.0, -2.0));
    }

    // cause 0 means the record loads with its counts drawn into 0 to 1000; keptX and keptZ are
    // looked at just in that case. 100, 100, 100 is in range count by count, but 101 * 101 * 101 =
    // 1030301 places are over the limit, so the load fails.
    const struct {
        int32_t x, y, z;
        int cause;
        int32_t keptX, keptZ;
    } hostile[] = {
        {-7, 0, 2000000000, 0, 0, 1000},
        {5000, 0, 0, 0, 1000, 0},
        {1000, 1000, 0, KTArchiveException::badIndex, 0, 0},
        {100, 100, 100, KTArchiveException::badIndex, 0, 0},
    };
    for (const auto& h : hostile) {
        Bytes bytes = v2;
        kalvotest::PutWord(bytes, tail, uint32_t(h.x));
        kalvotest::PutWord(bytes, tail + 4, uint32_t(h.y));
        kalvotest::PutWord(bytes, tail + 8, uint32_t(h.z));
        Held<KTCloneObject> loaded;
        EXPECT_EQ(Load(bytes, [&](KTArchive& ar) { loaded->Serialize(ar); }), h.cause) << h.x << " " << h.y;
        if (h.cause == 0) {
            EXPECT_EQ(loaded->GetArraySettings()->countX, h.keptX);
            EXPECT_EQ(loaded->GetArraySettings()->countZ, h.keptZ);
        }
    }
    // Version 2 is the newest one the loader takes, so 3 is refused.
    Bytes v3 = v2;
    kalvotest::PutWord(v3, 0, 3);
    Held<KTCloneObject> loaded;
    EXPECT_EQ(Load(v3, [&](KTArchive& ar) { loaded->Serialize(ar); }), KTArchiveException::badSchema);
}

TEST_F(CloneTest, ACycleOfSourcesFromAFileIsRefusedAndTheSceneStaysUsable) {
    Held<CSceneObject> scene;
    // first holds a clone showing second, second a clone showing first, and the tree shows first.
    C3DObject* first = NewObject("first");
    C3DObject* second = NewObject("second");
    const KTString firstKey = scene->RegisterCloneSource(first);
    const KTString secondKey = scene->RegisterCloneSource(second);
    auto* inFirst = new KTCloneObject;
    inFirst->EnableUndo();
    // A key alone does not bind the clone; SetSource does that, or loading the scene.
    inFirst->SetSourceKey(secondKey);
    first->AddChild(inFirst);
    auto* inSecond = new KTCloneObject;
    inSecond->EnableUndo();
    inSecond->SetSourceKey(firstKey);
    second->AddChild(inSecond);
    // A clone that names itself through its own key.
    C3DObject* selfish = NewObject("selfish");
    const KTString selfishKey = scene->RegisterCloneSource(selfish);
    auto* inSelfish = new KTCloneObject;
    inSelfish->EnableUndo();
    inSelfish->SetSourceKey(selfishKey);
    selfish->AddChild(inSelfish);
    // These two clones are the scene's only children; first, second and selfish are reached
    // through sources and not through the tree.
    for (C3DObject* source : {first, selfish}) {
        auto* shown = new KTCloneObject;
        shown->EnableUndo();
        shown->SetName("shown");
        shown->SetSourceKey(scene->RegisterCloneSource(source));
        ASSERT_TRUE(shown->SetSource(source, scene.get()));
        scene->AddChild(shown);
    }
    // Bound in memory, the sources are kept in the file; the clones that close the loops are refused here
    // already and go into the file with their keys alone.
    ASSERT_TRUE(inFirst->SetSource(second, scene.get()));
    EXPECT_FALSE(inSecond->SetSource(first, scene.get()));
    EXPECT_FALSE(inSelfish->SetSource(selfish, scene.get()));
    const Bytes bytes = Store([&](KTArchive& ar) { scene->Serialize(ar); });

    Held<CSceneObject> loaded;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded->Serialize(ar); }), 0);
    ASSERT_EQ(loaded->GetChildCount(), 2);
    auto* shownFirst = static_cast<KTCloneObject*>(loaded->GetChildAt(0));
    auto* shownSelfish = static_cast<KTCloneObject*>(loaded->GetChildAt(1));
    C3DObject* loadedFirst = shownFirst->GetSource(false);
    ASSERT_NE(loadedFirst, nullptr);
    EXPECT_STREQ(loadedFirst->GetName().GetString(), "first");
    ASSERT_NE(shownSelfish->GetSource(false), nullptr);

    // Of the two clones that show each other's holders one stays unbound; the self-naming one too.
    auto* loadedInFirst = static_cast<KTCloneObject*>(loadedFirst->GetChildAt(0));
    C3DObject* loadedSecond = loadedInFirst->GetSource(false);
    auto* loadedInSecond = loadedSecond ? static_cast<KTCloneObject*>(loadedSecond->GetChildAt(0)) : nullptr;
    // Either link may be the open one, so the check asks that not both are bound.
    EXPECT_TRUE(!loadedSecond || !loadedInSecond->GetSource(false));
    EXPECT_EQ(static_cast<KTCloneObject*>(shownSelfish->GetSource(false)->GetChildAt(0))->GetSource(false),
              nullptr);
    // For the clones that did get a source, following it must not lead back to them; unbound ones
    // and a missing loadedInSecond are passed over.
    for (KTCloneObject* clone : {shownFirst, shownSelfish, loadedInFirst, loadedInSecond})
        if (clone && clone->GetSource(false)) {
            EXPECT_FALSE(KTCloneObject::Reaches(clone->GetSource(false), clone));
        }

    // The loaded scene is walked, timed, bounded and saved again without end.
    loaded->SetTime(2.0);
    loaded->SetAnimateMode();
    loaded->ClearAnimateMode();
    EXPECT_EQ(loaded->UpdateBounds(), 1);
    loaded->GetAnimationEndTime();
    const Bytes again = Store([&](KTArchive& ar) { loaded->Serialize(ar); });
    EXPECT_FALSE(again.empty());
}

TEST_F(CloneTest, TheChildrenOfAClonedGroupAreKeptInStep) {
    Held<CSceneObject> scene;
    C3DObject* group = NewObject("group");
    group->AddChild(NewObject("a"));
    group->AddChild(NewObject("b"));
    KTCloneObject* clone = AddClone(scene.get(), group);
    // Binding the source already made a clone for each of its children, in the same order.
    ASSERT_EQ(clone->GetChildCount(), 2);
    for (int i = 0; i < 2; ++i) {
        auto* child = static_cast<KTCloneObject*>(clone->GetChildAt(i));
        ASSERT_TRUE(child->IsClone());
        EXPECT_EQ(child->GetSource(false), group->GetChildAt(i));
    }

    // A third child of the group, put first, shows up first under the clone.
    C3DObject* third = NewObject("c");
    group->AddChild(third);
    // Given the parent in place of a sibling, the move puts the child before the others.
    third->MoveAfterSibling(group);
    ASSERT_EQ(clone->GetChildCount(), 3);
    EXPECT_EQ(static_cast<KTCloneObject*>(clone->GetChildAt(0))->GetSource(false), third);

    // An object put directly under the clone goes under the source, and a clone of it stays.
    C3DObject* direct = NewObject("direct");
    // A bound clone passes the new child on to its source. The source then mirrors it back, so
    // both end with four children.
    clone->AddChild(direct);
    EXPECT_EQ(direct->GetParent(), group);
    EXPECT_EQ(group->GetChildCount(), 4);
    ASSERT_EQ(clone->GetChildCount(), 4);
    EXPECT_EQ(KTCloneObject::FindCloneOf(clone, direct)->GetParent(), clone);

    // Removing the source's child removes its clone.
    group->RemoveChild(third, 1);
    EXPECT_EQ(clone->GetChildCount(), 3);
    EXPECT_EQ(KTCloneObject::FindCloneOf(clone, third), nullptr);
}

TEST_F(CloneTest, NothingIsMirroredWhileUndoing) {
    Held<CSceneObject> scene;
    C3DObject* group = NewObject("group");
    KTCloneObject* clone = AddClone(scene.get(), group);
    // One step records both additions, the group's child and the clone of it.
    Step([&] { group->AddChild(NewObject("a")); });
    ASSERT_EQ(clone->GetChildCount(), 1);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(group->GetChildCount(), 0);
    // The clone's child was added in the same step and goes with the undo, not by mirroring.
    EXPECT_EQ(clone->GetChildCount(), 0);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(group->GetChildCount(), 1);
    // A mirror that ran during redo as well would leave two children here.
    EXPECT_EQ(clone->GetChildCount(), 1);
}

TEST_F(CloneTest, TheArrayGroupHoldsOneCloneAtEachPlace) {
    Held<CSceneObject> scene;
    Held<BallSource> source(1.0);
    KTCloneObject* clone = AddClone(scene.get(), source.get());
    // The description is the first part of the names of the group and its copies.
    clone->SetDescription("C");
    clone->SetArrayCountX(1);
    clone->SetArrayCountY(1);
    clone->SetArraySpacingX(1.0);
    clone->SetArraySpacingY(2.0);
    C3DObject* group = clone->BuildArrayGroup(scene.get());
    ASSERT_NE(group, nullptr);
    // A second call hands back the group already built.
    EXPECT_EQ(clone->BuildArrayGroup(scene.get()), group);
    EXPECT_STREQ(group->GetName().GetString(), "C_ArrayGroup");
    // Copies come with x outermost: (0,1), (1,0), (1,1) in counts of x and y. The name here takes
    // its letter and number from y when that is not 0, otherwise from x, so C_y_1 occurs twice.
    const char* names[] = {"C_y_1", "C_x_1", "C_y_1"};
    const CVector places[] = {CVector(0, 2, 0), CVector(1, 0, 0), CVector(1, 2, 0)};
    ASSERT_EQ(group->GetChildCount(), 3);
    for (int i = 0; i < 3; ++i) {
        auto* copy = static_cast<KTCloneObject*>(group->GetChildAt(i));
        EXPECT_STREQ(copy->GetName().GetString(), names[i]);
        // The copies show the source directly, not the clone they were built from.
        EXPECT_EQ(copy->GetSource(false), source.get());
        EXPECT_FALSE(copy->SharesSourceTransform());
        ExpectNear(copy->GetTransform()->matrix.TransformPoint(CVector()), places[i]);
    }
    clone->DeleteArrayGroup();
    EXPECT_EQ(clone->GetArrayGroup(), nullptr);
    C3DObject* rebuilt = clone->BuildArrayGroup(scene.get());
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->GetChildCount(), 3);
}

TEST_F(CloneTest, AnUnboundCloneAnswersForItself) {
    Held<KTCloneObject> clone;
    EXPECT_EQ(clone->IsMesh(), 0);
    EXPECT_EQ(clone->AsMesh(), nullptr);
    // Without a source to look in, the index comes back unchanged.
    EXPECT_EQ(clone->GetFaceSurfaceIndex(5), 5);
    EXPECT_EQ(clone->GetBoundsTree(), nullptr);
    EXPECT_TRUE(clone->GetObjectFlags() & C3DObject::kUserObject);
    EXPECT_EQ(clone->GetSurfaceCount(), 0);
}

TEST_F(CloneTest, TheKeyListsOfAClonedMeshIncludeItsMorphGroups) {
    Held<CSceneObject> scene;
    Held<CMeshObject> mesh;
    {
        // Building the mesh is kept out of the undo record; the braces end that before the clone
        // is made.
        KTUndoSuppressor quiet;
        for (const CSVector& p : {CSVector(0, 0, 0), CSVector(1, 0, 0), CSVector(0, 1, 0)})
            mesh->AddVertex(p);
        KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
        t.vertices[0] = 0;
        t.vertices[1] = 1;
        t.vertices[2] = 2;
        mesh->GetVertices()[1].flags |= CMeshVertexArray::kSelected;
        ASSERT_EQ(mesh->AddMorphGroup(), 0);
    }
    KTCloneObject* clone = AddClone(scene.get(), mesh.get());
    CKeyFrameListArray own;
    // The qualified call skips the clone's override and gives the lists of the base class, which
    // the full answer has to start with.
    clone->C3DObject::CollectKeyFrameLists(own);
    CKeyFrameListArray lists;
    clone->CollectKeyFrameLists(lists);
    ASSERT_EQ(lists.GetSize(), own.GetSize() + 1);
    for (int i = 0; i < own.GetSize(); ++i)
        EXPECT_EQ(lists.GetList(i), own.GetList(i));
    // The mesh's morph weight list comes after the clone's own lists.
    EXPECT_EQ(lists.GetList(own.GetSize()), mesh->GetMorphGroups()->GetGroup(0)->GetWeightAnimation());

    // A clone of an object without a mesh adds nothing.
    Held<BallSource> ball(1.0);
    KTCloneObject* plain = AddClone(scene.get(), ball.get());
    CKeyFrameListArray plainLists, plainOwn;
    plain->CollectKeyFrameLists(plainLists);
    plain->C3DObject::CollectKeyFrameLists(plainOwn);
    EXPECT_EQ(plainLists.GetSize(), plainOwn.GetSize());
}

TEST_F(CloneTest, AClonesCountsAreTheSourcesCounts) {
    Held<CSceneObject> scene;
    // A group with a surface of its own over two one-surface meshes of one and two triangles.
    C3DObject* group = NewObject("group");
    group->AddSurface("g", nullptr);
    // Mesh n gets n triangles over four vertices: 0 1 2, and for the second mesh also 1 2 3.
    for (int n = 1; n <= 2; ++n) {
        auto* mesh = new CMeshObject;
        mesh->EnableUndo();
        KTUndoSuppressor quiet;
        for (const CSVector& p : {CSVector(0, 0, 0), CSVector(1, 0, 0), CSVector(0, 1, 0), CSVector(1, 1, 0)})
            mesh->AddVertex(p);
        for (int k = 0; k < n; ++k) {
            KTMeshTriangle& t = mesh->GetTriangle(mesh->AddTriangle());
            t.vertices[0] = uint32_t(k);
            t.vertices[1] = uint32_t(k + 1);
            t.vertices[2] = uint32_t(k + 2);
        }
        mesh->AddSurface("m", nullptr);
        group->AddChild(mesh);
    }
    KTCloneObject* clone = AddClone(scene.get(), group);
    KTCloneObject* cloneOfClone = AddClone(scene.get(), clone);
    const auto counts = [](const C3DObject* object, bool withChildren) {
        C3DSurfaceCounter c;
        object->CountSurfaces(c, withChildren);
        return std::make_tuple(c.total, c.triangles, c.edges, c.vertices);
    };
    // One surface of the group plus one from each mesh make 3, and so do 1 + 2 triangles. Checked
    // first, so the comparison below is not one of zeros.
    ASSERT_EQ(std::get<0>(counts(group, true)), 3);
    ASSERT_EQ(std::get<1>(counts(group, true)), 3);
    // The shared surfaces and the mirrored children count once.
    for (const C3DObject* shown : {static_cast<const C3DObject*>(clone), static_cast<const C3DObject*>(cloneOfClone)})
        for (bool withChildren : {false, true})
            EXPECT_EQ(counts(shown, withChildren), counts(group, withChildren)) << withChildren;
}

TEST_F(CloneTest, ModelerEditingReachesTheSourceThroughTheClone) {
    Held<CSceneObject> scene;
    Held<BallSource> source(1.0);
    C3DObject* child = NewObject("child");
    source->AddChild(child);
    // source and child are not in the scene's tree, so the scene gets to them through this clone
    // alone.
    KTCloneObject* clone = AddClone(scene.get(), source.get());
    // A counter anywhere below makes the answer true; every counter ends at 0.
    child->SetModelerCounter(3);
    // Returns true as it finds the 3 on child, and sets it to 0; the second call therefore finds
    // nothing and returns false.
    EXPECT_TRUE(scene->BeginModelerEdit(nullptr));
    EXPECT_EQ(child->GetModelerCounter(), 0u);
    for (const C3DObject* o :
         {static_cast<const C3DObject*>(clone), static_cast<const C3DObject*>(source.get()),
          static_cast<const C3DObject*>(child)})
        EXPECT_TRUE(o->GetObjectFlags() & C3DObject::kUnderModelerEdit);
    EXPECT_FALSE(scene->BeginModelerEdit(nullptr));
    // One end clears the flag after two begins, so the calls are not counted.
    scene->EndModelerEdit();
    for (const C3DObject* o :
         {static_cast<const C3DObject*>(clone), static_cast<const C3DObject*>(source.get()),
          static_cast<const C3DObject*>(child)})
        EXPECT_FALSE(o->GetObjectFlags() & C3DObject::kUnderModelerEdit);
}
