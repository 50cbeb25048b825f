#pragma once
// CPreviewSceneRenderer: renders the small square thumbnails of materials, environments and presets
// from a private scene: a view camera, the preview objects that receive the material under preview, a
// checker floor and a sky. Kinds: 1 the material scene (or, with environment only, the bare scene for
// environments), 2 the logo scene of animation presets, 3 the sphere scene of lighting presets, 4 the
// bare scene of model presets (object and camera supplied later).
//
// Threads: the preview renderers are process-wide and unlocked; one thread renders with a given
// renderer at a time.

#include <memory>

#include "render/CDrawingParameters.h"
#include "scene/CNamedObjectList.h"

class C3DObject;
class CCameraObject;
class CColorMap;
class CEnvironment;
class CGLDrawingDIB;
class CMaterial;
class CMaterialList;
class CSceneObject;
class CTransform;
class KTMemoryDIB;

// The program-wide thumbnail size, 60 x 60.
int GetPreviewWidth();
int GetPreviewHeight();
void GetPreviewImageSize(int size[2]);

class CPreviewSceneRenderer {
public:
    // Progress of a ray-traced frame, the camera's row callback: (parameters, percent done, first column,
    // last column, row, end row); a non-zero answer cancels the frame. The parameters carry the target.
    using ProgressCallback = int (*)(CDrawingParameters* parameters, int percent, int firstColumn,
                                     int lastColumn, int row, int endRow);

    // Nothing built: every render answers 0 or null.
    CPreviewSceneRenderer();
    // Builds the scene of the kind, with recording suppressed.
    CPreviewSceneRenderer(int kind, int environmentOnly);
    CPreviewSceneRenderer(const CPreviewSceneRenderer&) = delete;
    CPreviewSceneRenderer& operator=(const CPreviewSceneRenderer&) = delete;
    ~CPreviewSceneRenderer();

    void Clear();
    void Build(int kind, bool environmentOnly);

    // Ray-traced frame into the image, rays that miss taking the environment's colour; 1 when finished,
    // 0 without camera or image or when cancelled.
    int RenderFrame(void* progressTarget = nullptr, ProgressCallback progress = nullptr);
    // The image of the last ray-traced frame.
    KTMemoryDIB* GetOutputImage() const { return image.get(); }
    // OpenGL frame over the checkerboard, drawn at twice the thumbnail size and scaled to it: a new bitmap
    // the caller owns; null without camera or drawing surface.
    KTMemoryDIB* RenderOpenGLThumbnail();

    // Every preview object gets the material on surface 0.
    void ApplyMaterial(CMaterial* material);
    void SetEnvironment(CEnvironment* environment);
    void SetEnvironmentColorMap(CColorMap* map);
    int SetTime(double t);
    // A given camera transform goes to the camera, a given object transform to every preview object.
    int SetTransforms(const CTransform* objectTransform, const CTransform* cameraTransform);
    // The list's lights themselves become the scene's system lights.
    void SetLights(const C3DObjectList* lights);
    // Gives the system lights back parentless; the emptied list, null without a scene.
    C3DObjectList* ReleaseLights();
    void SetPreviewObject(C3DObject* object, CMaterialList* materials, CCameraObject* camera);
    void RemovePreviewObject();

    int GetKind() const { return kind; }
    bool IsEnvironmentOnly() const { return environmentOnly; }
    CCameraObject* GetCamera() const { return camera; }
    CSceneObject* GetScene() const { return scene; }
    CMaterial* GetCheckerMaterial() const { return checkerMaterial; }
    CEnvironment* GetPreviewSky() const { return environment; }
    const C3DObjectList& GetPreviewObjects() const { return previewObjects; }
    CDrawingParameters& GetDrawingParameters() { return parameters; }

private:
    void BuildScene(bool keepLights);
    void BuildCheckerMaterial();
    void BuildSecondMaterial();
    void BuildPreviewSky();
    void LoadMaterialScene();
    void LoadLogoScene();
    void BuildSphereScene();
    // The built-in material scene when no scene file is beside the program.
    void BuildMaterialScene();
    // An undo-managed object named, regenerated, moved and added to the scene.
    void Place(C3DObject* object, const char* name, const CVector& offset);

    CCameraObject* camera = nullptr; // not counted
    CMaterial* checkerMaterial = nullptr;
    CMaterial* secondMaterial = nullptr;
    std::unique_ptr<CGLDrawingDIB> surface;
    std::unique_ptr<KTMemoryDIB> image;
    C3DObjectList previewObjects{10};
    C3DObject* shownObject = nullptr; // not counted
    CDrawingParameters parameters;
    int kind = 0;
    CSceneObject* scene = nullptr;
    CEnvironment* environment = nullptr;
    bool environmentOnly = false;
};
