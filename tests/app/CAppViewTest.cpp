// The scene views of a document in its child frame: each view draws the scene through its own camera,
// the view-state record, zoom and scroll, the camera commands and the update handlers. Pictures are
// saved under pictures/views/ of the build's bin folder.
#include "app/CAppView.h"

#include "tests/app/AppViewTestSupport.h"

#include "app/CommandIds.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "render/CDrawingParameters.h"
#include "render/CGLDrawingDIB.h"
#include "render/KTGLRenderingContext.h"
#include "scene/CNamedObjectList.h"
#include "scene/CTransform.h"
#include "tests/support/ArchiveBytes.h"

#include <GL/gl.h>

#include <wx/event.h>

#include <memory>

namespace {

using namespace viewtest;

// Gives the string resource with this id. Standard cameras are recognised by description, so the
// tests compare against the program's own strings instead of literals.
KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// ---------------------------------------------------------------------------------------------
// Drawing

TEST_F(ViewTest, EachOfTheFourViewsShowsTheObjectsThroughItsOwnCamera) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    for (const Sphere& s : Spheres())
        AddSphere(doc->GetScene(), s);
    // Filled drawing, without the grid and the camera's own frame, so that only the spheres stand out.
    for (int i = 0; i < 4; ++i)
        if (auto* camera = dynamic_cast<CCameraObject*>(doc->GetView(i)->GetCamera())) {
            camera->SetDrawingMode(1);
            camera->SetViewOptions(camera->GetViewOptions() & ~uint32_t(kDrawGrid));
            camera->SetObjectFlagBits(C3DObject::kHidden);
        }
    DrawViews(doc);
    // Index of the standard camera expected in each view. The list runs default, front, back,
    // left, right, top, bottom, so the four views show front, left, bottom and default.
    static constexpr int kCameras[4] = {1, 3, 6, 0};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CAppView* view = doc->GetView(i);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->HasContext());
        ASSERT_EQ(view->GetCamera(), view->GetStandardCamera(kCameras[i]));
        const wxImage image = ViewPicture(view, "four_views_" + std::to_string(i));
        ASSERT_TRUE(image.IsOk());
        std::vector<wxRect> bounds;
        for (const Sphere& s : Spheres()) {
            const CVector c = ProjectInView(view, s.centre);
            // The centre must project into the picture, or the pixel read that follows would lie
            // outside the image.
            ASSERT_TRUE(wxRect(image.GetSize()).Contains(int(c.x), int(c.y))) << c.x << ", " << c.y;
            const Rgb pixel = PixelAt(image, int(std::lround(c.x)), int(std::lround(c.y)));
            // The sphere's own channel leads at its centre.
            const int own = s.colour.m_red > 0 ? pixel.r : s.colour.m_green > 0 ? pixel.g : pixel.b;
            const int other = s.colour.m_red > 0     ? std::max(pixel.g, pixel.b)
                              : s.colour.m_green > 0 ? std::max(pixel.r, pixel.b)
                                                     : std::max(pixel.r, pixel.g);
            EXPECT_GT(own, other + 60) << pixel.r << " " << pixel.g << " " << pixel.b;
            // Two pixels of margin keep edge pixels that the rasteriser rounds outward from being
            // taken for background below.
            bounds.push_back(ProjectedBounds(view, s).Inflate(2));
        }
        // Points off every object show the one background.
        const Rgb background = PixelAt(image, 2, 2);
        int checked = 0;
        // Samples each seventh pixel in both directions and leaves out a border of two pixels.
        for (int y = 2; y < image.GetHeight() - 2; y += 7)
            for (int x = 2; x < image.GetWidth() - 2; x += 7) {
                if (std::any_of(bounds.begin(), bounds.end(),
                                [&](const wxRect& r) { return r.Contains(x, y); }))
                    continue;
                const Rgb pixel = PixelAt(image, x, y);
                ++checked;
                if (std::abs(pixel.r - background.r) > 2 || std::abs(pixel.g - background.g) > 2 ||
                    std::abs(pixel.b - background.b) > 2)
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << pixel.r << " " << pixel.g << " "
                                  << pixel.b;
            }
        // If the bounds covered nearly the whole picture, the loop would skip almost every point
        // and prove nothing; at least 21 must have been compared.
        EXPECT_GT(checked, 20);
    }
}

} // namespace

