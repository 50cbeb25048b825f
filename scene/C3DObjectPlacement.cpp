// Placement, world queries, animation walks and bounds of C3DObject.

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/UndoManager.h"
#include "materials/CMaterial.h"
#include "render/CTraceState.h"
#include "scene/C3DObject.h"
#include "scene/C3DObjectInternal.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CCameraObject.h"
#include "scene/KTCameraSettings.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CKeyFrameList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CRay.h"
#include "scene/KTKeyFrame.h"

using namespace c3dobject;

namespace {
constexpr double kRadiansToDegrees = 57.29577951308232;
} // namespace

// --- Animation walks

void C3DObject::ClearAnimateMode() {
    // The mode goes to the base class, the transform and then down the whole subtree, so a single
    // call on the scene switches everything below it. ScaleAlongWorldAxes and
    // ReparentKeepingAnimation depend on that.
    CPreviewObject::ClearAnimateMode();
    transform->ClearAnimateMode();
    EachChild(children, [](C3DObject* child) { child->ClearAnimateMode(); });
}

void C3DObject::SetAnimateMode() {
    CPreviewObject::SetAnimateMode();
    transform->SetAnimateMode();
    EachChild(children, [](C3DObject* child) { child->SetAnimateMode(); });
}

void C3DObject::ClearMarked() {
    CPreviewObject::ClearMarked();
    transform->ClearMarked();
    EachChild(children, [](C3DObject* child) { child->ClearMarked(); });
}

void C3DObject::SetMarked() {
    CPreviewObject::SetMarked();
    transform->SetMarked();
    EachChild(children, [](C3DObject* child) { child->SetMarked(); });
}

void C3DObject::SetTime(double t) {
    // Times before the start are treated as 0, and the children receive the corrected value.
    if (t < 0.0)
        t = 0.0;
    CAnimatedObject::SetTime(t);
    transform->SetTime(GetTime());
    // A change found in the transform is noted on the object as well, so its own flags tell
    // whether evaluating altered its placement or its surfaces.
    if (transform->GetFlags() & kChangedByEvaluation)
        SetFlagBits(kChangedByEvaluation);
    if (EvaluateSurfaces(surfaces, t))
        SetFlagBits(kChangedByEvaluation);
    EachChild(children, [t](C3DObject* child) { child->SetTime(t); });
}

// Records the time through the subtree without evaluating transforms or surfaces, so the
// placements stay as they were. SetTime is the call that moves things.
void C3DObject::StoreTime(double t) {
    CAnimatedObject::SetTime(t);
    EachChild(children, [t](C3DObject* child) { child->StoreTime(t); });
}

// The second argument carries the parent's flags but is not used here. The queries below climb to
// the parent themselves.
void C3DObject::UpdateChangeState(double t, uint32_t) {
    ComputeChangeState(t);
    const uint32_t word = GetFlags();
    EachChild(children, [t, word](C3DObject* child) { child->UpdateChangeState(t, word); });
}

// This and the next three queries are true when the object or any ancestor has the flag, so a
// change in a parent counts for everything under it.
bool C3DObject::IsChangeBeginning() const {
    return (GetFlags() & kChangeBeginning) || (parent && parent->IsChangeBeginning());
}

bool C3DObject::IsChangeEnding() const {
    return (GetFlags() & kChangeEnding) || (parent && parent->IsChangeEnding());
}

bool C3DObject::IsUnchanged() const {
    return (GetFlags() & kUnchanged) || (parent && parent->IsUnchanged());
}

// Not the opposite of IsUnchanged: with kUnchanged on the object and kChanged on its parent, both
// queries are true.
bool C3DObject::IsChanged() const {
    return (GetFlags() & kChanged) || (parent && parent->IsChanged());
}

void C3DObject::ClearAnimation(bool withChildren) {
    ClearSurfaceAnimation(surfaces, withChildren);
    transform->ClearAnimation(withChildren);
    if (withChildren)
        EachChild(children, [](C3DObject* child) { child->ClearAnimation(true); });
}

// Collects the lists of this object alone. ConvertKeyTimeMode goes through the children itself; if
// they were included here, their keys would be converted more than once.
void C3DObject::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    transform->CollectKeyFrameLists(lists);
    CollectSurfaceKeyFrameLists(surfaces, lists);
}

// The latest end in the whole subtree: with 2 for the transform, 5 for the surfaces and 3.5 for a
// child the result is 5.
double C3DObject::GetAnimationEndTime() const {
    double end = std::max(transform->GetAnimationEndTime(), SurfaceAnimationEndTime(surfaces));
    EachChild(children, [&end](C3DObject* child) { end = std::max(end, child->GetAnimationEndTime()); });
    return end;
}

bool C3DObject::HasAnimation() const {
    if (SurfacesHaveAnimation(surfaces) || transform->HasAnimation())
        return true;
    bool animated = false;
    // Once one animated child has been found, the || keeps the remaining children from being
    // searched.
    EachChild(children, [&animated](C3DObject* child) { animated = animated || child->HasAnimation(); });
    return animated;
}

void C3DObject::ScaleKeyTimes(double factor) {
    transform->ScaleKeyTimes(factor);
    EachChild(children, [factor](C3DObject* child) { child->ScaleKeyTimes(factor); });
}

// Returns what the last child returned, or 1 without children, so the value says nothing about the
// children before it.
int C3DObject::TransformKeys(const CMatrix& m) {
    transform->TransformKeys(m);
    int result = 1;
    EachChild(children, [&](C3DObject* child) { result = child->TransformKeys(m); });
    return result;
}

// This level has no geometry of its own and scales its position keys. The result is the last
// child's, or 0 without children.
int C3DObject::ScaleGeometry(double factor) {
    transform->ScalePositionKeys(factor);
    int result = 0;
    EachChild(children, [&](C3DObject* child) { result = child->ScaleGeometry(factor); });
    return result;
}

int C3DObject::CopyTransformAnimation(const CTransform& source, int withRotation, double factor) {
    // The low byte of withRotation alone decides: 0x100 counts as no.
    transform->CopyAnimation(source, true, (withRotation & 0xFF) != 0, true, true, true, factor);
    // Evaluates at the object's present time, so that the copied keys show in its placement at
    // once.
    transform->SetTime(GetTime());
    return 1;
}

