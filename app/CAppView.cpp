/*
 * Shows a document's scene through one camera on an OpenGL canvas and keeps canvas size, scroll
 * bars, overlays and command states in step with it. The view owns a list of standard cameras;
 * m_camera merely points into that list or to a camera of the scene, so it is nulled before the
 * list is emptied. Changes go through Redraw, which invalidates the canvas, and Paint then shows
 * either the stored rendered image or the live scene. A drawing hold shared by the views postpones
 * this until its last release. Two projections, one interactive and one for rendering, share the
 * canvas size.
 */
#include "app/CAppView.h"

#include "app/CAppDoc.h"
#include "app/CAppViewCanvas.h"
#include "app/CChildFrame.h"
#include "app/CEditPropertyBar.h"
#include "app/CKalvo3DApp.h"
#include "app/CommandIds.h"
#include "app/KTRenderRowHandover.h"
#include "editors/CLightingToolbar.h"
#include "editors/CTrackballToolbar.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "movie/KTMemoryDIB.h"
#include "platform/Event.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLRenderingContext.h"
#include "render/KTProjection.h"
#include "scene/CCameraObject.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CTransform.h"

#include <GL/gl.h>

#include <wx/dcclient.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <vector>

wxIMPLEMENT_DYNAMIC_CLASS(CAppView, wxView);

// clang-format off
wxBEGIN_EVENT_TABLE(CAppView, wxView)
    EVT_MENU(cmd::kResetCamera, CAppView::OnResetCamera)
    EVT_UPDATE_UI(cmd::kResetCamera, CAppView::OnUpdateResetCamera)
    EVT_MENU(cmd::kScaleMode, CAppView::OnScaleMode)
    EVT_UPDATE_UI(cmd::kScaleMode, CAppView::OnUpdateScaleMode)
    EVT_MENU(cmd::kRenderPixel, CAppView::OnArmSinglePixel)
    EVT_MENU(cmd::kRenderView, CAppView::OnRenderView)
    EVT_UPDATE_UI(cmd::kRenderView, CAppView::OnUpdateRenderView)
    EVT_MENU(cmd::kRenderOption, CAppView::OnToggleRenderOption)
    EVT_UPDATE_UI(cmd::kRenderOption, CAppView::OnUpdateRenderOption)
    EVT_MENU(cmd::kViewEmpty11000, CAppView::OnEmptyCommand)
    EVT_UPDATE_UI(cmd::kViewEmpty11000, CAppView::OnUpdateEmptyCommand)
    EVT_MENU(cmd::kToggleOrthographic, CAppView::OnToggleOrthographic)
    EVT_UPDATE_UI_RANGE(cmd::kZoomFit, cmd::kZoom25, CAppView::OnUpdateZoom)
    EVT_UPDATE_UI(cmd::kZoomCustom, CAppView::OnUpdateZoom)
    EVT_UPDATE_UI(cmd::kAddLight, CAppView::OnUpdateLights)
    EVT_UPDATE_UI(cmd::kAddSpotLight, CAppView::OnUpdateLights)
    EVT_UPDATE_UI(cmd::kStatusZoom, CAppView::OnUpdateStatusZoom)
    EVT_UPDATE_UI(cmd::kStatusUnits, CAppView::OnUpdateStatusUnits)
    EVT_UPDATE_UI(cmd::kStatusSize, CAppView::OnUpdateStatusSize)
    EVT_UPDATE_UI(cmd::kStatusFrame, CAppView::OnUpdateStatusFrame)
    EVT_UPDATE_UI(cmd::kStatusTime, CAppView::OnUpdateStatusTime)
wxEND_EVENT_TABLE()
    // clang-format on

    namespace {

    // The drawing hold: its count and the views asked to draw while it lasted.
    int g_drawingHolds = 0;
    // Holds plain pointers. m_drawPending keeps a view from being entered twice, and the
    // destructor takes a waiting view out so that ReleaseDrawing never meets a dead one.
    std::vector<CAppView*> g_pendingViews;

    constexpr unsigned kFrameSceneStepId = 6001;
    constexpr unsigned kResetCameraStepId = 6004;
    // These are ids in the string table. The loaded text serves as the camera's name, so the same
    // id both labels a camera and finds it again.
    constexpr unsigned kDefaultViewId = 1741;
    constexpr unsigned kOldDefaultViewId = 1740;
    constexpr unsigned kLeftViewId = 1735;
    constexpr unsigned kRightViewId = 1734;
    constexpr unsigned kBackViewId = 1738;
    // The largest canvas side: the GL viewport's limit and a bound on the rendered image.
    constexpr double kMaxCanvasSide = 8192.0;

    KTString Text(unsigned id) {
        KTString text;
        text.LoadString(id);
        return text;
    }

    // The standard-view set-up of a camera by the description string of the standard camera.
    bool SetUpStandardView(CCameraObject * camera, unsigned nameId) {
        // The cases are string ids, the same ones NewViewCamera loads the names from. An unknown
        // id leaves the camera untouched and gives false.
        switch (nameId) {
        case 1741:
            camera->SetDefaultView();
            return true;
        case 1739:
            camera->SetFrontView();
            return true;
        case 1738:
            camera->SetBackView();
            return true;
        case 1735:
            camera->SetLeftView();
            return true;
        case 1734:
            camera->SetRightView();
            return true;
        case 1737:
            camera->SetTopView();
            return true;
        case 1736:
            camera->SetBottomView();
            return true;
        default:
            return false;
        }
    }

    C3DObjectList* NewCameraList() {
        auto* list = new C3DObjectList(10);
        list->EnableUndo();
        // This reference belongs to the caller and is given back by FreeCameraList.
        list->AddRef();
        return list;
    }

    void FreeCameraList(C3DObjectList * &list) {
        if (list == nullptr)
            return;
        // The cameras are removed and freed before the list itself is released. The caller's
        // pointer is then nulled, so freeing twice does nothing.
        list->RemoveAllAndFree(false);
        list->Release();
        list = nullptr;
    }

    // A new view camera of the scene: a child of nobody, the scene as its parent.
    CCameraObject* NewViewCamera(C3DObject * scene, unsigned nameId) {
        auto* camera = new CCameraObject;
        camera->EnableUndo();
        camera->SetParent(scene);
        // A camera without the user flag counts as a standard one: OnUpdateResetCamera offers the
        // reset only for such cameras.
        camera->SetCameraFlags(camera->GetCameraFlags() & ~CCameraObject::kUserCamera);
        camera->ClearObjectFlagBits(C3DObject::kUserObject);
        camera->SetObjectFlagBits(C3DObject::kHasContent);
        camera->ClearAnimateMode();
        const KTString name = Text(nameId);
        // Name and description get the same text because both are searched: OnResetCamera compares
        // the name, while ConvertOldViewState and the reordering of loaded cameras compare the
        // description.
        camera->SetDescription(name);
        camera->SetName(name);
        return camera;
    }

    CCameraObject* CameraAt(const C3DObjectList* list, KTPosition pos) {
        // A null position is accepted, so the result of a failed search can be passed straight in.
        // An element that is no camera gives null as well.
        return pos != nullptr ? dynamic_cast<CCameraObject*>(list->GetObjectAt(pos)) : nullptr;
    }

    // The position of the camera whose description is the text; null when none.
    KTPosition FindByDescription(const C3DObjectList* list, const KTString& text) {
        for (KTPosition pos = list->GetHeadPosition(); pos;) {
            // GetNext moves pos on, so the position of the element under test is kept aside for
            // the return. The first match wins.
            const KTPosition at = pos;
            const CNamedObject* object = list->GetObjectAt(pos);
            list->GetNext(pos);
            if (object != nullptr && object->GetDescription() == text)
                return at;
        }
        return nullptr;
    }

    // Moves the element at pos to follow the element at after.
    void MoveAfter(C3DObjectList * list, KTPosition pos, KTPosition after) {
        if (pos == nullptr || after == nullptr || pos == after)
            return;
        KTUndoObject* element = list->GetAt(pos);
        // The extra reference keeps the element alive between its removal and its insertion at the
        // new place.
        element->AddRef();
        list->RemoveAt(pos);
        list->InsertAfter(after, element);
        element->Release();
    }

} // namespace

