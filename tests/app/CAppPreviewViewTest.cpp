// The preview-and-export view as a user drives it: frame navigation and playback over selections, the
// enabling of its commands over its states, the reel's frame records, and generation runs through the
// vector engine and the ray tracer.

#include "tests/app/PreviewViewTestSupport.h"

#include "export/KTRenderExportFilter.h"
#include "movie/KTRenderer.h"
#include "app/CEditStatusBar.h"
#include "app/CProgressTextWindow.h"
#include "pages/CPreviewPropertyBar.h"
#include "scene/CCameraObject.h"
#include "tests/support/gui/Scripts.h"

#include <wx/button.h>

#include <algorithm>

using namespace previewtest;

namespace {

// NextFrame, PreviousFrame, FirstFrame and LastFrame move over the selected frames, or over the
// whole reel when none is selected. The second argument of NextFrame says whether it wraps at the
// end. The queries are tested first, then playback, which visits frames in the same wrapping
// order.
TEST_F(PreviewViewTest, NavigationAndPlaybackFollowTheSelection) {
    CAppPreviewView* view = ShowPreview(3);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetFrameCount(), 3);
    // None selected: next from 2 stays, playback wraps through every frame.
    SelectOnly(view, {});
    // Without wrapping, the end of the range returns the frame passed in, not an invalid index.
    EXPECT_EQ(view->NextFrame(2, false), 2);
    EXPECT_EQ(view->NextFrame(2, true), 0);
    EXPECT_EQ(view->PreviousFrame(0), 0);
    EXPECT_EQ(view->FirstFrame(), 0);
    EXPECT_EQ(view->LastFrame(), 2);
    std::vector<int> played;
    int shown = 0;
    // Four entries for three frames, so the last one shows the wrap from 2 back to 0.
    for (int i = 0; i < 4; ++i) {
        played.push_back(shown);
        shown = view->NextFrame(shown, true);
    }
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 0}));

    // Frames 1 and 3 of five.
    view = ShowPreview(5);
    ASSERT_EQ(view->GetFrameCount(), 5);
    SelectOnly(view, {1, 3});
    played.clear();
    shown = 1;
    // With 1 and 3 selected the steps are 1, 3 and back to 1; frames 0, 2 and 4 are passed over.
    for (int i = 0; i < 3; ++i) {
        played.push_back(shown);
        shown = view->NextFrame(shown, true);
    }
    EXPECT_EQ(played, (std::vector<int>{1, 3, 1}));
    EXPECT_EQ(view->FirstFrame(), 1);
    EXPECT_EQ(view->LastFrame(), 3);
    // The limits are now those of the selection: 3 is the end although frame 4 exists, and 1 is
    // the start although frame 0 exists.
    EXPECT_EQ(view->NextFrame(3, false), 3);
    EXPECT_EQ(view->PreviousFrame(3), 1);
    EXPECT_EQ(view->PreviousFrame(1), 1);

    // Playback itself, on the timer, goes through the selected frames only.
    SelectOnly(view, {});
    // Playback starts from the current frame, so the first step below arrives at 1.
    view->SelectFrame(0, true);
    ASSERT_TRUE(Query(cmd::kPlayStart).enabled);
    ASSERT_TRUE(Send(cmd::kPlayStart));
    EXPECT_TRUE(view->IsPlaying());
    std::vector<int> timer;
    for (int i = 0; i < 6; ++i) {
        // The steps are called directly, so the sequence does not depend on the pace of the timer.
        // The result is read from the movie, because the view's own current frame stays at 0 while
        // playing.
        view->PlaybackStep();
        timer.push_back(view->GetMovie()->GetCurrentFrame());
    }
    // Six steps through five frames: 4 is followed by 0, and the sixth step ends at 1.
    EXPECT_EQ(timer, (std::vector<int>{1, 2, 3, 4, 0, 1}));
    // Playback changes neither the current frame nor the reel.
    EXPECT_EQ(view->GetCurrentFrame(), 0);
    EXPECT_FALSE(Query(CPreviewAnimationToolbar::kPreviewId).enabled);
    ASSERT_TRUE(Send(cmd::kPlayStop));
    EXPECT_FALSE(view->IsPlaying());
    // Stopping is when the view takes over the movie's position: the last step showed frame 1, so
    // the current frame goes from 0 to 1.
    EXPECT_EQ(view->GetCurrentFrame(), 1);
}

