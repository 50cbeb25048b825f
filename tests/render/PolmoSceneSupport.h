#pragma once
// Scenes for the vector render driver's tests: a scene root with a camera looking down -z,
// meshes whose every face has its own surface and flat colour, and the movie the frame goes into.

#include <string>
#include <vector>

#include "geometry/CMeshObject.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderer.h"
#include "render/CDrawingParameters.h"
#include "render/KTPolmoRenderDriver.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"
#include "tests/support/PicturePath.h"

namespace polmotest {

// A material of one flat colour (channels 0..1).
inline CMaterial* FlatMaterial(float r, float g, float b) {
    auto* m = new CMaterial;
    m->EnableUndo();
    m->ClearAnimateMode();
    CFinish f = m->finish;
    f.diffuse = 1.0f;
    f.colorMap.baseColor.Set(r, g, b, 0, 0);
    m->SetFinishAtTime(f, nullptr);
    m->SetTime(0.0);
    return m;
}

// A mesh of the given triangles (world corners as listed), triangle i on surface i with colour i.
struct FaceColour {
    float r, g, b;
};

inline CMeshObject* FacetedMesh(const std::vector<CSVector>& points, const std::vector<int>& corners,
                                const std::vector<FaceColour>& colours) {
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    mesh->SetObjectFlagBits(C3DObject::kUserObject);
    for (const CSVector& p : points)
        mesh->AddVertex(p);
    const int n = int(corners.size() / 3);
    for (int t = 0; t < n; ++t) {
        CMaterial* m = FlatMaterial(colours[size_t(t)].r, colours[size_t(t)].g, colours[size_t(t)].b);
        mesh->AddSurface("face", m);
        const int i = mesh->AddTriangle();
        KTMeshTriangle& tri = mesh->GetTriangle(i);
        for (int c = 0; c < 3; ++c)
            tri.vertices[c] = uint16_t(corners[size_t(3 * t + c)]);
        mesh->SetTriangleSurface(t, i);
    }
    mesh->FinishGeometry();
    return mesh;
}

// A scene root holding a camera at its default place (looking down -z) and the driver set up for flat,
// edge-free fills.
struct DriverScene {
    int width, height;
    CSceneObject* scene = new CSceneObject;
    CCameraObject* camera = nullptr;
    CDrawingParameters view;
    KTPolmoRenderDriver driver;
    int document = 0;

    DriverScene(int w, int h) : width(w), height(h) {
        scene->EnableUndo();
        scene->RemoveAllSystemLights();
        camera = scene->AddNewCamera(false, false);
        camera->SetNearDistance(1.0);
        camera->SetFarDistance(100.0);
        camera->SetupProjection(&view, w, h, false);
        driver.SetProjection(view.projection);
        driver.scene = scene;
        driver.camera = camera;
        driver.document = &document;
        driver.defaultStyles.SetFillMode(0);
        driver.defaultStyles.ClearEdgeBits();
        driver.minimumSampling = 8;
        driver.engineOptions = 0;
    }
    ~DriverScene() { scene->Release(); }
    DriverScene(const DriverScene&) = delete;
    DriverScene& operator=(const DriverScene&) = delete;

    // Adds the mesh to the scene (the scene holds it).
    void Add(CMeshObject* mesh) { scene->AddChild(mesh); }
    // Window position of a world point, as the engine maps the view onto w x h.
    void Screen(const CVector& world, double& x, double& y) const {
        CTransform t;
        camera->GetWorldTransform(t, true, nullptr);
        const CVector p = t.inverseMatrix.TransformPoint(world);
        const KTProjection& q = view.projection;
        const double xn = p.x * q.nearPlane / -p.z, yn = p.y * q.nearPlane / -p.z;
        x = (xn - q.frustumLeft) / q.frustumWidth * width;
        y = (q.frustumTop - yn) / q.frustumHeight * height;
    }
};

// The movie a frame is rendered into, and its picture.
struct Movie {
    KTRenderer movie;
    Movie(int w, int h, int frames = 2) {
        movie.SetBackgroundColor(0xFFFFFFFF);
        movie.SetMovieRect(KTIntRect(0, 0, w * 20, h * 20));
        movie.SetViewRect(KTIntRect(0, 0, w, h));
        movie.SetFrameCount(frames);
    }
    // What a pixel reads where nothing is drawn (the frame is transparent there).
    static constexpr uint32_t kEmpty = 0;
    uint32_t Pixel(int x, int y) const { // 0xRRGGBB
        const uint8_t* p = movie.GetBitmap()->GetScanLine(y) + x * 4;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // Paints the pixel white (marking a difference in a saved picture).
    void Mark(int x, int y) {
        uint8_t* p = movie.GetBitmap()->GetScanLine(y) + x * 4;
        p[0] = p[1] = p[2] = p[3] = 255;
    }
    void Save(const std::string& name) const {
        KTMemoryDIB::WriteImageFile(*movie.GetBitmap(), kalvotest::PicturePath(name).c_str(), "PNG", true,
                                    100);
    }
};

} // namespace polmotest