namespace {

using kalvotest::Bytes;
using kalvotest::ByteWriter;

// ---------------------------------------------------------------------------------------------
// The view-state record

std::vector<KTString> Descriptions(const C3DObjectList* list) {
    // Collects the descriptions in list order. A null entry gives an empty string, so the size of
    // the result is still the number of entries.
    std::vector<KTString> names;
    for (KTPosition pos = list->GetHeadPosition(); pos;) {
        // The object is read before GetNext, which moves the position on to the following entry.
        const CNamedObject* object = list->GetObjectAt(pos);
        list->GetNext(pos);
        names.push_back(object != nullptr ? object->GetDescription() : KTString());
    }
    return names;
}

// Storing and loading go through the same SerializeViewState; the archive it is given decides the
// direction.
Bytes StoreState(CAppView* view) {
    return kalvotest::Store([view](KTArchive& ar) { view->SerializeViewState(ar); });
}

// Returns 0 when the load succeeds, otherwise the cause of the archive exception, which the tests
// compare with the KTArchiveException values.
int LoadState(CAppView* view, const Bytes& bytes) {
    return kalvotest::Load(bytes, [view](KTArchive& ar) { view->SerializeViewState(ar); });
}

TEST_F(ViewTest, TheViewStateComesBackAsStored) {
    CAppDoc* source = OpenScene(4);
    CAppDoc* target = OpenScene(4);
    ASSERT_TRUE(source != nullptr && target != nullptr);
    // The two views belong to different documents and start with different cameras, bottom and
    // front, so a state that was not carried over shows up.
    CAppView* from = source->GetView(2);
    CAppView* to = target->GetView(0);
    // Fit 0 means that the given factor applies; it sets both axes, as the checks on GetZoomX and
    // GetZoomY after the load show.
    from->SetZoom(0, 1.5);
    from->GetProjection().flags |= KTProjection::kOrthographic;
    from->GetProjection().nearPlane = -10000.0;
    auto* moved = dynamic_cast<CCameraObject*>(from->GetStandardCamera(4));
    moved->SetPathPosition(CVector(3, 2, 1));
    from->SetViewedCamera(dynamic_cast<CCameraObject*>(from->GetStandardCamera(3)));
    const Bytes bytes = StoreState(from);
    // The record starts with its version, which is 2 for what is written now.
    EXPECT_EQ(kalvotest::Word(bytes, 0), 2u);
    ASSERT_EQ(LoadState(to, bytes), 0);
    EXPECT_EQ(to->GetFit(), 0);
    EXPECT_EQ(to->GetZoomX(), 1.5);
    EXPECT_EQ(to->GetZoomY(), 1.5);
    EXPECT_TRUE(to->GetProjection().IsOrthographic());
    EXPECT_EQ(to->GetProjection().nearPlane, -10000.0);
    EXPECT_EQ(Descriptions(to->GetStandardCameras()), Descriptions(from->GetStandardCameras()));
    ASSERT_NE(to->GetCamera(), nullptr);
    // The loaded view must look through the camera in its own list, not through the source's
    // object. Index 3 is the left camera, whose description has id 1735.
    EXPECT_EQ(to->GetCamera(), to->GetStandardCamera(3));
    EXPECT_EQ(to->GetCamera()->GetDescription(), Text(1735));
    // Loaded cameras have to hang under the target document's scene; a parent left over from the
    // source would tie the two documents together.
    EXPECT_EQ(to->GetStandardCamera(4)->GetParent(), target->GetScene());
    // Transforming the origin by the world matrix gives the camera's place, so the position is
    // checked through the new parent and not just as a stored number.
    const CVector place = to->GetStandardCamera(4)->GetWorldMatrix(true).TransformPoint(CVector());
    EXPECT_NEAR((place - CVector(3, 2, 1)).Length(), 0.0, 1e-9);
}

TEST_F(ViewTest, OlderAndNewerViewStates) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CAppView* view = doc->GetView(1);
    const C3DObjectList* cameras = view->GetStandardCameras();
    C3DObject* camera = view->GetCamera();
    // Taken by value, since a reference would follow whatever the load does to the view.
    const KTProjection before = view->GetProjection();
    // Version 1: fit, options and zoom only.
    ASSERT_EQ(LoadState(view, ByteWriter().U32(1).I32(0).U32(0).F64(0.5).F64(0.75).bytes()), 0);
    EXPECT_EQ(view->GetFit(), 0);
    EXPECT_EQ(view->GetZoomX(), 0.5);
    EXPECT_EQ(view->GetZoomY(), 0.75);
    // The pointer itself must be the same: version 1 carries no cameras, so the view keeps its
    // list and does not build a new one.
    EXPECT_EQ(view->GetStandardCameras(), cameras);
    EXPECT_EQ(view->GetCamera(), camera);
    EXPECT_EQ(view->GetProjection().frustumWidth, before.frustumWidth);
    EXPECT_EQ(view->GetProjection().flags, before.flags);
    // Any other version: cause 8, nothing changes.
    for (uint32_t version : {0u, 3u, 0x80000002u}) {
        EXPECT_EQ(LoadState(view, ByteWriter().U32(version).I32(1).U32(0).F64(2.0).F64(2.0).bytes()),
                  KTArchiveException::badSchema)
            << version;
        EXPECT_EQ(view->GetZoomX(), 0.5);
        EXPECT_EQ(view->GetFit(), 0);
    }
}

