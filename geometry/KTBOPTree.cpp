#include "geometry/KTBOPTree.h"

#include "geometry/KTBOPPolygon.h"
#include "geometry/KTBOPPolygonSet.h"

#include <algorithm>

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

// Where a polygon lying in a node's plane goes. Over the node's faces, a face of the other operand
// in the same plane keeps one copy of the surface under union and intersection when the two face
// the same way, and none when they face opposite ways; a difference keeps none of faces facing the
// same way and the minuend's copy of faces facing opposite ways. The copy kept is the first
// operand's: it is sent to the front (kept at a leaf), every other one to the back. Facing is judged
// on the operands as given, before a difference turns its subtrahend over. Away from the node's
// faces both sides of the plane agree, so the subtree decides those parts either way.
int32_t KTBOPTree::CoplanarSide(const KTBOPPolygon& splitter, const KTBOPPolygon& q) const {
    const KTPlaneEquation& a = splitter.Plane();
    const KTPlaneEquation& b = q.Plane();
    bool sameFacing = a.a * b.a + a.b * b.b + a.c * b.c > 0;
    if (q.set != nullptr && set != nullptr && q.set->reversed != set->reversed) {
        sameFacing = !sameFacing;
    }
    const bool keep = classifyingFirst && (operation == 0 || operation == 1 ? sameFacing : !sameFacing);
    return keep ? 2 : 1;
}

int32_t KTBOPTree::ClassifyPolygon(KTBOPTreeNode* node, KTBOPPolygon* q) {
    if (node == nullptr) {
        return -1;
    }
    if (node->polygons.empty()) {
        return operation == 1 ? 2 : 1;
    }
    const KTBOPPolygon& splitter = *node->polygons.front();
    int32_t c = q->Classify(splitter);
    if (c == 0) {
        c = CoplanarSide(splitter, *q);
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
