#pragma once
// KTTrianglePicker: the nearest triangle of one mesh along a segment, through a wide hierarchy over the
// mesh's triangles that is built on the first segment reaching the mesh's box and kept until Invalidate.
// Triangles are numbered in the order given; of triangles hit at the same least distance the lowest
// number wins (the order in which a per-triangle GL selection would have recorded them).
//
// Copies start empty: the hierarchy belongs to the geometry it was built over.

#include <cstddef>
#include <memory>

#include "foundation/CVector.h"

class KTWideHierarchy;

class KTTrianglePicker {
public:
    KTTrianglePicker();
    KTTrianglePicker(const KTTrianglePicker&);
    KTTrianglePicker& operator=(const KTTrianglePicker&);
    ~KTTrianglePicker();

    // The geometry changed: the next segment builds again.
    void Invalidate();

    // The nearest triangle that the segment from..to crosses, its parameter along the segment (0 at
    // from, 1 at to) in at; -1 when none. count triangles, corner c of triangle t at
    // positions + (3 t + c) × stride bytes.
    int Nearest(const CSVector* positions, size_t stride, int count, const CSVector& from, const CSVector& to,
                float& at);

    // The box of the corners; false without triangles or with a corner not finite.
    bool GetBounds(const CSVector* positions, size_t stride, int count, float lower[3], float upper[3]);

private:
    bool Prepare(const CSVector* positions, size_t stride, int count);
    bool SegmentMeetsBox(const CSVector& from, const CSVector& to) const;
    int LowestTied(const CSVector* positions, size_t stride, int count, const CSVector& from,
                   const CSVector& to, float at) const;

    std::unique_ptr<KTWideHierarchy> m_hierarchy;
    int m_count = -1;
    bool m_boxed = false;
    bool m_usable = false;
    float m_lower[3] = {0, 0, 0}, m_upper[3] = {0, 0, 0};
};
