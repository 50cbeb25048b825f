// CPyramidObject: the mesh builder (parameters, undo and record are KTBoxPrimitive's).

#include "geometry/CPyramidObject.h"

#include <cmath>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTPrimitiveSupport.h"

// Turns the box's width, height and depth into a closed pyramid of five vertices and six
// triangles. BuildGeometry stores vertices, then normals, then triangles, because the normals are
// computed from the stored positions and the triangles refer to both by index. An object that
// answers as a plain mesh leaves its name and its build to CMeshObject.
KT_IMPLEMENT_SERIAL(CPyramidObject, CMeshObject, KT_VERSIONABLE_SCHEMA | CPyramidObject::kRecordVersion)

CPyramidObject::CPyramidObject() : KTBoxPrimitive(changeWidth) {}

CPyramidObject::CPyramidObject(const CPyramidObject& other) = default;

CPyramidObject& CPyramidObject::operator=(const CPyramidObject& other) = default;

CPyramidObject::~CPyramidObject() = default;

CAnimatedObject* CPyramidObject::Clone() const {
    KTUndoSuppressor suppress;
    auto* clone = new CPyramidObject(*this);
    clone->EnableUndo();
    return clone;
}

// --- Queries

uint32_t CPyramidObject::GetDefaultNameId() const {
    if (AnswersAsPlainMesh())
        return CMeshObject::GetDefaultNameId();
    return kPyramidNameId;
}

// --- Building

int CPyramidObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    box.Clamp();
    if (box.IsFlat()) {
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }
    const float W = float(box.width), H = float(box.height), D = float(box.depth);

    ResetGeometry();
    AddVertex(CSVector(0.0f, H / 2, 0.0f));
    AddVertex(CSVector(-W / 2, -H / 2, -D / 2));
    AddVertex(CSVector(-W / 2, -H / 2, D / 2));
    AddVertex(CSVector(W / 2, -H / 2, D / 2));
    AddVertex(CSVector(W / 2, -H / 2, -D / 2));
    // Reads the rounded float position back as double, so a normal fits the stored corners.
    auto P = [&](int i) { return meshobject::ToDouble(vertices[i].position); };
    // Side k: (B_k - A) x (B_k+1 - A); the base: (B3 - B0) x (B1 - B0); normalised in double.
    auto AddNormal = [&](const CVector& a, const CVector& b) {
        CVector n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A product that underflows to zero has no direction and is stored as it is, not divided
        // by zero.
        if (length > 0.0)
            n = n * (1.0 / length);
        normals.Add(meshobject::ToFloat(n));
    };
    // The modulo closes the ring: k = 3 uses vertices 4 and 1. With all sizes 2, k = 0 gives (-4,
    // 2, 0) before scaling, outwards and up.
    for (int k = 0; k < 4; ++k)
        AddNormal(P(1 + k) - P(0), P(1 + (k + 1) % 4) - P(0));
    AddNormal(P(4) - P(1), P(2) - P(1));

    struct Face {
        int v[3];
        int normal;
        uint32_t groups;
        uint16_t flags;
        float u[3], v2[3];
    };
    // Corners are ordered so that (v1 - v0) x (v2 - v0) points outwards. The base triangles meet
    // on diagonal 1-3 and share normal 4 and one group bit.
    const Face faces[6] = {
        {{0, 1, 2}, 0, 0x1, 0x0010, {0.5f, 0.0f, 0.99f}, {0.99f, 0.0f, 0.0f}},
        {{0, 2, 3}, 1, 0x2, 0x0010, {0.5f, 0.0f, 0.99f}, {0.99f, 0.0f, 0.0f}},
        {{0, 3, 4}, 2, 0x4, 0x0010, {0.5f, 0.0f, 0.99f}, {0.99f, 0.0f, 0.0f}},
        {{0, 4, 1}, 3, 0x8, 0x0010, {0.5f, 0.0f, 0.99f}, {0.99f, 0.0f, 0.0f}},
        {{3, 2, 1}, 4, 0x10, 0xC010, {0.99f, 0.0f, 0.0f}, {0.99f, 0.99f, 0.0f}},
        {{3, 1, 4}, 4, 0x10, 0x4010, {0.99f, 0.0f, 0.99f}, {0.99f, 0.0f, 0.0f}},
    };
    for (const Face& f : faces) {
        const int t = KTPrimitive::AddFlatTriangle(*this, KTPrimitive::MakeTriangle(f.flags, f.groups),
                                                   f.v[0], f.v[1], f.v[2], f.normal);
        KTPrimitive::SetCornerUV(triangles[t], f.u[0], f.u[1], f.u[2], f.v2[0], f.v2[1], f.v2[2]);
    }

    KTPrimitive::FinishBuild(*this);
    return 1;
}
