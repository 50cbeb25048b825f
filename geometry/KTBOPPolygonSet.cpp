#include "geometry/KTBOPPolygonSet.h"

#include "foundation/KTException.h"
#include "geometry/CMeshObject.h"
#include "scene/CTransform.h"
#include "geometry/KTBOPPolygon.h"
#include "geometry/KTTriangulate.h"
#include "render/KTTriangleUVMap.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace {

constexpr double kPointTolerance = KTBOPPointGrid::kTolerance;
// The widest crack between the two operands' cuts that is closed.
constexpr double kCrackWidth = 0.0002;

} // namespace

KTBOPPointGrid::Key KTBOPPointGrid::Cell(const CVector& p) {
    auto cell = [](double v) -> int64_t {
        const double c = std::floor(v / kTolerance);
        return std::isfinite(c) && std::fabs(c) < 1e18 ? static_cast<int64_t>(c) : 0;
    };
    return {cell(p.x), cell(p.y), cell(p.z)};
}

size_t KTBOPPointGrid::KeyHash::operator()(const Key& k) const {
    uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ULL;
    h ^= static_cast<uint64_t>(k.y) * 0xC2B2AE3D27D4EB4FULL + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(k.z) * 0x165667B19E3779F9ULL + (h << 6) + (h >> 2);
    return static_cast<size_t>(h);
}

int32_t KTBOPPointGrid::Find(const CVector& p, const CVectorArray& points) const {
    const Key c = Cell(p);
    int32_t found = -1;
    for (int64_t dx = -1; dx <= 1; ++dx) {
        for (int64_t dy = -1; dy <= 1; ++dy) {
            for (int64_t dz = -1; dz <= 1; ++dz) {
                auto it = cells_.find({c.x + dx, c.y + dy, c.z + dz});
                if (it == cells_.end()) {
                    continue;
                }
                for (int32_t i : it->second) {
                    const CVector& q = points[i];
                    if ((found < 0 || i < found) && std::fabs(q.x - p.x) < kTolerance &&
                        std::fabs(q.y - p.y) < kTolerance && std::fabs(q.z - p.z) < kTolerance) {
                        found = i;
                    }
                }
            }
        }
    }
    return found;
}

void KTBOPPointGrid::Insert(const CVector& p, int32_t index) {
    cells_[Cell(p)].push_back(index);
}

int32_t KTBOPPolygonSet::FindOrAddVertex(const CVector& p) {
    const int32_t found = grid_.Find(p, points);
    if (found >= 0) {
        return found;
    }
    const int32_t index = points.Add(p);
    grid_.Insert(p, index);
    return index;
}

KTBOPPolygonSet::~KTBOPPolygonSet() {
    points.RemoveAll();
    for (KTBOPPolygon* p : polygons) {
        delete p;
    }
    for (KTBOPPolygon* p : removed) {
        delete p;
    }
    delete tree;
}

bool KTBOPPolygonSet::AddTriangles(const CVector* p, int32_t numPoints, const KTBOPInputTriangle* triangles,
                                   int32_t numTriangles, bool reversed_) {
    reversed = reversed_;
    bool ok = numPoints >= 0 && numTriangles >= 0;
    for (int32_t t = 0; ok && t < numTriangles; ++t) {
        for (int32_t v : triangles[t].vertices) {
            ok = ok && v >= 0 && v < numPoints;
        }
    }
    if (ok && numPoints > 0) {
        AddPoints(p, numPoints);
        for (int32_t t = 0; t < numTriangles; ++t) {
            AddPolygon(new KTBOPPolygon(this, triangles[t].source, triangles[t].vertices, triangles[t].uv,
                                        reversed));
        }
    }
    BuildTree();
    return ok;
}

