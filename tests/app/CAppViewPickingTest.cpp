// Picking in the scene views: the choice of one hit among select-buffer records laid out here (each
// expected hit worked out by the views' walk over the records), real clicks at the projected centres
// of the objects, the group and camera-mode rules, and the projections between world and window.
#include "app/CAppView.h"

#include "tests/app/AppViewTestSupport.h"

#include "app/CKalvo3DApp.h"
#include "app/CTestHarnessDialog.h"
#include "geometry/CCharacterObject.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CTransform.h"
#include "tests/support/gui/Scripts.h"
#include "render/KTGLRenderingContext.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

using namespace viewtest;

// One select-buffer record as the tests write it. Buffer turns it into the OpenGL layout: name
// count, nearest depth, farthest depth, then the names.
struct Record {
    // How many names are written. The views' own records have four; the walk passes over other
    // counts.
    uint32_t names;
    uint32_t minDepth;
    // Goes in as the first name, by way of the view's name table. Null stands for a name that the
    // table never issued.
    const void* object;
    uint32_t kind;
    uint32_t extra;
};

// The records a buffer holds.
int RecordCount(const std::vector<uint32_t>& buffer) {
    int count = 0;
    // A record takes three header words plus its names, so one with four names moves on by seven.
    // The condition makes sure that the header can be read before its name count is used.
    for (size_t at = 0; at + 3 <= buffer.size(); at += 3 + buffer[at])
        ++count;
    return count;
}

// Opens a scene with four views and the test spheres. Tests can feed hand-made records to the hit
// choice of view 0, pass a hit straight to ApplyHit, or click in the real canvases.
class PickingTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // A fatal failure in the base class returns from its SetUp only, so it has to be checked
        // for here before its results are used.
        if (HasFatalFailure())
            return;
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        // The objects are added in the order of Spheres(), so the same index finds an object and
        // its centre and radius.
        for (const Sphere& s : Spheres())
            objects.push_back(AddSphere(doc->GetScene(), s));
        // The cameras' own frames (at their targets) stay out of the picks.
        for (int i = 0; i < 4; ++i)
            doc->GetView(i)->GetCamera()->SetObjectFlagBits(C3DObject::kHidden);
        view = doc->GetView(0);
    }
    // The select buffer of the records, names from the view's table.
    std::vector<uint32_t> Buffer(std::initializer_list<Record> records) {
        std::vector<uint32_t> buffer;
        // The names must come from this view's table, because the choice looks them up there to
        // get back to the objects.
        KTGLPickNames& names = view->GetRenderingContext()->GetPickNames();
        for (const Record& r : records) {
            buffer.push_back(r.names);
            buffer.push_back(r.minDepth);
            buffer.push_back(r.minDepth + 10);
            // The names in order: the object, a zero, the kind, the extra value and a filler. A
            // record with three names ends before the extra value, and one with five includes the
            // filler.
            const uint32_t all[5] = {r.object == nullptr ? 999999u : names.NameOf(r.object), 0, r.kind,
                                     r.extra, 7};
            for (uint32_t i = 0; i < r.names; ++i)
                buffer.push_back(all[i]);
        }
        return buffer;
    }
    // The count is passed apart from the size, so a test can claim fewer or more records than the
    // buffer holds.
    KTViewHit Choose(const std::vector<uint32_t>& buffer, int count, bool repeat) {
        return view->ChooseHit(buffer.data(), int(buffer.size()), count, repeat);
    }

    CAppDoc* doc = nullptr;
    CAppView* view = nullptr;
    std::vector<C3DObject*> objects;
};