// Reaches the direct children and no deeper; this object's own transform is left alone. The result
// is the last child's, or 0 when there is none.
int C3DObject::CopyTransformAnimationToChildren(const CTransform& source, int withRotation, double factor) {
    int result = 0;
    EachChild(children, [&](C3DObject* child) {
        result = child->CopyTransformAnimation(source, withRotation, factor);
    });
    return result;
}

void C3DObject::ConvertKeyTimeMode(int value) {
    CKeyFrameListArray lists;
    CollectKeyFrameLists(lists);
    for (int i = 0; i < lists.GetSize(); ++i) {
        CKeyFrameList* list = lists.GetList(i);
        for (int k = 0; list && k < list->GetKeyCount(); ++k)
            list->GetKey(k)->ConvertTimeUnit();
    }
    EachChild(children, [value](C3DObject* child) { child->ConvertKeyTimeMode(value); });
}

bool C3DObject::HasMorphAnimation() const {
    bool morph = false;
    EachChild(children, [&morph](C3DObject* child) { morph = morph || child->HasMorphAnimation(); });
    return morph;
}

// Goes through the scene where there is one, so that parents and siblings stand at the same time
// as this object. Otherwise this subtree alone is evaluated.
void C3DObject::EvaluateTreeAt(double t) {
    if (C3DObject* scene = GetScene())
        scene->SetTime(t);
    else
        SetTime(t);
}

// --- Placement setters

int C3DObject::SetPosition(const CVector& point) {
    // The setters here share one pattern: change the transform, then call OnTransformChanged so
    // that the bounds follow. They return 1.
    transform->SetPosition(point);
    OnTransformChanged();
    return 1;
}

int C3DObject::MovePosition(const CVector& point) {
    transform->SetPivot(point);
    OnTransformChanged();
    return 1;
}

int C3DObject::SetRotation(const CQuaternion& rotation) {
    transform->SetRotation(rotation);
    OnTransformChanged();
    return 1;
}

int C3DObject::SetRotationQuaternion(const CQuaternion& rotation) {
    transform->SetRotationShiftingKeys(rotation);
    OnTransformChanged();
    return 1;
}

int C3DObject::SetScale(const CVector& scale) {
    transform->SetScale(scale);
    OnTransformChanged();
    return 1;
}

int C3DObject::MultiplyScale(const CVector& factors) {
    transform->MultiplyScale(factors);
    OnTransformChanged();
    return 1;
}

int C3DObject::SetFourthVector(const CVector& shear) {
    transform->SetShear(shear);
    OnTransformChanged();
    return 1;
}

int C3DObject::SetPathPosition(const CVector& point) {
    // A locked object is left where it is, yet the result is still 1, so a caller cannot tell from
    // it whether the object moved.
    if (IsLocked())
        return 1;
    transform->SetPathPosition(point);
    OnTransformChanged();
    return 1;
}

int C3DObject::OffsetPathPosition(const CVector& offset) {
    transform->OffsetPathPosition(offset);
    OnTransformChanged();
    return 1;
}

int C3DObject::RotateAboutAxis(double degrees, const CVector& axis) {
    transform->RotateAboutAxis(degrees, axis.x, axis.y, axis.z);
    OnTransformChanged();
    return 1;
}

int C3DObject::RotateAboutLocalAxis(double degrees, const CVector& axis) {
    CVector a = axis;
    a.Normalize();
    // CTransform::RotateAboutAxis is given its axis in the parent's frame, so the local axis is
    // first carried there by the object's own matrix.
    return RotateAboutAxis(degrees, transform->matrix.TransformVector(a));
}

int C3DObject::RotateAboutWorldAxis(double degrees, const CVector& axis) {
    CVector a = axis;
    a.Normalize();
    // For a parent chain that only rotates, the transposed matrix is the inverse, which takes the
    // world axis into the parent's frame. Under a parent turned 90 degrees about Z, world X lies
    // along the parent's Y axis.
    return RotateAboutAxis(degrees, GetWorldMatrix(false).TransformVectorTransposed(a));
}

int C3DObject::SetEulerRotation(const CVector& degrees) {
    transform->SetEulerRotation(degrees.x, degrees.y, degrees.z);
    OnTransformChanged();
    return 1;
}

int C3DObject::PreMultiplyRotation(const CQuaternion& rotation) {
    transform->PreMultiplyRotation(rotation);
    OnTransformChanged();
    return 1;
}

int C3DObject::SetQuaternionAndRotate(const CQuaternion& rotation, double degrees, const CVector& axis) {
    // The rotation has to come first: RotateAboutLocalAxis reads the axis through the transform's
    // matrix as this call leaves it.
    SetRotationQuaternion(rotation);
    return RotateAboutLocalAxis(degrees, axis);
}

int C3DObject::SetRoll(double angle) {
    transform->SetRoll(angle);
    OnTransformChanged();
    return 1;
}

void C3DObject::ResetTransform() {
    transform->Reset();
}

void C3DObject::StoreTransformDefaults() {
    transform->StoreDefaults();
}

void C3DObject::SetTransform(const CTransform& other) {
    *transform = other;
    // The other transform may have been evaluated at a different time, so the copy is evaluated
    // again at this object's time.
    transform->SetTime(GetTime());
}

int C3DObject::SetTransformFrom(const CTransform& other) {
    transform->SetFrom(other);
    return 1;
}

void C3DObject::SelectPathKeys(uint32_t packed) {
    // Two signed 16-bit numbers share the word, the first in the high half: 0x0002FFFF becomes 2
    // and -1.
    transform->SelectPathKey(int16_t(packed >> 16), int16_t(packed & 0xFFFF));
}

void C3DObject::InsertPositionKey(CVectorKeyFrame* key) {
    transform->AddPositionKey(key);
}

void C3DObject::InsertRotationKey(CRotationKeyFrame* key) {
    transform->AddRotationKey(key);
}

void C3DObject::InsertScaleKey(CVectorKeyFrame* key) {
    transform->AddScaleKey(key);
}

void C3DObject::InsertPathKey(CBezierTranslationKeyFrame* key) {
    transform->AddPathKey(key);
}

CVector C3DObject::GetPosition() const {
    return transform->position;
}

