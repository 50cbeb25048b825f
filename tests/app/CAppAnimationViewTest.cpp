// Playback in the animation views with a clock this test drives: frame and seconds modes, both
// directions, loop, the enabling of the transport commands and the stop before an undo; bevel sets
// dropped on extrusions, animation sets on objects, and the current object's motion, the scene's lights
// and the current model saved into the galleries.
#include "app/CAppAnimationView.h"

#include "tests/app/AppViewTestSupport.h"

#include "app/AppClipboard.h"
#include "app/AppMessages.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "geometry/CExtrusionObject.h"
#include "render/CDrawingParameters.h"
#include "scene/CAnimationSet.h"
#include "scene/CCameraObject.h"
#include "scene/CAnimationSetList.h"
#include "scene/CLightObject.h"
#include "scene/CTransform.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"
#include "tests/galleries/GalleriesTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <wx/dataobj.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace viewtest;

// Drives the animation view of an open document by frame commands and direct calls, then checks
// the document's time, its undo stack and the objects hit. The playback fixture swaps the tick
// clock for a number the tests set, so time moves as a test decides. The drop fixture creates a
// text extrusion and searches for a pixel that picks it, and the drop tests aim there. The gallery
// fixture builds on that one, adding motion, a light and temporary gallery folders. Each derived
// SetUp must stop when its base failed, since a fatal assertion leaves just the function it stands
// in.
class PlaybackTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        AddSphere(doc->GetScene(), Spheres()[0]);
        view = dynamic_cast<CAppAnimationView*>(doc->GetView(0));
        ASSERT_NE(view, nullptr);
        // The call returns the clock that was installed before, and TearDown needs it. The lambda
        // captures this fixture, so leaving it installed after the test would make later playback
        // read a destroyed object.
        previousClock = CAppAnimationView::SetTickClock([this] { return now; });
        savedRate = app->GetPreferences().frameRate;
    }
    // This runs after a SetUp that gave up early too, so view, doc and app are tested before use.
    // Playback is stopped while the test's clock is still installed and before the base fixture
    // tears down.
    void TearDown() override {
        if (view != nullptr && doc != nullptr && doc->IsPlaying())
            view->Stop();
        CAppAnimationView::SetTickClock(previousClock);
        if (app != nullptr)
            app->GetPreferences().frameRate = savedRate;
        ViewTest::TearDown();
    }
    // Writes the parameters straight into the document without a command. The length counts
    // frames, or seconds when kSeconds is among the flags; the rate sets the pace in frame mode,
    // where 10 gives a timer interval of 100 ms.
    void Animation(double length, uint32_t flags, uint32_t rate = 10) {
        CAnimationParameters& a = doc->GetAnimationParameters();
        a.length = length;
        a.flags = flags;
        a.framesPerSecond = rate;
    }
    // The times the steps give until playback stops (at most limit steps).
    std::vector<double> PlayedTimes(int limit) {
        std::vector<double> times;
        // The limit ends the loop for a looping animation, which would never stop by itself. The
        // step that stops playback still adds its time, so the result can be one entry longer than
        // the frames played.
        for (int i = 0; i < limit && doc->IsPlaying(); ++i) {
            view->PlaybackStep();
            times.push_back(doc->GetTime());
        }
        return times;
    }

    CAppDoc* doc = nullptr;
    CAppAnimationView* view = nullptr;
    // In milliseconds: 0.37 seconds after Play at 1000 is 1370. The nonzero start means that
    // elapsed time has to be counted from Play and cannot be read off the clock directly.
    double now = 1000.0;
    CAppAnimationView::TickClock previousClock;
    int savedRate = 0;
};

// Bits for the flags argument of Animation; they are combined with OR.
constexpr uint32_t kLoop = 0x2;
constexpr uint32_t kReverse = 0x4;
constexpr uint32_t kSeconds = CAnimationParameters::kTimeInSeconds;

