/*
 * Animates a scene: for a given time it turns the key tracks of each node into a matrix and writes
 * it to the scene object. Prepare has to come first; it links key nodes to their parents, keeps
 * each object's matrix as its base and sets ready, without which TKeyFrame::Evaluate only stores
 * the time and clears the change bits. Evaluate then works from the root nodes down, writes the
 * matrices that differ and answers bits for what changed. KeyFrameCommand gives the scene access
 * to this through its notify pointer. The frame owns the key and parameter nodes, and those own
 * their tracks.
 */
#include "import/framework/TKeyFrame.h"

#include "import/framework/CAMERA3D.h"
#include "import/framework/MatrixRoutines.h"
#include "import/framework/TSCENE3D.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

namespace {

MATRIX3D NodeMatrix(e3_NODE* node) {
    MATRIX3D m;
    node->GetMatrix(&m.m[0][0]);
    return m;
}

// An exact comparison of bytes, without tolerance. Values that are equal but stored differently,
// such as 0.0 and -0.0, count as a change and cost one more write.
bool SameMatrix(const MATRIX3D& a, const MATRIX3D& b) {
    return std::memcmp(&a.m[0][0], &b.m[0][0], sizeof a.m) == 0;
}

// Null means either no parent or no node data; both make the node look like a root.
e3_NODE* ParentOf(e3_NODE* node) {
    NODEDATA3D* d = NodeDataOf(static_cast<e3_GENERIC*>(node));
    return d ? d->parent : nullptr;
}

int16_t KindOf(e3_GENERIC* node) {
    NODEDATA3D* d = NodeDataOf(node);
    return d ? d->nodeType : 0;
}

// Any camera gives 4; the scene's current camera gives 12, which is 4 and 8 together.
int32_t CameraBits(TSCENE3D* scene, e3_GENERIC* camera) {
    return scene && static_cast<e3_GENERIC*>(scene->currentCamera) == camera ? 12 : 4;
}

} // namespace

// ---- key nodes

TKeyNode::TKeyNode(TKeyFrame* owner, e3_NODE* node) : keyFrame(owner), object(node) {}

// Only the list of children goes here, not the child key nodes. Release takes those along one by
// one, and ~TKeyFrame deletes them through its own list.
TKeyNode::~TKeyNode() {
    delete children;
    delete extraMatrix;
    delete rotationTrack;
    delete scaleTrack;
    delete positionTrack;
    delete morphTrack;
}

// Takes the whole subtree along and ends by deleting this node, so neither it nor a pointer to one
// of its descendants may be used afterwards.
void TKeyNode::Release() noexcept {
    if (parentNode && parentNode->children)
        parentNode->children->Remove(this);
    while (children && children->count > 0) {
        // The child's own Release removes it from this list through its parentNode, which is what
        // makes the count fall and the loop end. Going from the end leaves the positions of the
        // others alone.
        auto* child = static_cast<TKeyNode*>(children->At(children->count - 1));
        child->Release();
    }
    if (keyFrame)
        keyFrame->nodes.Remove(this);
    delete this;
}

int32_t TKeyNode::SetPivot(const VECTOR3D* p) noexcept {
    if (!p)
        return 0;
    pivot = *p;
    return 1;
}

int32_t TKeyNode::GetPivot(VECTOR3D* out) noexcept {
    if (!out)
        return 0;
    *out = pivot;
    return 1;
}

int32_t TKeyNode::SetStaticMatrix(const MATRIX3D* m) noexcept {
    if (!m)
        return 0;
    staticMatrix = *m;
    nodeFlags |= kStaticSet;
    return 1;
}

// Without a static matrix the caller still receives the identity, along with the answer 0. Prepare
// relies on this and decomposes the matrix without looking at the answer.
int32_t TKeyNode::GetStaticMatrix(MATRIX3D* out) noexcept {
    if (out) {
        if (nodeFlags & kStaticSet)
            *out = staticMatrix;
        else
            MatrixIdentity(*out);
    }
    return (nodeFlags & kStaticSet) ? 1 : 0;
}

