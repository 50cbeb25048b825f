/*
 * Places an object by a position, rotation, scale, shear and path position, each driven by its own
 * key list, and folds them into a matrix and its inverse. SetTime runs from the lists to the
 * current values, the matrix and then the notifications; the setters go the other way, from a
 * current value into the keys and the matrix. In animate mode an edit sets or creates the key at
 * the current time, otherwise it generally shifts existing keys by the difference. In path mode
 * the values change meaning: pathPosition is an eye, position its target, the rotation's scalar a
 * roll in radians. The transform listens to its lists and keys, so the Apply...ToKeys methods work
 * muted.
 */
#include "scene/CTransform.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CKeyFrameList.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"

KT_IMPLEMENT_SERIAL(CTransform, CAnimatedObject, KT_VERSIONABLE_SCHEMA | CTransform::kArchiveVersion)

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = kPi / 180.0;
// Path mode needs a direction from eye to target, so SetPosition and SetPathPosition refuse a
// point closer than this to the other one.
constexpr double kRefuseDistance = 0.00001;
// 1 / 0.00001 as the single-precision small scale gives it.
constexpr double kInverseSmallScale = 100000.00252621254;

// Lowers the listener's active count for its lifetime, so that the notifications of the keys the
// transform edits itself do not come back to it.
class MuteListener {
public:
    // The count is lowered rather than set to zero, so scopes may nest: Init mutes, the
    // Apply...ToKeys methods it calls mute again, and each destructor gives back its own step.
    explicit MuteListener(KTChangeListener& listener) : m_listener(listener) {
        m_listener.SetActiveCount(m_listener.GetActiveCount() - 1);
    }
    ~MuteListener() { m_listener.SetActiveCount(m_listener.GetActiveCount() + 1); }
    // A copy would give back a step it had not taken and leave the count too high.
    MuteListener(const MuteListener&) = delete;
    MuteListener& operator=(const MuteListener&) = delete;

private:
    KTChangeListener& m_listener;
};

// The unturned rotation in one form made the other, in the transform and in the keys that hold it.
void SetUnturnedRotation(CTransform& t, const CQuaternion& from, const CQuaternion& to) {
    MuteListener mute(t);
    t.rotation.Set(to.S, to.V.x, to.V.y, to.V.z);
    for (int i = 0; i < t.rotationKeys->GetKeyCount(); ++i) {
        CRotationKeyFrame* key = t.rotationKeys->GetRotationKey(i);
        // The comparison is exact, so a key holding a real turn keeps its value.
        if (key->Rotation() == from)
            key->SetValue(to);
    }
}

// Takes the quaternion by value, so a const member or parameter can be passed and stays as it was.
CQuaternion Normalized(CQuaternion q) {
    q.Normalize();
    return q;
}

CVector Normalized(CVector v) {
    v.Normalize();
    return v;
}

// A key that is not wanted any more: deleted unless someone still holds a reference to it.
void DiscardKey(KTKeyFrame* key) {
    // With no other holder the pair takes the count from 0 to 1 and back, so that Release disposes
    // of the key; with other holders the count ends where it began.
    if (key->IsUndoEnabled()) {
        key->AddRef();
        key->Release();
    } else if (key->GetRefCount() == 0) {
        delete key;
    }
}

// Compares the four components exactly. A quaternion and its negative describe the same turn but
// count as different here.
bool Differs(const CQuaternion& a, const CQuaternion& b) {
    return a.S != b.S || a.V.x != b.V.x || a.V.y != b.V.y || a.V.z != b.V.z;
}

// The aiming rotation of path mode: rows side, up, -forward for the eye looking at the target with
// world +Y as up. Looking straight along +Y or -Y, where that up vector gives no side, the up vector is
// world -Z (looking down) or +Z (looking up): the limit of approaching the pole from the +Z side, so the
// side axis stays world +X. Coinciding eye and target leave the rotation zero (a singular matrix).
CMatrix AimingRotation(const CVector& eye, const CVector& target) {
    CVector f = target - eye;
    CMatrix aim;
    // Normalize fails on a zero length. The zero rows make the matrix impossible to invert, which
    // InvertMatrix then records in m_singular while keeping the previous inverse.
    if (!f.Normalize()) {
        aim.SetZero();
        aim.m[3][3] = 1.0;
        return aim;
    }
    CVector up(0.0, 1.0, 0.0);
    CVector side;
    CVector::CrossProduct(f, up, side);
    // Example for looking straight down: f = (0,-1,0) and world +Y give a zero side, so up becomes
    // (0,0,-1), the side (1,0,0) and the true up (0,0,-1).
    if (side.Length() < 1e-12) {
        up.Set(0.0, 0.0, f.y < 0.0 ? -1.0 : 1.0);
        CVector::CrossProduct(f, up, side);
    }
    side.Normalize();
    CVector trueUp;
    CVector::CrossProduct(side, f, trueUp);
    trueUp.Normalize();
    // Points are row vectors in this code, so the rows are where the local axes land. With -f as
    // the third row, local -Z looks at the target.
    const CVector rows[3] = {side, trueUp, -f};
    for (int r = 0; r < 3; ++r) {
        aim.m[r][0] = rows[r].x;
        aim.m[r][1] = rows[r].y;
        aim.m[r][2] = rows[r].z;
    }
    return aim;
}

} // namespace

// ---- Construction ----------------------------------------------------------------------------------

CTransform::CTransform() {
    // The first keys are part of construction, not an edit, so they leave no undo records.
    KTUndoSuppressor suppress;
    Init();
}

CTransform::CTransform(const CTransform& other) : CAnimatedObject(other), KTChangeListener() {
    KTUndoSuppressor suppress;
    // Animate mode is on during Init so that the Apply...ToKeys calls create a first key in each
    // list; outside it they just alter keys that already exist. The source's mode is put back
    // before Assign takes over its values and keys.
    SetAnimateMode();
    Init();
    if (!other.IsAnimateMode())
        ClearAnimateMode();
    Assign(other);
}

CTransform& CTransform::operator=(const CTransform& other) {
    if (this != &other)
        Assign(other);
    return *this;
}

CTransform::~CTransform() {
    // Taking the lists apart must not be recorded, as an undo could not bring the transform back.
    KTUndoSuppressor suppress;
    ReleaseLists();
}

void CTransform::CreateLists() {
    positionKeys = new CTranslationKeyFrameList(10);
    rotationKeys = new CRotationKeyFrameList(10);
    scaleKeys = new CVectorKeyFrameList(10);
    shearKeys = new CVectorKeyFrameList(10);
    pathKeys = new CBezierTranslationKeyFrameList(10);
    // The reference taken here is the transform's own share in the list; ReleaseLists gives it
    // back. Listening to the list is what lets OnChange hook up keys that are added later.
    ForEachList([this](CKeyFrameList* list) {
        list->EnableUndo();
        list->AddRef();
        list->AddChangeListener(this);
    });
}

