// CMeshObject in the modeler's viewports: the surfaces with the selection overlays (selected and
// highlighted faces, edges and vertices), the ghosted look of the other objects, and the pick drawing
// that names vertices, edges (through thin slivers beside them) and faces under (object, mode, kind,
// index).

#include "geometry/CMeshObject.h"

#include <GL/gl.h>

#include <cstddef>

#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTMeshModelerLink.h"
#include "materials/CSurfaceMaterial.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLPickNames.h"

using namespace meshobject;

// Draws a mesh that is under modeler edit with fixed-function OpenGL, either as colours or as pick
// names. CanDraw is the entry and sends each draw call one of the two ways. The colour path
// refreshes the shared lists first, then draws surfaces, edges and points inside one pushed
// attribute block. The pick path pushes four names per hit and draws the same geometry without
// materials. Surfaces and faces index drawList, which holds three records per triangle in triangle
// order, while edges and points index the mesh's own vertices, so the matching array must be bound
// before a list is drawn.
static_assert(sizeof(KTMeshVertex) == 16, "the vertex records are bound with a stride of 16 bytes");

namespace {

// Tested on vertex flags only; selected edges and faces come from the prepared index lists
// instead.
constexpr uint16_t kSelectedBit = 0x2;
// The same bit value is tested on an edge's flags and on a triangle's modelerFlags.
constexpr uint16_t kHiddenBit = 0x4;
constexpr uint32_t kPickSelectedOnly = 0x1;
constexpr uint32_t kChildrenSecondPass = 0x4;
constexpr GLbitfield kEnableMask = 0x2B71;
constexpr GLbitfield kPolygonModeMask = 0x0B48;
constexpr float kPointSize = 3.0f;
constexpr float kOverlayPointSize = 4.0f + 2.0f;
constexpr float kLineWidth = 1.0f;
constexpr float kSecondLineWidth = 1.0f;

// Pick names of the element kinds.
constexpr GLuint kVertexName = 0, kEdgeName = 1, kFaceName = 2, kGroupFaceName = 3, kObjectFaceName = 4;

// Rows of four bytes 0x88 and four bytes 0x22 in turn (the ghosted look).
const GLubyte* GhostStipple() {
    return HiddenStipple();
}

// Leaves the vertex array enabled, so the caller must disable it when done. The pointer goes
// straight into the vertex storage, so the array must not be resized before the last draw that
// uses it.
void BindVertexRecords(const KTMeshVertex* base) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(KTMeshVertex), &base->position);
}

// The indices refer to whichever vertex array is bound at the time of the call. An empty list
// draws nothing, so callers need no check of their own.
void DrawList(GLenum mode, const KTArray<uint32_t>& list) {
    if (list.GetSize() > 0)
        glDrawElements(mode, list.GetSize(), GL_UNSIGNED_INT, list.GetData());
}

// The sliver of an edge towards one of its faces: a thin triangle beside the edge, turned like the face.
void DrawSliver(const CSVector& from, const CSVector& to, const CSVector& middle, const CSVector& opposite) {
    // The tip lies 0.0005 units from the middle, whatever the size of the edge. For an edge from
    // (0,0,0) to (1,0,0) and an opposite vertex at (0.5,1,0) it is (0.5,0.0005,0).
    const CSVector tip = Add(middle, Scale(Normalised(Sub(opposite, middle)), 0.0005f));
    glVertex3f(from.x, from.y, from.z);
    glVertex3f(tip.x, tip.y, tip.z);
    glVertex3f(to.x, to.y, to.z);
}

} // namespace

// Does the drawing as a side effect and returns true on each path, so the result does not tell
// whether anything was drawn. Objects outside modeler edit get nothing drawn here.
bool CMeshObject::CanDraw(CDrawingParameters* parameters, uint32_t name) {
    if (!(GetObjectFlags() & kUnderModelerEdit))
        return true;
    // A hidden object is still drawn when the caller passes kDrawHidden; DrawPickNames tests for
    // hidden again, so such an object can be seen but not picked.
    if (IsHidden() && !(parameters->drawFlags & kDrawHidden))
        return true;
    if (parameters->drawFlags & kDrawPicking)
        DrawPickNames(parameters, name);
    else
        DrawEdited(parameters, name);
    return true;
}

