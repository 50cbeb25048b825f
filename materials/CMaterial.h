#pragma once
// CMaterial: what a surface is made of — an animated finish kept as finish keys and evaluated at the
// current time into the two keys around it, an eased blend factor and a blended current finish; the
// CUniqueID by which surfaces, scenes and libraries find it again; and the OpenGL contexts its texture
// was uploaded to. Materials are gallery items too and render thumbnails through the program-wide
// material preview renderer.
//
// Threads: render threads only read the evaluated state (colours, maps, finish) while no SetTime runs.

#include <cstdint>

#include "foundation/CVector.h"
#include "foundation/KTChangeObject.h"
#include "foundation/KTPtrList.h"
#include "foundation/KTString.h"
#include "materials/CFinish.h"
#include "materials/CUniqueID.h"
#include "scene/CFinishKeyFrame.h"
#include "scene/CPreviewObject.h"

class CPreviewSceneRenderer;
class KTGLRenderingContext;
class KTSceneRayTracer;
class CRay;
class CTraceState;

class CMaterial : public CPreviewObject, public KTChangeListener {
    KT_DECLARE_SERIAL(CMaterial)
public:
    // String resources: the label of the key list, the default name.
    static constexpr uint32_t kKeyListLabelId = 21312;
    static constexpr uint32_t kDefaultNameId = 21313;

    // A new identity and one key at time 0 holding the default finish.
    CMaterial();
    // The same material for binding purposes: the identity is copied.
    CMaterial(const CMaterial& other);
    CMaterial& operator=(const CMaterial& other);
    ~CMaterial() override;

    void Serialize(KTArchive& ar) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    void ClearAnimation(bool withChildren) override;
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    double GetAnimationEndTime() const override;
    bool HasAnimation() const override;
    void ScaleKeyTimes(double factor) override;
    // Evaluates the keys at t.
    void SetTime(double t) override;
    // A library item listed by its file is read from it now (once): the file's material becomes this
    // one. A file that cannot be read raises its exception and leaves the material as it was.
    void EnsureLoaded() override;
    KTMemoryDIB* GetPreviewImage(uint32_t n) override;
    KTMemoryDIB* GetCurrentPreviewImage(uint32_t n) override;
    // The material's colour is fully opaque now.
    virtual bool IsOpaque() const;

    // Re-evaluates and passes the change on while an undo or redo runs.
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // An object reference that must be a CMaterial (or null).
    static CMaterial* ReadFromArchive(KTArchive& ar);

    // In animate mode, the key at the current time (created when missing; the result is then true),
    // else the first key, takes the finish and, when given, the preview. Nothing is re-evaluated.
    bool SetFinishAtTime(const CFinish& newFinish, const KTMemoryDIB* preview);
    bool SetFinish(const CFinish& newFinish, const KTMemoryDIB* preview) {
        return SetFinishAtTime(newFinish, preview);
    }
    // The key at that list position takes the finish and the preview.
    void SetKey(int index, const CFinish& newFinish, const KTMemoryDIB* preview);

    // The evaluated colours: the first key's, blended toward the second's by the key factor.
    CColor GetAmbientColor() const;
    CColor GetDiffuseColor() const;
    CColor GetReflectionColor() const;
    CColor GetHighlightColor() const;
    float GetShininess() const;
    // The colour maps' colour at the point, blended; 0 (nothing written) without a colour map.
    int GetColorAt(void* ray, const CVector& point, CColor& out, bool& opaque) const;
    int GetColorAt(void* ray, const CSVector& point, CColor& out, bool& opaque) const;
    // The normal maps' perturbation at the point, blended; 0 without a normal map.
    int PerturbNormal(void* ray, const CVector& point, CVector& normal) const;
    int PerturbNormal(void* ray, const CSVector& point, CSVector& normal) const;
    bool UsesImage() const;
    bool UsesImagePattern() const;

