// CCubeObject: the mesh builder (parameters, undo and record are KTBoxPrimitive's).

#include "geometry/CCubeObject.h"

#include "foundation/UndoManager.h"
#include "geometry/KTPrimitiveSupport.h"

KT_IMPLEMENT_SERIAL(CCubeObject, CMeshObject, KT_VERSIONABLE_SCHEMA | CCubeObject::kRecordVersion)

CCubeObject::CCubeObject() : KTBoxPrimitive(changeWidth) {}

CCubeObject::CCubeObject(const CCubeObject& other) = default;

CCubeObject& CCubeObject::operator=(const CCubeObject& other) = default;

CCubeObject::~CCubeObject() = default;

CAnimatedObject* CCubeObject::Clone() const {
    // The suppressor lasts until the function returns, so both the copy and the EnableUndo call
    // run while it is in force.
    KTUndoSuppressor suppress;
    auto* clone = new CCubeObject(*this);
    clone->EnableUndo();
    return clone;
}

// --- Queries

uint32_t CCubeObject::GetDefaultNameId() const {
    if (AnswersAsPlainMesh())
        return CMeshObject::GetDefaultNameId();
    return kCubeNameId;
}

// --- Building

int CCubeObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    // The counts and sizes are read only after the clamp, because all the index arithmetic below
    // depends on them.
    box.Clamp();
    const int nx = box.widthSegments, ny = box.heightSegments, nz = box.depthSegments;
    // Faces share their edge vertices, so inner layers add only the outline of the grid. With nx =
    // 2, ny = 1, nz = 3 the grid has 6 points and the ring 6, which makes 2 * 6 + 2 * 6 = 24
    // vertices and 4 * (2 + 6 + 3) = 44 triangles.
    const int gridSize = (nx + 1) * (ny + 1);
    const int ringSize = 2 * (nx + ny);
    const int vertexCount = 2 * gridSize + (nz - 1) * ringSize;
    const int triangleCount = 4 * (nx * ny + nx * nz + ny * nz);
    if (box.IsFlat() || vertexCount > kMaxElements || triangleCount > kMaxElements) {
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }
    const float W = float(box.width), H = float(box.height), D = float(box.depth);
    const float dx = W / float(nx), dy = H / float(ny), dz = D / float(nz);
    const bool inverted = D < 0.0f;

    ResetGeometry();
    // The order is fixed: top, left, front, right, back, bottom. The Quad calls and the sides
    // table refer to these normals by index 0 to 5.
    const CSVector faceNormals[6] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {0, -1, 0}};
    for (const CSVector& n : faceNormals)
        normals.Add(n);

    // The back and front grids, then one ring per inner layer.
    for (const float z : {-D / 2, D / 2}) {
        float y = -H / 2;
        for (int j = 0; j <= ny; ++j, y += dy) {
            float x = -W / 2;
            for (int i = 0; i <= nx; ++i, x += dx)
                AddVertex(CSVector(x, y, z));
        }
    }
    // Each ring walks the bottom, right, top and left edges and leaves out the end corner of each,
    // since the next edge starts there. This order must match Outline, which turns a position into
    // an index.
    float z = -D / 2 + dz;
    for (int k = 1; k < nz; ++k, z += dz) {
        float x = -W / 2, y = -H / 2;
        for (int i = 0; i < nx; ++i, x += dx)
            AddVertex(CSVector(x, -H / 2, z));
        for (int j = 0; j < ny; ++j, y += dy)
            AddVertex(CSVector(W / 2, y, z));
        x = W / 2;
        for (int i = 0; i < nx; ++i, x -= dx)
            AddVertex(CSVector(x, H / 2, z));
        y = H / 2;
        for (int j = 0; j < ny; ++j, y -= dy)
            AddVertex(CSVector(-W / 2, y, z));
    }

    auto B = [&](int i, int j) { return j * (nx + 1) + i; };
    auto F = [&](int i, int j) { return gridSize + j * (nx + 1) + i; };
    // Position p along the outline of layer k (0 back grid, nz front grid), walked from the
    // bottom-left corner counter-clockwise seen from the front.
    auto Outline = [&](int k, int p) {
        // The wrap closes the loop: the last quad of the left face asks for position ringSize and
        // must get the starting corner back.
        p %= ringSize;
        if (k > 0 && k < nz)
            return 2 * gridSize + (k - 1) * ringSize + p;
        auto grid = [&](int i, int j) { return k == 0 ? B(i, j) : F(i, j); };
        // With nx = 2 and ny = 1 the positions 0 to 5 give the grid points (0,0), (1,0), (2,0),
        // (2,1), (1,1) and (0,1).
        if (p < nx)
            return grid(p, 0);
        if (p < nx + ny)
            return grid(nx, p - nx);
        if (p < 2 * nx + ny)
            return grid(nx - (p - nx - ny), ny);
        return grid(0, ny - (p - 2 * nx - ny));
    };

    const uint16_t flags = inverted ? 0x8010 : 0xC010;
    // Splits the quad along the diagonal a-c. Texture coordinates belong to the triangle corners,
    // not to the vertices, so faces that share a vertex can each project it in their own way.
    auto Quad = [&](int a, int b, int c, int d, int normal, int group, auto uv) {
        const KTMeshTriangle t = KTPrimitive::MakeTriangle(flags, 1u << group);
        // A negative depth swaps the front and back in z and so mirrors the box. Exchanging two
        // corners in both triangles turns their winding round to match.
        const int corners[2][3] = {{inverted ? b : a, inverted ? a : b, c},
                                   {inverted ? d : c, inverted ? c : d, a}};
        for (const auto& tri : corners) {
            const int index = KTPrimitive::AddFlatTriangle(*this, t, tri[0], tri[1], tri[2], normal);
            // The reference is taken after the add and dropped before the next one, because adding
            // may move the array.
            KTMeshTriangle& added = triangles[index];
            for (int k = 0; k < 3; ++k)
                uv(vertices[tri[k]].position, added.u[k], added.v[k]);
        }
    };
    // The back face goes up before it goes across, the opposite turn to the front face, so that it
    // faces away from the box.
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            Quad(B(i, j), B(i, j + 1), B(i + 1, j + 1), B(i + 1, j), 4, 1,
                 [&](const CSVector& p, float& u, float& v) {
                     // u runs against x, so the image is not mirrored when seen from behind.
                     u = (W / 2 - p.x) / W;
                     v = (p.y + H / 2) / H;
                 });
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            Quad(F(i, j), F(i + 1, j), F(i + 1, j + 1), F(i, j + 1), 2, 2,
                 [&](const CSVector& p, float& u, float& v) {
                     u = (p.x + W / 2) / W;
                     v = (p.y + H / 2) / H;
                 });
    // The four side faces: their first outline position, their length, normal, group and projection.
    struct Side {
        int start, length, normal, group;
    };
    // The starts are the same breakpoints Outline uses: 0, 2, 3 and 5 for nx = 2, ny = 1. Groups 1
    // and 2 already belong to the back and front.
    const Side sides[4] = {{0, nx, 5, 3}, {nx, ny, 3, 4}, {nx + ny, nx, 0, 5}, {2 * nx + ny, ny, 1, 6}};
    for (const Side& s : sides) {
        auto uv = [&](const CSVector& p, float& u, float& v) {
            switch (s.group) {
            case 3: // bottom
                u = (p.x + W / 2) / W;
                v = (p.z + D / 2) / D;
                break;
            case 4: // right
                u = (D / 2 - p.z) / D;
                v = (p.y + H / 2) / H;
                break;
            case 5: // top
                u = (p.x + W / 2) / W;
                v = (D / 2 - p.z) / D;
                break;
            default: // left
                u = (p.z + D / 2) / D;
                v = (p.y + H / 2) / H;
                break;
            }
        };
        // Joins layer k to layer k + 1. With nz = 1 both layers are grids, and no ring vertices
        // exist or are needed.
        for (int k = 0; k < nz; ++k)
            for (int q = 0; q < s.length; ++q)
                Quad(Outline(k, s.start + q), Outline(k, s.start + q + 1), Outline(k + 1, s.start + q + 1),
                     Outline(k + 1, s.start + q), s.normal, s.group, uv);
    }

    KTPrimitive::FinishBuild(*this);
    return 1;
}
