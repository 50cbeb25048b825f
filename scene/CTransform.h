#pragma once
// CTransform: the animated placement of a scene object, a texture mapping or the environment. It keeps
// five key lists (position, rotation, scale, shear, path position), the values they give at the current
// time, the matrix built from those values with its inverse, and the defaults the transform resets to.
//
// Placement mode (transformFlags bit 0 clear): a point p of the object maps to
//     p x T(position) x S(scale) x H(shear) x R(pathOrientation x rotation) x T(pathPosition),
// so position is a pivot offset applied first and pathPosition places the object in its parent.
// Path mode (bit 0 set; cameras and lights): the object sits at pathPosition (the eye), looks down its
// local -Z axis at position (the target) and is turned about the line of sight by rotation.S radians.
//
// In the position and path lists the first key holds an absolute value and every later key an offset
// from it. While animate mode is on, the setters write a key at the current time; while it is off, they
// move the animation as a whole.
//
// Threads: setting the time evaluates the key lists and rewrites the matrices, so it runs on one thread
// while no render worker reads the transform; during a render the workers only read the matrices.

#include <cstdint>

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/CVector.h"
#include "foundation/KTChangeObject.h"
#include "foundation/KTString.h"
#include "scene/CAnimatedObject.h"

class CBezierTranslationKeyFrame;
class CBezierTranslationKeyFrameList;
class CKeyFrameList;
class CKeyFrameListArray;
class CRotationKeyFrame;
class CRotationKeyFrameList;
class CTranslationKeyFrameList;
class CVectorKeyFrame;
class CVectorKeyFrameList;
class KTKeyFrame;
class KTXAML3DExportData;

class CTransform : public CAnimatedObject, public KTChangeListener {
    KT_DECLARE_SERIAL(CTransform)
public:
    // transformFlags.
    static constexpr uint32_t kPathMode = 0x1;
    static constexpr uint32_t kStoredFollowPath = 0x100; // only in version 5 records

    // Change codes sent to listeners (null data); ScaleKeyTimes sends 0.
    enum ChangeCode : int {
        changeRotation = 3700,
        changePathPosition = 3701,
        changePosition = 3702,
        changeScale = 3703,
        changeShear = 3704,
    };

    // Labels of the lists (string resources).
    enum LabelId : uint32_t {
        labelPosition = 21300,
        labelRotation = 21301,
        labelScale = 21302,
        labelPath = 21303,
        labelRoll = 21306,
        labelShear = 21308,
    };

    static constexpr int kArchiveVersion = 6;

    // Placement and animate mode, one key per list at time 0 holding the defaults. Records nothing.
    CTransform();
    // The source's flags and time, then its values, defaults, matrices and keys (Assign). Records nothing.
    CTransform(const CTransform& other);
    CTransform& operator=(const CTransform& other);
    ~CTransform() override;

    // CAnimatedObject interface.
    void Serialize(KTArchive& ar) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    void ClearMarked() override;
    void ClearAnimation(bool withChildren) override;
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    double GetAnimationEndTime() const override;
    bool HasAnimation() const override;
    void ScaleKeyTimes(double factor) override;
    // Evaluates the five lists at t, rebuilds the matrices and notifies each changed value.
    void SetTime(double t) override;

    // KTChangeListener: during undo or redo re-evaluates and passes the change on; a key inserted into
    // one of the lists gets the transform as listener.
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // Rebuilds matrix and inverseMatrix from the current values. False when the matrix is singular:
    // inverseMatrix then keeps its previous value.
    bool UpdateMatrix();
    // Whether the latest UpdateMatrix met a singular matrix.
    bool IsMatrixSingular() const { return m_singular; }

    bool IsPathMode() const { return (transformFlags & kPathMode) != 0; }
    // Enter path mode (cameras, lights): rotation list relabelled as the roll, notifies 3700.
    void RelabelRotationList();
    // Back to placement mode; no notification.
    void RestoreRotationList();

    // Queries.
    CQuaternion GetRotation() const { return rotation; }
    CVector GetScale() const { return scale; }
    double GetRotationScalar() const { return rotation.S; }
    // The selected point or handle of the path as an absolute point; (0, 0, 0) when nothing is selected.
    CVector GetSelectedPathPoint() const;
    // Of a normalised copy of rotation.
    CMatrix GetRotationMatrix() const;
    // The transposed rotation matrix of rotation (not normalised).
    CMatrix GetInverseRotationMatrix() const;

    // Matrix operations: no value or key changes.
    void MultiplyBy(const CTransform& other);
    void MultiplyByInverse(const CTransform& other);
    void SetMatricesIdentity();
    void SetMatrixEuler(double xDeg, double yDeg, double zDeg);
    void SetMatrixEuler(const CVector& degrees) { SetMatrixEuler(degrees.x, degrees.y, degrees.z); }
    void SetMatrixScale(const CVector& v);
    void SetMatrixTranslation(const CVector& v);
    // matrix = matrix x other.matrix; inverseMatrix = other.inverseMatrix x inverseMatrix.
    void PostMultiplyMatrices(const CTransform& other);

    // Automatic key steps; each answers whether it created a key.
    bool ApplyPositionToKeys(bool followPath, const CVector& delta);
    bool ApplyRotationToKeys(const CQuaternion& delta);
    bool ApplyScaleToKeys(const CVector& delta);
    bool ApplyShearToKeys(const CVector& delta);
    bool ApplyPathToKeys(const CVector& delta);
    bool StoreCurrentValuesAsKeys();

