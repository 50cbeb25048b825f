#pragma once
// The scene's animation controller: one key node per animated node (pivot, static and extra matrices
// and the scale, rotation, position and morph tracks) and one parameter node per animated property.
// Prepare fixes the time range, completes partly animated nodes and links the hierarchy; Evaluate
// builds every node's matrix at a time, composes them down the hierarchy, writes them into the nodes
// and applies morph and parameter keys, answering what changed.

#include "import/framework/TCollection.h"
#include "import/framework/TTrack.h"
#include "import/framework/e3_interfaces.h"

#include <cstdint>

class TKeyFrame;
class TSCENE3D;

class TKeyNode final : public e3_KEYNODE {
public:
    // Node flags.
    static constexpr uint32_t kStaticSet = 0x1;
    static constexpr uint32_t kEvaluated = 0x2;
    static constexpr uint32_t kPrepared = 0x4;
    static constexpr uint32_t kMorphed = 0x10;

    TKeyNode(TKeyFrame* owner, e3_NODE* node);
    ~TKeyNode();
    TKeyNode(const TKeyNode&) = delete;
    TKeyNode& operator=(const TKeyNode&) = delete;

    // Unlinks from the parent, releases the child nodes, leaves the key frame and deletes itself.
    void Release() noexcept override;
    int32_t SetPivot(const VECTOR3D* p) noexcept override;
    int32_t GetPivot(VECTOR3D* out) noexcept override;
    int32_t SetStaticMatrix(const MATRIX3D* m) noexcept override;
    int32_t GetStaticMatrix(MATRIX3D* out) noexcept override;
    e3_ROTATIONKEY* GetRotationKey(float time) noexcept override;
    e3_POSITIONKEY* GetPositionKey(float time) noexcept override;
    e3_SCALEKEY* GetScaleKey(float time) noexcept override;
    e3_MORPHKEY* GetMorphKey(float time) noexcept override;
    int32_t GetKeyCount(int32_t type) noexcept override;
    e3_KEY* GetKeyAt(int32_t type, int32_t index) noexcept override;
    int32_t DeleteKeyAt(int32_t type, int32_t index) noexcept override;
    // Hands the value to every key; then, for an animated node with an extra matrix, whether that
    // matrix decomposes.
    int32_t Touch(intptr_t value) noexcept override;
    e3_NODE* GetObject() noexcept override { return object; }
    int32_t Reserved15() noexcept override { return 0; }
    int32_t SetTrackFlags(int32_t type, uint32_t flags) noexcept override;
    uint32_t GetTrackFlags(int32_t type) noexcept override;
    int32_t IsAnimated() noexcept override;
    e3_KEYNODE* GetParentNode() noexcept override { return parentNode; }
    int32_t Evaluate(float time, MATRIX3D* result, MATRIX3D* propagated) noexcept override;
    int32_t SetExtraMatrix(const MATRIX3D* m) noexcept override;
    int32_t GetExtraMatrix(MATRIX3D* out) noexcept override;
    int32_t SetClientFlags(uint32_t flags) noexcept override;
    uint32_t GetClientFlags() noexcept override { return clientFlags; }

    // The track of a type (1 position, 2 rotation, 3 scale, 4 morph), made when asked; null when there
    // is none.
    TTrack* Track(int32_t type, bool make);
    // The matrices of the node alone at t.
    void ComputeMatrices(float t, MATRIX3D& r, MATRIX3D& q);

    int32_t words[2] = {0, 0};
    TKeyFrame* keyFrame = nullptr;
    // 0x10 applies the pivot to the propagated matrix too.
    uint32_t clientFlags = 0;
    TKeyNode* parentNode = nullptr;
    TCollection* children = nullptr;
    MATRIX3D baseMatrix;
    MATRIX3D resultMatrix;
    MATRIX3D* extraMatrix = nullptr;
    void* ownedBlock = nullptr;
    MATRIX3D staticMatrix;
    uint32_t nodeFlags = 0;
    VECTOR3D pivot{};
    e3_NODE* object = nullptr;
    TTrack* rotationTrack = nullptr;
    TTrack* scaleTrack = nullptr;
    TTrack* positionTrack = nullptr;
    TTrack* morphTrack = nullptr;
};

