/*
 * Evaluates a colour map, keyed over time and placed by a transform, as the background seen along
 * a ray. SetTime moves the base object and the transform, then picks the keys around the time into
 * keyA and keyB; the const lookups take their colours from that pair, so a change to the key list
 * needs a new bracketing before the next lookup. A ray direction goes through the inverse matrix,
 * is looked up, mixed by time and laid over the ray's result. Library items fill themselves from
 * their file on demand, and previews borrow one shared renderer.
 */
#include "materials/CEnvironment.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "materials/KeyPreviewBlend.h"
#include "materials/LibraryItemFile.h"
#include "scene/CAnimationParameters.h"
#include "scene/CPreviewSceneRenderer.h"

KT_IMPLEMENT_SERIAL(CEnvironment, CPreviewObject, KT_VERSIONABLE_SCHEMA | 1)

KTObject* CreateEnvironment() {
    return new CEnvironment;
}

namespace {

CPreviewSceneRenderer* s_previewRenderer = nullptr;

// k is not clamped: 0 gives a, 1 gives b, and a value outside that range extrapolates. Red 0.2 and
// 0.6 at k = 0.25 give 0.3.
CColor Mix(const CColor& a, const CColor& b, float k) {
    return CColor(a.m_red + (b.m_red - a.m_red) * k, a.m_green + (b.m_green - a.m_green) * k,
                  a.m_blue + (b.m_blue - a.m_blue) * k, a.m_extra + (b.m_extra - a.m_extra) * k,
                  a.m_transparency + (b.m_transparency - a.m_transparency) * k);
}

// This overload pair lets both GetColorAt bodies read alike: the point's type chooses between
// ColorAt and ColorAtF. The cast is there because the lookups take a non-const pointer.
inline void MapColor(CColorMap& map, const void* ray, const CVector& p, CColor& out) {
    map.ColorAt(const_cast<void*>(ray), p, out);
}
inline void MapColor(CColorMap& map, const void* ray, const CSVector& p, CColor& out) {
    map.ColorAtF(const_cast<void*>(ray), p, out);
}

} // namespace

// A second call destroys the earlier renderer, so pointers to it are no longer valid. Environments
// hand the current pointer to their base when constructed; one made before this call has passed on
// null or the earlier renderer.
CPreviewSceneRenderer* CreateEnvironmentPreviewRenderer() {
    delete s_previewRenderer;
    s_previewRenderer = new CPreviewSceneRenderer(1, 1);
    return s_previewRenderer;
}
void FreeEnvironmentPreviewRenderer() {
    delete s_previewRenderer;
    s_previewRenderer = nullptr;
}
CPreviewSceneRenderer* GetEnvironmentPreviewRenderer() {
    return s_previewRenderer;
}

CEnvironment::CEnvironment() {
    KTUndoSuppressor suppress;
    SetPreviewRenderer(s_previewRenderer);
    KTString text;
    text.LoadString(kKeyListLabelId);
    keys.SetLabel(text);
    text.LoadString(kDefaultDescriptionId);
    CNamedObject::SetDescription(text);
    ReleasePreview();
    SetColorMapAtTime(nullptr, nullptr);
    // Brackets the time, so that keyA and keyB agree with the list before the first lookup. In a
    // constructor this runs CEnvironment's own SetTime, even for a derived class.
    SetTime(0.0);
}

CEnvironment::CEnvironment(const CEnvironment& other) : CPreviewObject(other) {
    KTUndoSuppressor suppress;
    SetPreviewRenderer(s_previewRenderer);
    ReleasePreview();
    CopyFrom(other);
}