// Stops listening to the keys and the list before giving up the reference: a list that someone
// else still holds would otherwise keep a pointer to a destroyed transform. Null lists are
// skipped, and the pointers are cleared so that a second call does nothing.
void CTransform::ReleaseLists() {
    ForEachList([this](CKeyFrameList* list) {
        if (!list)
            return;
        list->RemoveListenerFromAll(this);
        list->RemoveChangeListener(this);
        list->Release();
    });
    positionKeys = nullptr;
    rotationKeys = nullptr;
    scaleKeys = nullptr;
    shearKeys = nullptr;
    pathKeys = nullptr;
}

// Visits the lists in the order position, rotation, scale, shear, path, cast to their common base
// so that one callable serves them all. The pointers may be null, as they are after ReleaseLists.
// The method is const but hands out lists that can be changed.
template <class F> void CTransform::ForEachList(F f) const {
    f(static_cast<CKeyFrameList*>(positionKeys));
    f(static_cast<CKeyFrameList*>(rotationKeys));
    f(static_cast<CKeyFrameList*>(scaleKeys));
    f(static_cast<CKeyFrameList*>(shearKeys));
    f(static_cast<CKeyFrameList*>(pathKeys));
}

void CTransform::Init() {
    KTUndoSuppressor suppress;
    MuteListener mute(*this);
    CreateLists();
    // Cleared before Reset runs below, because SetScale and SetShear return at once when the path
    // mode bit is set.
    transformFlags = 0;
    const std::pair<CKeyFrameList*, uint32_t> labels[] = {{positionKeys, labelPosition},
                                                          {rotationKeys, labelRotation},
                                                          {scaleKeys, labelScale},
                                                          {shearKeys, labelShear},
                                                          {pathKeys, labelPath}};
    for (const auto& [list, id] : labels) {
        KTString label;
        label.LoadString(id);
        list->SetLabel(label);
    }
    shear.Set(0.0, 0.0, 0.0);
    defaultShear.Set(0.0, 0.0, 0.0);
    defaultPathPosition.Set(0.0, 0.0, 0.0);
    defaultPosition.Set(0.0, 0.0, 0.0);
    // The defaults have to be in place before Reset, which copies them into the current values.
    // Scale rests at 1, where the other vectors rest at 0.
    defaultScale.Set(1.0, 1.0, 1.0);
    defaultRotation.SetIdentity();
    // Zero deltas and the identity rotation leave existing keys as they are; in animate mode these
    // calls create the missing ones.
    const CVector zero;
    ApplyPositionToKeys(true, zero);
    ApplyRotationToKeys(CQuaternion());
    ApplyScaleToKeys(zero);
    ApplyShearToKeys(zero);
    ApplyPathToKeys(zero);
    Reset();
}

// ---- CAnimatedObject interface ------------------------------------------------------------------

void CTransform::ApplyUndo(KTUndoData*) {}
// As with undo, nothing is restored here: the lists and keys have undo enabled themselves, and
// OnChange re-evaluates the transform while an undo or redo is running.
void CTransform::ApplyRedo(KTUndoData*) {}

void CTransform::ClearMarked() {
    CAnimatedObject::ClearMarked();
    // Index -1 names no key, so the path's selection goes together with the marks.
    SelectPathKey(-1, 0);
}

// The argument is not used. The lists are evaluated again afterwards so that the current values
// and the matrix match what is left in them.
void CTransform::ClearAnimation(bool) {
    positionKeys->RemoveAnimation();
    rotationKeys->RemoveAnimation();
    scaleKeys->RemoveAnimation();
    shearKeys->RemoveAnimation();
    pathKeys->RemoveAnimation();
    SetTime(GetTime());
}

// The path list comes first here, unlike in ForEachList, so an index into the collected array does
// not fit the order used there.
void CTransform::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    lists.Add(pathKeys);
    lists.Add(positionKeys);
    lists.Add(rotationKeys);
    lists.Add(scaleKeys);
    lists.Add(shearKeys);
}

// The latest end among the five lists, and never below 0: ends of 2, 5 and 0 give 5.
double CTransform::GetAnimationEndTime() const {
    double end = 0.0;
    ForEachList([&](CKeyFrameList* list) { end = std::max(end, list->GetEndTime()); });
    return end;
}

bool CTransform::HasAnimation() const {
    bool animated = false;
    // One key is a constant value; it takes a second key in some list to make an animation.
    ForEachList([&](CKeyFrameList* list) { animated = animated || list->GetCount() > 1; });
    return animated;
}

void CTransform::ScaleKeyTimes(double factor) {
    pathKeys->ScaleTimes(factor);
    positionKeys->ScaleTimes(factor);
    rotationKeys->ScaleTimes(factor);
    scaleKeys->ScaleTimes(factor);
    shearKeys->ScaleTimes(factor);
    // Just the key times have moved. The current values and the matrix stay as they are until the
    // next SetTime.
    NotifyChange(0);
}

void CTransform::PrefetchForTime() const {
    // The five lists, their indexes and their keys are allocations of their own: their loads are
    // started together, one step along the pointers at a time, rather than list after list.
    CKeyFrameList::PrefetchBytes(positionKeys, sizeof(CTranslationKeyFrameList));
    CKeyFrameList::PrefetchBytes(rotationKeys, sizeof(CRotationKeyFrameList));
    CKeyFrameList::PrefetchBytes(scaleKeys, sizeof(CVectorKeyFrameList));
    CKeyFrameList::PrefetchBytes(shearKeys, sizeof(CVectorKeyFrameList));
    CKeyFrameList::PrefetchBytes(pathKeys, sizeof(CBezierTranslationKeyFrameList));
    CKeyFrameList::PrefetchBytes(this, sizeof(CTransform));
    // The index can be reached once the list object is loaded, and the keys once the index is;
    // hence the three passes. They affect loading time and not the result.
    ForEachList([](const CKeyFrameList* list) { list->PrefetchIndex(); });
    positionKeys->PrefetchKeys(sizeof(CVectorKeyFrame));
    rotationKeys->PrefetchKeys(sizeof(CRotationKeyFrame));
    scaleKeys->PrefetchKeys(sizeof(CVectorKeyFrame));
    shearKeys->PrefetchKeys(sizeof(CVectorKeyFrame));
    pathKeys->PrefetchKeys(sizeof(CBezierTranslationKeyFrame));
}

