/*
 * Answers modal dialogs, message boxes, prompts, drags and pop-up menus from queues a test fills
 * beforehand. InstallScriptHandlers lays down handlers that fail the test on unexpected requests,
 * and a modal hook; a script then takes over for its lifetime, records what was asked and hands
 * out answers in order. Message boxes arrive through the platform handler or as dialogs caught by
 * the hook, and both ways lead to the living MessageBoxScript. Script destructors fail the test
 * for unused answers and restore what was there before, so scripts must be destroyed in reverse
 * order of creation.
 */
#include "tests/support/gui/Scripts.h"

#include "pages/KTMessageBox.h"
#include "tests/support/gui/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <utility>

namespace guitest {

namespace {

// The innermost living script of each kind, or null. The constructors save the outer one and the
// destructors put it back; the modal hook finds the scripts through these.
MessageBoxScript* g_boxScript = nullptr;
ModalDialogScript* g_modalScript = nullptr;

std::string Hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The answer of a box closed from its frame: it never agrees to anything.
int ClosedAnswer(unsigned style) {
    // The mask drops the icon bits. Styles with a Cancel button fall to the default, so
    // Yes/No/Cancel gives Cancel, while plain Yes/No gives No.
    switch (style & platform::kMessageButtonMask) {
    case platform::kMessageOk:
        return platform::kAnswerOk;
    case platform::kMessageYesNo:
        return platform::kAnswerNo;
    default:
        return platform::kAnswerCancel;
    }
}

int UnexpectedBox(const std::string& text, const std::string& caption, unsigned style) {
    ADD_FAILURE() << "unexpected message box \"" << text << "\" (caption \"" << caption << "\", style "
                  << Hex(style) << ")";
    return ClosedAnswer(style);
}

platform::MessageBoxResult UnexpectedRequest(const platform::MessageBoxRequest& request) {
    // Template 0 is an ordinary box described by its style bits; with another template the style
    // field holds an icon code.
    if (request.templateId == 0)
        return {UnexpectedBox(request.text, request.caption, request.style), false};
    ADD_FAILURE() << "unexpected message box \"" << request.text << "\" (caption \"" << request.caption
                  << "\", layout " << request.templateId << ", icon code " << request.style << ")";
    // Closed with Escape.
    return {platform::kAnswerCancel, false};
}

// Puts the dialog into the form the platform handler uses, so that Answer can check both alike;
// the icon code travels in style.
platform::MessageBoxRequest RequestOf(const KTMessageBox& box) {
    platform::MessageBoxRequest request;
    request.text = box.text.GetString();
    request.caption = box.caption.GetString();
    request.style = box.iconCode;
    request.templateId = box.GetTemplateId();
    request.showCheckBox = box.showCheckBox;
    request.parent = box.GetParent();
    return request;
}

// Turns the toolkit's flags into the program's style bits, which the scripts compare. A dialog
// with wxYES_NO, wxCANCEL and wxICON_WARNING gives kMessageYesNoCancel | kMessageIconWarning; one
// without these button flags counts as an OK box.
unsigned BoxStyle(const wxMessageDialogBase& dialog) {
    const long style = dialog.GetMessageDialogStyle();
    unsigned box = platform::kMessageOk;
    if (style & wxYES_NO)
        box = (style & wxCANCEL) ? platform::kMessageYesNoCancel : platform::kMessageYesNo;
    else if (style & wxCANCEL)
        box = platform::kMessageOkCancel;
    if (style & wxICON_ERROR)
        box |= platform::kMessageIconError;
    else if (style & wxICON_QUESTION)
        box |= platform::kMessageIconQuestion;
    else if (style & wxICON_WARNING)
        box |= platform::kMessageIconWarning;
    else if (style & wxICON_INFORMATION)
        box |= platform::kMessageIconInformation;
    return box;
}

int DialogAnswer(int answer) {
    switch (answer) {
    case platform::kAnswerCancel:
        return wxID_CANCEL;
    case platform::kAnswerYes:
        return wxID_YES;
    case platform::kAnswerNo:
        return wxID_NO;
    default:
        return wxID_OK;
    }
}

// Catches every modal dialog: message boxes go to the box script, other dialogs to the modal
// script; what nobody expects fails the test and is never shown.
class ScriptedModalHook : public wxModalDialogHook {
public:
    // Called by ShowModal before the dialog appears. wxID_NONE lets it appear; another value
    // becomes ShowModal's result and the dialog is never shown.
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
            const std::string text = box->GetMessage().utf8_string();
            const std::string caption = box->GetCaption().utf8_string();
            const unsigned style = BoxStyle(*box);
            return DialogAnswer(g_boxScript ? g_boxScript->Answer(text, caption, style)
                                            : UnexpectedBox(text, caption, style));
        }
        // A KTMessageBox is answered as a message box unless the modal script is expecting a
        // dialog; then that script drives the real box on screen.
        if (auto* box = dynamic_cast<KTMessageBox*>(dialog);
            box != nullptr && !(g_modalScript != nullptr && g_modalScript->Expecting())) {
            const platform::MessageBoxRequest request = RequestOf(*box);
            const platform::MessageBoxResult result =
                g_boxScript ? g_boxScript->Answer(request) : UnexpectedRequest(request);
            box->checked = result.checked;
            return result.answer;
        }
        ModalDialogScript::Steps steps;
        int answer = wxID_CANCEL;
        if (!g_modalScript || !g_modalScript->Take(dialog, &steps, &answer)) {
            ADD_FAILURE() << "unexpected modal dialog \"" << dialog->GetTitle().utf8_string() << "\"";
            return wxID_CANCEL;
        }
        // Runs inside the dialog's modal loop; dropped with the dialog if it goes first.
        dialog->CallAfter([dialog, steps, answer] {
            // The modal loop can run this before the window is up, so the steps wait for it.
            WaitUntilShown(dialog);
            steps(*dialog);
            // The steps may have closed the dialog themselves, and EndModal is only for a dialog
            // still in its modal loop.
            if (dialog->IsModal())
                dialog->EndModal(answer);
        });
        return wxID_NONE;
    }
};

