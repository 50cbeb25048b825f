#pragma once
// Path keys: an object moved along a bezier path. Each CBezierTranslationKeyFrame holds a bezier
// control point; between two keys the object travels along the cubic from the earlier key's position
// and out handle (the one along which the path leaves it) to the later key's in handle and position,
// at constant speed along the curve with the keys' easing. The first key's position is absolute,
// every later key's an offset from it; handles are relative to their own point. Until a handle is
// edited by hand, the handles follow a Kochanek-Bartels spline through the keys.

#include <cstdint>

#include "foundation/CQuaternion.h"
#include "foundation/CVector.h"
#include "geometry/CBezierControlPoint.h"
#include "scene/CKeyFrameList.h"
#include "scene/KTKeyFrame.h"

class C3DObject;
class CDrawingParameters;
class CTransform;
class CTranslationKeyFrameList;

class CBezierTranslationKeyFrame : public KTKeyFrame {
    KT_DECLARE_SERIAL(CBezierTranslationKeyFrame)
public:
    enum ChangeCode : int {
        changeTangentMode = 1500,
        changePosition = 1501,
        changeOutLength = 1502,    // the leaving handle
        changeOutDirection = 1503, // the leaving handle
        changeInLength = 1504,     // the arriving handle
        changeInDirection = 1505,  // the arriving handle
        changeScalePosition = 1506,
    };

    CBezierTranslationKeyFrame() = default;
    CBezierTranslationKeyFrame(const CBezierTranslationKeyFrame& other);
    CBezierTranslationKeyFrame& operator=(const CBezierTranslationKeyFrame& other);
    ~CBezierTranslationKeyFrame() override;

    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    KTKeyFrame* Clone() const override;
    // Version 1, the key record, the control point record, the reserved word.
    void Serialize(KTArchive& ar) override;

    const CBezierControlPoint& GetControlPoint() const { return m_point; }
    CVector GetPosition() const { return m_point.GetPosition(); }
    int32_t GetTangentMode() const { return m_point.GetTangentMode(); }
    int32_t GetReserved() const { return m_reserved; }
    void SetReserved(int32_t word) { m_reserved = word; }

    void SetTangentMode(int32_t mode);
    void SetPosition(const CVector& position);
    void SetOutLength(double length, bool merge);
    void SetOutDirection(const CVector& direction, bool merge);
    void SetInLength(double length, bool merge);
    void SetInDirection(const CVector& direction, bool merge);
    // Position times the factor; undo puts the old position back (also after a factor of 0).
    void ScalePosition(double factor);

    // Points a handle at a target in the space of the key's stored position; in tangent mode 0 the
    // other handle turns the opposite way. A target on the point keeps the old direction.
    void AimOutHandle(const CVector& target);
    void AimInHandle(const CVector& target);

private:
    void ApplyRecord(KTUndoData* record);

    int32_t m_reserved = 0;
    CBezierControlPoint m_point;
};

class CBezierTranslationKeyFrameList : public CKeyFrameList {
    KT_DECLARE_SERIAL(CBezierTranslationKeyFrameList)
public:
    static constexpr uint32_t kEditedByHand = 0x1;
    static constexpr uint32_t kFollowPath = 0x2;
    static constexpr int changeFollowPath = 1600;
    static constexpr int changeUpAxis = 1601;
    // Selected parts.
    enum Part : int16_t { partPoint = 0, partInHandle = 1, partOutHandle = 2 };

    explicit CBezierTranslationKeyFrameList(int blockSize = 10) : CKeyFrameList(blockSize) {}
    CBezierTranslationKeyFrameList(const CBezierTranslationKeyFrameList& other);
    CBezierTranslationKeyFrameList& operator=(const CBezierTranslationKeyFrameList& other);
    ~CBezierTranslationKeyFrameList() override;

    // Version 2: the key list record, the path flags, the up axis. Version 1 keeps its flags in the
    // bits above the fourth and has no up axis.
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    void RemoveAnimation() override;
    // value points to a CVector: the position on the path at t.
    bool Evaluate(double t, void* value) override;
    bool Evaluate(double t, CVector& position) { return Evaluate(t, static_cast<void*>(&position)); }
    KTKeyFrame* CreateKeyAt(KTKeyFrame* keyTemplate, double t) override;
    KTKeyFrame* CreateAndInsert(double t) override;
    void OnKeysChanged() override;
    const KTRuntimeClass* GetKeyClass() const override;

    uint32_t GetPathFlags() const { return m_pathFlags; }
    bool IsEditedByHand() const { return (m_pathFlags & kEditedByHand) != 0; }
    bool IsFollowPath() const { return (m_pathFlags & kFollowPath) != 0; }
    void SetFollowPath(bool follow);
    int32_t GetUpAxis() const { return m_upAxis; }
    void SetUpAxis(int32_t axis);
    CVector GetUpAxisVector() const;

    CBezierTranslationKeyFrame* GetPathKey(int index) const {
        return static_cast<CBezierTranslationKeyFrame*>(GetKey(index));
    }
    CVector GetKeyAbsolutePosition(const CBezierTranslationKeyFrame* key) const;
    bool EvaluateWithOrientation(double t, CVector& position, CQuaternion& orientation);
    // The point of the segment from a to b at the eased arc-length fraction x.
    CVector PointBetween(const CBezierTranslationKeyFrame* a, const CBezierTranslationKeyFrame* b,
                         double x) const;
    void OffsetPositions(const CVector& d);
    void ScalePositions(double factor);
    void ConvertFromTranslationKeys(const CTranslationKeyFrameList& source);
    bool GetStartDirection(const CVector& reference, double& angle, CVector& axis) const;

    // Handle smoothing and editing.
    void ResetHandles();
    void SmoothHandlesAround(CBezierTranslationKeyFrame* key);
    void SetKeyPositionAndSmooth(CBezierTranslationKeyFrame* key, const CVector& position);
    void SelectKey(int index, int part);
    CBezierTranslationKeyFrame* GetSelectedKey() const { return m_selectedKey; }
    int16_t GetSelectedPart() const { return m_selectedPart; }
    CVector GetSelectionPosition() const;
    void MoveSelection(const CVector& point);

    // Drawing into the current GL context (two keys or more). The path line alone; the path with the
    // key boxes and handles under pick names (the object, 0, 14, then key index x 65536 + 0 for the
    // box, + 1 for the out handle, + 2 for the in handle) for a marked object.
    bool DrawPathLine(CDrawingParameters* parameters) const;
    bool DrawPathWithHandles(C3DObject* object, CDrawingParameters* parameters) const;
    // The size of key boxes and handles at the point of the transform's space seen from the camera.
    double GetHandleScale(const C3DObject* object, const CDrawingParameters* parameters,
                          const CTransform& transform, const CVector& point) const;

private:
    // The control point of a key placed absolutely (the first key's position added to later keys).
    CBezierControlPoint PlacedCopy(const CBezierTranslationKeyFrame* key) const;
    CVector FirstPosition() const;
    // The key's position in list space (the first key at the origin).
    CVector ListSpacePosition(const CBezierTranslationKeyFrame* key) const;
    bool SegmentBetween(int before, int after, double& e, CBezierControlPoint& a, CBezierControlPoint& b,
                        double t) const;

    uint32_t m_pathFlags = 0;
    int32_t m_upAxis = 1;
    CBezierTranslationKeyFrame* m_selectedKey = nullptr;
    int16_t m_selectedPart = partPoint;
};
