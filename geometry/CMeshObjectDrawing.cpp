// CMeshObject: drawing in the OpenGL views through vertex arrays over the draw list.
//
// The attribute masks pushed here are capability values OR-ed with GL_ENABLE_BIT (0x2B50 is
// GL_LIGHTING | GL_ENABLE_BIT, 0x2B42 GL_POLYGON_STIPPLE | GL_ENABLE_BIT); as bit masks they save a few
// attribute groups besides the enables, which is harmless.

#include "geometry/CMeshObject.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTMeshModelerLink.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"

static_assert(sizeof(KTMeshDrawVertex) == 32, "the draw list is bound with a stride of 32 bytes");

namespace {

constexpr GLbitfield kLightingEnableMask = 0x2B50;
constexpr GLbitfield kStippleEnableMask = 0x2B42;
constexpr GLbitfield kPolygonModeMask = 0x0B48;

} // namespace

// Rows of four bytes 0x88 and four bytes 0x22 in turn.
const GLubyte* meshobject::HiddenStipple() {
    static GLubyte pattern[128];
    static const bool filled = [] {
        for (int row = 0; row < 32; ++row)
            for (int i = 0; i < 4; ++i)
                pattern[row * 4 + i] = (row % 2 == 0) ? 0x88 : 0x22;
        return true;
    }();
    (void)filled;
    return pattern;
}

namespace {

// The overlay colours of the modeler: plain, highlight and outline, each ambient then diffuse.
constexpr float kOverlay[6][3] = {{0.4f, 1.0f, 0.4f},  {0.4f, 0.4f, 0.4f}, {1.0f, 0.7f, 0.0f},
                                  {0.5f, 0.5f, 0.25f}, {1.0f, 0.5f, 0.0f}, {1.0f, 0.5f, 0.2f}};

void BindPositionsAndNormals(const KTMeshDrawVertex* base) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(KTMeshDrawVertex), &base->position);
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(KTMeshDrawVertex), &base->normal);
}

// Points of the pick window every half pixel, its border included, as offsets in its normalised
// coordinates (the window spans -1..1): the centre first, then the others nearest first.
std::vector<std::pair<double, double>> PickSamples(int box) {
    std::vector<std::pair<double, double>> samples;
    const int steps = 2 * box;
    for (int j = 0; j <= steps; ++j)
        for (int i = 0; i <= steps; ++i)
            samples.emplace_back(2.0 * i / steps - 1.0, 2.0 * j / steps - 1.0);
    std::stable_sort(samples.begin(), samples.end(), [](const auto& a, const auto& b) {
        return a.first * a.first + a.second * a.second < b.first * b.first + b.second * b.second;
    });
    return samples;
}

} // namespace

// The triangle under the pick window's centre, from the current GL matrices (the pick window's own
// projection and the object's frame): the nearest one the centre's segment from the near plane to the
// far plane crosses. When the centre misses, the nearest triangle under any other pixel centre of the
// window; 0 when none is.
int CMeshObject::PickTriangleInWindow(int box) {
    GLdouble model[16], projection[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // Nothing to look for when the mesh's box lies wholly beyond one side of the window.
    const int count = triangles.GetSize();
    float lower[3], upper[3];
    if (count == 0 || drawList.GetSize() != 3 * count ||
        !pickTriangles.GetBounds(&drawList.GetData()->position, sizeof(KTMeshDrawVertex), count, lower, upper))
        return 0;
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {(corner & 1) ? upper[0] : lower[0], (corner & 2) ? upper[1] : lower[1],
                             (corner & 4) ? upper[2] : lower[2]};
        double eye[4], clip[4];
        for (int r = 0; r < 4; ++r)
            eye[r] = model[r] * p[0] + model[4 + r] * p[1] + model[8 + r] * p[2] + model[12 + r];
        for (int r = 0; r < 4; ++r)
            clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
                      projection[12 + r] * eye[3];
        outside[0] += clip[0] < -clip[3];
        outside[1] += clip[0] > clip[3];
        outside[2] += clip[1] < -clip[3];
        outside[3] += clip[1] > clip[3];
        outside[4] += clip[2] < -clip[3];
        outside[5] += clip[2] > clip[3];
    }
    for (int side : outside)
        if (side == 8)
            return 0;
    const GLint viewport[4] = {-1, -1, 2, 2};
    static const std::vector<std::pair<double, double>> kFive = PickSamples(5), kOne = PickSamples(1);
    const std::vector<std::pair<double, double>>& samples = box == 1 ? kOne : kFive;
    int best = -1;
    float bestAt = 0.0f;
    for (size_t i = 0; i < samples.size(); ++i) {
        GLdouble nx, ny, nz, fx, fy, fz;
        const double x = samples[i].first, y = samples[i].second;
        if (!gluUnProject(x, y, 0.0, model, projection, viewport, &nx, &ny, &nz) ||
            !gluUnProject(x, y, 1.0, model, projection, viewport, &fx, &fy, &fz))
            return 0;
        float at = 0.0f;
        const int t = PickTriangle(CSVector(float(nx), float(ny), float(nz)),
                                   CSVector(float(fx), float(fy), float(fz)), at);
        if (t >= 0 && (best < 0 || at < bestAt || (at == bestAt && t < best))) {
            best = t;
            bestAt = at;
        }
        // The centre's own answer stands.
        if (i == 0 && best >= 0)
            return best;
    }
    return best < 0 ? 0 : best;
}