CAppView::CAppView()
    : m_drawing(std::make_unique<CDrawingParameters>()),
      m_renderParameters(std::make_unique<CDrawingParameters>()),
      m_renderEvent(std::make_unique<platform::Event>(true, false)),
      m_context(std::make_unique<KTGLRenderingContext>()), m_rows(std::make_unique<KTRenderRowHandover>()) {
    // The drawing parameters borrow the context and the render parameters borrow the event; both
    // stay owned by this view.
    m_drawing->glContext = m_context.get();
    m_renderParameters->cancelEvent = m_renderEvent.get();
    // Building the initial list must not turn up as something the user can undo.
    KTUndoSuppressor suppress;
    m_standardCameras = NewCameraList();
    // Frame Scene of the edit tool bar: the whole scene in this view, one undo step.
    const auto frameScene = [this](wxCommandEvent&) { FrameScene(1, 1); };
    const auto updateFrameScene = [this](wxUpdateUIEvent& event) { event.Enable(m_camera != nullptr); };
    Bind(wxEVT_MENU, frameScene, cmd::kFrameScene);
    Bind(wxEVT_UPDATE_UI, updateFrameScene, cmd::kFrameScene);
}

CAppView::~CAppView() {
    // A view can be deleted during a hold, while its pointer still waits in the shared list.
    if (m_drawPending)
        std::erase(g_pendingViews, this);
    if (m_canvas != nullptr)
        m_canvas->DetachView();
    // Cancel first, then wait. The thread has to be joined before the members go, and destroying a
    // std::thread that is still joinable would end the program.
    CancelRender();
    if (m_renderThread.joinable())
        m_renderThread.join();
    if (CAppDoc* doc = GetAppDoc(); doc != nullptr && doc->GetRenderingView() == this)
        doc->SetRenderingView(nullptr);
    // The context was bound to the canvas window, so it goes while that window still exists.
    m_context->Destroy();
    if (m_canvas != nullptr) {
        m_canvas->DetachView();
        // The focus goes back to the top-level window rather than nowhere.
        if (m_canvas->HasFocus())
            if (wxWindow* top = wxGetTopLevelParent(m_canvas))
                top->SetFocus();
        m_canvas->Destroy();
        m_canvas = nullptr;
    }
    m_renderedImage.reset();
    {
        // The bars let go first, then m_camera is nulled, and only then are the cameras freed; in
        // another order a bar or this view would hold a pointer to a freed camera.
        KTUndoSuppressor suppress;
        ReleaseCamerasFromBars();
        m_camera = nullptr;
        FreeCameraList(m_standardCameras);
    }
    // The frame is told last, when the canvas and the cameras are already gone.
    if (auto* frame = dynamic_cast<CChildFrame*>(GetFrame()))
        frame->OnViewDeleted(this);
}

CAppDoc* CAppView::GetAppDoc() const {
    return dynamic_cast<CAppDoc*>(GetDocument());
}

// ---------------------------------------------------------------------------------------------
// Creation

bool CAppView::OnCreate(wxDocument* document, long) {
    if (document != nullptr && GetDocument() != document)
        SetDocument(document);
    wxWindow* parent = GetFrame();
    if (parent == nullptr)
        return false;
    m_canvas = new CAppViewCanvas(this, parent, m_windowId);
    // The cameras come before the scroll ranges because m_camera decides below whether the view's
    // own size or the document's pixel size is used.
    CreateStandardCameras();
    int width = 0, height = 0;
    if (m_camera != nullptr) {
        GetViewSize(width, height);
    } else if (CAppDoc* doc = GetAppDoc()) {
        doc->GetScreenPixelSize(width, height);
    }
    m_canvas->SetScrollbar(wxHORIZONTAL, 0, 1, std::max(width, 1));
    m_canvas->SetScrollbar(wxVERTICAL, 0, 1, std::max(height, 1));
    // The result may be ignored: DrawPicture asks again on each draw, so a canvas that has no X
    // window yet gets its context later.
    EnsureContext();
    return true;
}

bool CAppView::EnsureContext() {
    // Cheap to repeat: an existing context is kept, and a failed attempt leaves the way open for
    // the next call.
    if (m_context->IsCreated())
        return true;
    if (m_canvas == nullptr || m_canvas->GetXWindow() == 0)
        return false;
    CKalvo3DApp* app = GetKalvoApp();
    // Without an application object the generic flags are chosen, as they are when the preference
    // is off.
    const bool accelerated = app != nullptr && app->GetPreferences().hardwareAcceleration != 0;
    m_context->SetWindow(m_canvas);
    return m_context->Create(
        accelerated ? KTGLRenderingContext::kWindowFlags : KTGLRenderingContext::kGenericWindowFlags, 32);
}

bool CAppView::HasContext() const {
    return m_context->IsCreated();
}

void CAppView::OnCanvasDestroyed() {
    // The window is going away by itself here, so the view drops the context and forgets the
    // pointer; the destructor then skips its own canvas clean-up.
    m_context->Destroy();
    m_canvas = nullptr;
}