CVector C3DObject::GetPathPosition() const {
    return transform->pathPosition;
}

// The rebuild runs from this object downwards. The parent's bounds keep their old values until
// UpdateBounds is called on the parent.
void C3DObject::OnTransformChanged() {
    UpdateBounds();
}

// --- World queries

CMatrix C3DObject::GetWorldMatrix(bool includeSelf) const {
    CMatrix w;
    // Points are row vectors, so the object's own matrix stands first and each ancestor is
    // multiplied on the right. Without includeSelf the result is the parent's frame, and for a
    // root it is the identity.
    const C3DObject* at = includeSelf ? this : parent;
    for (; at; at = at->parent)
        w *= at->transform->matrix;
    return w;
}

void C3DObject::GetWorldTransform(CTransform& out, bool includeSelf, const C3DObject* reference) const {
    CMatrix forward, inverse;
    for (const C3DObject* at = includeSelf ? this : parent; at; at = at->parent) {
        forward *= at->transform->matrix;
        // The inverse of a product runs in the opposite order, so each ancestor's inverse goes on
        // the left while its matrix goes on the right. This builds the inverse without inverting
        // anything.
        inverse = at->transform->inverseMatrix * inverse;
    }
    if (reference && !(reference == this && includeSelf)) {
        CMatrix refForward, refInverse;
        for (const C3DObject* at = reference; at; at = at->parent) {
            refForward *= at->transform->matrix;
            refInverse = at->transform->inverseMatrix * refInverse;
        }
        // Goes up from the object to the world and down again into the reference's frame; the next
        // line is the same path backwards.
        forward = forward * refInverse;
        inverse = refForward * inverse;
    }
    // Just the two matrices of out are filled in. Its rotation, scale and position fields keep
    // what they held, so callers should read the matrices.
    out.matrix = forward;
    out.inverseMatrix = inverse;
}

CVector C3DObject::GetWorldOrigin() const {
    return GetWorldMatrix(true).TransformPoint(CVector());
}

CVector C3DObject::GetWorldPivot() const {
    // In path mode position is taken as the world point itself, with no parent matrix applied.
    // Otherwise it holds the negated local pivot: a position of (0, 0, -5) means a pivot at (0, 0,
    // 5) in the object's frame.
    if (transform->IsPathMode())
        return transform->position;
    return GetWorldMatrix(true).TransformPoint(-transform->position);
}

CVector C3DObject::GetWorldPathPoint() const {
    // Path points are in the parent's frame, so the object's own matrix is left out.
    return GetWorldMatrix(false).TransformPoint(transform->GetSelectedPathPoint());
}

CVector C3DObject::LocalToWorld(const CVector& point) const {
    return GetWorldMatrix(true).TransformPoint(point);
}

CQuaternion C3DObject::GetWorldRotation() const {
    CQuaternion rotation;
    CVector translation, scale, shear;
    // Taking the matrix apart removes scale and shear, which would otherwise distort the rotation
    // of a scaled object.
    GetWorldMatrix(true).Decompose(rotation, translation, scale, shear);
    return rotation;
}

// Turns a direction without moving or scaling it, so its length is kept. LocalToWorld is the one
// for points.
CVector C3DObject::RotateToWorld(const CVector& v) const {
    CMatrix m(GetWorldRotation());
    return m.TransformVector(v);
}

CVector C3DObject::RotateByOwnRotation(const CVector& v) const {
    CMatrix m(transform->rotation);
    return m.TransformVector(v);
}

CVector C3DObject::GetRotationAngles() const {
    CVector angles;
    transform->rotation.GetEulerAngles(angles.x, angles.y, angles.z);
    return angles;
}

CVector C3DObject::GetWorldRotationAngles() const {
    CVector angles;
    GetWorldRotation().GetEulerAngles(angles.x, angles.y, angles.z);
    return angles;
}

double C3DObject::GetWorldBoundingRadius() const {
    // bounds already includes the object's own transform, so only the parent chain is applied. A
    // radius of 2 under a parent scaled by (1, 3, 1) gives 6, the longest of the three axes.
    const double r = bounds.sphere.radius;
    const CMatrix p = GetWorldMatrix(false);
    double largest = 0.0;
    const CVector axes[3] = {CVector(r, 0, 0), CVector(0, r, 0), CVector(0, 0, r)};
    for (const CVector& a : axes)
        largest = std::max(largest, p.TransformVector(a).Length());
    return largest;
}

// --- World edits

void C3DObject::SetWorldPivot(const CVector& point) {
    if (transform->IsPathMode()) {
        transform->SetPosition(point);
    } else {
        CMatrix inverse = GetWorldMatrix(true);
        inverse.Invert();
        const CVector l = inverse.TransformPoint(point);
        // The local pivot is -position, so d is the old pivot minus the new one. With position.x =
        // -5 and the wanted point at local x = 8, d.x is -(8 - 5) = -3.
        const CVector d = -(l + transform->position);
        // The flag decides which part of the transform takes the move. ReparentKeepingAnimation
        // clears it for a while to get the second branch.
        if (objectFlags & kPivotMovesInside)
            transform->MovePivot(d);
        else
            transform->ShiftPathByLocalOffset(d);
    }
    OnTransformChanged();
}

void C3DObject::SetWorldOrigin(const CVector& point) {
    if (!IsLocked()) {
        CMatrix inverse = GetWorldMatrix(true);
        inverse.Invert();
        const CVector l = inverse.TransformPoint(point);
        // The local origin is at 0, so l is the offset still to go. It is turned and scaled into
        // the parent's frame and added to pathPosition: 3 along x, at scale 2 from 10, gives 16.
        const CVector r = transform->matrix.TransformVector(l) + transform->pathPosition;
        if (objectFlags & kOriginMovesAlone)
            transform->MoveOrigin(r);
        else
            transform->SetPathPosition(r);
    }
    // Runs for a locked object too: its place is unchanged, but the bounds are still rebuilt.
    OnTransformChanged();
}

void C3DObject::SetWorldPathPoint(const CVector& point) {
    if (!IsLocked()) {
        // The selected path point lies in the parent's frame, so the inverse is that of the
        // parent's matrix without the object's own.
        CMatrix inverse = GetWorldMatrix(false);
        inverse.Invert();
        transform->MoveSelectedPathPoint(inverse.TransformPoint(point));
    }
    OnTransformChanged();
}

