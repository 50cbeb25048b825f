#pragma once
// Scenes for the ray tracer's tests: meshes built straight into a CMeshObject's arrays (smooth spheres,
// flat quads, checker floors), an exact sphere primitive for the analytic refinement, point lights and
// a camera-free world-space render through a plain projection.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "geometry/CMeshObject.h"
#include "geometry/KTMeshTriangle.h"
#include "materials/CMaterial.h"
#include "movie/KTMemoryDIB.h"
#include "render/CDrawingParameters.h"
#include "render/KTRayTraceScene.h"
#include "render/KTSceneRayTracer.h"
#include "render/KTTraceRay.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

namespace raytest {

struct V3 {
    double x = 0, y = 0, z = 0;
};
inline V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline V3 operator*(V3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline V3 Unit(V3 a) {
    return a * (1.0 / std::sqrt(Dot(a, a)));
}

// A ray from o along d made a unit vector, prepared for the walks.
inline KTTraceRay MakeRay(V3 o, V3 d) {
    KTTraceRay ray;
    ray.origin = CSVector(float(o.x), float(o.y), float(o.z));
    const V3 u = Unit(d);
    ray.direction = CSVector(float(u.x), float(u.y), float(u.z));
    ray.Prepare();
    return ray;
}

// A float's bits, for comparisons that must be exact.
inline uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Nearest t > eps of the ray o + t d (d unit) on the sphere; -1 for none.
inline double HitSphere(V3 o, V3 d, V3 c, double r, double eps = 1e-4) {
    const V3 s = o - c;
    const double b = Dot(s, d), q = Dot(s, s) - r * r, disc = b * b - q;
    if (disc < 0)
        return -1;
    const double root = std::sqrt(disc);
    if (-b - root > eps)
        return -b - root;
    if (-b + root > eps)
        return -b + root;
    return -1;
}

// A mesh whose exact surface is a sphere (centre and radius in its own frame), tessellated with its
// vertices on the sphere.
class ExactSphere : public CMeshObject {
public:
    ExactSphere(V3 centre, double radius, int rings = 24, int segments = 48) : m_c(centre), m_r(radius) {
        Build(rings, segments, radius);
    }
    int IntersectAnalytic(KTTraceRay& ray, const CTransform& transform, int mode) override {
        const CVector o =
            transform.inverseMatrix.TransformPoint(CVector(ray.origin.x, ray.origin.y, ray.origin.z));
        CVector d = transform.inverseMatrix.TransformVector(
            CVector(ray.direction.x, ray.direction.y, ray.direction.z));
        const double scale = d.Length();
        d = d * (1.0 / scale);
        const double t = HitSphere({o.x, o.y, o.z}, {d.x, d.y, d.z}, m_c, m_r, 1e-3);
        if (t < 0)
            return 0;
        const double world = t / scale;
        if (mode == 1 && !(world < ray.distance))
            return 0;
        const V3 p = V3{o.x, o.y, o.z} + V3{d.x, d.y, d.z} * t;
        const CVector wp = transform.matrix.TransformPoint(CVector(p.x, p.y, p.z));
        ray.hitPoint = CSVector(float(wp.x), float(wp.y), float(wp.z));
        if (mode == 0) {
            ray.distance = float(world);
            const V3 n = Unit(p - m_c);
            CVector wn = transform.inverseMatrix.TransformVectorTransposed(CVector(n.x, n.y, n.z));
            wn.Normalize();
            ray.normal = CSVector(float(wn.x), float(wn.y), float(wn.z));
        }
        return 1;
    }

private:
    void Build(int rings, int segments, double r) {
        std::vector<CSVector> normals;
        for (int i = 0; i <= rings; ++i) {
            const double th = M_PI * i / rings;
            for (int j = 0; j < segments; ++j) {
                const double ph = 2 * M_PI * j / segments;
                const V3 n{std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph)};
                AddVertex(CSVector(float(m_c.x + r * n.x), float(m_c.y + r * n.y), float(m_c.z + r * n.z)));
                GetNormals().Add(CSVector(float(n.x), float(n.y), float(n.z)));
            }
        }
        auto at = [segments](int i, int j) { return i * segments + (j % segments); };
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < segments; ++j) {
                const int a = at(i, j), b = at(i, j + 1), c = at(i + 1, j + 1), d = at(i + 1, j);
                AddTri(a, b, c, true);
                AddTri(c, d, a, true);
            }
    }

public:
    void AddTri(int a, int b, int c, bool smooth, int surface = 0) {
        const int i = AddTriangle();
        KTMeshTriangle& t = GetTriangle(i);
        t.vertices[0] = uint16_t(a), t.vertices[1] = uint16_t(b), t.vertices[2] = uint16_t(c);
        t.cornerNormals[0] = uint32_t(a), t.cornerNormals[1] = uint32_t(b), t.cornerNormals[2] = uint32_t(c);
        t.surface = uint16_t(surface);
        t.shadingFlags = smooth ? KTMeshTriangle::kSmoothed : 0;
    }

