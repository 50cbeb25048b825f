/*
 * Holds a bezier path's points at a given time and blends such shapes into a caller's point list.
 * Each key makes its own reference-counted list, which it fills by copying or loading and releases
 * on destruction. The key list finds the keys on either side of a time, interpolates their points
 * pair by pair with the earlier key's easing, and uses the same blend to fill a new key.
 */
#include "scene/CBezierKeyFrame.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

KT_IMPLEMENT_SERIAL(CBezierKeyFrame, KTKeyFrame, KT_VERSIONABLE_SCHEMA | 1)

namespace {

// The returned list carries one reference for the key, which the destructor gives back with
// Release. The suppressor covers construction and EnableUndo, so setting up a shape records
// nothing.
CBezierControlPointList* NewShape() {
    KTUndoSuppressor suppress;
    CBezierControlPointList* shape = new CBezierControlPointList(10);
    shape->EnableUndo();
    shape->AddRef();
    return shape;
}

} // namespace

CBezierKeyFrame::CBezierKeyFrame() : m_shape(NewShape()) {}

CBezierKeyFrame::CBezierKeyFrame(const CBezierKeyFrame& other)
    : KTKeyFrame(other), m_shape(NewShape()), m_reserved(other.m_reserved) {
    KTUndoSuppressor suppress;
    *m_shape = *other.m_shape;
}

CBezierKeyFrame& CBezierKeyFrame::operator=(const CBezierKeyFrame& other) {
    if (this != &other) {
        KTKeyFrame::operator=(other);
        *m_shape = *other.m_shape;
        m_reserved = other.m_reserved;
    }
    return *this;
}

CBezierKeyFrame::~CBezierKeyFrame() {
    KTUndoSuppressor suppress;
    m_shape->RemoveAllAndFree(false);
    m_shape->Release();
}

KTKeyFrame* CBezierKeyFrame::Clone() const {
    return KTNewManagedCopy(*this);
}

void CBezierKeyFrame::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1);
        KTKeyFrame::Serialize(ar);
        m_shape->Serialize(ar);
        ar << m_reserved;
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    KTKeyFrame::Serialize(ar);
    {
        // Points already held are dropped before the archive's are read, and their removal stays
        // out of undo.
        KTUndoSuppressor suppress;
        m_shape->RemoveAllAndFree(false);
    }
    m_shape->Serialize(ar);
    ar >> m_reserved;
}

CBezierKeyFrameList::~CBezierKeyFrameList() = default;

const KTRuntimeClass* CBezierKeyFrameList::GetKeyClass() const {
    return KT_RUNTIME_CLASS(CBezierKeyFrame);
}

bool CBezierKeyFrameList::Evaluate(double t, void* value) {
    CBezierControlPointList* out = static_cast<CBezierControlPointList*>(value);
    int a, b;
    if (!out || !BracketIndexes(float(t), a, b))
        return false;
    const std::vector<KTKeyFrame*>& keys = Keys();
    const CBezierKeyFrame* before = static_cast<const CBezierKeyFrame*>(keys[size_t(b)]);
    const CBezierKeyFrame* after = static_cast<const CBezierKeyFrame*>(keys[size_t(a)]);
    bool changed = false;
    KTPosition o = out->GetHeadPosition(), p = before->GetShape()->GetHeadPosition();
    if (before == after) {
        while (o && p) {
            CBezierControlPoint* target = out->GetNextPoint(o);
            // The |= does not short-circuit, so later points are still copied once one has
            // changed.
            changed |= target->CopyGeometryFrom(*before->GetShape()->GetNextPoint(p));
        }
        return changed;
    }
    // The blend covers only the gap between the holds: with before ending at 2 and after starting
    // at 6, t = 3 gives u = 0.25.
    const double u = (t - before->GetEndTime()) / (after->GetStartTime() - before->GetEndTime());
    const double e = before->EaseParameter(u, *after);
    KTPosition q = after->GetShape()->GetHeadPosition();
    while (o && p && q) {
        CBezierControlPoint* target = out->GetNextPoint(o);
        const CBezierControlPoint* from = before->GetShape()->GetNextPoint(p);
        const CBezierControlPoint* to = after->GetShape()->GetNextPoint(q);
        changed |= target->Interpolate(*from, *to, e);
    }
    return changed;
}

KTKeyFrame* CBezierKeyFrameList::NewKeyAt(double t) {
    int a, b;
    if (!BracketIndexes(float(t), a, b))
        return nullptr;
    // The clone has a shape of its own, so Evaluate can write into it without disturbing the key
    // it came from.
    CBezierKeyFrame* key = static_cast<CBezierKeyFrame*>(Keys()[size_t(b)]->Clone());
    key->SetEaseIn(0.0);
    key->SetEaseOut(0.0);
    key->SetTimes(t);
    Evaluate(t, key->GetShape());
    return key;
}
