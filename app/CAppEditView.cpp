#include "app/CAppEditView.h"

#include "app/CAppDoc.h"
#include "foundation/UndoManager.h"
#include "pages/KTControls.h"
#include "scene/CNamedObjectList.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"

namespace {

constexpr int kFirstStandardCamera = 200;
constexpr int kFirstSceneCamera = 207;
constexpr int kLastCameraCommand = 455;
constexpr int kFrameFilteredObjects = 10818;
constexpr unsigned kSwitchCameraStep = 6130;
// Camera flag of a camera that has framed the scene once.
constexpr uint32_t kFramedOnce = 0x40000000;

// The trackball's control and its codes: a step was applied, a drag that turned something ended.
constexpr int kTrackballControl = 9794;
constexpr int kTrackballStep = 1025;
constexpr int kTrackballDragEnded = 1026;

} // namespace

CAppEditView::CAppEditView() {
    // The trackballs' turns, as the main frame passes them on: drawn live, then the document updated.
    Bind(
        KT_EVT_NOTIFY,
        [this](wxCommandEvent& event) {
            if (event.GetInt() == kTrackballStep)
                Redraw();
            else if (event.GetInt() == kTrackballDragEnded)
                NotifySceneChanged();
            else
                event.Skip();
        },
        kTrackballControl);
}

void CAppEditView::OnViewCommand(int id) {
    if (id >= kFirstStandardCamera && id <= kLastCameraCommand) {
        CCameraObject* camera = nullptr;
        if (id < kFirstSceneCamera) {
            camera = dynamic_cast<CCameraObject*>(GetStandardCamera(id - kFirstStandardCamera));
        } else if (CAppDoc* doc = GetAppDoc(); doc != nullptr && doc->GetScene() != nullptr) {
            C3DObjectList* cameras = doc->GetScene()->GetCameraList();
            if (cameras != nullptr)
                if (KTPosition pos = cameras->FindIndex(id - kFirstSceneCamera))
                    camera = dynamic_cast<CCameraObject*>(cameras->GetAt(pos));
        }
        if (camera == nullptr)
            return;
        DiscardRenderedImage();
        BeginUndoStepById(kSwitchCameraStep);
        SwitchCamera(camera);
        UndoManager::EndStep();
        Redraw();
        return;
    }
    if (id == kFrameFilteredObjects) {
        if (m_camera == nullptr)
            return;
        ApplyWindowGeometry(*GetDrawingParameters());
        m_camera->SetupProjection(GetDrawingParameters(), 0, 0, true);
        m_camera->FrameObjects(GetDrawingParameters(), 1.0);
        Redraw();
    }
}

void CAppEditView::SwitchCamera(CCameraObject* camera) {
    if (camera == nullptr || camera == m_camera)
        return;
    if (m_camera != nullptr)
        m_camera->SetCameraFlags(m_camera->GetCameraFlags() | kFramedOnce);
    SetViewedCamera(camera);
    // The first time a standard camera shows a scene with objects, it frames them; later it keeps its
    // placement.
    const bool keepsPlacement = (camera->GetCameraFlags() & (kFramedOnce | CCameraObject::kUserCamera)) != 0;
    if (!keepsPlacement && camera->HasObjectsToFrame(0)) {
        FrameScene(0, 1);
        camera->SetCameraFlags(camera->GetCameraFlags() | kFramedOnce);
    } else {
        Redraw();
    }
    CAppDoc* doc = GetAppDoc();
    if (doc != nullptr)
        camera->SetTime(doc->GetTime());
    if (doc != nullptr)
        doc->RefreshSelectionBars(0, 1, 1);
}
