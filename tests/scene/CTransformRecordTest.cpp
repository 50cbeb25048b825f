// The stored transform: every record version laid out byte by byte, the round trip, hostile records.
#include "scene/CTransform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "TransformTestSupport.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrameList.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace scenetest;
using namespace transformtest;

namespace {

using TransformRecordTest = TransformTestBase;

// Archive bytes with the object tags of one archive: a class is written once, then referred to by
// its index; every object takes an index too.
class Stream : public ByteWriter {
public:
    Stream& Object(const std::string& className) {
        auto found = m_classes.find(className);
        if (found != m_classes.end()) {
            U16(uint16_t(0x8000 | found->second));
        } else {
            NewClass(className, 1);
            m_classes[className] = m_next++;
        }
        ++m_next;
        return *this;
    }
    Stream& Vector(const CVector& v) {
        U32(1).F64(v.x).F64(v.y).F64(v.z);
        return *this;
    }
    Stream& Quaternion(const CQuaternion& q) {
        U32(1).F64(q.multiplier).F64(q.S);
        return Vector(q.V);
    }
    Stream& Matrix(const CMatrix& m) {
        U32(1);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                F64(m.m[r][c]);
        return *this;
    }
    // The key frame base record (version 2): ease-in, ease-out, flags, end, start.
    Stream& KeyBase(double start, double end) {
        U32(2).F64(0).F64(0).U32(0xE).F64(end).F64(start);
        return *this;
    }
    Stream& VectorKey(double t, const CVector& v) {
        Object("CVectorKeyFrame").U32(1);
        KeyBase(t, t).Vector(v).I32(0);
        return *this;
    }
    Stream& TranslationKey(double t, const CVector& v) {
        Object("CTranslationKeyFrame").U32(1).U32(1);
        KeyBase(t, t).Vector(v).I32(0).I32(0);
        return *this;
    }
    Stream& RotationKey(double t, const CQuaternion& q) {
        Object("CRotationKeyFrame").U32(1);
        KeyBase(t, t).Quaternion(q).I32(0);
        return *this;
    }
    // A path key (tangent mode 0) with its leaving handle's direction and no handle lengths.
    Stream& PathKey(double t, const CVector& p, const CVector& leaving = {}) {
        Object("CBezierTranslationKeyFrame").U32(1);
        KeyBase(t, t).U32(3);
        Vector(leaving).Vector(p).Vector({});
        F64(0).F64(0).I32(0).U32(1).U32(0).U32(0).I32(0);
        return *this;
    }
    // A key list record: version 1, count, the keys written by keys(), the label.
    template <class F> Stream& List(int count, F keys, const std::string& label = "") {
        U32(1).U16(uint16_t(count));
        keys();
        Str(label);
        return *this;
    }

private:
    std::map<std::string, int> m_classes;
    int m_next = 1;
};

// The stored values of the records below.
struct Stored {
    uint32_t flags = 0;
    CVector position{1, 2, 3}, scale{2, 2, 2}, shear{0.5, 0, 0}, pathPosition{4, 5, 6};
    CQuaternion rotation = Turn(30, 0, 0, 1);
    CVector defaultPosition{7, 0, 0}, defaultScale{3, 3, 3}, defaultShear{0, 0.25, 0},
        defaultPathPosition{0, 8, 0};
    CQuaternion defaultRotation = Turn(10, 1, 0, 0);
};

struct Options {
    bool scaleKeyAsRotation = false;
    uint32_t pathFlags = 0;     // of the path list's own record
    CVector alignment{};        // versions 4 and 5
    CVector leaving{};          // the first path key's leaving handle
    bool hugePathCount = false; // the path list claims 0xFEFF keys
    bool endAfterPathCount = false;
    uint32_t pathListVersion = 2; // of the path list's own record
};

// A record of the version: the position keys are (1, 2, 3) at 0 and an offset (4, 0, 0) at 10; scale keys
// (2, 2, 2) at 0 and (4, 4, 4) at 10; the path (4, 5, 6) at 0 and an offset (2, 0, 0) at 10, stored as the
// version stores it.
Stream Record(uint32_t version, const Stored& s = {}, const Options& o = {}) {
    Stream w;
    w.U32(version);
    w.U32(1).U32(CAnimatedObject::kAnimateMode).F64(17.0); // the animated part at time 17
    w.U32(s.flags);
    CMatrix scrambled;
    scrambled.SetScale(9, 9, 9); // stored matrices are rebuilt on loading
    w.Matrix(scrambled).Matrix(scrambled);
    w.Vector(s.position).Quaternion(s.rotation).Vector(s.scale);
    if (version >= 2)
        w.Vector(s.shear);
    w.Vector(s.pathPosition).Vector(s.defaultPosition).Quaternion(s.defaultRotation).Vector(s.defaultScale);
    if (version >= 2)
        w.Vector(s.defaultShear);
    w.Vector(s.defaultPathPosition);
    w.List(
        2,
        [&] {
            w.TranslationKey(0, {1, 2, 3}).TranslationKey(10, {4, 0, 0});
        },
        "Position");
    w.List(2, [&] {
        w.RotationKey(0, CQuaternion());
        if (o.scaleKeyAsRotation)
            w.VectorKey(10, {1, 1, 1});
        else
            w.RotationKey(10, Turn(90, 0, 0, 1));
    });
    w.List(2, [&] { w.VectorKey(0, {2, 2, 2}).VectorKey(10, {4, 4, 4}); });
    if (version >= 2)
        w.List(1, [&] { w.VectorKey(0, {0, 0, 0.5}); });
    if (version <= 2) {
        w.List(2, [&] { w.TranslationKey(0, {4, 5, 6}).TranslationKey(10, {2, 0, 0}); });
        return w;
    }
    if (version >= 5)
        w.U32(o.pathListVersion);
    w.U32(1).U16(o.hugePathCount ? 0xFEFF : 2);
    if (o.endAfterPathCount)
        return w;
    w.PathKey(0, {4, 5, 6}, o.leaving).PathKey(10, {2, 0, 0});
    w.Str(o.hugePathCount ? "" : "Path"); // with the huge count, the data ends at the tag of a third key
    if (version >= 5)
        w.U32(o.pathFlags).I32(1);
    if (version == 4 || version == 5)
        w.Vector(o.alignment);
    return w;
}

} // namespace

