/*
 * Shows the texture coordinates of the modeler's selected faces in a 2D window and lets the user
 * pick and move their corners. The selection lives in the mesh triangles: work holds a corner's
 * weight and work2 its selection bits, which the event handlers change and Draw displays.
 * FitUVWindow maintains uvWindow, the visible UV rectangle as left, bottom, right, top, width and
 * height, on which hit testing, dragging and drawing all depend. Editing needs the selected faces
 * to share one surface. An undo snapshot is taken before the first movement of a drag or of a run
 * of arrow keys.
 */
#include "modeler/KTModelerTextureMapper.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModeler.h"
#include "render/KTGLUTShapes.h"

namespace {

constexpr uint32_t kMoveStepId = 21623;
// In UV units. It is both the border that FitUVWindow leaves around the corners and the distance
// from the window's edge at which a drag freezes its mapping.
constexpr float kMargin = 0.1f;
constexpr uint16_t kFaceSelected = KTMeshTriangle::kSelected;
constexpr uint16_t kFaceVisited = KTMeshTriangle::kVisited;

// A copy of a triangle's three coordinates taken at construction; moving the triangle's corners
// afterwards does not change it.
struct Corners {
    CSVector2D uv[3];
    explicit Corners(const KTMeshTriangle& t) { t.ComputeTextureCoordinates(uv[0], uv[1], uv[2]); }
};

// The comparison is exact, with no tolerance, so corners of neighbouring triangles count as one
// point only if their coordinates are equal.
bool SameUV(const CSVector2D& a, float u, float v) {
    return a.x == u && a.y == v;
}

// Weight and bits are cleared together, because a weight left behind would still colour the edges
// in Draw.
void ClearCorner(KTMeshTriangle& t, int j) {
    t.work[j] = 0;
    t.work2[j] = 0;
}

void SelectCorner(KTMeshTriangle& t, int j) {
    t.work2[j] |= KTModelerTextureMapper::kCornerSelected;
    t.work[j] = KTModelerTextureMapper::kFullWeight;
}

// Opens its own glBegin block, so it must be called outside any other one. The square is centred
// on the point.
void Square(float x, float y, float size) {
    const float h = size / 2;
    glBegin(GL_QUADS);
    glVertex2f(x - h, y - h);
    glVertex2f(x + h, y - h);
    glVertex2f(x + h, y + h);
    glVertex2f(x - h, y + h);
    glEnd();
}

} // namespace

KTModelerTextureMapper::KTModelerTextureMapper(KTModeler* owner) : modeler(owner) {}

KTModelerTextureMapper::~KTModelerTextureMapper() {
    context.Destroy();
}

// Looked up anew on each call, so a change of the modeler's mesh takes effect at once. The result
// is null without a modeler, and callers must test it.
CMeshObject* KTModelerTextureMapper::EditMesh() const {
    return modeler ? modeler->editMesh : nullptr;
}

bool KTModelerTextureMapper::HasSelectedFaces() const {
    CMeshObject* mesh = EditMesh();
    if (!mesh)
        return false;
    for (int i = 0; i < mesh->GetTriangleCount(); ++i)
        if (mesh->GetTriangle(i).modelerFlags & kFaceSelected)
            return true;
    return false;
}

// Returns true for every event, including the kinds that it ignores.
bool KTModelerTextureMapper::HandleEvent(const KTEvent& event) {
    switch (event.kind) {
    case KTEvent::kButtonDown:
        ButtonDown(event);
        break;
    case KTEvent::kPointerMove:
        PointerMove(event);
        break;
    case KTEvent::kButtonUp:
        ButtonUp(event);
        break;
    case KTEvent::kKeyUp:
        KeyUp();
        break;
    case KTEvent::kKeyDown:
        KeyDown(event);
        break;
    default:
        break;
    }
    return true;
}

