#include "geometry/KTBOPPolygon.h"

#include "geometry/KTBOPPolygonSet.h"
#include "render/KTTriangleUVMap.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr double kOnPlane = 1e-7;
// Points of a set closer than this per coordinate are one point (the point array's lookup).
constexpr double kPointTolerance = 0.00002;
constexpr double kCoplanarOffset = 0.00001;

CVector Cross(const CVector& a, const CVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

CSVector2D Lerp(const CSVector2D& a, const CSVector2D& b, double t) {
    const float k = static_cast<float>(t);
    return {a.x + k * (b.x - a.x), a.y + k * (b.y - a.y)};
}

} // namespace

KTBOPPolygon::KTBOPPolygon(KTBOPPolygonSet* set_, const KTMeshTriangle* source_, const int32_t vertices[3],
                           const CSVector2D uv[3], bool reversed)
    : flags(reversed ? kReversed : 0), set(set_), plane(new KTBOPPolygonPlane), corners(3), source(source_) {
    for (int k = 0; k < 3; ++k) {
        const int j = reversed ? 2 - k : k;
        corners.Add(vertices[j], uv[j]);
    }
    ComputePlane(plane->equation);
    ComputeBounds();
    for (int k = 0; k < 3; ++k) {
        mappingPoints_[k] = GetPoint(k);
        mappingUV_[k] = corners.uv[k];
    }
}

KTBOPPolygon::KTBOPPolygon(KTBOPPolygon* parent_)
    : flags(parent_->flags), parent(parent_->Root()), set(parent_->set), plane(parent_->plane), corners(4),
      source(parent_->source) {}

KTBOPPolygon::~KTBOPPolygon() {
    delete[] savedPoints;
    if (parent == nullptr) {
        delete plane;
    }
}

const CVector& KTBOPPolygon::GetPoint(int32_t i) const {
    return set->points[corners.vertices[i]];
}

int32_t KTBOPPolygon::AddVertex(const CVector& point, const CSVector2D& uv) {
    const int32_t index = set->FindOrAddVertex(point);
    corners.Add(index, uv);
    return index;
}

void KTBOPPolygon::ComputePlane(KTPlaneEquation& out) const {
    if (corners.count < 3) {
        return;
    }
    const CVector p0 = GetPoint(0);
    const CVector p1 = GetPoint(1);
    const CVector p2 = GetPoint(2);
    const CVector n = Cross(p0 - p1, p2 - p1);
    KTPlaneEquation e{n.x, n.y, n.z, -n.Dot(p0)};
    const double length = std::sqrt(n.Dot(n));
    if (length != 0) {
        e.a /= length;
        e.b /= length;
        e.c /= length;
        e.d /= length;
    }
    out = e;
}

void KTBOPPolygon::ComputeBounds() {
    bounds[0] = bounds[1] = bounds[2] = DBL_MAX;
    bounds[3] = bounds[4] = bounds[5] = -DBL_MAX;
    for (int32_t i = 0; i < corners.count; ++i) {
        const CVector& p = GetPoint(i);
        const double c[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            bounds[k] = std::min(bounds[k], c[k]);
            bounds[k + 3] = std::max(bounds[k + 3], c[k]);
        }
    }
}

int32_t KTBOPPolygon::Classify(const KTBOPPolygon& other) const {
    if (IsCoplanarWith(other)) {
        return kCoplanar;
    }
    bool front = false;
    bool back = false;
    for (int32_t i = 0; i < corners.count; ++i) {
        const double d = other.Plane().Distance(GetPoint(i));
        if (std::fabs(d) < kOnPlane) {
            continue;
        }
        (d > 0 ? front : back) = true;
    }
    return front && back ? 4 : front ? 2 : back ? 1 : 0;
}

bool KTBOPPolygon::IsCoplanarWith(const KTBOPPolygon& other) const {
    if (plane == other.plane) {
        return true;
    }
    if (!Plane().Equals(other.Plane())) {
        return false;
    }
    for (int32_t i = 0; i < corners.count; ++i) {
        if (std::fabs(other.Plane().Distance(GetPoint(i))) > kCoplanarOffset) {
            return false;
        }
    }
    return true;
}

