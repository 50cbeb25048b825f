// The scene root: construction, copies, tear-down and the overrides that reach the scene-level objects.

#include "scene/CSceneObject.h"

#include <algorithm>

#include "foundation/KTUndoMapStringToUndoObject.h"
#include "foundation/UndoManager.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "materials/CMaterialCategoryList.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObjectInternal.h"

KT_IMPLEMENT_SERIAL(CSceneObject, C3DObject, KT_VERSIONABLE_SCHEMA | CSceneObject::kArchiveVersion)

KTObject* CreateSceneObject() {
    return new CSceneObject;
}

namespace {

// The reference added here belongs to the scene; the destructor gives it back with one Release per
// list.
C3DObjectList* NewObjectList() {
    auto* list = new C3DObjectList(10);
    list->EnableUndo();
    list->AddRef();
    return list;
}

template <class F> void EachObject(const C3DObjectList* list, F f) {
    c3dobject::EachChild(list, f);
}

// Accepts a null list and skips null entries. GetNext has already moved pos on when f runs.
template <class F> void EachMaterial(const CMaterialList* materials, F f) {
    if (!materials)
        return;
    const CNamedObjectList& list = materials->GetList();
    for (KTPosition pos = list.GetHeadPosition(); pos;)
        if (auto* material = static_cast<CMaterial*>(list.GetNext(pos)))
            f(material);
}

// Picks the view cameras that follow the scene's animate mode and time; those without the flag are
// passed over there.
bool HasUserFlag(const C3DObject* object) {
    return (object->GetObjectFlags() & C3DObject::kUserObject) != 0;
}

// A copy of the object with copies of its whole subtree; the copy has no parent.
C3DObject* CopySubtree(const C3DObject* object) {
    auto* copy = static_cast<C3DObject*>(object->Clone());
    copy->SetParent(nullptr);
    // Recurses over the source's children, so each level of the copy is complete before AddChild
    // hangs it under its new parent.
    c3dobject::EachChild(object->GetChildren(),
                         [copy](C3DObject* child) { copy->AddChild(CopySubtree(child)); });
    return copy;
}

} // namespace

// --- Construction

void CSceneObject::InitSceneLists() {
    // The constructors call this before anything else of their own: adding children, registering
    // lights and setting the environment need the lists and the null environment pointer made
    // here. The suppressor keeps the set-up out of the undo record.
    KTUndoSuppressor suppress;
    cameras = NewObjectList();
    lights = NewObjectList();
    viewCameras = NewObjectList();
    systemLights = NewObjectList();
    // Lets OnChange hear of changes to this list during undo and redo; the destructor takes the
    // listener off again.
    systemLights->AddChangeListener(this);
    materials = new CMaterialList(10);
    materials->EnableUndo();
    materials->AddRef();
    cloneSources = new KTUndoMapStringToUndoObject(10);
    cloneSources->EnableUndo();
    cloneSources->AddRef();
    traceThreshold = kDefaultTraceThreshold;
    SetRefractionIndex(1.0);
    environment = nullptr;
    lightLimit = kDefaultLightLimit;
    maximumTraceDepth = kDefaultTraceDepth;
    sceneFlags = 0;
    activeModeler = nullptr;
}