TEST_F(PlaybackTest, TenFramesForwardFromTheLastRestartAtZeroAndStopAfterTheLast) {
    Animation(10, 0);
    ASSERT_EQ(doc->GetAnimationParameters().GetFrameCount(), 11.0);
    // The frame count of a non-looping scene is its length + 1: frames 0 to 10.
    doc->SetTime(10.0);
    // Nothing is left to play forward from frame 10, so the start command has to rewind to 0
    // before the first step.
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kPlayStart));
    ASSERT_TRUE(doc->IsPlaying());
    EXPECT_TRUE(view->IsTimerRunning());
    EXPECT_EQ(doc->GetTime(), 0.0);
    EXPECT_EQ(view->PlayInterval(), 100);
    EXPECT_TRUE(guitest::QueryCommand(frame, cmd::kPlayStop).enabled);
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kPlayStart).enabled);
    const std::vector<double> times = PlayedTimes(20);
    // Ten steps show frames 1 to 10, and the eleventh finds no further frame and stops. It is
    // counted here, but the loop below leaves its time unchecked.
    ASSERT_EQ(times.size(), 11u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(times[size_t(i)], i + 1.0);
    EXPECT_FALSE(doc->IsPlaying());
    EXPECT_FALSE(view->IsTimerRunning());
}

TEST_F(PlaybackTest, ReverseWithLoopGoesFromZeroToTheLastFrame) {
    Animation(10, kLoop | kReverse);
    // Read from the document rather than written as 11, because length + 1 holds for a scene that
    // does not loop.
    const double end = doc->GetAnimationParameters().GetFrameCount();
    doc->SetTime(1.0);
    view->Play();
    ASSERT_TRUE(doc->IsPlaying());
    // One step back from 1 gives 0; the next wraps to the last frame, which is the frame count
    // less one, and the third goes on downwards from there.
    EXPECT_EQ(PlayedTimes(3), (std::vector<double>{0.0, end - 1.0, end - 2.0}));
    EXPECT_TRUE(doc->IsPlaying());
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kPlayStop));
    EXPECT_FALSE(doc->IsPlaying());
}

TEST_F(PlaybackTest, SecondsWithLoopPlayTheElapsedTimeModuloTheLength) {
    app->GetPreferences().frameRate = 25;
    Animation(2.0, kLoop | kSeconds);
    doc->SetTime(0.0);
    view->Play();
    ASSERT_TRUE(doc->IsPlaying());
    // In seconds mode the interval comes from the preference: 1000 / 25 = 40 ms. The scene's own
    // rate of 10 would have given 100.
    EXPECT_EQ(view->PlayInterval(), 40);
    // The time follows the clock and not the number of steps, so a late step skips ahead: 2.5
    // seconds into a loop of 2 gives 0.5, and 7.25 gives 1.25.
    for (const double elapsed : {0.37, 1.99, 2.5, 7.25}) {
        now = 1000.0 + elapsed * 1000.0;
        view->PlaybackStep();
        EXPECT_NEAR(doc->GetTime(), std::fmod(elapsed, 2.0), 1e-9) << elapsed;
    }
    // Without loop the end stops playback there.
    view->Stop();
    Animation(2.0, kSeconds);
    doc->SetTime(0.0);
    // Set before Play, since elapsed time counts from the clock's value at that call. The step at
    // 2500 ms would be at 2.5 seconds, past the length of 2, so the time is held at 2.0 and
    // playback ends.
    now = 0.0;
    view->Play();
    now = 2500.0;
    view->PlaybackStep();
    EXPECT_EQ(doc->GetTime(), 2.0);
    EXPECT_FALSE(doc->IsPlaying());
}

TEST_F(PlaybackTest, PlayStaysDisabledForAnEmptyLengthOrANullRate) {
    struct Case {
        double length;
        uint32_t flags;
        uint32_t rate;
        int preferenceRate;
        bool enabled;
    };
    // Frame mode needs a nonzero rate in the scene, so the third case is disabled although the
    // preference is 10. Seconds mode needs a nonzero preference instead: the fourth case fails
    // with a scene rate of 10, and the fifth plays with a scene rate of 0. A length of 0.000001
    // counts as empty.
    for (const Case c : {Case{10, 0, 10, 10, true}, Case{0.000001, 0, 10, 10, false}, Case{10, 0, 0, 10, false},
                         Case{5, kSeconds, 10, 0, false}, Case{5, kSeconds, 0, 30, true}}) {
        SCOPED_TRACE(c.length);
        Animation(c.length, c.flags, c.rate);
        app->GetPreferences().frameRate = c.preferenceRate;
        EXPECT_EQ(guitest::QueryCommand(frame, cmd::kPlayStart).enabled, c.enabled);
        // Sent even when the command is disabled, with the result ignored: what counts is whether
        // playback began.
        guitest::SendCommand(frame, cmd::kPlayStart);
        EXPECT_EQ(doc->IsPlaying(), c.enabled);
        if (doc->IsPlaying())
            view->Stop();
    }
}

