#pragma once
// CPolyhedronObject: uniform polyhedra by the kaleidoscope construction. A spherical triangle bounded by
// three mirror planes is reflected about its sides until it tiles the sphere; a generating point placed
// in it by two weights, reflected with it, gives the vertices, and its images around each corner give
// the faces. The kind picks the triangle; the weights and the three face heights are animated by key
// lists. The archive stores the parameters and both lists; the mesh is rebuilt after loading.

#include <cstdint>

#include "geometry/CMeshObject.h"

class CVectorKeyFrameList;

class CPolyhedronObject : public CMeshObject {
    KT_DECLARE_SERIAL(CPolyhedronObject)
public:
    static constexpr uint32_t kRecordVersion = 1;
    static constexpr int kKindCount = 5;
    static constexpr double kMaxSize = 1e12;
    // Face heights are percentages; beyond this the centres leave any sensible range.
    static constexpr double kMaxHeight = 1e6;
    static constexpr uint32_t kPolyhedronNameId = 21509;
    static constexpr uint32_t kShapeKeysNameId = 21304;
    static constexpr uint32_t kHeightKeysNameId = 21305;

    enum ChangeCode : int {
        changeRadius = 2700,
        changeType = 2703,
    };

    CPolyhedronObject();
    CPolyhedronObject(const CPolyhedronObject& other);
    CPolyhedronObject& operator=(const CPolyhedronObject& other) = delete;
    ~CPolyhedronObject() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    double GetAnimationEndTime() const override;
    void ScaleKeyTimes(double factor) override;
    // Evaluates both key lists into the weights and the heights, then rebuilds.
    void SetTime(double t) override;
    uint32_t GetDefaultNameId() const override;
    // The cube of the size around the origin, bounds included.
    int ContainsPoint(const CVector& point) const override;
    int ScaleGeometry(double factor) override;
    int FinishGeometry() override;
    // 1 when built; 0 for the converted mesh's answer or a zero size (the mesh is then empty).
    int BuildGeometry() override;
    // Key changes undone or redone re-evaluate the object and are passed on.
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // Record undo and notify; the size is clamped to a finite value >= 0, the kind to 0-4.
    void SetRadius(double size);
    void SetType(int kind);
    // Copy the vector into the field, then store it as a key (the key at the current time in animate
    // mode, created when missing, else the first key); true when a key was created.
    bool SetShapeWeights(const CVector& weights);
    bool SetFaceHeights(const CVector& heights);
    // Copy the vector into the field only.
    void CopyShapeWeights(const CVector& weights) { shapeWeights = weights; }
    void CopyFaceHeights(const CVector& heights) { faceHeights = heights; }

    double GetRadius() const { return size; }
    int GetType() const { return kind; }
    const CVector& GetShapeWeights() const { return shapeWeights; }
    const CVector& GetFaceHeights() const { return faceHeights; }
    CVectorKeyFrameList* GetShapeKeys() const { return shapeKeys; }
    CVectorKeyFrameList* GetHeightKeys() const { return heightKeys; }

private:
    // The construction both constructors share: lists, defaults, surface, one key each.
    void Reset();
    bool StoreKey(CVectorKeyFrameList* list, const CVector& value);
    void ListenToKeys(bool listen);
    bool IsOwnKeySender(const KTChangeObject* sender) const;
    bool ApplyPolyhedronRecord(KTUndoData* record);

    int32_t kind = 0;
    int32_t reserved = 0;
    double size = 1.0;
    CVector shapeWeights{0.0, 1.0, 0.0};
    CVector faceHeights{100.0, 100.0, 100.0};
    CVector spare1;
    CVector spare2{1.0, 1.0, 1.0};
    CVectorKeyFrameList* shapeKeys = nullptr;
    CVectorKeyFrameList* heightKeys = nullptr;
};