// For an object selected in mesh edit mode the base class is bypassed and true is returned, unless
// the extra flag kChildrenSecondPass asks for the pass explicitly.
bool CMeshObject::DrawChildrenSecondPass(CDrawingParameters* parameters) {
    const KTMeshModelerLink* link = GetModelerLink();
    if (link && link->meshEditMode && (modelerFlags & kObjectSelectedInModeler) &&
        !(parameters->extraDrawFlags & kChildrenSecondPass))
        return true;
    return C3DObject::DrawChildrenSecondPass(parameters);
}

void CMeshObject::DrawEdited(CDrawingParameters* parameters, uint32_t name) {
    const uint32_t flags = parameters->drawFlags;
    // The first pass clears this object's record of transparent surfaces, and the second pass
    // leaves at once if none is on record. The two passes must therefore run in this order.
    if (!(flags & kDrawSecondPass))
        parameters->ClearTransparentSurfaces(this);
    else if (!parameters->HasTransparentSurfaces(this))
        return;
    // Both refreshes come before the first draw because everything below reads drawList and
    // indexLists. DrawModelerSurfaces draws nothing if the draw list does not match the triangle
    // count.
    UpdateModelerDrawList();
    RefreshModelerLists();
    const KTMeshModelerLink* link = GetModelerLink();
    // An object is ghosted only when the link asks for it, the object is not selected in the
    // modeler, and the name passed in is either 0 or the pick name of the mesh being edited.
    const bool ghosted = link && link->ghostOthers &&
                         (name == 0 || name == KTGLPickNameOf(parameters, link->editMesh)) &&
                         !(modelerFlags & kObjectSelectedInModeler);
    // Everything changed below, such as stipple, lighting, offset and line state, is undone by the
    // pop at the end. Vertex array enables are client state and not covered, so the drawing
    // methods switch those off themselves.
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_POLYGON_STIPPLE_BIT | GL_LINE_BIT | GL_LIGHTING_BIT |
                 GL_CURRENT_BIT | GL_POINT_BIT | GL_DEPTH_BUFFER_BIT);
    if (ghosted) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_POLYGON_STIPPLE);
        glPolygonStipple(GhostStipple());
        glEnable(GL_LINE_STIPPLE);
        // The pattern 0xAAAA with factor 1 draws every second pixel of a line.
        glLineStipple(1, 0xAAAA);
        glEnable(GL_DEPTH_TEST);
    }
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the filled faces slightly back in depth, so that lines and points drawn later at the
    // same positions are not lost in them. The offset affects filled polygons only.
    glPolygonOffset(1.0f, 1.0f);
    DrawModelerSurfaces(parameters, false);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_TEXTURE_2D);
    // The overlays belong to the selected object and are drawn once, in the first pass.
    if (!ghosted && (modelerFlags & kObjectSelectedInModeler) && !(flags & kDrawSecondPass)) {
        glDisable(GL_LIGHTING);
        if (flags & kDrawModelerEdges) {
            // Draws the same triangles as outlines. The mode goes back to fill afterwards because
            // the attribute block is popped only at the end.
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            DrawModelerSurfaces(parameters, false);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        }
        if (!edgeMap.IsEmpty()) {
            DrawModelerEdges(parameters);
        } else if (flags & kDrawModelerEdges) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
            DrawModelerSurfaces(parameters, true);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        }
        // Modes up to 2 show the points; without a modeler link none are drawn.
        if (link && link->selectionMode <= 2)
            DrawModelerPoints(parameters);
    }
    glPopAttrib();
}

// Builds the name stack as object, mode, kind and index. Each push needs its pop on the same path,
// since a leftover name would shift the position of those in later hits.
void CMeshObject::DrawPickNames(CDrawingParameters* parameters, uint32_t name) {
    const KTMeshModelerLink* link = GetModelerLink();
    const uint32_t flags = parameters->drawFlags;
    // One pass names everything: the transparent pass has nothing else to pick.
    if (!link || (flags & kDrawSecondPass) || !(flags & kDrawContent) || IsHidden())
        return;
    const int mode = link->selectionMode;
    if (mode >= 8 || mode < 0)
        return;
    // While the others are ghosted, only selected objects can be picked, except in mode 6, where
    // an unselected object can be picked too.
    if (link->ghostOthers && mode != 6 && !(modelerFlags & kObjectSelectedInModeler))
        return;
    // A name of 0 means the caller has none, so the object's own pick name is looked up.
    glPushName(name != 0 ? name : KTGLPickNameOf(parameters, this));
    glPushName(GLuint(mode));
    switch (mode) {
    case 0:
    case 1:
        // Faces are named along with the vertices, and the kind in third place tells the two hits
        // apart. They are left out only in mode 0 with no area pick and kDrawNoCulling set.
        if (link->areaPick || mode == 1 || !(flags & kDrawNoCulling))
            PickFaces(parameters, true);
        PickVertices(parameters);
        break;
    case 2:
    case 7:
        PickEdges(parameters);
        break;
    case 3:
        PickFaces(parameters, true);
        break;
    case 4:
    case 5:
        // The kind is pushed here and PickFaces is told not to push its own, which keeps the stack
        // at four names. With both, the triangle index would move to fifth place.
        glPushName(kGroupFaceName);
        PickFaces(parameters, false);
        glPopName();
        break;
    case 6:
        glPushName(kObjectFaceName);
        PickFaces(parameters, false);
        glPopName();
        break;
    default:
        break;
    }
    glPopName();
    glPopName();
}

