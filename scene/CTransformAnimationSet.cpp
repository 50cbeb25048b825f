// Animation presets: a recorded motion and the transform of the camera it was recorded against.

#include <memory>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "render/CDrawingParameters.h"
#include "scene/C3DObject.h"
#include "scene/CAnimationSet.h"
#include "scene/CCameraObject.h"
#include "scene/CPreviewSceneRenderer.h"
#include "scene/CTransform.h"

// The archive version appears twice: here in the class schema and again as the leading number that
// Serialize writes and checks, so both change together.
KT_IMPLEMENT_SERIAL(CTransformAnimationSet, CAnimationSet,
                    KT_VERSIONABLE_SCHEMA | CTransformAnimationSet::kArchiveVersion)

namespace {

// One pair shared by all sets. Both slots are empty until CreatePreviewRenderers runs and after
// FreePreviewRenderers. Ownership stays here; the sets get raw pointers through GetRenderer.
std::unique_ptr<CPreviewSceneRenderer> g_animationRenderers[2];

// Returns a transform holding one reference for the caller, which the destructor gives back with
// Release. Undo recording is suppressed while it is built and initialised.
CTransform* NewTransform() {
    KTUndoSuppressor suppress;
    auto* transform = new CTransform;
    transform->EnableUndo();
    transform->AddRef();
    return transform;
}

} // namespace

void CTransformAnimationSet::CreatePreviewRenderers() {
    FreePreviewRenderers();
    g_animationRenderers[0] = std::make_unique<CPreviewSceneRenderer>(2, 0);
    g_animationRenderers[1] = std::make_unique<CPreviewSceneRenderer>(2, 0);
}

void CTransformAnimationSet::FreePreviewRenderers() {
    g_animationRenderers[0].reset();
    g_animationRenderers[1].reset();
}

// Any index other than 0 or 1 gives null, as does a slot that is still empty, so callers test the
// result.
CPreviewSceneRenderer* CTransformAnimationSet::GetRenderer(int which) {
    return which == 0 || which == 1 ? g_animationRenderers[which].get() : nullptr;
}

CTransformAnimationSet::CTransformAnimationSet()
    : reference(NewTransform()), animation(NewTransform()), previewTransform(NewTransform()) {
    Clear();
}

CTransformAnimationSet::CTransformAnimationSet(const CTransformAnimationSet& other)
    : CAnimationSet(other), reference(NewTransform()), animation(NewTransform()),
      previewTransform(NewTransform()) {
    CopyFrom(other);
}

CTransformAnimationSet& CTransformAnimationSet::operator=(const CTransformAnimationSet& other) {
    if (this != &other) {
        CAnimationSet::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

// Copies the contents into transforms this set already owns, so no pointer is shared with the
// source. previewTransform is left out because PreparePreviewTransform rebuilds it before use.
void CTransformAnimationSet::CopyFrom(const CTransformAnimationSet& other) {
    KTUndoSuppressor suppress;
    *reference = *other.reference;
    *animation = *other.animation;
    setFlags = other.setFlags;
    SetPreviewRenderer(GetRenderer(0));
}

CTransformAnimationSet::~CTransformAnimationSet() {
    Clear();
    reference->Release();
    animation->Release();
    previewTransform->Release();
}

CAnimatedObject* CTransformAnimationSet::Clone() const {
    return KTNewManagedCopy(*this);
}

// Resets flags, name, description and renderer only; the reference and animation transforms keep
// their keys.
void CTransformAnimationSet::Clear() {
    KTUndoSuppressor suppress;
    setFlags = 0;
    SetName(KTString());
    SetDescription(KTString());
    SetPreviewRenderer(GetRenderer(0));
}

void CTransformAnimationSet::ReleasePreview() {
    Clear();
}

void CTransformAnimationSet::SetReference(const CTransform& transform) {
    KTUndoSuppressor suppress;
    *reference = transform;
}

void CTransformAnimationSet::SetAnimation(const CTransform& transform) {
    KTUndoSuppressor suppress;
    *animation = transform;
}

void CTransformAnimationSet::SetReferenceFromObject(const C3DObject* object) {
    if (!object)
        return;
    setFlags |= kReferenceFromObject;
    SetReference(*object->GetTransform());
}

void CTransformAnimationSet::SetAnimationFromObject(const C3DObject* object) {
    if (object)
        SetAnimation(*object->GetTransform());
}

// Maps the animation into the local space of the reference through its inverse matrix at time 0,
// scaled by factor when that is above 0.00001. The caller owns the new transform.
CTransform* CTransformAnimationSet::GetAnimation(double factor) const {
    KTUndoSuppressor suppress;
    return reference->MakeLocalCopy(*animation, factor);
}

// Starts from the reference and puts the path position 3 units along +Z from position: a position
// of (1, 2, 0) gives (1, 2, 3). The reference itself is not changed.
void CTransformAnimationSet::PreparePreviewTransform() {
    KTUndoSuppressor suppress;
    *previewTransform = *reference;
    previewTransform->SetPathPosition(previewTransform->position + CVector(0, 0, 3));
}

bool CTransformAnimationSet::HasAnimation() const {
    return animation->HasAnimation() || reference->HasAnimation();
}

// The longer of the two animations sets the length, so neither is cut short in the preview.
uint32_t CTransformAnimationSet::GetPreviewFrameCount() {
    EnsureLoaded();
    double end = std::max(reference->GetAnimationEndTime(), animation->GetAnimationEndTime());
    return FrameCountFor(end);
}

KTMemoryDIB* CTransformAnimationSet::GetPreviewImage(uint32_t n) {
    if (!GetRenderer(0))
        return nullptr;
    // A nonzero subclass word selects the second renderer, which shows only the preview transform;
    // otherwise the first one plays the animation against the reference.
    const bool second = GetSubclassWord() != 0;
    CPreviewSceneRenderer* renderer = GetRenderer(second ? 1 : 0);
    SetPreviewRenderer(renderer);
    if (!renderer)
        return nullptr;
    CDrawingParameters& parameters = renderer->GetDrawingParameters();
    // Clears bit 0x2 and sets bit 0x4, leaving the other bits alone: 0x3 becomes 0x5.
    parameters.drawFlags = (parameters.drawFlags & ~0x2u) | 0x4u;
    if (second) {
        PreparePreviewTransform();
        renderer->SetTransforms(nullptr, previewTransform);
    } else {
        renderer->SetTransforms(animation, reference);
    }
    return CPreviewObject::GetPreviewImage(n);
}

void CTransformAnimationSet::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        CAnimationSet::Serialize(ar);
        reference->Serialize(ar);
        animation->Serialize(ar);
        ar.WriteDWord(setFlags);
        return;
    }
    // Read order must mirror the storing branch: version, base class, reference, animation, flags.
    // Another version throws before any member is touched.
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CAnimationSet::Serialize(ar);
    reference->Serialize(ar);
    animation->Serialize(ar);
    setFlags = ar.ReadDWord();
}
