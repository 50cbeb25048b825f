// Lighting presets: a list of lights, previewed in the lighting preview scene.

#include <memory>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "scene/CAnimationSet.h"
#include "scene/CLightObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CPreviewSceneRenderer.h"

// Holds a lighting preset as its own list of cloned lights and draws its previews with one
// renderer shared by the sets. CreatePreviewRenderer has to run first; without a renderer
// GetPreviewImage returns null. Copying a set clones the lights into a new list, so two sets never
// share one. Replacing or clearing the lights runs under a KTUndoSuppressor.
KT_IMPLEMENT_SERIAL(CLightingSet, CAnimationSet, KT_VERSIONABLE_SCHEMA | CLightingSet::kArchiveVersion)

namespace {

std::unique_ptr<CPreviewSceneRenderer> g_lightingRenderer;

// The reference added here belongs to the set, whose destructor releases it.
C3DObjectList* NewLightList() {
    auto* list = new C3DObjectList(10);
    list->EnableUndo();
    list->AddRef();
    return list;
}

} // namespace

void CLightingSet::CreatePreviewRenderer() {
    FreePreviewRenderer();
    g_lightingRenderer = std::make_unique<CPreviewSceneRenderer>(3, 0);
}

void CLightingSet::FreePreviewRenderer() {
    g_lightingRenderer.reset();
}

CPreviewSceneRenderer* CLightingSet::GetRenderer() {
    return g_lightingRenderer.get();
}

CLightingSet::CLightingSet() : lights(NewLightList()) {
    Reset();
}

CLightingSet::CLightingSet(const C3DObjectList& list) : lights(NewLightList()) {
    Reset();
    SetLights(list);
}

CLightingSet::CLightingSet(const CLightingSet& other) : CAnimationSet(other), lights(NewLightList()) {
    Assign(other);
}

CLightingSet& CLightingSet::operator=(const CLightingSet& other) {
    if (this != &other) {
        CAnimationSet::operator=(other);
        Assign(other);
    }
    return *this;
}

CLightingSet::~CLightingSet() {
    KTUndoSuppressor suppress;
    lights->RemoveAllAndFree(false);
    lights->Release();
}

CAnimatedObject* CLightingSet::Clone() const {
    return KTNewManagedCopy(*this);
}

// The constructors call this only after the light list exists, because it empties that list.
void CLightingSet::Reset() {
    KTUndoSuppressor suppress;
    setFlags = 0;
    SetName(KTString());
    SetDescription(KTString());
    SetPreviewRenderer(GetRenderer());
    lights->RemoveAllAndFree(false);
}

void CLightingSet::Assign(const CLightingSet& other) {
    if (this == &other)
        return;
    setFlags = other.setFlags;
    SetPreviewRenderer(GetRenderer());
    SetLights(*other.lights);
}

// Passing the set's own list changes nothing; without that test the lights would be removed before
// they could be cloned.
void CLightingSet::SetLights(const C3DObjectList& list) {
    KTUndoSuppressor suppress;
    if (&list == lights)
        return;
    lights->RemoveAllAndFree(false);
    lights->AppendClones(list);
}

bool CLightingSet::HasAnimation() const {
    return lights->HasAnimation();
}

uint32_t CLightingSet::GetPreviewFrameCount() {
    EnsureLoaded();
    return FrameCountFor(lights->GetAnimationEndTime());
}

KTMemoryDIB* CLightingSet::GetPreviewImage(uint32_t n) {
    CPreviewSceneRenderer* renderer = GetRenderer();
    if (!renderer)
        return nullptr;
    // The shared renderer may have been created anew since this set last stored it, so the current
    // one is passed on again.
    SetPreviewRenderer(renderer);
    C3DObjectList own(10);
    for (KTPosition pos = lights->GetHeadPosition(); pos;)
        if (KTUndoObject* object = lights->GetNext(pos);
            object && object->IsKindOf(KT_RUNTIME_CLASS(CLightObject)))
            own.AddTail(object);
    // The renderer uses this local list for the one image only; ReleaseLights has to come before
    // the list goes out of scope.
    renderer->SetLights(&own);
    KTMemoryDIB* image = CPreviewObject::GetPreviewImage(n);
    renderer->ReleaseLights();
    own.RemoveAllAndFree(false);
    return image;
}

// Reading follows the order of writing, and a version other than kArchiveVersion throws before the
// set is changed.
void CLightingSet::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        CAnimationSet::Serialize(ar);
        ar.WriteDWord(setFlags);
        lights->Serialize(ar);
        return;
    }
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CAnimationSet::Serialize(ar);
    setFlags = ar.ReadDWord();
    {
        KTUndoSuppressor suppress;
        lights->RemoveAllAndFree(false);
    }
    lights->Serialize(ar);
    // Whatever kind was stored, each light is made directional after loading; entries that are not
    // a CLightObject are passed over.
    for (KTPosition pos = lights->GetHeadPosition(); pos;)
        if (KTUndoObject* object = lights->GetNext(pos);
            object && object->IsKindOf(KT_RUNTIME_CLASS(CLightObject)))
            static_cast<CLightObject*>(object)->MakeDirectional();
}