void C3DObject::SnapPivotToWorldAxes(const CVector& mask) {
    CVector pivot = GetWorldPivot();
    // A component is set to 0 when the mask names it and it is not there already within 0.00001.
    // Pivot (3, 0.000001, 2) with mask (1, 1, 0) becomes (0, 0.000001, 2).
    if (mask.x != 0.0 && std::fabs(pivot.x) > 0.00001)
        pivot.x = 0.0;
    if (mask.y != 0.0 && std::fabs(pivot.y) > 0.00001)
        pivot.y = 0.0;
    if (mask.z != 0.0 && std::fabs(pivot.z) > 0.00001)
        pivot.z = 0.0;
    SetWorldPivot(pivot);
}

int C3DObject::CenterAtOrigin() {
    // Brings localBounds up to date before its centre is read. An object without children gives 0
    // here and is not moved.
    if (!UpdateBounds())
        return 0;
    transform->SetPivot(-localBounds.sphere.GetCenter());
    OnTransformChanged();
    return 1;
}

int C3DObject::AlignOrientationTo(const CTransform& target, const C3DObject* reference) {
    CTransform w1, p;
    // The parent's frame is read once, before the loop, because the turns below change this
    // object's own transform and not its parents.
    GetWorldTransform(p, false, reference);
    const CVector axes[2] = {CVector(0, 0, 1), CVector(0, 1, 0)};
    const CVector fallbacks[2] = {CVector(0, 1, 0), CVector(1, 0, 0)};
    // The first step brings Z onto the target's Z, the second Y onto its Y. Ordinarily the second
    // turn runs about the Z both now share and so leaves the first result in place.
    for (int step = 0; step < 2; ++step) {
        // Read again in each step, because the first turn has changed where the Y axis points.
        GetWorldTransform(w1, true, reference);
        const CVector a = w1.matrix.TransformVector(axes[step]);
        const CVector b = target.matrix.TransformVector(axes[step]);
        CVector axis;
        CVector::CrossProduct(a, b, axis);
        // Parallel axes give a cross product of length 0, which has no direction to normalize, so
        // a fixed axis is used instead.
        if (axis.Length() < 0.00001)
            axis = fallbacks[step];
        axis.Normalize();
        CVector an = a, bn = b;
        an.Normalize();
        bn.Normalize();
        // Rounding can push the product of two unit vectors slightly past 1, and acos would then
        // give NaN.
        const double d = std::clamp(an.Dot(bn), -1.0, 1.0);
        // The axis was found in the reference's frame, while the transform turns about an axis in
        // the parent's frame.
        const CVector parentAxis = p.inverseMatrix.TransformVector(axis);
        transform->RotateAboutAxis(std::acos(d) * kRadiansToDegrees, parentAxis.x, parentAxis.y,
                                   parentAxis.z);
    }
    OnTransformChanged();
    return 1;
}

int C3DObject::AlignOrientationToObject(const C3DObject* object, const C3DObject* reference) {
    // Both orientations are taken relative to the same reference, so they can be compared
    // directly.
    if (!object)
        return 0;
    CTransform target;
    object->GetWorldTransform(target, true, reference);
    return AlignOrientationTo(target, reference);
}

void C3DObject::ScaleAlongWorldAxes(const CVector& factors) {
    C3DObject* scene = GetScene();
    // The whole scene is moved to time 0 with animate mode off, so the parents' matrices belong to
    // the same time as the object's. Without a scene just this subtree is switched.
    C3DObject* owner = scene ? scene : this;
    const bool wasAnimating = owner->IsAnimateMode();
    const double t = GetTime();
    owner->ClearAnimateMode();
    owner->SetTime(0.0);
    // Noted before the change, because a new rotation, scale and shear would carry the origin and
    // the pivot to other places.
    const CVector origin = GetWorldOrigin(), pivot = GetWorldPivot();
    CMatrix s, parentInverse = GetWorldMatrix(false);
    s.SetScale(factors);
    parentInverse.Invert();
    // World matrix times scale is the wanted world placement, and the parent's inverse turns it
    // back into a local matrix.
    const CMatrix l = GetWorldMatrix(true) * s * parentInverse;
    CQuaternion rotation;
    CVector translation, scale, shear;
    // If the matrix cannot be taken apart, the object keeps its placement. Otherwise the origin
    // and pivot are set last, since their setters work through the matrix the three calls before
    // them produce.
    if (l.Decompose(rotation, translation, scale, shear)) {
        transform->SetRotation(rotation);
        transform->SetScale(scale);
        transform->SetShear(shear);
        SetWorldOrigin(origin);
        SetWorldPivot(pivot);
    }
    // The time goes back before the mode does, so that animate mode is off during this evaluation.
    owner->SetTime(t);
    if (wasAnimating)
        owner->SetAnimateMode();
}

void C3DObject::Mirror(int axis) {
    CMatrix m;
    if (axis == 0)
        m.m[0][0] = -1.0;
    else if (axis == 1 || axis == -1)
        m.m[1][1] = -1.0;
    else if (axis == 2)
        m.m[2][2] = -1.0;
    else
        return;
    TransformKeys(m);
}

C3DObject* C3DObject::MirrorCopy(int axis) {
    // The suppressor lives until the return, so it covers both the duplicating and the mirroring.
    KTUndoSuppressor suppress;
    C3DObject* copy = Duplicate();
    copy->Mirror(axis);
    return copy;
}

C3DObject* C3DObject::DuplicateOffset(int axis) {
    KTUndoSuppressor suppress;
    C3DObject* copy = Duplicate();
    // Uses the box from the last UpdateBounds, in the object's own frame. A box 4 wide along x
    // puts the copy's origin 4 further along world x for axis 0.
    const CVector size = localBounds.box.GetSize();
    CVector offset;
    if (axis == 0)
        offset.x = size.x;
    else if (axis == 1 || axis == -1)
        offset.y = size.y;
    else if (axis == 2)
        offset.z = size.z;
    copy->SetWorldOrigin(GetWorldOrigin() + offset);
    return copy;
}

// --- ReparentKeepingAnimation

