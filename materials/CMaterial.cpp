/*
 * Keeps a surface's finish as timed keys and turns them into one current state. Edits go into keys
 * through SetFinishAtTime or SetKey; SetTime then picks the two keys around a time, caches
 * pointers to their maps and works out the blend factor and the blended finish. The colour, normal
 * and opacity queries work from that pair and factor, so they need an evaluation first. The
 * pointers aim into objects of the key list, so code here that empties or replaces the list clears
 * the key pair beforehand. The rest covers archives, uploaded textures, thumbnails and reading
 * library files on demand.
 */
#include "materials/CMaterial.h"

#include <memory>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "materials/KeyPreviewBlend.h"
#include "materials/LibraryItemFile.h"
#include "materials/patterns/CImagePattern.h"
#include "scene/CAnimationParameters.h"
#include "scene/CPreviewSceneRenderer.h"

KT_IMPLEMENT_SERIAL(CMaterial, CPreviewObject, KT_VERSIONABLE_SCHEMA | 2)

KTObject* CreateMaterial() {
    return new CMaterial;
}

// The default texture release (the material's drawing file).
void ReleaseTextureInContext(KTGLRenderingContext* context, const CUniqueID& id);

namespace {

// Owned here: only the create and free functions below delete it.
CPreviewSceneRenderer* s_previewRenderer = nullptr;
// Never null, because it starts with the default and the setter swaps null for the default.
CMaterial::GLTextureReleaser s_textureReleaser = &ReleaseTextureInContext;

// Linear mix of all five channels without clamping: red 0.2 and 0.6 with f = 0.25 give 0.2 + 0.4 *
// 0.25 = 0.3.
template <class C> C BlendColors(const C& a, const C& b, double f) {
    const float k = float(f);
    return C(a.m_red + (b.m_red - a.m_red) * k, a.m_green + (b.m_green - a.m_green) * k,
             a.m_blue + (b.m_blue - a.m_blue) * k, a.m_extra + (b.m_extra - a.m_extra) * k,
             a.m_transparency + (b.m_transparency - a.m_transparency) * k);
}

// These overloads let the point templates further down choose the double or the float lookup by
// the type of the point alone.
inline bool MapColor(CColorMap& map, void* ray, const CVector& p, CColor& out) {
    return map.ColorAt(ray, p, out);
}
inline bool MapColor(CColorMap& map, void* ray, const CSVector& p, CColor& out) {
    return map.ColorAtF(ray, p, out);
}
inline bool MapNormal(const CNormalMap& map, void* ray, const CVector& p, CVector& n) {
    return map.BlendNormal(ray, p, n);
}
inline bool MapNormal(const CNormalMap& map, void* ray, const CSVector& p, CSVector& n) {
    return map.BlendNormalF(ray, p, n);
}

bool IsImagePattern(const CPattern* pattern) {
    return pattern && pattern->IsKindOf(FindRuntimeClass("CImagePattern"));
}

} // namespace

// An existing renderer is deleted first, so a pointer fetched before this call must be fetched
// again.
CPreviewSceneRenderer* CreateMaterialPreviewRenderer() {
    delete s_previewRenderer;
    s_previewRenderer = new CPreviewSceneRenderer(1, 0);
    return s_previewRenderer;
}
void FreeMaterialPreviewRenderer() {
    delete s_previewRenderer;
    s_previewRenderer = nullptr;
}
CPreviewSceneRenderer* GetMaterialPreviewRenderer() {
    return s_previewRenderer;
}

void CMaterial::SetGLTextureReleaser(GLTextureReleaser releaser) {
    s_textureReleaser = releaser ? releaser : &ReleaseTextureInContext;
}

// Undo recording is off while the default finish is stored, so creating a material adds no undo
// step of its own.
CMaterial::CMaterial() {
    InitKeys();
    KTUndoSuppressor suppress;
    SetFinishAtTime(CFinish(), nullptr);
    SetTime(0.0);
}

// The listener base starts fresh instead of being copied. InitKeys has to come first, since
// CopyFrom assigns into an existing key list; the default texts it sets are then overwritten.
CMaterial::CMaterial(const CMaterial& other) : CPreviewObject(other), KTChangeListener() {
    InitKeys();
    CopyFrom(other);
}