TEST_F(PickingTest, RepeatedClicksCycleThroughStackedObjects) {
    C3DObject *a = objects[0], *b = objects[1], *c = objects[2];
    view->GetRenderingContext()->GetPickNames().Clear();
    // Both record orders must give the same cycle, which shows that it goes by depth and not by
    // position in the buffer.
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        const std::vector<uint32_t> buffer =
            reversed ? Buffer({{4, 300, c, 1, 0}, {4, 200, b, 1, 0}, {4, 100, a, 1, 0}})
                     : Buffer({{4, 100, a, 1, 0}, {4, 200, b, 1, 0}, {4, 300, c, 1, 0}});
        KTViewHit hit = Choose(buffer, 3, false);
        EXPECT_EQ(hit.object, a);
        // The hit has to be applied before the next click, since a repeated click goes on from the
        // view's last hit.
        view->ApplyHit(hit);
        // From a at 100 the clicks go deeper to b at 200 and c at 300, then wrap to a and start
        // again.
        for (C3DObject* next : {b, c, a, b}) {
            hit = Choose(buffer, 3, true);
            EXPECT_EQ(hit.object, next);
            view->ApplyHit(hit);
        }
        // A click elsewhere starts at the nearest again.
        EXPECT_EQ(Choose(buffer, 3, false).object, a);
        // An empty hit clears the last pick, so the second round starts like the first.
        view->ApplyHit(KTViewHit());
    }
}

