/*
 * Turns a list of rotation keys into the rotation at a given time. BracketIndexes picks the keys
 * on either side of the time, and Evaluate blends them directly or along a spline through the
 * logarithms of the turns between neighbours. EvaluateScalar runs the same kind of spline over the
 * S values alone. Both compare the result with what the caller's variable held, so that variable
 * must be set before the call.
 */
#include "scene/CRotationKeyFrameList.h"

#include <cmath>

#include "scene/CKochanekSplineSegment.h"
#include "scene/CRotationKeyFrame.h"

namespace {

constexpr double kChangeTolerance = 1e-5;

CQuaternion Normalized(CQuaternion q) {
    q.Normalize();
    return q;
}

// Log(Inverse(from) x to): the half-angle and unit axis of the turn from one key to the next.
CQuaternion RelativeLog(const CQuaternion& from, const CQuaternion& to) {
    return CQuaternion::Multiply(from.Inverse(), to).Log();
}

// Compares component by component, without the multiplier. The quaternions q and -q describe the
// same turn but count as moved.
bool RotationMoved(const CQuaternion& a, const CQuaternion& b) {
    return std::fabs(a.S - b.S) > kChangeTolerance || std::fabs(a.V.x - b.V.x) > kChangeTolerance ||
           std::fabs(a.V.y - b.V.y) > kChangeTolerance || std::fabs(a.V.z - b.V.z) > kChangeTolerance;
}

} // namespace

CRotationKeyFrameList::~CRotationKeyFrameList() = default;

// The static casts from KTKeyFrame in this file rely on the list holding keys of this class.
const KTRuntimeClass* CRotationKeyFrameList::GetKeyClass() const {
    return KT_RUNTIME_CLASS(CRotationKeyFrame);
}

CRotationKeyFrame* CRotationKeyFrameList::GetRotationKey(int index) const {
    return static_cast<CRotationKeyFrame*>(GetKey(index));
}

bool CRotationKeyFrameList::Evaluate(double t, void* value) {
    int a, b;
    if (!BracketIndexes(float(t), a, b))
        return false;
    CQuaternion& out = *static_cast<CQuaternion*>(value);
    const std::vector<KTKeyFrame*>& keys = Keys();
    const int last = int(keys.size()) - 1;
    // The names swap here: index b is the earlier key (k1) and index a the later one (k2).
    const CRotationKeyFrame* k1 = static_cast<const CRotationKeyFrame*>(keys[size_t(b)]);
    const CRotationKeyFrame* k2 = static_cast<const CRotationKeyFrame*>(keys[size_t(a)]);
    CQuaternion result;
    if (k1 == k2) {
        result = Normalized(k1->Rotation());
    } else {
        // The gap runs from the end of k1 to the start of k2: with 10 and 20, t = 12.5 gives u =
        // 0.25. Equal keys were handled above.
        const double u = (t - k1->GetEndTime()) / (k2->GetStartTime() - k1->GetEndTime());
        const double e = k1->EaseParameter(u, *k2);
        if (k1->IsConstantSpeed()) {
            result = k1->Rotation().Interpolate(k2->Rotation(), e);
        } else {
            // Stands in for the missing neighbour when k1 is the first key or k2 the last.
            const CQuaternion zero(0.0, 0.0, 0.0, 0.0);
            const CQuaternion l0 =
                b > 0 ? RelativeLog(static_cast<const CRotationKeyFrame*>(keys[size_t(b - 1)])->Rotation(),
                                    k1->Rotation())
                      : zero;
            const CQuaternion l1 = RelativeLog(k1->Rotation(), k2->Rotation());
            const CQuaternion l3 =
                a < last ? RelativeLog(k2->Rotation(),
                                       static_cast<const CRotationKeyFrame*>(keys[size_t(a + 1)])->Rotation())
                         : zero;
            double w1[4], w2[4];
            k1->GetSplineWeights(w1);
            k2->GetSplineWeights(w2);
            CKochanekSplineSegment segment;
            segment.Init(w1[0], w1[1], w2[2], w2[3]);
            segment.SetGeometry4(l0, l1, l1, l3);
            const CKochanekSplineSegment::Point r = segment.Evaluate(e);
            // The spline bends the axis through the neighbours' axes; the angle grows linearly.
            CVector axis(r[1], r[2], r[3]);
            axis.Normalize();
            // l1.S is the half-angle of the whole turn. For a turn of 90 degrees it is 45 degrees,
            // so e = 0.5 gives 22.5, which is a turn of 45 degrees.
            const double angle = e * l1.S;
            const CQuaternion turn = CQuaternion(angle, axis.x, axis.y, axis.z).Exp();
            // The turn is the right-hand factor because RelativeLog took Inverse(k1) x k2: k1
            // times that full turn gives k2 again.
            result = Normalized(CQuaternion::Multiply(k1->Rotation(), turn));
        }
    }
    const bool changed = RotationMoved(result, out);
    out = result;
    return changed;
}

bool CRotationKeyFrameList::EvaluateScalar(double t, double& value) {
    int a, b;
    if (!BracketIndexes(float(t), a, b))
        return false;
    const std::vector<KTKeyFrame*>& keys = Keys();
    const int last = int(keys.size()) - 1;
    auto scalar = [&](int i) { return static_cast<const CRotationKeyFrame*>(keys[size_t(i)])->Rotation().S; };
    const KTKeyFrame* k1 = keys[size_t(b)];
    const KTKeyFrame* k2 = keys[size_t(a)];
    double result;
    if (k1 == k2) {
        result = scalar(b);
    } else {
        const double u = (t - k1->GetEndTime()) / (k2->GetStartTime() - k1->GetEndTime());
        double w1[4], w2[4];
        k1->GetSplineWeights(w1);
        k2->GetSplineWeights(w2);
        CKochanekSplineSegment segment;
        segment.Init(w1[0], w1[1], w2[2], w2[3]);
        // At either end of the list the end key's S is used twice. Between keys 0 and 1 of three
        // the points are S0, S0, S1, S2.
        segment.SetGeometry1(scalar(b > 0 ? b - 1 : b), scalar(b), scalar(a), scalar(a < last ? a + 1 : a));
        result = (k1->IsConstantSpeed() ? segment.EvaluateAtChange1(u) : segment.Evaluate(u))[0];
    }
    const bool changed = std::fabs(result - value) > kChangeTolerance;
    value = result;
    return changed;
}

void CRotationKeyFrameList::PreMultiplyAll(const CQuaternion& q) {
    // Loops over a copy of the pointers, since SetValue notifies listeners while the loop runs.
    // Each key leaves its own undo record.
    std::vector<KTKeyFrame*> keys = Keys();
    for (KTKeyFrame* key : keys) {
        CRotationKeyFrame* rotationKey = static_cast<CRotationKeyFrame*>(key);
        rotationKey->SetValue(CQuaternion::Multiply(rotationKey->Rotation(), q));
    }
}