void KTBOPPolygonSet::AddMesh(const CMeshObject* mesh, bool reversed_) {
    firstMesh = mesh;
    if (mesh == nullptr) {
        AddTriangles(nullptr, 0, nullptr, 0, reversed_);
        return;
    }
    CTransform placement(*mesh->GetTransform());
    placement.UpdateMatrix();
    const CMeshVertexArray& vertices = mesh->GetVertices();
    std::vector<CVector> p(static_cast<size_t>(vertices.GetSize()));
    for (int i = 0; i < vertices.GetSize(); ++i) {
        const CSVector& v = vertices[i].position;
        p[static_cast<size_t>(i)] = CVector(v.x, v.y, v.z);
    }
    placement.matrix.TransformPoints(p.data(), static_cast<int>(p.size()));
    std::vector<KTBOPInputTriangle> t(static_cast<size_t>(mesh->GetTriangleCount()));
    for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
        const KTMeshTriangle& source = mesh->GetTriangle(i);
        KTBOPInputTriangle& input = t[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            input.vertices[k] = source.vertices[k];
            input.uv[k] = CSVector2D(source.u[k], source.v[k]);
        }
        input.source = &source;
    }
    // Corner indices past the vertex count leave the operand out.
    AddTriangles(p.data(), static_cast<int32_t>(p.size()), t.data(), static_cast<int32_t>(t.size()),
                 reversed_);
}

int32_t KTBOPPolygonSet::AddPolygon(KTBOPPolygon* polygon) {
    if (polygons.size() == polygons.capacity()) {
        polygons.reserve(polygons.size() + 100);
    }
    polygon->set = this;
    polygon->setIndex = static_cast<int32_t>(polygons.size());
    polygons.push_back(polygon);
    return polygon->setIndex;
}

int32_t KTBOPPolygonSet::AddPoints(const CVector* p, int32_t n) {
    const int32_t first = points.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        points.SetAt(first + i, p[i]);
        grid_.Insert(p[i], first + i);
    }
    return first;
}

void KTBOPPolygonSet::BuildTree() {
    if (initialCount < 0) {
        initialCount = static_cast<int32_t>(polygons.size());
    }
    delete tree;
    tree = new KTBOPTree;
    tree->Build(this);
}

void KTBOPPolygonSet::ClassifyPolygonsOf(KTBOPPolygonSet& other, int32_t operation, bool keepAll,
                                         bool otherIsFirst) {
    if (tree == nullptr) {
        BuildTree();
    }
    tree->operation = operation;
    tree->classifyingFirst = otherIsFirst;
    const int32_t n = std::max(other.initialCount, 0);
    for (int32_t i = 0; i < n && i < static_cast<int32_t>(other.polygons.size()); ++i) {
        KTBOPPolygon* p = other.polygons[static_cast<size_t>(i)];
        if (p->polygonClass != KTBOPPolygon::kUnclassified) {
            continue;
        }
        const int32_t r = keepAll ? KTBOPPolygon::kKept : tree->Classify(p);
        if (p->polygonClass == KTBOPPolygon::kUnclassified) {
            p->polygonClass = r;
        }
        if (p->IsRootFlag4Set()) {
            p->FlipFragmentClasses();
        }
    }
}

void KTBOPPolygonSet::CompactPolygons() {
    std::vector<KTBOPPolygon*> kept;
    std::vector<int32_t> table(polygons.size(), -1);
    for (KTBOPPolygon* p : polygons) {
        if (p->polygonClass == KTBOPPolygon::kKept) {
            table[static_cast<size_t>(p->setIndex)] = static_cast<int32_t>(kept.size());
            kept.push_back(p);
        } else {
            removed.push_back(p);
        }
    }
    kept.shrink_to_fit();
    polygons = std::move(kept);
    for (KTBOPPolygon* p : polygons) {
        p->RenumberSetIndex(table.data());
    }
}