// Assigns the CNamedObject part only, not the CPreviewObject one; a caller that also wants the
// preview copies it separately, as EnsureLoaded does.
CMaterial& CMaterial::operator=(const CMaterial& other) {
    if (this != &other) {
        CNamedObject::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

// Gives the object its own key list with one counted reference, which the destructor gives back.
// Registering as a listener is what brings undo and redo of the keys to OnChange.
void CMaterial::InitKeys() {
    SetPreviewRenderer(s_previewRenderer);
    KTUndoSuppressor suppress;
    keys = new CFinishKeyFrameList(10);
    keys->EnableUndo();
    keys->AddRef();
    KTString text;
    text.LoadString(kKeyListLabelId);
    keys->SetLabel(text);
    keys->AddChangeListener(this);
    text.LoadString(kDefaultNameId);
    SetDescription(text);
    SetName(text);
}

void CMaterial::CopyFrom(const CMaterial& other) {
    KTUndoSuppressor suppress;
    // The texts directly: no records.
    CNamedObject::SetDescription(other.GetDescription());
    SetName(other.GetName());
    finish = other.finish;
    // Both point at keys of the list that is overwritten next, and SetTime passes the pair on to
    // Evaluate, so stale pointers must not survive until then.
    keyA = keyB = nullptr;
    *keys = *other.keys;
    id = other.id;
    SetTime(GetTime());
}

// The textures go first, while id and the context list are still intact. The listener is removed
// before the keys are freed, so that emptying the list cannot call back into a material being
// destroyed.
CMaterial::~CMaterial() {
    ReleaseGLTextures();
    KTUndoSuppressor suppress;
    keyA = keyB = nullptr;
    keys->RemoveChangeListener(this);
    keys->RemoveAllAndFree(false);
    keys->Release();
}

CAnimatedObject* CMaterial::Clone() const {
    return KTNewManagedCopy(*this);
}

CMaterial* CMaterial::ReadFromArchive(KTArchive& ar) {
    return static_cast<CMaterial*>(ar.ReadObject(KT_RUNTIME_CLASS(CMaterial)));
}

// Nothing is restored here: undo is enabled on the key list and its new keys instead, and OnChange
// evaluates again afterwards.
void CMaterial::ApplyUndo(KTUndoData*) {}
void CMaterial::ApplyRedo(KTUndoData*) {}

void CMaterial::ClearAnimation(bool) {
    keys->RemoveAnimation();
}

void CMaterial::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    lists.Add(keys);
}

double CMaterial::GetAnimationEndTime() const {
    return keys->GetEndTime();
}

bool CMaterial::HasAnimation() const {
    return keys->GetKeyCount() > 1;
}

void CMaterial::ScaleKeyTimes(double factor) {
    keys->ScaleTimes(factor);
}

void CMaterial::LabelKeys() {
    keys->SetLabel(GetDescription());
}

// False means either that an existing key was updated or, outside animate mode, that there was no
// first key and nothing was stored.
bool CMaterial::SetFinishAtTime(const CFinish& newFinish, const KTMemoryDIB* preview) {
    bool created = false;
    CFinishKeyFrame* key;
    if (IsAnimateMode()) {
        // The time is rounded to float once and used for both the lookup and the new key. A time
        // of 0.1 becomes about 0.1000000015 in both places, so the next call at that time looks
        // for the value that was stored.
        const float t = float(GetTime());
        key = static_cast<CFinishKeyFrame*>(keys->KeyAtTime(t));
        if (!key) {
            key = new CFinishKeyFrame;
            key->EnableUndo();
            key->SetTimes(double(t));
            keys->InsertSorted(key);
            created = true;
        }
    } else {
        key = static_cast<CFinishKeyFrame*>(keys->GetFirstKey());
        if (!key)
            return false;
    }
    key->finish = newFinish;
    if (preview)
        key->preview.CopyFrom(*preview);
    return created;
}

void CMaterial::SetKey(int index, const CFinish& newFinish, const KTMemoryDIB* preview) {
    CFinishKeyFrame* key = keys->GetFinishKey(index);
    if (!key)
        return;
    key->finish = newFinish;
    if (preview)
        key->preview.CopyFrom(*preview);
}

// Evaluates in a fixed order: key pair, map pointers, blend factor, finish. kChangedByEvaluation
// is only ever raised here, not cleared, so it may still be set from an earlier call.
void CMaterial::SetTime(double t) {
    CFinish previous;
    CPreviewObject::SetTime(t);
    // The last pair goes in and the new one comes out of the same array.
    CFinishKeyFrame* pair[2] = {keyA, keyB};
    if (keys->Evaluate(t, pair))
        SetFlagBits(kChangedByEvaluation);
    keyA = pair[0];
    keyB = pair[1];
    if (!keyA || !keyB)
        return;
    CColorMap* const mapA = &keyA->finish.colorMap;
    CColorMap* const mapB = &keyB->finish.colorMap;
    CNormalMap* const normalA = &keyA->finish.normalMap;
    CNormalMap* const normalB = &keyB->finish.normalMap;
    if (mapA != colorMapA || mapB != colorMapB || normalA != normalMapA || normalB != normalMapB)
        SetFlagBits(kChangedByEvaluation);
    colorMapA = mapA;
    colorMapB = mapB;
    normalMapA = normalA;
    normalMapB = normalB;

    // The blend runs from the end of the first key to the start of the second. With an end at 2, a
    // start at 4 and t = 3, u is 1 / 2 = 0.5 before easing; t = 5 gives 1.5, held at 1. A gap
    // within the epsilon gives 0, which avoids dividing by almost nothing.
    const double span = keyB->GetStartTime() - keyA->GetEndTime();
    double u = span > kKeyTimeEpsilon ? (t - keyA->GetEndTime()) / span : 0.0;
    // Written as a negation so that a value that is not a number also becomes 0.
    if (!(u > 0.0))
        u = 0.0;
    else if (u > 1.0)
        u = 1.0;
    keyFactor = keyA->EaseParameter(u, *keyB);

    // The old finish is copied only when the comparison at the end is still needed; once the flag
    // is up, its outcome would change nothing.
    const bool changed = (GetFlags() & kChangedByEvaluation) != 0;
    if (!changed)
        previous = finish;
    // Cleared before the finish is computed, so that finding it set afterwards means this
    // evaluation brought it in. Uploaded textures are then out of date and are released.
    finish.flags &= ~CFinish::kTextureReplaced;
    if (keyA == keyB)
        finish = keyA->finish;
    else
        keyA->finish.Blend(float(keyFactor), keyB->finish, finish);
    if (finish.flags & CFinish::kTextureReplaced) {
        ReleaseGLTextures();
        finish.flags &= ~CFinish::kTextureReplaced;
    }
    if (!changed && !CFinish::IsEqual(previous, finish))
        SetFlagBits(kChangedByEvaluation);
}

CColor CMaterial::GetAmbientColor() const {
    if (!keyA)
        return CColor();
    const CColor a = keyA->finish.GetAmbientColor();
    return keyB && keyB != keyA ? BlendColors(a, keyB->finish.GetAmbientColor(), keyFactor) : a;
}

CColor CMaterial::GetDiffuseColor() const {
    if (!keyA)
        return CColor();
    const CColor a = keyA->finish.GetPigmentColor();
    return keyB && keyB != keyA ? BlendColors(a, keyB->finish.GetPigmentColor(), keyFactor) : a;
}

// Only red, green and blue are blended results; the other two channels are zeroed so that the
// finish's values for them do not leak into the reflection.
CColor CMaterial::GetReflectionColor() const {
    if (!keyA)
        return CColor();
    CColor c = keyA->finish.GetReflectionColor();
    if (keyB && keyB != keyA)
        c = BlendColors(c, keyB->finish.GetReflectionColor(), keyFactor);
    c.m_extra = 0.0f;
    c.m_transparency = 0.0f;
    return c;
}

CColor CMaterial::GetHighlightColor() const {
    if (!keyA)
        return CColor();
    const CColor a = keyA->finish.GetHighlightColor();
    return keyB && keyB != keyA ? BlendColors(a, keyB->finish.GetHighlightColor(), keyFactor) : a;
}

float CMaterial::GetShininess() const {
    if (!keyA)
        return 0.0f;
    const float a = keyA->finish.GetGLShininess();
    if (!keyB || keyB == keyA)
        return a;
    // Shininess 20 and 60 at factor 0.25 give 20 + 40 * 0.25 = 30.
    return a + (keyB->finish.GetGLShininess() - a) * float(keyFactor);
}

template <class V> int CMaterial::ColorAtPoint(void* ray, const V& point, CColor& out, bool& opaque) const {
    if (!colorMapA)
        return 0;
    MapColor(*colorMapA, ray, point, out);
    opaque = colorMapA->IsPlain();
    if (colorMapB && colorMapB != colorMapA) {
        // At factor 0 the second map adds nothing to the colour, so it has no say in opacity. At
        // any other factor both maps must be plain.
        if (keyFactor != 0.0)
            opaque = opaque && colorMapB->IsPlain();
        CColor c;
        MapColor(*colorMapB, ray, point, c);
        out = BlendColors(out, c, keyFactor);
    }
    return 1;
}

int CMaterial::GetColorAt(void* ray, const CVector& point, CColor& out, bool& opaque) const {
    return ColorAtPoint(ray, point, out, opaque);
}
int CMaterial::GetColorAt(void* ray, const CSVector& point, CColor& out, bool& opaque) const {
    return ColorAtPoint(ray, point, out, opaque);
}

template <class V> int CMaterial::PerturbAtPoint(void* ray, const V& point, V& normal) const {
    if (!normalMapA)
        return 0;
    // Keeps the incoming normal so that the second map perturbs the same input as the first, not
    // the first map's result.
    V saved = normal;
    MapNormal(*normalMapA, ray, point, normal);
    if (normalMapB && normalMapB != normalMapA) {
        MapNormal(*normalMapB, ray, point, saved);
        const float k = float(keyFactor);
        // The mix is not brought back to unit length: (0, 0, 1) and (0.6, 0, 0.8) at 0.5 give
        // (0.3, 0, 0.9), about 0.95 long.
        normal = V(normal.x + (saved.x - normal.x) * k, normal.y + (saved.y - normal.y) * k,
                   normal.z + (saved.z - normal.z) * k);
    }
    return 1;
}

int CMaterial::PerturbNormal(void* ray, const CVector& point, CVector& normal) const {
    return PerturbAtPoint(ray, point, normal);
}
int CMaterial::PerturbNormal(void* ray, const CSVector& point, CSVector& normal) const {
    return PerturbAtPoint(ray, point, normal);
}

// Follows the opacity rule of ColorAtPoint without sampling a point, but counts as opaque when
// either map is missing.
bool CMaterial::IsOpaque() const {
    if (!colorMapA || !colorMapB)
        return true;
    bool opaque = colorMapA->IsPlain();
    if (keyFactor != 0.0)
        opaque = opaque && colorMapB->IsPlain();
    return opaque;
}

bool CMaterial::UsesImage() const {
    return keys->UsesImage();
}

// Looks at every key, not just the evaluated pair, so the answer does not depend on the current
// time.
bool CMaterial::UsesImagePattern() const {
    for (int i = 0; i < keys->GetKeyCount(); ++i) {
        const CFinishKeyFrame* key = keys->GetFinishKey(i);
        if (key && IsImagePattern(key->finish.colorMap.GetPattern()))
            return true;
    }
    return false;
}

// Ordinary edits are ignored, so whoever makes them calls SetTime. During undo or redo the
// evaluation comes before the notification, so that listeners read the restored state.
void CMaterial::OnChange(KTChangeObject*, int changeCode, void* data) {
    if (!UndoManager::IsUndoing() && !UndoManager::IsRedoing())
        return;
    SetTime(GetTime());
    NotifyChange(changeCode, data);
}

void CMaterial::ReleaseGLTextures() {
    for (KTPosition pos = glContexts.GetHeadPosition(); pos;) {
        auto* context = static_cast<KTGLRenderingContext*>(glContexts.GetNext(pos));
        if (s_textureReleaser)
            s_textureReleaser(context, id);
    }
    glContexts.RemoveAll();
}

// A context that is not in the list is ignored, so a repeated call does nothing.
void CMaterial::ReleaseGLTexture(KTGLRenderingContext* context) {
    const KTPosition pos = glContexts.Find(context);
    if (!pos)
        return;
    if (s_textureReleaser)
        s_textureReleaser(context, id);
    glContexts.RemoveAt(pos);
}

// Reading must follow the order of writing: version, base part, keys, identity.
void CMaterial::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(2);
        CPreviewObject::Serialize(ar);
        keys->Serialize(ar);
        id.Serialize(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema);
    CPreviewObject::Serialize(ar);
    // These point into the keys freed just below, so they are cleared first; the closing SetTime
    // sets them again.
    keyA = keyB = nullptr;
    colorMapA = colorMapB = nullptr;
    normalMapA = normalMapB = nullptr;
    keys->RemoveAllAndFree(false);
    // Version 1 holds one more finish before the keys. It is read only to move the archive past
    // it, and its value is discarded.
    if (version == 1) {
        CFinish dropped;
        dropped.Serialize(ar);
    }
    keys->Serialize(ar);
    id.Serialize(ar);
    SetTime(GetTime());
}

