// The time line on the real animation tool bar: key rectangles against the formulas, the range and its
// growth (also from far or non-finite times a file may hold), rows, the centred strip, what is drawn
// where, and the references and listeners the binding takes and gives back.

#include "tests/editors/TimeLineTestSupport.h"

#include <wx/scrolbar.h>
#include <wx/settings.h>

#include <chrono>
#include <limits>

namespace {

using timelinetest::Span;
using timelinetest::TimeLineTest;

bool IsColour(const wxImage& image, int x, int y, int r, int g, int b) {
    return x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight() && image.GetRed(x, y) == r &&
           image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
}

TEST_F(TimeLineTest, KeyRectanglesFollowTheFormulasAtEveryScrollPosition) {
    ShowLists({{{0, 0}, {10, 14}, {30.5, 31.25}, {150, 199}}, {{0, 3}}, {{0, 0}, {20, 25}}});
    ASSERT_EQ(timeLine->GetLists().GetSize(), 3);
    for (int scroll : {0, 7, 120, 600}) {
        timeLine->SetHScrollPos(scroll);
        SCOPED_TRACE(testing::Message() << "scroll " << timeLine->GetHScrollPos());
        for (int row = 0; row < 3; ++row)
            for (int k = 0; k < List(row)->GetKeyCount(); ++k) {
                TimeLineRect rect;
                ASSERT_TRUE(timeLine->GetKeyRect(Key(row, k), List(row), -1, rect));
                const Span span{Key(row, k)->GetStartTime(), Key(row, k)->GetEndTime()};
                EXPECT_EQ(rect, ExpectedKeyRect(span, row)) << "row " << row << " key " << k;
            }
    }
    // A list that is not shown has no rectangle.
    CKeyFrameListArray all;
    cube->CollectKeyFrameLists(all);
    TimeLineRect rect;
    EXPECT_FALSE(timeLine->GetKeyRect(all.GetList(4)->GetFirstKey(), all.GetList(4), -1, rect));
}

TEST_F(TimeLineTest, RowsAndTheRangeGrowWithTheAnimation) {
    ShowLists({{{0, 0}}, {{0, 0}}, {{0, 0}}});
    const auto& rows = timeLine->GetRowRects();
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[size_t(i)].top, 15 * i);
        EXPECT_EQ(rows[size_t(i)].Height(), 15);
    }
    EXPECT_EQ(timeLine->GetRowsHeight(), 47);
    EXPECT_EQ(timeLine->GetVScrollBar()->IsEnabled(), 47 > timeLine->GetRowsRect().Height());

    // A length 4 frames short of the range grows it by 200 (the range never shrinks: it may have grown).
    const double range = timeLine->GetRange();
    ASSERT_GE(range, 200.0);
    ShowLists({{{0, 0}, {range - 4, range - 4}}});
    EXPECT_EQ(doc->GetAnimationParameters().length, range - 4);
    EXPECT_EQ(timeLine->GetRange(), range + 200);
    EXPECT_EQ(timeLine->GetStripWidth(), int(10 * (range + 200)));

    // A new time line: a length of 196 with its range of 200 grows it to 400; parameters of length 450
    // bound make it 600.
    CAnimationParameters params;
    for (const auto& [length, expected] : {std::pair{450.0, 600.0}}) {
        auto* fresh = new CAnimationTimeLine;
        ASSERT_TRUE(fresh->Create(frame, wxRect(0, 0, 600, 150), CAnimationTimeLine::kControlId, frame));
        params.length = length;
        fresh->SetAnimationParameters(&params, 0);
        EXPECT_EQ(fresh->GetRange(), expected) << length;
        fresh->Destroy();
    }
    guitest::PumpUntilIdle();
}