TEST_F(TransformRecordTest, EveryVersionLoads) {
    for (uint32_t version : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(version);
        Stream w = Record(version);
        Held<CTransform> t;
        t->SetShear(CVector(1, 1, 1));
        ASSERT_EQ(Load(w.bytes(), [&](KTArchive& ar) { t->Serialize(ar); }), 0);
        // Evaluated at time 0 whatever time the record holds.
        EXPECT_EQ(t->GetTime(), 0.0);
        EXPECT_TRUE(t->IsAnimateMode());
        ASSERT_EQ(t->positionKeys->GetCount(), 2);
        EXPECT_STREQ(t->positionKeys->GetLabel(), "Position");
        EXPECT_EQ(t->position, CVector(1, 2, 3));
        EXPECT_EQ(t->scale, CVector(2, 2, 2));
        EXPECT_EQ(t->defaultPosition, CVector(7, 0, 0));
        EXPECT_EQ(t->defaultScale, CVector(3, 3, 3));
        EXPECT_EQ(t->defaultPathPosition, CVector(0, 8, 0));
        EXPECT_NEAR(t->defaultRotation.S, Turn(10, 1, 0, 0).S, 1e-15);
        if (version == 1) {
            // No shear in the record: zero, with the list's one constructed key; the default stays.
            ASSERT_EQ(t->shearKeys->GetCount(), 1);
            EXPECT_EQ(t->shearKeys->GetVectorKey(0)->GetValue(), CVector(1, 1, 1));
            EXPECT_EQ(t->defaultShear, CVector(0, 0, 0));
        } else {
            ASSERT_EQ(t->shearKeys->GetCount(), 1);
            EXPECT_EQ(t->shear, CVector(0, 0, 0.5));
            EXPECT_EQ(t->defaultShear, CVector(0, 0.25, 0));
        }
        // The matrices follow the values, not the stored ones.
        const M4 expected = Translate(1, 2, 3) * Scale(2, 2, 2) * Shear(t->shear.x, t->shear.y, t->shear.z) *
                            Translate(4, 5, 6);
        EXPECT_TRUE(Near(FromCMatrix(t->matrix), expected, 1e-12));
        EXPECT_TRUE(InverseHolds(t->matrix, t->inverseMatrix));
        // The loaded keys are listened to and animate, the path whatever form it was stored in.
        ASSERT_EQ(t->pathKeys->GetCount(), 2);
        EXPECT_STREQ(t->pathKeys->GetLabel(), version <= 2 ? "" : "Path");
        EXPECT_FALSE(t->pathKeys->IsFollowPath());
        t->SetTime(10);
        EXPECT_EQ(t->position, CVector(5, 2, 3));
        EXPECT_NEAR(t->pathPosition.x, 6, 1e-9);
        EXPECT_NEAR(t->pathPosition.y, 5, 1e-9);
        EXPECT_NEAR(t->pathPosition.z, 6, 1e-9);
        EXPECT_TRUE(
            t->pathKeys->GetKey(1)->GetChangeListeners().Find(static_cast<KTChangeListener*>(t.get())));
        EXPECT_TRUE(
            t->positionKeys->GetKey(1)->GetChangeListeners().Find(static_cast<KTChangeListener*>(t.get())));
    }
}

