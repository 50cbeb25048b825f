// Drops on the edit view: blocks built as the galleries and the copy command build them, offered through
// data objects at window points this test projects, and damaged or foreign blocks that must drop nothing.
#include "app/CAppEditView.h"

#include "tests/app/AppViewTestSupport.h"

#include "app/AppClipboard.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "materials/CEnvironment.h"
#include "materials/CSurfaceMaterial.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationSet.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "tests/support/PicturePath.h"
#include "tests/support/gui/Scripts.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace viewtest;

// The marker colour by which IsDropped recognises a material that came out of a block. It is
// compared exactly, so it has to pass through building and reading the block unchanged.
const CColor kDropped(0.1f, 0.8f, 0.3f);

// SetData copies the bytes, so the block may be a temporary that is gone before the drop.
std::unique_ptr<wxCustomDataObject> Offer(AppClipboardFormat format, const std::vector<uint8_t>& block) {
    auto data = std::make_unique<wxCustomDataObject>(GetClipboardFormat(format));
    data->SetData(block.size(), block.data());
    return data;
}

std::vector<uint8_t> MaterialBlock(uint32_t option) {
    auto* material = new CMaterial;
    // The reference is held until the block has been built, since the material is used up to that
    // point; Release then gives it up and the caller keeps nothing but bytes.
    material->AddRef();
    material->SetDescription("Dropped Green");
    CFinish finish = material->finish;
    finish.colorMap.baseColor = kDropped;
    material->SetFinish(finish, nullptr);
    std::vector<uint8_t> block = BuildMaterialBlock(material, option);
    material->Release();
    return block;
}

// A missing material counts as not dropped, so the negative checks also hold for a surface or
// scene that has none.
bool IsDropped(const CMaterial* material) {
    return material != nullptr && material->finish.colorMap.baseColor == kDropped;
}

// Drags are played by calling the view's enter, over and drop handlers directly, with no mouse
// involved. SetUp makes view 1 the active one, which the outline needs, and takes the undo
// baseline last.
class EditDropTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterGalleryClipboardFormats();
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        for (const Sphere& s : Spheres())
            spheres.push_back(AddSphere(doc->GetScene(), s));
        view = dynamic_cast<CAppEditView*>(doc->GetView(1));
        ASSERT_NE(view, nullptr);
        DrawViews(doc);
        // A click on empty space makes the view the active one.
        guitest::Click(view->GetCanvas(), Empty());
        guitest::PumpUntilIdle();
        ASSERT_TRUE(view->GetViewFlags() & CAppView::kActiveView);
        baseSteps = doc->GetUndoStack().GetStepCount();
    }
    // Cutting the fraction off is exact enough here: the point just has to fall on the sphere, and
    // its centre leaves plenty of room.
    wxPoint Centre(int k) const {
        const CVector c = ProjectInView(view, Spheres()[size_t(k)].centre);
        return wxPoint(int(c.x), int(c.y));
    }
    wxPoint Empty() const { return wxPoint(6, view->GetCanvas()->GetClientSize().y - 6); }
    int Steps() { return doc->GetUndoStack().GetStepCount() - baseSteps; }
    void Undo() { ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo)); }
    // Enter, over and drop at the point, as a drag does; the effect the last move reported.
    wxDragResult DragAndDrop(wxDataObject& data, const wxPoint& at, int keys = 0, bool* dropped = nullptr) {
        view->OnDragEnter(&data, keys, at);
        const wxDragResult effect = view->OnDragOver(&data, keys, at);
        // The drop is sent even when the last move reported wxDragNone, so the tests see whether
        // OnDrop itself refuses and not just whether the cursor does.
        const bool result = view->OnDrop(&data, effect, at);
        if (dropped != nullptr)
            *dropped = result;
        return effect;
    }

    CAppDoc* doc = nullptr;
    CAppEditView* view = nullptr;
    std::vector<CSphereObject*> spheres;
    int baseSteps = 0;
};