KTPosition C3DObject::ReparentKeepingAnimation(C3DObject* newParent, KTPosition node, bool lightForm,
                                               bool useKeyTimes) {
    // Null is returned for a refusal, but also after a light move and for an object that had no
    // parent, so it does not by itself mean failure.
    if (!newParent || newParent == this)
        return nullptr;
    // A parent below the object would close a loop.
    if (!lightForm && !newParent->CanAdopt(this))
        return nullptr;

    std::vector<double> times;
    if (useKeyTimes) {
        CKeyFrameListArray lists;
        transform->CollectKeyFrameLists(lists);
        for (int i = 0; i < lists.GetSize(); ++i) {
            CKeyFrameList* list = lists.GetList(i);
            for (int k = 0; list && k < list->GetKeyCount(); ++k) {
                const double end = list->GetKey(k)->GetEndTime();
                // Each time is kept once, compared exactly: keys ending at 0, 1, 1 and 2 give
                // three samples.
                if (std::find(times.begin(), times.end(), end) == times.end())
                    times.push_back(end);
            }
        }
    }
    // Guarantees one sample, so an object without keys still keeps its placement at time 0.
    if (times.empty())
        times.push_back(0.0);

    // Taking the object out of its parent's list may release the last reference to it. This one
    // keeps it alive until the method ends.
    Hold hold(this);
    const double remembered = GetTime();
    C3DObject* scene = GetScene();
    bool wasAnimating = false;
    ReparentBatch* batch = s_reparentBatch;
    // In a batch the scene stands in animate mode at time 0 from its first move to its end.
    const bool batched = batch && scene && scene == batch->m_scene && !lightForm && !useKeyTimes;
    if (batched) {
        // The first move of the batch stores the scene's mode and time for the destructor to put
        // back. Later moves find the scene ready.
        if (!batch->m_started) {
            batch->m_started = true;
            batch->m_wasAnimating = scene->IsAnimateMode();
            batch->m_remembered = remembered;
            scene->SetAnimateMode();
            scene->SetTime(0.0);
        }
    } else if (scene) {
        // Outside a scene the object alone is switched: into animate mode when its keys are to be
        // rewritten time by time (as the scene's mode does for it), else out of it.
        wasAnimating = scene->IsAnimateMode();
        scene->SetAnimateMode();
    } else {
        wasAnimating = IsAnimateMode();
        if (useKeyTimes)
            SetAnimateMode();
        else
            ClearAnimateMode();
    }
    // Outside a scene the whole chain above the object is evaluated, so that its parents are placed
    // at the time too.
    auto evaluate = [&](double t) {
        // Nothing to do in a batch: the scene stands at time 0 already, and without key times 0 is
        // the one entry in times.
        if (batched)
            return;
        if (scene) {
            scene->SetTime(t);
            return;
        }
        C3DObject* top = this;
        while (top->parent)
            top = top->parent;
        top->SetTime(t);
    };

    struct Sample {
        CVector origin, pivot;
        CMatrix world;
    };
    std::vector<Sample> samples;
    // Every sample is taken before the tree changes. Once the object has its new parent, its old
    // world placement can no longer be worked out.
    for (double t : times) {
        evaluate(t);
        samples.push_back({GetWorldOrigin(), GetWorldPivot(), GetWorldMatrix(true)});
    }

    KTPosition placed = nullptr;
    if (parent) {
        if (lightForm) {
            // The light form changes the parent pointer and leaves the child lists of both parents
            // as they are.
            parent = newParent;
        } else {
            KTUndoForceRecord force;
            parent->RemoveChild(this, 0);
            // With a node the object goes into the list by way of that position, otherwise it is
            // added as a child without one.
            placed = node ? newParent->InsertChild(this, node) : newParent->AddChild(this);
            // Membership of a composite ends when the new parent is not one itself.
            if (IsCompositeMember() && !IsCompositeObject(newParent))
                SetCompositeMember(false);
        }
        for (size_t k = 0; k < times.size(); ++k) {
            evaluate(times[k]);
            // The rest of the scene stands at the time already: the object moved is evaluated.
            if (batched)
                SetTime(times[k]);
            CMatrix parentInverse = GetWorldMatrix(false);
            parentInverse.Invert();
            // The old world placement expressed in the new parent's frame. An object at world x =
            // 10 under an unturned, unscaled parent at x = 4 gets a local x of 6.
            const CMatrix l = samples[k].world * parentInverse;
            CQuaternion rotation;
            CVector translation, scale, shear;
            // When the matrix cannot be taken apart, this time is passed over and the loop goes on
            // with the next.
            if (!l.Decompose(rotation, translation, scale, shear))
                continue;
            SetRotationQuaternion(rotation);
            SetScale(scale);
            SetFourthVector(shear);
            // With both flags off, the two setters below move the path instead of the pivot or
            // origin alone. The flags are put back as they were straight afterwards.
            const uint32_t kept = objectFlags & (kPivotMovesInside | kOriginMovesAlone);
            objectFlags &= ~(kPivotMovesInside | kOriginMovesAlone);
            SetWorldOrigin(samples[k].origin);
            SetWorldPivot(samples[k].pivot);
            objectFlags |= kept;
        }
    }

    // The scene stays in animate mode at time 0 for the next move; the batch's destructor puts it
    // back.
    if (batched)
        return placed;
    // The remembered time is evaluated first, and the mode follows.
    evaluate(remembered);
    if (scene) {
        if (wasAnimating)
            scene->SetAnimateMode();
        else
            scene->ClearAnimateMode();
    } else if (useKeyTimes && wasAnimating) {
        SetAnimateMode();
    } else {
        ClearAnimateMode();
    }
    return placed;
}

C3DObject::ReparentBatch* C3DObject::s_reparentBatch = nullptr;

C3DObject::ReparentBatch::ReparentBatch(C3DObject* scene) : m_scene(scene) {
    // A batch made while another is active does not become the owner, so the outer one stays in
    // charge and the inner one's destructor does nothing. Without a scene there is nothing to own
    // either.
    if (!s_reparentBatch && scene) {
        s_reparentBatch = this;
        m_owner = true;
    }
}

