#pragma once
// KTProjection: the projection of a view — perspective frustum or orthographic scale, the size of the
// full view and of the area actually drawn (a window, a bitmap or a tile of a larger view).

#include "foundation/CVector.h"
#include "foundation/KTObject.h"

#include <cstdint>

class CTransform;

class KTProjection : public KTObject {
    KT_DECLARE_SERIAL(KTProjection)

    static constexpr uint32_t kOrthographic = 0x2;

    KTProjection() = default;
    KTProjection(const KTProjection& other) : KTObject() { *this = other; }
    // Copies the flags and the fourteen doubles; the runtime-class word stays.
    KTProjection& operator=(const KTProjection& other);

    // Version 1, the flags, then aspect, viewport height, frustum height, left, top, viewport width,
    // frustum width, far and near. Output size, offsets and orthographic scale are not stored.
    void Serialize(KTArchive& ar) override;

    bool IsOrthographic() const { return (flags & kOrthographic) != 0; }

    // A window point (x, y in pixels from the top left, z a 32-bit depth fraction) back in the space of
    // the transform's object. The zero point without a transform or for a view below two pixels.
    CVector Unproject(const CVector& windowPoint, const CTransform* transform) const;

    uint32_t flags = 0;
    double aspect = 1.0;
    double viewportHeight = 0.0;
    double frustumHeight = 0.0;
    double frustumLeft = 0.0;
    double frustumTop = 0.0;
    double viewportWidth = 0.0;
    double frustumWidth = 1.0;
    double farPlane = 10000.0;
    double nearPlane = 0.1;
    double outputHeight = 0.0;
    double outputWidth = 0.0;
    // Offset in pixels of the drawn area's centre from the full view's centre (down for y).
    double outputOffsetX = 0.0;
    double outputOffsetY = 0.0;
    double orthoScale = 4.0;

private:
    // The projection matrix of the full view in the row-vector convention; false for a degenerate view.
    bool ViewMatrix(class CMatrix& out) const;
};