    V3 m_c;
    double m_r;
};

// A plain mesh for flat geometry.
class FlatMesh : public CMeshObject {
public:
    int Vertex(V3 p) { return AddVertex(CSVector(float(p.x), float(p.y), float(p.z))); }
    void Tri(int a, int b, int c, int surface = 0) {
        const int i = AddTriangle();
        KTMeshTriangle& t = GetTriangle(i);
        t.vertices[0] = uint16_t(a), t.vertices[1] = uint16_t(b), t.vertices[2] = uint16_t(c);
        t.surface = uint16_t(surface);
        t.shadingFlags = 0;
    }
    void Quad(V3 a, V3 b, V3 c, V3 d, int surface = 0) {
        const int i = Vertex(a), j = Vertex(b), k = Vertex(c), l = Vertex(d);
        Tri(i, j, k, surface);
        Tri(k, l, i, surface);
    }
};

// The floor y = h over [x0, x1] × [z0, z1] in unit squares; square (i, j) has surface (i + j) & 1.
inline void AddChecker(FlatMesh& mesh, double h, int x0, int x1, int z0, int z1) {
    for (int i = x0; i < x1; ++i)
        for (int j = z0; j < z1; ++j)
            mesh.Quad({double(i), h, double(j)}, {double(i), h, double(j + 1)},
                      {double(i + 1), h, double(j + 1)}, {double(i + 1), h, double(j)}, (i + j) & 1);
}

inline int CheckerSurface(double x, double z) {
    return (int(std::floor(x)) + int(std::floor(z))) & 1;
}

// A material of one colour (channels r, g, b, extra, transparency) and finish terms; the caller holds
// one reference.
inline CMaterial* MakeMaterial(const CColor& colour, float ambient, float diffuse, float phong,
                               float phongSize, float specular, float specularSize,
                               const CColor& reflection = CColor()) {
    auto* m = new CMaterial;
    m->EnableUndo();
    m->AddRef();
    CFinish f = m->finish;
    f.colorMap.baseColor = colour;
    f.ambient = CRGBColor(ambient, ambient, ambient);
    f.diffuse = diffuse;
    f.phong = phong;
    f.phongSize = phongSize;
    f.specular = specular;
    f.specularSize = specularSize;
    f.reflection = CRGBColor(reflection.m_red, reflection.m_green, reflection.m_blue);
    f.brilliance = 1.0f;
    m->SetFinish(f, nullptr);
    m->SetTime(0.0);
    return m;
}