void CAppView::CreateStandardCameras() {
    CAppDoc* doc = GetAppDoc();
    C3DObject* scene = doc != nullptr ? doc->GetScene() : nullptr;
    wxBusyCursor wait;
    // Done before the old cameras are freed, since the tool bars may be pointing at one of them.
    // The result remembers whether they need a new camera at the end.
    const bool shown = ReleaseCamerasFromBars();
    {
        // Held only for the rebuild of the list; the choice of the viewed camera below runs
        // outside it.
        KTUndoSuppressor suppress;
        m_camera = nullptr;
        m_standardCameras->RemoveAllAndFree(false);
        for (unsigned id : kStandardCameraNameIds) {
            CCameraObject* camera = NewViewCamera(scene, id);
            SetUpStandardView(camera, id);
            // A camera the list refuses has no owner and is deleted here. The method then stops
            // with a shorter list, no viewed camera and the bars left empty.
            if (m_standardCameras->AddTail(camera) == nullptr) {
                delete camera;
                return;
            }
        }
    }
    // The document picks the camera, which need not be one of the list just built. Without a
    // document m_camera stays null.
    if (doc != nullptr)
        m_camera = dynamic_cast<CCameraObject*>(doc->ChooseViewCamera(this));
    if (shown)
        HandCameraToBars();
}

// Detaches the bars from this view's standard cameras before those are freed. The return value
// says whether the trackball or lighting bar showed one of them, so that the caller knows to call
// HandCameraToBars once new cameras exist.
bool CAppView::ReleaseCamerasFromBars() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr || m_standardCameras == nullptr)
        return false;
    CTrackballToolbar* trackball = doc->GetTrackballToolbar();
    CLightingToolbar* lighting = doc->GetLightingToolbar();
    bool held = false;
    for (KTPosition pos = m_standardCameras->GetHeadPosition(); pos;) {
        const auto* camera = dynamic_cast<const C3DObject*>(m_standardCameras->GetNext(pos));
        // Bars that show another view's camera are left alone, because only cameras in this view's
        // list count.
        held = held || (camera != nullptr &&
                        ((trackball != nullptr && trackball->GetViewer() == camera) ||
                         (lighting != nullptr && lighting->GetViewer() == camera)));
    }
    // One match clears both bars, and HandCameraToBars later sets both, so the two go on showing
    // the same camera.
    if (held) {
        if (lighting != nullptr)
            lighting->SetViewer(nullptr);
        if (trackball != nullptr)
            trackball->SetViewer(nullptr);
    }
    // The edit bar's camera pages edit and listen to the view camera: they let go of one that goes.
    if (CEditPropertyBar* edit = doc->GetEditPropertyBar(); edit != nullptr && edit->GetViewCamera() != nullptr)
        for (KTPosition pos = m_standardCameras->GetHeadPosition(); pos;)
            if (dynamic_cast<const C3DObject*>(m_standardCameras->GetNext(pos)) == edit->GetViewCamera()) {
                // The edit bar is cleared on its own account and does not affect the result, so
                // HandCameraToBars gives it no camera back.
                edit->ClearViewCamera();
                break;
            }
    return held;
}

void CAppView::HandCameraToBars() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    // m_camera may be null here, which leaves the bars without a viewer.
    if (CLightingToolbar* lighting = doc->GetLightingToolbar())
        lighting->SetViewer(m_camera);
    if (CTrackballToolbar* trackball = doc->GetTrackballToolbar())
        trackball->SetViewer(m_camera);
}

void CAppView::OnInitialUpdate() {
    // Sizes come first, so that the redraw uses the final canvas.
    UpdateScrollSizes();
    Redraw();
}

bool CAppView::OnClose(bool) {
    return true;
}

void CAppView::OnUpdate(wxView*, wxObject*) {
    // Only invalidates the window. Unlike Redraw it neither discards a rendered image nor waits
    // for a drawing hold.
    if (m_canvas != nullptr)
        m_canvas->Refresh(false);
}

void CAppView::OnChange(KTChangeObject*, int, void*) {}

// ---------------------------------------------------------------------------------------------
// Own virtual operations

void CAppView::EnableView(bool enable) {
    if (m_canvas != nullptr)
        m_canvas->Enable(enable);
}

void CAppView::GetViewSize(int& width, int& height) const {
    // This is the size of the zoomed canvas, not of the window that shows part of it.
    width = int(GetProjection().viewportWidth);
    height = int(GetProjection().viewportHeight);
}

void CAppView::UpdateScrollSizes() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    int extentWidth = 0, extentHeight = 0;
    doc->GetScreenPixelSize(extentWidth, extentHeight);
    // The canvas is the document's pixel size times the zoom: 640 at zoom 2 gives 1280, while 5000
    // at zoom 2 would give 10000 and is cut to 8192.
    const double w = std::clamp(double(extentWidth) * m_zoomX, 0.0, kMaxCanvasSide);
    const double h = std::clamp(double(extentHeight) * m_zoomY, 0.0, kMaxCanvasSide);
    const int width = int(w), height = int(h);
    if (m_canvas != nullptr) {
        const wxSize client = m_canvas->GetClientSize();
        // The old position is kept as far as the new range allows. A canvas 1280 wide in a window
        // of 800 can scroll to 480 at most; a canvas smaller than the window goes back to 0.
        const int x = std::clamp(m_canvas->GetScrollPos(wxHORIZONTAL), 0, std::max(width - client.x, 0));
        const int y = std::clamp(m_canvas->GetScrollPos(wxVERTICAL), 0, std::max(height - client.y, 0));
        // Thumb and range are at least 1, so an empty window or canvas still gives a valid scroll
        // bar.
        m_canvas->SetScrollbar(wxHORIZONTAL, x, std::max(client.x, 1), std::max(width, 1));
        m_canvas->SetScrollbar(wxVERTICAL, y, std::max(client.y, 1), std::max(height, 1));
    }
    KTProjection& p = GetProjection();
    // Redraws only on a real change of size. Both projections get the new size together, so a
    // render covers the same canvas as the interactive picture.
    if (p.viewportWidth != width || p.viewportHeight != height) {
        for (KTProjection* projection : {&p, &GetRenderProjection()}) {
            projection->viewportWidth = width;
            projection->viewportHeight = height;
        }
        Redraw();
    }
}

void CAppView::Redraw() {
    // Happens even without a canvas or during a hold, as the stored image no longer matches what
    // the view should show.
    DiscardRenderedImage();
    if (m_canvas == nullptr)
        return;
    // Counts requests, also those that a hold puts off; m_paintCount counts the paints that went
    // ahead.
    ++m_redrawCount;
    if (g_drawingHolds > 0) {
        MarkDrawPending();
        return;
    }
    m_canvas->Refresh(false);
    // Paints right away instead of waiting for the event loop.
    m_canvas->Update();
}

