#pragma once
// Morph groups of a mesh. A KTMeshMorphGroup names a set of the mesh's vertices (its vertex map), keeps
// shapes of those vertices (KTMeshMorphTarget, target 0 being the base shape) and an animation of the
// targets' weights (KTMeshMorphKeyFrameList of KTMeshMorphKeyFrame, one percent byte per target).
// Evaluating a group at a time blends the targets into positions the mesh then takes over:
//   position_j = base_j + sum_i (w_i / 100) (target_i,j - base_j).
// The group owns its targets; the weight animation is reference counted and shared by copies of a group.
//
// Threads: groups belong to the user-interface thread, like the mesh that holds them.

#include <cstdint>

#include "foundation/KTArray.h"
#include "foundation/KTChangeObject.h"
#include "foundation/KTNamedObject.h"
#include "geometry/CMeshVertexArray.h"
#include "geometry/CSVectorArray.h"
#include "movie/KTIntArray.h"
#include "scene/CKeyFrameList.h"
#include "scene/CNamedObject.h"
#include "scene/CNamedObjectList.h"

// One shape of a group: a vertex record (position, flags, weight) per vertex of the group.
class KTMeshMorphTarget : public KTNamedObject {
    KT_DECLARE_SERIAL(KTMeshMorphTarget)
public:
    KTMeshMorphTarget();
    KTMeshMorphTarget(const KTMeshMorphTarget& other);
    KTMeshMorphTarget& operator=(const KTMeshMorphTarget& other);
    ~KTMeshMorphTarget() override;

    // Version 1: the named part, the target value, the positions in their flagged form.
    void Serialize(KTArchive& ar) override;
    // Target value 0 and the second text emptied.
    void Reset() override;
    KTNamedObject* Clone() const override;

    int32_t m_targetValue = 0;
    CMeshVertexArray m_positions;
};

// A key of target weights: 32 bytes, percent.
class KTMeshMorphKeyFrame : public KTKeyFrame {
    KT_DECLARE_SERIAL(KTMeshMorphKeyFrame)
public:
    static constexpr int kWeights = 32;
    static constexpr int changeWeights = 4100;

    KTMeshMorphKeyFrame();
    KTMeshMorphKeyFrame(const KTMeshMorphKeyFrame& other);
    // The key's times and easing, then key value and weights (no record, no notification).
    KTMeshMorphKeyFrame& operator=(const KTMeshMorphKeyFrame& other);
    ~KTMeshMorphKeyFrame() override;

    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    KTKeyFrame* Clone() const override;
    // Version 1: the key, the key value, the weight count (32), the weight bytes.
    void Serialize(KTArchive& ar) override;

    uint8_t GetWeight(int index) const { return index >= 0 && index < kWeights ? m_weights[index] : 0; }
    const uint8_t* GetWeights() const { return m_weights; }
    // Recorded (4100) and notified; an index outside the block changes nothing.
    void SetWeight(int index, uint8_t value);
    // The weights above the index move down by one; the last becomes 0 (recorded and notified).
    void RemoveWeight(int index);
    // weight_i := earlier_i + int(s (later_i - earlier_i)).
    void Interpolate(double s, const KTMeshMorphKeyFrame& earlier, const KTMeshMorphKeyFrame& later);
    void AssignWeights(const KTMeshMorphKeyFrame& other);

    int32_t m_keyValue = 0;

private:
    void PutWeights(KTUndoData* record);

    uint8_t m_weights[kWeights] = {};
};

class KTMeshMorphKeyFrameList : public CKeyFrameList {
    KT_DECLARE_SERIAL(KTMeshMorphKeyFrameList)
public:
    explicit KTMeshMorphKeyFrameList(int blockSize = 10) : CKeyFrameList(blockSize) {}
    ~KTMeshMorphKeyFrameList() override;

    // value is a KTMeshMorphKeyFrame that receives the weights at t; false for an empty list or no key.
    bool Evaluate(double t, void* value) override;
    const KTRuntimeClass* GetKeyClass() const override;
    KTMeshMorphKeyFrame* GetMorphKey(int index) const {
        return static_cast<KTMeshMorphKeyFrame*>(GetKey(index));
    }
};