// Evaluates the lists at t, rebuilds the matrix and then reports what changed. The notifications
// wait until the end so that a listener finds values and matrix in agreement, and until the
// suppressor is gone so that edits a listener makes can still be recorded.
void CTransform::SetTime(double t) {
    PrefetchForTime();
    bool positionChanged = false, rotationChanged = false, scaleChanged = false, shearChanged = false,
         pathChanged = false;
    {
        KTUndoSuppressor suppress;
        CAnimatedObject::SetTime(t);
        if (!IsPathMode()) {
            positionChanged = positionKeys->Evaluate(t, position);
            rotationChanged = rotationKeys->Evaluate(t, rotation);
            scaleChanged = scaleKeys->Evaluate(t, scale);
            shearChanged = shearKeys->Evaluate(t, shear);
            pathChanged = pathKeys->EvaluateWithOrientation(t, pathPosition, pathOrientation);
        } else {
            // Path mode evaluates no scale or shear, since its matrix has none. The rotation list
            // supplies a plain roll number, and the path needs no orientation because the aim
            // comes from the two points.
            positionChanged = positionKeys->Evaluate(t, position);
            rotationChanged = rotationKeys->EvaluateScalar(t, rotation.S);
            pathChanged = pathKeys->Evaluate(t, pathPosition);
        }
        if (positionChanged || rotationChanged || scaleChanged || shearChanged || pathChanged)
            SetFlagBits(kChangedByEvaluation);
        // Rebuilt even if no list reported a change: MultiplyBy and its relatives write the matrix
        // directly, and SetTime(GetTime()) brings it back in line with the values.
        UpdateMatrix();
    }
    if (positionChanged)
        NotifyChange(changePosition);
    if (rotationChanged)
        NotifyChange(changeRotation);
    if (scaleChanged)
        NotifyChange(changeScale);
    if (shearChanged)
        NotifyChange(changeShear);
    if (pathChanged)
        NotifyChange(changePathPosition);
}

void CTransform::OnChange(KTChangeObject*, int changeCode, void* data) {
    // An undo or redo changes keys behind the transform's back, so the values are read from the
    // lists again and the change is passed on to the transform's own listeners.
    if (UndoManager::IsUndoing() || UndoManager::IsRedoing()) {
        SetTime(GetTime());
        NotifyChange(changeCode, data);
        return;
    }
    // The list codes from add-head to insert-before carry the added element as data. A key that
    // someone else put into a list is listened to from here on; the range test relies on those
    // codes being consecutive.
    if (data && changeCode >= KT_UNDO_LIST_ADD_HEAD && changeCode <= KT_UNDO_LIST_INSERT_BEFORE) {
        KTUndoObject* element = static_cast<KTUndoObject*>(data);
        if (element->IsKindOf(KT_RUNTIME_CLASS(KTKeyFrame)))
            element->AddChangeListener(this);
    }
}

// ---- Matrices -------------------------------------------------------------------------------------

bool CTransform::UpdateMatrix() {
    // A point is moved by position, scaled, sheared, turned and then moved by pathPosition. With
    // position (-1,0,0), scale 2, no turn and pathPosition (5,0,0), the point (1,0,0) goes to 0,
    // stays 0 and lands on (5,0,0): the local point -position is the pivot, and pathPosition is
    // where it ends up.
    if (!IsPathMode()) {
        CMatrix t1, s, h, r, t2;
        t1.SetTranslation(position);
        s.SetScale(scale);
        h.SetShear(shear.x, shear.y, shear.z);
        r.SetRotation(CQuaternion::Multiply(pathOrientation, rotation));
        t2.SetTranslation(pathPosition);
        matrix = t1 * s * h * r * t2;
    } else {
        // The aim turns the local axes towards the target first, so the roll that follows can use
        // the world direction from eye to target as its axis. Scale and shear take no part.
        const CMatrix aim = AimingRotation(pathPosition, position);
        CQuaternion roll;
        roll.Rotate(rotation.S, Normalized(position - pathPosition));
        CMatrix rollMatrix, t2;
        rollMatrix.SetRotation(roll);
        t2.SetTranslation(pathPosition);
        matrix = aim * rollMatrix * t2;
    }
    return InvertMatrix();
}

bool CTransform::InvertMatrix() {
    // Inverts a copy, so a failure leaves inverseMatrix as it was and m_singular tells that the
    // two no longer belong together.
    CMatrix inverse = matrix;
    m_singular = !inverse.Invert();
    if (!m_singular)
        inverseMatrix = inverse;
    return !m_singular;
}

// The matrix of the normal mode without its two translations: what a local offset, as opposed to a
// point, goes through. MovePivot and ShiftPathByLocalOffset use it to turn offsets into path
// movement.
CMatrix CTransform::LinearPart() const {
    CMatrix s, h, r;
    s.SetScale(scale);
    h.SetShear(shear.x, shear.y, shear.z);
    r.SetRotation(CQuaternion::Multiply(pathOrientation, rotation));
    return s * h * r;
}

CMatrix CTransform::GetRotationMatrix() const {
    // The transform's own rotation without pathOrientation. It is normalized in a copy because the
    // method is const.
    return CMatrix(Normalized(rotation));
}

CMatrix CTransform::GetInverseRotationMatrix() const {
    CMatrix m;
    // The transpose of a pure rotation is its inverse, so no general inversion is needed.
    m.SetRotationTransposed(rotation);
    return m;
}

// Changes the matrix pair alone. The values and keys know nothing of it, so the next UpdateMatrix,
// such as the one in SetTime, replaces the product.
void CTransform::MultiplyBy(const CTransform& other) {
    matrix = matrix * other.matrix;
    InvertMatrix();
}

void CTransform::MultiplyByInverse(const CTransform& other) {
    matrix = matrix * other.inverseMatrix;
    InvertMatrix();
}

void CTransform::SetMatricesIdentity() {
    matrix.SetIdentity();
    inverseMatrix.SetIdentity();
}

// The inverse is built from the same angles instead of by inverting the matrix.
void CTransform::SetMatrixEuler(double xDeg, double yDeg, double zDeg) {
    matrix.SetEulerRotation(xDeg, yDeg, zDeg);
    inverseMatrix.SetEulerRotationInverse(xDeg, yDeg, zDeg);
}

void CTransform::SetMatrixScale(const CVector& v) {
    matrix.SetScale(v);
    inverseMatrix.SetIdentity();
    // A zero factor has no reciprocal, so a large finite number stands in for it: a scale of (2,
    // 0, 4) gives the inverse diagonal 0.5, about 100000 and 0.25.
    inverseMatrix.m[0][0] = v.x != 0.0 ? 1.0 / v.x : kInverseSmallScale;
    inverseMatrix.m[1][1] = v.y != 0.0 ? 1.0 / v.y : kInverseSmallScale;
    inverseMatrix.m[2][2] = v.z != 0.0 ? 1.0 / v.z : kInverseSmallScale;
}

void CTransform::SetMatrixTranslation(const CVector& v) {
    matrix.SetTranslation(v);
    inverseMatrix.SetTranslation(-v);
}

void CTransform::PostMultiplyMatrices(const CTransform& other) {
    matrix = matrix * other.matrix;
    // The inverse of a product is the product of the inverses in reverse order, so this needs no
    // inversion, unlike MultiplyBy. It holds as long as both pairs are inverses of each other
    // beforehand.
    inverseMatrix = other.inverseMatrix * inverseMatrix;
}