void CAppView::MarkDrawPending() {
    // The flag makes repeated requests cheap and keeps the list free of duplicates.
    if (!m_drawPending) {
        m_drawPending = true;
        g_pendingViews.push_back(this);
    }
}

void CAppView::HoldDrawing() {
    // Holds nest, and each one needs its own ReleaseDrawing. The count is shared by the views, so
    // one hold stops them all.
    ++g_drawingHolds;
}

void CAppView::ReleaseDrawing() {
    // A release without a hold is ignored, so the count cannot go below zero. With two holds, the
    // first release takes it to 1 and returns; the second goes on to the waiting views.
    if (g_drawingHolds == 0 || --g_drawingHolds > 0)
        return;
    // Each waiting view is invalidated once: the toolkit paints it with whatever else it has to paint.
    std::vector<CAppView*> pending;
    // The shared list is emptied before the loop, so a view that asks again from now on goes into
    // a fresh list and not into the one being walked.
    pending.swap(g_pendingViews);
    for (CAppView* view : pending) {
        view->m_drawPending = false;
        if (view->m_canvas != nullptr)
            view->m_canvas->Refresh(false);
    }
}

bool CAppView::IsDrawingHeld() {
    return g_drawingHolds > 0;
}

void CAppView::NotifySceneChanged() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    // The second argument tells the document whether this view looks through the same camera as
    // view 0; FrameScene passes the same test.
    doc->SetModified(true, m_camera != nullptr && m_camera == doc->GetViewCamera(0));
    doc->RedrawAllViews();
}

void CAppView::SetScrollOrigin(int x, int y) {
    if (m_camera == nullptr || m_canvas == nullptr)
        return;
    // Negative origins become 0. Without a camera the scroll position is left as it is.
    m_canvas->SetScrollPos(wxHORIZONTAL, std::max(x, 0));
    m_canvas->SetScrollPos(wxVERTICAL, std::max(y, 0));
    Redraw();
}

uint32_t CAppView::GetDrawingFlags() const {
    // The bits 0x1400 are set whatever the camera's options are, and stand alone when there is no
    // camera.
    return m_camera != nullptr ? m_camera->GetViewOptions() | 0x1400 : 0x1400;
}

// ---------------------------------------------------------------------------------------------
// Camera, zoom and animation

C3DObject* CAppView::GetCamera() const {
    return m_camera;
}

void CAppView::SetViewedCamera(CCameraObject* camera) {
    // Only the pointer changes: nothing is redrawn and the tool bars are not told, so the caller
    // sees to both.
    m_camera = camera;
}

C3DObject* CAppView::GetStandardCamera(int i) const {
    if (m_standardCameras == nullptr)
        return nullptr;
    return CameraAt(m_standardCameras, m_standardCameras->FindIndex(i));
}

void CAppView::SetZoom(int fit, double factor) {
    if (m_camera == nullptr)
        return;
    // With a non-zero fit the factor is ignored and the current zoom stays until someone calls
    // SetZoomFactors. With fit 0 the factor applies to both axes.
    m_fit = fit;
    if (fit == 0)
        m_zoomX = m_zoomY = factor;
    UpdateScrollSizes();
}

void CAppView::SetZoomFactors(double x, double y) {
    // Leaves m_fit alone, so factors worked out for a fitted view do not end the fit.
    m_zoomX = x;
    m_zoomY = y;
    UpdateScrollSizes();
}

void CAppView::FrameScene(int asStep, int margin) {
    if (m_camera == nullptr)
        return;
    DiscardRenderedImage();
    if (asStep)
        BeginUndoStepById(kFrameSceneStepId);
    // Framing depends on the projection, which in turn depends on the window size and scroll
    // position, hence this order of three calls.
    ApplyWindowGeometry(*m_drawing);
    m_camera->SetupProjection(m_drawing.get(), 0, 0, true);
    m_camera->FrameObjects(m_drawing.get(), margin);
    if (asStep)
        UndoManager::EndStep();
    Redraw();
    if (CAppDoc* doc = GetAppDoc())
        doc->SetModified(true, m_camera == doc->GetViewCamera(0));
}

double CAppView::GetStandardCamerasEndTime() const {
    return m_standardCameras != nullptr ? m_standardCameras->GetAnimationEndTime() : 0.0;
}

void CAppView::SetStandardCamerasTime(double t) {
    // Walks the view's own cameras only. A scene camera that happens to be viewed is not touched
    // here.
    for (KTPosition pos = m_standardCameras->GetHeadPosition(); pos;)
        if (auto* camera = dynamic_cast<C3DObject*>(m_standardCameras->GetNext(pos)))
            camera->SetTime(t);
}

void CAppView::ScaleStandardCameraKeyTimes(double factor) {
    for (KTPosition pos = m_standardCameras->GetHeadPosition(); pos;)
        if (auto* camera = dynamic_cast<C3DObject*>(m_standardCameras->GetNext(pos)))
            camera->ScaleKeyTimes(factor);
}

void CAppView::ResetStandardCameraKeyCursors(bool withChildren) {
    for (KTPosition pos = m_standardCameras->GetHeadPosition(); pos;)
        if (auto* camera = dynamic_cast<C3DObject*>(m_standardCameras->GetNext(pos)))
            camera->ClearAnimation(withChildren);
}

// ---------------------------------------------------------------------------------------------
// The view-state record

