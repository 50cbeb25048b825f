#pragma once
// KTMeshTriangle: one triangle of a mesh — corner vertex and normal indices, surface, smoothing groups,
// per-corner texture coordinates with an optional texture transform, shading and modeler flags.

#include "foundation/CVector.h"

#include <cstdint>

class CMatrix;
class KTArchive;

struct KTMeshTriangle {
    static constexpr uint16_t kNone = 0xFFFF;
    // Shading flags.
    enum : uint16_t {
        kSmoothed = 0x1,
        kFlipped = 0x2,
        kOwnTextureCoordinates = 0x10,
        kTextureTransform = 0x20,
        kAnalyticSurface = 0x40,
        kEdgeMarkerMask = 0xC000,
    };
    static constexpr int kEdgeMarkerShift = 14;
    // Modeler flags.
    enum : uint16_t {
        kHighlighted = 0x1,
        kSelected = 0x2,
        kHidden = 0x4,
        kVisited = 0x8,
        kLocked = 0x100,
        kFaceNormalStale = 0x200,
        kSubdivided = 0x800,
        kCorner0NormalStale = 0x1000,
        kCorner1NormalStale = 0x2000,
        kCorner2NormalStale = 0x4000,
    };
    static constexpr uint32_t kRecordVersion = 7;

    // A slot made by an array growth: everything zero (Init gives the builders' starting values).
    float planeConstant = 0.0f;
    int16_t dominantAxis = 0;
    uint16_t shadingFlags = 0;
    uint32_t faceNormal = 0;
    CSVector interpolation;
    uint32_t smoothingGroups = 0;
    uint32_t smoothingWord = 0;
    uint16_t surface = 0;
    int16_t edgeAxis = 0;
    uint16_t vertices[3] = {};
    uint32_t cornerNormals[3] = {};
    uint16_t modelerFlags = 0;
    float u[3] = {};
    float v[3] = {};
    // The texture mapper's work words; not stored.
    uint16_t work[3] = {};
    uint16_t work2[3] = {};
    float textureAngle = 0.0f;
    CSVector2D textureScale;
    CSVector2D textureOffset;

    void Init();

    int GetEdgeMarker() const { return (shadingFlags & kEdgeMarkerMask) >> kEdgeMarkerShift; }
    void SetEdgeMarker(int edge) {
        shadingFlags = uint16_t((shadingFlags & ~kEdgeMarkerMask) | ((edge & 3) << kEdgeMarkerShift));
    }

    // Corners numbered 1 to 3: vertex and corner normal indices, and u, v when the triangle carries its
    // own texture coordinates.
    void SwapCorners(int i, int j);
    // key = (larger vertex index << 16) | smaller; the corners of the matching edge (c, c + 1, c + 2).
    bool FindEdge(uint32_t key, int& i0, int& i1, int& i2) const;
    static uint32_t EdgeKey(uint16_t a, uint16_t b) {
        return a > b ? (uint32_t(a) << 16) | b : (uint32_t(b) << 16) | a;
    }
    void UpdateSmoothFlag();

    // Corner coordinates after the texture transform (the stored ones when there is none).
    void ComputeTextureCoordinates(CSVector2D& uv0, CSVector2D& uv1, CSVector2D& uv2) const;
    // Turns and scales about (0.5, 0.5), then moves by the offset.
    void BuildTextureMatrix(CMatrix& m) const;
    void MoveCornerTextureCoordinate(const CSVector2D& delta, int corner);
    void OffsetTexture(const CSVector2D& delta);
    // Bit 0x1 the offset, 0x2 the angle, 0x4 the scale; returns UpdateTransformFlag.
    bool ResetTextureTransform(unsigned parts);
    bool UpdateTransformFlag();

    // Written with version 7; reads versions 1 to 7. Fields a version does not carry stay as they are.
    void Serialize(KTArchive& ar);
};