void CMaterial::GetImageUVs(const CSVector points[3], float uvs[3][2]) const {
    const CPattern* pattern = colorMapA ? colorMapA->GetPattern() : nullptr;
    if (IsImagePattern(pattern)) {
        CSVector out[3];
        static_cast<const CImagePattern*>(pattern)->GetTextureCoordinates(points, out);
        for (int i = 0; i < 3; ++i) {
            uvs[i][0] = out[i].x;
            uvs[i][1] = out[i].y;
        }
        return;
    }
    for (int i = 0; i < 3; ++i)
        uvs[i][0] = uvs[i][1] = 0.0f;
}

KTMemoryDIB* CMaterial::GetPreviewImage(uint32_t n) {
    CPreviewSceneRenderer* renderer = GetMaterialPreviewRenderer();
    if (!renderer)
        return nullptr;
    // The renderer is lent this material for one image and then detached, so it does not go on
    // pointing at a material that may be destroyed.
    renderer->ApplyMaterial(this);
    KTMemoryDIB* image = CPreviewObject::GetPreviewImage(n);
    renderer->ApplyMaterial(nullptr);
    return image;
}

KTMemoryDIB* CMaterial::GetCurrentPreviewImage(uint32_t n) {
    EnsureLoaded();
    return BlendKeyPreviews<CFinishKeyFrame>(*keys, n);
}