TEST_F(PreviewViewTest, SelectEveryStepsFromTheCurrentFrameAndItsTextTakesTheRightSuffix) {
    CAppPreviewView* view = ShowPreview(7);
    ASSERT_EQ(view->GetFrameCount(), 7);
    CExportData& settings = doc->GetExportData();
    // The selection grows in both directions from the current frame. From 3 with a step of 2 it
    // takes 3 - 2 = 1 and 3 + 2 = 5; the next candidates, -1 and 7, lie outside frames 0 to 6.
    view->SelectFrame(3, true);
    settings.m_frameStep = 2;
    // The command takes its step from the document's export settings, so the value has to be
    // written before it is sent.
    ASSERT_TRUE(Send(CPreviewAnimationToolbar::kFrameStepButtonId));
    std::vector<int> selected;
    for (int i = 0; i < 7; ++i)
        if (view->GetFrames()[i].flags & CPreviewFrame::kSelected)
            selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<int>{1, 3, 5}));
    settings.m_frameStep = 9;
    view->SelectEvery();
    // The step is limited to the frame count minus one and written back to the settings: for seven
    // frames, 9 becomes 6.
    EXPECT_EQ(settings.m_frameStep, 6);

    const struct {
        int step;
        const char* suffix;
    } kSuffixes[] = {{1, "st"},  {2, "nd"},  {3, "rd"},  {4, "th"}, {11, "th"},
                     {12, "th"}, {13, "th"}, {21, "th"}, {22, "th"}};
    for (const auto& row : kSuffixes) {
        const std::string text = CAppPreviewView::SelectEveryText(row.step);
        // Number and suffix are searched for as one string, which leaves the wording around them
        // free.
        EXPECT_NE(text.find(std::to_string(row.step) + row.suffix), std::string::npos) << text;
    }
    // SelectEvery left 6 in the settings. A different value shows that the button's text is made
    // from the setting as it is at the time of the query.
    settings.m_frameStep = 2;
    const guitest::CommandState state = Query(CPreviewAnimationToolbar::kFrameStepButtonId);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(state.text.ToStdString(), CAppPreviewView::SelectEveryText(2));
}

