// The scene's lists of cameras, lights and materials, its clone sources, colours, environment and names.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "foundation/KTUndoMapStringToUndoObject.h"
#include "foundation/UndoManager.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "scene/C3DObjectInternal.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CSceneObjectInternal.h"
#include "scene/CSceneObjectNameIndex.h"

using namespace sceneobject;

namespace {

// Puts cameras, lights, materials and clone sources into the scene, takes them out, finds them and
// gives them names. User cameras and lights go both on a list and into the child tree, then
// through RegisterAddedObject; system lights and view cameras only get the scene as parent and a
// place on their own lists. Unique names come from numbering a base until a look-up finds no
// holder, so the finders decide what counts as taken. The background, ambient and environment
// setters record the old value first, then change it, then notify.
constexpr const char* kSystemLightBase = "SystemLight";

// The counter is padded to at least two digits and grows beyond that: "Box" with 3 gives "Box03",
// with 100 "Box100".
KTString Numbered(const KTString& base, unsigned counter) {
    KTString name;
    name.Format("%s%.2u", base.GetString(), counter);
    return name;
}

// The base equals the string resource (an empty or missing resource matches nothing).
bool IsResourceText(const KTString& base, uint32_t id) {
    KTString text;
    return text.LoadString(id) && !text.IsEmpty() && base == text;
}

C3DObject* ObjectAt(const C3DObjectList* list, int index) {
    const KTPosition pos = list->FindIndex(index);
    return pos ? static_cast<C3DObject*>(list->GetAt(pos)) : nullptr;
}

C3DObject* FindIn(const C3DObjectList* list, const char* name, bool byExportName) {
    const KTPosition pos = list->FindByName(name, byExportName);
    return pos ? static_cast<C3DObject*>(list->GetAt(pos)) : nullptr;
}

// The position moves on before f runs, and null entries are skipped. The walk can't be stopped
// early, so searches built on it keep their own found pointer and ignore the later materials.
template <class F> void EachMaterial(const CMaterialList* materials, F f) {
    const CNamedObjectList& list = materials->GetList();
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        if (auto* material = static_cast<CMaterial*>(list.GetNext(pos)))
            f(material);
}

// Takes the object out of the list when it is there.
bool TakeOut(C3DObjectList* list, C3DObject* object) {
    const KTPosition pos = list->Find(object);
    if (!pos)
        return false;
    list->RemoveAt(pos);
    return true;
}

} // namespace

// --- Cameras and lights of the tree

void C3DObject::RegisterCamerasAndLights(CSceneObject* scene, bool& cameraFound, bool& lightFound) {
    // The two flags are only ever set to true here, so the caller must start them at false.
    // lightFound says that the tree holds a light, not that the list took it: AddToLightList turns
    // a light away once the limit is reached.
    if (!scene)
        return;
    if (IsCameraObject(this)) {
        scene->AddToCameraList(this);
        cameraFound = true;
    }
    if (IsLightObject(this)) {
        scene->AddToLightList(this);
        lightFound = true;
    }
    c3dobject::EachChild(
        children, [&](C3DObject* child) { child->RegisterCamerasAndLights(scene, cameraFound, lightFound); });
}

// --- Adding

int CSceneObject::AddObject(C3DObject* object, bool center, bool name, bool keepRecording) {
    if (!object)
        return 0;
    // The step encloses just the change to the tree. Registration comes after EndStep and under a
    // suppressor, so naming and rebuilding don't add to the step.
    BeginUndoStepById(kAddObjectStepId);
    const int added = AddChild(object) ? 1 : 0;
    UndoManager::EndStep();
    if (added) {
        KTUndoSuppressor suppress;
        RegisterAddedObject(object, center, name, keepRecording);
    }
    return added;
}

void CSceneObject::RegisterAddedObject(C3DObject* object, bool center, bool name, bool keepRecording) {
    if (!object)
        return;
    // The optional lets the suppressor last to the end of the method when it is wanted; declared
    // inside the if, it would end at once.
    std::optional<KTUndoSuppressor> suppress;
    if (!keepRecording)
        suppress.emplace();
    object->RelinkMaterialsToScene();
    if (name) {
        if (object->GetDescription().IsEmpty() || object->GetName().IsEmpty()) {
            object->EnsureDefaultName(false);
        } else {
            // The description is the base for the new name, and both texts end up equal. An object
            // lacking either one goes to EnsureDefaultName instead.
            const KTString unique = object->MakeUniqueName(object->GetDescription());
            object->SetDescription(unique);
            object->SetName(unique);
        }
    }
    object->Rebuild();
    if (center)
        object->CenterAtOrigin();
    // The object takes over the scene's animate and marked states in both directions: one that
    // arrives marked is cleared when the scene is not marked.
    if (IsAnimateMode())
        object->SetAnimateMode();
    else
        object->ClearAnimateMode();
    if (IsMarked())
        object->SetMarked();
    else
        object->ClearMarked();
    object->SetTime(GetTime());
}