C3DObject::ReparentBatch::~ReparentBatch() {
    if (!m_owner)
        return;
    // Cleared for the owner even if no move took place, so that the next batch can take over.
    s_reparentBatch = nullptr;
    // Without a move the scene was never switched, so there is nothing to put back. After one, the
    // scene is used below and must still exist when the batch ends.
    if (!m_started)
        return;
    m_scene->SetTime(m_remembered);
    if (m_wasAnimating)
        m_scene->SetAnimateMode();
    else
        m_scene->ClearAnimateMode();
}

// --- Bounds

int C3DObject::UpdateBounds() {
    bounds.SetEmpty();
    if (!UnionChildrenSpheres())
        return 0;
    // The children had no bounds to give. The result is still 1, with bounds empty and localBounds
    // left at its earlier value.
    if (!bounds.IsValid())
        return 1;
    // Builds the bounds anew from the merged box, so that the sphere belongs to that box and not
    // to the merging of the children's spheres.
    bounds.SetFromMinMax(bounds.box.GetMin(), bounds.box.GetMax());
    // localBounds is kept in the object's own frame. The next line takes bounds into the parent's
    // frame, where the parent can merge it with those of the siblings.
    localBounds = bounds;
    bounds.ApplyTransform(*transform);
    return 1;
}

bool C3DObject::UnionChildrenSpheres() {
    if (GetChildCount() == 0)
        return false;
    CBoundingSphere running;
    EachChild(children, [&](C3DObject* child) {
        // A child that reports 0, such as a plain object without children, adds nothing to the box
        // or the sphere.
        if (!child->UpdateBounds())
            return;
        running.Union(child->bounds.sphere);
        if (running.IsValid())
            bounds.ExtendBy(child->bounds.box.GetMin(), child->bounds.box.GetMax(), running);
    });
    return true;
}

int C3DObject::GetChildrenBounds(KTObjectBounds& out, int option, bool withLights, bool withCameras,
                                 const C3DObject* excluded) {
    if (GetChildCount() == 0)
        return 0;
    EachChild(children, [&](C3DObject* child) {
        // A skipped child takes its whole subtree with it, so geometry hanging under a light is
        // left out along with the light.
        if ((!withLights && child->IsLight()) || (!withCameras && child->IsCamera()) || child == excluded)
            return;
        // out is extended and not cleared, so the caller has to empty it first.
        child->AccumulateWorldBounds(out, option, withLights, withCameras, excluded);
    });
    return 1;
}

int C3DObject::AccumulateWorldBounds(KTObjectBounds& out, int option, bool withLights, bool withCameras,
                                     const C3DObject* excluded) {
    KTObjectBounds collected;
    collected.SetEmpty();
    if (!GetChildrenBounds(collected, option, withLights, withCameras, excluded))
        return 0;
    if (collected.IsValid()) {
        // Each level takes its collected bounds into its parent's frame. By the end they are in
        // the frame of the object whose GetChildrenBounds started the walk.
        collected.ApplyTransform(*transform);
        out.ExtendBy(collected.box.GetMin(), collected.box.GetMax(), collected.sphere);
    }
    return 1;
}

bool C3DObject::PassesLegacyClip(const CVector& point) const {
    // With the flag clear, every point passes. With it set, ContainsPoint decides, and the version
    // below accepts none.
    return legacyClipFlag ? ContainsPoint(point) != 0 : true;
}

int C3DObject::ContainsPoint(const CVector&) const {
    return 0;
}

int C3DObject::UpdateRenderTransform(const C3DObject* reference) {
    // Has to run before the ray queries named after the render space, since they read
    // renderTransform and do not work it out themselves.
    GetWorldTransform(renderTransform, true, reference);
    int result = 0;
    EachChild(children, [&](C3DObject* child) { result = child->UpdateRenderTransform(reference); });
    return result;
}

void C3DObject::BuildBoundsTree() {
    const int count = GetChildCount();
    if (count == 0)
        return;
    // This also frees the trees of the children, which the loop below builds again.
    if (boundsTree)
        FreeBoundsTree();
    boundsTree = nullptr;
    // A binary tree with n leaves has n - 1 inner nodes, so 2n is enough: 5 children need 9 of the
    // 10 nodes.
    if (boundsTreeNodes.GetSize() < 2 * count)
        boundsTreeNodes.SetSize(2 * count);
    int i = 0;
    EachChild(children, [&](C3DObject* child) {
        child->BuildBoundsTree();
        CBoundingBoxTree* leaf = boundsTreeNodes.GetAt(i++);
        leaf->SetLeaf(child);
        leaf->marker = 0;
        leaf->box = child->GetBoundingBox();
    });
    // The leaves fill the front of the array; BuildTree is told how many there are before it
    // builds the tree over them.
    boundsTreeNodes.SetNodesInUse(count);
    boundsTree = boundsTreeNodes.BuildTree();
}

void C3DObject::FreeBoundsTree() {
    boundsTreeNodes.SetSize(0);
    // boundsTree is the root BuildTree returned from the nodes just dropped, so it must not
    // outlive them.
    boundsTree = nullptr;
    EachChild(children, [](C3DObject* child) { child->FreeBoundsTree(); });
}

CBoundingBoxTree* C3DObject::GetBoundsTree() const {
    return boundsTree;
}

// --- Ray queries against the children

bool C3DObject::IntersectRay(CTraceState* hits, CTransform* t) {
    return IntersectRayChildren(hits, t);
}

bool C3DObject::IntersectRayInRenderSpace(CTraceState* hits) {
    return IntersectRay(hits, &renderTransform);
}

bool C3DObject::IntersectRayChildren(CTraceState* hits, CTransform* t) {
    if (GetChildCount() == 0)
        return false;
    // With a tree the ray is taken into this object's frame and tested against the boxes. Without
    // one, each child is asked in turn.
    if (boundsTree && hits && t) {
        CRay* current = hits->GetCurrentRay();
        if (!current)
            return false;
        CRay* ray = hits->PushLocalRay();
        if (!ray)
            return false;
        ray->CopyTraceState(*current);
        ray->origin = t->inverseMatrix.TransformPoint(current->origin);
        ray->direction = t->inverseMatrix.TransformVector(current->direction);
        const double length = ray->direction.Length();
        if (length > 0.0) {
            // An object scaled by 0.5 makes the inverse stretch the direction to length 2. The
            // direction goes back to length 1, a distance of 10 becomes 20 in local units, and
            // scale keeps the 2.
            ray->direction *= 1.0 / length;
            ray->scale = length;
            ray->distance *= length;
        }
        const bool hit = boundsTree->IntersectRay(hits, *ray);
        // Has to follow the push on each path, so that the caller's ray is the current one again.
        hits->PopLocalRay();
        return hit;
    }
    bool hit = false;
    // The call stands before the ||, so the remaining children are still tested after a hit. One
    // of them may be nearer.
    EachChild(children,
              [&](C3DObject* child) { hit = child->IntersectRayChildrenInRenderSpace(hits) || hit; });
    return hit;
}