void CTransform::RelabelRotationList() {
    // Path mode reads the rotation's scalar as the roll: an unturned transform (the identity
    // rotation, scalar 1) enters it with roll 0, not 1 radian.
    if (!IsPathMode() && rotation == CQuaternion()) {
        // The identity keys change along with the current value; otherwise the next SetTime would
        // read the scalar 1 back from them as a roll of 1 radian.
        SetUnturnedRotation(*this, CQuaternion(), CQuaternion(0.0, 0.0, 0.0, 0.0));
        // Set ahead of UpdateMatrix, which picks its branch by this flag.
        transformFlags |= kPathMode;
        UpdateMatrix();
    }
    // Covers the transforms the branch above passed over: those that are turned or already in path
    // mode.
    transformFlags |= kPathMode;
    KTString label;
    label.LoadString(labelRoll);
    rotationKeys->SetLabel(label);
    NotifyChange(changeRotation);
}

void CTransform::RestoreRotationList() {
    // Roll 0 of an unturned transform leaves as the identity rotation, the form it entered with.
    if (IsPathMode() && rotation == CQuaternion(0.0, 0.0, 0.0, 0.0)) {
        SetUnturnedRotation(*this, CQuaternion(0.0, 0.0, 0.0, 0.0), CQuaternion());
        // Cleared before the matrix is rebuilt, so that UpdateMatrix uses the full set of values
        // again instead of the aim.
        transformFlags &= ~kPathMode;
        UpdateMatrix();
    }
    transformFlags &= ~kPathMode;
    KTString label;
    label.LoadString(labelRotation);
    rotationKeys->SetLabel(label);
}

// ---- Automatic key steps --------------------------------------------------------------------------

template <class K> K* CTransform::KeyAtCurrentTime(CKeyFrameList* list, bool& created) {
    // Times are compared as floats. The new key gets this same float widened again, so 0.1 is
    // stored as about 0.1000000015 and the next lookup at that time finds the key instead of
    // adding a second.
    const float t = float(GetTime());
    if (KTKeyFrame* existing = list->KeyAtTime(t))
        return static_cast<K*>(existing);
    K* key = new K;
    // Callers hold a MuteListener here, so listening to the key before it is filled and inserted
    // does not echo back. The flag is written just when a key is made; callers start it as false.
    key->EnableUndo();
    key->SetTimes(double(t));
    key->AddChangeListener(this);
    list->InsertSorted(key);
    created = true;
    return key;
}

// Writes the current position into the keys. The first key is a point and the later ones are
// offsets from it, so the two cases differ. delta counts outside animate mode alone; the result
// tells whether a key was created.
bool CTransform::ApplyPositionToKeys(bool followPath, const CVector& delta) {
    bool created = false;
    {
        MuteListener mute(*this);
        CVectorKeyFrame* first = positionKeys->GetVectorKey(0);
        const CVector firstValue = first ? first->GetValue() : CVector();
        if (IsAnimateMode()) {
            CVectorKeyFrame* key = KeyAtCurrentTime<CTranslationKeyFrame>(positionKeys, created);
            if (key == first) {
                // Moving the first point would drag the later keys along, so the offsets take up
                // the difference. With a first key of 10 and a second of 5, the second stands at
                // 15; a new first of 12 shifts the list by -2, and 12 + 3 is 15 again.
                positionKeys->OffsetValues(firstValue - position);
                key->SetValue(position);
            } else {
                // Stored relative to the first key. If the list was empty, firstValue is zero and
                // the new key receives the position itself.
                key->SetValue(position - firstValue);
            }
        } else if (first) {
            // Shifting the first point carries the whole curve, because the other keys are
            // relative to it.
            first->SetValue(firstValue + delta);
        }
    }
    // Also gives the path a key at the same time in animate mode; outside it, the zero delta
    // leaves the path alone. The call stands before created in the expression so that it is not
    // skipped when a key was already made.
    if (!IsPathMode() && followPath)
        created = ApplyPathToKeys(CVector()) || created;
    return created;
}

// The counterpart of ApplyPositionToKeys for pathPosition, with the same split into a first point
// and later offsets. The key comes from the list itself here, and setting its point also smooths
// the handles around it.
bool CTransform::ApplyPathToKeys(const CVector& delta) {
    MuteListener mute(*this);
    bool created = false;
    CBezierTranslationKeyFrame* first = pathKeys->GetPathKey(0);
    const CVector firstPoint = first ? first->GetPosition() : CVector();
    if (IsAnimateMode()) {
        auto* key = static_cast<CBezierTranslationKeyFrame*>(pathKeys->KeyAtTime(float(GetTime())));
        if (!key) {
            key = static_cast<CBezierTranslationKeyFrame*>(pathKeys->CreateAndInsert(GetTime()));
            key->AddChangeListener(this);
            created = true;
        }
        // The point and the handles smoothed around it change together: each is recorded.
        KTUndoForceRecord record;
        if (key == first) {
            // Keeps the later keys where they stand while the first point moves, by the same
            // compensation as in the position list.
            pathKeys->OffsetPositions(firstPoint - pathPosition);
            pathKeys->SetKeyPositionAndSmooth(key, pathPosition);
        } else {
            pathKeys->SetKeyPositionAndSmooth(key, pathPosition - firstPoint);
        }
    } else if (first) {
        first->SetPosition(firstPoint + delta);
    }
    return created;
}

// Rotation keys hold full rotations, not offsets. In animate mode the current rotation goes into
// one key and delta is ignored; otherwise delta is applied to each key, so the whole animation
// turns together.
bool CTransform::ApplyRotationToKeys(const CQuaternion& delta) {
    MuteListener mute(*this);
    bool created = false;
    if (IsAnimateMode()) {
        CRotationKeyFrame* key = KeyAtCurrentTime<CRotationKeyFrame>(rotationKeys, created);
        // A roll must not be normalized: 0.5 radians stored as the scalar would come out as 1.
        if (!IsPathMode())
            rotation.Normalize();
        key->SetValue(rotation);
        return created;
    }
    const int count = rotationKeys->GetKeyCount();
    if (!IsPathMode()) {
        const CQuaternion q = Normalized(delta);
        for (int i = 0; i < count; ++i) {
            CRotationKeyFrame* key = rotationKeys->GetRotationKey(i);
            // With delta on the left, the extra turn acts after the one the key holds.
            key->SetValue(CQuaternion::Multiply(q, key->Rotation()));
        }
    } else {
        for (int i = 0; i < count; ++i) {
            CRotationKeyFrame* key = rotationKeys->GetRotationKey(i);
            // Rolls about the same axis simply add: a delta of 0.2 takes a key of 0.3 to 0.5.
            key->SetValue(CQuaternion(delta.S + key->Rotation().S, 0.0, 0.0, 0.0));
        }
    }
    return created;
}

bool CTransform::ApplyScaleToKeys(const CVector& delta) {
    MuteListener mute(*this);
    bool created = false;
    if (IsAnimateMode()) {
        KeyAtCurrentTime<CVectorKeyFrame>(scaleKeys, created)->SetValue(scale);
        return created;
    }
    // Scale keys hold absolute values, so the whole list is shifted, by addition: keys of 1 and 3
    // with a delta of 0.5 become 1.5 and 3.5.
    scaleKeys->OffsetValues(delta);
    return created;
}