CSceneObject::CSceneObject() {
    KTUndoSuppressor suppress;
    InitSceneLists();
    KTString name;
    name.LoadString(kDefaultNameId);
    SetDescription(name);
    SetName(name);
    SetObjectFlagBits(kSceneRoot);
    backgroundColor = CColor(0.5f, 0.5f, 0.5f, 0.0f, 1.0f);
    ambientColor = CColor(0.2f, 0.2f, 0.2f, 0.0f, 0.0f);

    // The scene takes a copy of the gallery's default environment: the library keeps its own.
    KTString environmentName;
    environmentName.LoadString(kDefaultEnvironmentNameId);
    if (CEnvironment* gallery = GetEnvironmentLibrary().FindEnvironment(environmentName.GetString())) {
        try {
            // Load before cloning, so that the copy is taken from a filled item. If the gallery
            // has no environment of that name, the scene starts without one.
            gallery->EnsureLoaded();
            SetEnvironment(static_cast<CEnvironment*>(gallery->Clone()));
        } catch (KTException* e) {
            // An unreadable library item leaves the scene without environment.
            e->Delete();
        }
    }

    KTString surfaceName;
    surfaceName.LoadString(kDefaultSurfaceNameId);
    auto* surface = new CSurfaceMaterial(surfaceName, nullptr);
    surface->EnableUndo();
    GetSurfaces()->SetAtGrow(0, surface);

    // Added with |= after InitSceneLists has set the flags to 0.
    sceneFlags |= kBackgroundChanged;
    CreateDefaultSystemLights();
    // The two clearing calls come last because they also reach the system lights made just above.
    ClearAnimateMode();
    ClearMarked();
}

CSceneObject::CSceneObject(const CSceneObject& other) : C3DObject(other) {
    KTUndoSuppressor suppress;
    InitSceneLists();
    CopyChildrenAndMaterials(other);
    CopyLightsAndViewCameras(other);
}

// Builds a scene from any object. A source that is not a scene gives only its base state and
// children; the scene settings then stay as InitSceneLists left them. With false, a source scene's
// settings are copied but not its system lights and view cameras.
CSceneObject::CSceneObject(const C3DObject& other, bool withLightsAndCameras) : C3DObject(other) {
    KTUndoSuppressor suppress;
    InitSceneLists();
    CopyChildrenAndMaterials(other);
    if (other.IsKindOf(KT_RUNTIME_CLASS(CSceneObject))) {
        const auto& scene = static_cast<const CSceneObject&>(other);
        if (withLightsAndCameras)
            CopyLightsAndViewCameras(scene);
        else
            CopySceneSettings(scene);
    }
}

CSceneObject& CSceneObject::operator=(const CSceneObject& other) {
    // The test is needed for more than speed: on self-assignment, CopySceneSettings would release
    // the environment before cloning it, and the system lights would be removed before they were
    // read.
    if (this != &other) {
        C3DObject::operator=(other);
        CopyLightsAndViewCameras(other);
    }
    return *this;
}

CAnimatedObject* CSceneObject::Clone() const {
    KTUndoSuppressor suppress;
    // Passing false leaves out the system lights and view cameras, which the copy constructor does
    // take over.
    auto* copy = new CSceneObject(*this, false);
    copy->EnableUndo();
    return copy;
}

// The children are copied whole; the copy's lists follow its tree, and it shares the materials of the
// source so that its surfaces' materials are in its own list (and stored with it).
void CSceneObject::CopyChildrenAndMaterials(const C3DObject& other) {
    c3dobject::EachChild(other.GetChildren(), [this](C3DObject* child) { AddChild(CopySubtree(child)); });
    if (other.IsKindOf(KT_RUNTIME_CLASS(CSceneObject)))
        EachMaterial(static_cast<const CSceneObject&>(other).materials,
                     [this](CMaterial* material) { AddMaterial(material); });
    // Runs after the children have been added, because it registers the cameras and lights found
    // in this scene's own tree. The two flags only satisfy the call; their results are not used
    // here.
    bool cameraFound = false;
    bool lightFound = false;
    RegisterCamerasAndLights(this, cameraFound, lightFound);
}

void CSceneObject::CopySceneSettings(const CSceneObject& other) {
    traceThreshold = other.traceThreshold;
    backgroundColor = other.backgroundColor;
    sceneFlags = other.sceneFlags;
    ambientColor = other.ambientColor;
    lightLimit = other.lightLimit;
    maximumTraceDepth = other.maximumTraceDepth;
    activeModeler = other.activeModeler;
    // The old environment goes first, then the scene takes its own clone with its own reference.
    // SetTime brings the clone to this scene's time, which may differ from that of the source.
    ReleaseEnvironment();
    if (other.environment) {
        environment = static_cast<CEnvironment*>(other.environment->Clone());
        environment->AddRef();
        environment->SetTime(GetTime());
    }
}