// The blocks build on each other: a state is reached by changing the flags, selection or playback
// that the block before left behind, so their order matters.
TEST_F(PreviewViewTest, CommandsAreEnabledByTheViewsState) {
    CAppPreviewView* view = ShowPreview(3);
    ASSERT_EQ(view->GetFrameCount(), 3);
    // Frame 1 of three has a neighbour on both sides, so the next and previous commands both have
    // somewhere to go.
    view->SelectFrame(1, true);
    SelectOnly(view, {});
    view->MarkAllStale();
    struct Row {
        int id;
        bool enabled;
    };
    // The rows use EXPECT, so one wrong command does not hide the others, and the message names
    // the state and the command id.
    auto check = [&](const char* state, std::initializer_list<Row> rows) {
        for (const Row& row : rows)
            EXPECT_EQ(Query(row.id).enabled, row.enabled) << state << ": command " << row.id;
    };
    // Idle, all stale, none selected.
    check("idle and stale", {{cmd::kPlayStart, true},
                             {cmd::kPlayStop, false},
                             {cmd::kGoToStart, true},
                             {cmd::kGoToEnd, true},
                             {cmd::kNextFrame, true},
                             {cmd::kPreviousFrame, true},
                             {CPreviewAnimationToolbar::kPreviewId, true},
                             {CPreviewAnimationToolbar::kPreviewSelectedId, false},
                             {cmd::kPreviewCurrentFrame, true},
                             {CPreviewAnimationToolbar::kExportId, false},
                             {CPreviewAnimationToolbar::kExportFramesId, false},
                             {cmd::kPreviewNoAction, false},
                             {CPreviewAnimationToolbar::kMultiSelectId, false}});
    // Every frame rendered, two selected.
    for (int i = 0; i < 3; ++i)
        view->GetFrames()[i].flags &= ~CPreviewFrame::kStale;
    // Clearing the stale flags by hand gives the state of a finished run without rendering.
    // Nothing is left to generate, so the three preview commands go off and both exports come on.
    SelectOnly(view, {0, 2});
    check("rendered and two selected", {{CPreviewAnimationToolbar::kPreviewId, false},
                                        {CPreviewAnimationToolbar::kPreviewSelectedId, false},
                                        {cmd::kPreviewCurrentFrame, false},
                                        {CPreviewAnimationToolbar::kExportId, true},
                                        {CPreviewAnimationToolbar::kExportFramesId, true},
                                        {cmd::kPreviewNoAction, true},
                                        {CPreviewAnimationToolbar::kMultiSelectId, true},
                                        {cmd::kNextFrame, true},
                                        {cmd::kPreviousFrame, true}});
    // A selected frame stale.
    view->GetFrames()[2].flags |= CPreviewFrame::kStale;
    // One stale frame is enough to turn both exports off. Because it is among the selected ones,
    // previewing the selection has work to do again.
    check("a selected frame stale", {{CPreviewAnimationToolbar::kPreviewSelectedId, true},
                                     {CPreviewAnimationToolbar::kExportFramesId, false},
                                     {CPreviewAnimationToolbar::kExportId, false},
                                     {CPreviewAnimationToolbar::kPreviewId, true}});
    // Playing: navigation, generation and export are off; stop and saving follow playback.
    view->GetFrames()[2].flags &= ~CPreviewFrame::kStale;
    ASSERT_TRUE(Send(cmd::kPlayStart));
    // Frame 2 was marked as rendered again before the start, so the exports are off here because
    // of playback and not because of a stale frame.
    check("playing", {{cmd::kPlayStart, false},
                      {cmd::kPlayStop, true},
                      {cmd::kNextFrame, false},
                      {CPreviewAnimationToolbar::kPreviewId, false},
                      {cmd::kPreviewCurrentFrame, false},
                      {CPreviewAnimationToolbar::kExportId, false},
                      {CPreviewAnimationToolbar::kExportFramesId, false}});
    ASSERT_TRUE(Send(cmd::kPlayStop));

    // A frame rate of 0 never reaches playback's division.
    doc->GetAnimationParameters().framesPerSecond = 0;
    EXPECT_FALSE(Query(cmd::kPlayStart).enabled);
    // With a usable rate again, the disabled play command in the next block cannot be put down to
    // the zero.
    doc->GetAnimationParameters().framesPerSecond = 12;

    // Length 0: one frame; play and export all frames stay off.
    view = ShowPreview(0);
    ASSERT_EQ(view->GetFrameCount(), 1);
    view->GetFrames()[0].flags &= ~CPreviewFrame::kStale;
    // The single frame counts as rendered, so export is off for want of a second frame, not
    // because something is stale. Selecting by step is off too, as there is nothing to step to.
    check("one frame", {{cmd::kPlayStart, false},
                        {CPreviewAnimationToolbar::kExportId, false},
                        {CPreviewAnimationToolbar::kFrameStepButtonId, false}});
}