class TParamNode final : public e3_PARAMNODE {
public:
    TParamNode(TKeyFrame* owner, e3_GENERIC* target, int32_t code);
    ~TParamNode();
    TParamNode(const TParamNode&) = delete;
    TParamNode& operator=(const TParamNode&) = delete;

    void Release() noexcept override;
    e3_GENERIC* GetTarget() noexcept override { return target; }
    int32_t GetPropertyCode() noexcept override { return propertyCode; }
    e3_PARAMKEY* GetKey(float time) noexcept override;
    int32_t GetKeyCount() noexcept override { return track ? track->count : 0; }
    e3_PARAMKEY* GetKeyAt(int32_t index) noexcept override;
    // Deletes the key; answers 0.
    int32_t DeleteKeyAt(int32_t index) noexcept override;
    int32_t SetTrackFlags(uint32_t flags) noexcept override;
    uint32_t GetTrackFlags() noexcept override { return track ? track->trackFlags : 0; }
    int32_t SetTolerance(float value) noexcept override;
    float GetTolerance() noexcept override { return tolerance; }

    // The track's answer at t (1 when the property changed).
    int32_t Evaluate(float t);

    int32_t words[2] = {0, 0};
    TKeyFrame* keyFrame = nullptr;
    e3_GENERIC* target = nullptr;
    int32_t propertyCode = 0;
    float tolerance = 1e-6f;
    TTrack* track = nullptr;
};

class TKeyFrame final : public e3_KEYFRAME {
public:
    static constexpr int32_t kModuleVersion = 78;

    // Becomes the scene's key frame.
    explicit TKeyFrame(TSCENE3D* scene);
    ~TKeyFrame();
    TKeyFrame(const TKeyFrame&) = delete;
    TKeyFrame& operator=(const TKeyFrame&) = delete;

    // Clears the scene's key frame and its callback, deletes the nodes and itself.
    void Release() noexcept override;
    e3_KEYNODE* GetNode(e3_NODE* node) noexcept override;
    e3_KEYNODE* GetNodeAt(int32_t index) noexcept override;
    int32_t GetNodeCount() noexcept override { return nodes.count; }
    float GetTime() noexcept override { return currentTime; }
    int32_t Evaluate(float time) noexcept override;
    int32_t SetLength(float value) noexcept override;
    int32_t RestoreBaseMatrices() noexcept override;
    int32_t Prepare(int32_t flags) noexcept override;
    float GetLength() noexcept override { return length; }
    int32_t IsMovedUnanimated() noexcept override;
    e3_KEYNODE* FindNode(e3_NODE* node) noexcept override;
    int32_t IsObjectAnimated(e3_NODE* node) noexcept override;
    int32_t GetTimeRange(float* first, float* last) noexcept override;
    int32_t SetFramesPerSecond(float rate) noexcept override;
    float GetFramesPerSecond() noexcept override { return framesPerSecond; }
    e3_PARAMNODE* GetParamNode(e3_GENERIC* target, int32_t code) noexcept override;
    e3_PARAMNODE* GetParamNodeAt(int32_t index) noexcept override;
    int32_t GetParamNodeCount() noexcept override { return paramNodes ? paramNodes->count : 0; }
    int32_t SetStartTime(float time) noexcept override;
    float GetStartTime() noexcept override { return startTime; }

    // The node's own matrices, then its children's composed with its propagated matrix.
    void ComputeNodeMatrices(TKeyNode& node, float t);
    TKeyNode* NodeAt(int32_t i) const { return static_cast<TKeyNode*>(nodes.At(i)); }

    int32_t words[3] = {0, 0, 0};
    int32_t moduleVersion = kModuleVersion;
    TSCENE3D* scene = nullptr;
    float startTime = 0.0f;
    float length = 0.0f;
    float currentTime = 0.0f;
    TCollection nodes{10, 10};
    TCollection* paramNodes = nullptr;
    int32_t changed = 0;
    uint8_t ready = 0;
    float framesPerSecond = 20.0f;
};

// The scene callback the key frame installs: its command protocol (codes 1-6, 13-15, 17, 20, 100).
int32_t KeyFrameCommand(TSCENE3D* scene, int32_t code, intptr_t node, intptr_t value, float* p);