// The base part is assigned through CNamedObject and not through CPreviewObject's assignment;
// CopyFrom then takes over keys, transform and id.
CEnvironment& CEnvironment::operator=(const CEnvironment& other) {
    if (this != &other) {
        CNamedObject::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

void CEnvironment::CopyFrom(const CEnvironment& other) {
    KTUndoSuppressor suppress;
    // Both point into the list that is about to be replaced, so they are cleared first; the
    // SetTime below finds the pair again among the new keys.
    keyA = keyB = nullptr;
    keys = other.keys;
    transform = other.transform;
    id = other.id;
    SetTime(GetTime());
}

CEnvironment::~CEnvironment() {
    KTUndoSuppressor suppress;
    keyA = keyB = nullptr;
    keys.RemoveAllAndFree(false);
}

CAnimatedObject* CEnvironment::Clone() const {
    return KTNewManagedCopy(*this);
}

CEnvironment* CEnvironment::ReadFromArchive(KTArchive& ar) {
    return static_cast<CEnvironment*>(ar.ReadObject(KT_RUNTIME_CLASS(CEnvironment)));
}

void CEnvironment::ReleasePreview() {
    keyA = keyB = nullptr;
    keys.RemoveAllAndFree(false);
}

void CEnvironment::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    lists.Add(&keys);
    transform.CollectKeyFrameLists(lists);
}

bool CEnvironment::HasAnimation() const {
    // A single key gives the same map at every time, so the keys animate only from the second one
    // on.
    return keys.GetKeyCount() > 1 || transform.HasAnimation();
}

double CEnvironment::GetAnimationEndTime() const {
    const double own = keys.GetEndTime();
    const double placement = transform.GetAnimationEndTime();
    return own > placement ? own : placement;
}

void CEnvironment::ScaleKeyTimes(double factor) {
    keys.ScaleTimes(factor);
    transform.ScaleKeyTimes(factor);
}

void CEnvironment::Bracket() {
    CColorMapKeyFrame* pair[2] = {keyA, keyB};
    if (keys.Evaluate(GetTime(), pair)) {
        keyA = pair[0];
        keyB = pair[1];
    } else {
        // Null in both is the state without keys that the lookups test for.
        keyA = keyB = nullptr;
    }
}

void CEnvironment::SetTime(double t) {
    // The base takes the time first, because Bracket reads it back through GetTime.
    CPreviewObject::SetTime(t);
    transform.SetTime(t);
    Bracket();
}

bool CEnvironment::SetColorMapAtTime(const CColorMap* map, const KTMemoryDIB* preview) {
    bool created = false;
    CColorMapKeyFrame* key;
    if (IsAnimateMode()) {
        // The time is narrowed to float for the search and the new key gets the same narrowed
        // value, so a later call at this time searches for exactly what was stored.
        const float t = float(GetTime());
        key = static_cast<CColorMapKeyFrame*>(keys.KeyAtTime(t));
        if (!key) {
            key = new CColorMapKeyFrame;
            key->EnableUndo();
            key->SetTimes(double(t));
            keys.InsertSorted(key);
            created = true;
        }
    } else {
        // Outside animate mode the first key takes the change whatever the time is. The result
        // tells whether a key was created, not whether the map was stored.
        key = keys.GetColorMapKey(0);
        if (!key)
            return false;
    }
    if (map)
        key->colorMap = *map;
    if (preview)
        key->preview.CopyFrom(*preview);
    return created;
}

void CEnvironment::SetColorMap(const CColorMap* map, const KTMemoryDIB* preview) {
    SetColorMapAtTime(map, preview);
    // A key just inserted may be closer to the current time than the old pair.
    Bracket();
}

CColorMap* CEnvironment::GetBracketColorMap(int index) {
    EnsureLoaded();
    CColorMapKeyFrame* key = index == 0 ? keyA : (index == 1 ? keyB : nullptr);
    return key ? &key->colorMap : nullptr;
}

void CEnvironment::SetBracketKey(int index, const CColorMap& map, const KTMemoryDIB* preview) {
    CColorMapKeyFrame* key = index == 0 ? keyA : (index == 1 ? keyB : nullptr);
    if (!key)
        return;
    key->colorMap = map;
    if (preview)
        key->preview.CopyFrom(*preview);
}

// Needs both keys; the callers test them. For keys lasting from 2 to 3 and from 5 to 6, time 3
// gives (3 - 2) / (6 - 2) = 0.25.
double CEnvironment::BlendFactor() const {
    // From the first key's start to the second key's end, neither clamped nor eased.
    const double span = keyB->GetEndTime() - keyA->GetStartTime();
    return span > kKeyTimeEpsilon ? (GetTime() - keyA->GetStartTime()) / span : 0.0;
}

int CEnvironment::GetColorAt(const void* ray, const CVector& point, CColor& out) const {
    // Without a key out is left as it was, so the caller has to initialise it.
    if (!keyA)
        return 0;
    MapColor(keyA->colorMap, ray, point, out);
    if (keyB && keyB != keyA) {
        CColor c;
        MapColor(keyB->colorMap, ray, point, c);
        out = Mix(out, c, float(BlendFactor()));
    }
    return 1;
}

int CEnvironment::GetColorAt(const void* ray, const CSVector& point, CColor& out) const {
    if (!keyA)
        return 0;
    MapColor(keyA->colorMap, ray, point, out);
    if (keyB && keyB != keyA) {
        CColor c;
        MapColor(keyB->colorMap, ray, point, c);
        out = Mix(out, c, float(BlendFactor()));
    }
    return 1;
}

// The two extra channels of c are weights: m_extra keeps that share of the old result,
// m_transparency is added equally to the three colours, and k weights c itself. With c red 0.8,
// both extras 0.25 and result red 0.4, k is 0.5 and the new red 0.4 + 0.1 + 0.25 = 0.75.
void CEnvironment::Overlay(const CColor& c, CColor& result) const {
    const float k = 1.0f - c.m_extra - c.m_transparency;
    result.m_red = c.m_red * k + (result.m_red * c.m_extra + c.m_transparency);
    result.m_green = c.m_green * k + (result.m_green * c.m_extra + c.m_transparency);
    result.m_blue = c.m_blue * k + (result.m_blue * c.m_extra + c.m_transparency);
    result.m_extra *= c.m_extra;
    result.m_transparency *= c.m_transparency;
}

void CEnvironment::ColorAlongRay(const void* ray, const CVector& direction, CColor& result) const {
    const CVector p = transform.inverseMatrix.TransformPoint(direction);
    // If there are no keys this stays all zero, k becomes 1 and the result turns black.
    CColor c(0, 0, 0, 0, 0);
    GetColorAt(ray, p, c);
    Overlay(c, result);
}

void CEnvironment::ColorAlongRay(const void* ray, const CSVector& direction, CColor& result) const {
    const CSVector p = transform.inverseMatrix.TransformSPoint(direction);
    CColor c(0, 0, 0, 0, 0);
    GetColorAt(ray, p, c);
    Overlay(c, result);
}

KTMemoryDIB* CEnvironment::GetPreviewImage(uint32_t n) {
    CPreviewSceneRenderer* renderer = GetEnvironmentPreviewRenderer();
    if (!renderer)
        return nullptr;
    renderer->SetEnvironment(this);
    KTMemoryDIB* image = CPreviewObject::GetPreviewImage(n);
    // The renderer is shared, so it must not keep pointing at this environment after the call.
    renderer->SetEnvironment(nullptr);
    return image;
}

KTMemoryDIB* CEnvironment::GetCurrentPreviewImage(uint32_t n) {
    EnsureLoaded();
    return BlendKeyPreviews<CColorMapKeyFrame>(keys, n);
}

void CEnvironment::RenderKeyPreviews() {
    CPreviewSceneRenderer* renderer = GetEnvironmentPreviewRenderer();
    if (!renderer)
        return;
    // Each map is drawn through a separate environment with a default transform, so this one's
    // keys, time and placement stay untouched.
    CEnvironment* temporary = new CEnvironment;
    temporary->EnableUndo();
    temporary->AddRef();
    for (int i = 0; i < keys.GetKeyCount(); ++i) {
        CColorMapKeyFrame* key = keys.GetColorMapKey(i);
        if (!key)
            continue;
        temporary->SetColorMap(&key->colorMap, nullptr);
        temporary->id.Generate();
        renderer->SetEnvironment(temporary);
        renderer->RenderFrame();
        if (KTMemoryDIB* output = renderer->GetOutputImage())
            key->preview.CopyFrom(*output);
    }
    // Detached before the Release below, which gives up the reference taken above.
    renderer->SetEnvironment(nullptr);
    temporary->Release();
}

void CEnvironment::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1);
        CPreviewObject::Serialize(ar);
        keys.Serialize(ar);
        transform.Serialize(ar);
        id.Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    CPreviewObject::Serialize(ar);
    // The object may already hold keys, so they are freed before the stored ones are read.
    keyA = keyB = nullptr;
    keys.RemoveAllAndFree(false);
    keys.Serialize(ar);
    transform.Serialize(ar);
    id.Serialize(ar);
    SetTime(GetTime());
}

void CEnvironment::EnsureLoaded() {
    if ((GetFileFlags() & kContentLoaded) || !(GetFileFlags() & kFilePathValid))
        return;
    CEnvironment* read = ReadLibraryItemFile<CEnvironment>(GetFilePath());
    read->AddRef();
    {
        KTUndoSuppressor suppress;
        CNamedObject::SetDescription(read->GetDescription());
        SetName(read->GetName());
    }
    CopyPreview(*read);
    CopyFrom(*read);
    read->Release();
    // Set last: an exception on the way here leaves the item unloaded, and the next use tries
    // again.
    SetFileFlags(GetFileFlags() | kContentLoaded);
}
