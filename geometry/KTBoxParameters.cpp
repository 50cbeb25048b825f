/*
 * Holds the numbers of a box-shaped primitive and routes edits to them through the owning mesh.
 * SetSize and SetCount record the old value, store the clamped new one and notify, in that order;
 * ApplyRecord turns a change code back into a field and calls the same setters. Loading clamps
 * too, but records and notifies nothing.
 */
#include "geometry/KTBoxParameters.h"

#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTUndoObject.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTPrimitiveSupport.h"

double& KTBoxParameters::Size(Field field) {
    return field == fieldWidth ? width : field == fieldHeight ? height : depth;
}

int32_t& KTBoxParameters::Count(Field field) {
    // A field other than the first two counts lands on depthSegments, so pass only segment fields
    // here.
    return field == fieldWidthSegments    ? widthSegments
           : field == fieldHeightSegments ? heightSegments
                                          : depthSegments;
}

int KTBoxParameters::ClampSegments(int count) {
    return KTPrimitive::ClampInt(count, kMinSegments, kMaxSegments);
}

double KTBoxParameters::ClampSize(double size, double fallback) {
    return KTPrimitive::ClampDouble(size, -kMaxSize, kMaxSize, fallback);
}

void KTBoxParameters::Clamp() {
    depth = ClampSize(depth, 1.0);
    width = ClampSize(width, 1.0);
    height = ClampSize(height, 1.0);
    depthSegments = ClampSegments(depthSegments);
    widthSegments = ClampSegments(widthSegments);
    heightSegments = ClampSegments(heightSegments);
}

void KTBoxParameters::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << depth << depthSegments << width << widthSegments << height << heightSegments << reserved;
        return;
    }
    ar >> depth >> depthSegments >> width >> widthSegments >> height >> heightSegments >> reserved;
    Clamp();
}

bool KTBoxParameters::Contains(const CVector& p) const {
    const double w = width / 2, h = height / 2, d = depth / 2;
    return -w <= p.x && p.x <= w && -h <= p.y && p.y <= h && -d <= p.z && p.z <= d;
}

void KTBoxParameters::Scale(double factor) {
    width *= factor;
    height *= factor;
    depth *= factor;
}

bool KTBoxParameters::IsFlat() const {
    constexpr double kTiny = 1e-10;
    // Magnitudes are compared because ClampSize lets sizes go down to -kMaxSize.
    return std::fabs(width) < kTiny || std::fabs(height) < kTiny || std::fabs(depth) < kTiny;
}

void KTBoxParameters::SetSize(CMeshObject& owner, int firstCode, Field field, double value) {
    double& size = Size(field);
    const int code = firstCode + int(field);
    // Must come before the assignment below, because size refers to the live field.
    owner.RecordDouble(size, code, nullptr, true);
    // The current size is the fallback, so a NaN leaves the field as it was.
    size = ClampSize(value, size);
    owner.NotifyChange(code);
}

void KTBoxParameters::SetCount(CMeshObject& owner, int firstCode, Field field, int count) {
    int32_t& segments = Count(field);
    const int code = firstCode + int(field);
    owner.RecordUInt(uint32_t(segments), code, nullptr, true);
    segments = ClampSegments(count);
    owner.NotifyChange(code);
}

bool KTBoxParameters::ApplyRecord(CMeshObject& owner, int firstCode, KTUndoData* record) {
    const int code = record->GetChangeCode();
    if (!IsOwnCode(code, firstCode))
        return false;
    // With firstCode 100, code 104 gives 4, fieldHeightSegments, which is above fieldDepth (2) and
    // so goes to SetCount.
    const auto field = Field(code - firstCode);
    if (field <= fieldDepth)
        SetSize(owner, firstCode, field, record->GetDouble());
    else
        SetCount(owner, firstCode, field, int(record->GetUInt()));
    // The setters do not call Regenerate themselves.
    owner.Regenerate();
    return true;
}
