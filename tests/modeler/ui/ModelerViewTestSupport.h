/*
 * Brings the started program to a known state, with a cube open in the modeler and mesh editing
 * on, and lets tests read the selection and aim the mouse at vertices. SetUp builds the scene
 * first, switches the document to the modeler, then waits for the canvas before it turns on mesh
 * editing. The view it stores gives access to the modeler, so the modeler can be used only after
 * the switch has succeeded. TearDown clears the modified marks before the base class closes down.
 */
#pragma once
// The modeler's view in the started program for the tests: a document switched into the modeler with a
// cube in mesh-edit mode, and the window points of the edit mesh's vertices.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <wx/window.h>

#include "app/CAppDoc.h"
#include "app/CUserPreferences.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerViewportController.h"
#include "modeler/ui/KTAppModelerView.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/support/gui/GuiTest.h"

namespace {

// Returns the indices of the vertices with flag bit 0x2 set, in ascending order; the result is
// empty when there are none.
std::vector<int> SelectedVertices(CMeshObject* mesh) {
    std::vector<int> found;
    for (int i = 0; i < mesh->GetVertexCount(); ++i)
        if (mesh->GetVertices()[i].flags & 0x2)
            found.push_back(i);
    return found;
}

int SelectedFaceCount(CMeshObject* mesh) {
    int n = 0;
    for (int i = 0; i < mesh->GetTriangleCount(); ++i)
        n += (mesh->GetTriangle(i).modelerFlags & KTMeshTriangle::kSelected) ? 1 : 0;
    return n;
}

class ModelerViewTest : public viewtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        cube = new CCubeObject;
        cube->EnableUndo();
        cube->SetName("Cube");
        cube->Regenerate();
        {
            // Adding the cube and switching happen under the suppressor, so a test does not start
            // with undo steps from its own preparation.
            KTUndoSuppressor suppress;
            doc->GetScene()->AddChild(cube);
            // Must be cleared before the switch, which converts the cube to a mesh and would
            // otherwise run with the confirmation on.
            app->GetPreferences().confirmMeshConversion = 0;
            doc->SwitchToModeler(cube);
        }
        guitest::PumpUntilIdle();
        ASSERT_EQ(doc->GetMode(), CAppDoc::kModeModeler);
        view = doc->FindModelerView();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetCanvas(), nullptr);
        guitest::WaitFor([&] { return view->GetCanvas()->IsShownOnScreen(); }, "the modeler shown");
        // The command is sent only when the mode is off, so a modeler that already starts in mesh
        // editing is left as it is.
        if (!Modeler().meshEditMode)
            guitest::SendCommand(frame, 10550);
        guitest::PumpUntilIdle();
    }
    void TearDown() override {
        // SetUp may have stopped early, so the view and the document are each checked before use.
        if (view != nullptr)
            Modeler().modified = 0;
        if (doc != nullptr)
            doc->Modify(false);
        ViewTest::TearDown();
    }
    KTModeler& Modeler() { return view->GetModeler(); }
    wxSize Client() const { return view->GetCanvas()->GetClientSize(); }

    CAppDoc* doc = nullptr;
    CCubeObject* cube = nullptr;
    KTAppModelerView* view = nullptr;
};

// The window point of a vertex of the edit mesh in a viewport.
wxPoint Projected(KTModelerViewportController* v, CMeshObject* mesh, int vertex) {
    // Goes from mesh space to world space to window pixels, then rounds to the nearest pixel
    // rather than cutting off: 10.6 becomes 11.
    const CSVector& p = mesh->GetVertices().PositionAt(vertex);
    const CVector w = v->WorldToWindow(mesh->LocalToWorld(CVector(p.x, p.y, p.z)));
    return wxPoint(int(std::lround(w.x)), int(std::lround(w.y)));
}

} // namespace