TEST_F(PreviewViewTest, SwitchingBetweenSwfAndKlvtChangesTheLabelAndModeButKeepsTheFrames) {
    CAppPreviewView* view = ShowPreview(3);
    CExportData& settings = doc->GetExportData();
    settings.m_rasterOutput = 0;
    settings.m_vectorExportType = CExportData::kTypeSWF;
    settings.m_klvtOption = 1;
    // Brings the view's mode in line with the settings just written. Starting from SWF makes the
    // switch below a real change.
    view->UpdateKlvtMode();
    for (int i = 0; i < 3; ++i)
        view->GetFrames()[i].flags &= ~CPreviewFrame::kStale;
    // The address is kept because a rebuilt reel with equal contents would otherwise go unnoticed.
    CPreviewFrame* records = view->GetFrames();
    settings.m_vectorExportType = CExportData::kTypeKLVT;
    // The new export type is only a value in the settings until this command makes the view act on
    // it.
    ASSERT_TRUE(Send(1135));
    EXPECT_TRUE(view->IsKlvtMode());
    CPreviewAnimationToolbar* toolbar = frame->GetPreviewAnimationToolbar();
    KTString klvt;
    klvt.LoadString(CAppPreviewView::kKlvtStatusTextId);
    // The expected label is loaded from the string resources, so the test does not depend on its
    // wording.
    EXPECT_EQ(toolbar->GetStatusCaption()->GetLabel().ToStdString(), klvt.GetString());
    EXPECT_EQ(view->GetFrames(), records);
    // The unchanged address shows that the reel was not rebuilt; this shows that its flags were
    // not reset in place either.
    EXPECT_TRUE(view->AllRendered());
    settings.m_vectorExportType = CExportData::kTypeSWF;
    ASSERT_TRUE(Send(1135));
    EXPECT_FALSE(view->IsKlvtMode());
    EXPECT_TRUE(view->AllRendered());
}

// The size changes while another mode is shown, so the view has to find the difference when it is
// activated again.
TEST_F(PreviewViewTest, AChangedOutputSizeResetsTheMovieAtTheNextActivation) {
    CAppPreviewView* view = ShowPreview(3);
    int width = 0, height = 0;
    view->GetOutputSize(width, height);
    ASSERT_GT(width, 0);
    for (int i = 0; i < 3; ++i)
        view->GetFrames()[i].flags &= ~CPreviewFrame::kStale;
    frame->SetEditorMode(CAppDoc::kModeSceneViews, nullptr);
    guitest::PumpUntilIdle();
    // Leaving the view must not reset anything by itself, or the stale frames found at the end
    // would say nothing about the size.
    EXPECT_TRUE(view->AllRendered());
    SetOutputPixels(width / 2, height / 2);
    frame->SetEditorMode(CAppDoc::kModePreview, nullptr);
    guitest::PumpUntilIdle();
    int now = 0, nowHeight = 0;
    view->GetOutputSize(now, nowHeight);
    EXPECT_EQ(now, width / 2);
    EXPECT_FALSE(view->AllRendered());
    // The movie's rectangle is in twentieths of a pixel: an output 160 pixels wide gives an xmax
    // of 3200.
    EXPECT_EQ(view->GetMovie()->GetViewRect().xmax, width / 2 * 20);
}

// ---------------------------------------------------------------------------------------------
// Generation