// Maps type 1 to position, 2 to rotation, 3 to scale and 4 to morph. The calls that ask for a key
// by time pass make as true; counting, indexing and flag calls pass false, so a query leaves no
// empty track behind. Null means an unknown type, a missing track or no memory.
TTrack* TKeyNode::Track(int32_t type, bool make) {
    TTrack** slot = nullptr;
    int32_t kind = 0;
    switch (type) {
    case 1:
        slot = &positionTrack;
        kind = TTrack::kPosition;
        break;
    case 2:
        slot = &rotationTrack;
        kind = TTrack::kRotation;
        break;
    case 3:
        slot = &scaleTrack;
        kind = TTrack::kScale;
        break;
    case 4:
        slot = &morphTrack;
        kind = TTrack::kMorph;
        break;
    default:
        return nullptr;
    }
    if (!*slot && make) {
        *slot = new (std::nothrow) TTrack(kind);
        if (*slot) {
            (*slot)->ownerNode = this;
            // The cast gives null when the node's object is not a TOBJ3D.
            if (kind == TTrack::kMorph)
                (*slot)->morphTarget = dynamic_cast<TOBJ3D*>(static_cast<e3_GENERIC*>(object));
        }
    }
    return *slot;
}

// The cast goes down to TRotKey and from there to the interface, so the compiler can adjust the
// pointer between the two bases. The three getters that follow work the same way.
e3_ROTATIONKEY* TKeyNode::GetRotationKey(float time) noexcept {
    TTrack* t = Track(2, true);
    return t ? static_cast<e3_ROTATIONKEY*>(static_cast<TRotKey*>(t->GetKey(time))) : nullptr;
}

e3_POSITIONKEY* TKeyNode::GetPositionKey(float time) noexcept {
    TTrack* t = Track(1, true);
    return t ? static_cast<e3_POSITIONKEY*>(static_cast<TPosKey*>(t->GetKey(time))) : nullptr;
}

e3_SCALEKEY* TKeyNode::GetScaleKey(float time) noexcept {
    TTrack* t = Track(3, true);
    return t ? static_cast<e3_SCALEKEY*>(static_cast<TScaleKey*>(t->GetKey(time))) : nullptr;
}

e3_MORPHKEY* TKeyNode::GetMorphKey(float time) noexcept {
    TTrack* t = Track(4, true);
    return t ? static_cast<e3_MORPHKEY*>(static_cast<TMorphKey*>(t->GetKey(time))) : nullptr;
}

int32_t TKeyNode::GetKeyCount(int32_t type) noexcept {
    TTrack* t = Track(type, false);
    return t ? t->count : 0;
}

e3_KEY* TKeyNode::GetKeyAt(int32_t type, int32_t index) noexcept {
    TTrack* t = Track(type, false);
    if (!t || index < 0 || index >= t->count)
        return nullptr;
    return t->KeyAt(index);
}

// The answer tells whether the track exists, not whether a key went: index 5 in a track of 3 keys
// deletes nothing and still gives 1.
int32_t TKeyNode::DeleteKeyAt(int32_t type, int32_t index) noexcept {
    TTrack* t = Track(type, false);
    if (!t)
        return 0;
    if (index >= 0 && index < t->count)
        t->AtFree(index);
    return 1;
}

// Hands the value to the keys of all four tracks. The answer is about something else: it is 1 only
// when there is an extra matrix and it can be decomposed.
int32_t TKeyNode::Touch(intptr_t value) noexcept {
    for (TTrack* t : {rotationTrack, scaleTrack, positionTrack, morphTrack})
        for (int32_t i = 0; t && i < t->count; ++i)
            t->KeyAt(i)->Reserved0(value);
    if (!IsAnimated() || !extraMatrix)
        return 0;
    return DecomposeMatrix(*extraMatrix, nullptr, nullptr, nullptr, nullptr, nullptr) ? 1 : 0;
}