void CMeshObject::DrawModelerSurfaces(CDrawingParameters* parameters, bool outlineOnly) {
    const int count = triangles.GetSize();
    // The index lists assume three records per triangle, so 12 triangles need exactly 36. With any
    // other size the indices could point at the wrong records or past the end, and nothing is
    // drawn.
    if (drawList.GetSize() == 0 || drawList.GetSize() != 3 * count)
        return;
    const KTMeshModelerLink* link = GetModelerLink();
    const uint32_t flags = parameters->drawFlags;
    const KTMeshDrawVertex* base = drawList.GetData();
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, sizeof(KTMeshDrawVertex), &base->normal);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(KTMeshDrawVertex), &base->u);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(KTMeshDrawVertex), &base->position);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(kLineWidth);
    glColor3f(1.0f, 1.0f, 1.0f);
    const KTArray<uint32_t>& selected = indexLists[selectedFaceList];
    const KTArray<uint32_t>& highlighted = indexLists[highlightedFaceList];
    const int surfaces = GetSurfaceCount();
    // Object mode: the modeler is not editing components.
    const bool objectMode = link && !link->meshEditMode;
    // Texture editing of this very mesh replaces the whole normal branch, including its selection
    // and highlight overlays, and ignores outlineOnly. The selected faces go first, then the
    // surfaces that accept their material.
    if (link && link->textureEditMode && link->editMesh == this) {
        if (selected.GetSize() > 0) {
            ApplySurfaceMaterialGL(parameters, -1, false, false, false, 0);
            DrawList(GL_TRIANGLES, selected);
        }
        glPushAttrib(kPolygonModeMask);
        glPushAttrib(kEnableMask);
        if (!(flags & kDrawModelerEdges)) {
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            glEnable(GL_DEPTH_TEST);
        }
        for (int s = 0; s < surfaces; ++s) {
            const CSurfaceMaterial* surface = GetSurface(s);
            if (surface && surface->indices.GetSize() > 0 &&
                ApplySurfaceMaterialGL(parameters, s, true, false, false, 1))
                DrawList(GL_TRIANGLES, surface->indices);
        }
        glPopAttrib();
        glPopAttrib();
    } else if (!outlineOnly) {
        // A selected object without flag 0x200000 is drawn with one material setup, made once
        // before the loop with surface number -1. Otherwise each surface sets up its own material,
        // and one whose setup returns false is skipped in this pass.
        if (!(flags & 0x200000) && (modelerFlags & kObjectSelectedInModeler)) {
            ApplySurfaceMaterialGL(parameters, -1, false, false, false, 0);
            for (int s = 0; s < surfaces; ++s) {
                if (const CSurfaceMaterial* surface = GetSurface(s))
                    DrawList(GL_TRIANGLES, surface->indices);
            }
        } else {
            // Moves the top three bits of the flags to bits 8 to 10 and puts the choice below into
            // bit 0. Flags of 0x60200000 give 3 * 256 + 1 = 769, provided kDrawModelerEdges is
            // clear.
            const uint32_t pass =
                ((flags >> 29) << 8) + ((flags & 0x200000) && !(flags & kDrawModelerEdges) ? 1 : 0);
            for (int s = 0; s < surfaces; ++s) {
                const CSurfaceMaterial* surface = GetSurface(s);
                if (surface && surface->indices.GetSize() > 0 &&
                    ApplySurfaceMaterialGL(parameters, s, false, false, false, pass))
                    DrawList(GL_TRIANGLES, surface->indices);
            }
        }
        const int mode = link ? link->selectionMode : 0;
        const bool faceModes = mode >= 4 && mode <= 6;
        if (selected.GetSize() > 0) {
            if (faceModes) {
                // Object mode uses a blue tone and component editing an amber one; the two have
                // the same three channel values in reverse order.
                if (objectMode)
                    glColor3f(0.45f, 0.75f, 0.86f);
                else
                    glColor3f(0.86f, 0.75f, 0.45f);
                glDisable(GL_LINE_SMOOTH);
                glLineWidth(kLineWidth);
            } else {
                glColor3f(1.0f, 0.0f, 0.0f);
                glEnable(GL_LINE_SMOOTH);
                glLineWidth(kSecondLineWidth);
            }
            ApplySurfaceMaterialGL(parameters, -1, false, false, true, 0);
            DrawList(GL_TRIANGLES, selected);
        }
        // Comes after the selection, so a face that is in both lists gets the highlight last.
        if (highlighted.GetSize() > 0) {
            if (objectMode)
                glColor3f(0.37f, 0.62f, 0.71f);
            else
                glColor3f(0.71f, 0.62f, 0.37f);
            if (faceModes) {
                glDisable(GL_LINE_SMOOTH);
                glLineWidth(kLineWidth);
            } else {
                glEnable(GL_LINE_SMOOTH);
                glLineWidth(kSecondLineWidth);
            }
            ApplySurfaceMaterialGL(parameters, -1, false, true, false, 0);
            DrawList(GL_TRIANGLES, highlighted);
        }
    }
    // These arrays must be off before edges and points are drawn. Those bind positions only, and a
    // normal array left on would be read with vertex numbers although it is laid out by triangle
    // corner.
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(kLineWidth);
    glColor3f(1.0f, 1.0f, 1.0f);
}

