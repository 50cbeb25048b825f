#pragma once
// KTTextureBaker: bakes the ray-traced look of a mesh (or of a clone's mesh) into one bitmap per surface
// group. The group's triangles are laid out in texture space (the mesh's own coordinates when no two of
// them overlap, else a grid of triangle pairs), rasterised into a texel table, grown by a few texels
// against seams, and every covered texel is traced from just above its surface point by worker threads,
// one KTSceneRayTracer each, fed with bands of rows.
//
// Threads: Bake runs on the caller's thread and waits for its workers. The workers share the ray-trace
// scene, the texel table and the group's bitmap without locks; each writes only the rows of its band.
// The mesh, the scene and its objects are only read while the workers run.

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/CMatrix.h"
#include "geometry/CMeshTriangleArray.h"

class C3DObject;
class CDrawingParameters;
class CMaterial;
class KTString;
class CMeshObject;
class CSceneObject;
class KTMemoryDIB;
class KTSceneRayTracer;
struct KTMeshTriangle;

namespace platform {
class Event;
}

// What the bake is asked for: the dialog's record (bake on, alpha, texture size, level), which also
// travels with the export settings to every object that bakes.
struct KTTextureBakeSettings {
    uint8_t bake = 0;
    // 32-bit images whose uncovered texels are transparent, instead of 24-bit ones.
    uint8_t alpha = 0;
    // Width and height of each baked image.
    int32_t size = 512;
    // Texels by which covered areas grow (the baker's dilation).
    int32_t level = 3;
};

// One texel: the covering triangle (-1 for none) and the weights s, t of its point on that triangle.
struct KTBakeTexel {
    int32_t triangle = -1;
    float s = 0.0f;
    float t = 0.0f;
};

class KTTextureBaker {
public:
    // Sizes above this (or below 1) bake nothing.
    static constexpr int32_t kMaxSize = 8192;
    static constexpr int kMaxWorkers = 64;
    static constexpr int kBandsPerWorker = 8;

    // Takes the drawing parameters (deleted with the baker). Holds nothing to bake unless the object has
    // surface groups, its mesh has triangles and the size is usable.
    KTTextureBaker(CDrawingParameters* context, C3DObject* object, CSceneObject* scene, int32_t width,
                   int32_t height, int32_t dilation, bool alpha);
    KTTextureBaker(const KTTextureBaker&) = delete;
    KTTextureBaker& operator=(const KTTextureBaker&) = delete;
    ~KTTextureBaker();

    // Bakes every surface group in turn; the number of groups. A cancel (the context's cancel event, or
    // the current external filter's progress answer) stops handing out bands; later groups are skipped.
    int Bake();
    bool WasCancelled() const { return m_cancelled; }

    int GetBitmapCount() const { return int(m_bitmaps.size()); }
    // The bitmap of surface group i; null when there is none.
    KTMemoryDIB* GetBitmap(int i) const;
    // The mesh's triangles with the laid-out texture coordinates of each baked group.
    const CMeshTriangleArray& GetTriangles() const { return m_triangles; }
    CDrawingParameters* GetContext() const { return m_context; }
    C3DObject* GetObject() const { return m_object; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetDilation() const { return m_dilation; }
    bool HasAlpha() const { return m_alpha != 0; }

    // Workers of the next bakes (0: one per processor), at most kMaxWorkers.
    void SetWorkerCount(int count) { m_workerCount = count; }

    // --- The steps of one group, for the current group.
    void SetCurrentGroup(int group) { m_currentGroup = group; }
    // Writes the group's texture coordinates into the triangle copy: the mesh's own (moved to the origin)
    // unless a later triangle is degenerate or overlaps an earlier one, or they are not finite or have
    // no extent; else the grid. Then scaled into 0.025 .. 0.975 on both axes. True when the mesh's own
    // coordinates were kept.
    bool LayoutGroupUV();
    // Fills the texel table (allocated here) from the group's laid-out triangles, then grows it.
    void RasterizeGroup();
    // Traces the covered texels of the tracer's band into the group's bitmap.
    void TraceBand(KTSceneRayTracer& tracer);
    const KTBakeTexel& GetTexel(int row, int column) const {
        return m_texels[size_t(row) * size_t(m_width) + size_t(column)];
    }

    // A clone of the material (undo enabled, not referenced) named "<name><surface>" — description,
    // name, identifier name and XAML key — with a new finish whose colour map shows the baker's bitmap of
    // that surface (no pattern without a baker or bitmap); its key previews rendered.
    static CMaterial* MakeBakedMaterial(const CMaterial& material, const KTString& name, int surface,
                                        const KTTextureBaker* baker);

    // --- Layout tests on the u, v of triangle records.
    // True when the interiors overlap (separating axes: the six edge normals; a gap of -0.0001 or more
    // on any of them separates).
    static bool UVTrianglesOverlap(const KTMeshTriangle& a, const KTMeshTriangle& b);
    // Twice the signed texture-space area of the triangle.
    static float UVArea(const KTMeshTriangle& t);
    // True when some later triangle has no area or overlaps an earlier one (the triangles in order).
    // Only triangles whose boxes share a cell of a grid are compared, so the cost follows the number of
    // near neighbours rather than the square of the count.
    static bool LayoutOverlaps(const std::vector<const KTMeshTriangle*>& triangles);
    // The grid layout: pairs of triangles in neighbouring unit squares, rows 1.5 apart.
    static void LayoutGrid(const std::vector<KTMeshTriangle*>& triangles);

private:
    void TraceGroup();
    bool IsCancelSet() const;
    // Cramer's weights of the pixel point on the triangle's pixel corners; false for a flat triangle.
    bool Weights(int triangle, int x, int y, float& s, float& t) const;
    void PixelCorners(const KTMeshTriangle& t, int32_t x[3], int32_t y[3]) const;
    void Dilate(int dx, int dy);
    void ReportProgress(int band, int bands);

    CDrawingParameters* m_context = nullptr;
    std::vector<std::unique_ptr<KTMemoryDIB>> m_bitmaps;
    C3DObject* m_object = nullptr;
    CMeshObject* m_mesh = nullptr;
    // The object's world matrix, taken before the workers start (building a transform is not thread safe).
    CMatrix m_world;
    CSceneObject* m_scene = nullptr;
    std::vector<KTBakeTexel> m_texels;
    int m_currentGroup = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_dilation = 0;
    uint8_t m_alpha = 0;
    CMeshTriangleArray m_triangles;
    // The cancel event the baker made when the context came without one.
    std::unique_ptr<platform::Event> m_ownCancel;
    int m_workerCount = 0;
    bool m_cancelled = false;
};