int32_t TKeyNode::SetTrackFlags(int32_t type, uint32_t flags) noexcept {
    TTrack* t = Track(type, false);
    if (!t)
        return 0;
    t->trackFlags = flags;
    return 1;
}

uint32_t TKeyNode::GetTrackFlags(int32_t type) noexcept {
    TTrack* t = Track(type, false);
    return t ? t->trackFlags : 0;
}

// An empty track does not count, but an extra matrix alone does. ComputeMatrices then leaves the
// static matrix aside.
int32_t TKeyNode::IsAnimated() noexcept {
    for (TTrack* t : {rotationTrack, scaleTrack, positionTrack, morphTrack})
        if (t && t->count > 0)
            return 1;
    return extraMatrix ? 1 : 0;
}

// r becomes the node's own matrix and q the part its descendants take over. Translation sits in
// row 3 and later steps are multiplied on the right, so the pivot shift acts first. With a pivot
// of (2, 0, 0), m[3][0] is -2 and a point at x = 2 lies at 0 before the tracks apply.
void TKeyNode::ComputeMatrices(float t, MATRIX3D& r, MATRIX3D& q) {
    if (IsAnimated()) {
        MatrixIdentity(r);
        r.m[3][0] = -double(pivot.x);
        r.m[3][1] = -double(pivot.y);
        r.m[3][2] = -double(pivot.z);
        // Only with client flag 0x10 do the descendants also take the pivot shift; otherwise q
        // starts as the identity and holds just the tracks and the extra matrix.
        if (clientFlags & 0x10)
            q = r;
        else
            MatrixIdentity(q);
        // Scale, rotation, position: the order is part of the result, because matrix products do
        // not commute.
        for (TTrack* track : {scaleTrack, rotationTrack, positionTrack})
            if (track)
                track->Evaluate(t, &r, &q);
        if (extraMatrix) {
            MatrixPostMultiply(r, *extraMatrix);
            MatrixPostMultiply(q, *extraMatrix);
        }
    } else if (nodeFlags & kStaticSet) {
        r = q = staticMatrix;
    } else {
        MatrixIdentity(r);
        MatrixIdentity(q);
    }
}

// Gives the node's own matrices at that time, without what its parents pass down, and leaves
// resultMatrix and the scene object alone.
int32_t TKeyNode::Evaluate(float time, MATRIX3D* result, MATRIX3D* propagated) noexcept {
    MATRIX3D r, q;
    ComputeMatrices(time, r, q);
    if (result)
        *result = r;
    if (propagated)
        *propagated = q;
    return 1;
}

// Null or an identity within 1e-20 removes the matrix instead of storing it, so IsAnimated depends
// on the keys alone again.
int32_t TKeyNode::SetExtraMatrix(const MATRIX3D* m) noexcept {
    if (!m || MatrixIsIdentity(*m, 1e-20)) {
        delete extraMatrix;
        extraMatrix = nullptr;
        return 1;
    }
    if (!extraMatrix)
        extraMatrix = new (std::nothrow) MATRIX3D;
    if (!extraMatrix)
        return 0;
    *extraMatrix = *m;
    return 1;
}

int32_t TKeyNode::GetExtraMatrix(MATRIX3D* out) noexcept {
    if (!extraMatrix)
        return 0;
    if (out)
        *out = *extraMatrix;
    return 1;
}

int32_t TKeyNode::SetClientFlags(uint32_t flags) noexcept {
    clientFlags = flags;
    return 1;
}

// ---- parameter nodes

TParamNode::TParamNode(TKeyFrame* owner, e3_GENERIC* node, int32_t code)
    : keyFrame(owner), target(node), propertyCode(code) {}

TParamNode::~TParamNode() {
    delete track;
}

void TParamNode::Release() noexcept {
    if (keyFrame && keyFrame->paramNodes)
        keyFrame->paramNodes->Remove(this);
    delete this;
}

