/*
 * Edits one mesh triangle, maps its texture coordinates and moves it to and from an archive. The
 * stored u and v are kept before the texture transform; kTextureTransform in shadingFlags decides
 * whether mapping applies the angle, scale and offset and whether a record carries them. Code that
 * sets those three fields directly therefore has to call UpdateTransformFlag afterwards, or the
 * new values are ignored. Normals are held as indices, so the smoothing test compares indices and
 * not directions.
 */
#include "geometry/KTMeshTriangle.h"

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

#include <cmath>
#include <utility>

void KTMeshTriangle::Init() {
    *this = KTMeshTriangle();
    // faceNormal is 32 bits wide but kNone is 16, so an unset normal reads 0x0000FFFF, not
    // 0xFFFFFFFF.
    faceNormal = kNone;
    surface = kNone;
    for (int c = 0; c < 3; ++c) {
        vertices[c] = kNone;
        cornerNormals[c] = kNone;
    }
    textureScale.Set(1.0f, 1.0f);
}

void KTMeshTriangle::SwapCorners(int i, int j) {
    // Corners count from 1 here, while MoveCornerTextureCoordinate counts from 0. A number out of
    // range leaves the triangle unchanged.
    if (i < 1 || i > 3 || j < 1 || j > 3)
        return;
    --i;
    --j;
    // Exchanging two different corners reverses the order in which the triangle runs round its
    // edges; faceNormal is left as it was.
    std::swap(vertices[i], vertices[j]);
    std::swap(cornerNormals[i], cornerNormals[j]);
    if (shadingFlags & kOwnTextureCoordinates) {
        std::swap(u[i], u[j]);
        std::swap(v[i], v[j]);
    }
}

bool KTMeshTriangle::FindEdge(uint32_t key, int& i0, int& i1, int& i2) const {
    for (int c = 0; c < 3; ++c) {
        // EdgeKey ignores direction, so two triangles that run along a shared edge in opposite
        // ways both match. With vertices 7, 3, 9 the key 0x00090003 matches at c = 1 and gives 1,
        // 2, 0, where i2 is the corner opposite the edge. Without a match the outputs are not
        // written.
        if (EdgeKey(vertices[c], vertices[(c + 1) % 3]) == key) {
            i0 = c;
            i1 = (c + 1) % 3;
            i2 = (c + 2) % 3;
            return true;
        }
    }
    return false;
}

void KTMeshTriangle::UpdateSmoothFlag() {
    // Two equal normals stored under different indices still count as smoothed.
    if (cornerNormals[0] == faceNormal && cornerNormals[1] == faceNormal && cornerNormals[2] == faceNormal)
        shadingFlags &= uint16_t(~kSmoothed);
    else
        shadingFlags |= kSmoothed;
}

void KTMeshTriangle::BuildTextureMatrix(CMatrix& m) const {
    CMatrix toCentre, scale, rotation, back;
    toCentre.SetTranslation(CVector(-0.5, -0.5, 0.0));
    scale.SetScale(CVector(textureScale.x, textureScale.y, 0.0));
    rotation.SetRotation(CQuaternion(double(textureAngle), CVector(0.0, 0.0, 1.0)));
    back.SetTranslation(CVector(textureOffset.x + 0.5, textureOffset.y + 0.5, 0.0));
    // The factors are multiplied in the order they act on a point. With scale 2, angle 0 and
    // offset 0.1, a u of 0.75 becomes 0.25, then 0.5, then 1.1.
    m = toCentre;
    m *= scale;
    m *= rotation;
    m *= back;
}

void KTMeshTriangle::ComputeTextureCoordinates(CSVector2D& uv0, CSVector2D& uv1, CSVector2D& uv2) const {
    CSVector2D* out[3] = {&uv0, &uv1, &uv2};
    // With the flag clear, angle, scale and offset have no effect, whatever they hold.
    if (!(shadingFlags & kTextureTransform)) {
        for (int c = 0; c < 3; ++c)
            out[c]->Set(u[c], v[c]);
        return;
    }
    CMatrix m;
    BuildTextureMatrix(m);
    for (int c = 0; c < 3; ++c) {
        CVector p = m.TransformPoint(CVector(u[c], v[c], 0.0));
        out[c]->Set(float(p.x), float(p.y));
    }
}