CCameraObject* CSceneObject::AddNewCamera(bool relabel, bool keepRecording) {
    CCameraObject* camera = NewCamera();
    if (!camera)
        return nullptr;
    if (relabel)
        camera->GetTransform()->RelabelRotationList();
    camera->SetObjectFlagBits(kUserObject | kHasContent);
    SetCameraFlags(camera, GetCameraFlags(camera) | kUserCamera);
    cameras->AddTail(camera);
    AddObject(camera, false, true, keepRecording);
    return camera;
}

CLightObject* CSceneObject::AddNewLight(bool spot, bool relabel, bool keepRecording) {
    // The limit is tested before anything is created, so a full scene returns null with no light
    // to dispose of.
    if (!CanAddLight())
        return nullptr;
    CLightObject* light = NewLight(spot);
    if (!light)
        return nullptr;
    if (relabel)
        light->GetTransform()->RelabelRotationList();
    light->SetObjectFlagBits(kUserObject | kHasContent);
    SetLightFlags(light, GetLightFlags(light) | kSceneLight);
    SwitchOn(light);
    // The list entry and the tree entry share one step, so whatever the two calls record belongs
    // together.
    BeginUndoStepById(kAddObjectStepId);
    lights->AddTail(light);
    const bool added = AddChild(light) != nullptr;
    UndoManager::EndStep();
    if (added)
        RegisterAddedObject(light, false, true, keepRecording);
    // The light is returned even when AddChild refused it; it is then on the list but was not
    // registered.
    return light;
}

CLightObject* CSceneObject::CreateSystemLight(bool spot) {
    if (!CanAddLight())
        return nullptr;
    CLightObject* light = NewLight(spot);
    if (!light)
        return nullptr;
    light->SetObjectFlagBits(kHasContent);
    MakeDirectional(light);
    light->ClearObjectFlagBits(kUserObject);
    SetLightFlags(light, GetLightFlags(light) & ~kSceneLight);
    // The parent is set without AddChild, so a walk over the scene's children doesn't meet this
    // light. RemoveChild relies on this parent when it takes a system light out.
    light->SetParent(this);
    SwitchOn(light);
    light->ClearAnimateMode();
    systemLights->AddTail(light);
    return light;
}

CCameraObject* CSceneObject::CreateViewCamera(const KTString& name) {
    CCameraObject* camera = NewCamera();
    if (!camera)
        return nullptr;
    camera->SetParent(this);
    SetCameraFlags(camera, GetCameraFlags(camera) & ~kUserCamera);
    camera->ClearObjectFlagBits(kUserObject);
    camera->SetObjectFlagBits(kHasContent);
    viewCameras->AddTail(camera);
    camera->ClearAnimateMode();
    // An empty name leaves the description as it was, while the name itself is still set to empty.
    if (!name.IsEmpty())
        camera->SetDescription(name);
    camera->SetName(name);
    return camera;
}

void CSceneObject::ReplaceSystemLights(const C3DObjectList* objects) {
    // The old lights go before the new ones are copied, so objects must not be the scene's own
    // systemLights list, which would be empty by the time it is walked.
    systemLights->RemoveAllAndFree(true);
    if (objects)
        c3dobject::EachChild(objects, [this](C3DObject* object) {
            if (!IsLightObject(object))
                return;
            // The scene keeps clones, so the flag and parent changes below leave the caller's
            // lights as they were.
            auto* copy = static_cast<C3DObject*>(object->Clone());
            SetLightFlags(copy, GetLightFlags(copy) & ~kSceneLight);
            copy->ClearObjectFlagBits(kUserObject);
            copy->SetObjectFlagBits(kHasContent);
            MakeDirectional(copy);
            copy->SetParent(this);
            AddToSystemLightList(copy);
        });
    UpdateBounds();
}

// Both lists draw on one limit: with lightLimit 8, three system lights and five others make 8 < 8
// false, and no more can be added.
bool CSceneObject::CanAddLight() const {
    return systemLights->GetCount() + lights->GetCount() < lightLimit;
}

