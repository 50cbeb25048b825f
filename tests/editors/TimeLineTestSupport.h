#pragma once
// The time line's tests: the started program with a scene document, the real animation tool bar made
// tall enough for a few rows, a cube whose first three key lists are shown with keys at known frames,
// a record of the time line's notifications, and the Part-free formulas of its geometry computed here.

#include "editors/CAnimationTimeLine.h"
#include "editors/CAnimationToolbar.h"
#include "foundation/UndoManager.h"
#include "geometry/CCubeObject.h"
#include "pages/KTControls.h"
#include "scene/CAnimationParameters.h"
#include "scene/KTKeyFrame.h"
#include "tests/app/AppObjectTestSupport.h"

#include <wx/aui/framemanager.h>
#include <wx/frame.h>

#include <cmath>
#include <string>
#include <vector>

namespace timelinetest {

struct Span {
    double start, end;
};

class TimeLineTest : public objecttest::ObjectTest {
protected:
    void SetUp() override {
        ObjectTest::SetUp();
        if (HasFatalFailure())
            return;
        doc = OpenScene(4);
        ASSERT_NE(doc, nullptr);
        bar = frame->GetAnimationToolbar();
        ASSERT_NE(bar, nullptr);
        timeLine = bar->GetTimeLine();
        ASSERT_NE(timeLine, nullptr);
        ASSERT_EQ(timeLine->GetDocument(), doc);
        // A taller bar, so that a few rows show.
        if (wxAuiPaneInfo* pane = bar->GetPane()) {
            pane->MinSize(wxSize(1500, 220)).BestSize(wxSize(1500, 220));
            bar->GetManager()->Update();
        }
        guitest::PumpUntilIdle();
        bar->Bind(KT_EVT_NOTIFY, &TimeLineTest::Record, this);
        cube = new CCubeObject;
        ASSERT_TRUE(doc->InsertNewObject(cube, true));
        guitest::PumpUntilIdle();
    }
    void TearDown() override {
        if (bar != nullptr)
            bar->Unbind(KT_EVT_NOTIFY, &TimeLineTest::Record, this);
        ObjectTest::TearDown();
    }
    void Record(wxCommandEvent& event) {
        if (event.GetId() == CAnimationTimeLine::kControlId)
            codes.push_back(event.GetInt());
        event.Skip();
    }
    int Count(int code) const { return int(std::count(codes.begin(), codes.end(), code)); }

    // The cube's first lists with the given keys (each list's first key is the one it has), shown.
    void ShowLists(const std::vector<std::vector<Span>>& rows) {
        CKeyFrameListArray all;
        cube->CollectKeyFrameLists(all);
        ASSERT_GE(all.GetSize(), int(rows.size()));
        CKeyFrameListArray shown;
        KTUndoSuppressor quiet;
        for (size_t r = 0; r < rows.size(); ++r) {
            CKeyFrameList* list = all.GetList(int(r));
            ASSERT_NE(list, nullptr);
            ASSERT_GE(list->GetKeyCount(), 1);
            while (list->GetKeyCount() > 1)
                list->RemoveAt(list->GetTailPosition());
            for (size_t k = 0; k < rows[r].size(); ++k) {
                const double at = std::isfinite(rows[r][k].start) ? rows[r][k].start : 1.0;
                KTKeyFrame* key = k == 0 ? list->GetFirstKey() : list->CreateKeyAt(list->GetFirstKey(), at);
                ASSERT_NE(key, nullptr);
                key->SetStartAndEnd(rows[r][k].start, rows[r][k].end);
            }
            shown.Add(list);
        }
        timeLine->SetKeyFrameLists(&shown, "Cube", cube);
        guitest::PumpUntilIdle();
    }
    // A time line of its own in a plain frame, bound to the document (its range starts at 200).
    CAnimationTimeLine* FreshTimeLine(const wxSize& size) {
        auto* host = new wxFrame(frame, wxID_ANY, "Time line", wxPoint(20, 20), size + wxSize(20, 20));
        auto* fresh = new CAnimationTimeLine;
        EXPECT_TRUE(fresh->Create(host, wxRect(wxPoint(0, 0), size), CAnimationTimeLine::kControlId, host));
        host->Show();
        guitest::WaitUntilShown(host);
        fresh->SetSize(size);
        fresh->SetDocument(doc);
        guitest::PumpUntilIdle();
        return fresh;
    }
    CKeyFrameList* List(int row) const { return timeLine->GetLists().GetList(row); }
    KTKeyFrame* Key(int row, int index) const { return List(row)->GetKey(index); }
    std::vector<Span> Times(int row) const {
        std::vector<Span> spans;
        for (int k = 0; k < List(row)->GetKeyCount(); ++k)
            spans.push_back({Key(row, k)->GetStartTime(), Key(row, k)->GetEndTime()});
        return spans;
    }
    void AnimateMode(bool on) {
        if (doc->IsAnimateMode() != on)
            Send(cmd::kAnimateToggle);
        guitest::PumpUntilIdle();
    }