// Gives the surface shared by all selected faces, or -1 if none is selected or they differ.
// Selected faces on surfaces 2, 2 and 5 give -1 at the third.
int KTModelerTextureMapper::GetActiveGroup() const {
    CMeshObject* mesh = EditMesh();
    if (!mesh || mesh->GetTriangleCount() == 0)
        return -1;
    int group = -1;
    for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
        const KTMeshTriangle& t = mesh->GetTriangle(i);
        if (!(t.modelerFlags & kFaceSelected))
            continue;
        if (group == -1)
            group = t.surface;
        else if (group != t.surface)
            return -1;
    }
    return group;
}

// Fits the window to the corners of the selected faces. Without force it stays as it is while all
// those corners are selected, so moving a whole selection does not drag the view along with it.
void KTModelerTextureMapper::FitUVWindow(bool force) {
    CMeshObject* mesh = EditMesh();
    if (!mesh)
        return;
    if (!force) {
        if (mesh->GetTriangleCount() == 0)
            return;
        // Also stays true when no face is selected, in which case the old window is kept.
        bool allSelected = true;
        for (int i = 0; i < mesh->GetTriangleCount() && allSelected; ++i) {
            const KTMeshTriangle& t = mesh->GetTriangle(i);
            if (t.modelerFlags & kFaceSelected)
                for (int j = 0; j < 3; ++j)
                    if (!(t.work2[j] & kCornerSelected))
                        allSelected = false;
        }
        if (allSelected)
            return;
    }
    bool first = true;
    for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
        const KTMeshTriangle& t = mesh->GetTriangle(i);
        if (!(t.modelerFlags & kFaceSelected))
            continue;
        const Corners c(t);
        for (const CSVector2D& uv : c.uv) {
            // The first corner replaces the old bounds, and the others can only widen them.
            // Coordinates from 0 to 1 give a window from -0.1 to 1.1, which is 1.2 wide. With no
            // selected face the old bounds remain.
            if (first) {
                uvWindow[0] = uvWindow[2] = uv.x;
                uvWindow[1] = uvWindow[3] = uv.y;
                first = false;
            }
            uvWindow[0] = std::min(uvWindow[0], uv.x - kMargin);
            uvWindow[1] = std::min(uvWindow[1], uv.y - kMargin);
            uvWindow[2] = std::max(uvWindow[2], uv.x + kMargin);
            uvWindow[3] = std::max(uvWindow[3], uv.y + kMargin);
        }
    }
    // The margins keep both sizes above zero for coordinates of ordinary magnitude, even if all
    // corners coincide. UVToWindow and Draw divide by them.
    uvWindow[4] = uvWindow[2] - uvWindow[0];
    uvWindow[5] = uvWindow[3] - uvWindow[1];
}

void KTModelerTextureMapper::ClearUVSelection() {
    if (CMeshObject* mesh = EditMesh())
        for (int i = 0; i < mesh->GetTriangleCount(); ++i)
            for (int j = 0; j < 3; ++j)
                ClearCorner(mesh->GetTriangle(i), j);
    // Ends a drag in progress, since PointerMove does nothing without capture.
    capture = 0;
    FitUVWindow(false);
    Invalidate();
    RedrawIfPending();
}

bool KTModelerTextureMapper::RedrawIfPending() {
    if (!IsRedrawPending())
        return false;
    if (redrawCallback)
        redrawCallback(redrawUser);
    // The request counts as served even if no callback is set.
    flags &= ~kRedrawPending;
    return true;
}

void KTModelerTextureMapper::Resize(int w, int h) {
    // A zero size is ignored and the last usable one is kept.
    if (w == 0 || h == 0)
        return;
    width = w;
    height = h;
    FitUVWindow(false);
    Invalidate();
}

bool KTModelerTextureMapper::CreateContext(uint32_t pixelFormatFlags, int colorBits) {
    return context.Create(pixelFormatFlags, colorBits);
}