void KTBOPPolygonSet::CompactPoints() {
    const CVectorArray old = points;
    points.RemoveAll();
    grid_.Clear();
    std::vector<int32_t> table(static_cast<size_t>(old.GetCount()), -1);
    for (KTBOPPolygon* p : polygons) {
        for (int32_t i = 0; i < p->corners.count; ++i) {
            const int32_t v = p->corners.vertices[i];
            table[static_cast<size_t>(v)] = FindOrAddVertex(old[v]);
        }
    }
    for (KTBOPPolygon* p : polygons) {
        p->RenumberVertices(table.data());
    }
}

void KTBOPPolygonSet::Prepare() {
    CompactPolygons();
    CompactPoints();
}

void KTBOPPolygonSet::Merge(KTBOPPolygonSet& other) {
    Prepare();
    other.Prepare();
    merged = true;
    secondMesh = other.firstMesh;
    std::vector<int32_t> table(static_cast<size_t>(other.points.GetCount()));
    for (int32_t i = 0; i < other.points.GetCount(); ++i) {
        table[static_cast<size_t>(i)] = FindOrAddVertex(other.points[i]);
    }
    polygons.reserve(polygons.size() + other.polygons.size());
    for (KTBOPPolygon* p : other.polygons) {
        p->flags |= KTBOPPolygon::kFromSecond;
        p->set = this;
        p->setIndex = static_cast<int32_t>(polygons.size());
        p->RenumberVertices(table.data());
        polygons.push_back(p);
    }
    other.polygons.clear();
    other.polygons.shrink_to_fit();
    other.points.RemoveAll();
    other.grid_.Clear();
    InsertTJunctions();
    CloseCracks();
}

namespace {

using DirectedEdge = std::pair<int32_t, int32_t>;

using DirectedEdgeHash = KTBOPEdgeHash;

// How often each directed edge between two different points runs along the polygons' loops.
std::unordered_map<DirectedEdge, int32_t, DirectedEdgeHash>
CountEdges(const std::vector<KTBOPPolygon*>& polygons) {
    std::unordered_map<DirectedEdge, int32_t, DirectedEdgeHash> uses;
    for (const KTBOPPolygon* p : polygons) {
        for (int32_t i = 0; i < p->corners.count; ++i) {
            const int32_t a = p->corners.vertices[i];
            const int32_t b = p->corners.NextVertex(i);
            if (a != b) {
                ++uses[{a, b}];
            }
        }
    }
    return uses;
}

// How many more times the edge runs from a to b than back.
int32_t Surplus(const std::unordered_map<DirectedEdge, int32_t, DirectedEdgeHash>& uses, int32_t a,
                int32_t b) {
    auto there = uses.find({a, b});
    auto back = uses.find({b, a});
    return (there == uses.end() ? 0 : there->second) - (back == uses.end() ? 0 : back->second);
}

} // namespace

// Where an intersection line meets a plane at a grazing angle, its end point is computed once from
// each operand's cut, and the two can lie further apart than the point tolerance: the faces on
// either side then end at different points and leave a thin crack (or overlap in a thin sliver).
// Only edges that have no opposite edge are looked at, so a closed result is left as it is:
//  1. corners at the ends of such edges within the crack width of each other become one point;
//  2. such an edge takes a corner at the end of another such edge that lies on it within the crack
//     width, so that both sides of the crack run through the same points;
// Thin loops still left after triangulation are closed in the output (CloseThinLoops).
void KTBOPPolygonSet::CloseCracks() {
    for (int pass = 0; pass < 8; ++pass) {
        const auto uses = CountEdges(polygons);
        std::vector<int32_t> ends;
        for (const auto& [edge, n] : uses) {
            if (Surplus(uses, edge.first, edge.second) > 0) {
                ends.push_back(edge.first);
                ends.push_back(edge.second);
            }
        }
        if (ends.empty()) {
            return;
        }
        // By x, so that the points near a place are found in a window.
        std::sort(ends.begin(), ends.end());
        ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
        std::stable_sort(ends.begin(), ends.end(),
                         [this](int32_t a, int32_t b) { return points[a].x < points[b].x; });
        if (WeldCrackEnds(ends)) {
            continue;
        }
        if (!SplitCrackEdges(uses, ends)) {
            break;
        }
    }
}

