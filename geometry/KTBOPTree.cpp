#include "geometry/KTBOPTree.h"

#include "geometry/KTBOPPolygon.h"
#include "geometry/KTBOPPolygonSet.h"
#include "geometry/KTPolygonClip.h"

#include <algorithm>
#include <cmath>

namespace {

void FreeNode(KTBOPTreeNode* node) {
    // Iterative, so that a deep tree cannot exhaust the stack.
    std::vector<KTBOPTreeNode*> stack{node};
    while (!stack.empty()) {
        KTBOPTreeNode* n = stack.back();
        stack.pop_back();
        if (n == nullptr) {
            continue;
        }
        stack.push_back(n->back);
        stack.push_back(n->front);
        delete n;
    }
}

} // namespace

void KTBOPTree::Free() {
    FreeNode(root);
    root = nullptr;
}

void KTBOPTree::Build(KTBOPPolygonSet* s) {
    Free();
    operation = -1;
    set = s;
    random_.seed(kSeed);
    root = new KTBOPTreeNode;
    std::vector<KTBOPPolygon*> polygons(s->polygons.begin(), s->polygons.end());
    BuildNode(root, polygons);
}

int32_t KTBOPTree::ChooseSplitter(const std::vector<KTBOPPolygon*>& p) {
    const int32_t n = static_cast<int32_t>(p.size());
    const int32_t m = std::min(n, 20);
    int32_t best = 32767;
    int32_t result = -1;
    auto draw = [this] { return static_cast<int32_t>(random_() & 0x7FFF); };
    for (int32_t candidate = 0; candidate < m; ++candidate) {
        const int32_t index = draw() % n;
        int32_t splits = 0;
        for (int32_t k = 0; k < m; ++k) {
            if (p[static_cast<size_t>(draw() % n)]->Classify(*p[static_cast<size_t>(index)]) == 4) {
                ++splits;
            }
        }
        if (splits < best) {
            result = index;
            best = splits;
        }
    }
    return result;
}

void KTBOPTree::BuildNode(KTBOPTreeNode* node, const std::vector<KTBOPPolygon*>& polygons) {
    // Subtrees are built from an explicit stack: a tree over many polygons can be deep.
    std::vector<std::pair<KTBOPTreeNode*, std::vector<KTBOPPolygon*>>> work;
    work.emplace_back(node, polygons);
    while (!work.empty()) {
        KTBOPTreeNode* current = work.back().first;
        std::vector<KTBOPPolygon*> p = std::move(work.back().second);
        work.pop_back();
        if (p.empty()) {
            continue;
        }
        const KTBOPPolygon* s = p[static_cast<size_t>(ChooseSplitter(p))];
        const KTPlaneEquation e = s->Plane();
        std::vector<KTBOPPolygon*> back;
        std::vector<KTBOPPolygon*> front;
        for (KTBOPPolygon* q : p) {
            switch (q->Classify(*s)) {
            case 0:
                current->polygons.push_back(q);
                q->node = current;
                break;
            case 1:
                back.push_back(q);
                break;
            case 2:
                front.push_back(q);
                break;
            default: {
                KTBOPPolygon* b = nullptr;
                KTBOPPolygon* f = nullptr;
                q->Split(b, f, e);
                for (auto [piece, list] : {std::pair{b, &back}, std::pair{f, &front}}) {
                    if (piece != nullptr) {
                        list->push_back(piece);
                        q->set->AddPolygon(piece);
                        piece->polygonClass = KTBOPPolygon::kTreePiece;
                    }
                }
                break;
            }
            }
        }
        if (!back.empty()) {
            current->back = new KTBOPTreeNode;
            work.emplace_back(current->back, std::move(back));
        }
        if (!front.empty()) {
            current->front = new KTBOPTreeNode;
            work.emplace_back(current->front, std::move(front));
        }
    }
}

int32_t KTBOPTree::Classify(KTBOPPolygon* polygon) {
    return ClassifyPolygon(root, polygon);
}