TEST_F(PlaybackTest, StepsFollowThePlayDirectionAndUndoStopsPlaybackFirst) {
    Animation(10, 0);
    doc->SetTime(4.0);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kNextFrame));
    EXPECT_EQ(doc->GetTime(), 5.0);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kPreviousFrame));
    EXPECT_EQ(doc->GetTime(), 4.0);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kGoToEnd));
    EXPECT_EQ(doc->GetTime(), 10.0);
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kGoToEnd).enabled);
    // Changing the flags leaves the time at 10, where the previous command put it. In reverse the
    // next frame is therefore 9, and the start of the animation is frame 10.
    Animation(10, kReverse);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kNextFrame));
    EXPECT_EQ(doc->GetTime(), 9.0);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kGoToStart));
    EXPECT_EQ(doc->GetTime(), 10.0);
    // Loop toggles the flag and its check.
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kLoopMode).checked);
    // Loop is now on together with reverse, so the playback started below has no end of its own
    // and the undo has to be what stops it.
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kLoopMode));
    EXPECT_TRUE(guitest::QueryCommand(frame, cmd::kLoopMode).checked);
    // An undo stops a running playback before it undoes.
    doc->SetTime(0.0);
    view->Play();
    ASSERT_TRUE(doc->IsPlaying());
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kLoopMode).enabled);
    C3DObject* sphere = doc->GetScene()->GetChildAt(0);
    const CVector before = sphere->GetPathPosition();
    // The move is recorded by hand as one undo step while playback runs, which gives the undo
    // command something to take back.
    BeginUndoStepById(6033);
    sphere->SetPathPosition(before + CVector(1, 0, 0));
    UndoManager::EndStep();
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    EXPECT_EQ(sphere->GetPathPosition(), before);
    EXPECT_FALSE(doc->IsPlaying());
    EXPECT_FALSE(view->IsTimerRunning());
}

// At rest the view draws with its camera's flags, 0x100 included, plus 0x1400; while playing with the
// play flags (the camera's low byte and bits 15 and 18, plus 0x1400) and the camera's low byte.
TEST_F(PlaybackTest, TheViewDrawsWithTheCameraFlagsAtRestAndThePlayFlagsWhilePlaying) {
    auto* camera = dynamic_cast<CCameraObject*>(view->GetCamera());
    ASSERT_NE(camera, nullptr);
    // Sets bits that the play mask keeps (0x8000 and 0x40000) as well as bits that it drops (0x100
    // and 0x10000), so a mix-up of the two flag sets shows. These four alone make 0x58100.
    const uint32_t options = camera->GetViewOptions() | 0x100 | 0x8000 | 0x10000 | 0x40000;
    camera->SetViewOptions(options);
    // The flags are compared after a Paint in each of the three states, because they belong to the
    // drawing that was done last.
    view->Paint();
    EXPECT_EQ(view->GetDrawingParameters()->drawFlags, options | 0x1400);
    Animation(10, kLoop);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kPlayStart));
    ASSERT_TRUE(doc->IsPlaying());
    view->Paint();
    // With 0x58100 as the options this gives 0x49400 while playing, against 0x59500 at rest.
    EXPECT_EQ(view->GetDrawingParameters()->drawFlags, 0x1400 | (options & (0xFF | 0x8000 | 0x40000)));
    view->Stop();
    view->Paint();
    EXPECT_EQ(view->GetDrawingParameters()->drawFlags, options | 0x1400);
}