bool KTBOPPolygonSet::WeldCrackEnds(const std::vector<int32_t>& ends) {
    std::vector<int32_t> table(static_cast<size_t>(points.GetCount()));
    for (size_t k = 0; k < table.size(); ++k) {
        table[k] = static_cast<int32_t>(k);
    }
    bool welded = false;
    for (size_t j = 0; j < ends.size(); ++j) {
        const int32_t b = ends[j];
        // The lowest index near b that stays itself.
        int32_t to = b;
        for (size_t i = j; i-- > 0 && points[b].x - points[ends[i]].x <= kCrackWidth;) {
            const int32_t a = ends[i];
            if (a < to && table[static_cast<size_t>(a)] == a &&
                (points[a] - points[b]).Length() <= kCrackWidth) {
                to = a;
            }
        }
        for (size_t i = j + 1; i < ends.size() && points[ends[i]].x - points[b].x <= kCrackWidth; ++i) {
            const int32_t a = ends[i];
            if (a < to && (points[a] - points[b]).Length() <= kCrackWidth) {
                to = a;
            }
        }
        if (to != b) {
            table[static_cast<size_t>(b)] = to;
            welded = true;
        }
    }
    if (!welded) {
        return false;
    }
    // Chains of nearby points end at the lowest one.
    for (size_t k = 0; k < table.size(); ++k) {
        while (table[static_cast<size_t>(table[k])] != table[k]) {
            table[k] = table[static_cast<size_t>(table[k])];
        }
    }
    std::vector<CSVector2D> moved;
    for (KTBOPPolygon* p : polygons) {
        KTBOPPolygonIndex& c = p->corners;
        // A corner joined to a point across the crack takes the coordinate its face's mapping gives
        // there.
        moved.assign(c.uv, c.uv + c.count);
        for (int32_t i = 0; i < c.count; ++i) {
            const int32_t to = table[static_cast<size_t>(c.vertices[i])];
            if (to != c.vertices[i]) {
                moved[static_cast<size_t>(i)] = p->TextureAt(points[to]);
            }
        }
        std::copy(moved.begin(), moved.end(), c.uv);
        p->RenumberVertices(table.data());
        int32_t n = 0;
        for (int32_t i = 0; i < c.count; ++i) {
            if (n == 0 || c.vertices[i] != c.vertices[n - 1]) {
                c.vertices[n] = c.vertices[i];
                c.uv[n] = c.uv[i];
                ++n;
            }
        }
        while (n > 1 && c.vertices[n - 1] == c.vertices[0]) {
            --n;
        }
        c.count = n;
    }
    return true;
}

bool KTBOPPolygonSet::SplitCrackEdges(const std::unordered_map<DirectedEdge, int32_t, DirectedEdgeHash>& uses,
                                      const std::vector<int32_t>& ends) {
    bool changed = false;
    for (KTBOPPolygon* p : polygons) {
        // Corners inserted in this pass make edges that the counts do not know: they wait for the
        // next pass.
        for (int32_t i = 0; i < p->corners.count; ++i) {
            const int32_t a = p->corners.vertices[i];
            const int32_t b = p->corners.NextVertex(i);
            if (a == b || Surplus(uses, a, b) <= 0) {
                continue;
            }
            const CVector start = points[a];
            const CVector edge = points[b] - start;
            const double length = edge.Length();
            if (length == 0) {
                continue;
            }
            // The corner nearest the edge's start that lies on it within the crack width.
            const double lo = std::min(start.x, points[b].x) - kCrackWidth;
            const double hi = std::max(start.x, points[b].x) + kCrackWidth;
            auto first = std::lower_bound(ends.begin(), ends.end(), lo,
                                          [this](int32_t k, double x) { return points[k].x < x; });
            int32_t best = -1;
            double bestT = 2;
            for (auto it = first; it != ends.end() && points[*it].x <= hi; ++it) {
                const int32_t v = *it;
                if (v == a || v == b) {
                    continue;
                }
                const CVector toPoint = points[v] - start;
                const double t = edge.Dot(toPoint) / (length * length);
                const double along = t * length;
                const double offset = (toPoint - edge * t).Length();
                if (along > kPointTolerance && length - along > kPointTolerance && offset <= kCrackWidth &&
                    t < bestT) {
                    best = v;
                    bestT = t;
                }
            }
            if (best >= 0) {
                // The corner lies off the edge by up to the crack width: it takes the coordinate the
                // face's mapping gives at its own position.
                p->corners.InsertAfter(i, best, p->TextureAt(points[best]));
                ++i;
                changed = true;
            }
        }
    }
    return changed;
}

