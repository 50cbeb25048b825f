// The preview scene renderer: the private scenes of the thumbnail kinds and the operations the preview
// objects drive them with.

#include "scene/CPreviewSceneRenderer.h"

#include "foundation/UndoManager.h"
#include "geometry/CConeObject.h"
#include "geometry/CExtrusionObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CSphereObject.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "materials/CUniqueID.h"
#include "materials/patterns/CMapObject.h"
#include "materials/patterns/CModulator.h"
#include "materials/patterns/CTransformModulator.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "movie/KTMemoryDIB.h"
#include "platform/ProgramFolder.h"
#include "render/CGLDrawingDIB.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"

namespace {

constexpr int kPreviewWidth = 60;
constexpr int kPreviewHeight = 60;
// OpenGL thumbnails are drawn at twice the size and scaled down.
constexpr int kSurfaceWidth = 2 * kPreviewWidth;
constexpr int kSurfaceHeight = 2 * kPreviewHeight;

// Takes the pointer by reference and leaves it null, so a second release through the same member
// does nothing. The object itself goes only when no one else, such as the scene, still holds a
// reference.
template <class T> void ReleaseHeld(T*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

// The caller receives one counted reference and must give it back: Clear does so for the member
// materials, and the scene builders do so for their temporary ones.
CMaterial* NewHeldMaterial() {
    auto* material = new CMaterial;
    material->EnableUndo();
    material->AddRef();
    return material;
}

CColor Grey(float level) {
    return CColor(level, level, level);
}

// A colour stop of a map: a plain colour map at the position (maps are what stops are stored as).
void AddStop(CColorMap& map, float position, const CColor& colour) {
    auto* stop = new CColorMap;
    stop->baseColor = colour;
    stop->SetPosition(position);
    map.AddStop(stop);
}

// Only omega differs between the two cloud layers (0.7 and 0.707); the other settings are shared.
CNoiseModulator* NewNoise(float omega) {
    auto* noise = new CNoiseModulator;
    noise->scale = CVector(0.65, 0.65, 0.65);
    noise->octaves = 6;
    noise->lambda = 2.0f;
    noise->omega = omega;
    return noise;
}

// Scales then a translation applied in turn to a pattern's placement.
void PlacePattern(CPattern& pattern, const CVector& firstScale, const CVector& secondScale,
                  const CVector& translation) {
    // An existing placement is reused and changed further, so calling this twice on one pattern
    // accumulates. For the wrinkles, (6, 1, 6) followed by 0.75 on each axis gives a scale of
    // (4.5, 0.75, 4.5).
    CTransformModulator* placement = pattern.GetModulators().GetTransformModulator();
    if (!placement) {
        placement = new CTransformModulator;
        pattern.GetModulators().AddTransformModulator(placement);
    }
    CTransform& t = placement->GetTransform();
    t.MultiplyScale(firstScale);
    t.MultiplyScale(secondScale);
    t.OffsetPathPosition(translation);
}

} // namespace

int GetPreviewWidth() {
    return kPreviewWidth;
}

int GetPreviewHeight() {
    return kPreviewHeight;
}

void GetPreviewImageSize(int size[2]) {
    size[0] = kPreviewWidth;
    size[1] = kPreviewHeight;
}

CPreviewSceneRenderer::CPreviewSceneRenderer() = default;

CPreviewSceneRenderer::CPreviewSceneRenderer(int kindValue, int environmentOnlyValue) {
    // The suppressor lives until the constructor returns and so covers the whole build, in which
    // objects are switched to undo recording. Build sets up none itself, so a direct caller has to
    // provide one if recording is unwanted.
    KTUndoSuppressor suppress;
    Build(kindValue, environmentOnlyValue != 0);
}

CPreviewSceneRenderer::~CPreviewSceneRenderer() {
    KTUndoSuppressor suppress;
    Clear();
}

// Borrowed pointers go before what they point to: the object list and the camera before the scene,
// the targets in the parameters before the bitmap and the surface. The list is emptied without
// freeing its objects. Every step accepts null, so this also works on a renderer that was never
// built.
void CPreviewSceneRenderer::Clear() {
    previewObjects.RemoveAllAndFree(false);
    shownObject = nullptr;
    camera = nullptr;
    parameters.glTarget = nullptr;
    parameters.targetBitmap = nullptr;
    ReleaseHeld(scene);
    image.reset();
    surface.reset();
    ReleaseHeld(checkerMaterial);
    ReleaseHeld(secondMaterial);
    ReleaseHeld(environment);
}

// Starts from Clear, so a renderer can be rebuilt for another kind. The materials and the sky come
// before the scene because BuildScene installs the sky and the built-in material scene puts the
// checker material on its floor.
void CPreviewSceneRenderer::Build(int kindValue, bool environmentOnlyValue) {
    Clear();
    kind = kindValue;
    environmentOnly = environmentOnlyValue;
    BuildCheckerMaterial();
    BuildSecondMaterial();
    BuildPreviewSky();
    // With this flag the kind is stored but has no influence on the scene, and no preview objects
    // are added.
    if (environmentOnly) {
        BuildScene(false);
        return;
    }
    switch (kind) {
    case 2:
        BuildScene(false);
        LoadLogoScene();
        break;
    case 3:
        BuildScene(false);
        BuildSphereScene();
        break;
    case 4:
        BuildScene(true);
        // The scene's own view camera is dropped from use here. Until SetPreviewObject supplies
        // another one, both render methods return without drawing.
        camera = nullptr;
        break;
    default:
        BuildScene(false);
        LoadMaterialScene();
        break;
    }
}

// Expects Clear to have run and the environment to exist, since the members are overwritten
// without being released. The scene is held by one reference, while the camera is only borrowed
// from it.
void CPreviewSceneRenderer::BuildScene(bool keepLights) {
    scene = new CSceneObject;
    scene->EnableUndo();
    scene->AddRef();
    camera = scene->CreateViewCamera(KTString());
    image = std::make_unique<KTMemoryDIB>();
    image->Create(kPreviewWidth, kPreviewHeight, 24);
    // The drawing surface and its GL context wait for the first OpenGL thumbnail.
    parameters.glTarget = nullptr;
    if (camera) {
        // Children and content are forced on and the grid off, whatever the camera's view options
        // say. The render methods later replace only the low eight bits of these flags.
        parameters.drawFlags = (camera->GetViewOptions() | kDrawChildren | kDrawContent) & ~kDrawGrid;
        camera->SetupProjection(&parameters, kSurfaceWidth, kSurfaceHeight, false);
        camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kAdaptiveAntialias);
        camera->antialiasLevel = 2;
    }
    scene->SetAmbientColor(CColor(0.5f, 0.5f, 0.5f));
    scene->SetBackgroundColor(CColor(0.0f, 0.0f, 0.0f));
    scene->SetEnvironment(environment);
    // Without keepLights the system lights of the new scene give way to a single white light far
    // out at (1000, 1000, 1000), so thumbnails of one kind are lit alike.
    if (!keepLights) {
        scene->RemoveAllSystemLights();
        if (CLightObject* light = scene->AddNewLight(false, false, true)) {
            light->SetOn(true);
            light->ResetTransform();
            light->OffsetPathPosition(CVector(1000, 1000, 1000));
            light->SetColor(CColor(1.0f, 1.0f, 1.0f));
        }
    }
    scene->SetMaximumTraceDepth(20);
}

