#include "geometry/KTBOPPolygon.h"

#include "geometry/KTBOPPolygonSet.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr double kOnPlane = 1e-7;
// Points of a set closer than this per coordinate are one point (the point array's lookup).
constexpr double kPointTolerance = 0.00002;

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

int32_t KTBOPPolygon::AddPoint(const CVector& point, const CSVector2D& uv) {
    const int32_t index = set->AddPoint(point.x, point.y, point.z);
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
    return plane == other.plane || Plane().Equals(other.Plane());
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
            back->AddPoint(x, uv);
            front->AddPoint(x, uv);
        };
        if (std::fabs(dc) < kOnPlane) {
            dc = 0;
            back->AddPoint(c, w);
            front->AddPoint(c, w);
        } else if (dc > 0) {
            if (dp < 0) {
                crossing();
            }
            front->AddPoint(c, w);
        } else {
            if (dp > 0) {
                crossing();
            }
            back->AddPoint(c, w);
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
    // It points against the plane normal of a triangle's corners (p0 - p1) x (p2 - p1).
    CVector n;
    for (int32_t i = 0; i < corners.count; ++i) {
        const CVector& a = GetPoint(i);
        const CVector& b = GetPoint((i + 1) % corners.count);
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    const double length = std::sqrt(n.Dot(n));
    if (corners.count < 3 || length < 1e-10) {
        return false;
    }
    const CVector unit = n * (-1.0 / length);
    const KTPlaneEquation e{unit.x, unit.y, unit.z, -unit.Dot(GetPoint(0))};
    return e.Equals(Plane());
}

void KTBOPPolygon::InsertPointOnEdge(int32_t k, const CVector& p) {
    if (std::fabs(Plane().Distance(p)) > kOnPlane) {
        return;
    }
    for (int32_t i = 1; i <= corners.count; ++i) {
        const int32_t a = i - 1;
        const int32_t b = i % corners.count;
        const CVector start = GetPoint(a);
        const CVector end = GetPoint(b);
        const CVector edge = end - start;
        const CVector toPoint = p - start;
        const double edgeLength = std::sqrt(edge.Dot(edge));
        const double pointLength = std::sqrt(toPoint.Dot(toPoint));
        if (edgeLength == 0 || pointLength == 0) {
            continue;
        }
        // The point must lie on the edge's line, strictly between its ends: a corner within the
        // point tolerance of it is the same point.
        const double t = edge.Dot(toPoint) / (edgeLength * edgeLength);
        const CVector offset = toPoint - edge * t;
        if (offset.Length() > kPointTolerance || t * edgeLength <= kPointTolerance ||
            (1 - t) * edgeLength <= kPointTolerance) {
            continue;
        }
        corners.InsertAfter(a, k, Lerp(corners.uv[a], corners.uv[b], t));
        return;
    }
}

void KTBOPPolygon::InsertTJunctions() {
    const int32_t n = set->points.GetCount();
    for (int32_t k = 0; k < n; ++k) {
        if (corners.Contains(k)) {
            continue;
        }
        const CVector p = set->points[k];
        if (p.x < bounds[0] || p.y < bounds[1] || p.z < bounds[2] || p.x > bounds[3] || p.y > bounds[4] ||
            p.z > bounds[5]) {
            continue;
        }
        InsertPointOnEdge(k, p);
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

void KTBOPPolygon::AddToRoot(KTBOPPolygon* piece) {
    KTBOPPolygon* root = Root();
    root->set->AddPolygon(piece);
    root->fragments.push_back(piece);
}