void CSceneObject::AddToCameraList(C3DObject* object) {
    if (IsCameraObject(object))
        cameras->AddTail(object);
}

void CSceneObject::AddToLightList(C3DObject* object) {
    // A light over the limit is dropped silently; callers that need to know must ask CanAddLight
    // themselves.
    if (IsLightObject(object) && CanAddLight())
        lights->AddTail(object);
}

// Unlike AddToLightList this doesn't test the limit, so ReplaceSystemLights can bring in more
// lights than CanAddLight would allow.
void CSceneObject::AddToSystemLightList(C3DObject* object) {
    if (IsLightObject(object))
        systemLights->AddTail(object);
}

void CSceneObject::RemoveAllViewCameras() {
    viewCameras->RemoveAllAndFree(false);
}

void CSceneObject::RemoveAllSystemLights() {
    systemLights->RemoveAllAndFree(false);
}

// Returns 1 when something was removed, otherwise 0. With fromLists 0 a light or camera is treated
// like any other child: it leaves the tree, and this method doesn't touch the lists.
int CSceneObject::RemoveChild(C3DObject* child, int fromLists) {
    if (!child)
        return 0;
    if (fromLists && IsLightObject(child)) {
        // The directional flag decides which list is searched: systemLights for a light that has
        // it, lights for one that doesn't. Changing the flag on a listed light would send the
        // search to the wrong list.
        if (GetLightFlags(child) & kDirectionalLight) {
            if (child->GetParent() != this)
                return 0;
            // The child is still used after the list has let go of it, so the hold is taken before
            // TakeOut and lasts until the return.
            c3dobject::Hold hold(child);
            if (!TakeOut(systemLights, child))
                return 0;
            child->SetParent(nullptr);
            return 1;
        }
        c3dobject::Hold hold(child);
        if (!TakeOut(lights, child))
            return 0;
        // A light deeper in the tree, whose parent is not the scene, only leaves the list, and
        // that already counts as removed.
        return child->GetParent() == this ? C3DObject::RemoveChild(child, fromLists) : 1;
    }
    if (fromLists && IsCameraObject(child)) {
        c3dobject::Hold hold(child);
        // A camera that is not on the cameras list gives 0 and stays where it is; this includes
        // one made by CreateViewCamera, which is on viewCameras.
        if (!TakeOut(cameras, child))
            return 0;
        return child->GetParent() == this ? C3DObject::RemoveChild(child, fromLists) : 1;
    }
    return child->GetParent() == this ? C3DObject::RemoveChild(child, fromLists) : 0;
}

// --- Finding

C3DObject* CSceneObject::FindCamera(const char* name) const {
    // View cameras are searched first, so they win when a user camera has the same name.
    if (C3DObject* found = FindIn(viewCameras, name, false))
        return found;
    return FindIn(cameras, name, false);
}

C3DObject* CSceneObject::FindLight(const char* name, bool byExportName) const {
    if (C3DObject* found = FindIn(systemLights, name, byExportName))
        return found;
    return FindIn(lights, name, byExportName);
}

C3DObject* CSceneObject::GetCameraByIndex(int index) const {
    // A negative index would pass the index < views test below and reach the list, so it is turned
    // away here.
    if (index < 0)
        return nullptr;
    const int views = viewCameras->GetCount();
    // One index runs through both lists, view cameras first: with two view cameras, index 1 is the
    // second of them and index 3 is the second entry of cameras.
    return index < views ? ObjectAt(viewCameras, index) : ObjectAt(cameras, index - views);
}

C3DObject* CSceneObject::GetCamera(int index) const {
    return ObjectAt(cameras, index);
}

C3DObject* CSceneObject::GetLight(int index) const {
    return ObjectAt(lights, index);
}

C3DObject* CSceneObject::GetViewCamera(int index) const {
    return ObjectAt(viewCameras, index);
}

C3DObject* CSceneObject::GetSystemLight(int index) const {
    return ObjectAt(systemLights, index);
}

// Finds only materials that are in use, so the name of an unused one counts as free to the callers
// that look for unique names. With byIdentifier the identifier name, which holds the export name,
// is compared instead of the description.
CMaterial* CSceneObject::FindMaterialByName(const char* name, bool byIdentifier) const {
    if (!name)
        return nullptr;
    CMaterial* found = nullptr;
    EachMaterial(materials, [&](CMaterial* material) {
        if (found)
            return;
        const KTString text = byIdentifier ? material->GetIdentifierName() : material->GetDescription();
        // The text is compared first, so uses are counted only for materials whose name matches.
        if (text == name && CountMaterialUses(material) > 0)
            found = material;
    });
    return found;
}