// The copies of the system lights and view cameras belong to this scene: they point here, not at the
// scene they were copied from.
void CSceneObject::CopyLightsAndViewCameras(const CSceneObject& other) {
    CopySceneSettings(other);
    // Emptying the list first makes the copies replace this scene's system lights instead of
    // joining them. The view cameras below are handled in the same way.
    RemoveAllSystemLights();
    EachObject(other.systemLights, [this](C3DObject* light) {
        auto* copy = static_cast<C3DObject*>(light->Clone());
        copy->SetParent(this);
        systemLights->AddTail(copy);
    });
    RemoveAllViewCameras();
    EachObject(other.viewCameras, [this](C3DObject* camera) {
        auto* copy = static_cast<C3DObject*>(camera->Clone());
        copy->SetParent(this);
        viewCameras->AddTail(copy);
    });
}

void CSceneObject::CreateDefaultSystemLights() {
    // Both lights are tilted by -30 degrees about x and then turned about y. As 315 equals -45,
    // they stand 90 degrees apart, one on each side. A light that could not be created is skipped.
    const double turns[2] = {45.0, 315.0};
    for (double turn : turns)
        if (C3DObject* light = CreateSystemLight(false)) {
            light->RotateAboutAxis(-30.0, CVector(1, 0, 0));
            light->RotateAboutAxis(turn, CVector(0, 1, 0));
        }
}

void CSceneObject::ReleaseEnvironment() {
    if (environment) {
        // The member is cleared before Release, so code that the release sets off finds no
        // environment instead of one being destroyed.
        CEnvironment* old = environment;
        environment = nullptr;
        old->Release();
    }
}

CSceneObject::~CSceneObject() {
    // Tear-down must leave no undo records that refer to this scene.
    KTUndoSuppressor suppress;
    // Objects outside the tree that something else still holds must not point at a scene that is gone.
    EachObject(viewCameras, [](C3DObject* camera) { camera->SetParent(nullptr); });
    EachObject(systemLights, [](C3DObject* light) { light->SetParent(nullptr); });
    RemoveAllViewCameras();
    RemoveAllSystemLights();
    ReleaseEnvironment();
    RemoveAllChildren(false);
    materials->GetList().RemoveAllAndFree(false);
    materials->Release();
    cloneSources->RemoveAll();
    cloneSources->Release();
    // Comes after RemoveAllSystemLights and before the list's Release: the list can outlive the
    // scene if something else holds it, and must not call a listener that is gone.
    systemLights->RemoveChangeListener(this);
    cameras->Release();
    lights->Release();
    viewCameras->Release();
    systemLights->Release();
}

// --- Undo

void CSceneObject::FreeUndoRecord(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // Colour records carry five numbers and no object, so there is nothing to give back.
    // Environment records do hold an object and go to the base.
    if (code == changeBackgroundColor || code == changeAmbientColor)
        return;
    C3DObject::FreeUndoRecord(record);
}

void CSceneObject::ApplySceneRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeEnvironment:
        SetEnvironment(static_cast<CEnvironment*>(record->GetObject()));
        break;
    case changeBackgroundColor:
    case changeAmbientColor: {
        // The five floats are read in the order of the CColor constructor, so whatever writes
        // these records must keep that order.
        const CColor color(record->GetFloat(0), record->GetFloat(1), record->GetFloat(2), record->GetFloat(3),
                           record->GetFloat(4));
        if (record->GetChangeCode() == changeBackgroundColor)
            SetBackgroundColor(color);
        else
            SetAmbientColor(color);
        break;
    }
    }
}

void CSceneObject::ApplyUndo(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // The range test relies on the environment and the two colour codes being consecutive. A new
    // code placed between them would land in ApplySceneRecord, which ignores codes it has no case
    // for, and would not reach the base.
    if (code >= changeEnvironment && code <= changeAmbientColor)
        ApplySceneRecord(record);
    else
        C3DObject::ApplyUndo(record);
}