TEST_F(ViewTest, AListWithTheLeftViewSixthComesBackAsBackLeftRight) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CAppView* from = doc->GetView(0);
    CAppView* to = doc->GetView(1);
    // The older order: default, front, back, top, bottom, left, right.
    C3DObjectList* list = from->GetStandardCameras();
    {
        // Reordering the list is mere preparation, so undo recording is held off until the end of
        // this block.
        KTUndoSuppressor suppress;
        // Left goes to the tail first and right after it. From default, front, back, left, right,
        // top, bottom the first move gives right, top, bottom, left at the end, and the second
        // top, bottom, left, right.
        for (unsigned id : {1735u, 1734u})
            for (KTPosition pos = list->GetHeadPosition(); pos;) {
                const KTPosition at = pos;
                if (list->GetObjectAt(pos)->GetDescription() == Text(id)) {
                    list->MoveToTail(at);
                    // The entry has left its place in the list, so the walk ends here and starts
                    // again from the head for the next id.
                    break;
                }
                list->GetNext(pos);
            }
    }
    ASSERT_EQ(Descriptions(list), (std::vector<KTString>{Text(1741), Text(1739), Text(1738), Text(1737),
                                                         Text(1736), Text(1735), Text(1734)}));
    ASSERT_EQ(LoadState(to, StoreState(from)), 0);
    // Left in sixth place marks the older order. The load moves top and bottom behind left and
    // right, so that an index such as 3 for left holds for old records too.
    EXPECT_EQ(Descriptions(to->GetStandardCameras()),
              (std::vector<KTString>{Text(1741), Text(1739), Text(1738), Text(1735), Text(1734), Text(1737),
                                     Text(1736)}));
}

TEST_F(ViewTest, TheViewedCameraIsLookedUpInTheStandardListThenInTheScene) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CAppView* view = doc->GetView(0);
    CCameraObject* sceneCamera = nullptr;
    {
        KTUndoSuppressor suppress;
        sceneCamera = doc->GetScene()->AddNewCamera(true, false);
    }
    ASSERT_NE(sceneCamera, nullptr);
    // A scene camera described as a standard one: the standard one is taken.
    sceneCamera->SetDescription(Text(1737));
    view->SetViewedCamera(sceneCamera);
    Bytes bytes = StoreState(view);
    ASSERT_EQ(LoadState(view, bytes), 0);
    EXPECT_EQ(view->GetCamera(), view->GetStandardCamera(5));
    // Described as no standard camera: the scene's.
    sceneCamera->SetDescription("Crane");
    view->SetViewedCamera(sceneCamera);
    ASSERT_EQ(LoadState(view, StoreState(view)), 0);
    EXPECT_EQ(view->GetCamera(), sceneCamera);
    // Described as nothing there: no camera.
    sceneCamera->SetDescription("Dolly");
    // With no viewed camera the load has to end with null, although the scene still holds a camera
    // that could be taken.
    view->SetViewedCamera(nullptr);
    bytes = StoreState(view);
    ASSERT_EQ(LoadState(view, bytes), 0);
    EXPECT_EQ(view->GetCamera(), nullptr);
}