void CPreviewSceneRenderer::BuildCheckerMaterial() {
    checkerMaterial = NewHeldMaterial();
    // The finish is edited as a local copy and takes effect only when SetFinishAtTime hands it
    // back; changing the copy after that call would not reach the material.
    CFinish finish = checkerMaterial->finish;
    finish.ambient = CRGBColor(0.0f, 0.0f, 0.0f);
    finish.diffuse = 0.8f;
    finish.flags |= 0x1;
    CColorMap map;
    map.SetPattern(new CCheckerPattern);
    AddStop(map, 0.0f, Grey(0.8f));
    AddStop(map, 1.0f, Grey(0.4f));
    map.baseColor = CColor(1.0f, 0.0f, 0.0f);
    finish.SetColorMap(map);
    checkerMaterial->SetFinishAtTime(finish, nullptr);
    checkerMaterial->SetTime(0.0);
}

void CPreviewSceneRenderer::BuildSecondMaterial() {
    secondMaterial = NewHeldMaterial();
    CFinish finish = secondMaterial->finish;
    finish.ambient = CRGBColor(0.25f, 0.25f, 0.25f);
    finish.diffuse = 0.8f;
    finish.phong = 1.0f;
    finish.phongSize = 30.0f;
    CColorMap map;
    map.baseColor = CColor(0.0f, 0.5f, 0.5f);
    finish.SetColorMap(map);
    secondMaterial->SetFinishAtTime(finish, nullptr);
    secondMaterial->SetTime(0.0);
}