// Bevel sets dropped from the gallery on the animation view land on extrusions.
class AnimationDropTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        if (HasFatalFailure())
            return;
        // Must come before the tests build data objects, which ask for their format through
        // GetClipboardFormat.
        RegisterGalleryClipboardFormats();
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        view = dynamic_cast<CAppAnimationView*>(doc->GetView(0));
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kNewText));
        text = dynamic_cast<CExtrusionObject*>(doc->GetSelectedObject());
        ASSERT_NE(text, nullptr);
        // With nothing selected, a drop can find its target only through the point it is given.
        doc->SelectObject(nullptr, 1, 0);
        DrawViews(doc);
        const CVector lo = text->GetBoundingBox().GetMin(), hi = text->GetBoundingBox().GetMax();
        // The middle of the bounding box can fall into a gap between letters or a hole in one, so
        // up to five columns within 6 pixels of it are tried until a pick returns the text.
        const CVector c = ProjectInView(view, (lo + hi) * 0.5);
        int surface = -1;
        for (int dx : {0, 3, -3, 6, -6})
            if (view->PickForDrop(int(c.x) + dx, int(c.y), surface) == text) {
                onText = wxPoint(int(c.x) + dx, int(c.y));
                break;
            }
        // The default position means that none of the five points hit the text, and then no drop
        // test could reach it.
        ASSERT_NE(onText, wxDefaultPosition);
    }
    // Runs a whole drag: enter, hover, then a drop with the effect that the hover reported. OnDrop
    // returns false for a bevel set even when the style changes, so callers must check the style
    // and the step count instead.
    void Drop(uint32_t index, const wxPoint& at) {
        wxCustomDataObject data(GetClipboardFormat(kFormatBevelSet));
        const std::vector<uint8_t> block = BuildBevelBlock("Bevel", index);
        data.SetData(block.size(), block.data());
        view->OnDragEnter(&data, 0, at);
        const wxDragResult effect = view->OnDragOver(&data, 0, at);
        EXPECT_FALSE(view->OnDrop(&data, effect, at));
    }

    CAppDoc* doc = nullptr;
    CAppAnimationView* view = nullptr;
    CExtrusionObject* text = nullptr;
    wxPoint onText = wxDefaultPosition;
};

TEST_F(AnimationDropTest, ABevelSetChangesTheExtrusionsStyleInOneStep) {
    const uint32_t before = text->GetBevelStyle();
    // A valid style that differs from the present one: 3, or 2 if the text already has 3.
    // Otherwise a drop that did nothing could pass.
    const uint32_t other = before == 3 ? 2 : 3;
    wxCustomDataObject data(GetClipboardFormat(kFormatBevelSet));
    const std::vector<uint8_t> block = BuildBevelBlock("Bevel", other);
    data.SetData(block.size(), block.data());
    EXPECT_EQ(view->OnDragOver(&data, 0, onText), wxDragCopy);
    // A point near the corner of the view, away from the text, where the hover has to refuse.
    EXPECT_EQ(view->OnDragOver(&data, 0, wxPoint(4, 4)), wxDragNone);
    // Ends this hover before Drop begins a drag of its own.
    view->OnDragLeave();
    const int steps = doc->GetUndoStack().GetStepCount();
    Drop(other, onText);
    EXPECT_EQ(text->GetBevelStyle(), other);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps + 1);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
    EXPECT_EQ(text->GetBevelStyle(), before);
}

TEST_F(AnimationDropTest, BadBevelBlocksAndLockedTargetsChangeNothing) {
    const uint32_t before = text->GetBevelStyle();
    const uint32_t other = before == 3 ? 2 : 3;
    const int steps = doc->GetUndoStack().GetStepCount();
    // An index outside the styles, no bevel, and empty space.
    Drop(9, onText);
    Drop(0xFFFFFFFF, onText);
    Drop(other, wxPoint(4, 4));
    {
        wxCustomDataObject data(GetClipboardFormat(kFormatBevelSet));
        const std::vector<uint8_t> block = BuildBevelBlock("Bevel", other);
        // Three bytes short of a full block. The effect passed is wxDragCopy, as if the hover had
        // accepted it, so OnDrop has to notice the damage itself.
        data.SetData(block.size() - 3, block.data());
        EXPECT_FALSE(view->OnDrop(&data, wxDragCopy, onText));
    }
    EXPECT_EQ(text->GetBevelStyle(), before);
    text->SetObjectFlagBits(C3DObject::kLocked);
    // Created after the refused drops above, so it counts the locked one alone. Enter, hover and
    // drop together must beep once.
    guitest::BeepCounter beeps;
    Drop(other, onText);
    EXPECT_EQ(beeps.Count(), 1);
    EXPECT_EQ(text->GetBevelStyle(), before);
    // Covers all the attempts of this test: a refused drop must not leave an empty undo step
    // behind.
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps);
    text->ClearObjectFlagBits(C3DObject::kLocked);
}