ScriptedModalHook* g_hook = nullptr;

} // namespace

MessageBoxScript::MessageBoxScript() : m_outer(g_boxScript) {
    g_boxScript = this;
    m_previous = platform::SetMessageBoxRequestHandler(
        [this](const platform::MessageBoxRequest& request) { return Answer(request); });
}

MessageBoxScript::~MessageBoxScript() {
    for (const Expected& expected : m_expected)
        ADD_FAILURE() << "expected message box \"" << expected.text << "\" was never shown";
    platform::SetMessageBoxRequestHandler(std::move(m_previous));
    g_boxScript = m_outer;
}

MessageBoxScript& MessageBoxScript::Expect(std::string text, unsigned style, int answer) {
    m_expected.push_back({std::move(text), false, style, answer});
    return *this;
}

MessageBoxScript& MessageBoxScript::ExpectContaining(std::string part, unsigned style, int answer) {
    m_expected.push_back({std::move(part), true, style, answer});
    return *this;
}

MessageBoxScript& MessageBoxScript::ExpectTemplate(int templateId, std::string text, unsigned iconCode,
                                                   bool showCheckBox, int answer, bool checked) {
    m_expected.push_back({std::move(text), false, iconCode, answer, templateId, showCheckBox, checked});
    return *this;
}

int MessageBoxScript::Answer(const std::string& text, const std::string& caption, unsigned style) {
    platform::MessageBoxRequest request;
    request.text = text;
    request.caption = caption;
    request.style = style;
    return Answer(request).answer;
}

platform::MessageBoxResult MessageBoxScript::Answer(const platform::MessageBoxRequest& request) {
    const std::string& text = request.text;
    // Recorded before the checks, so an unexpected box also appears in the list.
    m_shown.push_back({text, request.caption, request.style, request.templateId, request.showCheckBox});
    if (m_expected.empty())
        return UnexpectedRequest(request);
    // A copy, since pop_front destroys the queue's entry. The entry is used up even when the
    // checks below fail, and its answer is still given, so one wrong box does not shift the later
    // ones.
    const Expected expected = m_expected.front();
    m_expected.pop_front();
    if (expected.partial)
        EXPECT_NE(text.find(expected.text), std::string::npos)
            << "message box \"" << text << "\" where one holding \"" << expected.text << "\" was expected";
    else
        EXPECT_EQ(text, expected.text) << "message box of another text than expected";
    EXPECT_EQ(request.templateId, expected.templateId) << "layout of message box \"" << text << "\"";
    if (request.templateId != 0) {
        EXPECT_EQ(request.style, expected.style) << "icon code of message box \"" << text << "\"";
        EXPECT_EQ(request.showCheckBox, expected.showCheckBox)
            << "check box of message box \"" << text << "\"";
        // A hidden check box cannot be ticked.
        return {expected.answer, expected.checked && request.showCheckBox};
    }
    // Compared as hex text so that a failure prints 0x24 rather than 36.
    EXPECT_EQ(Hex(request.style), Hex(expected.style)) << "style of message box \"" << text << "\"";
    return {expected.answer, false};
}