void CPreviewSceneRenderer::BuildPreviewSky() {
    // The sky is a map of maps. A gradient along y chooses between three stops, the plain horizon
    // at 0.01 and the cloud layers at 0.25 and 0.6, and each cloud layer has a pattern and colour
    // stops of its own.
    auto* cloudsA = new CColorMap;
    cloudsA->SetPosition(0.25f);
    auto* wrinkles = new CWrinklePattern;
    cloudsA->SetPattern(wrinkles);
    AddStop(*cloudsA, 0.0f, Grey(0.85f));
    AddStop(*cloudsA, 0.1f, Grey(0.75f));
    // A position given twice ends one colour segment and starts the next. Here both copies have
    // the same colour, so there is no jump: the grey runs from 0.85 to 0.75 up to 0.1, then fades
    // to blue at 0.5 and stays blue.
    AddStop(*cloudsA, 0.1f, Grey(0.75f));
    AddStop(*cloudsA, 0.5f, CColor(0.258f, 0.258f, 0.435f));
    AddStop(*cloudsA, 0.5f, CColor(0.258f, 0.258f, 0.435f));
    // The last stop lies just above 1, so a pattern value of exactly 1.0 still falls between two
    // stops.
    AddStop(*cloudsA, 1.001f, CColor(0.258f, 0.258f, 0.435f));

    auto* cloudsB = new CColorMap;
    cloudsB->SetPosition(0.6f);
    auto* smooth = new CSmoothRandomPattern;
    cloudsB->SetPattern(smooth);
    AddStop(*cloudsB, 0.0f, Grey(0.85f));
    AddStop(*cloudsB, 0.1f, CColor(0.55f, 0.6f, 0.65f));
    AddStop(*cloudsB, 0.1f, CColor(0.55f, 0.6f, 0.65f));
    AddStop(*cloudsB, 0.5f, CColor(0.184f, 0.184f, 0.309f));
    AddStop(*cloudsB, 0.5f, CColor(0.184f, 0.184f, 0.309f));
    AddStop(*cloudsB, 1.001f, CColor(0.1f, 0.1f, 0.2f));

    // The patterns already belong to their colour maps; the local pointers are still used here to
    // add noise and placement before the maps go into the sky.
    wrinkles->GetModulators().AddNoiseModulator(NewNoise(0.7f));
    PlacePattern(*wrinkles, CVector(6, 1, 6), CVector(0.75, 0.75, 0.75), CVector(0, 0, 5));
    smooth->GetModulators().AddNoiseModulator(NewNoise(0.707f));
    PlacePattern(*smooth, CVector(6, 4, 6), CVector(0.75, 0.45, 0.75), CVector(0, 0, 10));

    auto* horizon = new CColorMap;
    horizon->SetPosition(0.01f);
    horizon->baseColor = CColor(0.847f, 0.749f, 0.847f);

    CColorMap sky;
    auto* gradient = new CGradientPattern;
    gradient->axis = CVector(0, 1, 0);
    sky.SetPattern(gradient);
    sky.AddStop(horizon);
    sky.AddStop(cloudsA);
    sky.AddStop(cloudsB);

    // The renderer keeps its own reference besides the scene's use of the sky, because
    // SetEnvironment falls back to this object when it is given null.
    environment = new CEnvironment;
    environment->EnableUndo();
    environment->AddRef();
    environment->SetColorMap(&sky, nullptr);
}