TEST_F(PickingTest, HandlesWinByTheWalkOverTheRecords) {
    C3DObject *a = objects[0], *b = objects[1];
    // In these cases a ring or rotation glyph wins over a surface at any depth: one at 900 beats a
    // surface at 10. Between a ring and a pivot the later record wins, even if it is deeper. A
    // path point stays chosen against later pivots and path points, unless Ctrl lets the later
    // path point replace it. Among surfaces alone the nearest wins.
    const struct {
        const char* what;
        std::vector<uint32_t> buffer;
        uint32_t keys;
        uint32_t flags;
        // Null with kind 0 means that no record was chosen. Null with kind 1, as in the last case,
        // means that a record was chosen but its name belongs to no object.
        const C3DObject* object;
        uint32_t kind;
        uint32_t extra;
    } cases[] = {
        {"ring behind a surface", Buffer({{4, 10, a, 1, 0}, {4, 900, b, 8, 0}}), 0, 0, b, 8, 0},
        {"ring before a surface", Buffer({{4, 900, b, 8, 0}, {4, 10, a, 1, 0}}), 0, 0, b, 8, 0},
        {"body of the rotation glyph", Buffer({{4, 10, a, 2, 3}, {4, 500, b, 10, 0}}), 0, 0, b, 10, 0},
        {"pivot after a ring", Buffer({{4, 50, b, 7, 0}, {4, 60, a, 5, 0}}), 0, 0, a, 5, 0},
        {"ring after a pivot", Buffer({{4, 60, a, 5, 0}, {4, 50, b, 9, 0}}), 0, 0, b, 9, 0},
        {"pivot after a path point", Buffer({{4, 60, a, 14, 0x10000}, {4, 50, b, 5, 0}}), 0, 0, a, 14,
         0x10000},
        {"second path point", Buffer({{4, 60, a, 14, 0x10000}, {4, 50, b, 14, 0x10002}}), 0, 0, a, 14,
         0x10000},
        {"second path point with Ctrl", Buffer({{4, 60, a, 14, 0x10000}, {4, 50, b, 14, 0x10002}}),
         CAppView::kCtrlKey, 0, b, 14, 0x10002},
        {"surface depth", Buffer({{4, 60, a, 2, 4}, {4, 50, b, 2, 5}}), 0, 0, b, 2, 5},
        {"other name counts", Buffer({{3, 5, a, 1, 0}, {5, 6, a, 1, 0}, {4, 60, b, 1, 0}}), 0, 0, b, 1, 0},
        {"camera mode: a pivot of another object", Buffer({{4, 5, a, 5, 0}, {4, 6, b, 1, 0}}), 0,
         CAppView::kCameraMode, nullptr, 0, 0},
        {"ring rotation: no surfaces or pivots", Buffer({{4, 5, a, 5, 0}, {4, 6, b, 1, 0}}), 0,
         CAppView::kRingRotation, nullptr, 0, 0},
        {"ring rotation: rings still", Buffer({{4, 5, a, 1, 0}, {4, 6, b, 7, 0}}), 0, CAppView::kRingRotation,
         b, 7, 0},
        {"a name the table did not issue", Buffer({{4, 5, nullptr, 1, 0}}), 0, 0, nullptr, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Keys and flags stay on the view and take part in the choice, so they are set before it
        // and taken back after it; otherwise they would leak into the next case.
        view->SetKeys(c.keys);
        view->SetViewFlagBits(c.flags);
        const KTViewHit hit = Choose(c.buffer, RecordCount(c.buffer), false);
        EXPECT_EQ(hit.object, c.object);
        EXPECT_EQ(hit.kind, c.kind);
        EXPECT_EQ(hit.extra, c.extra);
        view->ClearViewFlagBits(c.flags);
        view->SetKeys(0);
    }
    // In camera mode the viewed camera's pivot is taken.
    view->SetViewFlagBits(CAppView::kCameraMode);
    // The camera's pivot at depth 9 wins over a nearer surface at 5, while the pivot of another
    // object was refused in the table above.
    EXPECT_EQ(Choose(Buffer({{4, 5, a, 1, 0}, {4, 9, view->GetCamera(), 5, 0}}), 2, false).object,
              view->GetCamera());
    view->ClearViewFlagBits(CAppView::kCameraMode);
}

TEST_F(PickingTest, AnOverflowedBufferStillPicksFromItsCompleteRecords) {
    C3DObject *a = objects[0], *b = objects[1];
    std::vector<uint32_t> buffer = Buffer({{4, 300, a, 1, 0}, {4, 100, b, 1, 0}, {4, 200, a, 1, 0}});
    // A record cut off by the end of the buffer.
    buffer.insert(buffer.end(), {4u, 1u, 11u, 1u});
    // OpenGL reports -1 when the buffer overflowed, so the walk has to find the end itself. The
    // cut record claims four names, which needs seven words, but has four in all; its depth of 1
    // would beat b at 100 if it were read.
    EXPECT_EQ(Choose(buffer, -1, false).object, b);
    EXPECT_EQ(Choose(buffer, -1, false).minDepth, 100u);
    // A count beyond what the buffer holds reads only the complete records too.
    EXPECT_EQ(Choose(buffer, 50, false).object, b);
    // A smaller count is respected: only the first record is read, so a at 300 is picked although
    // b is nearer.
    EXPECT_EQ(Choose(buffer, 1, false).object, a);
    EXPECT_EQ(view->ChooseHit(nullptr, 0, 3, false).object, nullptr);
}

TEST_F(PickingTest, AGroupMemberPicksItsOutermostGroupUnlessCtrlIsHeld) {
    auto* outer = new C3DObject;
    auto* inner = new C3DObject;
    for (C3DObject* group : {outer, inner}) {
        group->EnableUndo();
        group->SetObjectFlagBits(C3DObject::kGroup);
    }
    KTUndoSuppressor suppress;
    C3DObject* member = objects[1];
    // Removing the member from the scene may drop its last reference. This extra one keeps it
    // alive until the inner group holds it.
    member->AddRef();
    doc->GetScene()->RemoveChild(member, 0);
    inner->AddChild(member);
    member->Release();
    outer->AddChild(inner);
    doc->GetScene()->AddChild(outer);
    KTViewHit hit;
    hit.object = member;
    hit.kind = 1;
    view->ApplyHit(hit);
    // The pick climbs through both levels, from the member past the inner group to the outer one.
    EXPECT_EQ(view->GetManipulatedObject(), outer);
    EXPECT_EQ(view->GetClickedObject(), outer);
    view->SetKeys(CAppView::kCtrlKey);
    // The hit is unchanged; ApplyHit looks at the keys held at the time, and Ctrl stops the climb
    // at the member.
    view->ApplyHit(hit);
    EXPECT_EQ(view->GetManipulatedObject(), member);
    view->SetKeys(0);
    // A pivot handle drags the member itself.
    hit.kind = 5;
    view->ApplyHit(hit);
    EXPECT_EQ(view->GetManipulatedObject(), member);
    EXPECT_TRUE(view->GetViewFlags() & CAppView::kMovePivot);
}

TEST_F(PickingTest, ACharacterPicksItsTextObject) {
    KTUndoSuppressor suppress;
    auto* text = new C3DObject;
    text->EnableUndo();
    auto* character = new CCharacterObject;
    character->EnableUndo();
    text->AddChild(character);
    doc->GetScene()->AddChild(text);
    KTViewHit hit;
    hit.object = character;
    hit.kind = 1;
    // Ctrl makes no difference here, unlike with groups: a character is never picked by itself.
    for (const uint32_t keys : {0u, uint32_t(CAppView::kCtrlKey)}) {
        SCOPED_TRACE(keys);
        view->SetKeys(keys);
        view->ApplyHit(hit);
        EXPECT_EQ(view->GetClickedObject(), text);
        EXPECT_EQ(view->GetManipulatedObject(), text);
        // The last hit still names the character, so which letter was clicked is not lost when the
        // pick moves to the text.
        EXPECT_EQ(view->GetLastHit().object, character);
    }
    view->SetKeys(0);
}

TEST_F(PickingTest, ClicksAtTheProjectedCentresPickEachObjectInEachView) {
    DrawViews(doc);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        CAppView* v = doc->GetView(i);
        for (size_t k = 0; k < objects.size(); ++k) {
            const CVector c = ProjectInView(v, Spheres()[k].centre);
            // Click positions are whole pixels, so the projected centre is rounded to the nearest
            // one.
            guitest::Click(v->GetCanvas(), wxPoint(int(std::lround(c.x)), int(std::lround(c.y))));
            EXPECT_EQ(v->GetClickedObject(), objects[k]) << k;
            EXPECT_GT(v->GetHitCount(), 0);
            // The hit's world point lies on the sphere's surface, facing the camera.
            EXPECT_NEAR((v->WindowToWorld(CVector(c.x, c.y, v->GetLastHit().minDepth)) - Spheres()[k].centre)
                            .Length(),
                        Spheres()[k].radius, 0.05);
        }
        // An empty corner picks nothing.
        guitest::Click(v->GetCanvas(), wxPoint(3, 3));
        EXPECT_EQ(v->GetClickedObject(), nullptr);
        EXPECT_EQ(v->GetManipulatedObject(), nullptr);
        EXPECT_EQ(v->GetCursorId(), 0);
    }
    // With Alt held a click acts on the viewed camera.
    CAppView* v = doc->GetView(0);
    // Holding Alt already changes the cursor, before a button is pressed.
    EXPECT_TRUE(v->OnTrackedKeyDown(kVkMenu, 1));
    EXPECT_EQ(v->GetCursorId(), 668);
    const CVector c = ProjectInView(v, Spheres()[0].centre);
    guitest::MoveMouse(v->GetCanvas(), wxPoint(int(c.x), int(c.y)));
    // Press and release are sent separately because the state during the drag is checked between
    // them.
    guitest::MouseDown();
    // The camera is taken although the pointer is over the first sphere.
    EXPECT_EQ(v->GetManipulatedObject(), v->GetCamera());
    EXPECT_EQ(v->GetCursorId(), 267);
    guitest::MouseUp();
    EXPECT_EQ(v->GetCursorId(), 0);
    EXPECT_TRUE(v->OnTrackedKeyUp(kVkMenu, 1));
    EXPECT_FALSE(v->GetViewFlags() & CAppView::kCameraMode);
}