void KTBOPPolygonSet::InsertTJunctions() {
    // Each polygon looks only at the points whose x falls within its bounds (found in the points
    // sorted by x), in index order, instead of at every point of the set.
    const int32_t n = points.GetCount();
    std::vector<int32_t> byX(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        byX[static_cast<size_t>(k)] = k;
    }
    std::stable_sort(byX.begin(), byX.end(),
                     [this](int32_t a, int32_t b) { return points[a].x < points[b].x; });
    std::vector<int32_t> candidates;
    const double t = KTBOPPointGrid::kTolerance;
    for (KTBOPPolygon* p : polygons) {
        auto first = std::lower_bound(byX.begin(), byX.end(), p->bounds[0] - t,
                                      [this](int32_t k, double x) { return points[k].x < x; });
        candidates.clear();
        for (auto it = first; it != byX.end() && points[*it].x <= p->bounds[3] + t; ++it) {
            const CVector& q = points[*it];
            if (q.y >= p->bounds[1] - t && q.y <= p->bounds[4] + t && q.z >= p->bounds[2] - t &&
                q.z <= p->bounds[5] + t) {
                candidates.push_back(*it);
            }
        }
        std::sort(candidates.begin(), candidates.end());
        p->InsertTJunctions(candidates.data(), candidates.size());
    }
}

namespace {

// How often the closed loop of points (x, y pairs) winds counter-clockwise around (px, py).
int WindingNumber(const std::vector<double>& loop, double px, double py) {
    const size_t n = loop.size() / 2;
    int winding = 0;
    for (size_t i = 0; i < n; ++i) {
        const double ax = loop[2 * i], ay = loop[2 * i + 1];
        const double bx = loop[2 * ((i + 1) % n)], by = loop[2 * ((i + 1) % n) + 1];
        const double side = (bx - ax) * (py - ay) - (px - ax) * (by - ay);
        if (ay <= py) {
            if (by > py && side > 0) {
                ++winding;
            }
        } else if (by <= py && side < 0) {
            --winding;
        }
    }
    return winding;
}

int32_t OutputVertex(KTBOPOutput& out, const CVector& p) {
    return out.positions.FindOrAdd(CVector(float(p.x), float(p.y), float(p.z)));
}

} // namespace

// The texture coordinate a written triangle's mapping gives at a point near it (taken along the
// normal onto its plane): interpolated from the corner farthest from the point, so that the point,
// which may lie a little outside the triangle, is seen between that corner's neighbours.
static CSVector2D TriangleTextureAt(const KTBOPOutput& out, const KTBOPOutput::Triangle& t, const CVector& point) {
    const CVector p[3] = {out.positions[t.vertices[0]], out.positions[t.vertices[1]], out.positions[t.vertices[2]]};
    return KTTriangleUVMap::MapNear(point, p, t.uv);
}

