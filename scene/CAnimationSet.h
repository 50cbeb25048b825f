#pragma once
// The presets of the galleries: CAnimationSet is their named, previewable base; CTransformAnimationSet
// keeps a recorded motion, CLightingSet a list of lights and KTModelSet an object tree with its
// materials and a preview camera. Each preset is one gallery file. Copies of a preset own copies of its
// content: changing one never changes the other.
//
// Threads: the presets and their process-wide preview renderers belong to the user-interface thread.

#include <cstdint>
#include <vector>

#include "scene/CPreviewObject.h"

class C3DObject;
class C3DObjectList;
class CCameraObject;
class CMaterialList;
class CTransform;

class CAnimationSet : public CPreviewObject {
    KT_DECLARE_SERIAL(CAnimationSet)
public:
    static constexpr uint32_t kArchiveVersion = 1;

    CAnimationSet();
    CAnimationSet(const CAnimationSet& other);
    CAnimationSet& operator=(const CAnimationSet& other);
    ~CAnimationSet() override;

    void Serialize(KTArchive& ar) override;
    CAnimatedObject* Clone() const override;
    void ReleasePreview() override;

    // The value 0, name and description emptied; the file path stays.
    void Clear();

    // Copied and stored, not interpreted.
    uint32_t setValue = 0;

protected:
    // The frame count of an animation ending at the end time, by the program's time unit.
    static uint32_t FrameCountFor(double endTime);
};

class CLightingSet : public CAnimationSet {
    KT_DECLARE_SERIAL(CLightingSet)
public:
    static constexpr uint32_t kArchiveVersion = 1;

    CLightingSet();
    // Clones of the list's objects.
    explicit CLightingSet(const C3DObjectList& lights);
    // Clones of the other's lights.
    CLightingSet(const CLightingSet& other);
    CLightingSet& operator=(const CLightingSet& other);
    ~CLightingSet() override;

    void Serialize(KTArchive& ar) override;
    CAnimatedObject* Clone() const override;
    bool HasAnimation() const override;
    uint32_t GetPreviewFrameCount() override;
    // The frame drawn with the scheme's own lights in the lighting preview scene.
    KTMemoryDIB* GetPreviewImage(uint32_t n) override;

    void Reset();
    void Assign(const CLightingSet& other);
    void SetLights(const C3DObjectList& list);
    C3DObjectList* GetLights() const { return lights; }

    static void CreatePreviewRenderer();
    static void FreePreviewRenderer();
    static CPreviewSceneRenderer* GetRenderer();

    uint32_t setFlags = 0;

private:
    C3DObjectList* lights = nullptr;
};

class CTransformAnimationSet : public CAnimationSet {
    KT_DECLARE_SERIAL(CTransformAnimationSet)
public:
    static constexpr uint32_t kArchiveVersion = 1;
    // setFlags: the reference was taken from an object.
    static constexpr uint32_t kReferenceFromObject = 0x1;

    CTransformAnimationSet();
    CTransformAnimationSet(const CTransformAnimationSet& other);
    CTransformAnimationSet& operator=(const CTransformAnimationSet& other);
    ~CTransformAnimationSet() override;

    void Serialize(KTArchive& ar) override;
    CAnimatedObject* Clone() const override;
    void ReleasePreview() override;
    bool HasAnimation() const override;
    uint32_t GetPreviewFrameCount() override;
    KTMemoryDIB* GetPreviewImage(uint32_t n) override;

    void Clear();
    void SetReference(const CTransform& transform);
    void SetAnimation(const CTransform& transform);
    void SetReferenceFromObject(const C3DObject* object);
    void SetAnimationFromObject(const C3DObject* object);
    // A new transform (the caller owns it): the recorded motion with its first path and position keys
    // in the reference's frame, scaled by the factor when above 0.00001.
    CTransform* GetAnimation(double factor) const;
    void PreparePreviewTransform();
    const CTransform& GetReference() const { return *reference; }
    const CTransform& GetRecordedAnimation() const { return *animation; }
    const CTransform& GetPreviewTransform() const { return *previewTransform; }

    static void CreatePreviewRenderers();
    static void FreePreviewRenderers();
    static CPreviewSceneRenderer* GetRenderer(int which);

    uint32_t setFlags = 0;

private:
    void CopyFrom(const CTransformAnimationSet& other);

    CTransform* reference = nullptr;
    CTransform* animation = nullptr;
    CTransform* previewTransform = nullptr;
};

class KTModelSet : public CAnimationSet {
    KT_DECLARE_SERIAL(KTModelSet)
public:
    static constexpr uint32_t kArchiveVersion = 2;

    KTModelSet();
    KTModelSet(const KTModelSet& other);
    KTModelSet& operator=(const KTModelSet& other);
    ~KTModelSet() override;

    void Serialize(KTArchive& ar) override;
    CAnimatedObject* Clone() const override;
    void ReleasePreview() override;
    bool SetFilePath(const KTString& path) override;
    void NamedHook() override;
    bool HasAnimation() const override;
    uint32_t GetPreviewHandle() override;
    uint32_t GetPreviewFrameCount() override;
    // Renders every frame of the model, keeps them as the stored images and answers the last.
    KTMemoryDIB* GetPreviewImage(uint32_t n) override;
    // A copy of the stored image while the images match the frame count; else null.
    KTMemoryDIB* GetCurrentPreviewImage(uint32_t n) override;

    void Clear();
    // Copies of the other's model (with its whole tree), camera and materials; the copy's surfaces use
    // the copied materials.
    void Assign(const KTModelSet& other);
    // The model (its tree and the materials its object file carries) and the camera are copied in
    // through an object file in memory; without either the set is left without model.
    void SetModel(C3DObject* model, CCameraObject* camera);
    // Hands out the model (with its reference) and the materials, which the caller then owns.
    void TakeModel(C3DObject*& model, CMaterialList*& materials);
    void ReleaseContent();
    // Only the gallery entry: the base part, the flags, the images and the statistics.
    void SerializeBrief(KTArchive& ar);
    void FreePreviewImages();

    C3DObject* GetModel() const { return model; }
    CCameraObject* GetCamera() const { return camera; }
    CMaterialList* GetMaterials() const { return materials; }
    int GetPreviewImageCount() const { return int(previewImages.size()); }
    int32_t GetSurfaceCount() const { return surfaceCount; }
    int32_t GetExtraCount() const { return extraCount; }

    static void CreatePreviewRenderer();
    static void FreePreviewRenderer();
    static CPreviewSceneRenderer* GetRenderer();

    uint32_t setFlags = 0;

private:
    void LoadImages(KTArchive& ar);
    void StoreImages(KTArchive& ar) const;

    std::vector<KTMemoryDIB*> previewImages; // owned
    int32_t surfaceCount = -1;
    int32_t extraCount = -1;
    CCameraObject* camera = nullptr; // counted
    C3DObject* model = nullptr;      // counted
    CMaterialList* materials = nullptr;
};
