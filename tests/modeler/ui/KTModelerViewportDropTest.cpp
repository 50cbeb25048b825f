// Drops onto a modeler viewport, made by the calls the window's drop target makes: a material from the
// gallery's format lands on the face under the pointer (or on the whole object), a model set adds its
// model to the edited object, and hostile blocks (cut short, of the wrong class, naming a withdrawn or
// foreign set) are refused and change nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <wx/dataobj.h>
#include <wx/dnd.h>

#include "app/AppClipboard.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "modeler/ui/KTModelerViewportView.h"
#include "scene/CAnimationSet.h"
#include "scene/KTHitStruct.h"
#include "scene/CCameraObject.h"
#include "tests/modeler/ui/ModelerViewTestSupport.h"

namespace {

// Wraps raw bytes as the data of one registered clipboard format, with no check of their content,
// so malformed blocks can be offered as easily as good ones. SetData copies the bytes, so the
// block may be a temporary.
std::unique_ptr<wxCustomDataObject> Offer(AppClipboardFormat format, const std::vector<uint8_t>& block) {
    auto data = std::make_unique<wxCustomDataObject>(GetClipboardFormat(format));
    data->SetData(block.size(), block.data());
    return data;
}

// The caller owns the one reference taken here and gives it back with Release. The description is
// what SurfaceNames reads back, so it is the text the tests look for on a surface.
CMaterial* NamedMaterial(const char* name) {
    auto* material = new CMaterial;
    material->EnableUndo();
    material->AddRef();
    material->SetDescription(name);
    material->SetName(name);
    return material;
}

// The descriptions of the mesh's surface materials.
std::vector<std::string> SurfaceNames(C3DObject* object) {
    std::vector<std::string> names;
    for (int i = 0; i < object->GetSurfaceCount(); ++i) {
        CMaterial* m = object->GetSurfaceMaterial(i);
        // A surface without a material still adds an empty string, so an index into the result
        // stays a surface index.
        names.push_back(m != nullptr ? m->GetDescription().GetString() : "");
    }
    return names;
}

class ViewportDropTest : public ModelerViewTest {
protected:
    void SetUp() override {
        ModelerViewTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function; without this check
        // the lines below would go on to use a frame and view that may not be set up.
        if (HasFatalFailure())
            return;
        RegisterGalleryClipboardFormats();
        guitest::SendCommand(frame, 10692);
        guitest::PumpUntilIdle();
        front = view->GetViewportWindow(1);
        ASSERT_EQ(front->GetController()->GetViewKind(), 1);
        // The points computed below depend on the window's size, so the layout has to be finished
        // first.
        ASSERT_TRUE(guitest::WaitFor(
            [&] { return front->IsShownOnScreen() && front->GetController()->GetHeight() > 100; },
            "the front viewport laid out"));
        // Framing changes the projection, so it comes before any vertex is projected.
        view->FrameEditedObject();
        guitest::PumpUntilIdle();
        mesh = Modeler().editMesh;
        ASSERT_NE(mesh, nullptr);
        // The middle of the cube's projection: a face of the front.
        int x = 0, y = 0;
        for (int i = 0; i < mesh->GetVertexCount(); ++i) {
            const wxPoint p = Projected(front->GetController(), mesh, i);
            x += p.x, y += p.y;
        }
        // The mean of all projected vertices, in client pixels. With four vertices at x = 100 and
        // four at x = 300 the sum is 1600, and 1600 / 8 gives 200.
        centre = wxPoint(x / mesh->GetVertexCount(), y / mesh->GetVertexCount());
        // Five pixels in from the lower right corner, e.g. (395, 295) in a 400 by 300 client area.
        // The tests rely on the framed cube not reaching it.
        outside = wxPoint(front->GetClientSize().x - 5, front->GetClientSize().y - 5);
    }

    // Enter, over and drop at the point; the effect answered at enter.
    wxDragResult DragAndDrop(wxDataObject& data, const wxPoint& at, bool* dropped = nullptr) {
        // The drop is made even when enter answered wxDragNone, so OnDrop has to refuse bad data
        // by itself. The answer at enter is returned, and OnDrop's own result goes to the optional
        // pointer.
        const wxDragResult entered = front->OnDragEnter(&data, 0, at);
        front->OnDragOver(&data, 0, at);
        const bool result = front->OnDrop(&data, wxDragCopy, at);
        front->OnDragLeave();
        guitest::PumpUntilIdle();
        if (dropped != nullptr)
            *dropped = result;
        return entered;
    }