    // Shading of the scene ray tracer's top ray: a non-zero light test filters light through the
    // surface (FilterLight), else the surface is shaded (ShadeSurface).
    void Shade(KTSceneRayTracer& tracer, int lightTest) const;
    void ShadeSurface(KTSceneRayTracer& tracer) const;
    void FilterLight(KTSceneRayTracer& tracer) const;
    // The same for the scene model's tracer, on the trace state's current ray (world space: the hit point
    // and normal, with the local point in vector A). The surface shading turns the normal to face the ray.
    void Shade(CTraceState* context, int lightTest) const;
    void ShadeSurface(CTraceState* context) const;
    void FilterLight(CTraceState* context) const;
    // Shading with the current finish and no maps: ambient, the light loop (weight 1) and a reflection of
    // more than 0.02. The normal keeps the direction facing the ray.
    void ShadePlainFinish(CTraceState* context) const;
    // The normal maps on the local normal (vector B) at the local point (vector A), then the colour maps
    // into the surface colour; GetColorAt's answer.
    int PrepareTraceHit(CRay& ray) const;
    // Image coordinates of three points through the first colour map's image pattern; (0, 0) without.
    void GetImageUVs(const CSVector points[3], float uvs[3][2]) const;

    // For every key: a preview image and the finish texture; the Missing form only where they are empty.
    void RenderKeyPreviews();
    void RenderMissingKeyPreviews();

    // Deletes the texture in every context it was uploaded to (through the installed releaser), then
    // forgets the contexts; the one-context form also drops that context from the list.
    void ReleaseGLTextures();
    void ReleaseGLTexture(KTGLRenderingContext* context);
    // Deletes the texture of the material identity in the context. The default makes the context
    // current when it is not, deletes the name the context's texture table holds for the identity and
    // makes the previous context current again; null puts the default back.
    using GLTextureReleaser = void (*)(KTGLRenderingContext* context, const CUniqueID& id);
    static void SetGLTextureReleaser(GLTextureReleaser releaser);

    // --- OpenGL state of the views (the context is current).
    // The material state for the draw state (the drawing flags): bit 28 is the transparent pass, 1 asks
    // for textures, 4 leaves the highlight out, 8 is wire frame. useColour also sets the current colour,
    // forceTexture binds the texture whatever the flags; a non-zero alpha override replaces the alpha;
    // the added and multiplied colours (may be null) tint it. Nothing is set when the material does not
    // belong to the pass. Answers whether the material is translucent.
    bool ApplyGLMaterial(uint32_t drawState, uint8_t useColour, uint8_t forceTexture, float alphaOverride,
                         const CColor* added, const CColor* multiplied);
    // Makes the finish's texture current (uploading it into the current context first when needed);
    // false, with texturing off, when there is none.
    bool BindGLTexture();
    // The image into the context's texture of this material (power-of-two sides); false for an empty
    // image, a depth other than 24 or 32 bits or no context.
    bool UploadGLTexture(KTMemoryDIB& image, KTGLRenderingContext* context);

    // Gives the key list the material's description as its label.
    void LabelKeys();
    CUniqueID GetUniqueID() const { return id; }
    CFinishKeyFrameList* GetKeys() const { return keys; }

    CFinishKeyFrame* keyA = nullptr;
    CFinishKeyFrame* keyB = nullptr;
    CColorMap* colorMapA = nullptr;
    CColorMap* colorMapB = nullptr;
    CNormalMap* normalMapA = nullptr;
    CNormalMap* normalMapB = nullptr;
    CFinish finish;
    CFinishKeyFrameList* keys = nullptr; // counted reference
    double keyFactor = 0.0;
    CUniqueID id;
    KTPtrList glContexts{32};
    KTString xamlKey;
    int32_t xamlIndex = 0;
    bool xamlUsesImage = false;
    bool xamlHasSpecular = false;
    bool xamlEnabled = false;

private:
    void InitKeys();
    void CopyFrom(const CMaterial& other);
    void RenderPreviews(bool missingOnly);
    template <class V> int ColorAtPoint(void* ray, const V& point, CColor& out, bool& opaque) const;
    template <class V> int PerturbAtPoint(void* ray, const V& point, V& normal) const;
};

KTObject* CreateMaterial();

// The program-wide material preview renderer (preview kind 1, value 0); null until created.
CPreviewSceneRenderer* CreateMaterialPreviewRenderer();
void FreeMaterialPreviewRenderer();
CPreviewSceneRenderer* GetMaterialPreviewRenderer();