void KTMeshTriangle::MoveCornerTextureCoordinate(const CSVector2D& delta, int corner) {
    if (corner < 0 || corner > 2)
        return;
    CSVector2D uv[3];
    ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
    // The delta is added to the coordinate as mapped, so a move has the same size whatever the
    // scale. With a transform, a successful inverse takes the sum back to the space in which u and
    // v are stored.
    CVector q(double(uv[corner].x) + delta.x, double(uv[corner].y) + delta.y, 0.0);
    if (shadingFlags & kTextureTransform) {
        CMatrix m;
        BuildTextureMatrix(m);
        if (m.Invert())
            q = m.TransformPoint(q);
    }
    u[corner] = float(q.x);
    v[corner] = float(q.y);
}

void KTMeshTriangle::OffsetTexture(const CSVector2D& delta) {
    CMatrix m;
    BuildTextureMatrix(m);
    // The delta is turned and scaled as a direction before it joins the offset: at scale 2 and
    // angle 0, a delta of 0.1 adds 0.2.
    CVector d = m.TransformVector(CVector(delta.x, delta.y, 0.0));
    textureOffset.x = float(textureOffset.x + d.x);
    textureOffset.y = float(textureOffset.y + d.y);
    // The flag is set even for a zero delta; UpdateTransformFlag clears it again if nothing
    // differs from the identity.
    shadingFlags |= kTextureTransform;
}

bool KTMeshTriangle::ResetTextureTransform(unsigned parts) {
    if (parts & 0x1)
        textureOffset.Set(0.0f, 0.0f);
    if (parts & 0x2)
        textureAngle = 0.0f;
    if (parts & 0x4)
        textureScale.Set(1.0f, 1.0f);
    // The flag depends on what remains: parts 0x5 clears offset and scale, but a non-zero angle
    // keeps the transform on.
    return UpdateTransformFlag();
}

bool KTMeshTriangle::UpdateTransformFlag() {
    // Differences up to this size count as none, so a scale of 1.000005 clears the flag. The
    // record then omits the transform, and a later load yields exactly 1.
    constexpr float e = 0.00001f;
    bool transformed = std::fabs(textureAngle) > e || std::fabs(textureOffset.x) > e ||
                       std::fabs(textureOffset.y) > e || std::fabs(textureScale.x - 1.0f) > e ||
                       std::fabs(textureScale.y - 1.0f) > e;
    if (transformed)
        shadingFlags |= kTextureTransform;
    else
        shadingFlags &= uint16_t(~kTextureTransform);
    return transformed;
}

namespace {

void ReadVector2D(KTArchive& ar, CSVector2D& v) {
    // Each vector has a version number of its own ahead of its two floats.
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    v.x = ar.ReadFloat();
    v.y = ar.ReadFloat();
}

void WriteVector2D(KTArchive& ar, const CSVector2D& v) {
    ar.WriteDWord(1);
    ar.WriteFloat(v.x);
    ar.WriteFloat(v.y);
}

// Versions 3 and 4 stored a group number n; it becomes bit n - 1.
uint32_t GroupBits(uint32_t stored) {
    // Group 1 gives 0x1 and group 5 gives 0x10, while 0 means no group. The remainder keeps the
    // shift below 32, where it would be undefined, so group 33 shares bit 0 with group 1.
    return stored == 0 ? 0 : 1u << ((stored - 1) % 32);
}

} // namespace

