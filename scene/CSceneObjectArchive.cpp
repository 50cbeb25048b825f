// The scene's archive record: version 6 written, versions 1-6 read, and the repairs after reading.

#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTUndoMapStringToUndoObject.h"
#include "foundation/UndoManager.h"
#include "materials/CEnvironment.h"
#include "scene/C3DObjectInternal.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CSceneObjectInternal.h"
#include "scene/KTCloneObject.h"

using namespace sceneobject;

namespace {

constexpr int32_t kOldFileTraceDepth = 20;

std::vector<C3DObject*> Members(const C3DObjectList* list) {
    std::vector<C3DObject*> members;
    c3dobject::EachChild(list, [&members](C3DObject* object) { members.push_back(object); });
    return members;
}

// Reads a stored list of scene-level objects, each of the kind the test accepts. Every element must be
// an object this read creates: a reference to one read before would give it two places (and two
// parents). Null elements are skipped.
void ReadObjectList(KTArchive& ar, C3DObjectList* list, const KTRuntimeClass* cls,
                    bool (*isKind)(const KTObject*)) {
    const uint32_t count = ar.ReadCount();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t before = ar.GetEntryCount();
        KTObject* object = ar.ReadObject(cls);
        if (!object)
            continue;
        if (ar.GetEntryCount() == before)
            ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
        if (!isKind(object)) {
            ar.DiscardLoadedObject(object);
            ThrowArchiveException(KTArchiveException::badClass, ar.m_strFileName);
        }
        list->AddTail(static_cast<C3DObject*>(object));
    }
}

// Moves an object of a scene list into the tree.
void MoveIntoTree(CSceneObject* scene, C3DObjectList* list, C3DObject* object) {
    c3dobject::Hold hold(object);
    if (const KTPosition pos = list->Find(object))
        list->RemoveAt(pos);
    object->SetParent(nullptr);
    scene->AddChild(object);
}

} // namespace

void CSceneObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        const double now = GetTime();
        SetTime(0.0);
        try {
            StoreRecord(ar);
        } catch (...) {
            SetTime(now);
            throw;
        }
        SetTime(now);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    switch (version) {
    case 1:
    case 2:
        LoadVersion1Or2(ar, version);
        break;
    case 3:
        LoadVersion3(ar);
        break;
    case 4:
    case 5:
    case 6:
        LoadVersion4To6(ar, version);
        break;
    default:
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    }
    bool cameraFound = false;
    bool lightFound = false;
    RegisterCamerasAndLights(this, cameraFound, lightFound);
}

void CSceneObject::StoreRecord(KTArchive& ar) {
    ar.WriteDWord(kArchiveVersion);
    materials->RemoveUnreferenced();
    materials->Serialize(ar);
    {
        // A clone whose source was never registered would be stored without it.
        KTUndoSuppressor suppress;
        KTCloneObject::RegisterUnkeyedSources(this, this);
    }
    PurgeUnusedCloneSources();
    cloneSources->Serialize(ar);
    C3DObject::Serialize(ar);
    ar.WriteDouble(traceThreshold);
    backgroundColor.Serialize(ar);
    ar.WriteObject(environment);
    ambientColor.Serialize(ar);
    ar.WriteDWord(uint32_t(maximumTraceDepth));
    ar.WriteDWord(sceneFlags);
    viewCameras->Serialize(ar);
    systemLights->Serialize(ar);
}

void CSceneObject::LoadObjectPart(KTArchive& ar) {
    C3DObject::Serialize(ar);
    KTString name;
    name.LoadString(kDefaultNameId);
    SetDescription(name);
    SetName(name);
}

void CSceneObject::LoadMaterials(KTArchive& ar) {
    materials->Serialize(ar);
}

void CSceneObject::LoadEnvironment(KTArchive& ar) {
    if (CEnvironment* read = CEnvironment::ReadFromArchive(ar)) {
        read->AddRef();
        ReleaseEnvironment();
        environment = read;
    }
}

void CSceneObject::LoadVersion4To6(KTArchive& ar, uint32_t version) {
    ReleaseEnvironment();
    LoadMaterials(ar);
    if (version == 6)
        cloneSources->Serialize(ar);
    RemoveAllSystemLights();
    LoadObjectPart(ar);
    if (version == 6) {
        ResolveCloneSources(this);
        PurgeUnusedCloneSources();
    }
    RelinkMaterialsToScene();
    traceThreshold = ar.ReadDouble();
    backgroundColor.Serialize(ar);
    LoadEnvironment(ar);
    ambientColor.Serialize(ar);
    maximumTraceDepth = int32_t(ar.ReadDWord());
    sceneFlags = ar.ReadDWord();
    LoadViewCameras(ar);
    LoadSystemLights(ar);
    if (version == 4) {
        UpgradeViewCameras();
        UpgradeSystemLights();
        sceneFlags |= kBackgroundChanged | kMissingMaterialPreviews;
    }
    sceneFlags |= kBackgroundChanged;
    traceThreshold = kDefaultTraceThreshold;
    // Only once the whole record is read: the archive's table still names the materials and their keys.
    PurgeUnusedMaterials();
}