bool CTransform::ApplyShearToKeys(const CVector& delta) {
    MuteListener mute(*this);
    bool created = false;
    if (IsAnimateMode()) {
        KeyAtCurrentTime<CVectorKeyFrame>(shearKeys, created)->SetValue(shear);
        return created;
    }
    shearKeys->OffsetValues(delta);
    return created;
}

// Passes deltas that change nothing, so outside animate mode the keys keep their values, while in
// animate mode each list gets a key for the current time. Returns true if at least one key was
// created.
bool CTransform::StoreCurrentValuesAsKeys() {
    const CVector zero;
    bool created = ApplyPositionToKeys(false, zero);
    // The neutral delta depends on the mode: scalar 1 is the identity rotation, but as a roll it
    // would add one radian. Each call stands before created so that it runs even after an earlier
    // one made a key.
    created = ApplyRotationToKeys(CQuaternion(IsPathMode() ? 0.0 : 1.0, 0.0, 0.0, 0.0)) || created;
    created = ApplyScaleToKeys(zero) || created;
    created = ApplyShearToKeys(zero) || created;
    created = ApplyPathToKeys(zero) || created;
    return created;
}

// ---- Setters --------------------------------------------------------------------------------------

void CTransform::Reevaluate() {
    // Outside animate mode an edit has shifted keys, and the current values are read back from
    // them. In animate mode the key at the current time was just written from those values.
    if (!IsAnimateMode())
        SetTime(GetTime());
}

void CTransform::SetPosition(const CVector& p) {
    if (IsPathMode() && (p - pathPosition).Length() < kRefuseDistance)
        return;
    // Taken before the value is overwritten. The key update after that relies on position already
    // holding the new value in animate mode, and on delta otherwise.
    const CVector delta = p - position;
    position = p;
    ApplyPositionToKeys(false, delta);
    UpdateMatrix();
    NotifyChange(changePosition);
}

void CTransform::SetPathPosition(const CVector& p) {
    // The same refusal as in SetPosition, seen from the eye: it must not land on the target.
    if (IsPathMode() && (position - p).Length() < kRefuseDistance)
        return;
    const CVector delta = p - pathPosition;
    pathPosition = p;
    ApplyPathToKeys(delta);
    UpdateMatrix();
    NotifyChange(changePathPosition);
}

void CTransform::OffsetPathPosition(const CVector& v) {
    pathPosition += v;
    UpdateMatrix();
    ApplyPathToKeys(v);
    NotifyChange(changePathPosition);
}

void CTransform::SetScale(const CVector& v) {
    // The path mode matrix has no scale, so the request is dropped without touching value or keys.
    if (IsPathMode())
        return;
    const CVector delta = v - scale;
    scale = v;
    UpdateMatrix();
    ApplyScaleToKeys(delta);
    NotifyChange(changeScale);
}

void CTransform::MultiplyScale(const CVector& v) {
    scale.Set(scale.x * v.x, scale.y * v.y, scale.z * v.z);
    UpdateMatrix();
    ApplyScaleToKeys(CVector());
    NotifyChange(changeScale);
}

void CTransform::SetShear(const CVector& v) {
    if (IsPathMode())
        return;
    const CVector delta = v - shear;
    shear = v;
    UpdateMatrix();
    ApplyShearToKeys(delta);
    NotifyChange(changeShear);
}

void CTransform::SetRotation(const CQuaternion& q) {
    rotation = q;
    rotation.Normalize();
    UpdateMatrix();
    const bool wasAnimating = IsAnimateMode();
    const double t0 = GetTime();
    // Outside animate mode the rotation is to be stored as it is, not as a shift of the keys. Time
    // 0 and animate mode are borrowed so that ApplyRotationToKeys writes, or creates, the key at
    // 0.
    if (!wasAnimating) {
        // The base class's SetTime moves the clock alone. The transform's own would evaluate the
        // lists and overwrite the rotation just set.
        CAnimatedObject::SetTime(0.0);
        SetAnimateMode();
    }
    ApplyRotationToKeys(CQuaternion());
    if (!wasAnimating) {
        ClearAnimateMode();
        CAnimatedObject::SetTime(t0);
    }
    NotifyChange(changeRotation);
}

void CTransform::SetRoll(double radians) {
    // The keys are shifted by the difference: going from 0.2 to 0.5 adds 0.3 to each roll key
    // outside animate mode. The vector part is cleared because a roll uses the scalar alone.
    const double d = radians - rotation.S;
    rotation.S = radians;
    rotation.V.Set(0.0, 0.0, 0.0);
    UpdateMatrix();
    ApplyRotationToKeys(CQuaternion(d, 0.0, 0.0, 0.0));
    NotifyChange(changeRotation);
}

void CTransform::RotateAboutAxis(double degrees, double ax, double ay, double az) {
    CVector axis(ax, ay, az);
    axis.Normalize();
    CMatrix orientation;
    orientation.SetRotation(pathOrientation);
    // pathOrientation acts after the rotation, so the axis is first taken back through it by the
    // transpose. The turn then happens about the requested axis once the path's orientation is on
    // top.
    axis = orientation.TransformVectorTransposed(axis);
    const double radians = degrees * kDegToRad;
    rotation.Rotate(radians, axis);
    rotation.Normalize();
    UpdateMatrix();
    ApplyRotationToKeys(CQuaternion(radians, axis));
    Reevaluate();
    NotifyChange(changeRotation);
}

void CTransform::RotateAboutAxisF(double degrees, float ax, float ay, float az) {
    RotateAboutAxis(degrees, double(ax), double(ay), double(az));
}

void CTransform::PreMultiplyRotation(const CQuaternion& q) {
    const CQuaternion turn = Normalized(q);
    // Multiplying from the left puts the new turn after the existing one; the keys receive the
    // same factor, so value and keys stay in step.
    rotation = Normalized(CQuaternion::Multiply(turn, rotation));
    UpdateMatrix();
    ApplyRotationToKeys(turn);
    Reevaluate();
    NotifyChange(changeRotation);
}

void CTransform::SetEulerRotation(double xDeg, double yDeg, double zDeg) {
    // The three turns are added to the rotation already present, about z, then y, then x. Turns
    // about different axes do not commute, so the order is part of the result.
    rotation.Rotate(zDeg * kDegToRad, CVector(0.0, 0.0, 1.0));
    rotation.Rotate(yDeg * kDegToRad, CVector(0.0, 1.0, 0.0));
    rotation.Rotate(xDeg * kDegToRad, CVector(1.0, 0.0, 0.0));
    rotation.Normalize();
    UpdateMatrix();
    ApplyRotationToKeys(CQuaternion());
    NotifyChange(changeRotation);
}

void CTransform::SetRotationShiftingKeys(const CQuaternion& q) {
    // d is the turn that leads from the current rotation to q, so PreMultiplyRotation(d) arrives
    // at q. Going from 30 to 50 degrees about one axis turns the keys by 20.
    const CQuaternion d = CQuaternion::MultiplyInverse(q, rotation);
    const bool wasAnimating = IsAnimateMode();
    // With animate mode on, just the key at the current time would change; it is off during the
    // call so that the whole animation turns.
    ClearAnimateMode();
    PreMultiplyRotation(d);
    if (wasAnimating)
        SetAnimateMode();
}