CMaterial* CSceneObject::FindMaterialById(const CUniqueID& id, bool mustBeUsed) const {
    CMaterial* found = nullptr;
    EachMaterial(materials, [&](CMaterial* material) {
        // With mustBeUsed false an unused material is found too, which the search by name doesn't
        // allow.
        if (!found && CUniqueID::IsEqual(material->id, id) &&
            (!mustBeUsed || CountMaterialUses(material) > 0))
            found = material;
    });
    return found;
}

// Looks at the direct children only, leaving out lights and cameras, and gives 0 when nothing else
// is there.
double CSceneObject::GetLargestObjectRadius() const {
    double largest = 0.0;
    c3dobject::EachChild(GetChildren(), [&largest](C3DObject* child) {
        if (!IsLightObject(child) && !IsCameraObject(child))
            largest = std::max(largest, double(child->GetBounds().sphere.GetRadius()));
    });
    return largest;
}

// --- Materials

void CSceneObject::AddMaterial(CMaterial* material) {
    if (material)
        materials->GetList().AddTail(material);
}

void CSceneObject::PurgeUnusedMaterials() {
    CNamedObjectList& list = materials->GetList();
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        // GetNext moves pos on, so the entry's own position is saved first; removing it then
        // leaves the walk's next position intact.
        const KTPosition at = pos;
        const KTUndoObject* material = list.GetNext(pos);
        // The list holds one reference itself, so a count below 2 means nobody else uses the
        // material. Null entries are dropped as well.
        if (!material || material->GetRefCount() < 2)
            list.RemoveAt(at);
    }
}

bool CSceneObject::AnyMaterialUsesImage() const {
    bool uses = false;
    // Once one material has answered yes, the short-circuit keeps the rest from being asked.
    EachMaterial(materials, [&uses](CMaterial* material) { uses = uses || material->UsesImage(); });
    return uses;
}

void CSceneObject::ReleaseMaterialTextures() {
    EachMaterial(materials, [](CMaterial* material) { material->ReleaseGLTextures(); });
}

void CSceneObject::ReleaseMaterialTexturesOfContext(KTGLRenderingContext* context) {
    EachMaterial(materials, [context](CMaterial* material) { material->ReleaseGLTexture(context); });
}

void CSceneObject::RenderMissingMaterialPreviews(void* target, void (*progress)(void* target, int percent)) {
    if (!(sceneFlags & kMissingMaterialPreviews))
        return;
    const int count = materials->GetList().GetCount();
    int done = 0;
    EachMaterial(materials, [&](CMaterial* material) {
        material->RenderMissingKeyPreviews();
        ++done;
        // The count is raised before the report: three materials give 33, 66 and 100. An empty
        // list never gets here, so count can't be zero in the division.
        if (progress)
            progress(target, 100 * done / count);
    });
    // Clearing the flag makes later calls return at once until something sets it again.
    sceneFlags &= ~kMissingMaterialPreviews;
}

// --- Clone sources

KTString CSceneObject::RegisterCloneSource(C3DObject* source) {
    if (!source)
        return KTString();
    KTString key;
    KTUndoObject* value = nullptr;
    // A source that is registered already gets its existing key back, so the map holds it once
    // however often it is passed in.
    for (KTPosition pos = cloneSources->GetStartPosition(); pos;) {
        cloneSources->GetNextAssoc(pos, key, value);
        if (value == source)
            return key;
    }
    // The source's name is the first choice. If "Tree" is taken by another source the key becomes
    // "Tree01", then "Tree02"; a source without a name starts at "01".
    key = source->GetName();
    // An empty key would read as none: an unnamed source is kept under a numbered one.
    for (unsigned counter = 1; key.IsEmpty() || cloneSources->Lookup(key, value); ++counter)
        key = Numbered(source->GetName(), counter);
    cloneSources->SetAt(key, source);
    return key;
}

void CSceneObject::PurgeUnusedCloneSources() {
    // The keys are gathered first and removed after the walk, because removing entries during it
    // could upset the map position.
    std::vector<KTString> unused;
    KTString key;
    KTUndoObject* value = nullptr;
    for (KTPosition pos = cloneSources->GetStartPosition(); pos;) {
        cloneSources->GetNextAssoc(pos, key, value);
        // As with materials, one reference is the map's own, so a count below 2 means that no
        // clone or other holder is left.
        if (!value || value->GetRefCount() < 2)
            unused.push_back(key);
    }
    for (const KTString& name : unused)
        cloneSources->RemoveKey(name);
}