    // Setters.
    void SetPosition(const CVector& p);
    void SetPathPosition(const CVector& p);
    void OffsetPathPosition(const CVector& v);
    void SetScale(const CVector& v);
    void MultiplyScale(const CVector& v);
    void SetShear(const CVector& v);
    void SetRotation(const CQuaternion& q);
    void SetRoll(double radians);
    void RotateAboutAxis(double degrees, double ax, double ay, double az);
    void RotateAboutAxisF(double degrees, float ax, float ay, float az);
    void PreMultiplyRotation(const CQuaternion& q);
    void SetEulerRotation(double xDeg, double yDeg, double zDeg);
    void SetRotationShiftingKeys(const CQuaternion& q);
    void ResetRotation();
    void MovePivot(const CVector& d);
    void SetPivot(const CVector& p);
    void ShiftPathByLocalOffset(const CVector& d);
    void MoveOrigin(const CVector& p);
    void SetFrom(const CTransform& other);
    void SetIdentity();
    bool Reset();
    void StoreDefaults();
    void ScalePositionKeys(double factor);
    // The index-th path key (none for -1) and its part: 0 the point, 1 its out handle, 2 its in handle.
    void SelectPathKey(int index, int part);
    void MoveSelectedPathPoint(const CVector& p);

    // Whole animations.
    void CopyAnimation(const CTransform& source, bool withPosition, bool withRotation, bool withScale,
                       bool withShear, bool withPath, double factor);
    void TransformKeys(const CMatrix& m);
    void Concatenate(CTransform& other);
    // Merge a key into its list: a key already at its start time takes its contents and the given key is
    // deleted; otherwise the key is inserted in time order. Null does nothing.
    void AddPositionKey(CVectorKeyFrame* key);
    void AddRotationKey(CRotationKeyFrame* key);
    void AddScaleKey(CVectorKeyFrame* key);
    void AddShearKey(CVectorKeyFrame* key);
    void AddPathKey(CBezierTranslationKeyFrame* key);
    // Copies values, defaults, matrices, flags and keys; not pathOrientation, the XAML names or the
    // animated part.
    void Assign(const CTransform& other);
    // New transforms (owned by the caller) for the animation presets.
    CTransform* MakeLocalCopy(const CTransform& source, double factor);
    CTransform* MakeRelativeCopy(const CTransform& source, double factor);

    // --- XAML output. PrepareXamlName names the transform after its object's path and takes the next
    // group number; WriteXamlTransform writes the static Transform3DGroup (its key made from the key
    // prefix); WriteXamlAnimations writes the key-frame animations aimed at the target group;
    // WriteXamlRotationKey writes one rotation key (angle in degrees in S, axis in V).
    void PrepareXamlName(KTXAML3DExportData& record, const char* objectPath);
    void WriteXamlTransform(KTXAML3DExportData& record, const char* prefix, const char* objectPath,
                            const char* keyPrefix);
    void WriteXamlAnimations(KTXAML3DExportData& record, const char* prefix, const char* objectPath,
                             const char* targetName);
    void WriteXamlRotationKey(KTXAML3DExportData& record, const char* prefix, const CQuaternion& axisAngle,
                              double seconds);

    uint32_t transformFlags = 0;
    CMatrix inverseMatrix;
    CMatrix matrix;
    CQuaternion pathOrientation;
    CVector position;
    CQuaternion rotation;
    CVector scale{1.0, 1.0, 1.0};
    CVector shear;
    CVector pathPosition;
    CVector defaultPosition;
    CQuaternion defaultRotation;
    CVector defaultScale{1.0, 1.0, 1.0};
    CVector defaultShear;
    CVector defaultPathPosition;
    // Owned (one reference each), never null.
    CTranslationKeyFrameList* positionKeys = nullptr;
    CRotationKeyFrameList* rotationKeys = nullptr;
    CVectorKeyFrameList* scaleKeys = nullptr;
    CVectorKeyFrameList* shearKeys = nullptr;
    CBezierTranslationKeyFrameList* pathKeys = nullptr;
    KTString xamlName;
    KTString xamlKey;
    int32_t xamlIndex = 0;

private:
    void Init();
    void CreateLists();
    void ReleaseLists();
    // Every list in the order of the stored record.
    template <class F> void ForEachList(F f) const;
    // The key at the current time (single precision), or a new one made, timed, listened to and inserted.
    template <class K> K* KeyAtCurrentTime(CKeyFrameList* list, bool& created);
    template <class K> void MergeKey(CKeyFrameList* list, K* key);
    // Starts loading the lists and keys SetTime reads (hints only).
    void PrefetchForTime() const;
    // SetTime at the own time when animate mode is off.
    void Reevaluate();
    // The linear part of the placement matrix: scale x shear x rotation of (pathOrientation x rotation).
    CMatrix LinearPart() const;
    void SerializeLoad(KTArchive& ar, uint32_t version);
    // inverseMatrix = the inverse of matrix, kept when matrix is singular; false then.
    bool InvertMatrix();
    // A copy of the source whose first position and path keys are mapped at time 0: local copies by the
    // inverse matrix, then every key scaled by the factor when above 0.00001; relative copies by the matrix,
    // then the mapped keys multiplied by the factor.
    CTransform* MakeCopyPlaced(const CTransform& source, double factor, bool local);

    bool m_singular = false;
};
