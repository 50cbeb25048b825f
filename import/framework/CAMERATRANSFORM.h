#pragma once
// The scene's view of its current camera: world-to-view matrices, the depth range fitted to the scene,
// the side planes of the view volume, the projection onto an output raster, the classification of
// points against the view volume and the clipping of polygons and segments to it.
//
// Vertex records are SHADE3D: the state byte (bits 0 and 1 the owner's; 0x8 nearer than the near
// plane, 0x10, 0x20, 0x40, 0x80 outside the left, right, top, bottom plane), the three working
// colour floats (in the place of the normal), the packed colour and the position (three floats, or
// three 24.8 fixed-point integers once projected without floatOutput).

#include "import/framework/e3_types.h"

#include <cstdint>

class CAMERA3D;
class TSCENE3D;
class TOBJ3D;

class CAMERATRANSFORM {
public:
    static constexpr uint8_t kNear = 0x8;
    static constexpr uint8_t kLeft = 0x10;
    static constexpr uint8_t kRight = 0x20;
    static constexpr uint8_t kTop = 0x40;
    static constexpr uint8_t kBottom = 0x80;
    static constexpr uint8_t kOutside = 0xF8;

    virtual ~CAMERATRANSFORM() = default;

    // out := in x inverseProjection.
    virtual void ViewToWorld(const VECTOR3D* in, VECTOR3D* out);
    // Each world point through projectionMatrix and the raster mapping into its record.
    virtual void ProjectPoints(const VECTOR3D* points, SHADE3D* records, int32_t count);
    // The raster mapping in place on records holding view points.
    virtual void ProjectRecords(SHADE3D* records, int32_t count);
    // Clips the view-space segment in place; 0 when it lies wholly outside.
    virtual int32_t ClipSegment(SHADE3D* a, SHADE3D* b);
    // As ClipPolygon, carrying one texture pair per vertex (written back into uv).
    virtual int32_t ClipTexturedPolygon(SHADE3D** vertices, int32_t* count, SHADE3D* output, VECTOR2D* uv);
    // Clips a view-space polygon into output (room for count + 5 records); *count becomes the new
    // count. 0 when the polygon is rejected.
    virtual int32_t ClipPolygon(SHADE3D** vertices, int32_t* count, SHADE3D* output);

    // Every derived field from the camera and the scene's extent.
    void SetupView(CAMERA3D& camera, TSCENE3D& scene);
    VECTOR3D WorldToView(const VECTOR3D& p) const;
    // The raster mapping of a view point with x and y in pixels (also without floatOutput) and the depth
    // unrounded.
    VECTOR3D ViewToScreen(const VECTOR3D& v) const;
    // Undoes the raster mapping (x, y in pixels, or in 1/256 pixel without floatOutput), then to world.
    VECTOR3D RasterToWorld(float x, float y, float depth) const;
    uint8_t Outcode(const VECTOR3D& viewPoint) const;
    // Points in an object's frame through its cached object-to-view matrix onto the raster.
    void ProjectObjectPoints(const TOBJ3D& object, const VECTOR3D* points, SHADE3D* records,
                             int32_t count) const;
    // 0 all inside, 0x4000 all outside one plane, else the union of the outcodes | 0x8000.
    int32_t ClassifyPoints(const MATRIX3D& m, const VECTOR3D* points, int32_t count) const;
    // As ClassifyPoints with the matrix alone (an object-to-view matrix), writing the view points and
    // outcodes into the records.
    int32_t ClassifyRecords(const MATRIX3D& m, const VECTOR3D* points, SHADE3D* records, int32_t count) const;
    // The view point and outcode of each point into its record; the last record's state byte.
    uint8_t TransformToRecords(const VECTOR3D* points, SHADE3D* records, int32_t count) const;

    // Output raster size in pixels.
    int32_t width = 400;
    int32_t height = 400;
    // Output depth: depthBase at the near plane, depthBase + depthSpan at the far plane.
    double depthSpan = 1.0;
    double depthBase = 0.0;
    MATRIX3D viewMatrix = Zero();
    MATRIX3D inverseView = Zero();
    // viewMatrix x scale(-1, -1, 1): the space of clipping and projection.
    MATRIX3D projectionMatrix = Zero();
    MATRIX3D inverseProjection = Zero();
    float farPlane = 0.0f;
    float nearPlane = 0.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;
    float depthOffset = 0.0f;
    float depthRange = 0.0f;
    // Inward normals through the eye: left, right, top, bottom.
    VECTOR3D sidePlanes[4]{};
    VECTOR3D nearNormal{};
    double projectionScale = 0.0;
    double depthScale = 0.0;
    // 0: raster coordinates in 24.8 fixed point; else floats.
    uint8_t floatOutput = 0;
    float tanHalfAngle = 0.0f;
    // The scene's bounds, copied in when a load finishes.
    BOX3D sceneBounds{};

private:
    static MATRIX3D Zero() {
        MATRIX3D m;
        for (auto& row : m.m)
            for (double& v : row)
                v = 0.0;
        return m;
    }
    void MapToRaster(const VECTOR3D& v, SHADE3D& record) const;
    int32_t Clip(SHADE3D** vertices, int32_t* count, SHADE3D* output, VECTOR2D* uv);
    float Distance(int plane, const VECTOR3D& p) const;
};