void CTransform::ResetRotation() {
    if (IsPathMode()) {
        CQuaternion level = rotation;
        level.S = 0.0;
        level.V.Set(0.0, 0.0, 0.0);
        SetRotation(level);
    } else {
        SetRotation(defaultRotation);
    }
    // SetRotation wrote the key at time 0, but the first key may stand later; it receives the
    // reset rotation as well.
    if (!IsAnimateMode() && rotationKeys->GetCount() > 0) {
        {
            MuteListener mute(*this);
            rotationKeys->GetRotationKey(0)->SetValue(rotation);
        }
        NotifyChange(changeRotation);
    }
}

// Moves the pivot by -d in local space without moving the object. With scale 2 and both positions
// at 0, d = (1,0,0) gives v = (-2,0,0), and a point p still maps to (p + 1) * 2 - 2 = 2p.
void CTransform::MovePivot(const CVector& d) {
    // The path correction depends on scale, shear and turn but on neither translation, so an
    // offset goes through this part alone.
    const CMatrix linear = LinearPart();
    position += d;
    const CVector v = linear.TransformVector(-d);
    pathPosition += v;
    UpdateMatrix();
    ApplyPositionToKeys(true, d);
    ApplyPathToKeys(v);
    Reevaluate();
    NotifyChange(changePosition);
}

void CTransform::SetPivot(const CVector& p) {
    // p is the new value of position, not a distance; the path is corrected for the difference so
    // that the object stays in place.
    MovePivot(p - position);
    NotifyChange(changePosition);
}

void CTransform::ShiftPathByLocalOffset(const CVector& d) {
    // The same path correction as in MovePivot but without the change of position, so here the
    // object does move, by -d along its own axes.
    const CVector v = LinearPart().TransformVector(-d);
    pathPosition += v;
    UpdateMatrix();
    ApplyPathToKeys(v);
    Reevaluate();
    NotifyChange(changePosition);
    NotifyChange(changePathPosition);
}

// Moves the object by the world offset from pathPosition to p while pathPosition stays put;
// position takes up the change. With scale 2, an offset of (4,0,0) becomes (2,0,0) in local space
// and comes out as 4 again. It relies on inverseMatrix matching the current values.
void CTransform::MoveOrigin(const CVector& p) {
    const CVector v = inverseMatrix.TransformVector(p - pathPosition);
    position += v;
    UpdateMatrix();
    ApplyPositionToKeys(true, v);
    Reevaluate();
    NotifyChange(changePathPosition);
}

// Takes over just the parts that differ, so an equal part gets neither a key nor a notification.
void CTransform::SetFrom(const CTransform& other) {
    if (other.position != position) {
        const CVector delta = other.position - position;
        position = other.position;
        ApplyPositionToKeys(true, delta);
        NotifyChange(changePosition);
    }
    if (Differs(other.rotation, rotation)) {
        rotation = other.rotation;
        // Passes the neutral delta of the mode, since a roll's "no change" is 0 and a rotation's
        // is the identity.
        ApplyRotationToKeys(IsPathMode() ? CQuaternion(0.0, 0.0, 0.0, 0.0) : CQuaternion());
        NotifyChange(changeRotation);
    }
    if (other.scale != scale) {
        scale = other.scale;
        ApplyScaleToKeys(CVector());
        NotifyChange(changeScale);
    }
    if (other.shear != shear) {
        const CVector delta = other.shear - shear;
        shear = other.shear;
        ApplyShearToKeys(delta);
        NotifyChange(changeShear);
    }
    if (other.pathPosition != pathPosition) {
        const CVector delta = other.pathPosition - pathPosition;
        pathPosition = other.pathPosition;
        ApplyPathToKeys(delta);
        NotifyChange(changePathPosition);
    }
    UpdateMatrix();
}

void CTransform::SetIdentity() {
    SetScale(CVector(1.0, 1.0, 1.0));
    SetPathPosition(CVector());
    SetPosition(CVector());
    SetRotation(CQuaternion());
}

// Goes through the setters so that keys and listeners follow along. Afterwards, in animate mode,
// each list has a key at the current time; the result tells whether that step had to create one.
bool CTransform::Reset() {
    SetScale(defaultScale);
    SetShear(defaultShear);
    SetPathPosition(defaultPathPosition);
    SetPosition(defaultPosition);
    ResetRotation();
    return StoreCurrentValuesAsKeys();
}

// The current values become those that Reset goes back to for position, rotation, scale and path
// position.
void CTransform::StoreDefaults() {
    defaultPosition = position;
    defaultRotation = rotation;
    defaultScale = scale;
    defaultPathPosition = pathPosition;
}

void CTransform::ScalePositionKeys(double factor) {
    {
        MuteListener mute(*this);
        // Points and offsets scale alike: a first key of 10 with an offset of 5 and a factor of 2
        // become 20 and 10, so 15 turns into 30.
        positionKeys->MultiplyValues(factor);
        pathKeys->ScalePositions(factor);
    }
    SetTime(GetTime());
    NotifyChange(changeScale);
}

void CTransform::SelectPathKey(int index, int part) {
    pathKeys->SelectKey(index, part);
}

CVector CTransform::GetSelectedPathPoint() const {
    return pathKeys->GetSelectionPosition();
}

void CTransform::MoveSelectedPathPoint(const CVector& p) {
    {
        MuteListener mute(*this);
        pathKeys->MoveSelection(p);
        // The moved key or handle may bend the path at the current time, so its position is
        // evaluated again before the matrix is built.
        pathKeys->Evaluate(GetTime(), pathPosition);
    }
    UpdateMatrix();
    NotifyChange(changePathPosition);
}

// ---- Whole animations -----------------------------------------------------------------------------

void CTransform::CopyAnimation(const CTransform& source, bool withPosition, bool withRotation, bool withScale,
                               bool withShear, bool withPath, double factor) {
    // A factor of practically zero means "do not scale" rather than collapsing the keys onto the
    // origin.
    const bool scaled = std::fabs(factor) > 0.00001;
    MuteListener mute(*this);
    // A source list with a single key holds no motion, so the keys already here are kept.
    if (withPosition && source.positionKeys->GetCount() > 1) {
        *positionKeys = *source.positionKeys;
        // The assigned keys come from the source list, so this transform has to be added as their
        // listener.
        positionKeys->AddListenerToAll(this);
        if (scaled)
            positionKeys->MultiplyValues(factor);
    }
    if (withRotation) {
        const CRotationKeyFrame* first = rotationKeys->GetRotationKey(0);
        // Copied out before the list is replaced, as first would not outlast the assignment as a
        // holder of the old value. The source's turns are then followed by this rotation, so its
        // animation plays relative to the orientation this transform started with.
        const CQuaternion q = first ? first->Rotation() : defaultRotation;
        *rotationKeys = *source.rotationKeys;
        rotationKeys->AddListenerToAll(this);
        rotationKeys->PreMultiplyAll(q);
    }
    if (withScale && source.scaleKeys->GetCount() > 1) {
        *scaleKeys = *source.scaleKeys;
        scaleKeys->AddListenerToAll(this);
    }
    if (withShear && source.shearKeys->GetCount() > 1) {
        *shearKeys = *source.shearKeys;
        shearKeys->AddListenerToAll(this);
    }
    if (withPath && source.pathKeys->GetCount() > 1) {
        *pathKeys = *source.pathKeys;
        pathKeys->AddListenerToAll(this);
        if (scaled)
            pathKeys->ScalePositions(factor);
    }
}

