#include "modeler/KTModelerTool.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "geometry/CMeshObject.h"
#include "modeler/KTEvent.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerViewportController.h"
#include "scene/CCameraObject.h"

KT_IMPLEMENT_DYNAMIC(KTModelerTool, KTObject)
KT_IMPLEMENT_DYNAMIC(KTModelerToolMeshGenerator, KTModelerTool)

namespace {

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

void KTModelerToolMeshGenerator::FitShape(KTModelerViewportController*) {}

void KTModelerToolMeshGenerator::OnKeyDown(KTModelerViewportController* viewport, const KTEvent& event) {
    if (event.keyCode == KTEvent::kKeyCtrl && m_generated && m_accepted && m_generatedMesh && !m_uniform) {
        m_uniform = 1;
        FitShape(viewport);
    }
}

void KTModelerToolMeshGenerator::OnKeyUp(KTModelerViewportController* viewport, const KTEvent& event) {
    if (event.keyCode == KTEvent::kKeyCtrl && m_generated && m_accepted && m_generatedMesh && m_uniform) {
        m_uniform = 0;
        FitShape(viewport);
    }
}

void KTModelerToolMeshGenerator::OnButtonDown(KTModelerViewportController* viewport, int x, int y,
                                              int buttons, int modifiers) {
    if (m_generatedMesh || !(buttons & KTEvent::kLeftButton) || !viewport)
        return;
    m_perspectiveDrag = viewport->GetViewKind() == 0 ? 1 : 0;
    m_targetCentre = CSVector();
    m_appliedCentre = CSVector();
    const CVector a = viewport->WindowToWorld(CVector(0, 0, 0), false);
    const CVector b = viewport->WindowToWorld(CVector(10, 10, 10), false);
    m_planeMask =
        CSVector(std::fabs(b.x - a.x) > 0.001 ? 1.0f : 0.0f, std::fabs(b.y - a.y) > 0.001 ? 1.0f : 0.0f,
                 std::fabs(b.z - a.z) > 0.001 ? 1.0f : 0.0f);
    m_accepted = 1;
    m_generated = 0;
    KTModelerTool::OnButtonDown(viewport, x, y, buttons, modifiers);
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
    m_targetCentre = m_perspectiveDrag
                         ? CSVector()
                         : CSVector((m_boxMin.x + m_boxMax.x) / 2, (m_boxMin.y + m_boxMax.y) / 2,
                                    (m_boxMin.z + m_boxMax.z) / 2);
    const CSVector diagonal = m_boxMax - m_boxMin;
    if (!m_generated && (diagonal.x != 0.0f || diagonal.y != 0.0f || diagonal.z != 0.0f)) {
        m_depthWeights = CSVector();
        if (GenerateMesh(viewport)) {
            m_appliedCentre = CSVector();
            m_appliedSize = CSVector(1.0f, 1.0f, 1.0f);
            m_generated = 1;
            if (CCameraObject* camera = viewport->GetCamera())
                m_depthWeights = camera->GetRotationMatrix().TransformSVector(m_depthWeights);
            m_uniform = (modifiers & KTEvent::kCtrl) ? 1 : 0;
        } else {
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
    if (!viewport || !viewport->HasCapture() || !m_generated || !m_accepted)
        return;
    m_generated = 0;
    m_accepted = 1;
    CMeshObject* mesh = m_generatedMesh;
    if (mesh)
        mesh->ClearModelerFlagBits(CMeshObject::kGeneratingMesh);
    m_modeler->CommitGeneratedMesh(mesh, m_baseName, m_stepId);
    m_generatedMesh = nullptr;
    m_modeler->ReturnToSelector(false, true);
    m_modeler->InvalidateViews();
}

void KTModelerToolMeshGenerator::DrawOverlay(KTModelerViewportController* viewport) {
    if (!m_generated || !m_accepted || !viewport)
        return;
    const int h = viewport->GetHeight();
    const double x0 = std::min(m_pressX, m_currentX), x1 = std::max(m_pressX, m_currentX) + 1;
    DrawDottedLoop(viewport, x0, h - std::min(m_pressY, m_currentY), x1, h - std::max(m_pressY, m_currentY));
}

void KTModelerTool::DrawDottedLoop(KTModelerViewportController* viewport, double x0, double y0, double x1,
                                   double y1) {
    const int w = viewport->GetWidth(), h = viewport->GetHeight();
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
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
