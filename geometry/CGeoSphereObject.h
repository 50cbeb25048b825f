#pragma once
// CGeoSphereObject: a sphere whose mesh is a subdivided icosahedron; the radius, the archive frame and
// the point and ray tests are the sphere's.

#include <cstdint>

#include "geometry/CSphereObject.h"

class CGeoSphereObject : public CSphereObject {
    KT_DECLARE_SERIAL(CGeoSphereObject)
public:
    static constexpr uint32_t kRecordVersion = 2;
    // 20 x 4^level triangles and 10 x 4^level + 2 vertices: level 5 is the largest that fits the mesh.
    static constexpr int kMinLevel = 0, kMaxLevel = 5;
    static constexpr uint32_t kGeoSphereNameId = 21514;

    enum GeoChangeCode : int { changeSubdivisionLevel = 2100 };

    CGeoSphereObject();
    CGeoSphereObject(const CGeoSphereObject& other);
    CGeoSphereObject& operator=(const CGeoSphereObject& other);
    ~CGeoSphereObject() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    uint32_t GetDefaultNameId() const override;
    // 1 when built; 0 for the converted mesh's answer or a radius that gives no solid (empty mesh).
    int BuildGeometry() override;
    // The geosphere's own mapping of the exact sphere: u = (2π - longitude) / 2π, v = (y + 1) / 2.
    bool ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const override;

    // Records undo and notifies; the level is clamped to its range.
    void SetSubdivisionLevel(int level);
    int GetSubdivisionLevel() const { return level; }

private:
    bool ApplyGeoRecord(KTUndoData* record);
    void Subdivide(const CSVector& a, const CSVector& b, const CSVector& c, int depth);
    void EmitCorner(KTMeshTriangle& t, int corner, const CSVector& p, float centroidAngle);

    int32_t level = 1;
};