e3_PARAMKEY* TParamNode::GetKey(float time) noexcept {
    if (!track) {
        track = new (std::nothrow) TTrack(TTrack::kParameter);
        if (!track)
            return nullptr;
        track->ownerParam = this;
        // Evaluate passes this track no matrices, so the target and the property code have to be
        // handed over when it is made.
        track->paramTarget = target;
        track->paramCode = propertyCode;
    }
    return static_cast<TParamKey*>(track->GetKey(time));
}

e3_PARAMKEY* TParamNode::GetKeyAt(int32_t index) noexcept {
    if (!track || index < 0 || index >= track->count)
        return nullptr;
    return static_cast<TParamKey*>(track->KeyAt(index));
}

int32_t TParamNode::DeleteKeyAt(int32_t index) noexcept {
    if (track && index >= 0 && index < track->count)
        track->AtFree(index);
    return 0;
}

int32_t TParamNode::SetTrackFlags(uint32_t flags) noexcept {
    if (!track)
        return 0;
    track->trackFlags = flags;
    return 1;
}

int32_t TParamNode::SetTolerance(float value) noexcept {
    tolerance = value;
    return 1;
}

int32_t TParamNode::Evaluate(float t) {
    if (!track)
        return 0;
    // Copied at each evaluation because SetTolerance may be called before the track exists or
    // change the value later.
    track->paramTolerance = tolerance;
    return track->Evaluate(t, nullptr, nullptr);
}

// ---- the key frame

TKeyFrame::TKeyFrame(TSCENE3D* owner) : scene(owner) {
    // KeyFrameCommand finds the frame through this pointer.
    if (scene)
        scene->keyFrame = this;
}

// Deletes the nodes directly and empties the list afterwards. Calling Release on them would take
// entries out of the list while the loop walks it.
TKeyFrame::~TKeyFrame() {
    for (int32_t i = 0; i < nodes.count; ++i)
        delete NodeAt(i);
    nodes.RemoveAll();
    if (paramNodes) {
        for (int32_t i = 0; i < paramNodes->count; ++i)
            delete static_cast<TParamNode*>(paramNodes->At(i));
        paramNodes->RemoveAll();
        delete paramNodes;
    }
}

void TKeyFrame::Release() noexcept {
    if (scene) {
        // Another frame may have taken this place in the scene since; its pointer must stay.
        if (scene->keyFrame == this)
            scene->keyFrame = nullptr;
        scene->notify = nullptr;
    }
    delete this;
}

e3_KEYNODE* TKeyFrame::FindNode(e3_NODE* node) noexcept {
    for (int32_t i = 0; node && i < nodes.count; ++i)
        if (NodeAt(i)->object == node)
            return NodeAt(i);
    return nullptr;
}

// A node made after Prepare is not marked kPrepared, so it needs another Prepare to get its base
// matrix and its parent link.
e3_KEYNODE* TKeyFrame::GetNode(e3_NODE* node) noexcept {
    if (!node)
        return nullptr;
    if (e3_KEYNODE* found = FindNode(node))
        return found;
    auto* made = new (std::nothrow) TKeyNode(this, node);
    if (!made)
        return nullptr;
    if (nodes.Insert(made) < 0) {
        delete made;
        return nullptr;
    }
    return made;
}

e3_KEYNODE* TKeyFrame::GetNodeAt(int32_t index) noexcept {
    return index >= 0 && index < nodes.count ? NodeAt(index) : nullptr;
}

int32_t TKeyFrame::SetLength(float value) noexcept {
    length = value;
    return 1;
}

int32_t TKeyFrame::SetFramesPerSecond(float rate) noexcept {
    framesPerSecond = rate;
    return 1;
}

int32_t TKeyFrame::SetStartTime(float time) noexcept {
    startTime = time;
    return 1;
}