// Needs a scene, and the object's dimensions must be set beforehand because Regenerate runs here.
// The offset is added to the object's present position, and any rotation made earlier is kept.
void CPreviewSceneRenderer::Place(C3DObject* object, const char* name, const CVector& offset) {
    object->EnableUndo();
    object->SetDescription(name);
    object->SetName(name);
    object->Regenerate();
    object->OffsetPathPosition(offset);
    scene->AddChild(object);
}

// Runs after BuildScene, whose scene either receives the file's content or, when loading fails, is
// filled with the built-in objects.
void CPreviewSceneRenderer::LoadMaterialScene() {
    const KTString path = KTString(platform::ProgramFolder().string().c_str()) + "/MaterialScene.q3s";
    if (scene->LoadFromFile(path)) {
        previewObjects.RemoveAllAndFree(false);
        // Only child 1 of a loaded scene receives the previewed material, whereas the built-in
        // scene registers three objects. If there is no such child, the list stays empty and
        // ApplyMaterial changes nothing.
        if (C3DObject* object = scene->GetChildAt(1))
            previewObjects.AddTail(object);
        // The pointer from BuildScene is replaced by the loaded scene's camera, which therefore
        // needs the projection and antialiasing set again. If the file has no such camera, the
        // renders answer 0 or null.
        camera = static_cast<CCameraObject*>(scene->GetViewCamera(1));
        if (camera) {
            camera->UpdateBounds();
            camera->SetupProjection(&parameters, kSurfaceWidth, kSurfaceHeight, false);
            camera->SetCameraFlags(camera->GetCameraFlags() | CCameraObject::kAdaptiveAntialias);
            camera->antialiasLevel = 2;
        }
        return;
    }
    BuildMaterialScene();
}

void CPreviewSceneRenderer::BuildMaterialScene() {
    if (camera) {
        // The camera is turned at the origin and moved to its final place afterwards. From z =
        // -0.7 it faces the objects, which stand between z = -3.2 and z = -6.
        camera->SetPathPosition(CVector(0, 0, 0));
        camera->SetEulerRotation(CVector(-20, 0, 0));
        camera->SetPathPosition(CVector(-0.45, 1.5, -0.7));
    }
    auto* sphere = new CSphereObject;
    sphere->SetRadius(0.5);
    Place(sphere, "Material Sphere", CVector(-0.85, 0.55, -3.2));
    sphere->AddSurface("Surface", nullptr);
    previewObjects.AddTail(sphere);

    auto* cone = new CConeObject;
    cone->SetRadii(0.25, 0.5);
    cone->SetHeight(1.0);
    Place(cone, "Material Cone", CVector(0.15, 0.5, -3.6));
    cone->AddSurface("Surface", nullptr);
    previewObjects.AddTail(cone);

    auto* plane = new CPlaneObject;
    plane->SetWidth(4.0);
    plane->SetWidthSegments(10);
    plane->SetHeight(3.0);
    plane->SetHeightSegments(10);
    // A plane lies flat until it is turned, as the floor further down does; this quarter turn
    // about x stands it upright behind the sphere and the cone.
    plane->RotateAboutAxis(90.0, CVector(1, 0, 0));
    Place(plane, "Material Plane", CVector(-0.5, 0.5, -6.0));
    previewObjects.AddTail(plane);

    auto* floor = new CPlaneObject;
    floor->SetWidth(10.0);
    floor->SetWidthSegments(10);
    floor->SetHeight(10.0);
    floor->SetHeightSegments(10);
    Place(floor, "Checker Plane", CVector(0, -1.0, -4.0));
    // The floor is not in previewObjects, so ApplyMaterial and SetTransforms leave it alone and it
    // keeps the checker.
    floor->SetSurfaceMaterial(0, checkerMaterial, false, false);
}