void CAppView::SerializeViewState(KTArchive& ar) {
    if (ar.IsStoring()) {
        // This order is the record's layout, and the reading half has to follow it: version, fit,
        // options, two zooms, two projections, the cameras, and last the description that
        // identifies the viewed camera.
        ar << kViewStateVersion << int32_t(m_fit) << m_options << m_zoomX << m_zoomY;
        GetProjection().Serialize(ar);
        GetRenderProjection().Serialize(ar);
        m_standardCameras->Serialize(ar);
        ar << (m_camera != nullptr ? m_camera->GetDescription() : KTString());
        return;
    }
    const uint32_t version = ar.ReadDWord();
    // Versions 1 and 2 are the only ones accepted; anything else throws before the view has
    // changed.
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName.GetString());
    const int32_t fit = int32_t(ar.ReadDWord());
    const uint32_t options = ar.ReadDWord();
    const double zoomX = ar.ReadDouble();
    const double zoomY = ar.ReadDouble();
    // A zoom that is no positive number would make a canvas of no size or of any size.
    if (!std::isfinite(zoomX) || !std::isfinite(zoomY) || zoomX <= 0.0 || zoomY <= 0.0)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName.GetString());
    // A version 1 record ends here and carries neither projections nor cameras. The cameras of
    // such files are made by ConvertOldViewState.
    if (version == 1) {
        m_fit = fit;
        m_options = options;
        m_zoomX = zoomX;
        m_zoomY = zoomY;
        return;
    }
    // Everything is read before anything changes.
    KTProjection interactive, render;
    interactive.Serialize(ar);
    render.Serialize(ar);
    KTUndoSuppressor suppress;
    // The cameras are collected in a list of their own, so an error halfway leaves the view with
    // its present ones.
    C3DObjectList* cameras = NewCameraList();
    KTString description;
    try {
        const uint32_t count = ar.ReadCount();
        for (uint32_t i = 0; i < count; ++i) {
            KTObject* object = ar.ReadObject(KT_RUNTIME_CLASS(CCameraObject));
            auto* camera = dynamic_cast<CCameraObject*>(object);
            // The object is checked again after reading, as a wrong or null entry must not get
            // into the list.
            if (camera == nullptr)
                ThrowArchiveException(KTArchiveException::badClass, ar.m_strFileName.GetString());
            // An archive can refer twice to the same object. Listed twice, one camera would also
            // be freed twice.
            if (cameras->Find(camera) != nullptr)
                ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName.GetString());
            camera->EnableUndo();
            cameras->AddTail(camera);
        }
        ar >> description;
    } catch (...) {
        // Frees the cameras read so far and passes the error on; the members of the view have not
        // been changed at this point.
        FreeCameraList(cameras);
        throw;
    }
    m_fit = fit;
    m_options = options;
    m_zoomX = zoomX;
    m_zoomY = zoomY;
    for (auto [target, source] :
         {std::pair{&GetProjection(), &interactive}, {&GetRenderProjection(), &render}}) {
        // The projection comes from the file except for the window's size, its offsets and
        // orthoScale. Those describe the window as it is now, so they are saved and put back over
        // the loaded values.
        const KTProjection kept = *target;
        *target = *source;
        target->outputWidth = kept.outputWidth;
        target->outputHeight = kept.outputHeight;
        target->outputOffsetX = kept.outputOffsetX;
        target->outputOffsetY = kept.outputOffsetY;
        target->orthoScale = kept.orthoScale;
    }
    // From here nothing is read any more. The order is bars, pointer, old list, so nobody keeps a
    // freed camera.
    const bool shown = ReleaseCamerasFromBars();
    m_camera = nullptr;
    FreeCameraList(m_standardCameras);
    m_standardCameras = cameras;
    CAppDoc* doc = GetAppDoc();
    CSceneObject* scene = doc != nullptr ? doc->GetScene() : nullptr;
    for (KTPosition pos = m_standardCameras->GetHeadPosition(); pos;)
        if (auto* camera = dynamic_cast<C3DObject*>(m_standardCameras->GetNext(pos)))
            camera->SetParent(scene);
    // Older lists hold left and right after top and bottom: back, left, right is the order now.
    const KTPosition left = FindByDescription(m_standardCameras, Text(kLeftViewId));
    if (left != nullptr && m_standardCameras->GetPositionIndex(left) == 5) {
        // Right is placed behind back first and left second, so left pushes in between and the
        // result is back, left, right. The positions are looked up anew after the first move. A
        // camera that is not found makes MoveAfter do nothing.
        MoveAfter(m_standardCameras, FindByDescription(m_standardCameras, Text(kRightViewId)),
                  FindByDescription(m_standardCameras, Text(kBackViewId)));
        MoveAfter(m_standardCameras, FindByDescription(m_standardCameras, Text(kLeftViewId)),
                  FindByDescription(m_standardCameras, Text(kBackViewId)));
    }
    // The stored text is looked for among the view's own cameras first and in the scene's list
    // second. If neither has it, m_camera stays null. Only a standard camera is set to time 0.
    if (const KTPosition pos = m_standardCameras->FindByName(description.GetString(), false)) {
        m_camera = CameraAt(m_standardCameras, pos);
        if (m_camera != nullptr)
            m_camera->SetTime(0.0);
    } else if (scene != nullptr && scene->GetCameraList() != nullptr) {
        m_camera = CameraAt(scene->GetCameraList(),
                            scene->GetCameraList()->FindByName(description.GetString(), false));
    }
    if (shown)
        HandCameraToBars();
}

// Builds the standard cameras for files whose view cameras were kept in the scene. They are cloned
// into this view, old names are brought up to date, and the viewed camera is chosen by the
// description given.
void CAppView::ConvertOldViewState(int fileVersion, const KTString& description) {
    CAppDoc* doc = GetAppDoc();
    CSceneObject* scene = doc != nullptr ? doc->GetScene() : nullptr;
    KTUndoSuppressor suppress;
    const bool shown = ReleaseCamerasFromBars();
    // Nulled before the list is emptied, because it may point at one of the cameras about to be
    // freed.
    m_camera = nullptr;
    m_standardCameras->RemoveAllAndFree(false);
    if ((m_options & 1) && doc != nullptr) {
        doc->ToggleMaximizedView(0);
        m_options = 1;
    }
    // Files of version 1 get a default view at the head of the list, which makes it the
    // last-resort choice below.
    if (fileVersion == 1) {
        CCameraObject* camera = NewViewCamera(scene, kDefaultViewId);
        camera->SetDefaultView();
        m_standardCameras->AddTail(camera);
    }
    CCameraObject* chosen = nullptr;
    if (scene != nullptr && scene->GetViewCameraList() != nullptr) {
        const C3DObjectList* old = scene->GetViewCameraList();
        for (KTPosition pos = old->GetHeadPosition(); pos;) {
            // Read before GetNext moves pos on. Elements that are no cameras, or whose clone
            // fails, are passed over.
            auto* camera = dynamic_cast<CCameraObject*>(old->GetObjectAt(pos));
            old->GetNext(pos);
            if (camera == nullptr)
                continue;
            // The view works on copies, so the scene's list keeps its own cameras and both can be
            // freed independently.
            auto* clone = dynamic_cast<CCameraObject*>(camera->Clone());
            if (clone == nullptr)
                continue;
            clone->SetParent(scene);
            m_standardCameras->AddTail(clone);
            // Compared before the renaming below, so a description that holds an old name still
            // finds its camera. With duplicates the first one counts.
            if (chosen == nullptr && clone->GetDescription() == description)
                chosen = clone;
        }
    }
    const KTString defaultName = Text(kDefaultViewId);
    // Both older names become the present default name, in name and description alike, so that
    // later searches by the current text succeed. At most one camera is renamed for each old name.
    for (const KTString& oldName : {KTString("Rotating"), Text(kOldDefaultViewId)})
        if (CCameraObject* camera =
                CameraAt(m_standardCameras, FindByDescription(m_standardCameras, oldName))) {
            camera->SetObjectFlagBits(0x200);
            camera->SetDescription(defaultName);
            camera->SetName(defaultName);
        }
    // The choice falls back in steps: a cloned view camera, then a scene camera of that
    // description, then the first standard camera, and null if that list is empty.
    if (chosen == nullptr && scene != nullptr && scene->GetCameraList() != nullptr)
        chosen = CameraAt(scene->GetCameraList(), FindByDescription(scene->GetCameraList(), description));
    if (chosen == nullptr)
        chosen = CameraAt(m_standardCameras, m_standardCameras->GetHeadPosition());
    m_camera = chosen;
    if (shown)
        HandCameraToBars();
}

