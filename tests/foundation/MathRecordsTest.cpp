// Archive records of the math value types: byte layouts, round trips, repairs and bad input.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "foundation/KTProjectedVertex.h"
#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/CVector.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"

#include "tests/support/ArchiveBytes.h"

namespace {

using kalvotest::Bytes;
using kalvotest::LoadAndDelete;
using kalvotest::Store;

// The same Serialize call writes here and reads in LoadValue, depending on the archive's
// direction. Taking the value as a copy lets callers pass temporaries and constants.
template <class T> Bytes StoreValue(T value) {
    return Store([&](KTArchive& ar) { value.Serialize(ar); });
}

// Returns 0 when the load succeeds, otherwise the cause of the archive exception.
template <class T> int LoadValue(const Bytes& bytes, T& out) {
    return LoadAndDelete(bytes, [&](KTArchive& ar) { out.Serialize(ar); });
}

// Overwrites eight bytes in place, so offset + 8 must not exceed the record's size. Copying bytes
// also works at offsets such as 12, which are not aligned for a double.
void PutDouble(Bytes& b, size_t offset, double v) {
    std::memcpy(b.data() + offset, &v, 8);
}
void PutFloat(Bytes& b, size_t offset, float v) {
    std::memcpy(b.data() + offset, &v, 4);
}

const Bytes kVersionOne = {1, 0, 0, 0};

} // namespace

TEST(MathRecordsTest, VectorRecordSizesAndRoundTrips) {
    const Bytes v = StoreValue(CVector(1.5, -2, 1e300));
    // Four bytes of version and three doubles: 4 + 3 * 8 = 28. The other records follow the same
    // sum, such as 4 + 3 * 4 = 16 for three floats.
    ASSERT_EQ(v.size(), 28u);
    EXPECT_EQ(Bytes(v.begin(), v.begin() + 4), kVersionOne);
    double y;
    // y follows the version and x, at 4 + 8 = 12.
    std::memcpy(&y, v.data() + 12, 8);
    EXPECT_EQ(y, -2.0);
    CVector back;
    EXPECT_EQ(LoadValue(v, back), 0);
    EXPECT_EQ(back, CVector(1.5, -2, 1e300));

    const Bytes s = StoreValue(CSVector(0.25f, -8, 3));
    ASSERT_EQ(s.size(), 16u);
    CSVector sback;
    EXPECT_EQ(LoadValue(s, sback), 0);
    EXPECT_EQ(sback, CSVector(0.25f, -8, 3));

    const Bytes v2 = StoreValue(CVector2D(7, -0.5));
    ASSERT_EQ(v2.size(), 20u);
    CVector2D v2back;
    EXPECT_EQ(LoadValue(v2, v2back), 0);
    EXPECT_EQ(v2back, CVector2D(7, -0.5));

    const Bytes s2 = StoreValue(CSVector2D(1, 2));
    ASSERT_EQ(s2.size(), 12u);
    CSVector2D s2back;
    EXPECT_EQ(LoadValue(s2, s2back), 0);
    EXPECT_EQ(s2back, CSVector2D(1, 2));

    CBVector flags;
    flags.x = 1;
    flags.z = -1;
    const Bytes f = StoreValue(flags);
    ASSERT_EQ(f.size(), 16u);
    CBVector fback;
    // A value other than the stored 0 shows that loading really overwrites the field.
    fback.y = 5;
    EXPECT_EQ(LoadValue(f, fback), 0);
    EXPECT_EQ(fback.x, 1);
    EXPECT_EQ(fback.y, 0);
    EXPECT_EQ(fback.z, -1);

    // The raw form has no version.
    EXPECT_EQ(Store([](KTArchive& ar) { CVector(1, 2, 3).SerializeRaw(ar); }).size(), 24u);
}