// Loops of edges without an opposite edge, left where thin slivers of faces overlap or miss after
// the corners were joined (points nearer than their cuts' precision), are closed by fans of
// triangles running the other way when they are no wider than the crack width. Wider loops (an open
// operand's own border) stay.
static void CloseThinLoops(KTBOPOutput& out) {
    std::unordered_map<DirectedEdge, int32_t, DirectedEdgeHash> uses;
    for (const KTBOPOutput::Triangle& t : out.triangles) {
        for (int k = 0; k < 3; ++k) {
            if (t.vertices[k] != t.vertices[(k + 1) % 3]) {
                ++uses[{t.vertices[k], t.vertices[(k + 1) % 3]}];
            }
        }
    }
    // Every surplus edge once per surplus, with the triangle and corner it starts at.
    struct Run {
        int32_t to;
        size_t triangle;
        int corner;
        bool used;
    };
    std::unordered_map<int32_t, std::vector<Run>> from;
    std::vector<int32_t> starts;
    for (size_t i = 0; i < out.triangles.size(); ++i) {
        const KTBOPOutput::Triangle& t = out.triangles[i];
        for (int k = 0; k < 3; ++k) {
            const int32_t a = t.vertices[k];
            const int32_t b = t.vertices[(k + 1) % 3];
            if (a == b) {
                continue;
            }
            std::vector<Run>& runs = from[a];
            const int32_t taken = static_cast<int32_t>(
                std::count_if(runs.begin(), runs.end(), [b](const Run& r) { return r.to == b; }));
            if (taken < Surplus(uses, a, b)) {
                if (runs.empty()) {
                    starts.push_back(a);
                }
                runs.push_back({b, i, k, false});
            }
        }
    }
    auto point = [&out](const Run& r) { return out.positions[out.triangles[r.triangle].vertices[r.corner]]; };
    for (int32_t home : starts) {
        for (size_t f = 0; f < from[home].size(); ++f) {
            if (from[home][f].used) {
                continue;
            }
            // Follow unused surplus edges from end to start until the loop closes.
            std::vector<Run> loop{from[home][f]};
            from[home][f].used = true;
            int32_t at = loop.back().to;
            while (at != home && loop.size() <= 64) {
                auto next = from.find(at);
                Run* step = nullptr;
                if (next != from.end()) {
                    for (Run& r : next->second) {
                        if (!r.used) {
                            step = &r;
                            break;
                        }
                    }
                }
                if (step == nullptr) {
                    break;
                }
                step->used = true;
                loop.push_back(*step);
                at = step->to;
            }
            if (at != home || loop.size() < 3) {
                continue;
            }
            // The loop's width: twice its area over its length.
            CVector area;
            double perimeter = 0;
            for (size_t k = 0; k < loop.size(); ++k) {
                const CVector a = point(loop[k]);
                const CVector b = point(loop[(k + 1) % loop.size()]);
                area =
                    area + CVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x) * 0.5;
                perimeter += (b - a).Length();
            }
            if (perimeter == 0 || 2 * area.Length() / perimeter > kCrackWidth) {
                continue;
            }
            // A fan over the loop run the other way; its inner edges cancel each other. It belongs to
            // the face of the loop's first edge, and every corner takes that face's texture mapping
            // (a corner may come from the other operand's face).
            const KTBOPOutput::Triangle owner = out.triangles[loop[0].triangle];
            for (size_t k = loop.size() - 1; k >= 2; --k) {
                KTBOPOutput::Triangle fill{};
                fill.source = owner.source;
                fill.fromSecond = owner.fromSecond;
                const Run* corners[3] = {&loop[0], &loop[k], &loop[k - 1]};
                for (int j = 0; j < 3; ++j) {
                    fill.vertices[j] = out.triangles[corners[j]->triangle].vertices[corners[j]->corner];
                    fill.uv[j] = TriangleTextureAt(out, owner, out.positions[fill.vertices[j]]);
                }
                out.triangles.push_back(fill);
            }
        }
    }
}

