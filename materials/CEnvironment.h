#pragma once
// CEnvironment: the animated background of a scene — colour-map keys seen through a transform, so that a
// ray leaving the scene picks up the environment's colour in its direction. The environment gallery keeps
// environments in libraries and shows previews of their keys.
//
// Threads: render threads only read the evaluated state while no SetTime runs.

#include <cstdint>

#include "foundation/CVector.h"
#include "materials/CUniqueID.h"
#include "movie/CColor.h"
#include "scene/CColorMapKeyFrame.h"
#include "scene/CPreviewObject.h"
#include "scene/CTransform.h"

class CPreviewSceneRenderer;

class CEnvironment : public CPreviewObject {
    KT_DECLARE_SERIAL(CEnvironment)
public:
    // String resources: the label of the key list, the default description.
    static constexpr uint32_t kKeyListLabelId = 21310;
    static constexpr uint32_t kDefaultDescriptionId = 21245;

    // One key at time 0 with a default colour map, and a new identity.
    CEnvironment();
    CEnvironment(const CEnvironment& other);
    CEnvironment& operator=(const CEnvironment& other);
    ~CEnvironment() override;

    void Serialize(KTArchive& ar) override;
    CAnimatedObject* Clone() const override;
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    bool HasAnimation() const override;
    double GetAnimationEndTime() const override;
    void ScaleKeyTimes(double factor) override;
    void SetTime(double t) override;
    // Forgets the bracketing keys and frees every key.
    void ReleasePreview() override;
    // As for materials: a library item is read from its file on first use, or left as it was.
    void EnsureLoaded() override;
    KTMemoryDIB* GetPreviewImage(uint32_t n) override;
    KTMemoryDIB* GetCurrentPreviewImage(uint32_t n) override;

    // An object reference that must be a CEnvironment (or null).
    static CEnvironment* ReadFromArchive(KTArchive& ar);

    // In animate mode the key at the current time (created when missing: the result is then true), else
    // the first key, takes the map and the preview that are given.
    bool SetColorMapAtTime(const CColorMap* map, const KTMemoryDIB* preview);
    // SetColorMapAtTime, then the bracketing keys again.
    void SetColorMap(const CColorMap* map, const KTMemoryDIB* preview);
    // EnsureLoaded, then the map of the key before (0) or after (1) the current time; null without.
    CColorMap* GetBracketColorMap(int index);
    void SetBracketKey(int index, const CColorMap& map, const KTMemoryDIB* preview);

    // The keys' colour at the point, blended; 0 without keys.
    int GetColorAt(const void* ray, const CVector& point, CColor& out) const;
    int GetColorAt(const void* ray, const CSVector& point, CColor& out) const;
    // The environment seen along a ray direction laid over the ray's result colour; ray is passed to the
    // colour lookups.
    void ColorAlongRay(const void* ray, const CVector& direction, CColor& result) const;
    void ColorAlongRay(const void* ray, const CSVector& direction, CColor& result) const;

    // For every key, a preview image rendered through the environment preview renderer.
    void RenderKeyPreviews();

    CColorMapKeyFrameList& GetKeys() { return keys; }
    const CColorMapKeyFrameList& GetKeys() const { return keys; }

    CColorMapKeyFrameList keys{10};
    CColorMapKeyFrame* keyA = nullptr;
    CColorMapKeyFrame* keyB = nullptr;
    CTransform transform;
    CUniqueID id;

private:
    void CopyFrom(const CEnvironment& other);
    void Bracket();
    double BlendFactor() const;
    void Overlay(const CColor& c, CColor& result) const;
};

KTObject* CreateEnvironment();

// The program-wide environment preview renderer (preview kind 1, value 1); null until created.
CPreviewSceneRenderer* CreateEnvironmentPreviewRenderer();
void FreeEnvironmentPreviewRenderer();
CPreviewSceneRenderer* GetEnvironmentPreviewRenderer();
