/*
 * Supplies the default pointer bookkeeping, hover handling and dotted outline that tools share,
 * and runs the drag that creates a primitive. A press fixes the depth and plane of the drag. The
 * first drag with a non-empty box calls GenerateMesh, which can end in FinishPrimitive and
 * InsertMesh to build the mesh and hand it to the modeler. From then on FitShape moves and scales
 * that mesh by the difference between the wanted and the already applied centre and size. The
 * release commits the mesh and returns to the selector, so the applied values must match what the
 * mesh has really received.
 */
#include "modeler/KTModelerTool.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "geometry/CMeshObject.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerViewportController.h"
#include "foundation/UndoManager.h"
#include "scene/CCameraObject.h"
#include "scene/CTransform.h"

KT_IMPLEMENT_DYNAMIC(KTModelerTool, KTObject)
KT_IMPLEMENT_DYNAMIC(KTModelerToolMeshGenerator, KTModelerTool)

namespace {

constexpr uint32_t kGeneratedNameId = 21553;

CSVector ToFloat(const CVector& v) {
    return CSVector(float(v.x), float(v.y), float(v.z));
}

} // namespace

KTModelerTool::KTModelerTool(KTModeler* modeler) : m_modeler(modeler) {}

KTModelerTool::~KTModelerTool() = default;

void KTModelerTool::OnKeyDown(KTModelerViewportController*, const KTEvent&) {}

void KTModelerTool::OnKeyUp(KTModelerViewportController*, const KTEvent&) {}

void KTModelerTool::OnButtonDown(KTModelerViewportController* viewport, int x, int y, int, int) {
    m_pressX = x;
    m_pressY = y;
    if (viewport)
        m_pressPoint = ToFloat(viewport->WindowToWorld(CVector(x, y, 0), false));
}

void KTModelerTool::OnDrag(KTModelerViewportController*, int x, int y, int, int) {
    m_currentX = x;
    m_currentY = y;
}

void KTModelerTool::OnButtonUp(KTModelerViewportController*, int, int, int, int) {}

void KTModelerTool::OnMouseMove(KTModelerViewportController*, int x, int y, int, int) {
    m_currentX = x;
    m_currentY = y;
}

void KTModelerTool::DrawOverlay(KTModelerViewportController*) {}

// --- Mesh generator

KTModelerToolMeshGenerator::KTModelerToolMeshGenerator(KTModeler* modeler, uint32_t stepId)
    : KTModelerTool(modeler), m_stepId(stepId) {}

void KTModelerToolMeshGenerator::Activate() {
    m_modeler->SetCurrentTool(this);
}