// ---------------------------------------------------------------------------------------------
// Canvas geometry

wxWindow* CAppView::GetCanvas() const {
    return m_canvas;
}

// Returns a live reference into the drawing parameters, even from a const view, so callers change
// the view's state through it.
KTProjection& CAppView::GetProjection() const {
    return m_drawing->projection;
}

KTProjection& CAppView::GetRenderProjection() const {
    return m_renderParameters->projection;
}

int CAppView::GetScrollX() const {
    return m_canvas != nullptr ? m_canvas->GetScrollPos(wxHORIZONTAL) : 0;
}

int CAppView::GetScrollY() const {
    return m_canvas != nullptr ? m_canvas->GetScrollPos(wxVERTICAL) : 0;
}

int CAppView::GetMarginX() const {
    const int window = m_canvas != nullptr ? m_canvas->GetClientSize().x : 0;
    const int canvas = int(GetProjection().viewportWidth);
    // A canvas smaller than the window is centred: 600 in a window of 800 leaves 100 on each side.
    // A larger canvas has no margin, because it scrolls instead.
    return window > canvas ? (window - canvas) / 2 : 0;
}

int CAppView::GetMarginY() const {
    const int window = m_canvas != nullptr ? m_canvas->GetClientSize().y : 0;
    const int canvas = int(GetProjection().viewportHeight);
    return window > canvas ? (window - canvas) / 2 : 0;
}

// Gives left, top, right and bottom in canvas pixels, with the right and bottom edges exclusive.
void CAppView::GetVisibleCanvas(int rect[4]) const {
    const wxSize client = m_canvas != nullptr ? m_canvas->GetClientSize() : wxSize(0, 0);
    const int canvasWidth = int(GetProjection().viewportWidth);
    const int canvasHeight = int(GetProjection().viewportHeight);
    // Converts the window's corner to canvas pixels. Scrolled to 200, a window of 800 shows 200 to
    // 1000 of a 1600 canvas. A 600 canvas in the same window starts at -100 and ends at 700, which
    // is clamped to 0 and 600.
    const int x = GetScrollX() - GetMarginX(), y = GetScrollY() - GetMarginY();
    rect[0] = std::clamp(x, 0, canvasWidth);
    rect[1] = std::clamp(y, 0, canvasHeight);
    rect[2] = std::clamp(x + client.x, 0, canvasWidth);
    rect[3] = std::clamp(y + client.y, 0, canvasHeight);
}

