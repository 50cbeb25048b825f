#include "geometry/KTBOPPolygonSet.h"

#include "foundation/KTException.h"
#include "geometry/CMeshObject.h"
#include "scene/CTransform.h"
#include "geometry/KTBOPPolygon.h"
#include "geometry/KTTriangulate.h"

#include <algorithm>
#include <cmath>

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

int32_t OutputVertex(KTBOPOutput& out, const CVector& p) {
    return out.positions.FindOrAdd(CVector(float(p.x), float(p.y), float(p.z)));
}

} // namespace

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
    for (size_t t = 0; t + 2 < result.triangles.size(); t += 3) {
        int32_t o = result.triangles[t];
        const int32_t q = result.triangles[t + 1];
        int32_t r = result.triangles[t + 2];
        if (o < 0 || q < 0 || r < 0 || o >= k || q >= k || r >= k) {
            continue; // a point the triangulator made matches no corner
        }
        const CVector a = p[static_cast<size_t>(o)] - p[static_cast<size_t>(q)];
        const CVector b = p[static_cast<size_t>(r)] - p[static_cast<size_t>(q)];
        const CVector m(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        if (m.Length() == 0) {
            continue;
        }
        if ((!reverse && m.Dot(n) >= 0) || (reverse && m.Dot(n) < 0)) {
            std::swap(o, r);
        }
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