// With plane mask (1,1,0), depth weights (1,0,0) and a box of 4 by 2 by 0, the free shape is 4 by
// 2 by 4, because the depth borrows the x size. The uniform shape of the same box is 2 by 2 by 2.
CSVector KTModelerToolMeshGenerator::FitSizes() const {
    constexpr float kSmall = 0.001f;
    const CSVector d = m_boxMax - m_boxMin;
    const float extents[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    float size[3];
    if (m_uniform || m_perspectiveDrag) {
        // The smallest usable extent wins. Extents of 0.00001 or less are skipped, otherwise the
        // flat depth axis of the drag plane would shrink the whole shape to nothing.
        float s = 1000000.0f;
        for (float e : extents)
            if (e > 0.00001f && e < 1000000.0f)
                s = std::min(s, e);
        size[0] = size[1] = size[2] = s;
    } else {
        const float weights[3] = {std::fabs(m_depthWeights.x), std::fabs(m_depthWeights.y),
                                  std::fabs(m_depthWeights.z)};
        const float mask[3] = {m_planeMask.x, m_planeMask.y, m_planeMask.z};
        for (int a = 0; a < 3; ++a)
            size[a] = extents[a] == 0.0f ? kSmall : extents[a];
        for (int a = 0; a < 2; ++a) {
            if (mask[a] != 0.0f)
                continue;
            // The mean of the weighted plane axes' sizes.
            int n = 0;
            float sum = 0.0f;
            for (int b = 0; b < 3; ++b) {
                if (weights[b] <= kSmall)
                    continue;
                ++n;
                if (mask[b] != 0.0f)
                    sum += size[b];
            }
            // Without a weight above 0.001 there is nothing to average, so the size falls back to
            // 1 and the division by zero is avoided.
            size[a] = n > 0 ? sum / float(n) : 1.0f;
        }
        // The z axis copies x or y instead of averaging, and x wins when both have weight. It runs
        // after the loop so that it reads the final x and y sizes.
        if (mask[2] == 0.0f)
            size[2] = weights[0] > kSmall ? size[0] : weights[1] > kSmall ? size[1] : 1.0f;
    }
    // No size may reach zero, because FitShape stores the result as the applied size and divides
    // by it on the next resize.
    for (float& s : size)
        s = std::max(s, kSmall);
    return CSVector(size[0], size[1], size[2]);
}

void KTModelerToolMeshGenerator::FitShape(KTModelerViewportController*) {
    CMeshObject* mesh = m_generatedMesh;
    const CSVector d = m_boxMax - m_boxMin;
    // A box with a diagonal of 0.001 or less is ignored, so the mesh keeps its last fit while the
    // pointer is back at the press point.
    if (!mesh || CVector(d.x, d.y, d.z).Length() <= 0.001)
        return;
    const CSVector size = FitSizes();
    const bool moved = !(m_targetCentre == m_appliedCentre);
    const bool resized = !(size == m_appliedSize);
    if (!moved && !resized)
        return;
    // The move comes first because the scaling below is centred on the target centre, where the
    // mesh must already sit.
    if (moved) {
        const CSVector step = m_targetCentre - m_appliedCentre;
        mesh->MoveSelected(CVector(step.x, step.y, step.z), false, false);
        m_appliedCentre = m_targetCentre;
    }
    if (resized) {
        // The factors are relative to the size already applied: going from 2 to 3 on an axis
        // scales by 1.5. The applied size starts at 1, so a primitive is treated as having unit
        // size when it is generated.
        const CVector factors(double(size.x) / m_appliedSize.x, double(size.y) / m_appliedSize.y,
                              double(size.z) / m_appliedSize.z);
        mesh->ScaleSelected(factors, CVector(m_targetCentre.x, m_targetCentre.y, m_targetCentre.z), true);
        m_appliedSize = size;
    }
    m_modeler->InvalidateDuringDrag();
}

int KTModelerToolMeshGenerator::InsertMesh(CMeshObject* mesh, uint32_t stepId) {
    m_stepId = stepId;
    KTString base;
    base.LoadString(mesh->GetDefaultNameId());
    KTString name;
    {
        KTString format;
        format.LoadString(kGeneratedNameId);
        // The counter advances before the checks below, so a refused primitive still uses up its
        // number.
        name.Format(format.IsEmpty() ? "%s %d" : format.GetString(), base.GetString(), m_nameCounter++);
    }
    m_baseName = name;
    {
        // The suppressor covers the naming alone; its scope ends before the capacity check and the
        // insertion.
        KTUndoSuppressor quiet;
        mesh->SetDescription(name);
        mesh->SetName(name);
    }
    if (const int code = m_modeler->CheckMeshCapacity(mesh)) {
        m_modeler->ReportError(3, code);
        // The mesh is not in the scene yet, so it is deleted here and the caller must not touch it
        // after a non-zero result.
        delete mesh;
        return code;
    }
    if (CMeshObject* edited = m_modeler->editMesh)
        edited->ClearFlagBits(3);
    // Set for the whole drag: the mesh's selection changes tell the modeler nothing meanwhile.
    mesh->SetModelerFlagBits(CMeshObject::kGeneratingMesh);
    if (!m_modeler->InsertGeneratedMesh(mesh)) {
        m_modeler->ReportError(3, 0);
        return -1;
    }
    mesh->BuildEdgeMap();
    mesh->UpdateModelerDrawList();
    mesh->RefreshModelerLists();
    mesh->MarkNormalsAroundSelection();
    // Set last, so a refused mesh never becomes the one that FitShape and the release work on.
    m_generatedMesh = mesh;
    return 0;
}

bool KTModelerToolMeshGenerator::FinishPrimitive(KTModelerViewportController* viewport, CMeshObject* mesh,
                                                 bool turnToView, bool quarterTurn, uint32_t stepId,
                                                 const CSVector& depthWeights) {
    {
        KTUndoSuppressor quiet;
        // The geometry has to exist before the turn below, which transforms it in place.
        mesh->Regenerate();
        if (turnToView && viewport) {
            CTransform turn;
            if (quarterTurn)
                turn.RotateAboutAxis(90.0, 1.0, 0.0, 0.0);
            viewport->AlignToView(turn);
            mesh->TransformGeometry(turn, true);
        }
    }
    if (InsertMesh(mesh, stepId) != 0)
        return false;
    // Stored after the insertion succeeded, still unrotated; OnDrag turns the weights by the
    // camera once GenerateMesh returns.
    m_depthWeights = depthWeights;
    return true;
}

void KTModelerToolMeshGenerator::OnKeyDown(KTModelerViewportController* viewport, const KTEvent& event) {
    // Key repeat is filtered by the m_uniform test. The refit uses the box of the last drag, so
    // the shape changes without any pointer motion.
    if (event.keyCode == KTEvent::kKeyCtrl && m_generated && m_accepted && m_generatedMesh && !m_uniform) {
        m_uniform = 1;
        FitShape(viewport);
    }
}

void KTModelerToolMeshGenerator::OnKeyUp(KTModelerViewportController* viewport, const KTEvent& event) {
    // In a perspective drag FitSizes stays uniform whatever this flag says, so releasing Ctrl
    // leaves the shape as it is.
    if (event.keyCode == KTEvent::kKeyCtrl && m_generated && m_accepted && m_generatedMesh && m_uniform) {
        m_uniform = 0;
        FitShape(viewport);
    }
}

void KTModelerToolMeshGenerator::OnButtonDown(KTModelerViewportController* viewport, int x, int y,
                                              int buttons, int modifiers) {
    // A press is ignored while a generated mesh is held, so another button cannot restart the drag
    // and lose the pointer to it.
    if (m_generatedMesh || !(buttons & KTEvent::kLeftButton) || !viewport)
        return;
    m_perspectiveDrag = viewport->GetViewKind() == 0 ? 1 : 0;
    m_targetCentre = CSVector();
    m_appliedCentre = CSVector();
    const CVector a = viewport->WindowToWorld(CVector(0, 0, 0), false);
    const CVector b = viewport->WindowToWorld(CVector(10, 10, 10), false);
    // An axis gets 1 when the two window points differ by more than 0.001 along it in world space.
    // FitSizes derives the size of an axis with 0 from the others, as the drag cannot measure it.
    m_planeMask =
        CSVector(std::fabs(b.x - a.x) > 0.001 ? 1.0f : 0.0f, std::fabs(b.y - a.y) > 0.001 ? 1.0f : 0.0f,
                 std::fabs(b.z - a.z) > 0.001 ? 1.0f : 0.0f);
    m_accepted = 1;
    m_generated = 0;
    KTModelerTool::OnButtonDown(viewport, x, y, buttons, modifiers);
    // The window depth of the world origin is kept for the whole drag. The press point, set by the
    // base class at depth 0, is replaced by one at this depth so that it matches the points OnDrag
    // computes.
    m_pressProjection = viewport->WorldToWindow(CVector());
    m_pressPoint = ToFloat(viewport->WindowToWorld(CVector(x, y, m_pressProjection.z), false));
}

void KTModelerToolMeshGenerator::OnDrag(KTModelerViewportController* viewport, int x, int y, int,
                                        int modifiers) {
    if (!viewport || !viewport->HasCapture() || !m_accepted)
        return;
    m_currentPoint = ToFloat(viewport->WindowToWorld(CVector(x, y, m_pressProjection.z), false));
    m_boxMin =
        CSVector(std::min(m_pressPoint.x, m_currentPoint.x), std::min(m_pressPoint.y, m_currentPoint.y),
                 std::min(m_pressPoint.z, m_currentPoint.z));
    m_boxMax =
        CSVector(std::max(m_pressPoint.x, m_currentPoint.x), std::max(m_pressPoint.y, m_currentPoint.y),
                 std::max(m_pressPoint.z, m_currentPoint.z));
    // A perspective drag leaves the centre at the world origin and changes the size alone.
    m_targetCentre = m_perspectiveDrag
                         ? CSVector()
                         : CSVector((m_boxMin.x + m_boxMax.x) / 2, (m_boxMin.y + m_boxMax.y) / 2,
                                    (m_boxMin.z + m_boxMax.z) / 2);
    const CSVector diagonal = m_boxMax - m_boxMin;
    // Generation waits for a box with some extent, so a plain click creates nothing.
    if (!m_generated && (diagonal.x != 0.0f || diagonal.y != 0.0f || diagonal.z != 0.0f)) {
        m_depthWeights = CSVector();
        if (GenerateMesh(viewport)) {
            // The new mesh counts as centred on the origin with size 1. FitShape below then brings
            // it onto the box in the same call.
            m_appliedCentre = CSVector();
            m_appliedSize = CSVector(1.0f, 1.0f, 1.0f);
            m_generated = 1;
            // The rotation may flip signs, which does no harm because FitSizes takes absolute
            // values.
            if (CCameraObject* camera = viewport->GetCamera())
                m_depthWeights = camera->GetRotationMatrix().TransformSVector(m_depthWeights);
            // Ctrl may have gone down before the mesh existed, when OnKeyDown ignores it, so its
            // state is read here from the modifiers.
            m_uniform = (modifiers & KTEvent::kCtrl) ? 1 : 0;
        } else {
            // With m_accepted at 0 the test at the top returns early, so a rejected drag does not
            // try to generate again on each motion.
            m_accepted = 0;
            m_generated = 1;
        }
    }
    if (m_accepted && m_generatedMesh)
        FitShape(viewport);
    m_currentX = x;
    m_currentY = y;
}

void KTModelerToolMeshGenerator::OnButtonUp(KTModelerViewportController* viewport, int, int, int, int) {
    if (!viewport || !viewport->HasCapture() || !m_generated || !m_accepted) {
        // The press is over: a later drag of another button builds nothing.
        if (!m_generatedMesh)
            m_accepted = 0;
        return;
    }
    m_generated = 0;
    m_accepted = 1;
    CMeshObject* mesh = m_generatedMesh;
    // The flag goes before the commit, so the modeler hears of the mesh's selection changes again
    // from here on.
    if (mesh)
        mesh->ClearModelerFlagBits(CMeshObject::kGeneratingMesh);
    m_modeler->CommitGeneratedMesh(mesh, m_baseName, m_stepId);
    // The pointer is dropped without deleting the mesh, and the next press is refused unless it is
    // null.
    m_generatedMesh = nullptr;
    m_modeler->ReturnToSelector(false, true);
    m_modeler->InvalidateViews();
}

void KTModelerToolMeshGenerator::DrawOverlay(KTModelerViewportController* viewport) {
    if (!m_generated || !m_accepted || !viewport)
        return;
    const int h = viewport->GetHeight();
    // Window y grows downwards and is flipped here. In a view 300 high, a press at (100, 40)
    // dragged to (60, 90) gives x from 60 to 101 and y from 260 to 210.
    const double x0 = std::min(m_pressX, m_currentX), x1 = std::max(m_pressX, m_currentX) + 1;
    DrawDottedLoop(viewport, x0, h - std::min(m_pressY, m_currentY), x1, h - std::max(m_pressY, m_currentY));
}

void KTModelerTool::DrawDottedLoop(KTModelerViewportController* viewport, double x0, double y0, double x1,
                                   double y1) {
    const int w = viewport->GetWidth(), h = viewport->GetHeight();
    // These bits cover lighting, depth test, stipple and colour, but not the matrices, which are
    // pushed separately below.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_LINE_STIPPLE);
    // Alternating bits at factor 1 draw one pixel and skip the next.
    glLineStipple(1, 0xAAAA);
    glColor3f(1, 1, 1);
    glBegin(GL_LINE_LOOP);
    glVertex2d(x0, y0);
    glVertex2d(x1, y0);
    glVertex2d(x1, y1);
    glVertex2d(x0, y1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    // The matrix mode is not among the saved attributes, so the function ends in modelview mode
    // whatever was set before.
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void KTModelerTool::TrackSelectionHover(bool overSelection, uint8_t& hovering, KTModelerTool* fallback,
                                        int cursor, KTModelerViewportController* viewport, int x, int y,
                                        int buttons, int modifiers) {
    if (!overSelection) {
        hovering = 0;
        // The cursor is reset before the fallback runs, so a cursor the fallback sets for itself
        // is not overwritten.
        m_modeler->UpdateCursor(0);
        if (fallback)
            fallback->OnMouseMove(viewport, x, y, buttons, modifiers);
        return;
    }
    C3DObject* root = m_modeler->GetEditedRoot();
    // Marking happens on entry alone, while the flag is still 0. Leaving the selection clears the
    // flag and so arms it again.
    if (!hovering && m_modeler->preHighlight && root) {
        root->ModelerMarkSelection();
        if (root->ModelerCollectSelectionChanges())
            m_modeler->InvalidateDuringDrag();
    }
    hovering = 1;
    m_modeler->UpdateCursor(cursor);
}