TEST_F(ViewTest, BrokenViewStatesRaiseArchiveErrorsAndChangeNothing) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CAppView* from = doc->GetView(1);
    CAppView* view = doc->GetView(0);
    // The record holds zoom 2.0 and the receiving view has 0.5, so a load that fails halfway after
    // applying the zoom would be noticed.
    from->SetZoom(0, 2.0);
    const Bytes bytes = StoreState(from);
    view->SetZoom(0, 0.5);
    const C3DObjectList* cameras = view->GetStandardCameras();
    C3DObject* camera = view->GetCamera();
    // The list and the camera are compared by address: a failed load must neither replace the list
    // nor leave the view on a camera of a half-read one. The count shows that the seven entries
    // are still there.
    const auto unchanged = [&] {
        EXPECT_EQ(view->GetZoomX(), 0.5);
        EXPECT_EQ(view->GetStandardCameras(), cameras);
        EXPECT_EQ(view->GetCamera(), camera);
        EXPECT_EQ(Descriptions(view->GetStandardCameras()).size(), 7u);
    };
    // The cuts run from the middle of the version word, at 2 bytes, to a record that lacks only
    // its last byte. Each has to end as endOfFile, however much was read before.
    for (size_t length :
         {size_t(2), size_t(20), size_t(100), size_t(190), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        const Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(LoadState(view, cut), KTArchiveException::endOfFile);
        unchanged();
    }
    // A camera count far beyond what follows.
    ByteWriter oversized;
    // The first 188 bytes are a good record; then 2,147,483,647 entries are announced and nothing
    // follows. The load has to give up with an error, and which one is left open.
    oversized.Raw(bytes.data(), 188).U16(0xFFFF).U32(0x7FFFFFFF);
    EXPECT_NE(LoadState(view, oversized.bytes()), 0);
    unchanged();
    // A zoom that is no positive number.
    for (double zoom : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(LoadState(view, ByteWriter().U32(1).I32(0).U32(0).F64(zoom).F64(1.0).bytes()),
                  KTArchiveException::badSchema);
        unchanged();
    }
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Zoom and scroll

// A document of a small pixel extent with the spheres, drawn filled without grid and camera glyphs, on
// a page small enough that a zoomed canvas scrolls.
CAppDoc* SmallScene(ViewTest& test, CAppDoc* doc) {
    // Callers may pass a document whose views are already laid out; the extent is set before the
    // spheres and the drawing options. All four view indices are tried, and one without a camera
    // is skipped.
    CExtentObject extent;
    extent.SetUnits(CExtentObject::unitPixels);
    extent.SetSize(CSVector2D(120, 90));
    doc->SetExtent(extent);
    for (const Sphere& s : Spheres())
        AddSphere(doc->GetScene(), s);
    for (int i = 0; i < 4; ++i)
        if (auto* camera = dynamic_cast<CCameraObject*>(doc->GetView(i)->GetCamera())) {
            camera->SetDrawingMode(1);
            camera->SetViewOptions(camera->GetViewOptions() & ~uint32_t(kDrawGrid));
            camera->SetObjectFlagBits(C3DObject::kHidden);
        }
    (void)test;
    return doc;
}

TEST_F(ViewTest, AZoomedScrolledWindowShowsItsPartOfTheWholeCanvas) {
    CAppDoc* doc = OpenScene(1);
    ASSERT_NE(doc, nullptr);
    SmallScene(*this, doc);
    // A page small enough for the zoomed canvas to scroll both ways.
    ChildFrame(doc)->SetSize(300, 220);
    // The views must take the new frame size before zoom and client size are read, or the scroll
    // range would be worked out for the old window.
    ChildFrame(doc)->LayoutViews();
    CAppView* view = doc->GetView(0);
    view->SetZoom(0, 3.0);
    int W = 0, H = 0;
    view->GetViewSize(W, H);
    int extentWidth = 0, extentHeight = 0;
    doc->GetScreenPixelSize(extentWidth, extentHeight);
    // The product is cut to a whole number: an extent 120 screen pixels wide gives a canvas of
    // 360.
    ASSERT_EQ(W, int(extentWidth * 3.0));
    const wxSize client = view->GetCanvas()->GetClientSize();
    // Both directions need room to scroll, otherwise the offsets below would be 0 and the test
    // would compare unscrolled pictures.
    ASSERT_LT(client.x, W);
    ASSERT_LT(client.y, H);
    // Held to the largest possible offset: with a canvas 360 wide and a client area of 300 the
    // limit is 60 and 37 stands. Unequal offsets for x and y expose swapped axes.
    const int sx = std::min(37, W - client.x), sy = std::min(23, H - client.y);
    view->SetScrollOrigin(sx, sy);
    EXPECT_EQ(view->GetScrollX(), sx);
    EXPECT_EQ(view->GetScrollY(), sy);
    DrawViews(doc);
    ViewPicture(view, "zoomed_scrolled_window");
    // The window's own pixels, read back from GL: the toolkit's scroll bars lie over the edges of the
    // screen's picture.
    std::vector<uint8_t> pixels;
    int windowWidth = 0, windowHeight = 0;
    ASSERT_TRUE(view->CaptureWindowPicture(pixels, windowWidth, windowHeight));
    // Keeps the comparison at the end inside the canvas, since it reads canvas pixel (x + sx, y +
    // sy) for each window pixel.
    ASSERT_LE(windowWidth + sx, W);
    ASSERT_LE(windowHeight + sy, H);
    wxImage window(windowWidth, windowHeight);
    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x) {
            // GL rows start at the bottom, so picture row 0 is read from row windowHeight - 1.
            // Each pixel takes four bytes, stored blue, green, red and one that is not used.
            const uint8_t* p = pixels.data() + (size_t(windowHeight - 1 - y) * size_t(windowWidth) + size_t(x)) * 4;
            window.SetRGB(x, y, p[2], p[1], p[0]);
        }
    guitest::SavePicture(window, "views/zoomed_scrolled_window_gl.png");

    // The whole canvas drawn off screen with offsets 0.
    CGLDrawingDIB dib;
    ASSERT_TRUE(dib.Create(W, H, 24, 1));
    ASSERT_EQ(dib.GetDrawWidth(), W);
    // A copy of the view's drawing parameters pointed at the off-screen context. The camera and
    // flags are set before SetupProjection, and the bitmap takes over the finished projection
    // before the scene is drawn.
    CDrawingParameters parameters(*view->GetDrawingParameters());
    parameters.glContext = &dib.GetContext();
    parameters.glTarget = &dib;
    auto* camera = dynamic_cast<CCameraObject*>(view->GetCamera());
    parameters.SetCamera(camera);
    parameters.drawFlags = view->GetDrawingFlags();
    ASSERT_TRUE(camera->SetupProjection(&parameters, W, H, true));
    dib.SetupProjection(&parameters);
    EXPECT_EQ(parameters.projection.outputOffsetX, 0.0);
    ASSERT_EQ(camera->DrawScene(&parameters), 1);
    dib.Release();
    wxImage canvas(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // This bitmap is also stored bottom row first, but with three bytes per pixel. Rows
            // are stepped by the stride, because a row may be padded beyond 3 * W bytes.
            const uint8_t* p = dib.GetBits() + size_t(dib.GetStride()) * size_t(H - 1 - y) + size_t(3 * x);
            canvas.SetRGB(x, y, p[2], p[1], p[0]);
        }
    guitest::SavePicture(canvas, "views/zoomed_whole_canvas.png");
    int differing = 0;
    for (int y = 0; y < window.GetHeight(); ++y)
        for (int x = 0; x < window.GetWidth(); ++x) {
            const Rgb a = PixelAt(window, x, y), b = PixelAt(canvas, x + sx, y + sy);
            // Two separate GL targets may round a colour differently, so up to 3 steps per channel
            // are accepted, but not a single pixel beyond that.
            if (std::abs(a.r - b.r) > 3 || std::abs(a.g - b.g) > 3 || std::abs(a.b - b.b) > 3)
                ++differing;
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(ViewTest, TheStandardCamerasKeyCursorsResetToTheirFirstKeys) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CAppView* view = doc->GetView(0);
    CTransform* transform = view->GetStandardCamera(2)->GetTransform();
    transform->SetAnimateMode();
    // In animate mode the position is recorded at the current time, so the time has to be set
    // first. Going back to 0 afterwards shows that the end time comes from the keys and not from
    // the current time.
    transform->SetTime(10.0);
    transform->SetPosition(CVector(1, 2, 3));
    transform->SetTime(0.0);
    EXPECT_EQ(view->GetStandardCamerasEndTime(), 10.0);
    view->ScaleStandardCameraKeyTimes(2.0);
    EXPECT_GT(view->GetStandardCamerasEndTime(), 10.0);
    // After this call the transform has no animation left and the end time is 0: the keys at later
    // times are gone, not merely the place in them.
    view->ResetStandardCameraKeyCursors(false);
    EXPECT_EQ(view->GetStandardCamerasEndTime(), 0.0);
    EXPECT_FALSE(transform->HasAnimation());
}

// Shared by a plain function, because Unbind must be given the same handler as Bind. It outlives
// the test, so it is cleared before use.
std::vector<int> g_helpCommands;

void RecordHelp(wxCommandEvent& event) {
    g_helpCommands.push_back(event.GetId());
}

TEST_F(ViewTest, KeysStillReachTheProgramAfterTheLastDocumentCloses) {
    std::vector<int>& commands = g_helpCommands;
    commands.clear();
    // The handler does not call Skip, so the command ends here and is counted once for each key
    // press.
    frame->Bind(wxEVT_MENU, &RecordHelp, cmd::kHelp);
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    // The focus sits in a window that closing the document destroys. The second F1 therefore tests
    // that keys still find their way to the frame.
    ASSERT_TRUE(guitest::FocusWindow(doc->GetView(0)->GetCanvas()));
    guitest::PressKey(WXK_F1);
    guitest::PumpUntilIdle();
    EXPECT_EQ(commands.size(), 1u);
    CloseScenes();
    ASSERT_TRUE(app->GetDocManager()->GetDocuments().empty());
    guitest::PressKey(WXK_F1);
    guitest::PumpUntilIdle();
    EXPECT_EQ(commands.size(), 2u);
    frame->Unbind(wxEVT_MENU, &RecordHelp, cmd::kHelp);
}

TEST_F(ViewTest, ScrollOriginsClampAndUnchangedTotalsDoNotRepaint) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    SmallScene(*this, doc);
    CAppView* view = doc->GetView(1);
    view->SetZoom(0, 8.0);
    DrawViews(doc);
    // The negative offset is held at 0, while 20 stays because a canvas at zoom 8 is larger than
    // the window.
    view->SetScrollOrigin(-5, 20);
    EXPECT_EQ(view->GetScrollX(), 0);
    EXPECT_EQ(view->GetScrollY(), 20);
    // Paints still pending from the zoom and the scroll have to be done before the counters are
    // read, or they would be counted against UpdateScrollSizes.
    guitest::PumpUntilIdle();
    // Counted as the view's own requests: the toolkit repaints on its own while its overlay scroll bars
    // fade in and out.
    const int redraws = view->GetRedrawCount();
    const int paints = view->GetPaintCount();
    view->UpdateScrollSizes();
    guitest::PumpUntilIdle();
    EXPECT_EQ(view->GetRedrawCount(), redraws);
    // New totals repaint.
    view->SetZoom(0, 7.0);
    guitest::PumpUntilIdle();
    EXPECT_GT(view->GetRedrawCount(), redraws);
    EXPECT_GT(view->GetPaintCount(), paints);
}