KTBOPPlaneFrame::KTBOPPlaneFrame(const CVector& normal, const CVector& origin_) : origin(origin_) {
    CVector n = normal;
    const double length = n.Length();
    n = length > 0 ? n * (1 / length) : CVector(0, 0, 1);
    // Rodrigues' rotation about k = n x z (normalised) by the angle between n and z.
    CVector k(n.y, -n.x, 0);
    const double sine = k.Length();
    const double cosine = std::clamp(n.z, -1.0, 1.0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            rotation[i][j] = i == j ? 1 : 0;
        }
    }
    if (sine < 1e-15) {
        return;
    }
    k = k * (1 / sine);
    const double s = std::sqrt(std::max(0.0, 1 - cosine * cosine));
    const double kv[3] = {k.x, k.y, k.z};
    const double cross[3][3] = {{0, -k.z, k.y}, {k.z, 0, -k.x}, {-k.y, k.x, 0}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            rotation[i][j] = (i == j ? cosine : 0) + s * cross[i][j] + (1 - cosine) * kv[i] * kv[j];
        }
    }
}

CVector KTBOPPlaneFrame::ToPlane(const CVector& p) const {
    const CVector d = p - origin;
    return {rotation[0][0] * d.x + rotation[0][1] * d.y + rotation[0][2] * d.z,
            rotation[1][0] * d.x + rotation[1][1] * d.y + rotation[1][2] * d.z,
            rotation[2][0] * d.x + rotation[2][1] * d.y + rotation[2][2] * d.z};
}

CVector KTBOPPlaneFrame::FromPlane(double x, double y) const {
    // The rotation's inverse is its transpose.
    return {origin.x + rotation[0][0] * x + rotation[1][0] * y, origin.y + rotation[0][1] * x + rotation[1][1] * y,
            origin.z + rotation[0][2] * x + rotation[1][2] * y};
}

// Whether two polygons lying in one plane face the same way, judged on the operands as given, before
// a difference turns its subtrahend over.
bool KTBOPTree::SameFacing(const KTBOPPolygon& p, const KTBOPPolygon& q) const {
    const KTPlaneEquation& a = p.Plane();
    const KTPlaneEquation& b = q.Plane();
    bool same = a.a * b.a + a.b * b.b + a.c * b.c > 0;
    if (q.set != nullptr && p.set != nullptr && q.set->reversed != p.set->reversed) {
        same = !same;
    }
    return same;
}

// Where the parts of a polygon lying in a node's plane but away from the node's faces go. There both
// sides of the plane agree, so either subtree decides them; they go the way the operation sends the
// polygon's parts over faces facing as the splitter does (so a sliver left beside a face goes with
// it): front for the first operand's copy of a face kept once, back otherwise.
int32_t KTBOPTree::CoplanarSide(const KTBOPPolygon& splitter, const KTBOPPolygon& q) const {
    const bool sameFacing = SameFacing(splitter, q);
    const bool keep = classifyingFirst && (operation == 0 || operation == 1 ? sameFacing : !sameFacing);
    return keep ? 2 : 1;
}

