/*
 * Builds the primitives that the modeler's creation tools drop into the scene. Every GenerateMesh
 * takes the same path: NewPrimitive allocates the object with undo enabled, the tool's public
 * parameters are written to it while a KTUndoSuppressor is alive, and FinishPrimitive receives the
 * object together with a step id and is the source of the return value. The id given to
 * FinishPrimitive has to match the one the constructor gave the base class. Nothing returns
 * between the allocation and FinishPrimitive, so the raw pointer is handed on along each path.
 */
#include "modeler/KTModelerToolGenerators.h"

#include "foundation/UndoManager.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CGeoSphereObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CPolyhedronObject.h"
#include "geometry/CPyramidObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CTorusObject.h"

KT_IMPLEMENT_DYNAMIC(KTModelerToolSphere, KTModelerToolMeshGenerator)
KT_IMPLEMENT_DYNAMIC(KTModelerToolGeoSphere, KTModelerToolMeshGenerator)
KT_IMPLEMENT_DYNAMIC(KTModelerToolBox, KTModelerToolMeshGenerator)
KT_IMPLEMENT_DYNAMIC(KTModelerToolPyramid, KTModelerToolMeshGenerator)
KT_IMPLEMENT_DYNAMIC(KTModelerToolCone, KTModelerToolMeshGenerator)
KT_IMPLEMENT_DYNAMIC(KTModelerToolCylinder, KTModelerToolMeshGenerator)
KT_IMPLEMENT_DYNAMIC(KTModelerToolTorus, KTModelerToolMeshGenerator)
KT_IMPLEMENT_DYNAMIC(KTModelerToolPolyhedron, KTModelerToolMeshGenerator)

namespace {

// Undo step (and name) ids of the generated primitives.
enum : uint32_t {
    // Each id is used twice, in a constructor and in the matching GenerateMesh, so a new primitive
    // needs its own value in both places. The transform tools open their undo steps with 21621 to
    // 21623, which a longer list here must not reach.
    kTorusStep = 21600,
    kSphereStep = 21601,
    kPyramidStep = 21602,
    kPolyhedronStep = 21603,
    kGeoSphereStep = 21604,
    kCylinderStep = 21605,
    kConeStep = 21606,
    kPlaneStep = 21607,
    kCubeStep = 21608,
};

// A new managed primitive whose parameters are set without records.
template <class T> T* NewPrimitive() {
    // Undo is enabled before the caller sets a single parameter, which is why each caller needs a
    // KTUndoSuppressor around its setters.
    T* object = new T;
    object->EnableUndo();
    return object;
}

} // namespace

KTModelerToolSphere::KTModelerToolSphere(KTModeler* modeler)
    : KTModelerToolMeshGenerator(modeler, kSphereStep) {}

bool KTModelerToolSphere::GenerateMesh(KTModelerViewportController* viewport) {
    auto* sphere = NewPrimitive<CSphereObject>();
    {
        // The braces end the suppressor's life before FinishPrimitive runs; with that call inside
        // the block, its work would run suppressed too.
        KTUndoSuppressor quiet;
        sphere->SetSegments(m_segments);
        sphere->SetRings(m_rings);
        sphere->SetRadius(0.5);
    }
    // The sphere passes false as the first flag, where the other primitives pass true. The vector
    // goes by shape: (1, 1, 0) for the spheres, torus and polyhedron, (1, 0, 0) for the pyramid,
    // cone and cylinder, zero for the cube and plane.
    return FinishPrimitive(viewport, sphere, false, false, kSphereStep, CSVector(1, 1, 0));
}

KTModelerToolGeoSphere::KTModelerToolGeoSphere(KTModeler* modeler)
    : KTModelerToolMeshGenerator(modeler, kGeoSphereStep) {}

bool KTModelerToolGeoSphere::GenerateMesh(KTModelerViewportController* viewport) {
    auto* sphere = NewPrimitive<CGeoSphereObject>();
    {
        KTUndoSuppressor quiet;
        // No radius is set here, unlike the sphere tool, so the size is the one a new
        // CGeoSphereObject starts with.
        sphere->SetSubdivisionLevel(m_subdivisionLevel);
    }
    return FinishPrimitive(viewport, sphere, true, false, kGeoSphereStep, CSVector(1, 1, 0));
}

// m_plane is const, so the step id chosen here and the branch taken in GenerateMesh cannot drift
// apart. Any nonzero value selects planes.
KTModelerToolBox::KTModelerToolBox(KTModeler* modeler, int plane)
    : KTModelerToolMeshGenerator(modeler, plane ? kPlaneStep : kCubeStep), m_plane(plane) {}

bool KTModelerToolBox::GenerateMesh(KTModelerViewportController* viewport) {
    if (m_plane) {
        auto* plane = NewPrimitive<CPlaneObject>();
        {
            KTUndoSuppressor quiet;
            plane->SetWidth(1);
            plane->SetHeight(1);
            plane->SetWidthSegments(m_widthSegments);
            plane->SetHeightSegments(m_heightSegments);
        }
        // The plane is the one primitive that passes true as the second flag. It has no depth, so
        // m_depthSegments has no effect on it.
        return FinishPrimitive(viewport, plane, true, true, kPlaneStep, CSVector(0, 0, 0));
    }
    auto* cube = NewPrimitive<CCubeObject>();
    {
        KTUndoSuppressor quiet;
        cube->SetDepth(1);
        cube->SetWidth(1);
        cube->SetHeight(1);
        cube->SetDepthSegments(m_depthSegments);
        cube->SetWidthSegments(m_widthSegments);
        cube->SetHeightSegments(m_heightSegments);
    }
    return FinishPrimitive(viewport, cube, true, false, kCubeStep, CSVector(0, 0, 0));
}