void CPreviewSceneRenderer::LoadLogoScene() {
    const KTString path = KTString(platform::ProgramFolder().string().c_str()) + "/ktlogo.q3o";
    CMaterial* temporary = NewHeldMaterial();
    temporary->SetTime(0.0);
    CFinish finish = temporary->finish;
    auto* logo = new C3DObject;
    logo->EnableUndo();
    // This local reference keeps the logo alive through the function. On a failed load, releasing
    // it disposes of the logo, and the scene stays bare with no preview object.
    logo->AddRef();
    if (!logo->LoadFromFile(path)) {
        logo->Release();
        temporary->Release();
        return;
    }
    scene->AddChild(logo);
    // Only the first two children count, and only if they are extrusions. A missing or different
    // child leaves a null entry that the colouring loop skips.
    CExtrusionObject* parts[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        C3DObject* child = logo->GetChildAt(i);
        if (child && child->IsKindOf(KT_RUNTIME_CLASS(CExtrusionObject)))
            parts[i] = static_cast<CExtrusionObject*>(child);
    }
    finish.diffuse = 1.0f;
    finish.phong = 1.0f;
    finish.phongSize = 5.0f;
    finish.flags &= ~0x1u;
    const struct {
        CColor first;
        CColor colour;
    } steps[3] = {{CColor(0, 0, 0), Grey(0.1f)},
                  {CColor(0, 0, 0.7f), CColor(0, 0, 0.7f)},
                  {CColor(0.35f, 0.35f, 0), CColor(0.7f, 0.7f, 0)}};
    // Step 0 puts near-black on surface 0 of the first part, step 1 puts blue on surface 0 of the
    // second, and step 2 puts yellow on surfaces 1 and 2 of both.
    for (int step = 0; step < 3; ++step) {
        finish.ambient =
            CRGBColor(steps[step].first.m_red, steps[step].first.m_green, steps[step].first.m_blue);
        finish.colorMap.baseColor = steps[step].colour;
        temporary->SetFinishAtTime(finish, nullptr);
        temporary->SetTime(0.0);
        // One temporary material serves all three steps. The new id is made after recolouring and
        // before any surface gets the material, so no two steps hand over the same id.
        temporary->id.Generate();
        for (int i = 0; i < 2; ++i) {
            if (!parts[i])
                continue;
            if (step == 2) {
                parts[i]->SetSurfaceMaterial(1, temporary, false, false);
                parts[i]->SetSurfaceMaterial(2, temporary, false, false);
            } else if (step == i) {
                parts[i]->SetSurfaceMaterial(0, temporary, false, false);
            }
        }
    }
    previewObjects.AddTail(logo);
    scene->UpdateBounds();
    if (camera)
        camera->FrameSceneBox(&parameters, 1.0);
    // Moved only after the camera was framed on the scene box, so the shift of 0.8 along z shows
    // in the picture instead of being framed away.
    logo->OffsetPathPosition(CVector(0, 0, 0.8));
    logo->Release();
    temporary->Release();
}