e3_PARAMNODE* TKeyFrame::GetParamNode(e3_GENERIC* target, int32_t code) noexcept {
    if (!target)
        return nullptr;
    for (int32_t i = 0; paramNodes && i < paramNodes->count; ++i) {
        auto* p = static_cast<TParamNode*>(paramNodes->At(i));
        if (p->target == target && p->propertyCode == code)
            return p;
    }
    if (!paramNodes)
        paramNodes = new (std::nothrow) TCollection(10, 10);
    auto* made = paramNodes ? new (std::nothrow) TParamNode(this, target, code) : nullptr;
    // With no list, made is null too, so Insert is reached only when both exist. Deleting a null
    // pointer does nothing.
    if (!made || paramNodes->Insert(made) < 0) {
        delete made;
        return nullptr;
    }
    return made;
}

e3_PARAMNODE* TKeyFrame::GetParamNodeAt(int32_t index) noexcept {
    if (!paramNodes || index < 0 || index >= paramNodes->count)
        return nullptr;
    return static_cast<TParamNode*>(paramNodes->At(index));
}

// Looks only at the first and last key of each track, so keys must be ordered by time. Tracks from
// 0 to 10 and from 5 to 30 give 0 and 30. Parameter tracks are not counted, and without any key
// the outputs stay as they were.
int32_t TKeyFrame::GetTimeRange(float* first, float* last) noexcept {
    bool any = false;
    float lo = 0, hi = 0;
    for (int32_t i = 0; i < nodes.count; ++i) {
        TKeyNode* n = NodeAt(i);
        for (TTrack* t : {n->rotationTrack, n->scaleTrack, n->positionTrack, n->morphTrack}) {
            if (!t || t->count == 0)
                continue;
            const float a = t->KeyAt(0)->time, b = t->KeyAt(t->count - 1)->time;
            lo = any ? std::fmin(lo, a) : a;
            hi = any ? std::fmax(hi, b) : b;
            any = true;
        }
    }
    if (!any)
        return 0;
    if (first)
        *first = lo;
    if (last)
        *last = hi;
    return 1;
}

// A key node counts even when it has no keys yet, and so does one on any descendant.
int32_t TKeyFrame::IsObjectAnimated(e3_NODE* node) noexcept {
    if (!node)
        return 0;
    if (FindNode(node))
        return 1;
    if (!scene)
        return 0;
    // Descendants: a parent loop is cut after as many levels as the scene has nodes.
    struct Walk {
        TKeyFrame* frame;
        TSCENE3D* scene;
        int32_t depth;
        bool Below(e3_NODE* parent) {
            // The counter rises with each call and is not taken back, so it limits the nodes
            // visited in total. A scene of 5 nodes without a loop needs no more than 5 calls.
            if (++depth > scene->nodes->count)
                return false;
            for (int32_t i = 0; i < scene->nodes->count; ++i) {
                auto* item = static_cast<e3_NODE*>(static_cast<e3_GENERIC*>(scene->nodes->At(i)));
                if (ParentOf(item) == parent && item != parent && (frame->FindNode(item) || Below(item)))
                    return true;
            }
            return false;
        }
    } walk{this, scene, 0};
    return walk.Below(node) ? 1 : 0;
}

// Compares each object's position with the base matrix that Prepare stored. A second key in a
// position, scale or rotation track means real animation and answers 0 at once.
int32_t TKeyFrame::IsMovedUnanimated() noexcept {
    int32_t answer = 0;
    for (int32_t i = 0; i < nodes.count; ++i) {
        TKeyNode* n = NodeAt(i);
        for (TTrack* t : {n->positionTrack, n->scaleTrack, n->rotationTrack})
            if (t && t->count > 1)
                return 0;
        const MATRIX3D m = NodeMatrix(n->object);
        bool moved = false;
        // Row 3 holds the translation. A shift from 1.0 to 1.005 on one axis is ignored, one to
        // 1.02 counts.
        for (int c = 0; c < 3; ++c)
            moved = moved || std::fabs(m.m[3][c] - n->baseMatrix.m[3][c]) > 0.01;
        if (!moved)
            continue;
        answer = 1;
        if (n->rotationTrack && n->rotationTrack->count > 0) {
            auto* k = static_cast<TRotKey*>(n->rotationTrack->KeyAt(0));
            if (std::fabs(k->axisAngle.angle) > 0.01f)
                answer = 0;
        }
    }
    return answer;
}