void CSceneObject::ApplyRedo(KTUndoData* record) {
    const int code = record->GetChangeCode();
    if (code >= changeEnvironment && code <= changeAmbientColor)
        ApplySceneRecord(record);
    else
        C3DObject::ApplyRedo(record);
}

void CSceneObject::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    // Only undo and redo turn a change of this list into a changeSystemLights notification here.
    // The base handler gets the message in either case.
    if (sender == systemLights && (UndoManager::IsUndoing() || UndoManager::IsRedoing()))
        NotifyChange(changeSystemLights, data);
    C3DObject::OnChange(sender, changeCode, data);
}

// --- Modes, marks, time and animation

void CSceneObject::ClearAnimateMode() {
    C3DObject::ClearAnimateMode();
    // The system lights, view cameras and materials are held in lists of the scene, so they are
    // visited here in addition to the base call.
    EachObject(systemLights, [](C3DObject* light) { light->ClearAnimateMode(); });
    EachObject(viewCameras, [](C3DObject* camera) {
        if (HasUserFlag(camera))
            camera->ClearAnimateMode();
    });
    EachMaterial(materials, [](CMaterial* material) { material->ClearAnimateMode(); });
}

void CSceneObject::SetAnimateMode() {
    C3DObject::SetAnimateMode();
    EachObject(systemLights, [](C3DObject* light) { light->SetAnimateMode(); });
    EachObject(viewCameras, [](C3DObject* camera) {
        if (HasUserFlag(camera))
            camera->SetAnimateMode();
    });
    EachMaterial(materials, [](CMaterial* material) { material->SetAnimateMode(); });
}

void CSceneObject::ClearMarked() {
    C3DObject::ClearMarked();
    EachObject(systemLights, [](C3DObject* light) { light->ClearMarked(); });
    // Clearing goes through the registered lights and cameras as well, while SetMarked adds only
    // the system lights to what the base does.
    EachObject(lights, [](C3DObject* light) { light->ClearMarked(); });
    EachObject(cameras, [](C3DObject* camera) { camera->ClearMarked(); });
}

void CSceneObject::SetMarked() {
    C3DObject::SetMarked();
    EachObject(systemLights, [](C3DObject* light) { light->SetMarked(); });
}

void CSceneObject::ClearAnimation(bool withChildren) {
    EachObject(cameras, [withChildren](C3DObject* camera) { camera->ClearAnimation(withChildren); });
    EachObject(systemLights, [withChildren](C3DObject* light) { light->ClearAnimation(withChildren); });
    EachObject(lights, [withChildren](C3DObject* light) { light->ClearAnimation(withChildren); });
    C3DObject::ClearAnimation(withChildren);
}

double CSceneObject::GetAnimationEndTime() const {
    // The latest end wins and 0 is the floor: with a view camera ending at 4, a system light at 7
    // and the base at 5, the result is 7. View cameras count here with or without the user flag.
    double end = 0.0;
    EachObject(viewCameras,
               [&end](C3DObject* camera) { end = std::max(end, camera->GetAnimationEndTime()); });
    EachObject(systemLights, [&end](C3DObject* light) { end = std::max(end, light->GetAnimationEndTime()); });
    return std::max(end, C3DObject::GetAnimationEndTime());
}

bool CSceneObject::HasAnimation() const {
    bool animated = false;
    // Once one object is found animated, the short circuit keeps the rest from being asked,
    // although the loops still run to their ends.
    auto test = [&animated](const CAnimatedObject* object) { animated = animated || object->HasAnimation(); };
    EachObject(cameras, test);
    EachMaterial(materials, test);
    EachObject(systemLights, test);
    EachObject(lights, test);
    if (!animated && environment)
        animated = environment->HasAnimation();
    return animated || C3DObject::HasAnimation();
}