// Maps into a drawing area inset by 2 pixels on each side, with y pointing down. In a 104 by 104
// window showing UV 0 to 1, u = 0 lands at x = 2 and u = 1 at x = 102, while v = 0 lands at y =
// 102 and v = 1 at y = 2.
CSVector2D KTModelerTextureMapper::UVToWindow(float u, float v) const {
    const float w = float(width - 4), h = float(height - 4);
    return CSVector2D((u - uvWindow[0]) / uvWindow[4] * w + 2, h - h * (v - uvWindow[1]) / uvWindow[5] + 2);
}

// The inverse of UVToWindow; in the same example x = 52 gives u = 0.5. The size must not be 4 in
// either direction, as that would divide by zero.
CSVector2D KTModelerTextureMapper::WindowToUV(float x, float y) const {
    const float w = float(width - 4), h = float(height - 4);
    return CSVector2D((x - 2) / w * uvWindow[4] + uvWindow[0], (h - (y - 2)) / h * uvWindow[5] + uvWindow[1]);
}

void KTModelerTextureMapper::RedrawViews() {
    if (modeler) {
        modeler->InvalidateViews();
        modeler->FlushViewRedraws();
    }
}

// --- Events

void KTModelerTextureMapper::ButtonDown(const KTEvent& e) {
    // dragPoint changes its unit: it holds window pixels for a rubber band, but UV coordinates
    // once a corner has been hit.
    dragStart = dragPoint = CSVector2D(float(e.x), float(e.y));
    falloffPick = (e.buttons & KTEvent::kRightButton) || (modeler && modeler->falloffSelection) ? 1 : 0;
    CMeshObject* mesh = EditMesh();
    if (mesh && HasDrawingArea() && GetActiveGroup() != -1 && HasSelectedFaces()) {
        const bool shift = e.IsShift(), alt = e.IsAlt();
        const float x = float(e.x), y = float(e.y);
        // Distances are measured in pixels on each axis, so the reach is a square that does not
        // depend on the zoom.
        auto near = [&](const CSVector2D& uv) {
            const CSVector2D p = UVToWindow(uv.x, uv.y);
            return std::fabs(p.x - x) < kHitDistance && std::fabs(p.y - y) < kHitDistance;
        };
        // Alt extends the pick to faces that are not selected.
        auto inSet = [&](const KTMeshTriangle& t) { return alt || (t.modelerFlags & kFaceSelected); };
        bool hit = false, onSelection = false;
        for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
            KTMeshTriangle& t = mesh->GetTriangle(i);
            if (!inSet(t))
                continue;
            const Corners c(t);
            // The search does not stop at the first hit, because corners that meet at one point
            // are stored once per triangle and must change together. The last one found becomes
            // the drag's start.
            for (int j = 0; j < 3; ++j) {
                if (!near(c.uv[j]))
                    continue;
                hit = true;
                dragPoint = c.uv[j];
                // Shift toggles the corner. Without shift, pressing on a selected corner keeps the
                // whole selection, so that the drag can move all of it.
                if (t.work2[j] & kCornerSelected) {
                    if (shift)
                        ClearCorner(t, j);
                    else
                        onSelection = true;
                } else if (shift) {
                    SelectCorner(t, j);
                }
                if (alt)
                    t.work2[j] |= kCornerSelected;
            }
        }
        if (!hit) {
            // A press on empty space starts a new selection, while shift keeps the old one for the
            // rubber band to modify.
            if (!shift)
                for (int i = 0; i < mesh->GetTriangleCount(); ++i)
                    for (int j = 0; j < 3; ++j)
                        ClearCorner(mesh->GetTriangle(i), j);
            rubberBand = 1;
        } else if (!onSelection) {
            // The press hit only corners that were not selected before. Without shift they become
            // the whole selection; with shift the first loop has already toggled them, and this
            // one only clears faces outside the set or applies the falloff.
            bool done = false;
            for (int i = 0; i < mesh->GetTriangleCount() && !done; ++i) {
                KTMeshTriangle& t = mesh->GetTriangle(i);
                if (!inSet(t)) {
                    for (int j = 0; j < 3; ++j)
                        ClearCorner(t, j);
                    continue;
                }
                const Corners c(t);
                for (int j = 0; j < 3 && !done; ++j) {
                    const bool within = near(c.uv[j]);
                    if (within && falloffPick) {
                        SelectWithFalloff(c.uv[j].x, c.uv[j].y, kCornerSelected);
                        // SelectWithFalloff has set the weights of the whole group, and going on
                        // would overwrite them.
                        done = true;
                    } else if (!shift) {
                        if (within)
                            SelectCorner(t, j);
                        else
                            ClearCorner(t, j);
                    }
                }
            }
        }
    }
    uFreeze.on = vFreeze.on = 0;
    dragRecorded = 0;
    RedrawViews();
}