void KTBOPPolygon::Split(KTBOPPolygon*& back, KTBOPPolygon*& front, const KTPlaneEquation& e) {
    back = new KTBOPPolygon(this);
    front = new KTBOPPolygon(this);
    if (corners.count == 0) {
        delete back;
        delete front;
        back = front = nullptr;
        return;
    }
    const CVector normal(e.a, e.b, e.c);
    int32_t prev = corners.count - 1;
    double dp = e.Distance(GetPoint(prev));
    if (std::fabs(dp) < kOnPlane) {
        dp = 0;
    }
    for (int32_t i = 0; i < corners.count; ++i) {
        const CVector c = GetPoint(i);
        const CSVector2D w = corners.uv[i];
        double dc = e.Distance(c);
        auto crossing = [&] {
            const CVector p = GetPoint(prev);
            const double t = -e.Distance(p) / normal.Dot(c - p);
            const CVector x = p + (c - p) * t;
            const CSVector2D uv = Lerp(corners.uv[prev], w, t);
            back->AddVertex(x, uv);
            front->AddVertex(x, uv);
        };
        if (std::fabs(dc) < kOnPlane) {
            dc = 0;
            back->AddVertex(c, w);
            front->AddVertex(c, w);
        } else if (dc > 0) {
            if (dp < 0) {
                crossing();
            }
            front->AddVertex(c, w);
        } else {
            if (dp > 0) {
                crossing();
            }
            back->AddVertex(c, w);
        }
        prev = i;
        dp = dc;
    }
    back->ComputeBounds();
    front->ComputeBounds();
    if (!back->IsValidPiece()) {
        delete back;
        back = nullptr;
    }
    if (!front->IsValidPiece()) {
        delete front;
        front = nullptr;
    }
}

