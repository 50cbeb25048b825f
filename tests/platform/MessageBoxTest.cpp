#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <iterator>

// Without a handler nobody answers: a box gives the answer that lets the program go on.
TEST(MessageBox, UnansweredBoxesGiveOkOrYes) {
    const struct {
        unsigned style;
        int answer;
    } cases[] = {
        {platform::kMessageOk | platform::kMessageIconError, platform::kAnswerOk},
        {platform::kMessageOkCancel | platform::kMessageIconWarning, platform::kAnswerOk},
        {platform::kMessageYesNo | platform::kMessageIconQuestion, platform::kAnswerYes},
        {platform::kMessageYesNoCancel | platform::kMessageIconInformation, platform::kAnswerYes},
    };
    const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler({});
    for (const auto& c : cases)
        EXPECT_EQ(platform::ShowMessageBox("text", "caption", c.style), c.answer) << "style " << c.style;
    platform::SetMessageBoxHandler(previous);
}

TEST(MessageBox, DragsAnswerOnlyAllowedEffectsAndBeepsReachTheirHandler) {
    const struct {
        unsigned allowed;
        unsigned handlerAnswer;
        unsigned answer;
    } cases[] = {
        {platform::kDragCopy | platform::kDragMove, platform::kDragMove, platform::kDragMove},
        {platform::kDragCopy, platform::kDragMove, platform::kDragNone},
        {platform::kDragLink, platform::kDragLink, platform::kDragLink},
        {platform::kDragNone, platform::kDragCopy, platform::kDragNone},
    };
    int calls = 0;
    unsigned answer = 0;
    const platform::DragHandler previous = platform::SetDragHandler([&](unsigned, void*, void*) {
        ++calls;
        return answer;
    });
    for (const auto& c : cases) {
        answer = c.handlerAnswer;
        EXPECT_EQ(platform::StartDrag(c.allowed, nullptr), c.answer) << "allowed " << c.allowed;
    }
    // A drag that allows nothing never starts.
    EXPECT_EQ(calls, int(std::size(cases)) - 1);
    platform::SetDragHandler({});
    EXPECT_EQ(platform::StartDrag(platform::kDragCopy, nullptr), platform::kDragNone);
    platform::SetDragHandler(previous);

    int beeps = 0;
    platform::Beep(); // without a handler: nothing
    const platform::BeepHandler previousBeep = platform::SetBeepHandler([&] { ++beeps; });
    platform::Beep();
    EXPECT_EQ(beeps, 1);
    platform::SetBeepHandler(previousBeep);
}