// A set recorded from an object moving from p0 at frame 0 to p1 at frame 10; its reference is a
// transform that was never moved.
CTransformAnimationSet* MovingSet(const CVector& p0, const CVector& p1) {
    KTUndoSuppressor suppress;
    auto* object = new C3DObject;
    object->AddRef();
    // In animate mode, placing the object records a key at the current time, so two placements
    // give keys at 0 and 10. The mode is switched off before the time goes back to 0.
    object->SetAnimateMode();
    object->SetTime(0.0);
    object->SetPosition(p0);
    object->SetTime(10.0);
    object->SetPosition(p1);
    object->ClearAnimateMode();
    object->SetTime(0.0);
    auto* set = new CTransformAnimationSet;
    // This reference goes to the caller, who must call Release on the set when done.
    set->AddRef();
    // The motion has to be taken before the object gives up its reference on the next line.
    set->SetAnimationFromObject(object);
    object->Release();
    return set;
}

std::unique_ptr<wxCustomDataObject> Offer(AppClipboardFormat format, const std::vector<uint8_t>& block) {
    auto data = std::make_unique<wxCustomDataObject>(GetClipboardFormat(format));
    // wxCustomDataObject copies the bytes, so a temporary block may be passed in.
    data->SetData(block.size(), block.data());
    return data;
}

void ExpectNear(const CVector& a, const CVector& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

const CVector kStart(0.5, 0.0, 0.0), kEnd(1.0, 2.0, 0.0);

void SetText(wxWindow& dialog, int id, const char* text) {
    // Does nothing if the dialog has no text control with this id; a missing name then shows up
    // later, when the saved file is looked for.
    if (auto* edit = galleriestest::Item<wxTextCtrl>(dialog, id))
        edit->SetValue(wxString::FromUTF8(text));
}

CAnimationSetList* FirstCategory(CAnimationSetCategoryList& library) {
    // Gives null for an empty gallery as well as for an entry of another type, so callers must
    // test the result.
    return library.GetCount() > 0 ? dynamic_cast<CAnimationSetList*>(library.GetAt(library.FindIndex(0))) : nullptr;
}

// Option 1 puts the motion on the object, option 2 on its children; the first key is placed relative to
// the view's camera, and every key is sized by twice the object's radius.
TEST_F(AnimationDropTest, AnAnimationSetGivesTheObjectItsMotionSizedToTwiceItsRadiusInOneStep) {
    CTransformAnimationSet* set = MovingSet(kStart, kEnd);
    // The dropped block carries the token's number in place of the set, and a number that names no
    // set is refused. The token therefore has to live until the last drop.
    KTDragSetToken token(set);
    text->UpdateBounds();
    // The factor for both keys: with a radius of 0.75 it is 1.5, and a recorded key of (1, 2, 0)
    // becomes (1.5, 3, 0).
    const double f = 2.0 * text->GetBounds().sphere.GetRadius();
    ASSERT_GT(f, 0.0);
    const CMatrix camera = view->GetCamera()->GetTransform()->matrix;
    const CVectorKeyFrameList* motion = set->GetRecordedAnimation().positionKeys;
    ASSERT_EQ(motion->GetKeyCount(), 2);
    // The expected keys are worked out from what the set holds, not from kStart and kEnd, so the
    // test does not depend on how recording stores them.
    const CVector recorded[2] = {motion->GetVectorKey(0)->GetValue(), motion->GetVectorKey(1)->GetValue()};
    // The two places lie about 2.06 apart, the length of (0.5, 2, 0), so a set that recorded no
    // real movement fails here.
    ASSERT_GT((recorded[1] - recorded[0]).Length(), 1.0);
    {
        KTUndoSuppressor suppress;
        // The target for option 2. It is added with undo suppressed, so it leaves no step for the
        // undo command to meet.
        text->AddChild(new C3DObject);
    }
    for (uint32_t option : {1u, 2u}) {
        SCOPED_TRACE(option);
        auto data = Offer(kFormatAnimationSet, BuildSetBlock(option, token.Get()));
        EXPECT_EQ(view->OnDragEnter(data.get(), 0, onText), wxDragCopy);
        EXPECT_EQ(view->OnDragOver(data.get(), 0, wxPoint(4, 4)), wxDragNone);
        EXPECT_EQ(view->OnDragOver(data.get(), 0, onText), wxDragCopy);
        view->OnDragLeave();
        const int steps = doc->GetUndoStack().GetStepCount();
        EXPECT_TRUE(view->OnDrop(data.get(), wxDragCopy, onText));
        EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps + 1);
        C3DObject* moved = option == 1 ? static_cast<C3DObject*>(text) : text->GetChildAt(0);
        const CVectorKeyFrameList* keys = moved->GetTransform()->positionKeys;
        ASSERT_EQ(keys->GetKeyCount(), 2);
        // Just the first key goes through the camera's matrix, after scaling. The second, checked
        // next, is scaled and nothing more.
        ExpectNear(keys->GetVectorKey(0)->GetValue(), camera.TransformPoint(recorded[0] * f));
        ExpectNear(keys->GetVectorKey(1)->GetValue(), recorded[1] * f);
        if (option == 2)
            EXPECT_FALSE(text->GetTransform()->HasAnimation());
        // Also prepares the next pass, which needs both the text and its child without motion.
        ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditUndo));
        EXPECT_FALSE(moved->GetTransform()->HasAnimation());
    }
    set->Release();
}