TEST_F(TransformRecordTest, RoundTripOfTheCurrentVersion) {
    Held<CTransform> t;
    t->SetPosition(CVector(1, 2, 3));
    t->SetTime(10);
    t->SetScale(CVector(2, 3, 4));
    t->SetShear(CVector(0.5, 0.25, 0.125));
    t->RotateAboutAxis(40, 1, 1, 0);
    t->StoreDefaults();
    t->SetTime(5);
    Bytes stored = Store([&](KTArchive& ar) { t->Serialize(ar); });
    EXPECT_EQ(Word(stored, 0), 6u);
    Held<CTransform> back;
    ASSERT_EQ(Load(stored, [&](KTArchive& ar) { back->Serialize(ar); }), 0);
    EXPECT_EQ(back->GetTime(), 0.0);
    EXPECT_EQ(back->defaultScale, t->defaultScale);
    EXPECT_TRUE(back->defaultRotation == t->defaultRotation);
    for (double time : {0.0, 5.0, 10.0, 12.0}) {
        t->SetTime(time);
        back->SetTime(time);
        EXPECT_TRUE(Near(FromCMatrix(back->matrix), FromCMatrix(t->matrix), 0));
    }
    // Writing the loaded transform again gives the same bytes.
    t->SetTime(0);
    back->SetTime(0);
    EXPECT_EQ(Store([&](KTArchive& ar) { back->Serialize(ar); }),
              Store([&](KTArchive& ar) { t->Serialize(ar); }));
}

TEST_F(TransformRecordTest, HostileRecords) {
    const Bytes good = Record(6).bytes();
    struct Case {
        std::string name;
        Bytes bytes;
        int cause;
    };
    auto patched = [&](size_t at, uint32_t word) {
        Bytes b = good;
        PutWord(b, at, word);
        return b;
    };
    const size_t matrixAt = 4 + 16 + 4;
    std::vector<Case> cases = {
        {"version 0", patched(0, 0), KTArchiveException::badSchema},
        {"version 7", patched(0, 7), KTArchiveException::badSchema},
        {"a matrix of another version", patched(matrixAt, 2), KTArchiveException::badSchema},
        {"truncated in the values", Bytes(good.begin(), good.begin() + 300), KTArchiveException::endOfFile},
    };
    cases.push_back({"a path list claiming more keys than the record holds",
                     Record(3, {}, {.hugePathCount = true}).bytes(), KTArchiveException::endOfFile});
    cases.push_back({"truncated before a path key", Record(3, {}, {.endAfterPathCount = true}).bytes(),
                     KTArchiveException::endOfFile});
    cases.push_back({"a scale key where a rotation key belongs",
                     Record(6, {}, {.scaleKeyAsRotation = true}).bytes(), KTArchiveException::badClass});
    cases.push_back({"a path list of another version", Record(6, {}, {.pathListVersion = 3}).bytes(),
                     KTArchiveException::badSchema});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Held<CTransform> t;
        EXPECT_EQ(Load(c.bytes, [&](KTArchive& ar) { t->Serialize(ar); }), c.cause);
        // Whatever was read, the transform stays usable.
        t->SetTime(3);
        t->SetPosition(CVector(1, 1, 1));
    }
}