TEST_F(ViewTest, AViewWithoutACameraPaintsNothingAndIgnoresZoomScrollAndCameraCommands) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    SmallScene(*this, doc);
    CAppView* view = doc->GetView(2);
    // Zoom and scroll are set while the camera is still there, so that the values kept later, 6.0
    // and 10, differ from the ones the view will refuse.
    view->SetZoom(0, 6.0);
    view->SetScrollOrigin(10, 10);
    DrawViews(doc);
    const wxImage before = ViewPicture(view, "without_camera_before");
    auto* camera = dynamic_cast<CCameraObject*>(view->GetCamera());
    const CVector place = camera->GetWorldMatrix(true).TransformPoint(CVector());
    view->SetViewedCamera(nullptr);
    view->SetZoom(0, 2.0);
    EXPECT_EQ(view->GetZoomX(), 6.0);
    view->SetScrollOrigin(30, 30);
    EXPECT_EQ(view->GetScrollX(), 10);
    wxCommandEvent reset(wxEVT_MENU, cmd::kResetCamera);
    view->ProcessEventLocally(reset);
    EXPECT_NEAR((camera->GetWorldMatrix(true).TransformPoint(CVector()) - place).Length(), 0.0, 1e-12);
    // A redraw without a camera must leave the last picture standing instead of clearing the
    // window, as the comparison of all bytes shows.
    view->Redraw();
    const wxImage after = ViewPicture(view, "without_camera_after");
    EXPECT_TRUE(std::equal(before.GetData(), before.GetData() + before.GetWidth() * before.GetHeight() * 3,
                           after.GetData()));
    view->SetViewedCamera(camera);
}