void KTMeshTriangle::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        // Plane, normals, interpolation and modeler flags are not written. Any field added here
        // needs a new version number and a matching branch in the reader.
        ar.WriteDWord(kRecordVersion);
        ar.WriteWord(shadingFlags);
        ar.WriteDWord(smoothingGroups);
        ar.WriteWord(surface);
        for (uint16_t vertex : vertices)
            ar.WriteWord(vertex);
        for (float value : u)
            ar.WriteFloat(value);
        for (float value : v)
            ar.WriteFloat(value);
        // The flags go out earlier in the record, so the reader already knows whether these values
        // follow.
        if (shadingFlags & kTextureTransform) {
            ar.WriteFloat(textureAngle);
            WriteVector2D(ar, textureScale);
            WriteVector2D(ar, textureOffset);
        }
        ar.WriteDWord(smoothingWord);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version < 1 || version > 7)
        ThrowArchiveException(KTArchiveException::badSchema);
    auto resetTexture = [this] {
        textureAngle = 0.0f;
        textureScale.Set(1.0f, 1.0f);
        textureOffset.Set(0.0f, 0.0f);
    };
    if (version <= 3) {
        planeConstant = ar.ReadFloat();
        dominantAxis = int16_t(ar.ReadWord());
        faceNormal = ar.ReadWord();
        // Versions 1 to 3 hold the flags in 32 bits, of which the low 16 are kept; their normal
        // indices are 16 bits wide, against 32 in version 4.
        shadingFlags = uint16_t(ar.ReadDWord());
        interpolation.Serialize(ar);
        // Values that are no longer kept must still be read, or the fields after them would be
        // taken from the wrong place.
        ar.ReadWord();
        edgeAxis = int16_t(ar.ReadWord());
        // Held back until the version is checked below: version 3 stores a group number, versions
        // 1 and 2 a value that is used as it stands.
        uint32_t groups = ar.ReadDWord();
        smoothingWord = 0;
        surface = ar.ReadWord();
        for (uint16_t& vertex : vertices)
            vertex = ar.ReadWord();
        if (version == 1) {
            for (int c = 0; c < 3; ++c)
                ar.ReadWord();
        }
        for (uint32_t& normal : cornerNormals)
            normal = ar.ReadWord();
        modelerFlags = 0;
        if (version == 3) {
            CSVector discarded;
            discarded.Serialize(ar);
            for (float& value : u)
                value = ar.ReadFloat();
            for (float& value : v)
                value = ar.ReadFloat();
            smoothingGroups = GroupBits(groups);
        } else {
            for (int c = 0; c < 3; ++c)
                u[c] = v[c] = 0.0f;
            smoothingGroups = groups;
        }
        resetTexture();
        return;
    }
    if (version == 4) {
        planeConstant = ar.ReadFloat();
        dominantAxis = int16_t(ar.ReadWord());
        faceNormal = ar.ReadDWord();
        shadingFlags = ar.ReadWord();
        interpolation.Serialize(ar);
        edgeAxis = int16_t(ar.ReadWord());
        smoothingGroups = GroupBits(ar.ReadDWord());
        smoothingWord = 0;
        surface = ar.ReadWord();
        for (uint16_t& vertex : vertices)
            vertex = ar.ReadWord();
        for (uint32_t& normal : cornerNormals)
            normal = ar.ReadDWord();
        for (float& value : u)
            value = ar.ReadFloat();
        for (float& value : v)
            value = ar.ReadFloat();
        modelerFlags = 0;
        resetTexture();
        return;
    }
    shadingFlags = ar.ReadWord();
    smoothingGroups = ar.ReadDWord();
    smoothingWord = 0;
    surface = ar.ReadWord();
    for (uint16_t& vertex : vertices)
        vertex = ar.ReadWord();
    for (float& value : u)
        value = ar.ReadFloat();
    for (float& value : v)
        value = ar.ReadFloat();
    modelerFlags = 0;
    // A version-5 triangle with a transform carries none: it starts from the identity.
    if (version == 5 || !(shadingFlags & kTextureTransform)) {
        resetTexture();
    } else {
        textureAngle = ar.ReadFloat();
        ReadVector2D(ar, textureScale);
        ReadVector2D(ar, textureOffset);
    }
    // Versions 5 and 6 end before this word and keep the 0 set above.
    if (version == 7)
        smoothingWord = ar.ReadDWord();
}