TEST_F(TransformRecordTest, OldPathAlignment) {
    struct Case {
        std::string name;
        uint32_t version;
        uint32_t flags;
        CVector alignment;
        bool follows;
    };
    const CVector z(0, 0, 1);
    const std::vector<Case> cases = {
        {"version 4 with a zero vector", 4, 0, {}, false},
        {"version 4 with a vector", 4, 0, z, true},
        {"version 5 without the flag", 5, 0, z, false},
        {"version 5 with the flag", 5, CTransform::kStoredFollowPath, z, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stored stored;
        stored.flags = c.flags;
        Options options;
        options.alignment = c.alignment;
        options.leaving.Set(1, 0, 0);
        options.pathFlags = CBezierTranslationKeyFrameList::kFollowPath; // not what decides in these versions
        Held<CTransform> t;
        ASSERT_EQ(Load(Record(c.version, stored, options).bytes(), [&](KTArchive& ar) { t->Serialize(ar); }),
                  0);
        EXPECT_EQ(t->pathKeys->IsFollowPath(), c.follows);
        EXPECT_EQ(t->transformFlags, 0u);
        EXPECT_TRUE(t->IsAnimateMode());
        // Following, the object is turned so that the path's start direction (1, 0, 0) and the stored axis
        // (0, 0, 1) are brought together: 90 degrees about (1, 0, 0) x (0, 0, 1), every rotation key too.
        const CQuaternion turn = c.follows ? Turn(90, 0, -1, 0) : CQuaternion();
        const CQuaternion first = t->rotationKeys->GetRotationKey(0)->Rotation();
        EXPECT_NEAR(first.S, turn.S, 1e-12);
        EXPECT_NEAR(first.V.y, turn.V.y, 1e-12);
        const CQuaternion second = t->rotationKeys->GetRotationKey(1)->Rotation();
        const CQuaternion expected = CQuaternion::Multiply(turn, Turn(90, 0, 0, 1));
        EXPECT_NEAR(second.S, expected.S, 1e-12);
        EXPECT_NEAR(second.V.x, expected.V.x, 1e-12);
        EXPECT_NEAR(second.V.z, expected.V.z, 1e-12);
    }

    // Version 6 keeps the list's own follow flag and recomputes the orientation at time 0, where the path
    // leaves along the first key's handle: no turn.
    Options follow;
    follow.pathFlags = CBezierTranslationKeyFrameList::kFollowPath;
    follow.leaving.Set(0, 0, 1);
    Held<CTransform> t;
    t->pathOrientation = Turn(50, 1, 0, 0);
    ASSERT_EQ(Load(Record(6, {}, follow).bytes(), [&](KTArchive& ar) { t->Serialize(ar); }), 0);
    EXPECT_TRUE(t->pathKeys->IsFollowPath());
    EXPECT_NEAR(t->pathOrientation.S, 1.0, 1e-9);
    // Along the path, which runs along +x, the object is turned from +z onto +x.
    t->SetTime(5);
    EXPECT_NEAR(t->pathOrientation.S, Turn(90, 0, 1, 0).S, 1e-9);
    EXPECT_NEAR(t->pathOrientation.V.y, Turn(90, 0, 1, 0).V.y, 1e-9);
}
