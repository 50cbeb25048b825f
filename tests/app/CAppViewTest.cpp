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
#include "tests/support/ArchiveBytes.h"

#include <GL/gl.h>

#include <wx/event.h>

#include <memory>

namespace {

using namespace viewtest;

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
            ASSERT_TRUE(wxRect(image.GetSize()).Contains(int(c.x), int(c.y))) << c.x << ", " << c.y;
            const Rgb pixel = PixelAt(image, int(std::lround(c.x)), int(std::lround(c.y)));
            // The sphere's own channel leads at its centre.
            const int own = s.colour.m_red > 0 ? pixel.r : s.colour.m_green > 0 ? pixel.g : pixel.b;
            const int other = s.colour.m_red > 0     ? std::max(pixel.g, pixel.b)
                              : s.colour.m_green > 0 ? std::max(pixel.r, pixel.b)
                                                     : std::max(pixel.r, pixel.g);
            EXPECT_GT(own, other + 60) << pixel.r << " " << pixel.g << " " << pixel.b;
            bounds.push_back(ProjectedBounds(view, s).Inflate(2));
        }
        // Points off every object show the one background.
        const Rgb background = PixelAt(image, 2, 2);
        int checked = 0;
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
    std::vector<KTString> names;
    for (KTPosition pos = list->GetHeadPosition(); pos;) {
        const CNamedObject* object = list->GetObjectAt(pos);
        list->GetNext(pos);
        names.push_back(object != nullptr ? object->GetDescription() : KTString());
    }
    return names;
}

Bytes StoreState(CAppView* view) {
    return kalvotest::Store([view](KTArchive& ar) { view->SerializeViewState(ar); });
}

int LoadState(CAppView* view, const Bytes& bytes) {
    return kalvotest::Load(bytes, [view](KTArchive& ar) { view->SerializeViewState(ar); });
}

TEST_F(ViewTest, TheViewStateComesBackAsStored) {
    CAppDoc* source = OpenScene(4);
    CAppDoc* target = OpenScene(4);
    ASSERT_TRUE(source != nullptr && target != nullptr);
    CAppView* from = source->GetView(2);
    CAppView* to = target->GetView(0);
    from->SetZoom(0, 1.5);
    from->GetProjection().flags |= KTProjection::kOrthographic;
    from->GetProjection().nearPlane = -10000.0;
    auto* moved = dynamic_cast<CCameraObject*>(from->GetStandardCamera(4));
    moved->SetPathPosition(CVector(3, 2, 1));
    from->SetViewedCamera(dynamic_cast<CCameraObject*>(from->GetStandardCamera(3)));
    const Bytes bytes = StoreState(from);
    EXPECT_EQ(kalvotest::Word(bytes, 0), 2u);
    ASSERT_EQ(LoadState(to, bytes), 0);
    EXPECT_EQ(to->GetFit(), 0);
    EXPECT_EQ(to->GetZoomX(), 1.5);
    EXPECT_EQ(to->GetZoomY(), 1.5);
    EXPECT_TRUE(to->GetProjection().IsOrthographic());
    EXPECT_EQ(to->GetProjection().nearPlane, -10000.0);
    EXPECT_EQ(Descriptions(to->GetStandardCameras()), Descriptions(from->GetStandardCameras()));
    ASSERT_NE(to->GetCamera(), nullptr);
    EXPECT_EQ(to->GetCamera(), to->GetStandardCamera(3));
    EXPECT_EQ(to->GetCamera()->GetDescription(), Text(1735));
    EXPECT_EQ(to->GetStandardCamera(4)->GetParent(), target->GetScene());
    const CVector place = to->GetStandardCamera(4)->GetWorldMatrix(true).TransformPoint(CVector());
    EXPECT_NEAR((place - CVector(3, 2, 1)).Length(), 0.0, 1e-9);
}

TEST_F(ViewTest, OlderAndNewerViewStates) {
    CAppDoc* doc = OpenScene(4);
    ASSERT_NE(doc, nullptr);
    CAppView* view = doc->GetView(1);
    const C3DObjectList* cameras = view->GetStandardCameras();
    C3DObject* camera = view->GetCamera();
    const KTProjection before = view->GetProjection();
    // Version 1: fit, options and zoom only.
    ASSERT_EQ(LoadState(view, ByteWriter().U32(1).I32(0).U32(0).F64(0.5).F64(0.75).bytes()), 0);
    EXPECT_EQ(view->GetFit(), 0);
    EXPECT_EQ(view->GetZoomX(), 0.5);
    EXPECT_EQ(view->GetZoomY(), 0.75);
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
        KTUndoSuppressor suppress;
        for (unsigned id : {1735u, 1734u})
            for (KTPosition pos = list->GetHeadPosition(); pos;) {
                const KTPosition at = pos;
                if (list->GetObjectAt(pos)->GetDescription() == Text(id)) {
                    list->MoveToTail(at);
                    break;
                }
                list->GetNext(pos);
            }
    }
    ASSERT_EQ(Descriptions(list), (std::vector<KTString>{Text(1741), Text(1739), Text(1738), Text(1737),
                                                         Text(1736), Text(1735), Text(1734)}));
    ASSERT_EQ(LoadState(to, StoreState(from)), 0);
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
    from->SetZoom(0, 2.0);
    const Bytes bytes = StoreState(from);
    view->SetZoom(0, 0.5);
    const C3DObjectList* cameras = view->GetStandardCameras();
    C3DObject* camera = view->GetCamera();
    const auto unchanged = [&] {
        EXPECT_EQ(view->GetZoomX(), 0.5);
        EXPECT_EQ(view->GetStandardCameras(), cameras);
        EXPECT_EQ(view->GetCamera(), camera);
        EXPECT_EQ(Descriptions(view->GetStandardCameras()).size(), 7u);
    };
    for (size_t length :
         {size_t(2), size_t(20), size_t(100), size_t(190), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        const Bytes cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(LoadState(view, cut), KTArchiveException::endOfFile);
        unchanged();
    }
    // A camera count far beyond what follows.
    ByteWriter oversized;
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