void CSceneObject::ScaleKeyTimes(double factor) {
    EachObject(systemLights, [factor](C3DObject* light) { light->ScaleKeyTimes(factor); });
    // Copied scenes share their materials with the source, so scaling here changes the key times
    // that the other scene sees too.
    EachMaterial(materials, [factor](CMaterial* material) { material->ScaleKeyTimes(factor); });
    if (environment)
        environment->ScaleKeyTimes(factor);
    C3DObject::ScaleKeyTimes(factor);
}

void CSceneObject::SetTime(double t) {
    EachObject(systemLights, [t](C3DObject* light) { light->SetTime(t); });
    EachObject(viewCameras, [t](C3DObject* camera) {
        if (HasUserFlag(camera))
            camera->SetTime(t);
    });
    EachMaterial(materials, [t](CMaterial* material) { material->SetTime(t); });
    if (environment)
        environment->SetTime(t);
    C3DObject::SetTime(t);
    // Must stay last: the new time can move objects, and bounds taken earlier would be out of
    // date. It also places the system lights again.
    UpdateBounds();
}

void CSceneObject::UpdateChangeState(double t, uint32_t word) {
    C3DObject::UpdateChangeState(t, word);
    ClearFlagBits(kChangeBeginning | kChangeEnding);
    // Read after the two change bits are cleared, so the cameras and lights below get a word
    // without them. The lambda keeps this value, not a live view of the flags.
    const uint32_t own = GetFlags();
    auto pass = [t, own](C3DObject* object) { object->UpdateChangeState(t, own); };
    EachObject(cameras, pass);
    EachObject(viewCameras, [&pass](C3DObject* camera) {
        // View cameras are told only when their transform is in path mode; the other three lists
        // are passed on in full.
        if (camera->GetTransform()->IsPathMode())
            pass(camera);
    });
    EachObject(systemLights, pass);
    EachObject(lights, pass);
}

int CSceneObject::UpdateBounds() {
    // When the base reports 0, the system lights are left where they are.
    if (!C3DObject::UpdateBounds())
        return 0;
    PlaceSystemLights();
    return 1;
}

bool CSceneObject::UnionChildrenSpheres() {
    const bool withLights = (sceneFlags & kLightsInBounds) != 0;
    CBoundingSphere running;
    // UpdateBounds has to stay the first operand of the test: || stops at the first true one, so
    // behind IsCamera it would no longer run for cameras. With kLightsInBounds off, a light
    // updates itself but does not enlarge the scene.
    EachObject(GetChildren(), [&](C3DObject* child) {
        // Every child keeps its own bounds current, also those left out here.
        if (!child->UpdateBounds() || child->IsCamera() || (child->IsLight() && !withLights))
            return;
        const KTObjectBounds& b = child->GetBounds();
        running.Union(b.sphere);
        // The running sphere covers the children taken so far, and the box grows by this child's
        // corners. While the sphere is not valid, the scene's bounds are left alone.
        if (running.IsValid())
            GetBounds().ExtendBy(b.box.GetMin(), b.box.GetMax(), running);
    });
    // View cameras get current bounds of their own but never widen those of the scene.
    EachObject(viewCameras, [](C3DObject* camera) { camera->UpdateBounds(); });
    return true;
}

void CSceneObject::PlaceSystemLights() {
    EachObject(systemLights, [](C3DObject* object) {
        // This test guards the cast below; other kinds of object in the list are skipped.
        if (!object->IsKindOf(KT_RUNTIME_CLASS(CLightObject)))
            return;
        auto* light = static_cast<CLightObject*>(object);
        // The hint may name an object from before the change, so it is dropped before the light is
        // placed again.
        light->GetShadowHint().object = nullptr;
        light->PlaceDirectional(nullptr);
    });
}

// The same string id from which the default constructor takes the scene's name and description.
uint32_t CSceneObject::GetDefaultNameId() const {
    return kDefaultNameId;
}

CMaterialList* CSceneObject::GetSceneMaterialList() {
    // Handed out without an added reference: the scene still owns the list and releases it in its
    // destructor.
    return materials;
}