void CTransform::TransformKeys(const CMatrix& m) {
    {
        MuteListener mute(*this);
        // Points are mapped with the translation; the first key of the position and path lists is a
        // point, the later keys are offsets from it and the handles are directions, mapped as vectors.
        defaultPathPosition = m.TransformPoint(defaultPathPosition);
        const int pathCount = pathKeys->GetKeyCount();
        for (int i = 0; i < pathCount; ++i) {
            CBezierTranslationKeyFrame* key = pathKeys->GetPathKey(i);
            const CBezierControlPoint& point = key->GetControlPoint();
            // Both handles are mapped before SetPosition changes the key, so they come from its
            // original state.
            const CVector in = m.TransformVector(point.GetInDirection());
            const CVector out = m.TransformVector(point.GetOutDirection());
            key->SetPosition(i == 0 ? m.TransformPoint(point.GetPosition())
                                    : m.TransformVector(point.GetPosition()));
            key->SetInDirection(in, true);
            key->SetOutDirection(out, true);
        }
        // The first position key is a point; the later keys are offsets from it, carried as vectors.
        defaultPosition = m.TransformPoint(defaultPosition);
        const int count = positionKeys->GetKeyCount();
        for (int i = 0; i < count; ++i) {
            CVectorKeyFrame* key = positionKeys->GetVectorKey(i);
            key->SetValue(i == 0 ? m.TransformPoint(key->GetValue()) : m.TransformVector(key->GetValue()));
        }
        // Negates the diagonal of the 3x3 part, for turning axes instead of points. For a mirror
        // in x, with diagonal (-1,1,1), it becomes (1,-1,-1): turns about x keep their sense and
        // turns about y and z reverse, as they do in a mirror image.
        CMatrix flipped = m;
        for (int i = 0; i < 3; ++i)
            flipped.m[i][i] *= -1.0;
        auto mapRotation = [&](const CQuaternion& value) {
            // The logarithm turns the quaternion into a vector along its axis whose length carries
            // the angle. That vector can be mapped like a direction, and Exp makes a rotation of
            // it again.
            CQuaternion q = value.Log();
            q.V = flipped.TransformVector(q.V);
            CQuaternion result = q.Exp();
            // Carried over by hand so that it survives the way through Log and Exp.
            result.multiplier = value.multiplier;
            return result;
        };
        defaultRotation = mapRotation(defaultRotation);
        const int rotations = rotationKeys->GetKeyCount();
        for (int i = 0; i < rotations; ++i) {
            CRotationKeyFrame* key = rotationKeys->GetRotationKey(i);
            key->SetValue(mapRotation(key->Rotation()));
        }
    }
    SetTime(GetTime());
}

void CTransform::Concatenate(CTransform& other) {
    const bool wasAnimating = IsAnimateMode();
    // Outside animate mode the Apply...ToKeys calls shift the animation as a whole instead of
    // setting a single key.
    ClearAnimateMode();
    const double t0 = GetTime();
    // Both transforms are combined as they stand at time 0. At the end both are evaluated at this
    // transform's former time.
    SetTime(0.0);
    other.SetTime(0.0);
    const CVector p = other.matrix.TransformPoint(pathPosition);
    ApplyPathToKeys(p - pathPosition);
    pathPosition = p;
    // The other rotation goes on the left, so it acts after this one, for the keys as for the
    // current value.
    ApplyRotationToKeys(other.rotation);
    rotation = CQuaternion::Multiply(other.rotation, rotation);
    {
        MuteListener mute(*this);
        const int count = scaleKeys->GetKeyCount();
        for (int i = 0; i < count; ++i) {
            CVectorKeyFrame* key = scaleKeys->GetVectorKey(i);
            const CVector v = key->GetValue();
            // Scale keys are absolute and scales combine by multiplication, which the additive
            // ApplyScaleToKeys cannot do: a key of 2 under a scale of 3 becomes 6.
            key->SetValue(CVector(v.x * other.scale.x, v.y * other.scale.y, v.z * other.scale.z));
        }
    }
    scale.Set(scale.x * other.scale.x, scale.y * other.scale.y, scale.z * other.scale.z);
    if (wasAnimating)
        SetAnimateMode();
    other.SetTime(t0);
    SetTime(t0);
}

// Takes over the key. Without a key at its time it is inserted and listened to; otherwise the
// existing key object stays, so pointers to it remain valid, takes the new contents if the types
// match, and the given one is discarded. The caller should not use the key afterwards. Null, or a
// key already in the list, changes nothing.
template <class K> void CTransform::MergeKey(CKeyFrameList* list, K* key) {
    if (!key)
        return;
    if (KTKeyFrame* existing = list->KeyAtTime(float(key->GetStartTime()))) {
        if (existing != key) {
            if (K* same = dynamic_cast<K*>(existing))
                *same = *key;
            DiscardKey(key);
        }
        return;
    }
    key->AddChangeListener(this);
    list->InsertSorted(key);
}

void CTransform::AddPositionKey(CVectorKeyFrame* key) {
    MergeKey(positionKeys, key);
}
void CTransform::AddRotationKey(CRotationKeyFrame* key) {
    MergeKey(rotationKeys, key);
}
void CTransform::AddScaleKey(CVectorKeyFrame* key) {
    MergeKey(scaleKeys, key);
}
void CTransform::AddShearKey(CVectorKeyFrame* key) {
    MergeKey(shearKeys, key);
}
void CTransform::AddPathKey(CBezierTranslationKeyFrame* key) {
    MergeKey(pathKeys, key);
}

void CTransform::Assign(const CTransform& other) {
    if (this == &other)
        return;
    // The matrices are copied with the values, so no evaluation is needed here.
    matrix = other.matrix;
    inverseMatrix = other.inverseMatrix;
    position = other.position;
    rotation = other.rotation;
    scale = other.scale;
    shear = other.shear;
    pathPosition = other.pathPosition;
    defaultPosition = other.defaultPosition;
    defaultRotation = other.defaultRotation;
    defaultScale = other.defaultScale;
    defaultShear = other.defaultShear;
    defaultPathPosition = other.defaultPathPosition;
    transformFlags = other.transformFlags;
    *positionKeys = *other.positionKeys;
    *rotationKeys = *other.rotationKeys;
    *scaleKeys = *other.scaleKeys;
    *shearKeys = *other.shearKeys;
    *pathKeys = *other.pathKeys;
    // The list assignments above replace the keys, and this transform has to hear from the new
    // ones.
    ForEachList([this](CKeyFrameList* list) { list->AddListenerToAll(this); });
}