BeepCounter::BeepCounter() {
    m_previous = platform::SetBeepHandler([this] { ++m_count; });
}

BeepCounter::~BeepCounter() {
    platform::SetBeepHandler(std::move(m_previous));
}

PromptScript::PromptScript() {
    m_previousFile = SetFilePromptHandler([this](const FilePromptRequest& request) {
        m_fileRequests.push_back(request);
        if (m_fileAnswers.empty()) {
            ADD_FAILURE() << "unexpected file prompt \"" << request.title << "\"";
            return PromptAnswer{};
        }
        PromptAnswer answer = std::move(m_fileAnswers.front());
        m_fileAnswers.pop_front();
        // The two queues run in step: each AnswerFile or CancelFile adds one entry to both, so
        // this front belongs to the answer just taken.
        const FilterChange change = std::move(m_filterChanges.front());
        m_filterChanges.pop_front();
        // Plays the user switching the filter with a name already typed. An empty reply keeps that
        // name: with a.x typed, a reply of a.y records a.y, and an empty one records a.x.
        if (change.pending) {
            std::string name = change.typedName;
            if (request.onFilterChange)
                if (std::string replaced = request.onFilterChange(change.filterIndex, name); !replaced.empty())
                    name = std::move(replaced);
            m_filterChangeNames.push_back(std::move(name));
        }
        if (answer.paths.size() > 1 && !request.multiple)
            ADD_FAILURE() << "file prompt \"" << request.title << "\" takes one file, the script chose "
                          << answer.paths.size();
        return answer;
    });
    m_previousFolder = SetFolderPromptHandler([this](const FolderPromptRequest& request) {
        m_folderRequests.push_back(request);
        if (m_folderAnswers.empty()) {
            ADD_FAILURE() << "unexpected folder prompt \"" << request.title << "\"";
            return PromptAnswer{};
        }
        PromptAnswer answer = std::move(m_folderAnswers.front());
        m_folderAnswers.pop_front();
        return answer;
    });
}

PromptScript::~PromptScript() {
    if (!m_fileAnswers.empty())
        ADD_FAILURE() << m_fileAnswers.size() << " scripted file prompt(s) never asked";
    if (!m_folderAnswers.empty())
        ADD_FAILURE() << m_folderAnswers.size() << " scripted folder prompt(s) never asked";
    SetFilePromptHandler(std::move(m_previousFile));
    SetFolderPromptHandler(std::move(m_previousFolder));
}

PromptScript& PromptScript::AnswerFile(std::vector<std::string> paths, int filterIndex) {
    PromptAnswer answer;
    // No paths means the prompt was cancelled, though the filter index is still passed on.
    answer.ok = !paths.empty();
    answer.paths = std::move(paths);
    answer.filterIndex = filterIndex;
    m_fileAnswers.push_back(std::move(answer));
    m_filterChanges.emplace_back();
    return *this;
}

PromptScript& PromptScript::CancelFile() {
    m_fileAnswers.emplace_back();
    m_filterChanges.emplace_back();
    return *this;
}

PromptScript& PromptScript::AnswerFileAfterFilterChange(std::vector<std::string> paths, int filterIndex,
                                                        std::string typedName) {
    // AnswerFile has just added a blank change, which is replaced here. The same filter index
    // serves the change and the final answer.
    AnswerFile(std::move(paths), filterIndex);
    m_filterChanges.back() = {true, filterIndex, std::move(typedName)};
    return *this;
}

PromptScript& PromptScript::AnswerFolder(std::string path) {
    PromptAnswer answer;
    // Accepted even when the path is empty, unlike AnswerFile without paths.
    answer.ok = true;
    answer.paths.push_back(std::move(path));
    m_folderAnswers.push_back(std::move(answer));
    return *this;
}

PromptScript& PromptScript::CancelFolder() {
    m_folderAnswers.emplace_back();
    return *this;
}

DragScript::DragScript() {
    // The queued effect is returned at once as the result of the drag. With an empty queue the
    // test fails and the drag ends with kDragNone.
    m_previous =
        platform::SetDragHandler([this](unsigned allowedEffects, void* dataObject, void* sourceWindow) {
            m_started.push_back({allowedEffects, dataObject, sourceWindow});
            if (m_effects.empty()) {
                ADD_FAILURE() << "unexpected drag (allowed effects " << Hex(allowedEffects) << ")";
                return unsigned(platform::kDragNone);
            }
            const unsigned effect = m_effects.front();
            m_effects.pop_front();
            return effect;
        });
}

DragScript::~DragScript() {
    if (!m_effects.empty())
        ADD_FAILURE() << m_effects.size() << " scripted drag(s) never started";
    platform::SetDragHandler(std::move(m_previous));
}