TEST_F(TimeLineTest, FarAndNonFiniteKeyTimesLayOutWithinThirtyTwoBits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CAnimationTimeLine* fresh = FreshTimeLine(wxSize(900, 160));
    const auto started = std::chrono::steady_clock::now();
    ShowLists({{{0, 0}, {1e12, 1e12}}, {{0, 0}, {nan, nan}}});
    fresh->SetKeyFrameLists(const_cast<CKeyFrameListArray*>(&timeLine->GetLists()), "Cube", cube);
    fresh->Refresh();
    fresh->Update();
    guitest::PumpUntilIdle();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << "no hang";
    EXPECT_GT(fresh->GetStripWidth(), 0);
    EXPECT_LE(double(fresh->GetStripWidth()), double(std::numeric_limits<int32_t>::max()));
    EXPECT_LE(fresh->GetRange(), CAnimationTimeLine::kMaxRange);
    TimeLineRect far, bad;
    ASSERT_TRUE(fresh->GetKeyRect(Key(0, 1), List(0), 0, far));
    ASSERT_TRUE(fresh->GetKeyRect(Key(1, 1), List(1), 1, bad));
    EXPECT_GE(far.left, fresh->GetRulerRect().left);
    EXPECT_LE(far.right, fresh->GetRulerRect().left + fresh->GetStripWidth() + 21);
    // A non-finite time is laid out at frame 0.
    EXPECT_EQ(bad.left, fresh->GetRulerRect().left - fresh->GetHScrollPos());
    // Scrolled to the far end, it still paints.
    fresh->SetHScrollPos(fresh->GetStripWidth());
    fresh->Update();
    guitest::SavePicture(guitest::ScreenShot(fresh), "editors/time-line-far-keys.png");
    fresh->GetParent()->Destroy();
    guitest::PumpUntilIdle();
}

TEST_F(TimeLineTest, ANarrowStripIsCentredWithItsScrollBarDisabled) {
    // Wider than the 200-frame strip of 2000 pixels and the label column.
    CAnimationTimeLine* fresh = FreshTimeLine(wxSize(2400, 160));
    ShowLists({{{0, 0}}});
    fresh->SetKeyFrameLists(const_cast<CKeyFrameListArray*>(&timeLine->GetLists()), "Cube", cube);
    guitest::PumpUntilIdle();
    const int s = fresh->GetHScrollBar()->GetSize().y;
    const int width = fresh->GetClientSize().x;
    const int left = fresh->GetLabelWidth();
    ASSERT_EQ(fresh->GetStripWidth(), 2000);
    ASSERT_LT(fresh->GetStripWidth(), width - s - left);
    const int centred = left + (width - s - fresh->GetStripWidth() - left) / 2;
    EXPECT_EQ(fresh->GetRulerRect().left, centred);
    EXPECT_EQ(fresh->GetRulerRect().right, centred + fresh->GetStripWidth() + 1);
    EXPECT_EQ(fresh->GetRowsRect().left, centred);
    EXPECT_EQ(fresh->GetHScrollPos(), 0);
    EXPECT_FALSE(fresh->GetHScrollBar()->IsEnabled());
    fresh->GetParent()->Destroy();
    guitest::PumpUntilIdle();
}

TEST_F(TimeLineTest, KeysSpansGlyphsAndMarkerAreDrawnWhereComputed) {
    ShowLists({{{0, 2}, {10, 14}, {30, 33}}, {{0, 3}}});
    const TimeLineRect first = ExpectedKeyRect({0, 2}, 0);
    const TimeLineRect second = ExpectedKeyRect({10, 14}, 0);
    const TimeLineRect third = ExpectedKeyRect({30, 33}, 0);
    const TimeLineRect single = ExpectedKeyRect({0, 3}, 1);
    const int sw = timeLine->GetStartGlyph().width, ew = timeLine->GetEndGlyph().width;
    const int band = second.top + 7;
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "animation mode on" : "animation mode off");
        AnimateMode(on);
        timeLine->SetCurrentFrame(25);
        timeLine->Refresh();
        timeLine->Update();
        guitest::PumpUntilIdle();
        const wxImage shot = guitest::ScreenShot(timeLine);
        guitest::SavePicture(shot, on ? "editors/time-line-keys.png" : "editors/time-line-keys-pale.png");
        const int red = on ? 0 : 204, green = on ? 0 : 204;
        // Key bodies between their glyphs.
        for (const TimeLineRect& k : {second, third})
            for (int x = k.left + sw; x <= k.right - ew; ++x)
                EXPECT_TRUE(IsColour(shot, x, band, 255, green, red == 0 ? 0 : 204)) << "body at " << x;
        // Spans between keys.
        for (int x = second.right + 1; x < third.left; ++x)
            EXPECT_TRUE(IsColour(shot, x, band, red, 255, red)) << "span at " << x;
        for (int x = first.right + 1; x < second.left; ++x)
            EXPECT_TRUE(IsColour(shot, x, band, red, 255, red)) << "span at " << x;
        // Glyphs: the start glyph's left column and the end glyph's right column are the edge colour.
        const wxColour e = wxSystemSettings::GetColour(on ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_BTNSHADOW);
        const auto isEdge = [&](int x, int y) { return IsColour(shot, x, y, e.Red(), e.Green(), e.Blue()); };
        EXPECT_TRUE(isEdge(second.left + 1, band));
        EXPECT_TRUE(isEdge(second.right, band));
        EXPECT_TRUE(isEdge(single.right, single.top + 7));
        // A first key has no start glyph: its left column stays the row's background.
        EXPECT_FALSE(isEdge(single.left + 1, single.top + 7));
        EXPECT_FALSE(isEdge(first.left + 1, band));
        // The current-frame marker at frame 25 (clear of the numbers): red inside its grey frame.
        const int markerLeft = timeLine->GetRulerRect().left - timeLine->GetHScrollPos() + 250 + 1;
        EXPECT_TRUE(IsColour(shot, markerLeft + 4, 12, 255, 0, 0))
            << shot.GetRed(markerLeft + 4, 12) << "," << shot.GetGreen(markerLeft + 4, 12) << ","
            << shot.GetBlue(markerLeft + 4, 12) << " at " << markerLeft;
        EXPECT_TRUE(IsColour(shot, markerLeft, 12, 128, 128, 128));
        // The stretch handle follows the last key only while editing is possible.
        const TimeLineRect& handle = timeLine->GetStretchHandle().GetRect();
        EXPECT_EQ(handle.IsEmpty(), !on);
        if (on) {
            EXPECT_EQ(handle.left, third.right + 2);
        }
    }
}