// A scene without system lights, a black background unless given and the given ambient colour.
// A primitive of the scene's own at a place, every surface in the material.
template <class T> T* PutPrimitive(CSceneObject* scene, T* object, CMaterial* material, CVector at) {
    object->EnableUndo();
    object->SetObjectFlagBits(C3DObject::kUserObject);
    scene->AddChild(object);
    object->Regenerate();
    object->SetPosition(at);
    for (int i = 0; i < std::max(object->GetSurfaceCount(), 1); ++i)
        if (i < object->GetSurfaceCount())
            object->SetSurfaceMaterial(i, material, false, false);
        else
            object->AddSurface("s", material);
    return object;
}

inline CSceneObject* MakeScene(const CColor& background, const CColor& ambient) {
    auto* scene = new CSceneObject;
    scene->EnableUndo();
    scene->AddRef();
    scene->RemoveAllSystemLights();
    scene->SetBackgroundColor(background);
    scene->SetAmbientColor(ambient);
    return scene;
}

inline CLightObject* AddPointLight(CSceneObject* scene, V3 at, const CColor& colour) {
    CLightObject* light = scene->AddNewLight(false, false, false);
    light->GetTransform()->SetMatricesIdentity();
    light->SetLightPosition(CVector(at.x, at.y, at.z));
    light->SetColor(colour);
    return light;
}

// Puts a mesh in the scene with one surface per material.
inline void Place(CSceneObject* scene, CMeshObject* mesh, std::initializer_list<CMaterial*> materials) {
    mesh->EnableUndo();
    mesh->SetObjectFlagBits(C3DObject::kUserObject);
    scene->AddChild(mesh);
    int i = 0;
    for (CMaterial* m : materials) {
        if (i < mesh->GetSurfaceCount())
            mesh->SetSurfaceMaterial(i, m, false, false);
        else
            mesh->AddSurface("s", m);
        ++i;
    }
}

// A perspective view from the origin down -z: image plane at distance 1, frustum ex × ey.
struct View {
    int width = 64, height = 64;
    double ex = 1.0, ey = 1.0;
    V3 Direction(double row, double column) const {
        return Unit({ex * (column / width - 0.5), ey * (0.5 - row / height), -1.0});
    }
    V3 Origin(double row, double column) const {
        return {ex * (column / width - 0.5), ey * (0.5 - row / height), -1.0};
    }
    void Fill(KTProjection& p) const {
        p.outputWidth = p.viewportWidth = width;
        p.outputHeight = p.viewportHeight = height;
        p.frustumWidth = ex;
        p.frustumHeight = ey;
        p.nearPlane = 1.0;
        p.flags = 0;
    }
};

// Renders the scene in world space (no camera object) into a 32-bit bitmap.
inline void RenderWorld(CSceneObject* scene, const View& view, KTMemoryDIB& out) {
    out.Create(view.width, view.height, 32);
    CDrawingParameters parameters;
    view.Fill(parameters.projection);
    parameters.targetBitmap = &out;
    KTRayTraceScene trace(scene, nullptr);
    KTFocalBlur blur;
    KTSceneRayTracer tracer(&parameters, &trace, &blur, scene->GetMaximumTraceDepth());
    tracer.RenderBand(KTTraceBand{0, 0, view.width, view.height});
}

// Renders through the camera into a 32-bit bitmap, by the scan-line renderer or by the ray tracer;
// the driver's result.
inline int RenderCamera(CCameraObject* camera, const View& view, bool scanline, KTMemoryDIB& image) {
    image.Create(view.width, view.height, 32);
    CDrawingParameters parameters;
    view.Fill(parameters.projection);
    parameters.targetBitmap = &image;
    if (scanline)
        parameters.drawFlags |= CCameraObject::kScanlineRender;
    return camera->RenderRaster(&parameters);
}

inline void PixelChannels(const KTMemoryDIB& image, int row, int column, double rgb[3]) {
    const uint32_t p = image.GetPixel(row, column);
    rgb[0] = (p & 0xFF) / 255.0;
    rgb[1] = ((p >> 8) & 0xFF) / 255.0;
    rgb[2] = ((p >> 16) & 0xFF) / 255.0;
}

} // namespace raytest