TEST_F(AnimationDropTest, DamagedAnimationSetsEmptySpaceAndLockedTargetsChangeNothing) {
    CTransformAnimationSet* set = MovingSet(kStart, kEnd);
    KTDragSetToken token(set);
    CLightingSet lighting;
    // Declared after the set it points to, and so destroyed before it.
    KTDragSetToken lights(&lighting);
    std::vector<uint8_t> truncated = BuildSetBlock(1, token.Get());
    truncated.resize(5);
    const int steps = doc->GetUndoStack().GetStepCount();
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        wxPoint at;
    };
    const Case cases[] = {
        {"empty space", BuildSetBlock(1, token.Get()), wxPoint(4, 4)},
        {"a truncated block", truncated, onText},
        {"a lighting set under the animation format", BuildSetBlock(1, lights.Get()), onText},
        {"a token naming no set", BuildSetBlock(1, token.Get() + 1000), onText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = Offer(kFormatAnimationSet, c.block);
        // No hover comes first and the effect claims a copy, so each refusal has to come from
        // OnDrop's own checks on the block and the point.
        EXPECT_FALSE(view->OnDrop(data.get(), wxDragCopy, c.at));
    }
    text->SetObjectFlagBits(C3DObject::kLocked);
    guitest::BeepCounter beeps;
    auto data = Offer(kFormatAnimationSet, BuildSetBlock(1, token.Get()));
    EXPECT_FALSE(view->OnDrop(data.get(), wxDragCopy, onText));
    EXPECT_EQ(beeps.Count(), 1);
    text->ClearObjectFlagBits(C3DObject::kLocked);
    EXPECT_FALSE(text->GetTransform()->HasAnimation());
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), steps);
    set->Release();
}

// The animation view takes a lighting set over an object too (the edit view only beside one).
TEST_F(AnimationDropTest, ALightingSetIsAcceptedOverAnObject) {
    CLightingSet lighting;
    KTDragSetToken token(&lighting);
    auto data = Offer(kFormatLightingSet, BuildSetBlock(1, token.Get()));
    EXPECT_EQ(view->OnDragEnter(data.get(), 0, onText), wxDragCopy);
    EXPECT_EQ(view->OnDragOver(data.get(), 0, onText), wxDragCopy);
    view->OnDragLeave();
}

// The save commands open the save-set dialog over a set built from the scene; OK files it into a new
// category of its gallery, Cancel files nothing.
class GallerySaveTest : public AnimationDropTest {
protected:
    void SetUp() override {
        AnimationDropTest::SetUp();
        if (HasFatalFailure())
            return;
        galleriestest::AddProgramResources();
        root = guitest::HomeFolder() / "animation-view-saves";
        // Removes what an earlier run left, or an old file could satisfy the check for a saved
        // one.
        std::filesystem::remove_all(root);
        for (KTString* folder : {&g_AnimationsFolder, &g_LightingFolder, &g_ModelsFolder}) {
            saved.push_back(*folder);
            // The old folder is stored before the size is read, so the new ones are named 1, 2 and
            // 3. The folder column of the cases below relies on that order.
            const std::filesystem::path path = root / std::to_string(saved.size());
            std::filesystem::create_directories(path);
            *folder = KTString(path.string().c_str());
        }
        KTUndoSuppressor suppress;
        text->SetAnimateMode();
        text->SetTime(10.0);
        text->SetPosition(kEnd);
        text->ClearAnimateMode();
        text->SetTime(0.0);
        auto* light = new CLightObject;
        doc->GetScene()->AddChild(light);
        // The light is entered in the scene's light list as well as among its children; these are
        // two separate calls.
        doc->GetScene()->AddToLightList(light);
        doc->SelectObject(text, 1, 0);
    }
    void TearDown() override {
        {
            KTUndoSuppressor suppress;
            // The galleries outlive the fixture, and the save test expects each to be empty at its
            // start.
            for (CAnimationSetCategoryList* library : {&AnimationGallery(), &LightingSetGallery(), &ModelSetGallery()})
                library->RemoveAllAndFree(false);
        }
        KTString* folders[] = {&g_AnimationsFolder, &g_LightingFolder, &g_ModelsFolder};
        // Runs over the folders actually stored, so a SetUp that failed early restores no more
        // than it changed. The order must match the loop in SetUp.
        for (size_t i = 0; i < saved.size(); ++i)
            *folders[i] = saved[i];
        AnimationDropTest::TearDown();
    }

