#pragma once
// A point in clip and window space, passed between projections, clippers and the vector renderer.

#include <cstdint>

#include "foundation/CVector.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

class KTProjectedVertex {
public:
    double x = 0.0, y = 0.0, z = 0.0, w = 0.0;
    uint8_t clipFlags = 0; // clip outcode: 1 x > w, 2 x < -w, 4 y > w, 8 y < -w, 0x10 z < -w, 0x20 z > w
    int32_t tag = -1;      // -1 when not set

    KTProjectedVertex() = default;
    KTProjectedVertex(const KTProjectedVertex&) = default;
    KTProjectedVertex& operator=(const KTProjectedVertex&) = default;

    // x, y, z from the point, w = 1, no clip flags, no tag.
    void SetPoint(const CVector& p) {
        x = p.x;
        y = p.y;
        z = p.z;
        w = 1.0;
        clipFlags = 0;
        tag = -1;
    }
    // x, y, z divided by w (all zero when w is 0), then w = 1.
    bool DivideByW() {
        if (w != 0.0) {
            x /= w;
            y /= w;
            z /= w;
        } else {
            x = y = z = 0.0;
        }
        w = 1.0;
        return true;
    }
    // Record: version 1, x, y, z, w (doubles), clipFlags (one byte), tag (32-bit).
    void Serialize(KTArchive& ar) {
        if (ar.IsStoring()) {
            ar.WriteDWord(1);
            for (double v : {x, y, z, w})
                ar.WriteDouble(v);
            ar.WriteByte(clipFlags);
            ar.WriteDWord(uint32_t(tag));
            return;
        }
        if (ar.ReadDWord() != 1)
            ThrowArchiveException(KTArchiveException::badSchema);
        double v[4];
        for (double& e : v)
            e = ar.ReadDouble();
        const uint8_t flags = ar.ReadByte();
        const int32_t t = int32_t(ar.ReadDWord());
        x = v[0];
        y = v[1];
        z = v[2];
        w = v[3];
        clipFlags = flags;
        tag = t;
    }
};