int32_t TKeyFrame::RestoreBaseMatrices() noexcept {
    for (int32_t i = 0; i < nodes.count; ++i) {
        TKeyNode* n = NodeAt(i);
        if (!SameMatrix(NodeMatrix(n->object), n->baseMatrix)) {
            n->object->SetMatrix(&n->baseMatrix.m[0][0]);
            n->object->Update(4);
        }
    }
    // Set even when no matrix had to be written; command 15 answers this value.
    changed = 1;
    return 1;
}

// Flag 2 takes the time range from the keys, flag 4 fills in missing kinds of keys and flag 1
// makes nodes for objects further down. Flag 1 has to be handled before the linking below, so that
// the new nodes are linked as well. Linking and the time limits run whatever the flags are.
int32_t TKeyFrame::Prepare(int32_t flags) noexcept {
    if (!scene)
        return 0;
    scene->notify = KeyFrameCommand;
    if (flags & 2) {
        float first = 0, last = 0;
        if (GetTimeRange(&first, &last)) {
            startTime = first;
            // Keys from time 10 to 40 give a start of 10 and a length of 30.
            length = last - first;
        }
    }
    if (flags & 4) {
        for (int32_t i = 0; i < nodes.count; ++i) {
            TKeyNode* n = NodeAt(i);
            if (n->nodeFlags & TKeyNode::kPrepared)
                continue;
            const int32_t c = n->GetKeyCount(2), d = n->GetKeyCount(1), s = n->GetKeyCount(3);
            // Goes on only when some of the three kinds have keys and others have none, such as 3
            // rotation, 0 position and 2 scale keys. ComputeMatrices ignores the static matrix
            // once there are keys, so its position would be lost. A node without these keys still
            // uses the static matrix, and one with all three needs nothing.
            if (!((c > 0 && (d == 0 || s == 0)) || (c == 0 && (d > 0 || s > 0))))
                continue;
            MATRIX3D m;
            n->GetStaticMatrix(&m);
            VECTOR3D translation, angles, scale;
            if (!DecomposeMatrix(m, &translation, &angles, &scale, nullptr, nullptr))
                continue;
            // A part that equals its neutral value, 0 for position and angles or 1 for scale,
            // needs no key.
            if (d == 0 && translation.Differs(0, 0, 0))
                n->GetPositionKey(0)->SetValue(&translation);
            if (s == 0 && scale.Differs(1, 1, 1))
                n->GetScaleKey(0)->SetValue(&scale);
            if (c == 0 && angles.Differs(0, 0, 0))
                n->GetRotationKey(0)->SetEuler(&angles);
        }
    }
    if (flags & 1) {
        // Every object below a node's object gets a node of its own, down the tree; the list grows
        // while it is walked, so the new nodes are visited too.
        for (int32_t i = 0; i < nodes.count; ++i) {
            e3_NODE* parent = NodeAt(i)->object;
            for (int32_t j = 0; j < scene->objects->count; ++j) {
                auto* o = static_cast<e3_NODE*>(static_cast<e3_GENERIC*>(scene->objects->At(j)));
                if (o == parent || ParentOf(o) != parent || FindNode(o))
                    continue;
                auto* made = static_cast<TKeyNode*>(GetNode(o));
                if (made) {
                    MATRIX3D identity;
                    // Having no keys, the node takes this static matrix as its own and moves only
                    // by what PassDown brings from above.
                    made->SetStaticMatrix(&identity);
                }
            }
        }
    }
    for (int32_t i = 0; i < nodes.count; ++i) {
        TKeyNode* n = NodeAt(i);
        if (n->nodeFlags & TKeyNode::kPrepared)
            continue;
        // RestoreBaseMatrices returns to this matrix. The kPrepared check above keeps a later
        // Prepare from storing an animated pose as the base.
        n->baseMatrix = NodeMatrix(n->object);
        for (int32_t j = 0; j < nodes.count; ++j) {
            TKeyNode* c = NodeAt(j);
            if (c == n || ParentOf(c->object) != n->object || c->parentNode == n)
                continue;
            if (!n->children)
                n->children = new (std::nothrow) TCollection(10, 10);
            if (!n->children)
                continue;
            // Leaving the former parent's list first keeps the node in one list of children, so
            // PassDown does not reach it twice.
            if (c->parentNode && c->parentNode->children)
                c->parentNode->children->Remove(c);
            n->children->Insert(c);
            c->parentNode = n;
        }
    }
    for (int32_t i = 0; i < nodes.count; ++i)
        NodeAt(i)->nodeFlags |= TKeyNode::kPrepared;
    // With a start of 10 and a length of 30, a current time of 0 becomes 10 and one of 50 becomes
    // 40.
    if (currentTime < startTime)
        currentTime = startTime;
    if (currentTime > startTime + length)
        currentTime = startTime + length;
    ready = 1;
    return 1;
}