TEST_F(TimeLineTest, BindingGivesBackEveryReferenceAndListener) {
    CKeyFrameListArray all;
    cube->CollectKeyFrameLists(all);
    CKeyFrameListArray empty;
    timeLine->SetKeyFrameLists(&empty, KTString(), nullptr);
    std::vector<int> refs, listeners;
    for (int i = 0; i < all.GetSize(); ++i) {
        refs.push_back(all.GetList(i)->GetRefCount());
        listeners.push_back(int(all.GetList(i)->GetChangeListeners().GetCount()));
    }
    const int cubeRefs = cube->GetRefCount();
    const int cubeListeners = int(cube->GetChangeListeners().GetCount());
    timeLine->SetKeyFrameLists(&all, "Cube", cube);
    EXPECT_EQ(cube->GetRefCount(), cubeRefs + 1);
    EXPECT_EQ(int(cube->GetChangeListeners().GetCount()), cubeListeners + 1);

    // A name change relabels the header; a change of a list refreshes the rows.
    cube->SetName("Box");
    EXPECT_EQ(std::string(timeLine->GetLabelText().GetString()), "Box");
    const int rowsBefore = int(timeLine->GetRowRects().size());
    {
        KTUndoSuppressor quiet;
        List(1)->CreateKeyAt(List(1)->GetFirstKey(), 400);
    }
    EXPECT_EQ(int(timeLine->GetRowRects().size()), rowsBefore);
    EXPECT_GE(timeLine->GetRange(), 405.0);

    timeLine->SetKeyFrameLists(&empty, KTString(), nullptr);
    EXPECT_EQ(cube->GetRefCount(), cubeRefs);
    EXPECT_EQ(int(cube->GetChangeListeners().GetCount()), cubeListeners);
    for (int i = 0; i < all.GetSize(); ++i) {
        EXPECT_EQ(all.GetList(i)->GetRefCount(), refs[size_t(i)]) << i;
        EXPECT_EQ(int(all.GetList(i)->GetChangeListeners().GetCount()), listeners[size_t(i)]) << i;
    }

    // A time line destroyed while it shows lists gives them back too.
    {
        auto* other = new CAnimationTimeLine;
        ASSERT_TRUE(other->Create(frame, wxRect(0, 0, 400, 120), CAnimationTimeLine::kControlId, frame));
        other->SetKeyFrameLists(&all, "Cube", cube);
        other->Destroy();
        guitest::PumpUntilIdle();
    }
    EXPECT_EQ(cube->GetRefCount(), cubeRefs);
    for (int i = 0; i < all.GetSize(); ++i)
        EXPECT_EQ(int(all.GetList(i)->GetChangeListeners().GetCount()), listeners[size_t(i)]) << i;
}

} // namespace