// Each key's finish is rendered through a temporary material, so this material's own time and
// evaluated state stay untouched.
void CMaterial::RenderPreviews(bool missingOnly) {
    CPreviewSceneRenderer* renderer = GetMaterialPreviewRenderer();
    if (!renderer)
        return;
    CMaterial* temporary = new CMaterial;
    temporary->EnableUndo();
    temporary->AddRef();
    for (int i = 0; i < keys->GetKeyCount(); ++i) {
        CFinishKeyFrame* key = keys->GetFinishKey(i);
        if (!key)
            continue;
        if (!missingOnly || !key->preview.IsValid()) {
            temporary->SetFinishAtTime(key->finish, nullptr);
            // SetFinishAtTime only stores the finish; this evaluation makes it the one the
            // renderer sees.
            temporary->SetTime(temporary->GetTime());
            // Textures are found by identity, so a new one per key keeps the previous key's
            // texture from being picked up. It follows SetTime, which may still release textures
            // under the old identity.
            temporary->id.Generate();
            renderer->ApplyMaterial(temporary);
            renderer->RenderFrame();
            if (KTMemoryDIB* output = renderer->GetOutputImage())
                key->preview.CopyFrom(*output);
        }
        // Tested apart from the preview: a key with a valid preview but no texture gets just the
        // texture.
        if (!missingOnly || !key->finish.texture.IsValid())
            key->finish.RenderTexture();
    }
    // Detached before the release, which gives up the reference taken above.
    renderer->ApplyMaterial(nullptr);
    temporary->Release();
}

void CMaterial::RenderKeyPreviews() {
    RenderPreviews(false);
}

void CMaterial::RenderMissingKeyPreviews() {
    RenderPreviews(true);
}

void CMaterial::EnsureLoaded() {
    if ((GetFileFlags() & kContentLoaded) || !(GetFileFlags() & kFilePathValid))
        return;
    CMaterial* read = ReadLibraryItemFile<CMaterial>(GetFilePath());
    read->AddRef();
    // Needed besides CopyFrom, which leaves the preview out.
    CopyPreview(*read);
    CopyFrom(*read);
    read->Release();
    // Set last, so a read that raises an exception is tried again on the next call.
    SetFileFlags(GetFileFlags() | kContentLoaded);
}
