#pragma once
// Scripted answers for what would wait for a user: message boxes, file and folder prompts, drags and
// modal dialogs; and a count of beeps. A script holds while it lives (the innermost one answers) and
// fails the test, when it ends, for every expected event that never came. Outside any script the
// harness fails the test for each box, prompt, drag or modal dialog, with its text, and answers it
// as a user who closes it would.
//
// A script installs its handler when it is made: make it after the application's start-up installs
// the program's own handlers (InstallPlatformHandlers). Message boxes reach the innermost box script
// either way, since the program's handler shows them as wxMessageDialog, which the harness catches. A
// box of one of the program's layouts (KTMessageBox) shown as a real dialog is a modal dialog for the
// innermost modal script when that expects one, else it goes to the box script too.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/Prompts.h"
#include "platform/MessageBox.h"

class wxDialog;

namespace guitest {

class MessageBoxScript {
public:
    MessageBoxScript();
    ~MessageBoxScript();
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    // The next box: its exact text and style (platform::MessageBoxStyle bits), and the answer.
    MessageBoxScript& Expect(std::string text, unsigned style, int answer);
    // The next box's text holds the part.
    MessageBoxScript& ExpectContaining(std::string part, unsigned style, int answer);
    // The next box is one of the program's layouts: its template id, exact text, icon code and whether
    // it shows its check box; the button id it ends with and whether its check box was ticked.
    MessageBoxScript& ExpectTemplate(int templateId, std::string text, unsigned iconCode, bool showCheckBox,
                                     int answer, bool checked = false);

    struct Box {
        std::string text;
        std::string caption;
        unsigned style = 0; // the icon code for a template box
        int templateId = 0;
        bool showCheckBox = false;
    };
    // Every box shown while the script lived, expected or not.
    const std::vector<Box>& Shown() const { return m_shown; }

    // What the harness calls for a box (from either route).
    int Answer(const std::string& text, const std::string& caption, unsigned style);
    platform::MessageBoxResult Answer(const platform::MessageBoxRequest& request);

private:
    struct Expected {
        std::string text;
        bool partial = false;
        unsigned style = 0;
        int answer = 0;
        int templateId = 0;
        bool showCheckBox = false;
        bool checked = false;
    };
    std::deque<Expected> m_expected;
    std::vector<Box> m_shown;
    platform::MessageBoxRequestHandler m_previous;
    MessageBoxScript* m_outer = nullptr;
};

class BeepCounter {
public:
    BeepCounter();
    ~BeepCounter();
    BeepCounter(const BeepCounter&) = delete;
    BeepCounter& operator=(const BeepCounter&) = delete;

    int Count() const { return m_count; }

private:
    int m_count = 0;
    platform::BeepHandler m_previous;
};

class PromptScript {
public:
    PromptScript();
    ~PromptScript();
    PromptScript(const PromptScript&) = delete;
    PromptScript& operator=(const PromptScript&) = delete;

    // The next file prompt chooses these paths (one unless the prompt allows several).
    PromptScript& AnswerFile(std::vector<std::string> paths, int filterIndex = 0);
    PromptScript& CancelFile();
    // The next file prompt first sees the user pick filter filterIndex with typedName in its name field
    // (the prompt's filter-change hook runs), then chooses the paths.
    PromptScript& AnswerFileAfterFilterChange(std::vector<std::string> paths, int filterIndex,
                                              std::string typedName);
    PromptScript& AnswerFolder(std::string path);
    PromptScript& CancelFolder();

    // The prompts asked while the script lived.
    const std::vector<FilePromptRequest>& FileRequests() const { return m_fileRequests; }
    const std::vector<FolderPromptRequest>& FolderRequests() const { return m_folderRequests; }
    // What each scripted filter change left in the name field (the hook's result, or the typed name).
    const std::vector<std::string>& FilterChangeNames() const { return m_filterChangeNames; }

private:
    struct FilterChange {
        bool pending = false;
        int filterIndex = 0;
        std::string typedName;
    };
    std::deque<PromptAnswer> m_fileAnswers;
    std::deque<FilterChange> m_filterChanges;
    std::vector<std::string> m_filterChangeNames;
    std::deque<PromptAnswer> m_folderAnswers;
    std::vector<FilePromptRequest> m_fileRequests;
    std::vector<FolderPromptRequest> m_folderRequests;
    FilePromptHandler m_previousFile;
    FolderPromptHandler m_previousFolder;
};

class DragScript {
public:
    DragScript();
    ~DragScript();
    DragScript(const DragScript&) = delete;
    DragScript& operator=(const DragScript&) = delete;

    // The next drag ends with this effect (platform::DragEffect).
    DragScript& Expect(unsigned effect);

    struct Drag {
        unsigned allowedEffects = 0;
        void* dataObject = nullptr;
        void* sourceWindow = nullptr;
    };
    const std::vector<Drag>& Started() const { return m_started; }

private:
    std::deque<unsigned> m_effects;
    std::vector<Drag> m_started;
    platform::DragHandler m_previous;
};

class ModalDialogScript {
public:
    using Steps = std::function<void(wxDialog& dialog)>;

    ModalDialogScript();
    ~ModalDialogScript();
    ModalDialogScript(const ModalDialogScript&) = delete;
    ModalDialogScript& operator=(const ModalDialogScript&) = delete;

    // The next modal dialog (other than a message box) is shown; the steps run while it is up,
    // inside its modal loop; then it ends with the answer, unless the steps ended it themselves.
    ModalDialogScript& Expect(Steps steps, int answer);

    // Titles of the dialogs shown while the script lived.
    const std::vector<std::string>& Shown() const { return m_shown; }

    // What the harness calls for a modal dialog: false when nothing was expected.
    bool Take(wxDialog* dialog, Steps* steps, int* answer);
    bool Expecting() const { return !m_expected.empty(); }

private:
    struct Expected {
        Steps steps;
        int answer = 0;
    };
    std::deque<Expected> m_expected;
    std::vector<std::string> m_shown;
    ModalDialogScript* m_outer = nullptr;
};

// Pop-up menus: each one shown while the script lives is read item by item (what its update handlers
// left in it), then answered by the next scripted answer: an id, or 0 for a menu closed without a
// choice.
class PopupMenuScript {
public:
    struct Item {
        int id = 0; // 0 for a separator
        std::string text;
        bool checked = false;
        bool enabled = true;
    };
    PopupMenuScript();
    ~PopupMenuScript();
    PopupMenuScript(const PopupMenuScript&) = delete;
    PopupMenuScript& operator=(const PopupMenuScript&) = delete;

    PopupMenuScript& Answer(int id);
    // The answer chosen from the items the menu shows (an id, or 0).
    PopupMenuScript& AnswerWith(std::function<int(const std::vector<Item>&)> choose);
    // The items of each menu shown, in order.
    const std::vector<std::vector<Item>>& Shown() const { return m_shown; }
    // Where each menu was shown: the window and the point in its client coordinates.
    struct Place {
        wxWindow* window = nullptr;
        int x = 0;
        int y = 0;
    };
    const std::vector<Place>& Places() const { return m_places; }

private:
    std::deque<std::function<int(const std::vector<Item>&)>> m_answers;
    std::vector<std::vector<Item>> m_shown;
    std::vector<Place> m_places;
    PopupMenuHandler m_previous;
};

// Installs the harness's handlers for unscripted boxes, prompts and drags and its wxModalDialogHook.
// The test main calls it once wxWidgets has started; the hook is removed by RemoveScriptHandlers.
void InstallScriptHandlers();
void RemoveScriptHandlers();

} // namespace guitest
