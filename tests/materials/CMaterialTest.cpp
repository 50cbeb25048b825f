/*
 * Checks how a material turns its time-sorted finish keys into one current finish, and how that
 * state survives copying, archiving and use through a surface. TwoKeys builds the key pair that
 * several tests share; SetTime then picks the keys around the time and leaves the pair, the blend
 * factor and the blended finish in the material for the test to read. Writing uses the same state:
 * SetFinishAtTime works at the time set last, so SetTime has to come first. The archive tests
 * store records in byte buffers, some written field by field in an older layout, and load them
 * back.
 */
#include <gtest/gtest.h>

#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using scenetest::Held;

namespace {

class MaterialTest : public scenetest::UndoTest {
protected:
    // A finish told apart by its diffuse weight, its ambient red and its colour map's base colour.
    static CFinish Finish(float diffuse, float red, float mapBlue) {
        // Each argument is read back by a different route: diffuse from the blended finish, red
        // through GetAmbientColor and blue through GetColorAt. A failing check therefore tells
        // which route blended wrongly.
        CFinish f;
        f.diffuse = diffuse;
        f.ambient = CRGBColor(red, 0, 0);
        f.colorMap.baseColor.Set(0, 0, mapBlue, 0, 0);
        return f;
    }
    // Key A at 0 held until 2, key B at 4.
    static void TwoKeys(CMaterial& m) {
        // The write at 0 goes into the key a new material already has and the one at 4 adds
        // another, which is why the tests expect two keys and not three.
        m.SetTime(0);
        m.SetFinishAtTime(Finish(0.2f, 0.0f, 0.0f), nullptr);
        // The hold leaves only the span from 2 to 4 for blending, so time 3 gives (3 - 2) / (4 -
        // 2) = 0.5.
        m.GetKeys()->GetKey(0)->SetEndTime(2.0);
        m.SetTime(4);
        EXPECT_TRUE(m.SetFinishAtTime(Finish(1.0f, 1.0f, 1.0f), nullptr));
    }
};

TEST_F(MaterialTest, NewMaterialHasOneDefaultKey) {
    Held<CMaterial> m;
    ASSERT_EQ(m->GetKeys()->GetKeyCount(), 1);
    // With a single key both ends of the pair are the same key.
    EXPECT_EQ(m->keyA, m->keyB);
    EXPECT_TRUE(CFinish::IsEqual(m->finish, CFinish()));
    EXPECT_FALSE(m->HasAnimation());
    EXPECT_NEAR(m->GetShininess(), 85.3333, 1e-3);
    EXPECT_TRUE(m->IsOpaque());
    EXPECT_EQ(m->GetDescription(), m->GetName());
}

TEST_F(MaterialTest, KeysBlendBeforeBetweenAndAfter) {
    Held<CMaterial> m;
    TwoKeys(*m);
    ASSERT_EQ(m->GetKeys()->GetKeyCount(), 2);
    EXPECT_TRUE(m->HasAnimation());
    EXPECT_EQ(m->GetAnimationEndTime(), 4.0);

    // The expected diffuse follows from the factor: at 3.5 it is (3.5 - 2) / 2 = 0.75, and 0.2 +
    // 0.75 x 0.8 = 0.8.
    struct Case {
        double t, factor, diffuse;
    };
    // Held until 2: the first key alone; 3 is halfway from its end to the next start; past the last key
    // the last alone.
    for (const Case c : {Case{1, 0, 0.2}, Case{2, 0, 0.2}, Case{3, 0.5, 0.6}, Case{3.5, 0.75, 0.8},
                         Case{5, 0, 1.0}, Case{-1, 0, 0.2}}) {
        m->SetTime(c.t);
        // The factor matters only between two different keys. Where one key stands at both ends it
        // is not compared, but the blended values below still are.
        if (m->keyA != m->keyB) {
            EXPECT_DOUBLE_EQ(m->keyFactor, c.factor) << c.t;
        }
        EXPECT_NEAR(m->finish.diffuse, c.diffuse, 1e-6) << c.t;
        // The ambient colour is blended from the keys, not from the finish.
        EXPECT_NEAR(m->GetAmbientColor().m_red, c.diffuse == 0.2 ? 0.0 : (c.diffuse - 0.2) / 0.8, 1e-6)
            << c.t;
        CColor colour;
        // Starts as false so that the check further down proves GetColorAt has set it.
        bool opaque = false;
        ASSERT_EQ(m->GetColorAt(nullptr, CVector(0, 0, 0), colour, opaque), 1);
        EXPECT_NEAR(colour.m_blue, (c.diffuse - 0.2) / 0.8, 1e-6) << c.t;
        EXPECT_TRUE(opaque);
        CColor single;
        m->GetColorAt(nullptr, CSVector(0, 0, 0), single, opaque);
        EXPECT_NEAR(single.m_blue, colour.m_blue, 1e-6);
    }

    // The first key easing out: u = 0.5 becomes 0.5^2.
    m->GetKeys()->GetKey(0)->SetEaseOut(1.0);
    // The new ease shows only after the time is set again. The finish is then 0.2 + 0.25 x 0.8 =
    // 0.4.
    m->SetTime(3);
    EXPECT_DOUBLE_EQ(m->keyFactor, 0.25);
    EXPECT_NEAR(m->finish.diffuse, 0.4, 1e-6);
}

TEST_F(MaterialTest, KeysCloserThanEpsilonGiveTheFirstKey) {
    Held<CMaterial> m;
    m->SetFinishAtTime(Finish(0.2f, 0, 0), nullptr);
    auto* close = new CFinishKeyFrame;
    close->EnableUndo();
    close->finish = Finish(1.0f, 1, 1);
    // The time is set before the key goes into the list, because InsertSorted places it by its
    // time.
    close->SetTimes(1e-12);
    m->GetKeys()->InsertSorted(close);
    // A plain division would give 1e-13 / 1e-12 = 0.1 and a diffuse weight of 0.28. The gap counts
    // as empty instead: the pair is still two keys, but the factor stays 0.
    m->SetTime(1e-13);
    ASSERT_NE(m->keyA, m->keyB);
    EXPECT_EQ(m->keyFactor, 0.0);
    EXPECT_NEAR(m->finish.diffuse, 0.2, 1e-6);
}

TEST_F(MaterialTest, ChangedBitFollowsRealChanges) {
    Held<CMaterial> m;
    TwoKeys(*m);
    m->SetTime(3);
    // The repeated call is the one under test. Nothing changes in it, so it must also clear the
    // bit that the first call set.
    m->SetTime(3);
    EXPECT_EQ(m->GetFlags() & CAnimatedObject::kChangedByEvaluation, 0u);
    m->SetTime(3.5); // same pair, new blend
    EXPECT_NE(m->GetFlags() & CAnimatedObject::kChangedByEvaluation, 0u);
    m->SetTime(5); // new pair
    EXPECT_NE(m->GetFlags() & CAnimatedObject::kChangedByEvaluation, 0u);
}

TEST_F(MaterialTest, OutsideAnimateModeTheFirstKeyIsWritten) {
    Held<CMaterial> m;
    m->ClearAnimateMode();
    m->SetTime(7);
    // Despite the time of 7 no key is made there, and the result is false, unlike the call in
    // TwoKeys that adds a key.
    EXPECT_FALSE(m->SetFinishAtTime(Finish(0.9f, 0, 0), nullptr));
    ASSERT_EQ(m->GetKeys()->GetKeyCount(), 1);
    m->SetTime(7);
    EXPECT_FLOAT_EQ(m->finish.diffuse, 0.9f);
}

TEST_F(MaterialTest, CopiesKeepTheIdentityAndOwnTheirKeys) {
    Held<CMaterial> m;
    TwoKeys(*m);
    m->SetDescription(KTString("Brass"));
    Held<CMaterial> copy(static_cast<CMaterial*>(m->Clone()));
    EXPECT_TRUE(copy->id == m->id);
    EXPECT_EQ(copy->GetDescription(), KTString("Brass"));
    ASSERT_EQ(copy->GetKeys()->GetKeyCount(), 2);
    EXPECT_NE(copy->GetKeys()->GetKey(0), m->GetKeys()->GetKey(0));
    // Only the copy's second key is changed. At 5, past both last keys, shared keys would give the
    // same diffuse weight in both materials.
    copy->SetKey(1, Finish(0.5f, 0, 0), nullptr);
    m->SetTime(5);
    copy->SetTime(5);
    EXPECT_FLOAT_EQ(m->finish.diffuse, 1.0f);
    EXPECT_FLOAT_EQ(copy->finish.diffuse, 0.5f);
}

TEST_F(MaterialTest, RecordsRoundTripAndReadTheOldVersion) {
    Held<CMaterial> m;
    TwoKeys(*m);
    m->SetDescription(KTString("Steel"));
    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { ar.WriteObject(m.get()); });
    CMaterial* read = nullptr;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { read = CMaterial::ReadFromArchive(ar); }), 0);
    ASSERT_NE(read, nullptr);
    Held<CMaterial> held(read);
    EXPECT_TRUE(read->id == m->id);
    EXPECT_EQ(read->GetDescription(), KTString("Steel"));
    ASSERT_EQ(read->GetKeys()->GetKeyCount(), 2);
    read->SetTime(3);
    EXPECT_NEAR(read->finish.diffuse, 0.6, 1e-6);

    // Version 1 carried one finish before the keys, which is read and dropped.
    const kalvotest::Bytes v1 = kalvotest::Store([&](KTArchive& ar) {
        // The qualified base call writes the preview part alone, so the order here is the whole
        // version 1 layout: version, preview part, finish, keys, identity.
        ar << uint32_t(1);
        m->CPreviewObject::Serialize(ar);
        // No key has the weight 0.01, so it would show at time 0 if this finish were used instead
        // of dropped.
        Finish(0.01f, 0, 0).Serialize(ar);
        m->GetKeys()->Serialize(ar);
        m->id.Serialize(ar);
    });
    Held<CMaterial> old;
    ASSERT_EQ(kalvotest::Load(v1, [&](KTArchive& ar) { old->Serialize(ar); }), 0);
    ASSERT_EQ(old->GetKeys()->GetKeyCount(), 2);
    old->SetTime(0);
    EXPECT_NEAR(old->finish.diffuse, 0.2, 1e-6);

    kalvotest::Bytes bad = v1;
    // The version is the first word of the record, and 3 is one the reader does not know.
    kalvotest::PutWord(bad, 0, 3);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { old->Serialize(ar); }),
              KTArchiveException::badSchema);
}

