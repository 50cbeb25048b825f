/*
 * Builds a polyhedron on the unit sphere by reflecting one right-angled spherical triangle in its
 * own sides. Build places the triangle's corners and a generating point, then walks the orbit with
 * an explicit stack, storing the point's images as vertices and one record for each distinct
 * corner position. The face stage starts from those records and reflects them again around their
 * corner, so the walk has to finish first. Corners and vertices are both matched by position
 * within a tolerance.
 */
#include "geometry/KTKaleidoscope.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace KTKaleidoscope {

const Kind kKinds[kKindCount] = {{3, 1, 3, 1}, {3, 1, 4, 1}, {3, 1, 5, 1}, {3, 1, 5, 2}, {5, 1, 5, 2}};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMerge = 0.01;
// Distinct positions kept per corner, and triangles of the orbit (the icosahedral group has 120).
constexpr size_t kMaxCorners = 30;
constexpr size_t kMaxTriangles = 120;

double Dot(const CVector& a, const CVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

CVector Cross(const CVector& a, const CVector& b) {
    return CVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

CVector Unit(const CVector& v, const CVector& fallback) {
    const double length = std::sqrt(Dot(v, v));
    return length > 0.0 ? v * (1.0 / length) : fallback;
}

bool Near(const CVector& a, const CVector& b) {
    return std::fabs(a.x - b.x) <= kMerge && std::fabs(a.y - b.y) <= kMerge && std::fabs(a.z - b.z) <= kMerge;
}

// Index of the point in the list, or -1.
int Find(const std::vector<CVector>& list, const CVector& p) {
    for (size_t i = 0; i < list.size(); ++i)
        if (Near(list[i], p))
            return int(i);
    return -1;
}

int FindOrAdd(std::vector<CVector>& list, const CVector& p) {
    const int found = Find(list, p);
    if (found >= 0)
        return found;
    list.push_back(p);
    return int(list.size()) - 1;
}

// A triangle of the orbit with the generating point's image in it.
struct Record {
    CVector corner[3];
    CVector point;
};

// Mirrored across its side opposite corner `side` (the plane through the two other corners).
Record Reflect(const Record& r, int side) {
    const CVector& x = r.corner[side == 0 ? 1 : 0];
    const CVector& y = r.corner[side == 2 ? 1 : 2];
    const CVector n = Unit(Cross(x, y), CVector());
    Record m = r;
    // The mirror plane passes through the origin, so taking away twice the component along n is
    // the whole reflection, and the sign of n does not matter.
    m.corner[side] = r.corner[side] - n * (2.0 * Dot(r.corner[side], n));
    m.point = r.point - n * (2.0 * Dot(r.point, n));
    return m;
}

} // namespace

Polyhedron Build(int kindIndex, float u, float w, const float heights[3]) {
    const Kind& k = kKinds[kindIndex];
    if (u + w > 1.00001f) {
        const float sum = u + w;
        u /= sum;
        w /= sum;
    }
    const double alpha = kPi * k.b / k.a, beta = kPi * k.d / k.c;
    // In a right-angled spherical triangle the cosine of a side is the cosine of its opposite
    // angle over the sine of the other angle. For {3, 1, 4, 1} the angles are 60 and 45 degrees,
    // giving t = 0.5 / 0.7071 = 0.7071 and s = 0.7071 / 0.8660 = 0.8165.
    const double t = std::cos(alpha) / std::sin(beta), s = std::cos(beta) / std::sin(alpha);
    const CVector p0(0.0, 0.0, 1.0), p1(std::sqrt(1.0 - s * s), 0.0, s), p2(0.0, std::sqrt(1.0 - t * t), t);
    const CVector g =
        Unit(p0 * double(1.0f - u - w) + p1 * double(w) + p2 * double(u), CVector(1.0, 0.0, 0.0));
    // A family drops out where its faces would collapse: with u or w at 0 the point lies on a
    // mirror through corner 0, and with one weight at 1 and the other at 0 it sits on corner 1 or
    // 2 itself.
    const bool enabled[3] = {!(u == 0.0f || w == 0.0f), !(u == 0.0f && w == 1.0f), !(u == 1.0f && w == 0.0f)};

    Polyhedron result;
    std::vector<CVector>& vertices = result.vertices;
    vertices.push_back(g);

    // The orbit: every triangle once, with the record that first reached each corner position.
    std::vector<CVector> corners[3];
    std::vector<Record> cornerRecords[3];
    std::set<std::array<int, 3>> keys;
    struct Pending {
        Record record;
        int from;
    };
    std::vector<Pending> stack{{{{p0, p1, p2}, g}, -1}};
    while (!stack.empty()) {
        const Pending top = stack.back();
        stack.pop_back();
        std::array<int, 3> key;
        for (int i = 0; i < 3; ++i) {
            int index = Find(corners[i], top.record.corner[i]);
            if (index < 0 && corners[i].size() < kMaxCorners) {
                corners[i].push_back(top.record.corner[i]);
                cornerRecords[i].push_back(top.record);
                index = int(corners[i].size()) - 1;
            }
            key[i] = index;
        }
        // The three corner indices identify a triangle, so one reached by a second route ends
        // here; this is what stops the walk.
        if (keys.size() >= kMaxTriangles || !keys.insert(key).second)
            continue;
        for (int side : {2, 1, 0}) {
            // Mirroring again in the side just crossed would only give back the triangle this one
            // came from.
            if (side == top.from)
                continue;
            const Record mirrored = Reflect(top.record, side);
            FindOrAdd(vertices, mirrored.point);
            stack.push_back({mirrored, side});
        }
    }

    // Faces: the point's images around each corner of a family.
    for (int family = 0; family < 3; ++family) {
        if (!enabled[family])
            continue;
        const bool star = (family == 1 && k.b > 1) || (family == 2 && k.d > 1);
        const double height = heights[family];
        for (const Record& start : cornerRecords[family]) {
            std::vector<int> face;
            Record r = start;
            auto take = [&] {
                const int index = FindOrAdd(vertices, r.point);
                for (int existing : face)
                    if (existing == index)
                        return;
                face.push_back(index);
            };
            // Corner 0 has a right angle, so its two mirrors give four images: the start and three
            // reflections.
            if (family == 0) {
                take();
                for (int side : {1, 2, 1}) {
                    r = Reflect(r, side);
                    take();
                }
            } else {
                // Two reflections turn by twice the corner angle, so a or c pairs come back to the
                // start. With a = 3 that is six images, or three when the point lies on one of the
                // mirrors and take drops the repeats.
                const int turns = family == 1 ? k.a : k.c;
                const int first = family == 1 ? 2 : 1;
                for (int i = 0; i < turns; ++i) {
                    r = Reflect(r, first);
                    take();
                    r = Reflect(r, 0);
                    take();
                }
            }
            const size_t n = face.size();
            if (n < 3)
                continue;
            const CVector& q1 = vertices[face[0]];
            const CVector& q2 = vertices[face[1]];
            const CVector& q3 = vertices[face[2]];
            if (Dot(q2, Cross(q2 - q1, q3 - q2)) < 0.0)
                std::reverse(face.begin(), face.end());
            // A star outline winds around its corner more than once and cannot be fanned from one
            // of its own vertices, so it gets a centre even at height 1. A pentagon makes five
            // triangles with a centre and three without.
            if (star || height != 1.0) {
                CVector centre;
                for (int index : face)
                    centre = centre + vertices[index];
                centre = centre * (1.0 / double(n));
                if (height != 1.0)
                    centre = centre * height;
                const int c = FindOrAdd(vertices, centre);
                for (size_t i = 0; i < n; ++i)
                    result.triangles.push_back({c, face[i], face[(i + 1) % n]});
            } else {
                for (size_t j = 1; j + 1 < n; ++j)
                    result.triangles.push_back({face[0], face[j], face[j + 1]});
            }
        }
    }
    return result;
}

} // namespace KTKaleidoscope