namespace {

// The points of a polygon taken into the frame's plane, as one contour (tag 0) of a new clipper
// polygon; the saved points keep them.
KTClipPolygon* FlattenPolygon(KTBOPPolygon& p, const KTBOPPlaneFrame& frame) {
    double* points = p.SavePoints();
    for (int32_t i = 0; i < p.corners.count; ++i) {
        const CVector f = frame.ToPlane(CVector(points[3 * i], points[3 * i + 1], points[3 * i + 2]));
        points[3 * i] = f.x;
        points[3 * i + 1] = f.y;
        points[3 * i + 2] = 0;
    }
    KTClipPolygon* flat = KTNewPolygon();
    KTAddPointContour(points, p.corners.count, 0, flat);
    return flat;
}

// Returns op(a, b) in a new polygon.
KTClipPolygon* Clip(KTClipOperation op, const KTClipPolygon* a, const KTClipPolygon* b) {
    KTClipPolygon* result = KTNewPolygon();
    KTPolygonClip(op, a, b, result);
    return result;
}

// The area of a clip result, holes subtracted.
double RegionArea(const KTClipPolygon* p) {
    double area = 0;
    for (int32_t c = 0; c < p->numContours; ++c) {
        const double a = std::fabs(KTContourArea(p->contours[c].vertices, p->contours[c].numVertices)) / 2;
        area += p->holes[c] != 0 ? -a : a;
    }
    return area;
}

double Turn(const KTClipVertex& a, const KTClipVertex& b, const KTClipVertex& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double Distance(const KTClipVertex& a, const KTClipVertex& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The loop without repeated points and without corners on a straight line through their neighbours;
// false when it is not convex (counter-clockwise) or encloses no area.
bool CleanConvexLoop(std::vector<KTClipVertex>& loop) {
    double scale = 0;
    for (const KTClipVertex& v : loop) {
        scale = std::max({scale, std::fabs(v.x), std::fabs(v.y)});
    }
    const double same = 1e-12 * std::max(scale, 1.0);
    bool removed = true;
    while (removed && loop.size() >= 3) {
        removed = false;
        for (size_t i = 0; i < loop.size() && loop.size() >= 3; ++i) {
            const KTClipVertex& a = loop[(i + loop.size() - 1) % loop.size()];
            const KTClipVertex& b = loop[i];
            const KTClipVertex& c = loop[(i + 1) % loop.size()];
            const double ab = Distance(a, b), bc = Distance(b, c);
            if (ab <= same || (std::fabs(Turn(a, b, c)) <= 1e-12 * ab * bc && (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) > 0)) {
                loop.erase(loop.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
                --i;
            }
        }
    }
    if (loop.size() < 3) {
        return false;
    }
    for (size_t i = 0; i < loop.size(); ++i) {
        const KTClipVertex& a = loop[(i + loop.size() - 1) % loop.size()];
        const KTClipVertex& b = loop[i];
        const KTClipVertex& c = loop[(i + 1) % loop.size()];
        if (Turn(a, b, c) < -1e-12 * Distance(a, b) * Distance(b, c)) {
            return false;
        }
    }
    return true;
}

// The trapezoids first to last of a strip (vertices alternating left and right, bottom up) as one
// counter-clockwise loop: up the right side, down the left.
std::vector<KTClipVertex> StripLoop(const KTClipContour& strip, int32_t first, int32_t last) {
    std::vector<KTClipVertex> loop;
    loop.push_back(strip.vertices[2 * first]);
    for (int32_t k = first; k <= last + 1; ++k) {
        loop.push_back(strip.vertices[2 * k + 1]);
    }
    for (int32_t k = last + 1; k > first; --k) {
        loop.push_back(strip.vertices[2 * k]);
    }
    return loop;
}

// The region cut into convex counter-clockwise loops: the trapezoids of its strips, runs of them
// joined while the joined loop stays convex.
std::vector<std::vector<KTClipVertex>> ConvexLoops(const KTClipPolygon* region) {
    std::vector<std::vector<KTClipVertex>> loops;
    KTClipTristrip strips{};
    KTPolygonToTristrip(region, &strips);
    for (int32_t s = 0; s < strips.numStrips; ++s) {
        const KTClipContour& strip = strips.strips[s];
        const int32_t trapezoids = strip.numVertices / 2 - 1;
        for (int32_t first = 0; first < trapezoids;) {
            std::vector<KTClipVertex> loop = StripLoop(strip, first, first);
            int32_t last = first;
            bool convex = CleanConvexLoop(loop);
            while (convex && last + 1 < trapezoids) {
                std::vector<KTClipVertex> longer = StripLoop(strip, first, last + 1);
                if (!CleanConvexLoop(longer)) {
                    break;
                }
                loop = std::move(longer);
                ++last;
            }
            if (convex) {
                loops.push_back(std::move(loop));
            }
            first = last + 1;
        }
    }
    KTFreeTristrip(&strips);
    return loops;
}

} // namespace

void KTBOPTree::ClipToRegion(KTBOPPolygon& polygon, const KTClipPolygon* region, const KTBOPPlaneFrame& frame,
                             std::vector<KTBOPPolygon*>& pieces) {
    const int32_t n = polygon.corners.count;
    const double* saved = polygon.savedPoints;
    if (saved == nullptr || n < 3) {
        return;
    }
    KTClipPolygon* own = KTNewPolygon();
    KTAddPointContour(saved, n, 0, own);
    KTClipPolygon* inside = Clip(KTClipIntersection, region, own);
    KTDeletePolygon(own);
    if (inside->numContours > 0) {
        KTMergeCloseVertices(inside);
        // The pieces run as the polygon does in the plane.
        double turn = 0;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t j = (i + 1) % n;
            turn += saved[3 * i] * saved[3 * j + 1] - saved[3 * j] * saved[3 * i + 1];
        }
        // Corners go back into the polygon's own plane (it may lie a little off the frame's).
        const KTPlaneEquation& e = polygon.Plane();
        const CVector z = CVector(frame.rotation[2][0], frame.rotation[2][1], frame.rotation[2][2]);
        const double along = e.a * z.x + e.b * z.y + e.c * z.z;
        for (std::vector<KTClipVertex>& loop : ConvexLoops(inside)) {
            if (turn < 0) {
                std::reverse(loop.begin(), loop.end());
            }
            KTBOPPolygon* piece = new KTBOPPolygon(&polygon);
            for (const KTClipVertex& v : loop) {
                CVector p = frame.FromPlane(v.x, v.y);
                if (std::fabs(along) > 1e-3) {
                    p = p - z * (e.Distance(p) / along);
                }
                const CSVector2D uv = polygon.TextureAt(p);
                const int32_t index = polygon.set->FindOrAddVertex(p);
                KTBOPPolygonIndex& c = piece->corners;
                if (c.count > 0 && (c.vertices[c.count - 1] == index || c.vertices[0] == index)) {
                    continue;
                }
                c.Add(index, uv);
            }
            piece->ComputeBounds();
            if (piece->IsValidPiece()) {
                pieces.push_back(piece);
            } else {
                delete piece;
            }
        }
    }
    KTDeletePolygon(inside);
}

int32_t KTBOPTree::ClipCoplanarGroup(KTBOPTreeNode* node, KTBOPPolygon* q) {
    const KTBOPPolygon& splitter = *node->polygons.front();
    const int32_t rest = CoplanarSide(splitter, *q);
    // Parts away from the node's faces: on down the tree.
    auto onward = [this, node, rest](KTBOPPolygon* piece) {
        KTBOPTreeNode* child = rest == 1 ? node->back : node->front;
        const int32_t r = child != nullptr ? ClassifyPolygon(child, piece) : -1;
        return r != -1 ? r : rest;
    };
    // Only the node's faces whose bounds meet q's can cover part of it.
    if (node->byX.empty()) {
        node->byX = node->polygons;
        std::stable_sort(node->byX.begin(), node->byX.end(),
                         [](const KTBOPPolygon* a, const KTBOPPolygon* b) { return a->bounds[0] < b->bounds[0]; });
        for (const KTBOPPolygon* p : node->byX) {
            node->widestX = std::max(node->widestX, p->bounds[3] - p->bounds[0]);
        }
    }
    std::vector<KTBOPPolygon*> near;
    const double t = KTBOPPointGrid::kTolerance;
    auto first = std::lower_bound(node->byX.begin(), node->byX.end(), q->bounds[0] - t - node->widestX,
                                  [](const KTBOPPolygon* p, double x) { return p->bounds[0] < x; });
    for (auto it = first; it != node->byX.end() && (*it)->bounds[0] <= q->bounds[3] + t; ++it) {
        KTBOPPolygon* p = *it;
        bool meets = true;
        for (int k = 0; k < 3; ++k) {
            meets = meets && p->bounds[k] <= q->bounds[k + 3] + t && q->bounds[k] <= p->bounds[k + 3] + t;
        }
        if (meets) {
            near.push_back(p);
        }
    }
    if (near.empty()) {
        return onward(q);
    }
    const KTPlaneEquation& e = splitter.Plane();
    const KTBOPPlaneFrame frame(CVector(e.a, e.b, e.c), splitter.GetPoint(0));

    // Those facing as q does, and those facing the other way, each united in the plane.
    KTClipPolygon* same = KTNewPolygon();
    KTClipPolygon* opposite = KTNewPolygon();
    for (KTBOPPolygon* p : near) {
        KTClipPolygon*& group = SameFacing(*p, *q) ? same : opposite;
        KTClipPolygon* face = FlattenPolygon(*p, frame);
        p->FreeSavedPoints();
        KTClipPolygon* united = Clip(KTClipUnion, face, group);
        KTDeletePolygon(face);
        KTDeletePolygon(group);
        group = united;
    }
    KTClipPolygon* own = FlattenPolygon(*q, frame);
    KTClipPolygon* overSame = Clip(KTClipIntersection, own, same);
    KTClipPolygon* outsideSame = Clip(KTClipDifference, own, same);
    KTClipPolygon* overOpposite = opposite->numContours > 0 ? Clip(KTClipIntersection, outsideSame, opposite) : KTNewPolygon();
    KTClipPolygon* away = opposite->numContours > 0 ? Clip(KTClipDifference, outsideSame, opposite) : KTCopyPolygon(outsideSame);

    // Areas no wider than the plane tolerance along q's outline count as none.
    double outline = 0;
    for (int32_t i = 0; i < q->corners.count; ++i) {
        outline += (q->GetPoint(q->corners.NextIndex(i)) - q->GetPoint(i)).Length();
    }
    const double none = 1e-7 * outline;
    const bool hasSame = RegionArea(overSame) > none;
    const bool hasOpposite = RegionArea(overOpposite) > none;
    const bool hasAway = RegionArea(away) > none;
    // Over faces: one copy kept (the first operand's) where the faces face the same way under union
    // and intersection, and where they face opposite ways under a difference; none otherwise.
    const bool difference = operation == 2 || operation == 3;
    const bool keepSame = classifyingFirst && !difference;
    const bool keepOpposite = classifyingFirst && difference;

    int32_t result;
    if (!hasSame && !hasOpposite) {
        result = -2; // nothing of q lies over the faces
    } else if (!hasAway && (!hasSame || !hasOpposite || keepSame == keepOpposite)) {
        result = (hasSame ? keepSame : keepOpposite) ? 2 : 1;
    } else {
        result = 6;
        std::vector<KTBOPPolygon*> pieces;
        auto file = [q](KTBOPPolygon* piece) {
            q->AddToRoot(piece);
            piece->polygonClass = KTBOPPolygon::kKept;
        };
        for (auto [region, keep] : {std::pair{overSame, keepSame}, std::pair{overOpposite, keepOpposite}}) {
            if (!keep) {
                continue;
            }
            pieces.clear();
            ClipToRegion(*q, region, frame, pieces);
            for (KTBOPPolygon* piece : pieces) {
                file(piece);
            }
        }
        pieces.clear();
        ClipToRegion(*q, away, frame, pieces);
        for (KTBOPPolygon* piece : pieces) {
            if (onward(piece) == 2) {
                file(piece);
            } else {
                delete piece;
            }
        }
        q->polygonClass = KTBOPPolygon::kClipped;
    }
    q->FreeSavedPoints();
    for (KTClipPolygon* p : {same, opposite, own, overSame, outsideSame, overOpposite, away}) {
        KTDeletePolygon(p);
    }
    return result == -2 ? onward(q) : result;
}

int32_t KTBOPTree::ClassifyPolygon(KTBOPTreeNode* node, KTBOPPolygon* q) {
    if (node == nullptr) {
        return -1;
    }
    if (node->polygons.empty()) {
        return operation == 1 ? 2 : 1;
    }
    const KTBOPPolygon& splitter = *node->polygons.front();
    const int32_t c = q->Classify(splitter);
    if (c == 0) {
        return ClipCoplanarGroup(node, q);
    }
    if (c == 1 || c == 2) {
        KTBOPTreeNode* child = c == 1 ? node->back : node->front;
        if (child != nullptr) {
            const int32_t r = ClassifyPolygon(child, q);
            if (r != -1) {
                return r;
            }
        }
        return c;
    }
    KTBOPPolygon* back = nullptr;
    KTBOPPolygon* front = nullptr;
    q->Split(back, front, splitter.Plane());
    if (back == nullptr && front == nullptr) {
        return 4;
    }
    int32_t b = -1;
    if (back != nullptr) {
        b = node->back != nullptr ? ClassifyPolygon(node->back, back) : 1;
    }
    int32_t f = -1;
    if (front != nullptr) {
        f = node->front != nullptr ? ClassifyPolygon(node->front, front) : 2;
    }
    if (b == f) {
        delete back;
        delete front;
        return b;
    }
    if (f == 2) {
        q->AddToRoot(front);
        front->polygonClass = KTBOPPolygon::kKept;
    } else {
        delete front;
    }
    if (b == 2) {
        q->AddToRoot(back);
        back->polygonClass = KTBOPPolygon::kKept;
    } else {
        delete back;
    }
    return 6;
}