TEST_F(PickingTest, APathPointHitSelectsThatPointOfTheObjectsPath) {
    C3DObject* object = objects[1];
    CBezierTranslationKeyFrameList* path = object->GetTransform()->pathKeys;
    ASSERT_GT(path->GetKeyCount(), 0);
    // No key is selected at the start, so the selection found below must come from the hit.
    path->SelectKey(-1, 0);
    KTViewHit hit;
    hit.object = object;
    hit.kind = 14;
    // The upper 16 bits hold the index of the key and the lower 16 the part of it: here key 0,
    // part 2. The value 0x10002 would be key 1, part 2.
    hit.extra = (0u << 16) | 2u;
    // Clears the modified mark, so that finding it set afterwards shows that selecting a path
    // point sets it.
    doc->Modify(false);
    view->ApplyHit(hit);
    EXPECT_TRUE(view->GetViewFlags() & CAppView::kMovePathPoint);
    EXPECT_EQ(path->GetSelectedKey(), path->GetPathKey(0));
    EXPECT_EQ(path->GetSelectedPart(), 2);
    EXPECT_TRUE(doc->IsModified());
    // Any other hit ends the path-point drag.
    hit.kind = 1;
    view->ApplyHit(hit);
    EXPECT_FALSE(view->GetViewFlags() & CAppView::kMovePathPoint);
}