    // The key rectangle by the formulas: L - s + trunc(start p + 0.005) ... L - s + trunc((end + 1) p + 0.005) - 1.
    TimeLineRect ExpectedKeyRect(const Span& span, int row) const {
        const int L = timeLine->GetRulerRect().left, s = timeLine->GetHScrollPos();
        const double p = timeLine->GetPixelsPerFrame();
        TimeLineRect r;
        r.left = L - s + int(std::trunc(span.start * p + 0.005));
        r.right = L - s + int(std::trunc((span.end + 1) * p + 0.005)) - 1;
        r.top = timeLine->GetRowsRect().top - timeLine->GetVScrollPos() + 15 * row;
        r.bottom = r.top + timeLine->GetStartGlyph().height;
        return r;
    }
    // The client x of a frame boundary.
    int FrameX(double frame) const {
        return timeLine->GetRulerRect().left - timeLine->GetHScrollPos() +
               int(std::trunc(frame * timeLine->GetPixelsPerFrame()));
    }
    // The middle of a key's rectangle, and its row's middle height.
    wxPoint KeyMiddle(int row, int index) const {
        TimeLineRect r;
        timeLine->GetKeyRect(Key(row, index), List(row), row, r);
        return wxPoint(r.left + (r.right - r.left) / 2, r.top + 7);
    }
    wxPoint KeyRightEdge(int row, int index) const {
        TimeLineRect r;
        timeLine->GetKeyRect(Key(row, index), List(row), row, r);
        return wxPoint(r.right - 1, r.top + 7);
    }
    wxPoint KeyLeftEdge(int row, int index) const {
        TimeLineRect r;
        timeLine->GetKeyRect(Key(row, index), List(row), row, r);
        return wxPoint(r.left + 1, r.top + 7);
    }
    // A press at from, moves by the steps (each relative to the previous point), a release.
    void Drag(wxPoint from, const std::vector<int>& steps) {
        guitest::MoveMouse(timeLine, from);
        guitest::MouseDown();
        for (int dx : steps) {
            from.x += dx;
            guitest::MoveMouse(timeLine, from);
        }
        guitest::MouseUp();
        guitest::PumpUntilIdle();
    }
    int UndoSteps() const { return doc->GetUndoStack().GetStepCount(); }
    // The name of the newest undo step.
    std::string NewestStepName() const {
        const KTUndoRecordList& stack = doc->GetUndoStack();
        for (KTPosition pos = stack.GetHeadPosition(); pos != nullptr;)
            if (KTUndoData* record = stack.GetNextRecord(pos); record != nullptr && record->IsStepMarker())
                return record->GetDescription().GetString();
        return std::string();
    }

    CAppDoc* doc = nullptr;
    CAnimationToolbar* bar = nullptr;
    CAnimationTimeLine* timeLine = nullptr;
    CCubeObject* cube = nullptr;
    std::vector<int> codes;
};

} // namespace timelinetest