// --- Colours, environment and background state

namespace {

// Both colour setters record their old value through this one layout, so its order of five floats
// has to match whatever reads the record back.
void ColorFloats(const CColor& color, float out[5]) {
    out[0] = color.m_red;
    out[1] = color.m_green;
    out[2] = color.m_blue;
    out[3] = color.m_extra;
    out[4] = color.m_transparency;
}

} // namespace

void CSceneObject::SetBackgroundColor(const CColor& color) {
    // Setting the same colour again leaves no undo record, no changed flag and no notification.
    // SetAmbientColor has no such test and records every call.
    if (!(color != backgroundColor))
        return;
    float old[5];
    ColorFloats(backgroundColor, old);
    RecordFloats(old, 5, changeBackgroundColor, nullptr, false);
    backgroundColor = color;
    sceneFlags |= kBackgroundChanged;
    NotifyChange(changeBackgroundColor);
}

void CSceneObject::SetAmbientColor(const CColor& color) {
    float old[5];
    ColorFloats(ambientColor, old);
    RecordFloats(old, 5, changeAmbientColor, nullptr, false);
    ambientColor = color;
    NotifyChange(changeAmbientColor);
}

void CSceneObject::SetEnvironment(CEnvironment* newEnvironment) {
    // The old environment is recorded while the member still points to it; after
    // ReleaseEnvironment it would be too late.
    RecordObject(environment, changeEnvironment, nullptr, false);
    // The new one is held first, so that setting the same environment again keeps it alive.
    if (newEnvironment) {
        newEnvironment->EnsureLoaded();
        newEnvironment->AddRef();
    }
    ReleaseEnvironment();
    if (newEnvironment) {
        environment = newEnvironment;
        // Each setting gives the environment a new id, even when the same object is set again, so
        // an id remembered from before no longer matches.
        environment->id.Generate();
        environment->SetTime(GetTime());
    }
    NotifyChange(changeEnvironment);
    // The background depends on the environment only while it is shown there; otherwise the change
    // doesn't mark it.
    if (sceneFlags & kEnvironmentBackground)
        sceneFlags |= kBackgroundChanged;
}

void CSceneObject::BeginPreviewBackground() {
    // The background is marked as changed only on a real switch, so the flag must be tested before
    // it is set below. EndPreviewBackground mirrors this when switching back.
    if (!(sceneFlags & kEnvironmentBackground))
        sceneFlags |= kBackgroundChanged;
    sceneFlags |= kEnvironmentBackground;
}

void CSceneObject::EndPreviewBackground() {
    if (sceneFlags & kEnvironmentBackground)
        sceneFlags |= kBackgroundChanged;
    sceneFlags &= ~kEnvironmentBackground;
}

// --- Names

bool CSceneObject::IsNameAvailable(const char* name) {
    if (!name)
        return false;
    if (GetDescription() == name)
        return false;
    // System lights are not children of the scene, so FindChild alone would miss them. A null name
    // and the scene's own description count as not available.
    if (FindIn(cameras, name, false) || FindIn(lights, name, false) || FindIn(systemLights, name, false))
        return false;
    return FindChild(name, false) == nullptr;
}

KTString CSceneObject::MakeUniqueName(const KTString& base) {
    return MakeUniqueName(base, nullptr);
}

// The base decides the scope. Default camera and light names are numbered within their list, the
// numbered-object name within the whole tree, and in both cases from 1, so the bare base is not
// given out. Other bases are returned unchanged when free or held only by exclude. In the
// numbered-only cases exclude is not consulted, so its own name counts as taken.
KTString CSceneObject::MakeUniqueName(const KTString& base, const C3DObject* exclude) {
    const C3DObjectList* list = nullptr;
    if (IsResourceText(base, kDefaultCameraNameId))
        list = cameras;
    else if (IsResourceText(base, kPointLightNameId) || IsResourceText(base, kSpotLightNameId))
        list = lights;
    else if (base == kSystemLightBase)
        list = systemLights;
    if (list) {
        for (unsigned counter = 1;; ++counter) {
            KTString name = Numbered(base, counter);
            if (!FindIn(list, name.GetString(), false))
                return name;
        }
    }
    if (IsResourceText(base, kNumberedObjectNameId)) {
        for (unsigned counter = 1;; ++counter) {
            KTString name = Numbered(base, counter);
            if (!FindChild(name.GetString(), false))
                return name;
        }
    }
    const C3DObject* found = FindChild(base.GetString(), false);
    if (!found || found == exclude)
        return base;
    // If other objects hold "Box" and "Box01", the result is "Box02". A number held by exclude
    // also ends the search, so an object can keep the name it has.
    for (unsigned counter = 1;; ++counter) {
        KTString name = Numbered(base, counter);
        found = FindChild(name.GetString(), false);
        if (!found || found == exclude)
            return name;
    }
}