namespace {

// Every descendant takes the propagated matrix (without its translation where its position track
// asks for that), down the tree. depth stops a parent loop.
void PassDown(TKeyNode& node, const MATRIX3D& q, int32_t depth) {
    if (!node.children || depth <= 0)
        return;
    for (int32_t i = 0; i < node.children->count; ++i) {
        auto* c = static_cast<TKeyNode*>(node.children->At(i));
        // Each child gets its own copy, so clearing the translation for one does not affect its
        // siblings. The child's descendants do receive the cleared copy.
        MATRIX3D passed = q;
        if (c->positionTrack && (c->positionTrack->trackFlags & 0x700)) {
            passed.m[3][0] = passed.m[3][1] = passed.m[3][2] = 0.0;
        }
        c->nodeFlags |= TKeyNode::kEvaluated;
        // Multiplies onto what the child already holds, so its own matrix must have been computed
        // before.
        MatrixPostMultiply(c->resultMatrix, passed);
        PassDown(*c, passed, depth - 1);
    }
}

} // namespace

// Works in this order: children, then the node itself, then PassDown. In a chain A, B, C the node
// C first gets its own matrix, then B's propagated one during B's turn and at last A's, so the
// nearest parent acts first.
void TKeyFrame::ComputeNodeMatrices(TKeyNode& node, float t) {
    node.nodeFlags &= ~TKeyNode::kMorphed;
    if (node.morphTrack && node.morphTrack->Evaluate(t, nullptr, nullptr))
        node.nodeFlags |= TKeyNode::kMorphed;
    for (int32_t i = 0; node.children && i < node.children->count; ++i)
        ComputeNodeMatrices(*static_cast<TKeyNode*>(node.children->At(i)), t);
    MATRIX3D q;
    node.ComputeMatrices(t, node.resultMatrix, q);
    node.nodeFlags |= TKeyNode::kEvaluated;
    // No chain can be longer than the number of key nodes, so that number is enough as the depth
    // limit.
    PassDown(node, q, nodes.count);
}