    KTModelerViewportView* front = nullptr;
    CMeshObject* mesh = nullptr;
    wxPoint centre, outside;
};

TEST_F(ViewportDropTest, TheWindowsDropTargetTakesTheMaterialAndModelSetFormats) {
    wxDropTarget* target = front->GetDropTarget();
    ASSERT_NE(target, nullptr);
    wxDataObject* data = target->GetDataObject();
    ASSERT_NE(data, nullptr);
    // The Set direction asks what the data object can receive, which is what a drop target needs.
    EXPECT_TRUE(data->IsSupported(GetClipboardFormat(kFormatMaterial), wxDataObject::Set));
    EXPECT_TRUE(data->IsSupported(GetClipboardFormat(kFormatModelSet), wxDataObject::Set));
    EXPECT_FALSE(data->IsSupported(GetClipboardFormat(kFormatEnvironment), wxDataObject::Set));
}

TEST_F(ViewportDropTest, AMaterialLandsOnTheFaceUnderThePointerOrOnTheWholeObject) {
    const std::vector<std::string> before = SurfaceNames(mesh);
    ASSERT_GE(before.size(), 1u);
    CMaterial* material = NamedMaterial("Dropped");

    // Off the cube: refused, nothing changes.
    auto missed = Offer(kFormatMaterial, BuildMaterialBlock(material, 2));
    EXPECT_EQ(DragAndDrop(*missed, outside), wxDragNone);
    EXPECT_EQ(SurfaceNames(mesh), before);

    // On a face with option 2: that face's surface only, in one undo step.
    auto onFace = Offer(kFormatMaterial, BuildMaterialBlock(material, 2));
    // Cleared so that the later check can only see a change made by this drop.
    Modeler().modified = 0;
    EXPECT_EQ(DragAndDrop(*onFace, centre), wxDragCopy);
    const KTHitStruct* hit = Modeler().GetCurrentHit();
    ASSERT_NE(hit, nullptr);
    // The index is read as a face number below, which holds only for a hit of this kind.
    ASSERT_EQ(hit->kind, 3u) << "a face under the pointer";
    const size_t surface = size_t(mesh->GetFaceSurfaceIndex(int(hit->index)));
    const std::vector<std::string> one = SurfaceNames(mesh);
    ASSERT_LT(surface, one.size());
    // Compares every surface, not just the hit one: if surface 2 of 6 was hit, entry 2 must read
    // "Dropped" and the other five must equal their old names.
    for (size_t i = 0; i < one.size(); ++i)
        EXPECT_EQ(one[i], i == surface ? "Dropped" : before[i]) << i;
    EXPECT_TRUE(Modeler().modified);
    ASSERT_TRUE(guitest::QueryCommand(frame, 10551).enabled) << "the drop is undoable";
    guitest::SendCommand(frame, 10551);
    guitest::PumpUntilIdle();
    EXPECT_EQ(SurfaceNames(mesh), before) << "undone";

    // Option 1: every surface.
    auto toAll = Offer(kFormatMaterial, BuildMaterialBlock(material, 1));
    EXPECT_EQ(DragAndDrop(*toAll, centre), wxDragCopy);
    for (const std::string& name : SurfaceNames(mesh))
        EXPECT_EQ(name, "Dropped");
    material->Release();
}

TEST_F(ViewportDropTest, AModelSetAddsItsModelToTheEditedObject) {
    C3DObject* root = Modeler().GetEditedRoot();
    ASSERT_NE(root, nullptr);
    const int children = root->GetChildCount();
    auto* model = new CCubeObject;
    model->EnableUndo();
    // The test's own references keep the model and camera alive past the deletion of the set; both
    // are released at the end.
    model->AddRef();
    model->SetName("Dropped cube");
    model->Regenerate();
    auto* camera = new CCameraObject;
    camera->EnableUndo();
    camera->AddRef();
    auto* set = new KTModelSet;
    set->SetModel(model, camera);
    ASSERT_NE(set->GetModel(), nullptr);
    {
        // The block carries the token's number, not a pointer, so the token has to live until the
        // drag is over. The steps are made by hand here because the dragged set must be looked at
        // between enter and leave.
        KTDragSetToken token(set);
        auto data = Offer(kFormatModelSet, BuildSetBlock(1, token.Get()));
        EXPECT_EQ(front->OnDragEnter(data.get(), 0, centre), wxDragCopy);
        EXPECT_EQ(front->GetDraggedModelSet(), set);
        EXPECT_EQ(front->OnDragOver(data.get(), 0, outside), wxDragCopy) << "a set drops anywhere";
        front->OnDrop(data.get(), wxDragCopy, outside);
        front->OnDragLeave();
        guitest::PumpUntilIdle();
    }
    // The viewport must have let go of the set before it is deleted below.
    EXPECT_EQ(front->GetDraggedModelSet(), nullptr);
    EXPECT_EQ(root->GetChildCount(), children + 1);
    EXPECT_EQ(set->GetModel(), nullptr) << "the model was taken from the set";
    delete set;
    model->Release();
    camera->Release();
}

TEST_F(ViewportDropTest, HostileBlocksAreRefusedAndChangeNothing) {
    C3DObject* root = Modeler().GetEditedRoot();
    const int children = root->GetChildCount();
    const std::vector<std::string> before = SurfaceNames(mesh);
    CMaterial* material = NamedMaterial("Hostile");
    auto* environment = new CEnvironment;
    environment->EnableUndo();
    environment->AddRef();
    auto* foreign = new CAnimationSet;
    auto* set = new KTModelSet;

    std::vector<uint8_t> good = BuildMaterialBlock(material, 2);
    const std::vector<uint8_t> cut(good.begin(), good.begin() + long(good.size() / 2));
    // This token stays live, so the block that names it can be refused only for the class of its
    // set.
    KTDragSetToken foreignToken(foreign);
    uint32_t stale = 0;
    {
        // The token ends with this scope while its set lives on, and only the number is kept. The
        // next token is for the same set, so the case also needs the number not to be reused:
        // otherwise the stale block would name a live set.
        KTDragSetToken withdrawn(set);
        stale = withdrawn.Get();
    }
    KTDragSetToken setToken(set);
    std::vector<uint8_t> longSet = BuildSetBlock(1, setToken.Get());
    // One byte too many after an otherwise good block with a live token, so the length is the only
    // thing wrong.
    longSet.push_back(0);
    struct Case {
        const char* what;
        AppClipboardFormat format;
        std::vector<uint8_t> block;
    } cases[] = {
        {"a material block cut short", kFormatMaterial, cut},
        {"an environment under the material format", kFormatMaterial, BuildEnvironmentBlock(environment)},
        {"an empty material block", kFormatMaterial, {}},
        {"a set block cut short", kFormatModelSet, {1, 0, 0, 0, 7}},
        {"a set block too long", kFormatModelSet, longSet},
        {"a withdrawn set token", kFormatModelSet, BuildSetBlock(1, stale)},
        {"a set of another class", kFormatModelSet, BuildSetBlock(1, foreignToken.Get())},
        {"a material block under the set format", kFormatModelSet, good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto data = Offer(c.format, c.block);
        // Starts as true, so the check below passes only if OnDrop really answered false.
        bool dropped = true;
        const wxDragResult entered = DragAndDrop(*data, centre, &dropped);
        // Only set blocks must be refused as early as enter; for a bad material block the answer
        // at enter is left open and the drop itself must fail.
        if (c.format == kFormatModelSet)
            EXPECT_EQ(entered, wxDragNone);
        EXPECT_FALSE(dropped);
        EXPECT_EQ(SurfaceNames(mesh), before);
        EXPECT_EQ(root->GetChildCount(), children);
    }
    // Text offered instead of either format.
    wxTextDataObject text("Kalvo 3D Material");
    EXPECT_EQ(DragAndDrop(text, centre), wxDragNone);
    EXPECT_EQ(SurfaceNames(mesh), before);
    material->Release();
    environment->Release();
    delete set;
    delete foreign;
}

} // namespace