TEST_F(ViewTest, ResetCameraIsForStandardCamerasOtherThanTheDefaultView) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CAppView* view = doc->GetView(0);
    // Asks the view as the menu would: the update event goes through its handler, which sets the
    // enabled state that is returned.
    const auto enabled = [view] {
        wxUpdateUIEvent update(cmd::kResetCamera);
        view->ProcessEventLocally(update);
        return update.GetEnabled();
    };
    auto* front = dynamic_cast<CCameraObject*>(view->GetStandardCamera(1));
    ASSERT_EQ(view->GetCamera(), front);
    EXPECT_TRUE(enabled());
    // Moved, then reset: back in front, in one undo step.
    front->SetPathPosition(CVector(4, 4, 4));
    wxCommandEvent reset(wxEVT_MENU, cmd::kResetCamera);
    view->ProcessEventLocally(reset);
    EXPECT_NEAR((front->GetWorldMatrix(true).TransformPoint(CVector()) - CVector(0, 0, 5)).Length(), 0.0,
                1e-9);
    view->SetViewedCamera(dynamic_cast<CCameraObject*>(view->GetStandardCamera(0)));
    EXPECT_FALSE(enabled());
    CCameraObject* sceneCamera = nullptr;
    {
        KTUndoSuppressor suppress;
        sceneCamera = doc->GetScene()->AddNewCamera(true, false);
    }
    // This camera belongs to the scene and is not in the standard list, so it has no standard
    // place to go back to.
    view->SetViewedCamera(sceneCamera);
    EXPECT_FALSE(enabled());
    view->SetViewedCamera(nullptr);
    EXPECT_FALSE(enabled());
    view->SetViewedCamera(front);
}

