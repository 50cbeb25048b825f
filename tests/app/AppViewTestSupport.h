#pragma once
// The scene views' tests: the started program, scene documents opened through the document template
// (each in its page of the document area, with its eight views), a scene of coloured spheres, and the
// projection of world points into a view's window by the views' own formulas, computed here.

#include "tests/app/AppDocTestSupport.h"
#include "app/CAppDoc.h"
#include "app/CAppDocTemplate.h"
#include "app/CAppEditView.h"
#include "app/CAppView.h"
#include "app/CChildFrame.h"
#include "foundation/CMatrix.h"
#include "foundation/UndoManager.h"
#include "geometry/CSphereObject.h"
#include "materials/CMaterial.h"
#include "render/KTProjection.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"
#include "tests/support/gui/GuiTest.h"

#include <wx/aui/auibook.h>
#include <wx/image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace viewtest {

struct Sphere {
    CVector centre;
    double radius;
    CColor colour;
};

// Red, green and blue spheres apart in every axis, so that no two meet in any standard view.
inline const std::vector<Sphere>& Spheres() {
    static const std::vector<Sphere> spheres = {
        {CVector(0, 0, 0), 0.3, CColor(1, 0, 0)},
        {CVector(0.9, 0.6, 0.8), 0.25, CColor(0, 1, 0)},
        {CVector(-0.9, -0.6, -0.8), 0.25, CColor(0, 0, 1)},
    };
    return spheres;
}

inline CSphereObject* AddSphere(CSceneObject* scene, const Sphere& s) {
    KTUndoSuppressor suppress;
    auto* sphere = new CSphereObject;
    sphere->EnableUndo();
    sphere->SetRadius(s.radius);
    sphere->SetSegments(24);
    sphere->SetRings(13);
    sphere->Regenerate();
    auto* material = new CMaterial;
    material->EnableUndo();
    material->AddRef();
    CFinish finish = material->finish;
    finish.colorMap.baseColor = s.colour;
    finish.diffuse = 1.0f;
    finish.ambient = CRGBColor(s.colour.m_red, s.colour.m_green, s.colour.m_blue);
    material->SetFinish(finish, nullptr);
    material->SetTime(0.0);
    sphere->SetSurfaceMaterial(0, material, false, false);
    material->Release();
    sphere->SetPathPosition(s.centre);
    scene->AddChild(sphere);
    // The scene's bounds place its directional lights, as the edit commands leave them.
    scene->UpdateBounds();
    // Lit by the ambient light alone, each shows its own colour.
    scene->SetAmbientColor(CColor(1, 1, 1));
    return sphere;
}

// Window point (x, y from the top left, z the eye distance) of a world point in the view, from the
// camera's world matrix and the view's projection.
inline CVector ProjectInView(CAppView* view, const CVector& world) {
    auto* camera = dynamic_cast<CCameraObject*>(view->GetCamera());
    CMatrix inverse = camera->GetWorldMatrix(true);
    inverse.Invert();
    const CVector eye = inverse.TransformPoint(world);
    const KTProjection& p = view->GetProjection();
    const double w = p.outputWidth, h = p.outputHeight;
    double nx = 0.0, ny = 0.0;
    if (p.IsOrthographic()) {
        nx = eye.x / (w * 0.5 * p.orthoScale);
        ny = eye.y / (h * 0.5 * p.orthoScale);
    } else {
        const double W = p.viewportWidth, H = p.viewportHeight;
        const double left = p.frustumWidth * p.outputOffsetX / W - 0.5 * p.frustumWidth * w / W;
        const double right = left + p.frustumWidth * w / W;
        const double top = 0.5 * p.frustumHeight * h / H - p.frustumHeight * p.outputOffsetY / H;
        const double bottom = top - p.frustumHeight * h / H;
        const double xn = p.nearPlane * eye.x / -eye.z, yn = p.nearPlane * eye.y / -eye.z;
        nx = 2.0 * (xn - left) / (right - left) - 1.0;
        ny = 2.0 * (yn - bottom) / (top - bottom) - 1.0;
    }
    return CVector((nx + 1.0) * 0.5 * (w - 1.0), (h - 1.0) - (h - 1.0) * (ny + 1.0) * 0.5, -eye.z);
}

// The window rectangle the sphere's bounding box covers in the view.
inline wxRect ProjectedBounds(CAppView* view, const Sphere& s) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (int corner = 0; corner < 8; ++corner) {
        const CVector p(s.centre.x + ((corner & 1) ? s.radius : -s.radius),
                        s.centre.y + ((corner & 2) ? s.radius : -s.radius),
                        s.centre.z + ((corner & 4) ? s.radius : -s.radius));
        const CVector q = ProjectInView(view, p);
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    return wxRect(wxPoint(int(std::floor(x0)), int(std::floor(y0))),
                  wxPoint(int(std::ceil(x1)), int(std::ceil(y1))));
}

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline Rgb PixelAt(const wxImage& image, int x, int y) {
    return {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
}

class ViewTest : public doctest::StartedProgram {
protected:
    void SetUp() override {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        scenes = app->GetSceneTemplate();
        ASSERT_NE(scenes, nullptr);
    }
    void TearDown() override {
        CloseScenes();
        StartedProgram::TearDown();
    }
    // A new scene document in the given view layout (1 to 7), its page shown; without the edit views'
    // controls over their corners unless asked for, so that the canvases show only the scene.
    CAppDoc* OpenScene(int layout = 4, bool withControls = false) {
        CAppDoc* doc = scenes->OpenDocumentFile(wxString(), true);
        if (doc == nullptr)
            return nullptr;
        opened.push_back(doc);
        doc->SetViewLayout(layout);
        ChildFrame(doc)->LayoutViews();
        guitest::WaitUntilShown(ChildFrame(doc));
        guitest::PumpUntilIdle();
        if (!withControls)
            for (int i = 0; i < 4; ++i)
                if (auto* edit = dynamic_cast<CAppEditView*>(doc->GetView(i)))
                    edit->HideControls();
        return doc;
    }
    void CloseScenes() {
        wxDocManager* manager = app != nullptr ? app->GetDocManager() : nullptr;
        for (CAppDoc* doc : opened)
            if (manager != nullptr && manager->GetDocuments().Member(doc)) {
                doc->Modify(false);
                manager->CloseDocument(doc, true);
            }
        opened.clear();
        guitest::PumpUntilIdle();
    }
    static CChildFrame* ChildFrame(CAppDoc* doc) {
        return doc->GetView(0) != nullptr ? dynamic_cast<CChildFrame*>(doc->GetView(0)->GetFrame()) : nullptr;
    }
    // Draws every view of the document now and waits until the server has the pictures.
    static void DrawViews(CAppDoc* doc) {
        for (int i = 0; i < 4; ++i)
            if (CAppView* view = doc->GetView(i))
                view->Redraw();
        guitest::PumpUntilIdle();
    }
    static wxImage ViewPicture(CAppView* view, const std::string& name) {
        const wxImage image = guitest::ScreenShot(guitest::ClientScreenRect(view->GetCanvas()));
        guitest::SavePicture(image, "views/" + name + ".png");
        return image;
    }

    CAppDocTemplate* scenes = nullptr;
    std::vector<CAppDoc*> opened;
};

} // namespace viewtest