DragScript& DragScript::Expect(unsigned effect) {
    m_effects.push_back(effect);
    return *this;
}

ModalDialogScript::ModalDialogScript() : m_outer(g_modalScript) {
    // Installs no handler of its own; the hook finds the script here, so InstallScriptHandlers
    // must have run for it to work.
    g_modalScript = this;
}

ModalDialogScript::~ModalDialogScript() {
    if (!m_expected.empty())
        ADD_FAILURE() << m_expected.size() << " scripted modal dialog(s) never shown";
    g_modalScript = m_outer;
}

ModalDialogScript& ModalDialogScript::Expect(Steps steps, int answer) {
    m_expected.push_back({std::move(steps), answer});
    return *this;
}

bool ModalDialogScript::Take(wxDialog* dialog, Steps* steps, int* answer) {
    // The title is recorded even when nothing is expected; then steps and answer stay untouched
    // and the hook fails the test.
    m_shown.push_back(dialog->GetTitle().utf8_string());
    if (m_expected.empty())
        return false;
    *steps = std::move(m_expected.front().steps);
    *answer = m_expected.front().answer;
    m_expected.pop_front();
    return true;
}

void InstallScriptHandlers() {
    // Must run before the first script is made: a script saves the handler it finds, and one made
    // earlier would lose its own here.
    platform::SetMessageBoxRequestHandler(UnexpectedRequest);
    SetFilePromptHandler([](const FilePromptRequest& request) {
        ADD_FAILURE() << "unexpected file prompt \"" << request.title << "\"";
        return PromptAnswer{};
    });
    SetFolderPromptHandler([](const FolderPromptRequest& request) {
        ADD_FAILURE() << "unexpected folder prompt \"" << request.title << "\"";
        return PromptAnswer{};
    });
    platform::SetDragHandler([](unsigned allowedEffects, void*, void*) {
        ADD_FAILURE() << "unexpected drag (allowed effects " << Hex(allowedEffects) << ")";
        return unsigned(platform::kDragNone);
    });
    // A second hook would also see each dialog the first lets through and take another script
    // entry for it.
    if (!g_hook) {
        g_hook = new ScriptedModalHook;
        g_hook->Register();
    }
}

// Scripts must be gone first: one destroyed later would put back the handler it saved. The null
// hook lets a later InstallScriptHandlers register a new one.
void RemoveScriptHandlers() {
    delete g_hook; // unregisters
    g_hook = nullptr;
    platform::SetMessageBoxHandler({});
    SetFilePromptHandler({});
    SetFolderPromptHandler({});
    platform::SetDragHandler({});
    platform::SetBeepHandler({});
}

} // namespace guitest

namespace guitest {

PopupMenuScript::PopupMenuScript() {
    m_previous = SetPopupMenuHandler([this](const PopupMenuRequest& request) {
        std::vector<Item> items;
        for (const wxMenuItem* item : request.menu->GetMenuItems()) {
            // A separator is recorded as a blank item, so positions in the list match those in the
            // menu. A submenu counts as one item and is not descended into.
            Item seen;
            if (!item->IsSeparator()) {
                seen.id = item->GetId();
                seen.text = item->GetItemLabelText().utf8_string();
                seen.checked = item->IsCheckable() && item->IsChecked();
                seen.enabled = item->IsEnabled();
            }
            items.push_back(seen);
        }
        m_shown.push_back(items);
        m_places.push_back({request.window, request.x, request.y});
        if (m_answers.empty()) {
            ADD_FAILURE() << "unexpected pop-up menu of " << items.size() << " items";
            return 0;
        }
        // Taken off the queue before it is called, so a choice that adds answers or opens another
        // menu finds the queue in order.
        const auto choose = std::move(m_answers.front());
        m_answers.pop_front();
        return choose(items);
    });
}

PopupMenuScript::~PopupMenuScript() {
    if (!m_answers.empty())
        ADD_FAILURE() << m_answers.size() << " scripted pop-up menu(s) never shown";
    SetPopupMenuHandler(std::move(m_previous));
}

PopupMenuScript& PopupMenuScript::Answer(int id) {
    // A fixed id is wrapped as a choice that ignores the items, so one queue serves both kinds and
    // keeps their order.
    m_answers.push_back([id](const std::vector<Item>&) { return id; });
    return *this;
}

PopupMenuScript& PopupMenuScript::AnswerWith(std::function<int(const std::vector<Item>&)> choose) {
    m_answers.push_back(std::move(choose));
    return *this;
}

} // namespace guitest