bool C3DObject::IntersectRayChildrenInRenderSpace(CTraceState* hits) {
    return IntersectRayChildren(hits, &renderTransform);
}

int C3DObject::ComputeHitSurface(CTraceState*, CTransform*) {
    return 0;
}

int C3DObject::ComputeHitSurfaceInRenderSpace(CTraceState* hits) {
    return ComputeHitSurface(hits, &renderTransform);
}

int C3DObject::IntersectAnalyticShape(CRay*, CTransform*) {
    return -1;
}

int C3DObject::ShadeHit(CTraceState* hits, int option) {
    CRay* ray = hits ? hits->GetCurrentRay() : nullptr;
    if (!ray)
        return 0;
    CMaterial* material = ray->hitMaterial;
    // The material found at the hit comes first and the object's first surface is the fallback.
    // With neither, 0 is returned and the ray is left as it was.
    if (!material && GetSurfaceCount() > 0)
        material = GetSurfaceMaterial(0);
    if (!material)
        return 0;
    // A light ray keeps the colour it arrived with; other rays start from black.
    if (!(ray->flags & CRay::kLightRay))
        ray->color = CColor(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    ray->filterColor = CColor(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    // The hit computation left the local point and normal in vectors A and B, where the material reads
    // them.
    ray->valueC = 1.0;
    material->Shade(hits, option);
    // Fetched again, so that the code does not depend on the old pointer still being the current
    // ray after Shade.
    ray = hits->GetCurrentRay();
    // The two filter parts are added and capped at 1: 0.2 and 0.3 give 0.5, while 0.7 and 0.6 give
    // 1.
    ray->valueC = std::min(1.0, double(std::fabs(ray->filterColor.m_extra)) +
                                    std::fabs(ray->filterColor.m_transparency));
    return 1;
}

int C3DObject::IntersectAnalytic(KTTraceRay&, const CTransform&, int) {
    return -1;
}

// --- Walks that geometry replaces

bool C3DObject::BakeTextures(const KTTextureBakeSettings* settings) {
    // A hidden object leaves out its subtree and counts as success.
    if (IsHidden())
        return true;
    bool ok = true;
    // After the first failure, ok && keeps the remaining children from being baked.
    EachChild(children, [&](C3DObject* child) { ok = ok && child->BakeTextures(settings); });
    return ok;
}

bool C3DObject::ApplyBakedMaterials(CMaterialList* materials) {
    if (IsHidden())
        return true;
    bool ok = true;
    EachChild(children, [&](C3DObject* child) { ok = ok && child->ApplyBakedMaterials(materials); });
    return ok;
}

int C3DObject::AppendGeometryTo(CMeshObject* mesh) {
    int result = 0;
    EachChild(children, [&](C3DObject* child) {
        // The first child with a result other than 0 ends the work, and its value is what the
        // caller gets.
        if (!result)
            result = child->AppendGeometryTo(mesh);
    });
    return result;
}

int C3DObject::ChildrenMeshOperation(CMeshObject* mesh) {
    int result = 0;
    EachChild(children, [&](C3DObject* child) {
        if (!result)
            result = child->ChildrenMeshOperation(mesh);
    });
    return result;
}

int C3DObject::Rebuild() {
    return Regenerate();
}

int C3DObject::Regenerate() {
    return 0;
}

void C3DObject::EmptyHook() {}

CMeshObject* C3DObject::AsMesh() {
    return nullptr;
}

// GetChildrenBounds asks this and IsLight to decide which children to leave out; a plain object is
// neither.
int C3DObject::IsCamera() const {
    return 0;
}

int C3DObject::IsClone() const {
    return 0;
}

int C3DObject::IsLight() const {
    return 0;
}

int C3DObject::IsMesh() const {
    return 0;
}

void C3DObject::ResolveCloneSources(C3DObject* scene) {
    EachChild(children, [scene](C3DObject* child) { child->ResolveCloneSources(scene); });
}

bool C3DObject::BeginModelerEdit(KTModeler* modeler) {
    objectFlags |= kUnderModelerEdit;
    // The counter is read before it is cleared, so the result tells whether any object in the
    // subtree had a count when the edit began.
    bool counted = modelerCounter != 0;
    modelerCounter = 0;
    // The call comes before the ||, so each child is marked even when a count has been found
    // already.
    EachChild(children, [&](C3DObject* child) { counted = child->BeginModelerEdit(modeler) || counted; });
    return counted;
}

void C3DObject::EndModelerEdit() {
    objectFlags &= ~kUnderModelerEdit;
    modelerCounter = 0;
    EachChild(children, [](C3DObject* child) { child->EndModelerEdit(); });
}

int C3DObject::ModelerPick(const KTHitStruct&, bool, bool, uint32_t) {
    return 0;
}

void C3DObject::ModelerMarkSelection() {
    EachChild(children, [](C3DObject* child) { child->ModelerMarkSelection(); });
}

void C3DObject::ModelerRefresh() {
    EachChild(children, [](C3DObject* child) { child->ModelerRefresh(); });
}

bool C3DObject::ModelerCollectSelectionChanges() {
    bool changed = false;
    EachChild(children,
              [&](C3DObject* child) { changed = child->ModelerCollectSelectionChanges() || changed; });
    return changed;
}

void C3DObject::ModelerSetSelectedMark(bool on) {
    EachChild(children, [on](C3DObject* child) { child->ModelerSetSelectedMark(on); });
}

KTString C3DObject::GetXamlPath() const {
    return xamlPath;
}

KTString C3DObject::GetXamlName() const {
    return xamlName;
}

int C3DObject::GetXamlIndex() const {
    return xamlIndex;
}

void C3DObject::SetXamlPath(const KTString& text) {
    xamlPath = text;
}

void C3DObject::SetXamlName(const KTString& text) {
    xamlName = text;
}

void C3DObject::SetXamlIndex(int index) {
    xamlIndex = index;
}

void C3DObject::SetModelerState(KTObject* state) {
    // The object owns its state and deletes the old one below. Without this test, setting the same
    // pointer again would leave a deleted state behind.
    if (state == modelerState)
        return;
    delete modelerState;
    modelerState = state;
}

void C3DObject::SetBackgroundImage(const KTMemoryDIB& image) {
    backgroundImage = image;
    // The flag follows the image: setting an invalid one has the same effect on it as
    // ClearBackgroundImage.
    hasBackgroundImage = backgroundImage.IsValid() ? 1 : 0;
}

void C3DObject::ClearBackgroundImage() {
    backgroundImage.FreeImage();
    hasBackgroundImage = 0;
}

// --- Glyph bounds of lights and cameras

int C3DObject::SetGlyphBounds(const CVector& min, const CVector& max) {
    bounds.SetEmpty();
    // Called so that the children's own bounds are brought up to date. What it merges into bounds
    // is replaced by the glyph's box just below.
    UnionChildrenSpheres();
    localBounds.SetFromMinMax(min, max);
    bounds = localBounds;
    bounds.ApplyTransform(*transform);
    return 1;
}

int C3DObject::AccumulateGlyphBounds(KTObjectBounds& out, int option, bool withLights, bool withCameras,
                                     const C3DObject* excluded, const CVector& min, const CVector& max) {
    // With any option but 0 the glyph and its children add nothing, and out stays as it was.
    if (option != 0)
        return 0;
    KTObjectBounds collected;
    collected.SetEmpty();
    // The result is not needed: the glyph has a box of its own and counts even without children.
    GetChildrenBounds(collected, option, withLights, withCameras, excluded);
    KTObjectBounds glyph;
    glyph.SetFromMinMax(min, max);
    collected.ExtendBy(glyph.box.GetMin(), glyph.box.GetMax(), glyph.sphere);
    collected.ApplyTransform(*transform);
    out.ExtendBy(collected.box.GetMin(), collected.box.GetMax(), collected.sphere);
    return 1;
}

CSVector C3DObject::GetCenterOffsetToParent() const {
    if (!parent)
        return CSVector();
    // bounds is in the parent's frame, so the object's own matrix is left out here.
    const CVector own = GetWorldMatrix(false).TransformPoint(bounds.sphere.GetCenter());
    CVector offset = -own;
    // The parent's centre is added when the parent has an extent. With the parent's centre at
    // world x = 8 and the object's at 5 the offset is 3; without an extent it is -5.
    if (parent->GetWorldBoundingRadius() >= 1e-10)
        offset += parent->GetWorldMatrix(false).TransformPoint(parent->bounds.sphere.GetCenter());
    return CSVector(float(offset.x), float(offset.y), float(offset.z));
}

bool C3DObject::SceneContainsGeometry(bool visibleOnly) const {
    const C3DObject* scene = GetScene();
    return scene && scene->ContainsGeometry(visibleOnly);
}

void C3DObject::ReplaceTransform(CTransform* shared) {
    if (!shared || shared == transform)
        return;
    // The new reference is taken before the old one is released. The transform may be shared, so
    // it lives as long as one of its holders does.
    shared->AddRef();
    CTransform* old = transform;
    transform = shared;
    old->Release();
}

int C3DObject::ProjectLocalBoundsCorners(const KTCameraSettings* settings, const C3DObject* camera,
                                         CVector corners[8]) const {
    // The film sizes are divisors in the perspective branch; the test is made for an orthographic
    // camera too.
    if (!settings || !camera || !corners || std::fabs(settings->filmWidth) < 0.00001 ||
        std::fabs(settings->filmHeight) < 0.00001)
        return 0;
    const auto* lens = dynamic_cast<const CCameraObject*>(camera);
    // A camera of another class has no near and far distance to ask for, so 0.1 and 10000 are
    // used.
    const double n = lens ? lens->GetNearDistance() : 0.1, f = lens ? lens->GetFarDistance() : 10000.0;
    const double W = settings->imageWidth, H = settings->imageHeight;
    CMatrix projection;
    if (settings->flags & KTCameraSettings::kOrthographic) {
        // Half the image size times the zoom: 640 pixels at a zoom of 0.01 reach from -3.2 to 3.2.
        const double hx = W / 2.0 * settings->zoom, hy = H / 2.0 * settings->zoom;
        projection.SetOrtho(-hx, hx, -hy, hy, n, f);
    } else {
        // The window's width: an image of 640, a film width of 320 and a focal value of 2 give 4,
        // so without a shift it reaches from -2 to 2. A positive shiftX moves it to the right, a
        // positive shiftY downwards.
        const double ex = W / settings->filmWidth * settings->focalX;
        const double left = settings->focalX * settings->shiftX / settings->filmWidth - ex / 2.0;
        const double ey = H / settings->filmHeight * settings->focalY;
        const double top = ey / 2.0 - settings->focalY * settings->shiftY / settings->filmHeight;
        projection.SetFrustum(left, left + ex, top - ey, top, n, f);
    }
    // The projection is in the column-vector form: transposed, it follows the placement relative to the
    // camera in the row-vector form.
    CMatrix rowProjection;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rowProjection.m[r][c] = projection.m[c][r];
    CTransform placement;
    GetWorldTransform(placement, true, camera);
    const CMatrix combined = placement.matrix * rowProjection;
    const CVector lo = localBounds.box.GetMin(), hi = localBounds.box.GetMax();
    // The corners keep this order in the result: four of the face at the low x, then four of the
    // face at the high x.
    const CVector box[8] = {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z},
                            {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}};
    for (int i = 0; i < 8; ++i) {
        CVector p = box[i];
        combined.TransformPointProjective(p);
        // Takes the range -1 to 1 to pixels and the depth to 0 to 1. For a width of 640 an x of 0
        // gives 320; y counts upwards from the lower edge.
        corners[i] = CVector((p.x + 1.0) / 2.0 * W, (p.y + 1.0) / 2.0 * H, (p.z + 1.0) / 2.0);
    }
    return 1;
}
