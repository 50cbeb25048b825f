/*
 * Holds a view's projection settings, saves and loads them, and turns window points back into
 * object space. Unproject builds the view's matrix with ViewMatrix, inverts it, and passes the
 * point through normalized coordinates and eye space to the transform's inverse matrix. Both work
 * on the full view's size, not on the output size or offsets.
 */
#include "render/KTProjection.h"

#include "foundation/CMatrix.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "scene/CTransform.h"

KT_IMPLEMENT_SERIAL(KTProjection, KTObject, 1)

KTProjection& KTProjection::operator=(const KTProjection& other) {
    if (this == &other)
        return *this;
    flags = other.flags;
    aspect = other.aspect;
    viewportHeight = other.viewportHeight;
    frustumHeight = other.frustumHeight;
    frustumLeft = other.frustumLeft;
    frustumTop = other.frustumTop;
    viewportWidth = other.viewportWidth;
    frustumWidth = other.frustumWidth;
    farPlane = other.farPlane;
    nearPlane = other.nearPlane;
    outputHeight = other.outputHeight;
    outputWidth = other.outputWidth;
    outputOffsetX = other.outputOffsetX;
    outputOffsetY = other.outputOffsetY;
    orthoScale = other.orthoScale;
    return *this;
}

void KTProjection::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        ar.WriteDWord(flags);
        // This order is the stored format and must match the indices assigned after reading.
        for (double v : {aspect, viewportHeight, frustumHeight, frustumLeft, frustumTop, viewportWidth,
                         frustumWidth, farPlane, nearPlane})
            ar.WriteDouble(v);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    const uint32_t readFlags = ar.ReadDWord();
    // All values are read before any field changes, so an exception midway leaves the projection
    // as it was.
    double v[9];
    for (double& e : v)
        e = ar.ReadDouble();
    flags = readFlags;
    aspect = v[0];
    viewportHeight = v[1];
    frustumHeight = v[2];
    frustumLeft = v[3];
    frustumTop = v[4];
    viewportWidth = v[5];
    frustumWidth = v[6];
    farPlane = v[7];
    nearPlane = v[8];
}

bool KTProjection::ViewMatrix(CMatrix& out) const {
    // Spans count from the first pixel to the last, hence one less than the size. At scale 4, a
    // width of 641 gives an orthographic range of -1280 to 1280.
    const double w1 = viewportWidth - 1.0;
    const double h1 = viewportHeight - 1.0;
    if (w1 < 1e-10 || h1 < 1e-10)
        return false;
    if (IsOrthographic())
        out.SetOrtho(-w1 / 2 * orthoScale, w1 / 2 * orthoScale, -h1 / 2 * orthoScale, h1 / 2 * orthoScale,
                     0.0, farPlane);
    else
        out.SetFrustum(frustumLeft, frustumLeft + frustumWidth, frustumTop - frustumHeight, frustumTop,
                       nearPlane, farPlane);
    out.Transpose();
    return true;
}

// Failure also returns the zero point, so callers cannot tell it from a real result there.
CVector KTProjection::Unproject(const CVector& windowPoint, const CTransform* transform) const {
    CMatrix inverse;
    if (!transform || !ViewMatrix(inverse))
        return CVector();
    if (!inverse.Invert())
        return CVector();
    const double w1 = viewportWidth - 1.0;
    const double h1 = viewportHeight - 1.0;
    // With width 641, x = 320 maps to 0; y is flipped, so the top row maps to 1.
    CVector ndc(windowPoint.x * 2.0 / w1 - 1.0, (h1 - windowPoint.y) * 2.0 / h1 - 1.0,
                windowPoint.z * (1.0 / 4294967296.0) * 2.0 - 1.0);
    CVector eye;
    inverse.TransformPointProjective(ndc, eye);
    return transform->inverseMatrix.TransformPoint(eye);
}
