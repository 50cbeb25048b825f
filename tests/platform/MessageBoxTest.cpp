/*
 * Exercises the hooks through which message boxes, drags and beeps reach whoever answers them.
 * Each setter returns the handler it replaces, and the tests put that one back at the end, since a
 * handler stays in place after the test that set it. A box comes either in the plain form of text,
 * caption and style or as a request that can also name a template and a check box, and a handler
 * of either kind is asked for both forms.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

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
    // An empty handler takes the place of the current one, so the boxes below get their default
    // answers.
    const platform::MessageBoxHandler previous = platform::SetMessageBoxHandler({});
    for (const auto& c : cases)
        EXPECT_EQ(platform::ShowMessageBox("text", "caption", c.style), c.answer) << "style " << c.style;
    platform::SetMessageBoxHandler(previous);
}

TEST(MessageBox, DragsAnswerOnlyAllowedEffectsAndBeepsReachTheirHandler) {
    // The handler's answer counts only if it is among the allowed effects: a move where just a
    // copy is allowed comes back as none. In the last case nothing is allowed, so the result is
    // none whatever the handler would say.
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
    // The handler reads answer by reference, so the loop can change the reply before each drag
    // without setting a new handler.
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

TEST(MessageBox, TemplateBoxesReachPlainHandlersAsOkBoxesOfTheirIcon) {
    // 21 is listed apart from the named icon codes and is expected to arrive as a plain OK box,
    // just like no icon at all.
    const struct {
        unsigned iconCode;
        unsigned style;
    } cases[] = {
        {platform::kIconCodeNone, platform::kMessageOk},
        {platform::kIconCodeError, platform::kMessageIconError},
        {platform::kIconCodeQuestion, platform::kMessageIconQuestion},
        {platform::kIconCodeWarning, platform::kMessageIconWarning},
        {platform::kIconCodeInformation, platform::kMessageIconInformation},
        {21, platform::kMessageOk},
    };
    unsigned seen = 0xFFFF;
    const platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([&](const std::string&, const std::string&, unsigned style) {
            seen = style;
            return platform::kAnswerNo;
        });
    for (const auto& c : cases) {
        platform::MessageBoxRequest request{"text", "caption", c.iconCode, 9675, true};
        const platform::MessageBoxResult result = platform::ShowMessageBox(request);
        EXPECT_EQ(seen, c.style) << "icon code " << c.iconCode;
        EXPECT_EQ(result.answer, platform::kAnswerNo);
        // The request asks for a check box, but a plain handler returns just an answer number and
        // has no way to report a tick.
        EXPECT_FALSE(result.checked);
    }
    // A standard request reaches it with its style as it stands.
    platform::MessageBoxRequest standard{"text", "caption",
                                         platform::kMessageYesNo | platform::kMessageIconQuestion};
    EXPECT_EQ(platform::ShowMessageBox(standard).answer, platform::kAnswerNo);
    EXPECT_EQ(seen, unsigned(platform::kMessageYesNo | platform::kMessageIconQuestion));
    platform::SetMessageBoxHandler(previous);
}

TEST(MessageBox, RequestHandlersAnswerBothFormsAndSurviveAPlainSaveAndRestore) {
    std::vector<platform::MessageBoxRequest> requests;
    const platform::MessageBoxRequestHandler previous =
        platform::SetMessageBoxRequestHandler([&](const platform::MessageBoxRequest& request) {
            requests.push_back(request);
            // Gives 7 for a template box and 6 for a plain one, so the answer alone tells which
            // form arrived. The tick echoes whether a check box was asked for.
            return platform::MessageBoxResult{request.templateId != 0 ? 7 : 6, request.showCheckBox};
        });
    EXPECT_EQ(platform::ShowMessageBox("plain", "caption", platform::kMessageYesNo), 6);
    platform::MessageBoxRequest box{"text", "caption", platform::kIconCodeWarning, 9675, true};
    platform::MessageBoxResult result = platform::ShowMessageBox(box);
    EXPECT_EQ(result.answer, 7);
    EXPECT_TRUE(result.checked);
    ASSERT_EQ(requests.size(), 2u);
    // A plain call arrives as a request with template 0. The template box below keeps its icon
    // code in style, without the change to a message style that plain handlers get.
    EXPECT_EQ(requests[0].templateId, 0);
    EXPECT_EQ(requests[0].style, unsigned(platform::kMessageYesNo));
    EXPECT_EQ(requests[1].templateId, 9675);
    EXPECT_EQ(requests[1].style, unsigned(platform::kIconCodeWarning));

    // Code that saves the handler in the plain form and puts it back keeps the template answers.
    const platform::MessageBoxHandler kept =
        platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return 1; });
    // The plain handler now answers template boxes too; its 1 shows that the request handler is no
    // longer asked.
    EXPECT_EQ(platform::ShowMessageBox(box).answer, 1);
    platform::SetMessageBoxHandler(kept);
    // The 7 with a tick can come only from the request handler, so kept carried it whole, although
    // its type is that of the plain form.
    result = platform::ShowMessageBox(box);
    EXPECT_EQ(result.answer, 7);
    EXPECT_TRUE(result.checked);

    // Without a handler a template box gives OK, unticked.
    platform::SetMessageBoxRequestHandler({});
    result = platform::ShowMessageBox(box);
    EXPECT_EQ(result.answer, platform::kAnswerOk);
    EXPECT_FALSE(result.checked);
    platform::SetMessageBoxRequestHandler(previous);
}