// Makes a new transform that the caller owns, with the starts of its position and path animations
// mapped by this transform's matrix, or by its inverse when local is set. Lists with fewer than
// two keys stay as in the source.
CTransform* CTransform::MakeCopyPlaced(const CTransform& source, double factor, bool local) {
    CTransform* copy = new CTransform(source);
    const double t0 = GetTime();
    SetTime(0.0);
    // A reference to a member, valid for time 0 just until SetTime(t0) below rebuilds the matrix,
    // so the mapping must be done before that.
    const CMatrix& m = local ? inverseMatrix : matrix;
    if (copy->pathKeys->GetCount() > 1) {
        CBezierTranslationKeyFrame* first = copy->pathKeys->GetPathKey(0);
        // The first key alone is a point and gets mapped. With a mapped start of 4, an offset of 1
        // and a factor of 2, the local form scales the list to 8 and 2; the other form scales the
        // start to 8 and leaves the offset at 1.
        if (local) {
            first->SetPosition(m.TransformPoint(first->GetPosition()));
            if (factor > 0.00001)
                copy->pathKeys->ScalePositions(factor);
        } else {
            first->SetPosition(m.TransformPoint(first->GetPosition()) * factor);
        }
    }
    if (copy->positionKeys->GetCount() > 1) {
        CVectorKeyFrame* first = copy->positionKeys->GetVectorKey(0);
        if (local) {
            first->SetValue(m.TransformPoint(first->GetValue()));
            if (factor > 0.00001)
                copy->positionKeys->MultiplyValues(factor);
        } else {
            first->SetValue(m.TransformPoint(first->GetValue()) * factor);
        }
    }
    SetTime(t0);
    return copy;
}

CTransform* CTransform::MakeLocalCopy(const CTransform& source, double factor) {
    return MakeCopyPlaced(source, factor, true);
}

CTransform* CTransform::MakeRelativeCopy(const CTransform& source, double factor) {
    return MakeCopyPlaced(source, factor, false);
}

// ---- Record ---------------------------------------------------------------------------------------

void CTransform::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        // The version leads the record, ahead of the base part, since the loader needs it to know
        // which fields follow. The order of the fields is the format: SerializeLoad reads them in
        // the same sequence.
        ar << uint32_t(kArchiveVersion);
        CAnimatedObject::Serialize(ar);
        ar << transformFlags;
        matrix.Serialize(ar);
        inverseMatrix.Serialize(ar);
        position.Serialize(ar);
        rotation.Serialize(ar);
        scale.Serialize(ar);
        shear.Serialize(ar);
        pathPosition.Serialize(ar);
        defaultPosition.Serialize(ar);
        defaultRotation.Serialize(ar);
        defaultScale.Serialize(ar);
        defaultShear.Serialize(ar);
        defaultPathPosition.Serialize(ar);
        positionKeys->Serialize(ar);
        rotationKeys->Serialize(ar);
        scaleKeys->Serialize(ar);
        shearKeys->Serialize(ar);
        pathKeys->Serialize(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    // A version outside the known range is turned away before any member is changed.
    if (version < 1 || version > uint32_t(kArchiveVersion))
        ThrowArchiveException(KTArchiveException::badSchema);
    SerializeLoad(ar, version);
}

void CTransform::SerializeLoad(KTArchive& ar, uint32_t version) {
    CAnimatedObject::Serialize(ar);
    ar >> transformFlags;
    matrix.Serialize(ar);
    inverseMatrix.Serialize(ar);
    position.Serialize(ar);
    rotation.Serialize(ar);
    scale.Serialize(ar);
    // Version 1 has no shear in the record; reading one would shift all that follows.
    if (version == 1)
        shear.Set(0.0, 0.0, 0.0);
    else
        shear.Serialize(ar);
    pathPosition.Serialize(ar);
    defaultPosition.Serialize(ar);
    defaultRotation.Serialize(ar);
    defaultScale.Serialize(ar);
    if (version >= 2)
        defaultShear.Serialize(ar);
    defaultPathPosition.Serialize(ar);

    // The lists the version stores are emptied; a version 1 record has no shear list.
    auto empty = [this](CKeyFrameList* list) {
        // Stops listening first, so that a key which outlives the list has no tie to this
        // transform.
        list->RemoveListenerFromAll(this);
        list->RemoveAllAndFree(false);
    };
    empty(positionKeys);
    empty(rotationKeys);
    empty(scaleKeys);
    if (version >= 2)
        empty(shearKeys);
    empty(pathKeys);

    positionKeys->Serialize(ar);
    rotationKeys->Serialize(ar);
    scaleKeys->Serialize(ar);
    if (version >= 2)
        shearKeys->Serialize(ar);
    // The path's layout depends on the version: up to 2 it is a list of translation keys, read
    // into a temporary list, converted and then freed.
    if (version <= 2) {
        // The path as translation keys.
        CTranslationKeyFrameList translation(10);
        translation.Serialize(ar);
        pathKeys->ConvertFromTranslationKeys(translation);
        translation.RemoveAllAndFree(false);
    } else if (version <= 4) {
        // Versions 3 and 4 hold just the part of the base list, so its Serialize is called by
        // name, past the path list's own.
        pathKeys->CKeyFrameList::Serialize(ar);
    } else {
        pathKeys->Serialize(ar);
    }

    // Versions 4 and 5 end with an alignment vector. It is read in both, even though version 5
    // takes the follow setting from a flag.
    if (version == 4 || version == 5) {
        pathOrientation.SetIdentity();
        CVector alignment;
        alignment.Serialize(ar);
        bool follow;
        if (version == 4) {
            // In version 4 a non-zero vector is itself the sign that the object follows the path.
            follow = alignment.Length() != 0.0;
        } else {
            follow = (transformFlags & kStoredFollowPath) != 0;
            // The path list keeps this setting now, so the bit is removed from the transform's
            // flags.
            transformFlags &= ~kStoredFollowPath;
        }
        pathKeys->SetFollowPath(follow);
        double angle = 0.0;
        CVector axis;
        if (follow && pathKeys->GetStartDirection(alignment, angle, axis)) {
            const bool wasAnimating = IsAnimateMode();
            // The start direction becomes a fixed turn of the object. With animate mode off it is
            // applied to each rotation key and not just to one at the current time.
            ClearAnimateMode();
            // RotateAboutAxis takes degrees: an angle of pi / 2 is passed as 90.
            RotateAboutAxis(angle * 180.0 / 3.141592653589793, axis.x, axis.y, axis.z);
            if (wasAnimating)
                SetAnimateMode();
        }
        SetTime(0.0);
        ForEachList([this](CKeyFrameList* list) { list->AddListenerToAll(this); });
        return;
    }
    if (version == 6)
        pathOrientation.SetIdentity();
    // The loaded keys do not know this transform yet. The evaluation at time 0 afterwards brings
    // the current values and the matrix in line with them.
    ForEachList([this](CKeyFrameList* list) { list->AddListenerToAll(this); });
    SetTime(0.0);
}