void CSceneObject::LoadVersion1Or2(KTArchive& ar, uint32_t version) {
    LoadMaterials(ar);
    LoadObjectPart(ar);
    RelinkMaterialsToScene();
    traceThreshold = ar.ReadDouble();
    if (version == 1) {
        // An object of the first files that nothing uses: one this read created goes back to the archive.
        const uint32_t before = ar.GetEntryCount();
        KTObject* dropped = ar.ReadObject(nullptr);
        if (dropped && ar.GetEntryCount() > before)
            ar.DiscardLoadedObject(dropped);
    }
    backgroundColor.Serialize(ar);
    backgroundColor.m_transparency = 1.0f;
    ambientColor.Serialize(ar);
    ar.ReadDWord(); // the stored trace depth is not used
    sceneFlags = ar.ReadDWord();
    maximumTraceDepth = kOldFileTraceDepth;
    LoadViewCameras(ar);
    LoadSystemLights(ar);
    UpgradeViewCameras();
    UpgradeSystemLights();
    sceneFlags |= kBackgroundChanged | kMissingMaterialPreviews;
    traceThreshold = kDefaultTraceThreshold;
    PurgeUnusedMaterials(); // after the whole record, as above
}

void CSceneObject::LoadVersion3(KTArchive& ar) {
    LoadObjectPart(ar);
    traceThreshold = ar.ReadDouble();
    backgroundColor.Serialize(ar);
    backgroundColor.m_transparency = 1.0f;
    ambientColor.Serialize(ar);
    ar.ReadDWord(); // the stored trace depth is not used
    sceneFlags = ar.ReadDWord();
    maximumTraceDepth = kOldFileTraceDepth;
    LoadViewCameras(ar);
    LoadSystemLights(ar);
    UpgradeViewCameras();
    UpgradeSystemLights();
    sceneFlags |= kBackgroundChanged;
    MergeMaterialsIntoScene();
    sceneFlags |= kMissingMaterialPreviews;
    PurgeUnusedMaterials();
    traceThreshold = kDefaultTraceThreshold;
}

// View cameras are read typed; a stored user camera (camera flag 0x10) goes into the tree.
void CSceneObject::LoadViewCameras(KTArchive& ar) {
    RemoveAllViewCameras();
    ReadObjectList(ar, viewCameras, KT_RUNTIME_CLASS(CCameraObject), &IsCameraObject);
    for (C3DObject* camera : Members(viewCameras)) {
        if (GetCameraFlags(camera) & kUserCamera)
            MoveIntoTree(this, viewCameras, camera);
        else
            camera->SetParent(this);
    }
}

// System lights are read typed.
void CSceneObject::LoadSystemLights(KTArchive& ar) {
    RemoveAllSystemLights();
    ReadObjectList(ar, systemLights, KT_RUNTIME_CLASS(CLightObject), &IsLightObject);
    // The light's reader marks every light a user object; system lights are not (as made).
    for (C3DObject* light : Members(systemLights)) {
        light->ClearObjectFlagBits(kUserObject);
        light->SetObjectFlagBits(kHasContent);
        light->SetParent(this);
    }
}

void CSceneObject::UpgradeViewCameras() {
    for (C3DObject* camera : Members(viewCameras)) {
        const uint32_t flags = GetCameraFlags(camera);
        if ((camera->GetObjectFlags() & kUserObject) && (flags & kUserCamera)) {
            camera->SetObjectFlagBits(kUserObject | kHasContent);
            MoveIntoTree(this, viewCameras, camera);
        } else if (flags & kFreeCamera) {
            camera->SetPosition(
                camera->GetTransform()->GetRotationMatrix().TransformPoint(CVector(0, 0, -5)));
            camera->GetTransform()->RelabelRotationList();
            camera->SetRoll(0.0);
            SetCameraFlags(camera, GetCameraFlags(camera) & ~kFreeCamera);
        }
    }
}

void CSceneObject::UpgradeSystemLights() {
    for (C3DObject* light : Members(systemLights)) {
        if (GetLightFlags(light) & kDirectionalLight)
            continue;
        light->SetObjectFlagBits(kUserObject | kHasContent);
        SetLightFlags(light, GetLightFlags(light) | kSceneLight);
        MoveIntoTree(this, systemLights, light);
    }
}