int32_t TKeyFrame::Evaluate(float time) noexcept {
    currentTime = time;
    changed = 0;
    if (!ready || !scene)
        return 0;
    // Cleared first so that a node no root reaches, as in a parent loop, is skipped below instead
    // of being written with an old matrix.
    for (int32_t i = 0; i < nodes.count; ++i)
        NodeAt(i)->nodeFlags &= ~TKeyNode::kEvaluated;
    for (int32_t i = 0; i < nodes.count; ++i)
        if (!NodeAt(i)->parentNode)
            ComputeNodeMatrices(*NodeAt(i), time);
    // The bits are 1 for objects, 2 for lights, 4 for cameras, 8 for a morph or the current
    // camera, and 16 for materials. An object and the current camera moving together give 13.
    int32_t bits = 0;
    for (int32_t i = 0; i < nodes.count; ++i) {
        TKeyNode* n = NodeAt(i);
        if (n->nodeFlags & TKeyNode::kMorphed)
            bits |= 8;
        // An object that already has the result matrix is not written or updated and adds no bit
        // for moving.
        if (!(n->nodeFlags & TKeyNode::kEvaluated) || SameMatrix(NodeMatrix(n->object), n->resultMatrix))
            continue;
        n->object->SetMatrix(&n->resultMatrix.m[0][0]);
        auto* generic = static_cast<e3_GENERIC*>(n->object);
        NODEDATA3D* d = NodeDataOf(generic);
        // Lights and cameras aimed at this object need an update although their own matrix may be
        // unchanged. The flag saves both searches for objects that lack it.
        if (d && (d->flags & 0x20)) {
            for (int32_t j = 0; j < scene->lights->count; ++j) {
                auto* l = static_cast<LIGHT3D*>(static_cast<e3_GENERIC*>(scene->lights->At(j)));
                if (l->target == n->object) {
                    l->Update(4);
                    bits |= 2;
                }
            }
            for (int32_t j = 0; j < scene->cameras->count; ++j) {
                auto* c = static_cast<CAMERA3D*>(static_cast<e3_GENERIC*>(scene->cameras->At(j)));
                if (c->targetNode == n->object) {
                    c->Update(4);
                    bits |= CameraBits(scene, c);
                }
            }
        }
        switch (KindOf(generic)) {
        case kE3Object:
            n->object->Update(4);
            bits |= 1;
            break;
        case kE3Light:
            n->object->Update(4);
            bits |= 2;
            break;
        case kE3Camera:
            bits |= CameraBits(scene, generic);
            break;
        default:
            break;
        }
    }
    for (int32_t i = 0; paramNodes && i < paramNodes->count; ++i) {
        auto* p = static_cast<TParamNode*>(paramNodes->At(i));
        // An answer of 0 adds no bit and skips the update of the target.
        if (!p->Evaluate(time))
            continue;
        switch (KindOf(p->target)) {
        case kE3Object:
            bits |= 1;
            break;
        case kE3Material:
            bits |= 16;
            break;
        case kE3Light:
            p->target->Update(0);
            bits |= 2;
            break;
        case kE3Camera:
            bits |= CameraBits(scene, p->target);
            break;
        default:
            break;
        }
    }
    // Kept because command 2 answers 1 and not the bits; command 14 reads them afterwards.
    changed = bits;
    return bits;
}

// The meaning of the arguments depends on the code: p is read by 2 and 5 and written by 3, 4, 6
// and 20, and node carries a pointer as an integer. An unknown code or a scene without a key frame
// answers 0.
int32_t KeyFrameCommand(TSCENE3D* scene, int32_t code, intptr_t node, intptr_t value, float* p) {
    TKeyFrame* frame = scene ? scene->keyFrame : nullptr;
    if (!frame)
        return 0;
    auto* object = reinterpret_cast<e3_NODE*>(node);
    switch (code) {
    case 1:
        return frame->moduleVersion;
    case 2:
        if (!p)
            return 0;
        frame->Evaluate(*p);
        return 1;
    case 3:
    case 4:
    case 6:
    case 20:
        if (!p)
            return 0;
        *p = code == 3   ? frame->currentTime
             : code == 4 ? frame->length
             : code == 6 ? frame->framesPerSecond
                         : frame->startTime;
        return 1;
    case 5:
        if (p)
            frame->framesPerSecond = *p;
        return 0;
    case 13: {
        auto* n = static_cast<TKeyNode*>(frame->FindNode(object));
        if (!n)
            return 0;
        n->Touch(value);
        return 1;
    }
    case 14:
        return frame->changed;
    case 15:
        // Here node is only a switch: nonzero puts the base matrices back, zero evaluates at time
        // 0.
        if (node)
            frame->RestoreBaseMatrices();
        else
            frame->Evaluate(0);
        return frame->changed;
    case 17:
        if (e3_KEYNODE* n = frame->FindNode(object))
            n->Release();
        return 0;
    case 100:
        // The frame is deleted here and the scene's pointer cleared, so a later command finds no
        // frame and answers 0.
        frame->Release();
        return 0;
    default:
        return 0;
    }
}