TEST(MathRecordsTest, NotANumberIsRepairedWhereTheRecordSaysSo) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Bytes v = StoreValue(CVector(1, 2, 3));
    // Offset 12 is y, and only that component is replaced by 0; x and z keep their stored values.
    PutDouble(v, 12, nan);
    CVector back;
    ASSERT_EQ(LoadValue(v, back), 0);
    EXPECT_EQ(back, CVector(1, 0, 3));

    Bytes s = StoreValue(CSVector(1, 2, 3));
    // With floats, y lies at 4 + 4 = 8.
    PutFloat(s, 8, std::numeric_limits<float>::quiet_NaN());
    CSVector sback;
    ASSERT_EQ(LoadValue(s, sback), 0);
    EXPECT_EQ(sback, CSVector(1, 0, 3));

    // The 2D float record is read as it is.
    Bytes s2 = StoreValue(CSVector2D(1, 2));
    PutFloat(s2, 8, std::numeric_limits<float>::quiet_NaN());
    CSVector2D s2back;
    ASSERT_EQ(LoadValue(s2, s2back), 0);
    EXPECT_TRUE(std::isnan(s2back.y));

    // A quaternion whose S is not a number loads as the identity with the stored multiplier.
    CQuaternion q(0.3, CVector(0, 1, 0));
    q.multiplier = 2.5;
    Bytes qb = StoreValue(q);
    // The record holds the version at 0, the multiplier at 4, S at 12 and a complete vector record
    // from 20. A bad S discards the stored V as well, but not the multiplier.
    PutDouble(qb, 12, nan);
    CQuaternion qback;
    ASSERT_EQ(LoadValue(qb, qback), 0);
    EXPECT_EQ(qback.S, 1.0);
    EXPECT_EQ(qback.V, CVector(0, 0, 0));
    EXPECT_EQ(qback.multiplier, 2.5);
}

TEST(MathRecordsTest, OtherVersionsAndShortRecordsRaise) {
    Bytes bad = StoreValue(CVector(1, 2, 3));
    // The low byte of the version, so the record now claims version 2.
    bad[0] = 2;
    CVector v;
    EXPECT_EQ(LoadValue(bad, v), KTArchiveException::badSchema);
    Bytes zero = StoreValue(CSVector2D(1, 2));
    zero[0] = 0;
    CSVector2D s2;
    EXPECT_EQ(LoadValue(zero, s2), KTArchiveException::badSchema);

    CMatrix m;
    Bytes mb = StoreValue(m);
    mb[0] = 2;
    EXPECT_EQ(LoadValue(mb, m), KTArchiveException::badSchema);

    // The quaternion's embedded vector record is checked too.
    Bytes qb = StoreValue(CQuaternion());
    // Offset 20 is the version of the vector record inside; the quaternion's own version at 0
    // stays valid.
    qb[20] = 7;
    CQuaternion q;
    EXPECT_EQ(LoadValue(qb, q), KTArchiveException::badSchema);

    KTProjectedVertex pv;
    Bytes pb = StoreValue(pv);
    pb[0] = 9;
    EXPECT_EQ(LoadValue(pb, pv), KTArchiveException::badSchema);

    // Cut short: end of data, and the value keeps what it held.
    CMatrix kept;
    kept.SetTranslation(CVector(4, 5, 6));
    Bytes shortM = StoreValue(CMatrix());
    // 100 of 132 bytes leave the version and 12 of the 16 doubles, so the load fails partway
    // through the matrix.
    shortM.resize(100);
    EXPECT_EQ(LoadValue(shortM, kept), KTArchiveException::endOfFile);
    EXPECT_EQ(kept.m[3][1], 5.0);
    // 0 and 3 end before the version is complete, 10 inside the first double, and 27 one byte
    // short of the full 28.
    for (size_t n : {0, 3, 10, 27}) {
        Bytes cut = StoreValue(CVector(1, 2, 3));
        cut.resize(n);
        EXPECT_EQ(LoadValue(cut, v), KTArchiveException::endOfFile) << n;
    }
}