void CPreviewSceneRenderer::BuildSphereScene() {
    auto* sphere = new CSphereObject;
    sphere->SetRadius(1.0);
    // The sphere is not added to previewObjects, so it keeps the grey material given below
    // whatever ApplyMaterial is passed. With radius 1 at z = 1 its front is at z = 2, 2.5 units
    // from the camera at 4.5.
    Place(sphere, "Material Sphere", CVector(0, 0, 1.0));
    sphere->AddSurface("Surface", nullptr);
    if (camera) {
        camera->SetPathPosition(CVector(0, 0, 4.5));
        camera->UpdateBounds();
    }
    // Removes the light that BuildScene added, so that the sphere is lit by what SetLights brings
    // in.
    scene->RemoveAllSystemLights();
    CMaterial* temporary = NewHeldMaterial();
    temporary->SetTime(0.0);
    CFinish finish = temporary->finish;
    finish.diffuse = 1.0f;
    finish.phong = 1.0f;
    finish.phongSize = 5.0f;
    finish.flags &= ~0x1u;
    finish.ambient = CRGBColor(0.1f, 0.1f, 0.1f);
    finish.colorMap.baseColor = Grey(0.5f);
    temporary->SetFinishAtTime(finish, nullptr);
    temporary->SetTime(0.0);
    temporary->id.Generate();
    sphere->SetSurfaceMaterial(0, temporary, false, false);
    temporary->Release();
}

// --- Driving the scene

void CPreviewSceneRenderer::ApplyMaterial(CMaterial* material) {
    if (!material)
        return;
    for (KTPosition pos = previewObjects.GetHeadPosition(); pos;)
        if (auto* object = static_cast<C3DObject*>(previewObjects.GetNext(pos)))
            object->SetSurfaceMaterial(0, material, false, true);
}

void CPreviewSceneRenderer::SetEnvironment(CEnvironment* newEnvironment) {
    // Null means the renderer's own sky, which makes it the way to undo an earlier environment.
    if (scene)
        scene->SetEnvironment(newEnvironment ? newEnvironment : environment);
}

void CPreviewSceneRenderer::SetEnvironmentColorMap(CColorMap* map) {
    // The map goes to whichever environment the scene has at this moment, so SetEnvironment has to
    // come first when both change.
    if (scene && scene->GetEnvironment() && map)
        scene->GetEnvironment()->SetColorMap(map, nullptr);
}

int CPreviewSceneRenderer::SetTime(double t) {
    if (!camera || !scene || !image)
        return 0;
    scene->SetTime(t);
    return 1;
}

int CPreviewSceneRenderer::SetTransforms(const CTransform* objectTransform,
                                         const CTransform* cameraTransform) {
    if (!camera || !scene || !image)
        return 0;
    if (cameraTransform)
        camera->SetTransform(*cameraTransform);
    // Each object gets the same transform in place of its own, including the offset it was given
    // when the scene was built.
    if (objectTransform)
        for (KTPosition pos = previewObjects.GetHeadPosition(); pos;)
            if (auto* object = static_cast<C3DObject*>(previewObjects.GetNext(pos)))
                object->SetTransform(*objectTransform);
    return 1;
}

// A null or empty list keeps the present lights. The list must not be the one ReleaseLights
// returned, because that is the scene's own list and is emptied before this one is read.
void CPreviewSceneRenderer::SetLights(const C3DObjectList* lights) {
    if (!scene || !lights || lights->IsEmpty())
        return;
    ReleaseLights();
    for (KTPosition pos = lights->GetHeadPosition(); pos;) {
        auto* object = static_cast<C3DObject*>(lights->GetNext(pos));
        if (object && object->IsKindOf(KT_RUNTIME_CLASS(CLightObject))) {
            // The lights are borrowed, not cloned: they point to this scene as parent until
            // ReleaseLights detaches them, which should happen before their owner frees them.
            // Other objects in the list are skipped.
            object->SetParent(scene);
            scene->AddToSystemLightList(object);
        }
    }
    scene->UpdateBounds();
}

C3DObjectList* CPreviewSceneRenderer::ReleaseLights() {
    if (!scene)
        return nullptr;
    // This is the scene's own list, so the caller must not delete it. The lights are detached and
    // taken out without being freed.
    C3DObjectList* lights = scene->GetSystemLightList();
    for (KTPosition pos = lights->GetHeadPosition(); pos;)
        if (auto* light = static_cast<C3DObject*>(lights->GetNext(pos)))
            light->SetParent(nullptr);
    lights->RemoveAllAndFree(false);
    return lights;
}