    std::filesystem::path root;
    std::vector<KTString> saved;
};

TEST_F(GallerySaveTest, EachSaveCommandFilesItsSetIntoItsGallery) {
    struct Case {
        int command;
        uint32_t title;
        CAnimationSetCategoryList* library;
        const KTRuntimeClass* setClass;
        const char* folder;
        const char* extension;
    };
    const Case cases[] = {
        {9020, 4120, &AnimationGallery(), KT_RUNTIME_CLASS(CTransformAnimationSet), "1", "q3a"},
        {10486, 4121, &LightingSetGallery(), KT_RUNTIME_CLASS(CLightingSet), "2", "q3l"},
        {10805, 4122, &ModelSetGallery(), KT_RUNTIME_CLASS(KTModelSet), "3", "q3g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_TRUE(guitest::QueryCommand(frame, c.command).enabled);
        {
            guitest::ModalDialogScript dialogs;
            dialogs.Expect([](wxDialog&) {}, wxID_CANCEL);
            ASSERT_TRUE(guitest::SendCommand(frame, c.command));
            ASSERT_EQ(dialogs.Shown().size(), 1u);
            EXPECT_EQ(dialogs.Shown()[0], galleriestest::TextOf(c.title));
        }
        // The gallery was empty before, so a count of zero shows that Cancel filed nothing.
        EXPECT_EQ(c.library->GetCount(), 0);
        {
            guitest::ModalDialogScript dialogs;
            dialogs.Expect(
                [](wxDialog& d) {
                    // A second script, nested in the callback, answers the prompt that the next
                    // button opens while the save dialog is still up. It has to exist before the
                    // button is pressed. The name typed becomes both the category and its folder
                    // on disk.
                    guitest::ModalDialogScript prompts;
                    prompts.Expect(galleriestest::TypeName("Saved"), wxID_OK);
                    galleriestest::Press(d, 112);
                    SetText(d, 121, "Mine");
                    SetText(d, 101, "Mine");
                    // The dialog is confirmed here, from inside the callback, and not by the
                    // script's closing answer, which is wxID_CANCEL.
                    galleriestest::Press(d, wxID_OK);
                },
                wxID_CANCEL);
            ASSERT_TRUE(guitest::SendCommand(frame, c.command));
        }
        ASSERT_EQ(c.library->GetCount(), 1);
        CAnimationSetList* category = FirstCategory(*c.library);
        ASSERT_NE(category, nullptr);
        ASSERT_EQ(category->GetList().GetCount(), 1);
        auto* set = dynamic_cast<KTObject*>(category->GetList().GetObjectAt(category->GetList().GetHeadPosition()));
        ASSERT_NE(set, nullptr);
        // Guards against a command filing its set into the wrong gallery.
        EXPECT_TRUE(set->GetRuntimeClass()->IsDerivedFrom(c.setClass));
        EXPECT_TRUE(std::filesystem::exists(root / c.folder / "Saved" / (std::string("Mine.") + c.extension)));
    }
    // The saved motion is the text's.
    CAnimationSetList* category = FirstCategory(AnimationGallery());
    ASSERT_NE(category, nullptr);
    auto* motion = dynamic_cast<CTransformAnimationSet*>(category->GetList().GetObjectAt(category->GetList().GetHeadPosition()));
    ASSERT_NE(motion, nullptr);
    EXPECT_TRUE(motion->HasAnimation());
}

} // namespace