class KTMeshMorphGroup : public CNamedObject, public KTChangeListener {
    KT_DECLARE_SERIAL(KTMeshMorphGroup)
public:
    KTMeshMorphGroup();
    // Group value, flag, blended positions, vertex map, current target and copies of the targets; the
    // weight animation is shared.
    KTMeshMorphGroup(const KTMeshMorphGroup& other);
    KTMeshMorphGroup& operator=(const KTMeshMorphGroup& other);
    ~KTMeshMorphGroup() override;

    // Version 1: the named part, group value, group flag, current target, vertex map, targets, weight
    // animation. A target whose vertex count differs from the vertex map is refused.
    void Serialize(KTArchive& ar) override;
    CAnimatedObject* Clone() const override;
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    double GetAnimationEndTime() const override;
    // More than one key.
    bool HasAnimation() const override;
    void ScaleKeyTimes(double factor) override;
    // The weight keys cut to the first (at time 0), then evaluated again.
    void ClearAnimation(bool withChildren) override;
    // Evaluates the blended positions at t (clamped to 0 or more).
    void SetTime(double t) override;
    // Deletes the targets; group flag 0 and no current target.
    virtual void Reset();
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // --- Vertices.
    KTIntArray& GetVertexMap() { return m_vertexMap; }
    const KTIntArray& GetVertexMap() const { return m_vertexMap; }
    int GetVertexCount() const { return m_vertexMap.GetSize(); }
    const CSVectorArray& GetBlendedPositions() const { return m_blended; }
    // True when every entry of the vertex map is below count and has a non-zero flag.
    bool AllMapped(const uint8_t* flags, int count) const;
    // Every entry e of the vertex map becomes newIndices[e].
    void RemapVertices(const int32_t* newIndices);

    // --- Targets.
    int GetTargetCount() const { return m_targets.GetCount(); }
    KTMeshMorphTarget* GetTarget(int index) const;
    KTMeshMorphTarget* GetCurrentTarget() const { return GetTarget(m_currentTarget); }
    int GetCurrentTargetIndex() const { return m_currentTarget; }
    void SetCurrentTargetIndex(int index) { m_currentTarget = index; }
    // Appends the target (the group owns it); its index.
    int AddTarget(KTMeshMorphTarget* target);
    // Deletes the current target and drops its weight from every key; the current target becomes 0
    // when targets remain, else none.
    void RemoveCurrentTarget();

    // --- Weights.
    KTMeshMorphKeyFrameList* GetWeightAnimation() const { return m_animation; }
    const KTMeshMorphKeyFrame& GetEvaluatedKey() const { return m_evaluated; }
    // A key at time t (both times t) holding the evaluated weights, listened to and inserted in order.
    KTMeshMorphKeyFrame* AddWeightKey(double t);
    // The current target's weight (0..100) in the key at the group's time, made when there is none;
    // true when a key was made. The base shape takes no weight.
    bool SetCurrentWeight(int percent);
    // Evaluates again at the group's time.
    void Reevaluate();

    int32_t m_groupValue = -1;
    int32_t m_groupFlag = 0;

private:
    void ListenToAnimation();
    void StopListeningToAnimation();
    void DeleteTargets();
    void CopyTargetsFrom(const KTMeshMorphGroup& other);

    int32_t m_currentTarget = -1;
    KTMeshMorphKeyFrame m_evaluated;
    KTNamedObjectList m_targets{10};
    KTMeshMorphKeyFrameList* m_animation = nullptr;
    KTIntArray m_vertexMap;
    CSVectorArray m_blended;
};

// The mesh's list of morph groups: a named-object list whose stored elements must be groups.
class KTMeshMorphGroupList : public CNamedObjectList {
    KT_DECLARE_DYNAMIC(KTMeshMorphGroupList)
public:
    explicit KTMeshMorphGroupList(int blockSize = 10) : CNamedObjectList(blockSize) {}
    ~KTMeshMorphGroupList() override;

    const KTRuntimeClass* GetElementClass() const override;
    KTMeshMorphGroup* GetGroup(int index) const;
};