// Converts the pointer to UV along one axis, where n is its position as a fraction of the window.
// Near an edge the moved corners make FitUVWindow widen the window, which would change the mapping
// under a resting pointer and let the corners run away. The bounds are therefore held from the
// first contact. Frozen at max 1.1 and range 1.2, n = 1.1 gives 0.1 * 1.2 + 1.1 = 1.22, however
// far the window has grown since.
float KTModelerTextureMapper::FrozenCoordinate(float value, float n, float min, float max, float range,
                                               Freeze& freeze) const {
    if (value - kMargin < min) {
        if (!freeze.on) {
            freeze.on = 1;
            freeze.origin = min;
            freeze.range = range;
        }
        return n * freeze.range + freeze.origin;
    }
    if (value + kMargin > max) {
        if (!freeze.on) {
            freeze.on = 1;
            freeze.origin = max;
            freeze.range = range;
        }
        return (n - 1) * freeze.range + freeze.origin;
    }
    // Away from both edges the current window applies again, and the next contact captures new
    // bounds.
    freeze.on = 0;
    return value;
}

void KTModelerTextureMapper::PointerMove(const KTEvent& e) {
    if (!capture)
        return;
    CMeshObject* mesh = EditMesh();
    if (!mesh || !HasDrawingArea())
        return;
    const float x = float(e.x), y = float(e.y);
    if (rubberBand) {
        dragPoint = CSVector2D(x, y);
    } else {
        // Small movements within a click leave the corners alone. Past the threshold the undo step
        // is recorded once, before anything moves, so one undo reverts the whole drag.
        if (!dragRecorded) {
            if (std::hypot(x - dragStart.x, y - dragStart.y) < kDragThreshold)
                return;
            RecordMoveStep();
            dragRecorded = 1;
        }
        const int group = GetActiveGroup();
        if (group >= 0 && HasSelectedFaces()) {
            const float w = float(width - 4), h = float(height - 4);
            const float nx = (x - 2) / w, ny = (h - (y - 2)) / h;
            const CSVector2D p = WindowToUV(x, y);
            CSVector2D target(FrozenCoordinate(p.x, nx, uvWindow[0], uvWindow[2], uvWindow[4], uFreeze),
                              FrozenCoordinate(p.y, ny, uvWindow[1], uvWindow[3], uvWindow[5], vFreeze));
            // Ctrl snaps the target to the nearest unselected corner of the same surface, on
            // unselected faces too. If there is none, the target stays where it is.
            if (e.IsCtrl()) {
                float best = std::numeric_limits<float>::max();
                CSVector2D snap = target;
                for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
                    const KTMeshTriangle& t = mesh->GetTriangle(i);
                    if (t.surface != group)
                        continue;
                    const Corners c(t);
                    for (int j = 0; j < 3; ++j) {
                        // Selected corners move with the pointer, so they would make useless
                        // targets.
                        if (t.work2[j] & kCornerSelected)
                            continue;
                        const float d = std::hypot(c.uv[j].x - target.x, c.uv[j].y - target.y);
                        if (d < best) {
                            best = d;
                            snap = c.uv[j];
                        }
                    }
                }
                target = snap;
            }
            // Each event applies only the distance from the previous target, and the steps add up
            // to the full drag.
            const CSVector2D delta(target.x - dragPoint.x, target.y - dragPoint.y);
            dragPoint = target;
            MoveSelectedCorners(group, delta);
        }
        // Here the modeler's views are redrawn instead, and the UV window is not refitted until
        // the button is released.
        if (modeler && modeler->updateAllViewports) {
            RedrawViews();
            return;
        }
    }
    FitUVWindow(false);
    Invalidate();
    RedrawIfPending();
}

