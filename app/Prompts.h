#pragma once
// The program's file and folder prompts go through these two functions. The application installs
// handlers that show the desktop's dialogs (app/PlatformHandlers.h); tests install ones that answer
// them. Without a handler every prompt is cancelled. Texts and paths are UTF-8.

#include <functional>
#include <string>
#include <vector>

class wxWindow;

enum class FilePromptKind { kOpen, kSave };

struct FilePromptRequest {
    FilePromptKind kind = FilePromptKind::kOpen;
    std::string title;
    std::string initialFolder;
    std::string fileName;
    // wx wildcard form: "Scenes (*.k3d)|*.k3d|All Files (*.*)|*.*".
    std::string filter;
    int filterIndex = 0;
    // Without the dot; added to a saved name that has no extension.
    std::string defaultExtension;
    // Open prompts only: several files may be chosen.
    bool multiple = false;
    wxWindow* parent = nullptr;
    // The accept button's text; empty: the toolkit's own.
    std::string okButtonText;
    // Called when the user picks another filter, with its index and the name typed so far; a non-empty
    // result replaces the typed name.
    std::function<std::string(int filterIndex, const std::string& typedName)> onFilterChange;
};

struct PromptAnswer {
    bool ok = false; // false: cancelled
    std::vector<std::string> paths;
    int filterIndex = 0;
};

struct FolderPromptRequest {
    std::string title;
    std::string initialFolder;
    wxWindow* parent = nullptr;
};

using FilePromptHandler = std::function<PromptAnswer(const FilePromptRequest&)>;
using FolderPromptHandler = std::function<PromptAnswer(const FolderPromptRequest&)>;

// Each returns the handler that was installed before (empty for none).
FilePromptHandler SetFilePromptHandler(FilePromptHandler handler);
FolderPromptHandler SetFolderPromptHandler(FolderPromptHandler handler);

// A request without a title gets the open or save prompt's usual one.
PromptAnswer PromptForFile(const FilePromptRequest& request);
PromptAnswer PromptForFolder(const FolderPromptRequest& request);

// Pop-up menus that answer the command chosen: the application shows the menu at the point (client
// coordinates of the window) and waits; tests install a handler that sees the items and answers one.
// The answer is the chosen item's id, or 0 when none was chosen (also without a handler).
class wxMenu;
struct PopupMenuRequest {
    wxWindow* window = nullptr;
    wxMenu* menu = nullptr;
    int x = 0;
    int y = 0;
};
using PopupMenuHandler = std::function<int(const PopupMenuRequest&)>;
PopupMenuHandler SetPopupMenuHandler(PopupMenuHandler handler);
int PopupMenuForCommand(const PopupMenuRequest& request);