void KTBOPPolygonSet::EmitTriangles(KTBOPOutput& out, bool reverse) const {
    for (const KTBOPPolygon* p : polygons) {
        if (p->polygonClass != KTBOPPolygon::kKept) {
            continue;
        }
        const int32_t n = p->corners.count;
        if (n < 3) {
            continue;
        }
        if (n > 3) {
            TriangulatePolygon(*p, out, reverse);
            continue;
        }
        KTBOPOutput::Triangle t{};
        t.source = p->source;
        t.fromSecond = (p->flags & KTBOPPolygon::kFromSecond) != 0;
        for (int32_t j = 0; j < 3; ++j) {
            const int32_t c = reverse ? n - 1 - j : j;
            t.vertices[j] = OutputVertex(out, p->GetPoint(c));
            t.uv[j] = p->corners.uv[c];
        }
        out.triangles.push_back(t);
    }
    CloseThinLoops(out);
}

void KTBOPPolygonSet::TriangulatePolygon(const KTBOPPolygon& polygon, KTBOPOutput& out, bool reverse) const {
    const KTPlaneEquation& e = polygon.Plane();
    CVector n(e.a, e.b, e.c);
    const double length = n.Length();
    if (length == 0) {
        return;
    }
    n = n * (1 / length);
    const int32_t k = polygon.corners.count;
    std::vector<CVector> p(static_cast<size_t>(k));
    std::vector<CSVector2D> uv(static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) {
        const int32_t c = reverse ? k - 1 - i : i;
        p[static_cast<size_t>(i)] = polygon.GetPoint(c);
        uv[static_cast<size_t>(i)] = polygon.corners.uv[c];
    }
    // An orthonormal frame of the plane: the points become (x, y) in it.
    const CVector helper = std::fabs(n.x) < 0.9 ? CVector(1, 0, 0) : CVector(0, 1, 0);
    CVector u(helper.y * n.z - helper.z * n.y, helper.z * n.x - helper.x * n.z,
              helper.x * n.y - helper.y * n.x);
    u = u * (1 / u.Length());
    const CVector v(n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x);
    KTTriangulateIO in;
    in.points.resize(2 * static_cast<size_t>(k));
    for (int32_t i = 0; i < k; ++i) {
        const CVector d = p[static_cast<size_t>(i)] - p[0];
        in.points[2 * static_cast<size_t>(i)] = d.Dot(u);
        in.points[2 * static_cast<size_t>(i) + 1] = d.Dot(v);
        in.pointMarkers.push_back(i);
        in.segments.push_back(i);
        in.segments.push_back((i + 1) % k);
        in.segmentMarkers.push_back(-1);
    }
    KTTriangulateIO result;
    try {
        KTTriangulate("-p -z -O", in, result);
    } catch (KTException*) {
        return; // the polygon contributes no triangles
    }
    // Points the triangulator added (where edges of a loop that bends back on itself cross) stand
    // for the first corner within 0.0001 of them in both x and y; triangles on an added point that
    // matches no corner are left out.
    const size_t made = result.points.size() / 2;
    std::vector<int32_t> corner(made, -1);
    for (size_t i = 0; i < made; ++i) {
        if (i < static_cast<size_t>(k)) {
            corner[i] = static_cast<int32_t>(i);
            continue;
        }
        for (int32_t j = 0; j < k; ++j) {
            if (std::fabs(result.points[2 * i] - in.points[2 * static_cast<size_t>(j)]) < 0.0001 &&
                std::fabs(result.points[2 * i + 1] - in.points[2 * static_cast<size_t>(j) + 1]) < 0.0001) {
                corner[i] = j;
                break;
            }
        }
    }
    auto cornerOf = [&corner](int32_t i) {
        return i >= 0 && static_cast<size_t>(i) < corner.size() ? corner[static_cast<size_t>(i)] : -1;
    };
    for (size_t t = 0; t + 2 < result.triangles.size(); t += 3) {
        int32_t o = cornerOf(result.triangles[t]);
        const int32_t q = cornerOf(result.triangles[t + 1]);
        int32_t r = cornerOf(result.triangles[t + 2]);
        if (o < 0 || q < 0 || r < 0) {
            continue;
        }
        const CVector a = p[static_cast<size_t>(o)] - p[static_cast<size_t>(q)];
        const CVector b = p[static_cast<size_t>(r)] - p[static_cast<size_t>(q)];
        const CVector m(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        if (m.Length() == 0) {
            continue;
        }
        // The triangle runs the way the loop winds around it: where a loop bends back over itself
        // (a pinched lobe running the other way), that part is written turned over, so the triangles'
        // edges add up to the loop's edges. A part the loop does not wind around is left out.
        double cx = 0;
        double cy = 0;
        for (size_t j = t; j < t + 3; ++j) {
            cx += result.points[2 * static_cast<size_t>(result.triangles[j])] / 3;
            cy += result.points[2 * static_cast<size_t>(result.triangles[j]) + 1] / 3;
        }
        const int winding = WindingNumber(in.points, cx, cy);
        if (winding == 0) {
            continue;
        }
        auto x = [&in](int32_t i) { return in.points[2 * static_cast<size_t>(i)]; };
        auto y = [&in](int32_t i) { return in.points[2 * static_cast<size_t>(i) + 1]; };
        // Written as r, q, o.
        const double turn = (x(q) - x(r)) * (y(o) - y(r)) - (y(q) - y(r)) * (x(o) - x(r));
        if (turn == 0) {
            continue;
        }
        if ((turn > 0) != (winding > 0)) {
            std::swap(o, r);
        }
        for (int copy = std::abs(winding); copy > 0; --copy) {
            KTBOPOutput::Triangle tri{};
            tri.source = polygon.source;
            tri.fromSecond = (polygon.flags & KTBOPPolygon::kFromSecond) != 0;
            const int32_t order[3] = {r, q, o};
            for (int j = 0; j < 3; ++j) {
                tri.vertices[j] = OutputVertex(out, p[static_cast<size_t>(order[j])]);
                tri.uv[j] = uv[static_cast<size_t>(order[j])];
            }
            out.triangles.push_back(tri);
        }
    }
}

void KTBOPPolygonSet::EmitTriangles(CMeshObject& target, bool reverse) const {
    KTBOPOutput out;
    EmitTriangles(out, reverse);
    const int offsetA = firstMesh != nullptr ? target.CopySurfacesFrom(*firstMesh) : 0;
    const int offsetB = secondMesh != nullptr ? target.CopySurfacesFrom(*secondMesh) : 0;
    std::vector<int> vertex(static_cast<size_t>(out.positions.GetCount()), -1);
    for (const KTBOPOutput::Triangle& t : out.triangles) {
        if (target.GetTriangleCount() >= CMeshObject::kMaxElements) {
            return;
        }
        KTMeshTriangle record;
        record.Init();
        if (t.source != nullptr) {
            const KTMeshTriangle& s = *t.source;
            record.surface = static_cast<uint16_t>(s.surface + (t.fromSecond ? offsetB : offsetA));
            record.smoothingGroups = s.smoothingGroups;
            record.smoothingWord = s.smoothingWord;
            record.shadingFlags = s.shadingFlags;
            record.textureAngle = s.textureAngle;
            record.textureScale = s.textureScale;
            record.textureOffset = s.textureOffset;
        }
        bool full = false;
        for (int k = 0; k < 3; ++k) {
            int& index = vertex[static_cast<size_t>(t.vertices[k])];
            if (index < 0) {
                if (target.GetVertexCount() >= CMeshObject::kMaxElements) {
                    full = true;
                    break;
                }
                const CVector& p = out.positions[t.vertices[k]];
                index = target.GetVertices().FindOrAdd(CSVector(float(p.x), float(p.y), float(p.z)));
            }
            record.vertices[k] = static_cast<uint16_t>(index);
            record.u[k] = t.uv[k].x;
            record.v[k] = t.uv[k].y;
        }
        if (full) {
            return;
        }
        target.GetTriangles().SetAtGrow(target.GetTriangleCount(), record);
    }
}