TEST_F(PickingTest, KTypedWithTheUpArrowHeldThenShiftTOpensTheTestHarness) {
    CAppView* v = doc->GetView(0);
    ASSERT_TRUE(guitest::FocusWindow(v->GetCanvas()));
    // A dialog nobody expects fails the test: only the one expected below may open.
    guitest::ModalDialogScript modal;
    // Arms the marker: K counts while the up arrow is down, and the marker outlasts the release of
    // the arrow.
    const auto arm = [] {
        guitest::KeyDown(WXK_UP);
        guitest::PressKey('K');
        guitest::KeyUp(WXK_UP);
    };
    // Another character disarms the marker; Shift+T alone opens nothing.
    guitest::PressKey('X');
    guitest::PressKey('T', wxMOD_SHIFT);
    arm();
    guitest::PressKey('X');
    guitest::PressKey('T', wxMOD_SHIFT);
    // A dialog that opens late would be missed without handling the waiting events first.
    guitest::PumpUntilIdle();
    EXPECT_TRUE(modal.Shown().empty());
    // K without the arrow keeps an armed marker; the arrow kept the focus in the view.
    bool shown = false;
    // The handler notes whether the dialog is the expected one, and the cancel id then closes it.
    modal.Expect([&](wxDialog& dialog) { shown = dynamic_cast<CTestHarnessDialog*>(&dialog) != nullptr; },
                 wxID_CANCEL);
    arm();
    guitest::PressKey('K');
    guitest::PressKey('T', wxMOD_SHIFT);
    // Both parts are needed: no harness is shown before it opens either, so its absence alone
    // would end the wait too early.
    EXPECT_TRUE(guitest::WaitFor([&] { return shown && CTestHarnessDialog::GetShown() == nullptr; },
                                 "the test harness to open and close"));
    // Opening it disarmed the marker.
    guitest::PressKey('T', wxMOD_SHIFT);
    guitest::PumpUntilIdle();
    // Still the one dialog from before: the second Shift+T found the marker disarmed.
    EXPECT_EQ(modal.Shown().size(), 1u);
}

TEST_F(PickingTest, WindowToWorldUndoesWorldToWindow) {
    DrawViews(doc);
    CAppView* v = doc->GetView(0);
    for (const bool orthographic : {false, true})
        for (const wxPoint scroll : {wxPoint(0, 0), wxPoint(30, 17)}) {
            SCOPED_TRACE(std::to_string(orthographic) + " " + std::to_string(scroll.x));
            if (orthographic)
                v->GetProjection().flags |= KTProjection::kOrthographic;
            v->SetZoom(0, 3.0);
            v->SetScrollOrigin(scroll.x, scroll.y);
            // The views are drawn again after the projection, zoom and scroll have changed, so
            // that the conversions below work with the new values.
            DrawViews(doc);
            for (const CVector p : {CVector(0, 0, 0), CVector(0.3, -0.2, 0.5), CVector(-1, 0.7, -0.4)}) {
                const CVector w = v->WorldToWindow(p);
                // A round trip alone would accept two errors that cancel each other, which is why
                // the window point is also compared with a separate calculation.
                EXPECT_NEAR((v->WindowToWorld(w) - p).Length(), 0.0, 1e-9);
                // The same point the views' formulas give.
                const CVector expected = ProjectInView(v, p);
                EXPECT_NEAR(w.x, expected.x, 1e-9);
                EXPECT_NEAR(w.y, expected.y, 1e-9);
            }
            // The flag stays on the view, so it is cleared after each pass; for the perspective
            // passes this changes nothing.
            v->GetProjection().flags &= ~KTProjection::kOrthographic;
        }
}

} // namespace