void CAppView::ApplyWindowGeometry(CDrawingParameters& parameters) const {
    KTProjection& p = parameters.projection;
    const wxSize client = m_canvas != nullptr ? m_canvas->GetClientSize() : wxSize(0, 0);
    p.outputWidth = client.x;
    p.outputHeight = client.y;
    // The distance of the window's centre from the canvas centre. For a 1600 canvas in a window of
    // 800, scroll 0 gives -400 and scroll 400 gives 0. For a 600 canvas the centring term of 100
    // and the margin of 100 cancel out. Dividing by 2.0 keeps the half pixel of odd differences.
    p.outputOffsetX = GetScrollX() + (client.x - p.viewportWidth) / 2.0 - GetMarginX();
    p.outputOffsetY = GetScrollY() + (client.y - p.viewportHeight) / 2.0 - GetMarginY();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CAppView::Paint() {
    // Nothing is drawn during a hold; the view is marked, so that ReleaseDrawing invalidates it
    // again.
    if (g_drawingHolds > 0) {
        MarkDrawPending();
        return;
    }
    ++m_paintCount;
    // Comes before DrawPicture, because that decides by m_renderedImage what to show.
    TakeRenderedRows();
    if (!DrawPicture())
        return;
    glFlush();
    // The picture was drawn in the back buffer and becomes visible only with this swap.
    m_context->SwapBuffers();
    glFlush();
    m_context->Release();
}

bool CAppView::DrawPicture() {
    // On success the context is still current and the picture is in the back buffer, unswapped.
    // The caller must release the context, as Paint and CaptureWindowPicture do.
    if (m_camera == nullptr || m_canvas == nullptr || !EnsureContext())
        return false;
    const wxSize client = m_canvas->GetClientSize();
    // An empty window has nothing to draw, and the capture relies on this check for a non-zero
    // size.
    if (client.x <= 0 || client.y <= 0)
        return false;
    // A stored image replaces the scene entirely until it is discarded. The overlays are drawn on
    // top in both cases.
    if (m_renderedImage) {
        if (!m_context->MakeCurrent())
            return false;
        DrawRenderedImage();
        DrawOverlays();
        return true;
    }
    return DrawScene();
}

bool CAppView::CaptureWindowPicture(std::vector<uint8_t>& pixels, int& width, int& height) {
    pixels.clear();
    // The results are cleared first, so a failed capture hands back no pixels and a size of 0 by
    // 0.
    width = height = 0;
    if (!DrawPicture())
        return false;
    const wxSize client = m_canvas->GetClientSize();
    // Four bytes a pixel without padding: 100 by 50 gives 20000 bytes. OpenGL delivers the bottom
    // row first.
    pixels.assign(size_t(client.x) * size_t(client.y) * 4, 0);
    glFinish();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Reads the back buffer, where DrawPicture has left the image; without a swap the window
    // itself does not change.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, client.x, client.y, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    m_context->Release();
    width = client.x;
    height = client.y;
    return true;
}

bool CAppView::DrawScene() {
    CDrawingParameters& parameters = *m_drawing;
    parameters.SetCamera(m_camera);
    // During a drag only the low byte of the camera's options is kept: drag flags 0x2000 with
    // options 0x1234 give 0x2034. Otherwise GetDrawingFlags makes 0x1634 of the same options.
    parameters.drawFlags =
        m_dragFlags != 0 ? (m_dragFlags | (m_camera->GetViewOptions() & 0xFF)) : GetDrawingFlags();
    ApplyWindowGeometry(parameters);
    KTProjection& render = GetRenderProjection();
    // The render projection follows the window size, so it agrees with the picture now being
    // drawn.
    render.outputWidth = parameters.projection.outputWidth;
    render.outputHeight = parameters.projection.outputHeight;
    // The camera fills in the projection first, and the context then takes it over for OpenGL. If
    // the camera fails, neither scene nor overlays are drawn.
    if (!m_camera->SetupProjection(&parameters, 0, 0, true))
        return false;
    m_context->SetupProjection(&parameters);
    m_camera->DrawScene(&parameters);
    DrawOverlays();
    return true;
}

void CAppView::BeginWindowOverlay() const {
    const wxSize client = m_canvas->GetClientSize();
    // Saves the state that is changed below. Each call needs its EndWindowOverlay, or the
    // attribute and matrix stacks would fill up with every paint.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT |
                 GL_LINE_BIT);
    for (GLenum capability : {GL_LIGHTING, GL_DEPTH_TEST, GL_TEXTURE_2D, GL_BLEND, GL_LINE_SMOOTH, GL_LINE_STIPPLE,
                              GL_DITHER})
        glDisable(capability);
    glLineWidth(1.0f);
    glViewport(0, 0, client.x, client.y);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped, which puts the origin at the upper left with y running down, as
    // in mouse coordinates. One unit is one pixel.
    glOrtho(0, client.x, client.y, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void CAppView::EndWindowOverlay() const {
    // Begin leaves the modelview matrix selected, so that one is popped first and the projection
    // second. The matrix mode itself comes back with the attributes.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

// Lines and rectangles over the picture, in window pixels (y down).
void CAppView::DrawOverlays() {
    const bool constraint = (m_viewFlags & kShiftConstraint) != 0;
    if (!constraint && !m_tracking)
        return;
    const wxSize client = m_canvas->GetClientSize();
    BeginWindowOverlay();
    glBegin(GL_LINES);
    if (constraint) {
        glColor3ub(255, 224, 224);
        // The half moves a line to the middle of its pixel: anchor 10 is drawn at 10.5 and so does
        // not fall on the border of two pixels.
        const double x = m_anchorX + 0.5, y = m_anchorY + 0.5;
        glVertex2d(x, 0);
        glVertex2d(x, client.y + 1);
        glVertex2d(0, y);
        glVertex2d(client.x + 1, y);
    }
    glEnd();
    if (m_tracking) {
        glEnable(GL_COLOR_LOGIC_OP);
        // Inverts the pixels under the band, so it needs no colour of its own.
        glLogicOp(GL_INVERT);
        // The band may be dragged in any direction, so its corners are sorted: 50 and 20 give left
        // 20.5 and right 50.5.
        const double l = std::min(m_band[0], m_band[2]) + 0.5, r = std::max(m_band[0], m_band[2]) + 0.5;
        const double t = std::min(m_band[1], m_band[3]) + 0.5, b = std::max(m_band[1], m_band[3]) + 0.5;
        glBegin(GL_LINE_LOOP);
        glVertex2d(l, t);
        glVertex2d(r, t);
        glVertex2d(r, b);
        glVertex2d(l, b);
        glEnd();
        glDisable(GL_COLOR_LOGIC_OP);
    }
    EndWindowOverlay();
}

// ---------------------------------------------------------------------------------------------
// Size, scrolling, activation

void CAppView::OnSize() {
    if (m_canvas == nullptr)
        return;
    const wxSize client = m_canvas->GetClientSize();
    // Stored before the scroll sizes are worked out, so both projections already know the new
    // window when a redraw starts.
    for (KTProjection* p : {&GetProjection(), &GetRenderProjection()}) {
        p->outputWidth = client.x;
        p->outputHeight = client.y;
    }
    UpdateScrollSizes();
    Redraw();
}

void CAppView::OnScroll(wxScrollWinEvent& event) {
    if (m_canvas == nullptr)
        return;
    if (DiscardRenderedImage())
        m_canvas->Refresh(false);
    const int orientation = event.GetOrientation();
    const int position = m_canvas->GetScrollPos(orientation);
    const int range = m_canvas->GetScrollRange(orientation);
    const int page = m_canvas->GetScrollThumb(orientation);
    // An event type not listed below keeps this value and so leaves the position as it was.
    int target = position;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_TOP)
        target = 0;
    else if (type == wxEVT_SCROLLWIN_BOTTOM)
        target = range - page;
    else if (type == wxEVT_SCROLLWIN_LINEUP)
        target = position - 10;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        target = position + 10;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        target = position - page;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        target = position + page;
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE)
        target = event.GetPosition();
    // The last position is the range less one page. With range 1600 and page 800, a line down from
    // 795 aims at 805 and stops at 800. A page larger than the range gives 0.
    target = std::clamp(target, 0, std::max(range - page, 0));
    m_canvas->SetScrollPos(orientation, target);
    m_canvas->Refresh(false);
}

void CAppView::OnMouseActivate() {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    // Going to this view stops renders in the document's other views, while a render of its own
    // goes on. Each of the four places may be empty.
    for (int i = 0; i < 4; ++i)
        if (CAppView* other = doc->GetView(i); other != nullptr && other != this && other->IsRenderRunning())
            other->CancelRender();
}

// ---------------------------------------------------------------------------------------------
// Commands and update handlers

void CAppView::OnResetCamera(wxCommandEvent&) {
    if (m_camera == nullptr)
        return;
    // A copy is taken because setting up the view works on the same camera while the loop compares
    // names.
    const KTString name = m_camera->GetName();
    DiscardRenderedImage();
    BeginUndoStepById(kResetCameraStepId);
    // The camera is recognised by its name in the string table. A name that matches none of them
    // leaves the camera as it is.
    for (unsigned id : kStandardCameraNameIds)
        if (name == Text(id)) {
            SetUpStandardView(m_camera, id);
            break;
        }
    UndoManager::EndStep();
    if (CAppDoc* doc = GetAppDoc())
        doc->RedrawAllViews();
}

void CAppView::OnUpdateResetCamera(wxUpdateUIEvent& event) {
    // Off for user cameras, which have no standard position to return to, and for the default
    // view.
    event.Enable(m_camera != nullptr && !(m_camera->GetCameraFlags() & CCameraObject::kUserCamera) &&
                 m_camera->GetName() != Text(kDefaultViewId));
}

void CAppView::OnScaleMode(wxCommandEvent&) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr || m_camera == nullptr)
        return;
    if (doc->GetFlags() & CAppDoc::kFlagScaleMode)
        doc->ClearFlagBits(CAppDoc::kFlagScaleMode);
    else
        doc->SetFlagBits(CAppDoc::kFlagScaleMode);
}

void CAppView::OnUpdateScaleMode(wxUpdateUIEvent& event) {
    CAppDoc* doc = GetAppDoc();
    event.Check(doc != nullptr && (doc->GetFlags() & CAppDoc::kFlagScaleMode) != 0);
}