KTString CSceneObject::MakeUniqueName(const KTString& base, const C3DObject* exclude,
                                      CSceneObjectNameIndex& index) {
    // Cameras and lights are numbered within their lists, not the tree.
    if (IsResourceText(base, kDefaultCameraNameId) || IsResourceText(base, kPointLightNameId) ||
        IsResourceText(base, kSpotLightNameId) || base == kSystemLightBase)
        return MakeUniqueName(base, exclude);
    if (IsResourceText(base, kNumberedObjectNameId)) {
        // The search goes on from the counter the index remembers for this base instead of from 1,
        // which spares retrying the numbers known to be held.
        for (unsigned counter = index.GetFirstUntakenCounter(base);; ++counter) {
            KTString name = Numbered(base, counter);
            if (!index.Find(name.GetString())) {
                index.SetFirstUntakenCounter(base, counter);
                return name;
            }
        }
    }
    const C3DObject* found = index.Find(base.GetString());
    if (!found || found == exclude)
        return base;
    const unsigned first = index.GetFirstUntakenCounter(base);
    // Below the first untaken counter every name is held: only one the excluded object holds first can
    // be given.
    unsigned own = 0;
    // With first at 1 there is no number below it, so exclude can't hold one that the search would
    // pass over.
    if (exclude && first > 1) {
        for (const KTString& held : {exclude->GetDescription(), exclude->GetName()}) {
            const unsigned counter = CSceneObjectNameIndex::CounterOf(held, base);
            // The lowest such number wins, as it would when counting up from 1: with first 5 and
            // exclude found under "Box03", the result is "Box03". The index must return exclude
            // itself, because another object may be found under the same name.
            if (counter != 0 && counter < first && (own == 0 || counter < own) &&
                index.Find(held.GetString()) == exclude)
                own = counter;
        }
    }
    if (own != 0)
        return Numbered(base, own);
    for (unsigned counter = first;; ++counter) {
        KTString name = Numbered(base, counter);
        found = index.Find(name.GetString());
        if (!found || found == exclude) {
            // The counter itself is stored, not the one after it: the name is not in the index
            // yet, and the caller may not use it. The next search tests it again.
            index.SetFirstUntakenCounter(base, counter);
            return name;
        }
    }
}

bool CSceneObject::IsMaterialNameAvailable(const char* name) const {
    return FindMaterialByName(name, false) == nullptr;
}

KTString CSceneObject::MakeUniqueMaterialName(const KTString& base, const CMaterial* exclude) const {
    // A base equal to the default material's description skips the test below and gets a number
    // even when it is free, so the result differs from the default's name.
    const CNamedObject* fallback = GetDefaultMaterial();
    const bool isDefaultName = fallback && fallback->GetDescription() == base;
    if (!isDefaultName) {
        const CMaterial* found = FindMaterialByName(base.GetString(), false);
        if (!found || found == exclude)
            return base;
    }
    for (unsigned counter = 1;; ++counter) {
        KTString name = Numbered(base, counter);
        // exclude matters only for the bare base; here a number that it holds itself is passed
        // over like any other.
        if (!FindMaterialByName(name.GetString(), false))
            return name;
    }
}

bool CSceneObject::MakeMaterialNamesUnique() {
    bool renamed = false;
    EachMaterial(materials, [&](CMaterial* material) {
        // Names are settled in list order and each rename is seen by the materials after it. Of
        // two used materials called "Steel", the first finds itself and keeps the name, unless
        // that is the default's; the second finds the first and becomes "Steel01".
        const KTString unique = MakeUniqueMaterialName(material->GetDescription(), material);
        if (!(unique == material->GetDescription())) {
            material->SetDescription(unique);
            material->SetName(unique);
            renamed = true;
        }
    });
    return renamed;
}