TEST_F(MaterialTest, VersionTwoSurfaceCarriesItsMaterial) {
    Held<CMaterial> m;
    m->SetDescription(KTString("Wood"));
    // The version 2 surface record: the named part, the material object, an identity, the value.
    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) {
        // This surface only lends its named part; the qualified call keeps its current fields out
        // of the old layout.
        CSurfaceMaterial surface;
        ar << uint32_t(2);
        surface.CNamedObject::Serialize(ar);
        ar.WriteObject(m.get());
        CUniqueID().Serialize(ar);
        ar << int32_t(12);
    });
    Held<CSurfaceMaterial> read;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { read->Serialize(ar); }), 0);
    ASSERT_NE(read->material, nullptr);
    EXPECT_EQ(read->material->GetDescription(), KTString("Wood"));
    // The record holds a separate identity after the material, yet the surface must end up with
    // the material's own.
    EXPECT_TRUE(read->materialId == m->id);
    // The surface is the only holder; a second reference left over from loading would keep the
    // material alive.
    EXPECT_EQ(read->material->GetRefCount(), 1);
    EXPECT_EQ(read->surfaceValue, 12);

    // Any other object in its place is refused.
    const kalvotest::Bytes wrong = kalvotest::Store([&](KTArchive& ar) {
        CSurfaceMaterial surface;
        ar << uint32_t(2);
        surface.CNamedObject::Serialize(ar);
        CUniqueID id;
        // The record can end here because the class is checked before the fields that follow are
        // read.
        ar.WriteObject(&id);
    });
    Held<CSurfaceMaterial> other;
    EXPECT_EQ(kalvotest::LoadAndDelete(wrong, [&](KTArchive& ar) { other->Serialize(ar); }),
              KTArchiveException::badClass);
}

TEST_F(MaterialTest, SurfaceForwardsTimeAndLabelsTheKeys) {
    Held<CMaterial> m;
    TwoKeys(*m);
    m->SetDescription(KTString("Chrome"));
    Held<CSurfaceMaterial> surface(KTString("top"), m.get());
    surface->SetTime(5);
    EXPECT_EQ(m->GetTime(), 5.0);
    EXPECT_NE(surface->GetFlags() & CAnimatedObject::kChangedByEvaluation, 0u);
    EXPECT_TRUE(surface->HasAnimation());
    EXPECT_EQ(surface->GetAnimationEndTime(), 4.0);
    CKeyFrameListArray lists;
    surface->CollectKeyFrameLists(lists);
    ASSERT_EQ(lists.GetSize(), 1);
    EXPECT_EQ(lists.GetList(0)->GetLabel(), KTString("Chrome"));
    // Times count frames from 0, so a last key at 4 means 5 frames; doubled they are 10, and the
    // last of those is number 9.
    surface->ScaleKeyTimes(2.0); // frames: 2 x (4 + 1) - 1
    EXPECT_EQ(m->GetAnimationEndTime(), 9.0);
}

} // namespace