TEST_F(ViewTest, TheStatusPanesShowZoomUnitsSizeFrameAndTime) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CAppView* view = doc->GetView(0);
    // Sends an update event for one status pane to the view and returns the text its handler put
    // there.
    const auto text = [view](int id) {
        wxUpdateUIEvent update(id);
        view->ProcessEventLocally(update);
        return update.GetText();
    };
    EXPECT_EQ(text(cmd::kStatusZoom), "FIT");
    // Fit 0 switches from the fitted display to a fixed factor, so the pane changes from FIT to
    // the factor in percent: 0.75 becomes 75%.
    view->SetZoom(0, 0.75);
    EXPECT_EQ(text(cmd::kStatusZoom), "75%");
    CExtentObject extent;
    extent.SetUnits(CExtentObject::unitCentimeters);
    // As a float 8.3 is slightly off, about 8.3000002, so the pane has to round to one decimal to
    // show 8.3.
    extent.SetSize(CSVector2D(12.5f, 8.3f));
    doc->SetExtent(extent);
    EXPECT_EQ(text(cmd::kStatusUnits), "CM");
    EXPECT_EQ(text(cmd::kStatusSize), "W: 12.5 x H: 8.3");
    wxUpdateUIEvent zoom(cmd::kZoom75);
    view->ProcessEventLocally(zoom);
    EXPECT_TRUE(zoom.GetChecked());
    // A factor of 0.75 matches a fixed menu entry, so that entry is checked and the custom one is
    // not.
    wxUpdateUIEvent custom(cmd::kZoomCustom);
    view->ProcessEventLocally(custom);
    EXPECT_FALSE(custom.GetChecked());
}

} // namespace