TEST_F(PreviewViewTest, AVectorRunRendersEachListedFrameAfterItsReference) {
    CAppPreviewView* view = ShowPreview(10);
    ASSERT_EQ(view->GetFrameCount(), 10);
    doc->GetExportData().m_rasterOutput = 0;
    doc->GetExportData().m_vectorExportType = CExportData::kTypeSWF;
    view->UpdateKlvtMode();
    SelectOnly(view, {4});
    ASSERT_TRUE(Query(CPreviewAnimationToolbar::kPreviewSelectedId).enabled);
    ASSERT_TRUE(Send(CPreviewAnimationToolbar::kPreviewSelectedId));
    ASSERT_TRUE(WaitUntilIdle(view));
    // The list has one entry for each frame rendered in the run. A frame rendered alone has no
    // other frame to refer to and gets -1.
    EXPECT_EQ(view->GetReferenceFrames(), (std::vector<int32_t>{-1}));
    EXPECT_FALSE(view->GetFrames()[4].flags & CPreviewFrame::kStale);
    // A frame outside the selection is left as it was.
    EXPECT_TRUE(view->GetFrames()[7].flags & CPreviewFrame::kStale);

    SelectOnly(view, {4, 7, 9});
    ASSERT_TRUE(Send(CPreviewAnimationToolbar::kPreviewSelectedId));
    ASSERT_TRUE(WaitUntilIdle(view));
    // Frame 4 is not stale any more: only 7 and 9 are rendered, 7 after 9.
    EXPECT_EQ(view->GetReferenceFrames(), (std::vector<int32_t>{9, 7}));
    // Without this, frames 4, 7 and 9 would all count as rendered and the run would have nothing
    // to do.
    view->MarkAllStale();
    SelectOnly(view, {4, 7, 9});
    ASSERT_TRUE(Send(CPreviewAnimationToolbar::kPreviewSelectedId));
    ASSERT_TRUE(WaitUntilIdle(view));
    // The entries follow the order of the listed frames: the first one refers to its successor,
    // the later ones to their predecessor. For 4, 7, 9 that is 4 to 7, 7 to 4 and 9 to 7; for the
    // pair 7, 9 above it was 9 and 7.
    EXPECT_EQ(view->GetReferenceFrames(), (std::vector<int32_t>{7, 4, 7}));
    // The first listed frame is shown afterwards, and the interface is the user's again.
    EXPECT_EQ(view->GetCurrentFrame(), 4);
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabledTop(0));
    // A missing reel passes as well; what must not remain is a reel with its input locked.
    EXPECT_FALSE(view->GetReel() != nullptr && view->GetReel()->GetInputLock());
}

TEST_F(PreviewViewTest, ARasterRunReportsEachFrameAndPlacesItsPictureIntoTheMovie) {
    CAppPreviewView* view = ShowPreview(3);
    CExportData& settings = doc->GetExportData();
    settings.m_rasterOutput = 1;
    settings.m_rasterSampleLevel = 0;
    SetOutputPixels(80, 60);
    // The view takes over the raster mode and the new size here, before the run is started.
    view->ApplySettings();
    ASSERT_EQ(view->GetFrameCount(), 3);
    ASSERT_TRUE(Send(CPreviewAnimationToolbar::kPreviewId));
    ASSERT_TRUE(WaitUntilIdle(view));
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        KTString text;
        KTString format;
        format.LoadString(CAppPreviewView::kRasterFrameTextId);
        // The numbers shown are one-based: the first frame fills the format with 1, 1, 3 and the
        // last with 3, 3, 3.
        text.Format(format.GetString(), i + 1, i + 1, 3);
        expected.push_back(text.GetString());
    }
    // Comparing whole lists also catches a text that is missing, repeated or out of order.
    EXPECT_EQ(view->GetRasterTexts(), expected);
    EXPECT_TRUE(view->AllRendered());
    // Without sizes for ray-traced frames.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view->GetFrames()[i].size, 0);
        EXPECT_EQ(view->GetFrames()[i].reference, 0);
    }
    const KTMemoryDIB shown = view->CopyImage();
    ASSERT_EQ(shown.GetWidth(), 80);
    const KTMemoryDIB movie = MovieFrame(view, view->GetCurrentFrame());
    ASSERT_EQ(movie.GetWidth(), 80);
    // The picture in the view and the one drawn from the movie must agree. The sizes are asserted
    // first so that the pixel at 30, 40 lies inside both.
    EXPECT_EQ(shown.GetPixel(30, 40), movie.GetPixel(30, 40));
}

