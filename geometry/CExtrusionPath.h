#pragma once
// CExtrusionPath: one contour of an outline being extruded — a view of a consecutive range of the
// extrusion's shared flattened vertex array, with neighbour navigation that wraps around, its edges
// and their normals, a winding-number point test, orientation and reversal, the corner normals and
// the separation of coincident points. Contours live only while a mesh is built; never archived.

#include <cstdint>
#include <vector>

#include "foundation/CVector.h"
#include "geometry/KTPath.h"
#include "geometry/KTPathVertex.h"
#include "render/KTLineSegment.h"

class CExtrusionPath : public KTPath {
public:
    static constexpr uint32_t kClockwise = 0x2;
    static constexpr uint32_t kCrossing = 0x4;
    // Points closer than this are separated before triangulation.
    static constexpr float kCoincident = 0.00001f;

    CExtrusionPath() = default;
    // Copies the range, the flags and the array; the depth and the path state start fresh.
    CExtrusionPath(const CExtrusionPath& other);
    CExtrusionPath& operator=(const CExtrusionPath& other);
    ~CExtrusionPath() override;

    bool IsValidOutline(bool) override { return false; }
    // Over the positions in single precision; z stays 0.
    void GetBounds(CVector& minimum, CVector& maximum) override;

    void SetVertexArray(KTPathVertexArray* vertices) { m_vertices = vertices; }
    KTPathVertexArray* GetVertexArray() const { return m_vertices; }
    int GetFirst() const { return m_first; }
    int GetLast() const { return m_last; }
    int GetCount() const { return m_count; }
    void SetFirst(int index) {
        m_first = index;
        m_count = m_last - index + 1;
    }
    void SetLast(int index) {
        m_last = index;
        m_count = index - m_first + 1;
    }
    // Appends the path's vertices to the array at the detail level; the contour covers them.
    void FlattenPath(KTPath* path, int detail);

    int NextIndex(int i) const;
    int PrevIndex(int i) const;
    KTPathVertex* VertexAt(int i) const;
    KTPathVertex* NextVertexAt(int i) const { return VertexAt(NextIndex(i)); }
    KTPathVertex* PrevVertexAt(int i) const { return VertexAt(PrevIndex(i)); }
    KTPathVertex GetVertex(int i) const;
    // A record with flags 0 when i is outside.
    KTPathVertex GetNextVertex(int i) const;
    KTPathVertex GetPrevVertex(int i) const;
    void SetVertex(int i, const KTPathVertex& vertex);
    CSVector GetPoint(int i) const;
    bool SetPoint(int i, const CSVector& point);
    // The output is left as it is when i is outside.
    void GetNextPoint(int i, CSVector& point) const;
    void GetPrevPoint(int i, CSVector& point) const;
    CSVector GetCornerNormal(int i) const;
    // The edge from vertex i to its successor (positions rounded to single precision).
    KTLineSegment GetEdge(int i) const;
    KTLineSegment GetNextEdge(int i) const { return GetEdge(NextIndex(i)); }
    KTLineSegment GetPrevEdge(int i) const { return GetEdge(PrevIndex(i)); }

    bool IsClockwise() const { return (m_flags & kClockwise) != 0; }
    void SetClockwise() { m_flags |= kClockwise; }
    void ClearClockwise() { m_flags &= ~kClockwise; }
    bool IsCrossing() const { return (m_flags & kCrossing) != 0; }
    void SetCrossing() { m_flags |= kCrossing; }
    void ClearCrossing() { m_flags &= ~kCrossing; }
    uint32_t GetFlags() const { return m_flags; }
    int GetDepth() const { return m_depth; }
    void ResetDepth() { m_depth = 0; }
    void IncrementDepth() { ++m_depth; }

    // Sets the clockwise flag from the signed area (also for an empty or degenerate contour).
    void UpdateOrientation();
    // Reverses the vertex order and toggles the clockwise flag; the normals are not touched.
    void Reverse();
    // The contour's winding number around the point (a ray towards -x).
    int Winding(double x, double y) const;
    // The share of the edge from s to e in the winding number around (x, y): +1, -1 or 0.
    static int EdgeWinding(const CVector& s, const CVector& e, double x, double y);
    // 1 when the winding number around the point is not 0.
    int ContainsPoint(const CSVector& point) const { return Winding(point.x, point.y) != 0 ? 1 : 0; }
    // Incoming, outgoing and corner normals of every vertex; 0 for fewer than 2 vertices.
    int ComputeCornerNormals();
    // Moves the point by 0.001 along its corner normal, towards the side its next edge leaves to.
    void NudgeVertex(int i);
    void NudgeDuplicatePoints();
    void NudgePointsAt(float x, float y);
    // For every vertex of every contour, NudgePointsAt its x and y on every later contour.
    static void SeparateContours(const std::vector<CExtrusionPath*>& contours);

private:
    bool Inside(int i) const { return i >= 0 && i < m_count && m_vertices; }

    int32_t m_first = -1;
    uint32_t m_flags = 0;
    int32_t m_last = -1;
    int32_t m_count = 0;
    KTPathVertexArray* m_vertices = nullptr;
    int32_t m_depth = 0;
};