TEST(MathRecordsTest, MatrixAndQuaternionRecords) {
    // The identity: version 1, then the 16 doubles in memory order.
    const Bytes id = StoreValue(CMatrix());
    ASSERT_EQ(id.size(), 132u);
    EXPECT_EQ(Bytes(id.begin(), id.begin() + 4), kVersionOne);
    const CMatrix ref;
    // Comparing bytes demands the exact stored doubles in the same order, with no rounding
    // tolerance.
    EXPECT_EQ(std::memcmp(id.data() + 4, ref.Data(), 128), 0);

    CMatrix m;
    m.SetRotation(CVector(1, 2, 3), 37);
    // Two different values in mirrored cells: a load that swapped rows and columns would exchange
    // them and fail the comparison.
    m.m[3][0] = -12.5;
    m.m[0][3] = 0.125;
    CMatrix back;
    ASSERT_EQ(LoadValue(StoreValue(m), back), 0);
    EXPECT_EQ(std::memcmp(back.Data(), m.Data(), 128), 0);

    CQuaternion q(1.1, CVector(3, -1, 2));
    q.multiplier = 2;
    const Bytes qb = StoreValue(q);
    ASSERT_EQ(qb.size(), 48u);
    double first;
    std::memcpy(&first, qb.data() + 4, 8);
    EXPECT_EQ(first, 2.0) << "the multiplier comes first";
    EXPECT_EQ(Bytes(qb.begin() + 20, qb.begin() + 24), kVersionOne);
    CQuaternion qback;
    ASSERT_EQ(LoadValue(qb, qback), 0);
    EXPECT_FALSE(qback != q);
    EXPECT_EQ(qback.multiplier, 2.0);
}

TEST(MathRecordsTest, MatrixAndQuaternionAreClassesCreatedByName) {
    for (const char* name : {"CMatrix", "CQuaternion"}) {
        KTRuntimeClass* cls = FindRuntimeClass(name);
        ASSERT_NE(cls, nullptr) << name;
        EXPECT_EQ(cls->m_schema, 0x80000001u);
        // The caller owns the created object and deletes it, here through the base class pointer.
        KTObject* obj = cls->CreateObject();
        ASSERT_NE(obj, nullptr);
        EXPECT_TRUE(obj->IsKindOf(KT_RUNTIME_CLASS(KTObject)));
        EXPECT_EQ(obj->GetRuntimeClass(), cls);
        delete obj;
    }
    auto* created = static_cast<CMatrix*>(KT_RUNTIME_CLASS(CMatrix)->CreateObject());
    EXPECT_TRUE(created->IsEqual(CMatrix()));
    delete created;

    // Written and read back as objects, by class name.
    CMatrix m;
    m.SetScale(2, 3, 4);
    CQuaternion q(0.5, CVector(0, 0, 1));
    // Passing the values as KTObject pointers stores their class along with the data, which the
    // reading side needs to create the objects.
    const Bytes b = Store(
        [&](KTArchive& ar) { ar << static_cast<const KTObject*>(&m) << static_cast<const KTObject*>(&q); });
    CMatrix* mr = nullptr;
    CQuaternion* qr = nullptr;
    EXPECT_EQ(LoadAndDelete(b,
                            [&](KTArchive& ar) {
                                // Reads must follow the order of writing, matrix before
                                // quaternion.
                                mr = ar.ReadObjectOf<CMatrix>();
                                qr = ar.ReadObjectOf<CQuaternion>();
                                ASSERT_NE(mr, nullptr);
                                ASSERT_NE(qr, nullptr);
                                EXPECT_TRUE(mr->IsEqual(m));
                                EXPECT_FALSE(*qr != q);
                            }),
              0);
}

TEST(MathRecordsTest, ProjectedVertexRecord) {
    KTProjectedVertex v;
    v.SetPoint(CVector(1, 2, 3));
    v.w = 4;
    v.clipFlags = 0x21;
    v.tag = 77;
    const Bytes b = StoreValue(v);
    // Version 4, four doubles 32, one byte of flags and a four-byte tag make 41. The flags
    // therefore sit at 4 + 32 = 36.
    ASSERT_EQ(b.size(), 41u);
    EXPECT_EQ(b[36], 0x21);
    KTProjectedVertex back;
    ASSERT_EQ(LoadValue(b, back), 0);
    EXPECT_EQ(back.x, 1.0);
    EXPECT_EQ(back.w, 4.0);
    EXPECT_EQ(back.clipFlags, 0x21);
    EXPECT_EQ(back.tag, 77);
    KTProjectedVertex fresh;
    // SetPoint supplies only the coordinates, so the checks below show the defaults of the
    // remaining fields.
    fresh.SetPoint(CVector(5, 6, 7));
    EXPECT_EQ(fresh.tag, -1);
    EXPECT_EQ(fresh.clipFlags, 0);
    EXPECT_EQ(fresh.w, 1.0);
}