bool KTBOPPolygon::IsValidPiece() const {
    // Newell's normal over every corner, so that collinear first corners do not drop a good piece.
    // It points against the plane normal of a triangle's corners (p0 - p1) x (p2 - p1). A piece whose
    // corners were merged with points up to the point tolerance away leans off its plane: demanding
    // the plane's own normal dropped such pieces and left holes.
    CVector n;
    for (int32_t i = 0; i < corners.count; ++i) {
        const CVector& a = GetPoint(i);
        const CVector& b = GetPoint(corners.NextIndex(i));
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    const double length = std::sqrt(n.Dot(n));
    if (corners.count < 3 || length < 1e-10) {
        return false;
    }
    const CVector unit = n * (-1.0 / length);
    const KTPlaneEquation& e = Plane();
    return unit.x * e.a + unit.y * e.b + unit.z * e.c > 0.999;
}

bool KTBOPPolygon::InsertPointOnEdge(int32_t k, const CVector& p) {
    // The same tolerance as along the edge: a point that one polygon takes onto a shared edge is
    // taken by the polygon on the edge's other side too, whatever the angle between the two.
    if (std::fabs(Plane().Distance(p)) > kPointTolerance) {
        return false;
    }
    // The point goes onto the edge whose line it lies nearest, strictly between the ends (a corner
    // within the point tolerance of it is the same point). The test depends only on the edge's two
    // points, not on its direction, so that the polygons on both sides of a shared edge agree.
    int32_t best = -1;
    double bestOffset = 0;
    double bestT = 0;
    for (int32_t i = 1; i <= corners.count; ++i) {
        const int32_t a = i - 1;
        const int32_t b = i % corners.count;
        const CVector start = GetPoint(a);
        const CVector edge = GetPoint(b) - start;
        const CVector toPoint = p - start;
        const double edgeLength = std::sqrt(edge.Dot(edge));
        if (edgeLength == 0) {
            continue;
        }
        const double t = edge.Dot(toPoint) / (edgeLength * edgeLength);
        const double along = t * edgeLength;
        const double offset = (toPoint - edge * t).Length();
        if (along <= kPointTolerance || edgeLength - along <= kPointTolerance || offset > kPointTolerance) {
            continue;
        }
        if (best < 0 || offset < bestOffset) {
            best = a;
            bestOffset = offset;
            bestT = t;
        }
    }
    if (best >= 0) {
        const int32_t b = corners.NextIndex(best);
        corners.InsertAfter(best, k, Lerp(corners.uv[best], corners.uv[b], bestT));
    }
    return best >= 0;
}

CSVector2D KTBOPPolygon::TextureAt(const CVector& point) const {
    const KTBOPPolygon& root = parent != nullptr ? *parent : *this;
    return KTTriangleUVMap::MapNear(point, root.mappingPoints_, root.mappingUV_);
}

// Every point of the set lying on an edge becomes a corner there, also a point that is already a
// corner elsewhere in the loop: where cuts nearly meet, a corner of one polygon can lie on another
// of its own edges, and the neighbour across that edge has the point as a corner.
void KTBOPPolygon::InsertTJunctions() {
    std::vector<int32_t> all(static_cast<size_t>(set->points.GetCount()));
    for (size_t k = 0; k < all.size(); ++k) {
        all[k] = static_cast<int32_t>(k);
    }
    InsertTJunctions(all.data(), all.size());
}

void KTBOPPolygon::InsertTJunctions(const int32_t* candidates, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const int32_t k = candidates[i];
        // The bounds widened by the point tolerance: a point computed a hair outside a face still
        // lies on its edge.
        const CVector p = set->points[k];
        const double t = kPointTolerance;
        if (p.x < bounds[0] - t || p.y < bounds[1] - t || p.z < bounds[2] - t || p.x > bounds[3] + t ||
            p.y > bounds[4] + t || p.z > bounds[5] + t) {
            continue;
        }
        // Each insertion turns one edge into two that end at the point, so this ends.
        for (int32_t edges = corners.count; edges > 0 && InsertPointOnEdge(k, p); --edges) {
        }
    }
}

double* KTBOPPolygon::SavePoints() {
    FreeSavedPoints();
    savedPoints = new double[3 * static_cast<size_t>(corners.count)];
    for (int32_t i = 0; i < corners.count; ++i) {
        const CVector& p = GetPoint(i);
        savedPoints[3 * i] = p.x;
        savedPoints[3 * i + 1] = p.y;
        savedPoints[3 * i + 2] = p.z;
    }
    return savedPoints;
}

void KTBOPPolygon::FreeSavedPoints() {
    delete[] savedPoints;
    savedPoints = nullptr;
}

void KTBOPPolygon::FlipFragmentClasses() {
    if (parent != nullptr) {
        return;
    }
    for (KTBOPPolygon* f : fragments) {
        if (f->polygonClass == kKept) {
            f->polygonClass = kDiscarded;
        } else if (f->polygonClass == kDiscarded) {
            f->polygonClass = kKept;
        }
    }
}

bool KTBOPPolygon::IsRootFlag4Set() const {
    const KTBOPPolygon* root = parent != nullptr ? parent : this;
    return (root->flags & kRootFlag4) != 0;
}

void KTBOPPolygon::SetRootFlag4() {
    Root()->flags |= kRootFlag4;
}

void KTBOPPolygon::RenumberVertices(const int32_t* table) {
    for (int32_t i = 0; i < corners.count; ++i) {
        corners.vertices[i] = table[corners.vertices[i]];
    }
}

int32_t KTBOPPolygon::AddToRoot(KTBOPPolygon* piece) {
    KTBOPPolygon* root = Root();
    root->set->AddPolygon(piece);
    if (root->fragments.size() == root->fragments.capacity()) {
        root->fragments.reserve(root->fragments.size() + 16);
    }
    root->fragments.push_back(piece);
    return static_cast<int32_t>(root->fragments.size()) - 1;
}