void KTModelerTextureMapper::ButtonUp(const KTEvent& e) {
    uFreeze.on = vFreeze.on = 0;
    CMeshObject* mesh = EditMesh();
    if (rubberBand) {
        if (mesh && GetActiveGroup() >= 0 && HasSelectedFaces()) {
            // The band may be drawn in any direction, so its corners are sorted first.
            const float left = std::min(dragStart.x, dragPoint.x), right = std::max(dragStart.x, dragPoint.x);
            const float top = std::min(dragStart.y, dragPoint.y), bottom = std::max(dragStart.y, dragPoint.y);
            for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
                KTMeshTriangle& t = mesh->GetTriangle(i);
                if (!(t.modelerFlags & kFaceSelected)) {
                    for (int j = 0; j < 3; ++j)
                        ClearCorner(t, j);
                    continue;
                }
                const Corners c(t);
                for (int j = 0; j < 3; ++j) {
                    const CSVector2D p = UVToWindow(c.uv[j].x, c.uv[j].y);
                    // The bounds are exclusive, so a click without movement encloses nothing. A
                    // corner inside is toggled, which amounts to selecting it without shift,
                    // because ButtonDown has then already cleared the selection.
                    if (p.x > left && p.x < right && p.y > top && p.y < bottom) {
                        if (t.work2[j] & kCornerSelected)
                            ClearCorner(t, j);
                        else
                            SelectCorner(t, j);
                    } else if (!e.IsShift()) {
                        ClearCorner(t, j);
                    }
                }
            }
        }
        rubberBand = 0;
    }
    // Forced, because a fully selected set has kept its old window during the drag.
    FitUVWindow(true);
    RedrawViews();
}

// Ends the run of nudges, so the next arrow key records a new undo step.
void KTModelerTextureMapper::KeyUp() {
    if (!nudging)
        return;
    nudging = 0;
    RedrawViews();
}

void KTModelerTextureMapper::KeyDown(const KTEvent& e) {
    if (!EditMesh() || !(e.modifiers & KTEvent::kArrows) || !HasDrawingArea())
        return;
    const int group = GetActiveGroup();
    // Repeated key events share the step recorded at the first one.
    if (!nudging) {
        RecordMoveStep();
        nudging = 1;
    }
    // The setting counts in hundredths of a UV unit: 10 moves by 0.1, or by 1.0 with shift.
    float step = float(modeler ? modeler->nudgeStep : 10) / 100.0f;
    if (e.IsShift())
        step *= 10;
    CSVector2D offset;
    if (e.IsRight())
        offset.x = step;
    else if (e.IsLeft())
        offset.x = -step;
    else if (e.IsUp())
        offset.y = step;
    else
        offset.y = -step;
    if (group >= 0)
        MoveSelectedCorners(group, offset);
    FitUVWindow(true);
    RedrawViews();
}

// Must be called before any corner moves, since the snapshot is what undo restores.
void KTModelerTextureMapper::RecordMoveStep() {
    CMeshObject* mesh = EditMesh();
    if (!mesh)
        return;
    if (modeler)
        modeler->modified = 1;
    BeginUndoStepById(kMoveStepId, modeler);
    mesh->SaveUndoSnapshot(kMoveStepId);
    UndoManager::EndStep();
}