TEST_F(EditDropTest, AMaterialLandsOnThePickedSurfaceAllSurfacesOrTheScene) {
    CSphereObject* sphere = spheres[0];
    {
        KTUndoSuppressor suppress;
        // The second surface starts with the first one's material. Without it, a drop on one
        // surface and a drop on all of them would look the same.
        sphere->AddSurface("Second", sphere->GetSurfaceMaterial(0));
    }
    // Each row gives the drag and then what must follow: the effect reported, whether the sphere
    // is outlined during the drag, and which of its two surfaces or the scene's own surface end up
    // with the marker colour.
    struct Case {
        const char* name;
        uint32_t option;
        bool overSphere, selected, shift;
        wxDragResult effect;
        bool outlined, first, second, root;
        // The scene records no undo for a material changed in place.
        bool recorded = true;
    };
    const Case cases[] = {
        {"all surfaces with option 1", 1, true, false, false, wxDragCopy, true, true, true, false},
        {"the picked surface with option 2", 2, true, false, false, wxDragCopy, true, true, false, false},
        {"the selected object, without an outline", 2, true, true, false, wxDragCopy, false, true, false, false},
        {"empty space: the scene's surface 0", 2, false, false, false, wxDragNone, false, false, false, true},
        {"with Shift, as a move", 2, true, false, true, wxDragMove, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->SelectObject(c.selected ? sphere : nullptr, 1, 0);
        DrawViews(doc);
        const int steps = Steps();
        CMaterial* boundBefore = sphere->GetSurface(0)->GetMaterial();
        auto data = Offer(kFormatMaterial, MaterialBlock(c.option));
        const wxPoint at = c.overSphere ? Centre(0) : Empty();
        const int keys = c.shift ? wxMOD_SHIFT : 0;
        // The steps are written out instead of using DragAndDrop, because the highlight has to be
        // read between the last move and the drop, which clears it.
        view->OnDragEnter(data.get(), keys, at);
        const wxDragResult effect = view->OnDragOver(data.get(), keys, at);
        EXPECT_EQ(effect, c.effect);
        EXPECT_EQ(view->GetDropHighlight(), c.outlined ? sphere : nullptr);
        // The result is false even though the material lands, so it says nothing about success;
        // the surfaces and the undo count do. Over empty space the effect is wxDragNone as well,
        // and still the scene's surface 0 changes.
        EXPECT_FALSE(view->OnDrop(data.get(), effect, at));
        EXPECT_EQ(view->GetDropHighlight(), nullptr);
        EXPECT_EQ(IsDropped(sphere->GetSurfaceMaterial(0)), c.first);
        EXPECT_EQ(IsDropped(sphere->GetSurfaceMaterial(1)), c.second);
        EXPECT_EQ(IsDropped(doc->GetScene()->GetSurfaceMaterial(0)), c.root);
        // A move changes the material already bound instead of binding another.
        if (c.shift) {
            EXPECT_EQ(sphere->GetSurface(0)->GetMaterial(), boundBefore);
        }
        EXPECT_EQ(Steps(), steps + (c.recorded ? 1 : 0));
        // With no step to undo, the marker colour stays on the sphere. The row that is not
        // recorded therefore has to be the last one, or the next would start with a surface
        // already green.
        if (!c.recorded)
            continue;
        Undo();
        EXPECT_FALSE(IsDropped(sphere->GetSurfaceMaterial(0)));
        EXPECT_FALSE(IsDropped(sphere->GetSurfaceMaterial(1)));
        EXPECT_FALSE(IsDropped(doc->GetScene()->GetSurfaceMaterial(0)));
    }
}

TEST_F(EditDropTest, AnEnvironmentIsRefusedOverAnObjectAndSetBesideIt) {
    auto* environment = new CEnvironment;
    environment->AddRef();
    auto data = Offer(kFormatEnvironment, BuildEnvironmentBlock(environment));
    environment->Release();
    // Entering reports a copy without regard to what lies under the mouse; the refusal over an
    // object comes with the next move.
    EXPECT_EQ(view->OnDragEnter(data.get(), 0, Centre(0)), wxDragCopy);
    EXPECT_EQ(view->OnDragOver(data.get(), 0, Centre(0)), wxDragNone);
    EXPECT_EQ(view->OnDragOver(data.get(), 0, Empty()), wxDragCopy);
    CEnvironment* before = doc->GetScene()->GetEnvironment();
    EXPECT_FALSE(view->OnDrop(data.get(), wxDragCopy, Empty()));
    EXPECT_NE(doc->GetScene()->GetEnvironment(), before);
    EXPECT_NE(doc->GetScene()->GetEnvironment(), nullptr);
    EXPECT_EQ(Steps(), 1);
    Undo();
    EXPECT_EQ(doc->GetScene()->GetEnvironment(), before);
}

TEST_F(EditDropTest, ALightingSetReplacesTheSceneLightsInOneStep) {
    C3DObjectList lights;
    auto* light = new CLightObject;
    light->AddRef();
    light->SetDescription("Set Light");
    lights.AddTail(light);
    CLightingSet set(lights);
    light->Release();
    // The block carries a token that stands for the set, not the lights themselves, so the set and
    // its token have to live until the drop is done.
    KTDragSetToken token(&set);
    auto data = Offer(kFormatLightingSet, BuildSetBlock(1, token.Get()));
    // The program's views are animation views, which take a lighting set over objects too.
    EXPECT_EQ(view->OnDragOver(data.get(), 0, Centre(0)), wxDragCopy);
    EXPECT_EQ(DragAndDrop(*data, Empty()), wxDragCopy);
    C3DObjectList* system = doc->GetScene()->GetSystemLightList();
    // A count of exactly 1 shows that the dropped light took the place of the earlier ones and was
    // not added to them.
    ASSERT_EQ(system->GetCount(), 1);
    EXPECT_EQ(doc->GetScene()->GetSystemLight(0)->GetDescription(), KTString("Set Light"));
    EXPECT_EQ(Steps(), 1);
}

// Yes scales the model to the scene's largest object; No keeps its size. Each drop is undone, so both
// answers meet the same scene.
TEST_F(EditDropTest, AModelSetAsksWhetherToScaleAndIsInsertedInOneStep) {
    CSceneObject* scene = doc->GetScene();
    scene->UpdateBounds();
    const double largest = scene->GetLargestObjectRadius();
    ASSERT_GT(largest, 0.0);
    for (int answer : {platform::kAnswerNo, platform::kAnswerYes}) {
        SCOPED_TRACE(answer == platform::kAnswerYes ? "Yes" : "No");
        auto* model = new CSphereObject;
        model->AddRef();
        // A radius of 4000 makes the model more than 100 times the size of anything in the scene,
        // so the results of Yes and No cannot be confused.
        model->SetRadius(4000.0);
        model->Regenerate();
        model->UpdateBounds();
        const double own = model->GetBounds().sphere.GetRadius();
        ASSERT_GT(own, 100.0 * largest);
        auto* camera = new CCameraObject;
        camera->AddRef();
        KTModelSet set;
        set.SetModel(model, camera);
        model->Release();
        camera->Release();
        KTDragSetToken token(&set);
        auto data = Offer(kFormatModelSet, BuildSetBlock(1, token.Get()));
        const int children = scene->GetChildCount();
        const int steps = Steps();
        guitest::MessageBoxScript boxes;
        KTString question;
        question.LoadString(6519);
        // The question appears in the middle of the drop, so its answer has to be in place before
        // the drag is played.
        boxes.Expect(question.GetString(), platform::kMessageYesNo | platform::kMessageIconQuestion, answer);
        EXPECT_EQ(DragAndDrop(*data, Centre(0)), wxDragCopy);
        EXPECT_EQ(boxes.Shown().size(), 1u);
        ASSERT_EQ(scene->GetChildCount(), children + 1);
        EXPECT_EQ(Steps(), steps + 1);
        C3DObject* inserted = doc->GetSelectedObject();
        ASSERT_NE(inserted, nullptr);
        inserted->UpdateBounds();
        // With a largest radius of 1.5 in the scene, Yes must give 1.5 and No the model's own size
        // of about 4000. The tolerance is relative, so it suits both.
        const double expected = answer == platform::kAnswerYes ? largest : own;
        EXPECT_NEAR(inserted->GetBounds().sphere.GetRadius(), expected, 1e-6 * expected);
        Undo();
        EXPECT_EQ(scene->GetChildCount(), children);
    }
}

TEST_F(EditDropTest, AnObjectBlockIsPastedUnlessTheSceneRefusesDrops) {
    const std::vector<uint8_t> block = BuildObjectBlock(spheres[1], doc->GetScene()->GetMaterialList());
    auto data = Offer(kFormatObject, block);
    const int children = doc->GetScene()->GetChildCount();
    // Holding Ctrl turns the offer into a copy; without keys the same block is reported as a move.
    EXPECT_EQ(view->OnDragOver(data.get(), wxMOD_CONTROL, Empty()), wxDragCopy);
    bool dropped = false;
    EXPECT_EQ(DragAndDrop(*data, Empty(), 0, &dropped), wxDragMove);
    // Unlike materials, environments and sets, a pasted object makes OnDrop return true.
    EXPECT_TRUE(dropped);
    EXPECT_EQ(doc->GetScene()->GetChildCount(), children + 1);
    EXPECT_EQ(Steps(), 1);

    doc->SetFlagBits(CAppDoc::kFlagNoDrops);
    EXPECT_EQ(DragAndDrop(*data, Empty(), 0, &dropped), wxDragNone);
    EXPECT_FALSE(dropped);
    EXPECT_EQ(doc->GetScene()->GetChildCount(), children + 1);
    doc->ClearFlagBits(CAppDoc::kFlagNoDrops);
}

TEST_F(EditDropTest, EveryDropIsRefusedWhileAViewRenders) {
    const std::vector<std::pair<AppClipboardFormat, std::vector<uint8_t>>> offers = {
        {kFormatObject, BuildObjectBlock(spheres[1], doc->GetScene()->GetMaterialList())},
        {kFormatMaterial, MaterialBlock(1)},
    };
    // The render runs in another view of the document.
    CAppView* rendering = doc->GetView(2);
    // The flag is set on view 2 while the drops go to view 1, so the refusal has to take the
    // document's other views into account.
    rendering->SetViewFlagBits(CAppView::kRenderRunning);
    for (const auto& [format, block] : offers) {
        auto data = Offer(format, block);
        for (const wxPoint& at : {Centre(0), Empty()}) {
            // Starts as true, so the check below passes only if the drop really reported false.
            bool dropped = true;
            EXPECT_EQ(DragAndDrop(*data, at, 0, &dropped), wxDragNone);
            EXPECT_FALSE(dropped);
        }
    }
    rendering->ClearViewFlagBits(CAppView::kRenderRunning);
    EXPECT_EQ(Steps(), 0);
    EXPECT_FALSE(IsDropped(spheres[0]->GetSurfaceMaterial(0)));
    EXPECT_FALSE(IsDropped(doc->GetScene()->GetSurfaceMaterial(0)));
}

TEST_F(EditDropTest, DamagedOrForeignBlocksDropNothing) {
    std::vector<uint8_t> material = MaterialBlock(1);
    auto* environment = new CEnvironment;
    environment->AddRef();
    const std::vector<uint8_t> environmentBlock = BuildEnvironmentBlock(environment);
    environment->Release();
    // The set is empty, but its token names a set that exists. Offering it as a lighting set
    // therefore tests the kind of the set and not the lookup of the token.
    KTModelSet modelSet;
    KTDragSetToken modelToken(&modelSet);
    std::vector<uint8_t> longSet = BuildSetBlock(1, modelToken.Get());
    // One byte too many: a set block has to match its expected size exactly, not merely be long
    // enough.
    longSet.push_back(0);
    struct Case {
        const char* name;
        AppClipboardFormat format;
        std::vector<uint8_t> block;
    };
    // The rows damage different layers: the length, the type of content, the token or the bytes
    // themselves. Cutting 4 bytes from a material removes just the 32-bit option at its end and
    // leaves the material whole.
    const Case cases[] = {
        {"a truncated material", kFormatMaterial, std::vector<uint8_t>(material.begin(), material.begin() + material.size() / 2)},
        {"a material without its option", kFormatMaterial, std::vector<uint8_t>(material.begin(), material.end() - 4)},
        {"an environment offered as a material", kFormatMaterial, environmentBlock},
        {"garbage as an environment", kFormatEnvironment, std::vector<uint8_t>(64, 0xFF)},
        {"a token naming no set", kFormatLightingSet, BuildSetBlock(1, 0x7FFFFFF0)},
        {"a model set offered as a lighting set", kFormatLightingSet, BuildSetBlock(1, modelToken.Get())},
        {"a set block too long", kFormatModelSet, longSet},
        {"a set block too short", kFormatModelSet, std::vector<uint8_t>(3, 1)},
        {"a truncated object", kFormatObject, std::vector<uint8_t>(12, 0x01)},
    };
    const int children = doc->GetScene()->GetChildCount();
    const int lights = doc->GetScene()->GetSystemLightList()->GetCount();
    C3DObject* firstLight = doc->GetScene()->GetSystemLight(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = Offer(c.format, c.block);
        for (const wxPoint& at : {Centre(0), Empty()}) {
            bool dropped = true;
            DragAndDrop(*data, at, 0, &dropped);
            EXPECT_FALSE(dropped);
        }
    }
    // These checks carry the weight for materials, environments and sets, because OnDrop returns
    // false for them after a good drop too. An unchanged step count, child count and light list
    // show that nothing was applied.
    EXPECT_EQ(Steps(), 0);
    EXPECT_EQ(doc->GetScene()->GetChildCount(), children);
    EXPECT_FALSE(IsDropped(spheres[0]->GetSurfaceMaterial(0)));
    EXPECT_EQ(doc->GetScene()->GetSystemLightList()->GetCount(), lights);
    EXPECT_EQ(doc->GetScene()->GetSystemLight(0), firstLight);
}

// Another program offers bytes under the material format on the clipboard; the view reads them as the
// toolkit hands them over.
TEST_F(EditDropTest, AMaterialBlockFromAnotherProgramIsReadLikeAFile) {
    const std::string path = kalvotest::PicturePath("views/foreign_material.bin");
    {
        std::vector<uint8_t> block = MaterialBlock(1);
        // Seven bytes take away the 4-byte option and three bytes of what comes before it, so the
        // material's own data is incomplete as well.
        block.resize(block.size() - 7);
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    // The trailing & puts xclip in the background, so a result of 0 means no more than that the
    // shell could start it. With -loops 1 it exits after its data has been fetched instead of
    // holding the clipboard.
    const std::string command = "xclip -selection clipboard -t 'Kalvo 3D Material' -i '" + path + "' -loops 1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    wxCustomDataObject offered(GetClipboardFormat(kFormatMaterial));
    bool got = false;
    // The other process takes over the clipboard at its own pace, so the test asks up to 100 times
    // at 20 ms, about 2 seconds. Each successful Open is paired with a Close, which lets the other
    // side in between tries.
    for (int i = 0; i < 100 && !got; ++i) {
        wxMilliSleep(20);
        if (wxTheClipboard->Open()) {
            got = wxTheClipboard->IsSupported(offered.GetFormat()) && wxTheClipboard->GetData(offered);
            wxTheClipboard->Close();
        }
    }
    ASSERT_TRUE(got);
    bool dropped = true;
    DragAndDrop(offered, Centre(0), 0, &dropped);
    EXPECT_FALSE(dropped);
    EXPECT_EQ(Steps(), 0);
    EXPECT_FALSE(IsDropped(spheres[0]->GetSurfaceMaterial(0)));
}

TEST_F(EditDropTest, TheOutlineIsTheXorOfThePictureAndASecondCallRestoresIt) {
    DrawViews(doc);
    const wxImage before = ViewPicture(view, "edit_drop_before");
    // Called directly, with no drag under way, so the picture changes by the outline alone.
    ASSERT_TRUE(view->DrawDropBox(spheres[0]));
    guitest::PumpUntilIdle();
    const wxImage outlined = ViewPicture(view, "edit_drop_outlined");
    // Every pixel is the picture's own or its XOR with white; the outline's lie inside the box's window
    // rectangle (lines that fall on one another cancel, as XOR lines do).
    const wxRect box = ProjectedBounds(view, Spheres()[0]).Inflate(2);
    int xored = 0, other = 0, outside = 0;
    for (int y = 0; y < before.GetHeight(); ++y)
        for (int x = 0; x < before.GetWidth(); ++x) {
            const Rgb was = PixelAt(before, x, y), now = PixelAt(outlined, x, y);
            if (now.r == was.r && now.g == was.g && now.b == was.b)
                continue;
            // XOR with 255 turns 200 into 55. No value is its own XOR, so an outlined pixel cannot
            // be taken for an unchanged one and skipped above.
            if (now.r == (was.r ^ 255) && now.g == (was.g ^ 255) && now.b == (was.b ^ 255))
                ++xored;
            else
                ++other;
            if (!box.Contains(x, y))
                ++outside;
        }
    EXPECT_GT(xored, 40);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(outside, 0);
    ASSERT_TRUE(view->DrawDropBox(spheres[0]));
    EXPECT_EQ(view->GetOutlinedObject(), nullptr);
    guitest::PumpUntilIdle();
    const wxImage restored = ViewPicture(view, "edit_drop_restored");
    // Compares the whole picture, three bytes for each pixel: drawing the same lines a second time
    // has to cancel the first without a trace.
    EXPECT_EQ(std::memcmp(before.GetData(), restored.GetData(), size_t(before.GetWidth()) * before.GetHeight() * 3), 0);
    // Only the active view outlines, and never a camera.
    EXPECT_FALSE(view->DrawDropBox(view->GetCamera()));
}

} // namespace