// Object and camera are kept as uncounted pointers, so RemovePreviewObject must run before either
// is destroyed. It must also run before the next object is set, since the earlier one is not taken
// out here.
void CPreviewSceneRenderer::SetPreviewObject(C3DObject* object, CMaterialList* materials,
                                             CCameraObject* newCamera) {
    camera = newCamera;
    shownObject = object;
    if (!scene)
        return;
    // The object joins the scene only when a material list comes with it; its materials are then
    // matched to that list by id.
    if (object && materials) {
        scene->AddChild(object);
        scene->UpdateBounds();
        object->RelinkMaterialsById(materials, false);
    }
    if (newCamera)
        newCamera->SetParent(scene);
}

// The object leaves the scene first, so that materials only it used count as unused in the purge.
// Textures are released only if an OpenGL thumbnail ever created the surface. Afterwards there is
// no camera, and renders return nothing until one is set.
void CPreviewSceneRenderer::RemovePreviewObject() {
    if (scene) {
        if (shownObject)
            scene->RemoveChild(shownObject, 0);
        if (surface)
            scene->ReleaseMaterialTexturesOfContext(&surface->GetContext());
        scene->PurgeUnusedMaterials();
        if (camera)
            camera->SetParent(nullptr);
    }
    shownObject = nullptr;
    camera = nullptr;
}

// --- Rendering

int CPreviewSceneRenderer::RenderFrame(void* progressTarget, ProgressCallback progress) {
    if (!camera || !image || !scene)
        return 0;
    parameters.ResetRenderProgress(kPreviewWidth * kPreviewHeight);
    parameters.progressTarget = progressTarget;
    // The low eight bits hold the drawing mode, which the two render methods swap between them;
    // the higher option bits survive.
    parameters.drawFlags = (parameters.drawFlags & ~0xFFu) | kDrawRaster;
    parameters.extraDrawFlags |= 0x10u;
    parameters.targetBitmap = image.get();
    camera->rowCallback = progress;
    camera->SetupProjection(&parameters, 0, 0, false);
    // These two calls reverse the backdrop setup of RenderOpenGLThumbnail, so both kinds of frame
    // can alternate on one scene.
    scene->ClearSceneFlagBits(CSceneObject::kCheckerBackdrop);
    scene->BeginPreviewBackground();
    return camera->RenderRaster(&parameters);
}

KTMemoryDIB* CPreviewSceneRenderer::RenderOpenGLThumbnail() {
    if (!camera || !scene)
        return nullptr;
    // Made once: a surface whose context could not be made stays without one.
    if (!surface) {
        surface = std::make_unique<CGLDrawingDIB>();
        surface->Create(kSurfaceWidth, kSurfaceHeight, 24);
    }
    if (!surface->GetContext().IsCreated())
        return nullptr;
    scene->EndPreviewBackground();
    scene->SetSceneFlagBits(CSceneObject::kCheckerBackdrop);
    parameters.drawFlags = (parameters.drawFlags & ~0xFFu) | kDrawTextured;
    // The raster bitmap of an earlier RenderFrame is detached so that this frame goes to the
    // OpenGL surface alone.
    parameters.targetBitmap = nullptr;
    parameters.glTarget = surface.get();
    // The surface's size, also for a camera that never had a projection (a model preset's).
    camera->SetupProjection(&parameters, surface->GetDrawWidth(), surface->GetDrawHeight(), false);
    if (!surface->MakeCurrent())
        return nullptr;
    surface->SetupProjection(&parameters);
    camera->DrawScene(&parameters);
    // Ends the use begun by MakeCurrent and does not free the surface, which is still read below
    // and kept for the next thumbnail.
    surface->Release();
    scene->ReleaseMaterialTexturesOfContext(&surface->GetContext());
    return surface->ToMemoryDIB(kPreviewWidth, kPreviewHeight);
}
