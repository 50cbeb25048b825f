/*
 * Turns a time into a vector by finding the two keys around it and blending their values.
 * BracketIndexes supplies the two indexes and EaseParameter of the earlier key reshapes the
 * covered fraction of the gap; the vector list then blends in a straight line, while the
 * translation list first rebuilds positions from the stored offsets and runs a spline through
 * them. When BracketIndexes finds nothing, the caller's vector stays untouched.
 */
#include "scene/CVectorKeyFrameList.h"

#include "scene/CKochanekSplineSegment.h"
#include "scene/CVectorKeyFrame.h"

CVectorKeyFrameList::~CVectorKeyFrameList() = default;

const KTRuntimeClass* CVectorKeyFrameList::GetKeyClass() const {
    return KT_RUNTIME_CLASS(CVectorKeyFrame);
}

CVectorKeyFrame* CVectorKeyFrameList::GetVectorKey(int index) const {
    return static_cast<CVectorKeyFrame*>(GetKey(index));
}

bool CVectorKeyFrameList::Evaluate(double t, void* value) {
    int a, b;
    if (!BracketIndexes(float(t), a, b))
        return false;
    CVector& out = *static_cast<CVector*>(value);
    const std::vector<KTKeyFrame*>& keys = Keys();
    // Index b is the key before t and a the key after it; both are the same key when there is
    // nothing to blend.
    const CVectorKeyFrame* before = static_cast<const CVectorKeyFrame*>(keys[size_t(b)]);
    const CVectorKeyFrame* after = static_cast<const CVectorKeyFrame*>(keys[size_t(a)]);
    CVector result = before->GetValue();
    if (before != after) {
        // The fraction runs from the end of one key to the start of the next: with an end at 10, a
        // start at 20 and t = 12.5, u is 0.25.
        const double u = (t - before->GetEndTime()) / (after->GetStartTime() - before->GetEndTime());
        const double e = before->EaseParameter(u, *after);
        result = before->GetValue() + e * (after->GetValue() - before->GetValue());
    }
    const bool changed = result.DiffersFrom(out);
    out = result;
    return changed;
}

void CVectorKeyFrameList::OffsetValues(const CVector& d) {
    // The loop runs over a copy of the pointer list, because SetValue notifies and must not
    // disturb the iteration.
    std::vector<KTKeyFrame*> keys = Keys();
    for (KTKeyFrame* key : keys) {
        CVectorKeyFrame* vectorKey = static_cast<CVectorKeyFrame*>(key);
        vectorKey->SetValue(vectorKey->GetValue() + d);
    }
}

void CVectorKeyFrameList::MultiplyValues(double factor) {
    std::vector<KTKeyFrame*> keys = Keys();
    for (KTKeyFrame* key : keys) {
        CVectorKeyFrame* vectorKey = static_cast<CVectorKeyFrame*>(key);
        vectorKey->SetValue(vectorKey->GetValue() * factor);
    }
}

CTranslationKeyFrameList::~CTranslationKeyFrameList() = default;

bool CTranslationKeyFrameList::Evaluate(double t, void* value) {
    int a, b;
    if (!BracketIndexes(float(t), a, b))
        return false;
    CVector& out = *static_cast<CVector*>(value);
    const std::vector<KTKeyFrame*>& keys = Keys();
    const int last = int(keys.size()) - 1;
    const CVectorKeyFrame* first = static_cast<const CVectorKeyFrame*>(keys.front());
    const CVector origin = first->GetValue();
    // Every key after the first holds an offset from the first key's value.
    auto position = [&](int i) {
        const CVectorKeyFrame* key = static_cast<const CVectorKeyFrame*>(keys[size_t(i)]);
        return key == first ? key->GetValue() : key->GetValue() + origin;
    };
    const KTKeyFrame* k1 = keys[size_t(b)];
    const KTKeyFrame* k2 = keys[size_t(a)];
    CVector result;
    if (k1 == k2) {
        result = position(b);
    } else {
        const double u = (t - k1->GetEndTime()) / (k2->GetStartTime() - k1->GetEndTime());
        const double e = k1->EaseParameter(u, *k2);
        // At either end of the list the missing neighbour is replaced by the end key itself: with
        // four keys, b = 0 and a = 1 give i0 = 0 and i3 = 2.
        const int i0 = b > 0 ? b - 1 : b;
        const int i3 = a < last ? a + 1 : a;
        double w1[4], w2[4];
        k1->GetSplineWeights(w1);
        k2->GetSplineWeights(w2);
        CKochanekSplineSegment segment;
        // The first two weights come from the key being left, the last two from the key being
        // reached.
        segment.Init(w1[0], w1[1], w2[2], w2[3]);
        segment.SetGeometry3(position(i0), position(b), position(a), position(i3));
        const CKochanekSplineSegment::Point p =
            k1->IsConstantSpeed() ? segment.EvaluateAtLength(e) : segment.Evaluate(e);
        result = CVector(p[0], p[1], p[2]);
    }
    const bool changed = result.DiffersFrom(out);
    out = result;
    return changed;
}

KTKeyFrame* CTranslationKeyFrameList::CreateKeyAt(KTKeyFrame* keyTemplate, double t) {
    // Written as a negated test so that a NaN time is refused too.
    if (!keyTemplate || !(t > 0.0))
        return nullptr;
    // Settled before the base call, which may change which key is first.
    const bool fromFirst = GetCount() > 0 && keyTemplate == GetFirstKey();
    KTKeyFrame* key = CKeyFrameList::CreateKeyAt(keyTemplate, t);
    if (fromFirst && key->IsKindOf(KT_RUNTIME_CLASS(CVectorKeyFrame)))
        static_cast<CVectorKeyFrame*>(key)->SetValue(CVector(0.0, 0.0, 0.0));
    return key;
}