void KTModelerTextureMapper::MoveSelectedCorners(int group, const CSVector2D& offset) {
    CMeshObject* mesh = EditMesh();
    if (!mesh)
        return;
    for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
        KTMeshTriangle& t = mesh->GetTriangle(i);
        // Filters by surface and not by face selection, so corners picked with alt on unselected
        // faces of the group move too.
        if (t.surface != group)
            continue;
        bool moved = false;
        for (int j = 0; j < 3; ++j) {
            if (!(t.work2[j] & kCornerSelected))
                continue;
            // The weight scales the movement: at 32768 a corner follows about half of the offset,
            // and at 0 it stays in place.
            const float k = float(t.work[j]) / 65535.0f;
            t.MoveCornerTextureCoordinate(CSVector2D(offset.x * k, offset.y * k), j);
            moved = true;
        }
        // Refreshed once per triangle, after all its corners have moved.
        if (moved)
            mesh->RefreshTriangleDrawTexture(i);
    }
}

// --- Selection by coordinate

void KTModelerTextureMapper::SetCornersAtUV(float u, float v, uint16_t weight, uint16_t bits) {
    CMeshObject* mesh = EditMesh();
    if (!mesh)
        return;
    // Goes through the whole mesh whatever the surface. The weight is replaced, while the bits are
    // added to those already set.
    for (int i = 0; i < mesh->GetTriangleCount(); ++i) {
        KTMeshTriangle& t = mesh->GetTriangle(i);
        const Corners c(t);
        for (int j = 0; j < 3; ++j)
            if (SameUV(c.uv[j], u, v)) {
                t.work[j] = weight;
                t.work2[j] |= bits;
            }
    }
}

// Selects the corners at one point and then, ring by ring, those around it with decreasing weight.
// During the search work holds ring numbers; only afterwards are these turned into weights, so the
// order of the passes below is essential.
void KTModelerTextureMapper::SelectWithFalloff(float u, float v, uint16_t bits) {
    CMeshObject* mesh = EditMesh();
    const int group = GetActiveGroup();
    if (!mesh || group < 0 || !modeler)
        return;
    const int count = mesh->GetTriangleCount();
    auto eachGroupCorner = [&](auto f) {
        for (int i = 0; i < count; ++i) {
            KTMeshTriangle& t = mesh->GetTriangle(i);
            if (t.surface == group)
                for (int j = 0; j < 3; ++j)
                    f(t, j);
        }
    };
    // The seed.
    for (int i = 0; i < count; ++i) {
        KTMeshTriangle& t = mesh->GetTriangle(i);
        if (t.surface != group)
            continue;
        const Corners c(t);
        for (int j = 0; j < 3; ++j) {
            const bool seed = SameUV(c.uv[j], u, v);
            // The seed is ring 0. For the rest, kFullWeight means not reached yet and must not
            // coincide with a ring number.
            t.work[j] = seed ? 0 : kFullWeight;
            t.work2[j] = seed ? bits : 0;
        }
    }
    // The rings.
    for (int m = 0; m < modeler->falloffRings; ++m) {
        // Each pass takes the unvisited triangles that touch ring m and gives their unreached
        // corners number m + 1. Setting all corners at the same coordinates carries the search
        // over to neighbouring triangles. Corners numbered in a pass do not match m, so it cannot
        // run ahead by a ring.
        bool found = false;
        for (int i = 0; i < count; ++i) {
            KTMeshTriangle& t = mesh->GetTriangle(i);
            if (t.surface != group || (t.modelerFlags & kFaceVisited))
                continue;
            if (t.work[0] != m && t.work[1] != m && t.work[2] != m)
                continue;
            found = true;
            // Reached faces join the face selection as well, which is why the selection is counted
            // again at the end.
            t.modelerFlags |= kFaceVisited | kFaceSelected;
            const Corners c(t);
            for (int j = 0; j < 3; ++j)
                if (!(t.work2[j] & bits))
                    SetCornersAtUV(c.uv[j].x, c.uv[j].y, uint16_t(m + 1), bits);
        }
        // No triangle is left to grow into, so further rings would find nothing.
        if (!found)
            break;
    }
    // The visited mark must be gone before the next call, which would otherwise skip these
    // triangles.
    for (int i = 0; i < count; ++i)
        mesh->GetTriangle(i).modelerFlags &= uint16_t(~kFaceVisited);

    // The weights of the rings.
    const float strength = modeler->falloffStrength;
    // Two falloff curves. With falloffWeighting and strength 10, rings 0, 1 and 2 get 32767, 13107
    // and 6553. Without it, strength 0.8 gives a base of 2, and the same rings get 65535, 32767
    // and 4095.
    auto weightOf = [&](int ring) -> uint32_t {
        if (modeler->falloffWeighting) {
            const double k = strength / 10.0;
            return uint32_t(65535.0 / (1.0 + k * double(ring + 1) * double(ring + 1)));
        }
        return uint32_t(65535.0 / std::pow(double(strength) + 1.2, double(ring) * double(ring)));
    };
    int farthest = -1;
    double sum = 0.0;
    int near = 0;
    eachGroupCorner([&](KTMeshTriangle& t, int j) {
        if (!(t.work2[j] & bits))
            return;
        const int ring = t.work[j];
        farthest = std::max(farthest, ring);
        // Rings 0 and 1 are summed for the average that becomes the seed's weight under
        // falloffWeighting. A point shared by several triangles counts once for each.
        if (ring <= 1) {
            sum += double(weightOf(ring));
            ++near;
        }
    });
    if (farthest < 0)
        return;
    // Taken while work still holds ring numbers. It is the lower end of the scale used below.
    const uint32_t b = weightOf(farthest);
    uint32_t a = 65535;
    // Replaces ring numbers with weights in place, so it may run only once.
    eachGroupCorner([&](KTMeshTriangle& t, int j) {
        if (t.work2[j] & bits)
            t.work[j] = uint16_t(std::min<uint32_t>(weightOf(t.work[j]), 65535));
    });
    if (modeler->falloffWeighting) {
        a = near > 0 ? uint32_t(sum / near) : 65535;
        SetCornersAtUV(u, v, uint16_t(std::min<uint32_t>(a, 65535)), kCornerSelected);
    }
    // Normalised so that the seed ends at 65535 and the farthest ring near 0; with no ring beyond the
    // seed every reached corner is fully selected.
    eachGroupCorner([&](KTMeshTriangle& t, int j) {
        if (!(t.work2[j] & bits)) {
            t.work[j] = 0;
            return;
        }
        uint32_t w = kFullWeight;
        // The product fits 32 bits, as 65535 * 65536 is just below the limit. With a = 65535 and b
        // = 4095, a weight of 32767 becomes 30583. The seed comes to 65536 and has to be clamped,
        // because the cast to 16 bits would turn it into 0.
        if (a != b)
            w = (uint32_t(t.work[j]) - b) * 65536u / (a - b);
        t.work[j] = uint16_t(std::min<uint32_t>(w, 65535));
    });
    mesh->SetModelerFlagBits(CMeshObject::kFacesChanged);
    mesh->CountFaceSelection();
}