TEST_F(PreviewViewTest, CancelInTheProgressWindowKeepsTheFramesAlreadyRendered) {
    // Many frames at a large size and a higher sample level keep the run going long enough for the
    // cancel to arrive before its end.
    CAppPreviewView* view = ShowPreview(400);
    CExportData& settings = doc->GetExportData();
    settings.m_rasterOutput = 1;
    settings.m_rasterSampleLevel = 3;
    SetOutputPixels(640, 480);
    view->ApplySettings();
    ASSERT_EQ(view->GetFrameCount(), 400);
    ASSERT_TRUE(guitest::SendCommand(frame, CPreviewAnimationToolbar::kPreviewId));
    // Cancelling before a frame is finished would leave nothing to keep, so the test waits until
    // frame 0 has lost its stale flag.
    ASSERT_TRUE(guitest::WaitFor([&] { return !(view->GetFrames()[0].flags & CPreviewFrame::kStale); },
                                 "the first frame is rendered", std::chrono::seconds(60)));
    // The progress window's Cancel, bound to this run (the status bar that holds it is hidden here).
    CProgressTextWindow* progress = frame->GetStatusBarWindow()->GetProgressWindow();
    ASSERT_NE(progress, nullptr);
    ASSERT_NE(progress->GetCancelEvent(), nullptr);
    wxButton* cancel = progress->GetCancelButton();
    // A hidden button cannot be clicked with the mouse, so the click event is built here and given
    // straight to the button's handler.
    wxCommandEvent click(wxEVT_BUTTON, cancel->GetId());
    click.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(click);
    ASSERT_TRUE(WaitUntilIdle(view));
    int rendered = 0;
    for (int i = 0; i < 400; ++i)
        rendered += (view->GetFrames()[i].flags & CPreviewFrame::kStale) ? 0 : 1;
    // The run goes on between the first frame and the cancel, so the exact count depends on timing
    // and only its bounds can be checked.
    EXPECT_GE(rendered, 1);
    EXPECT_LT(rendered, 400);
    EXPECT_FALSE(view->GetFrames()[0].flags & CPreviewFrame::kStale);
}

TEST_F(PreviewViewTest, ACutShortKlvtWholeMovieRunLeavesEveryFrameStale) {
    CAppPreviewView* view = ShowPreview(3000);
    CExportData& settings = doc->GetExportData();
    settings.m_rasterOutput = 0;
    settings.m_vectorExportType = CExportData::kTypeKLVT;
    settings.m_klvtOption = 1;
    view->UpdateKlvtMode();
    ASSERT_TRUE(view->IsKlvtMode());
    ASSERT_TRUE(guitest::SendCommand(frame, CPreviewAnimationToolbar::kPreviewId));
    // Cancelling an idle view would also leave all frames stale, so the run must be under way for
    // the result to mean anything.
    ASSERT_TRUE(view->IsBusy());
    view->CancelRender();
    guitest::PumpUntilIdle();
    // Asserted before the loop, so a run that did finish ends the test here and not with 3000
    // separate failures.
    ASSERT_FALSE(view->AllRendered());
    // Unlike the ray-traced run, which keeps its finished frames, this one is all or nothing: a
    // partial result marks no frame as rendered.
    for (int i = 0; i < view->GetFrameCount(); ++i)
        EXPECT_TRUE(view->GetFrames()[i].flags & CPreviewFrame::kStale) << i;
}

TEST_F(PreviewViewTest, ClosingTheDocumentDuringAGenerationCancelsAndWaits) {
    CAppPreviewView* view = ShowPreview(60);
    doc->GetExportData().m_rasterOutput = 1;
    SetOutputPixels(320, 240);
    view->ApplySettings();
    ASSERT_TRUE(guitest::SendCommand(frame, CPreviewAnimationToolbar::kPreviewId));
    ASSERT_TRUE(view->IsBusy());
    // An unmodified document closes without asking whether to save it, a question that would hold
    // up the test.
    doc->Modify(false);
    app->GetDocManager()->CloseDocument(doc, true);
    // The document and its view are gone after closing, so the checks below go through the frame
    // alone.
    doc = nullptr;
    guitest::PumpUntilIdle();
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabledTop(0));
    EXPECT_FALSE(frame->IsProgressVisible());
}

} // namespace
