#pragma once
// The nine primitive generators of the modeler: each builds its primitive at unit size from its
// parameters (which its settings page edits) when a drag starts, and the base fits it to the dragged
// box. The modeler has two box tools, one building cubes and one building planes.

#include <cstdint>

#include "foundation/CVector.h"
#include "modeler/KTModelerTool.h"

class KTModelerToolSphere : public KTModelerToolMeshGenerator {
    KT_DECLARE_DYNAMIC(KTModelerToolSphere)
public:
    explicit KTModelerToolSphere(KTModeler* modeler);
    bool GenerateMesh(KTModelerViewportController* viewport) override;

    int32_t m_segments = 16;
    int32_t m_rings = 16;
};

class KTModelerToolGeoSphere : public KTModelerToolMeshGenerator {
    KT_DECLARE_DYNAMIC(KTModelerToolGeoSphere)
public:
    explicit KTModelerToolGeoSphere(KTModeler* modeler);
    bool GenerateMesh(KTModelerViewportController* viewport) override;

    int32_t m_subdivisionLevel = 2;
};

class KTModelerToolBox : public KTModelerToolMeshGenerator {
    KT_DECLARE_DYNAMIC(KTModelerToolBox)
public:
    // plane 0 builds cubes, 1 planes.
    KTModelerToolBox(KTModeler* modeler, int plane);
    bool GenerateMesh(KTModelerViewportController* viewport) override;

    const int32_t m_plane;
    int32_t m_depthSegments = 1;
    int32_t m_widthSegments = 1;
    int32_t m_heightSegments = 1;
};

class KTModelerToolPyramid : public KTModelerToolMeshGenerator {
    KT_DECLARE_DYNAMIC(KTModelerToolPyramid)
public:
    explicit KTModelerToolPyramid(KTModeler* modeler);
    bool GenerateMesh(KTModelerViewportController* viewport) override;

    int32_t m_depthSegments = 2;
    int32_t m_widthSegments = 2;
    int32_t m_heightSegments = 2;
};

class KTModelerToolCone : public KTModelerToolMeshGenerator {
    KT_DECLARE_DYNAMIC(KTModelerToolCone)
public:
    explicit KTModelerToolCone(KTModeler* modeler);
    bool GenerateMesh(KTModelerViewportController* viewport) override;

    uint8_t m_capped = 1;
    int32_t m_heightSegments = 4;
    int32_t m_sides = 16;
    double m_topRatio = 0.0;
};

class KTModelerToolCylinder : public KTModelerToolMeshGenerator {
    KT_DECLARE_DYNAMIC(KTModelerToolCylinder)
public:
    explicit KTModelerToolCylinder(KTModeler* modeler);
    bool GenerateMesh(KTModelerViewportController* viewport) override;

    uint8_t m_capped = 1;
    int32_t m_heightSegments = 4;
    int32_t m_sides = 16;
};

class KTModelerToolTorus : public KTModelerToolMeshGenerator {
    KT_DECLARE_DYNAMIC(KTModelerToolTorus)
public:
    explicit KTModelerToolTorus(KTModeler* modeler);
    bool GenerateMesh(KTModelerViewportController* viewport) override;
    // Ring and tube radii of the unit torus for the tube ratio.
    static void RadiiFor(double tubeRatio, double& ring, double& tube);

    double m_tubeRatio = 0.6;
    int32_t m_ringSegments = 24;
    int32_t m_tubeSegments = 12;
};

class KTModelerToolPolyhedron : public KTModelerToolMeshGenerator {
    KT_DECLARE_DYNAMIC(KTModelerToolPolyhedron)
public:
    explicit KTModelerToolPolyhedron(KTModeler* modeler);
    bool GenerateMesh(KTModelerViewportController* viewport) override;

    int32_t m_kind = 2;
    CVector m_shapeParameters{0.0, 1.0, 0.0};
    CVector m_axisScale{100.0, 100.0, 100.0};
};
