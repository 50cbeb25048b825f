// CMeshObject: the planar, box, cylindrical and spherical texture projections.

#include "geometry/CMeshObject.h"

#include <cmath>

#include "geometry/CMeshObjectInternal.h"

using namespace meshobject;

namespace {

constexpr double kTwoPi = 6.28318530717958647692;
constexpr double kPi = 3.14159265358979323846;
constexpr double kSeam = 0.00001;

// q / size, where a zero extent (a selection flat along the axis) gives 0 instead of a division by 0.
double Over(double q, double size) {
    return size != 0.0 ? q / size : 0.0;
}

// The angle in [0, 2 pi).
double Turn(double angle) {
    // atan2 gives negative angles for the lower half turn; -pi/2 becomes 3 pi/2.
    return angle < 0.0 ? angle + kTwoPi : angle;
}

// A corner exactly on the seam goes to the side of the rest of its triangle.
double SeamAngle(double h, double g) {
    // Angles 0 and 2 pi are the same direction but give u = 1 and u = 0. If the rest of the
    // triangle lies near 350 degrees, where u is about 0.03, a corner at 0 becomes 2 pi, so the
    // texture does not run backwards across the triangle.
    if (std::fabs(h) < kSeam)
        return g < kPi ? 0.0 : kTwoPi;
    return h;
}

} // namespace

bool CMeshObject::BeginProjection(bool selectedOnly, CSVector& size, CSVector& offset, CSVector& centre) {
    // For the whole mesh the caller's size, offset and centre are used as they come. For a
    // selection they are overwritten, and the caller sees the new values.
    if (!selectedOnly)
        return true;
    if (selectedFaces == 0)
        return false;
    CSVector min, max;
    GetSelectedVertexBounds(min, max);
    size = Sub(max, min);
    offset.Set(0.5f, 0.5f, 0.0f);
    // The midpoint is negated because Project adds it. With x from 2 to 6 this is -4, so corners
    // run from -2 to 2; divided by the size 4 and moved by 0.5 they fill 0 to 1.
    centre = Scale(Add(min, max), -0.5f);
    return true;
}

void CMeshObject::Project(bool selectedOnly, const CSVector& size, const CSVector& offset,
                          const CSVector& centre, int kind) {
    const int vertexCount = vertices.GetSize();
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (selectedOnly && !(t.modelerFlags & KTMeshTriangle::kSelected))
            continue;
        CSVector p[3], q[3];
        for (int c = 0; c < 3; ++c) {
            p[c] = t.vertices[c] < vertexCount ? vertices[t.vertices[c]].position : CSVector();
            q[c] = Add(p[c], centre);
        }
        const CSVector average = Scale(Add(Add(p[0], p[1]), p[2]), 1.0f / 3.0f);
        switch (kind) {
        case 0: // planar
            for (int c = 0; c < 3; ++c) {
                t.u[c] = float(Over(q[c].x, size.x) + offset.x);
                t.v[c] = float(Over(q[c].y, size.y) + offset.y);
            }
            break;
        case 1: { // box: the two axes across the face normal's dominant one
            CSVector n;
            // Without a stored normal, one is worked out from the corners. It need not be of unit
            // length, as only its components are compared with each other.
            if (t.faceNormal < uint32_t(normals.GetSize()))
                n = normals[int(t.faceNormal)];
            else
                n = Cross(Sub(p[2], p[1]), Sub(p[0], p[1]));
            int j = std::fabs(n.y) > std::fabs(n.x) ? 1 : 0;
            if (std::fabs(n.z) > std::fabs(Component(n, j)))
                j = 2;
            // The remaining axes follow in cyclic order: a normal mostly along y (j = 1) gives a =
            // 2 and b = 0, so u comes from z and v from x.
            const int a = (j + 1) % 3, b = (j + 2) % 3;
            for (int c = 0; c < 3; ++c) {
                t.u[c] = float(Over(Component(q[c], a), Component(size, a)) + offset.x);
                t.v[c] = float(Over(Component(q[c], b), Component(size, b)) + offset.y);
            }
            break;
        }
        case 2: { // cylindrical about the y axis
            const double g = Turn(std::atan2(double(average.z), double(average.x)));
            for (int c = 0; c < 3; ++c) {
                const double h = SeamAngle(Turn(std::atan2(double(q[c].z), double(q[c].x))), g);
                // u falls as the angle grows: a quarter turn gives 0.75. The horizontal size and
                // offset are not used, since the full turn always spans the texture.
                t.u[c] = float((kTwoPi - h) / kTwoPi);
                t.v[c] = float(Over(q[c].y, size.y) + offset.y);
            }
            break;
        }
        default: { // spherical
            // The average was taken from the unshifted corners, so the centre is added to bring it
            // into the same space as q.
            const double g = Turn(std::atan2(double(average.z) + centre.z, double(average.x) + centre.x));
            for (int c = 0; c < 3; ++c) {
                const CSVector m = Normalised(q[c]);
                const double h = SeamAngle(Turn(std::atan2(2.0 * m.z, 2.0 * m.x)), g);
                t.u[c] = float((kTwoPi - h) / kTwoPi);
                // phi is the angle down from the positive y axis, so v is 1 at the top, 0.5 at the
                // equator and 0 at the bottom.
                const double phi =
                    std::fabs(std::atan2(std::sqrt(double(m.x) * m.x + double(m.z) * m.z), double(m.y)));
                t.v[c] = float((kPi - phi) / kPi);
            }
            break;
        }
        }
        t.ResetTextureTransform(7);
        t.shadingFlags |= KTMeshTriangle::kOwnTextureCoordinates;
    }
    SetTextured(true);
    modelerFlags |= kAllChanged;
}

void CMeshObject::ProjectPlanar(bool selectedOnly, CSVector& size, CSVector& offset, CSVector& centre) {
    // A false result means that only selected faces were asked for and none is counted; the mesh
    // then keeps its coordinates and flags.
    if (BeginProjection(selectedOnly, size, offset, centre))
        Project(selectedOnly, size, offset, centre, 0);
}

void CMeshObject::ProjectBox(bool selectedOnly, CSVector& size, CSVector& offset, CSVector& centre) {
    if (BeginProjection(selectedOnly, size, offset, centre))
        Project(selectedOnly, size, offset, centre, 1);
}

void CMeshObject::ProjectCylindrical(bool selectedOnly, CSVector& size, CSVector& offset, CSVector& centre) {
    if (BeginProjection(selectedOnly, size, offset, centre))
        Project(selectedOnly, size, offset, centre, 2);
}

void CMeshObject::ProjectSpherical(bool selectedOnly, CSVector& size, CSVector& offset, CSVector& centre) {
    if (BeginProjection(selectedOnly, size, offset, centre))
        Project(selectedOnly, size, offset, centre, 3);
}