KTModelerToolPyramid::KTModelerToolPyramid(KTModeler* modeler)
    : KTModelerToolMeshGenerator(modeler, kPyramidStep) {}

bool KTModelerToolPyramid::GenerateMesh(KTModelerViewportController* viewport) {
    auto* pyramid = NewPrimitive<CPyramidObject>();
    {
        KTUndoSuppressor quiet;
        pyramid->SetDepth(1);
        pyramid->SetWidth(1);
        pyramid->SetHeight(1);
        pyramid->SetDepthSegments(m_depthSegments);
        pyramid->SetWidthSegments(m_widthSegments);
        pyramid->SetHeightSegments(m_heightSegments);
    }
    return FinishPrimitive(viewport, pyramid, true, false, kPyramidStep, CSVector(1, 0, 0));
}

KTModelerToolCone::KTModelerToolCone(KTModeler* modeler) : KTModelerToolMeshGenerator(modeler, kConeStep) {}

bool KTModelerToolCone::GenerateMesh(KTModelerViewportController* viewport) {
    auto* cone = NewPrimitive<CConeObject>();
    {
        KTUndoSuppressor quiet;
        // The ratio scales the first radius against a fixed 0.5: the default 0.0 gives radii 0 and
        // 0.5, a pointed cone, 0.5 gives 0.25 and 0.5, and 1.0 gives two equal radii.
        cone->SetRadii(m_topRatio * 0.5, 0.5);
        cone->SetHeight(1);
        cone->SetHeightSegments(m_heightSegments);
        cone->SetSides(m_sides);
        cone->SetCapped(m_capped != 0);
    }
    return FinishPrimitive(viewport, cone, true, false, kConeStep, CSVector(1, 0, 0));
}

KTModelerToolCylinder::KTModelerToolCylinder(KTModeler* modeler)
    : KTModelerToolMeshGenerator(modeler, kCylinderStep) {}

bool KTModelerToolCylinder::GenerateMesh(KTModelerViewportController* viewport) {
    // A cylinder is a CConeObject with equal radii and its cylinder flag set; there is no class of
    // its own for it here.
    auto* cylinder = NewPrimitive<CConeObject>();
    {
        KTUndoSuppressor quiet;
        cylinder->SetRadii(0.5, 0.5);
        cylinder->SetHeight(1);
        cylinder->SetHeightSegments(m_heightSegments);
        cylinder->SetSides(m_sides);
        cylinder->SetCylinder(true);
        cylinder->SetCapped(m_capped != 0);
    }
    return FinishPrimitive(viewport, cylinder, true, false, kCylinderStep, CSVector(1, 0, 0));
}

KTModelerToolTorus::KTModelerToolTorus(KTModeler* modeler)
    : KTModelerToolMeshGenerator(modeler, kTorusStep) {}

// The two radii add up to 0.5 for any ratio, so the outer edge stays at unit size, and their
// difference, the hole's radius, is half the ratio. The default 0.6 gives ring 0.4 and tube 0.1:
// outer edge 0.5, hole 0.3. A ratio of 0 closes the hole (0.25 and 0.25), and 1 leaves a tube of
// 0.
void KTModelerToolTorus::RadiiFor(double tubeRatio, double& ring, double& tube) {
    ring = (tubeRatio * 0.5 + 0.5) * 0.5;
    tube = (0.5 - tubeRatio * 0.5) * 0.5;
}

bool KTModelerToolTorus::GenerateMesh(KTModelerViewportController* viewport) {
    auto* torus = NewPrimitive<CTorusObject>();
    double ring, tube;
    RadiiFor(m_tubeRatio, ring, tube);
    {
        KTUndoSuppressor quiet;
        torus->SetRadii(ring, tube);
        torus->SetRingSegments(m_ringSegments);
        torus->SetTubeSegments(m_tubeSegments);
    }
    return FinishPrimitive(viewport, torus, true, false, kTorusStep, CSVector(1, 1, 0));
}

KTModelerToolPolyhedron::KTModelerToolPolyhedron(KTModeler* modeler)
    : KTModelerToolMeshGenerator(modeler, kPolyhedronStep) {}

bool KTModelerToolPolyhedron::GenerateMesh(KTModelerViewportController* viewport) {
    auto* polyhedron = NewPrimitive<CPolyhedronObject>();
    {
        KTUndoSuppressor quiet;
        // The names differ on the two sides: m_shapeParameters are passed as shape weights and
        // m_axisScale as face heights, 100 each by default.
        polyhedron->CopyShapeWeights(m_shapeParameters);
        polyhedron->CopyFaceHeights(m_axisScale);
        polyhedron->SetRadius(0.5);
        polyhedron->SetType(m_kind);
    }
    return FinishPrimitive(viewport, polyhedron, true, false, kPolyhedronStep, CSVector(1, 1, 0));
}