void CAppView::OnArmSinglePixel(wxCommandEvent&) {
    if (m_camera != nullptr)
        m_viewFlags |= kSinglePixelArmed;
}

void CAppView::OnRenderView(wxCommandEvent&) {
    RenderWholeView();
}

void CAppView::OnUpdateRenderView(wxUpdateUIEvent& event) {
    CAppDoc* doc = GetAppDoc();
    bool otherRenders = false;
    if (doc != nullptr)
        for (int i = 0; i < 4; ++i)
            if (CAppView* other = doc->GetView(i);
                other != nullptr && other != this && other->IsRenderRunning())
                otherRenders = true;
    // Three cases in order: a render in another view disables the command; a render here leaves it
    // enabled and checked only if it covers the whole view; with no render it needs just a camera.
    if (otherRenders) {
        event.Enable(false);
        return;
    }
    if (IsRenderRunning()) {
        const bool whole = (m_viewFlags & kWholeViewRender) != 0;
        event.Enable(whole);
        event.Check(whole);
        return;
    }
    event.Enable(m_camera != nullptr);
    event.Check(false);
}

void CAppView::OnToggleRenderOption(wxCommandEvent&) {
    m_renderParameters->renderFlags ^= 0x40000000u;
}

void CAppView::OnUpdateRenderOption(wxUpdateUIEvent& event) {
    event.Check((m_renderParameters->renderFlags & 0x40000000u) != 0);
}

void CAppView::OnEmptyCommand(wxCommandEvent&) {}

void CAppView::OnUpdateEmptyCommand(wxUpdateUIEvent& event) {
    event.Enable(true);
}

void CAppView::OnToggleOrthographic(wxCommandEvent&) {
    if (m_camera == nullptr)
        return;
    KTProjection& p = GetProjection();
    KTProjection& r = GetRenderProjection();
    // The interactive projection decides and the render projection gets the same state, so the two
    // agree afterwards even if they differed before.
    if (p.flags & KTProjection::kOrthographic) {
        p.flags &= ~KTProjection::kOrthographic;
        r.flags &= ~KTProjection::kOrthographic;
    } else {
        p.flags |= KTProjection::kOrthographic;
        r.flags |= KTProjection::kOrthographic;
        p.nearPlane = r.nearPlane = -10000.0;
    }
    Redraw();
}

void CAppView::OnUpdateZoom(wxUpdateUIEvent& event) {
    static constexpr std::pair<int, double> kZooms[] = {{cmd::kZoom200, 2.0}, {cmd::kZoom150, 1.5},
                                                        {cmd::kZoom100, 1.0}, {cmd::kZoom75, 0.75},
                                                        {cmd::kZoom50, 0.5},  {cmd::kZoom25, 0.25}};
    const int id = event.GetId();
    if (id == cmd::kZoomFit) {
        event.Check(m_fit != 0);
        return;
    }
    if (id == cmd::kZoomCustom) {
        bool preset = false;
        // The factors are compared exactly, which works because all six presets have an exact
        // binary form. A zoom of 1.25 matches none and checks the custom entry, unless the view is
        // fitted.
        for (const auto& [command, zoom] : kZooms)
            preset = preset || m_zoomX == zoom;
        event.Check(m_fit == 0 && !preset);
        return;
    }
    for (const auto& [command, zoom] : kZooms)
        if (command == id)
            event.Check(m_fit == 0 && m_zoomX == zoom);
}

void CAppView::OnUpdateLights(wxUpdateUIEvent& event) {
    // Without a camera the event is left unanswered instead of being disabled here.
    if (m_camera == nullptr)
        return;
    CAppDoc* doc = GetAppDoc();
    const bool canAdd = doc != nullptr && doc->GetScene() != nullptr && doc->GetScene()->CanAddLight();
    const bool relabelled =
        m_camera->GetTransform() != nullptr && (m_camera->GetTransform()->transformFlags & 0x1) != 0;
    event.Enable(canAdd && !relabelled);
}

void CAppView::OnUpdateStatusZoom(wxUpdateUIEvent& event) {
    if (m_fit != 0) {
        event.SetText("FIT");
        return;
    }
    // The horizontal factor stands for both axes: 0.75 shows as 75%.
    event.SetText(wxString::Format("%.0f%%", m_zoomX * 100.0));
}

void CAppView::OnUpdateStatusUnits(wxUpdateUIEvent& event) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    static const char* const kUnits[] = {"IN", "CM", "PX"};
    const int unit = doc->GetExtent().GetUnits();
    // A unit outside the table gives an empty text.
    event.SetText(unit >= 0 && unit <= 2 ? kUnits[unit] : "");
}

void CAppView::OnUpdateStatusSize(wxUpdateUIEvent& event) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    const CExtentObject& extent = doc->GetExtent();
    static const char* const kFormats[] = {"W: %.2f x H: %.2f", "W: %.1f x H: %.1f", "W: %.0f x H: %.0f"};
    const int unit = extent.GetUnits();
    // The unit also picks the number of decimals: two, one or none. An unknown unit leaves the
    // pane's text unchanged.
    if (unit < 0 || unit > 2)
        return;
    event.SetText(wxString::Format(kFormats[unit], double(extent.GetWidth()), double(extent.GetHeight())));
}

void CAppView::OnUpdateStatusFrame(wxUpdateUIEvent& event) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    const double t = doc->GetTime();
    if (t < 0.0) {
        event.SetText(wxString());
        return;
    }
    const CAnimationParameters& animation = doc->GetAnimationParameters();
    // Frames are counted from 1 on screen. At 24 frames a second, 2.0 seconds gives 48 + 1 = 49;
    // where time is already in frames, 10 gives 11.
    const int frame = animation.IsTimeInSeconds() ? int(t * animation.framesPerSecond) + 1 : int(t) + 1;
    KTString text;
    // The pattern comes from the string table and must hold one integer conversion to suit the
    // argument.
    text.Format(Text(580).GetString(), frame);
    event.SetText(wxString::FromUTF8(text.GetString()));
}

void CAppView::OnUpdateStatusTime(wxUpdateUIEvent& event) {
    CAppDoc* doc = GetAppDoc();
    if (doc == nullptr)
        return;
    const double t = doc->GetTime();
    const CAnimationParameters& animation = doc->GetAnimationParameters();
    const double seconds =
        animation.IsTimeInSeconds()
            ? t
            : (animation.framesPerSecond != 0 ? (t + 1.0) / animation.framesPerSecond : 0.0);
    KTString text;
    text.Format(Text(579).GetString(), seconds);
    event.SetText(wxString::FromUTF8(text.GetString()));
}