// --- Drawing

void KTModelerTextureMapper::Draw() {
    const int w = width, h = height;
    // The viewport is inset by 2 pixels to match UVToWindow, and the projection below squeezes the
    // full window size into it. Negative sizes are avoided because OpenGL rejects them.
    glViewport(2, 2, std::max(w - 4, 0), std::max(h - 4, 0));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Depth writes must be enabled first, since glClear respects the depth mask.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_STENCIL_TEST);
    glClearColor(0.55f, 0.55f, 0.55f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    CMeshObject* mesh = EditMesh();
    const int group = GetActiveGroup();
    // Without a single common surface there is nothing to edit, so a hint is shown instead.
    if (mesh && group == -1) {
        glColor3f(1, 1, 1);
        glRectf(0, float(h), 280, float(h - 38));
        glColor3f(0, 0, 0);
        glRasterPos2f(5, float(h - 16));
        ktglut::HelveticaText("Please select faces from a single surface group");
        glRasterPos2f(5, float(h - 32));
        ktglut::HelveticaText("to enable the texture mapper.");
    } else if (mesh) {
        glColor3f(1, 1, 1);
        const CSurfaceMaterial* surface = mesh->GetSurface(group);
        CMaterial* material = surface ? surface->GetEffectiveMaterial() : nullptr;
        if (material && material->BindGLTexture()) {
            // The texture coordinates are the window's own bounds, so the picture lines up with
            // the corners drawn over it.
            glBegin(GL_QUADS);
            glTexCoord2f(uvWindow[0], uvWindow[1]);
            glVertex2f(0, 0);
            glTexCoord2f(uvWindow[2], uvWindow[1]);
            glVertex2f(float(w), 0);
            glTexCoord2f(uvWindow[2], uvWindow[3]);
            glVertex2f(float(w), float(h));
            glTexCoord2f(uvWindow[0], uvWindow[3]);
            glVertex2f(0, float(h));
            glEnd();
        }
        glDisable(GL_TEXTURE_2D);
        auto at = [&](const CSVector2D& uv) {
            // Unlike UVToWindow, y points up here as the projection does, and the inset is left to
            // the viewport.
            return CSVector2D((uv.x - uvWindow[0]) / uvWindow[4] * float(w),
                              (uv.y - uvWindow[1]) / uvWindow[5] * float(h));
        };
        const int count = mesh->GetTriangleCount();
        // Passes are drawn from back to front: unselected faces, then selected faces with their
        // unselected corners, then the selected corners, which nothing may cover.
        for (int pass = 0; pass < 3; ++pass)
            for (int i = 0; i < count; ++i) {
                const KTMeshTriangle& t = mesh->GetTriangle(i);
                if (t.surface != group)
                    continue;
                const bool selected = (t.modelerFlags & kFaceSelected) != 0;
                const Corners c(t);
                CSVector2D p[3] = {at(c.uv[0]), at(c.uv[1]), at(c.uv[2])};
                if (pass == 0 && !selected) {
                    glColor3f(0, 0, 0);
                    glBegin(GL_LINE_LOOP);
                    for (const CSVector2D& q : p)
                        glVertex2f(q.x, q.y);
                    glEnd();
                    for (const CSVector2D& q : p)
                        Square(q.x, q.y, 6);
                } else if (pass == 1 && selected) {
                    glBegin(GL_LINES);
                    for (int j = 0; j < 3; ++j) {
                        const int k = (j + 1) % 3;
                        // An edge takes the average weight of its two ends, from red at 0 to
                        // yellow at full weight. Ends of 65535 and 0 give a green value of 0.5,
                        // which is orange.
                        glColor3f(1, (float(t.work[j]) + float(t.work[k])) / 2 / 65535.0f, 0);
                        glVertex2f(p[j].x, p[j].y);
                        glVertex2f(p[k].x, p[k].y);
                    }
                    glEnd();
                    for (int j = 0; j < 3; ++j)
                        if (!(t.work2[j] & kCornerSelected)) {
                            // A smaller white square over the red one leaves a red frame, which
                            // marks an unselected corner.
                            glColor3f(1, 0, 0);
                            Square(p[j].x, p[j].y, 6);
                            glColor3f(1, 1, 1);
                            Square(p[j].x, p[j].y, 4);
                        }
                } else if (pass == 2 && selected) {
                    for (int j = 0; j < 3; ++j)
                        if (t.work2[j] & kCornerSelected) {
                            glColor3f(1, float(t.work[j]) / 65535.0f, 0);
                            Square(p[j].x, p[j].y, 6);
                        }
                }
            }
    }
    if (rubberBand) {
        // The band is kept in window pixels with y pointing down, so y is flipped for the
        // projection. The stipple is switched off again so that later lines are solid.
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0xAAAA);
        glColor3f(1, 1, 1);
        glBegin(GL_LINE_LOOP);
        glVertex2f(dragStart.x, float(h) - dragStart.y);
        glVertex2f(dragPoint.x, float(h) - dragStart.y);
        glVertex2f(dragPoint.x, float(h) - dragPoint.y);
        glVertex2f(dragStart.x, float(h) - dragPoint.y);
        glEnd();
        glDisable(GL_LINE_STIPPLE);
    }
    glFlush();
}