// Each edge list holds pairs of vertex numbers, so one list can serve both as lines and as points.
void CMeshObject::DrawModelerEdges(CDrawingParameters* parameters) {
    if (vertices.GetSize() == 0)
        return;
    const KTMeshModelerLink* link = GetModelerLink();
    const int mode = link ? link->selectionMode : 0;
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(kLineWidth);
    BindVertexRecords(vertices.GetData());
    glColor3f(1.0f, 0.0f, 0.0f);
    DrawList(GL_LINES, indexLists[selectedEdgeList]);
    if (mode == 4 || mode == 5)
        glDisable(GL_LINE_SMOOTH);
    glColor3f(0.71f, 0.62f, 0.37f);
    DrawList(GL_LINES, indexLists[highlightedEdgeList]);
    glPointSize(kOverlayPointSize);
    // The same pairs drawn as points mark both ends of each highlighted edge; a vertex shared by
    // two such edges is simply drawn twice.
    DrawList(GL_POINTS, indexLists[highlightedEdgeList]);
    glPointSize(kPointSize);
    glDisable(GL_LINE_SMOOTH);
    // The remaining edges appear only on request, while selected and highlighted ones are drawn
    // regardless of this flag.
    if (parameters->drawFlags & kDrawModelerEdges) {
        glColor3f(1.0f, 1.0f, 1.0f);
        DrawList(GL_LINES, indexLists[otherEdgeList]);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
}

void CMeshObject::DrawModelerPoints(CDrawingParameters*) {
    const int count = vertices.GetSize();
    if (count == 0)
        return;
    glPointSize(kOverlayPointSize);
    BindVertexRecords(vertices.GetData());
    // The active vertex counts only while it is also selected. Under OpenGL's default depth test a
    // later point at equal depth does not replace an earlier one, so drawing it before the red
    // list keeps it green.
    if (activeVertex < count && (vertices[activeVertex].flags & kSelectedBit)) {
        glColor3f(0.0f, 1.0f, 0.0f);
        glDrawArrays(GL_POINTS, activeVertex, 1);
    }
    glColor3f(1.0f, 0.0f, 0.0f);
    DrawList(GL_POINTS, indexLists[selectedVertexList]);
    glColor3f(0.95f, 0.65f, 0.0f);
    DrawList(GL_POINTS, indexLists[highlightedVertexList]);
    glPointSize(kPointSize);
    glDisableClientState(GL_VERTEX_ARRAY);
}

bool CMeshObject::PickVertices(CDrawingParameters* parameters) {
    const int count = vertices.GetSize();
    if (count == 0)
        return true;
    const bool selectedOnly = (parameters->extraDrawFlags & kPickSelectedOnly) != 0;
    BindVertexRecords(vertices.GetData());
    glPushName(kVertexName);
    for (int i = 0; i < count; ++i) {
        // Filtering keeps the original numbering, so a hit names the real vertex index even when
        // only selected vertices are drawn.
        if (selectedOnly && !(vertices[i].flags & kSelectedBit))
            continue;
        // A name applies to whole primitives drawn after it, and names cannot change inside a draw
        // call, hence one call per vertex.
        glPushName(GLuint(i));
        glDrawArrays(GL_POINTS, i, 1);
        glPopName();
    }
    glPopName();
    glDisableClientState(GL_VERTEX_ARRAY);
    return true;
}

bool CMeshObject::PickEdges(CDrawingParameters* parameters) {
    if (edgeMap.IsEmpty())
        return true;
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(kLineWidth);
    glPushName(kEdgeName);
    if (parameters->extraDrawFlags & kPickSelectedOnly) {
        const KTArray<uint32_t>& selected = indexLists[selectedEdgeList];
        if (selected.GetSize() > 0) {
            BindVertexRecords(vertices.GetData());
            // All selected edges share the name 1, so a hit says that the selection was struck but
            // not which edge.
            glPushName(1);
            DrawList(GL_LINES, selected);
            glPopName();
            glDisableClientState(GL_VERTEX_ARRAY);
        }
    } else {
        const int count = vertices.GetSize();
        for (void* pos = edgeMap.GetStartPosition(); pos;) {
            uint32_t key;
            KTModelerEdge* edge;
            edgeMap.GetNextAssoc(pos, key, edge);
            // Skips hidden edges and those with an end or first opposite vertex outside the array,
            // because all three positions are read below. The second opposite vertex may be absent
            // and is tested separately.
            if ((edge->flags & kHiddenBit) || edge->vertexA >= count || edge->vertexB >= count ||
                edge->opposite1 >= count)
                continue;
            const CSVector& a = vertices[edge->vertexA].position;
            const CSVector& b = vertices[edge->vertexB].position;
            const CSVector m = Scale(Add(a, b), 0.5f);
            // The map key serves as the name, so a hit leads back to the edge by lookup. It is
            // pushed before glBegin because name calls are not allowed between glBegin and glEnd.
            glPushName(GLuint(key));
            glBegin(GL_TRIANGLES);
            // The ends are passed as b, a here and as a, b for the other face, because two
            // neighbours with matching winding run along their common edge in opposite directions.
            DrawSliver(b, a, m, vertices[edge->opposite1].position);
            if (edge->opposite2 < count)
                DrawSliver(a, b, m, vertices[edge->opposite2].position);
            glEnd();
            glPopName();
        }
    }
    glPopName();
    glDisable(GL_LINE_SMOOTH);
    return true;
}

bool CMeshObject::PickFaces(CDrawingParameters* parameters, bool pushName) {
    const int count = triangles.GetSize();
    if (count == 0 || GetSurfaceCount() == 0 || drawList.GetSize() != 3 * count)
        return true;
    const KTMeshModelerLink* link = GetModelerLink();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(KTMeshDrawVertex), &drawList.GetData()->position);
    if (pushName)
        glPushName(kFaceName);
    // Selected-only picking uses the single name 1 for the whole selection. In texture editing of
    // this mesh, all its surfaces stand for the selection.
    if (parameters->extraDrawFlags & kPickSelectedOnly) {
        if (link && link->textureEditMode && link->editMesh == this) {
            glPushName(1);
            for (int s = 0; s < GetSurfaceCount(); ++s) {
                if (const CSurfaceMaterial* surface = GetSurface(s))
                    DrawList(GL_TRIANGLES, surface->indices);
            }
            glPopName();
        } else if (indexLists[selectedFaceList].GetSize() > 0) {
            glPushName(1);
            DrawList(GL_TRIANGLES, indexLists[selectedFaceList]);
            glPopName();
        }
    } else {
        for (int t = 0; t < count; ++t) {
            if (triangles[t].modelerFlags & kHiddenBit)
                continue;
            glPushName(GLuint(t));
            // Triangle t owns records 3t to 3t + 2, so triangle 5 draws records 15 to 17. The name
            // is the triangle's number, unaffected by hidden ones skipped before it.
            glDrawArrays(GL_TRIANGLES, 3 * t, 3);
            glPopName();
        }
    }
    if (pushName)
        glPopName();
    glDisableClientState(GL_VERTEX_ARRAY);
    return true;
}