namespace {

// The object drawn once under the names 2, t: t is the triangle under the pick window's centre.
void DrawPickMesh(CMeshObject* mesh, const CDrawingParameters* parameters, int count) {
    const int box = (parameters->drawFlags & kDrawSinglePixelPick) ? 1 : 5;
    glPushName(2);
    glPushName(GLuint(mesh->PickTriangleInWindow(box)));
    glDrawArrays(GL_TRIANGLES, 0, 3 * count);
    glPopName();
    glPopName();
}

} // namespace

bool CMeshObject::DrawSelf(CDrawingParameters* parameters, uint32_t pickName) {
    RemoveRepeatedChildren();
    const uint32_t flags = parameters->drawFlags;
    if ((IsCompositeMember() && !IsSelected()) || (IsHidden() && !(flags & kDrawHidden)))
        return true;
    const bool stippled = (IsHidden() || IsLocked()) && (flags & kDrawMarkHiddenLocked);
    if (stippled) {
        glPushAttrib(kStippleEnableMask);
        glPushAttrib(GL_POLYGON_STIPPLE_BIT);
        glEnable(GL_POLYGON_STIPPLE);
        glPolygonStipple(meshobject::HiddenStipple());
    }
    glPushName(pickName != 0 ? pickName : KTGLPickNameOf(parameters, this));
    glPushName(0);
    if (flags & (kDrawTextured | kDrawFilled | kDrawFlat))
        DrawFilled(parameters);
    if (flags & kDrawWireframe)
        DrawWireframe(parameters);
    C3DObject::DrawSelf(parameters, pickName);
    glPopName();
    glPopName();
    if (stippled) {
        glPopAttrib();
        glPopAttrib();
    }
    return true;
}

int CMeshObject::DrawFilled(CDrawingParameters* parameters) {
    const uint32_t flags = parameters->drawFlags;
    if (!(flags & kDrawSecondPass))
        parameters->ClearTransparentSurfaces(this);
    else if (!parameters->HasTransparentSurfaces(this))
        return 1;
    const int count = triangles.GetSize();
    // A draw list out of step with the triangles (not rebuilt yet) is not handed to GL.
    if (GetSurfaceCount() == 0 || count == 0 || drawList.GetSize() != 3 * count)
        return 1;
    glFrontFace(GL_CCW);
    glPushAttrib(kLightingEnableMask);
    BindPositionsAndNormals(drawList.GetData());
    if (flags & kDrawPicking) {
        glDisable(GL_LIGHTING);
        DrawPickMesh(this, parameters, count);
    } else {
        const bool flat = (flags & kDrawFlat) != 0;
        if (flat)
            glShadeModel(GL_FLAT);
        glEnable(GL_LIGHTING);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(KTMeshDrawVertex), &drawList.GetData()->u);
        for (int s = 0; s < GetSurfaceCount(); ++s) {
            const CSurfaceMaterial* surface = GetSurface(s);
            if (!surface || surface->indices.GetSize() == 0)
                continue;
            if (ApplySurfaceMaterialGL(parameters, s, false, false, false, 0))
                glDrawElements(GL_TRIANGLES, surface->indices.GetSize(), GL_UNSIGNED_INT,
                               surface->indices.GetData());
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (flat)
            glShadeModel(GL_SMOOTH);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
    return 1;
}

int CMeshObject::DrawWireframe(CDrawingParameters* parameters) {
    const uint32_t flags = parameters->drawFlags;
    const int count = triangles.GetSize();
    if ((flags & kDrawSecondPass) || GetSurfaceCount() == 0 || count == 0 || drawList.GetSize() != 3 * count)
        return 1;
    glFrontFace(GL_CCW);
    glPushAttrib(kLightingEnableMask);
    glPushAttrib(kPolygonModeMask);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_LIGHTING);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(KTMeshDrawVertex), &drawList.GetData()->position);
    if (flags & kDrawPicking) {
        DrawPickMesh(this, parameters, count);
    } else {
        for (int s = 0; s < GetSurfaceCount(); ++s) {
            const CSurfaceMaterial* surface = GetSurface(s);
            if (!surface || surface->indices.GetSize() == 0)
                continue;
            ApplySurfaceMaterialGL(parameters, s, false, false, false, 1);
            glDrawElements(GL_TRIANGLES, surface->indices.GetSize(), GL_UNSIGNED_INT,
                           surface->indices.GetData());
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopAttrib();
    glPopAttrib();
    return 1;
}

bool CMeshObject::ApplySurfaceMaterialGL(CDrawingParameters* parameters, int surface, bool selected,
                                         bool highlight, bool outline, uint32_t passFlags) {
    if (surface < 0) {
        const int pair = outline ? 4 : (highlight ? 2 : 0);
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        // In object mode the colours have red and blue exchanged.
        const KTMeshModelerLink* link = GetModelerLink();
        const bool exchanged = link && !link->meshEditMode;
        const int r = exchanged ? 2 : 0, b = exchanged ? 0 : 2;
        const float ambient[4] = {kOverlay[pair][r], kOverlay[pair][1], kOverlay[pair][b], 1.0f};
        const float diffuse[4] = {kOverlay[pair + 1][r], kOverlay[pair + 1][1], kOverlay[pair + 1][b], 1.0f};
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0.0f);
        return true;
    }
    CMaterial* material = GetSurfaceMaterial(surface);
    if (!material)
        return false;
    const uint32_t flags = parameters->drawFlags;
    const bool marking = (flags & kDrawMarkHiddenLocked) != 0;
    CColor added, multiplied(1, 1, 1, 1, 1);
    bool tinted = true;
    float blend = 0.0f;
    if (marking && IsHidden() && IsLocked()) {
        added = CColor(0.25f, 0, 0.25f);
        multiplied = CColor(1, 0.75f, 1, 1, 1);
    } else if (marking && IsLocked()) {
        added = CColor(0, 0, 0.25f);
        multiplied = CColor(0.75f, 0.75f, 1, 1, 1);
    } else if (marking && IsHidden()) {
        added = CColor(0.25f, 0, 0);
        multiplied = CColor(1, 0.75f, 0.75f, 1, 1);
    } else {
        tinted = false;
        blend = modeler ? 1.0f : ((IsCompositeMember() && IsSelected()) ? 0.25f : 0.0f);
    }
    const bool translucent =
        material->ApplyGLMaterial(flags, uint8_t(passFlags & 0xFF), selected ? 1 : 0, blend,
                                  tinted ? &added : nullptr, tinted ? &multiplied : nullptr);
    const bool secondPass = (flags & kDrawSecondPass) != 0;
    if (translucent) {
        parameters->MarkTransparentSurfaces(this);
        return secondPass;
    }
    return !secondPass;
}
