/*
 * Routes file, folder and menu prompts to replaceable handlers kept in globals of this file. Each
 * prompt function checks that a handler is installed, calls a copy of it and reduces the answer to
 * one form for failure: an empty PromptAnswer or command 0. Callers therefore need not tell a
 * missing handler from a cancelled prompt.
 */
#include "app/Prompts.h"

#include "foundation/KTString.h"

#include <utility>

namespace {
FilePromptHandler g_filePromptHandler;
FolderPromptHandler g_folderPromptHandler;
// The class library's titles of its open and save prompts.
constexpr unsigned kOpenTitleId = 0xF000;
constexpr unsigned kSaveAsTitleId = 0xF001;
} // namespace

FilePromptHandler SetFilePromptHandler(FilePromptHandler handler) {
    // Returning the old handler lets a caller put it back when its own is no longer needed.
    return std::exchange(g_filePromptHandler, std::move(handler));
}

FolderPromptHandler SetFolderPromptHandler(FolderPromptHandler handler) {
    return std::exchange(g_folderPromptHandler, std::move(handler));
}

PromptAnswer PromptForFile(const FilePromptRequest& given) {
    if (!g_filePromptHandler)
        return {};
    // A prompt without a title of its own has the class library's.
    FilePromptRequest request = given;
    // The title is filled in on the copy, so the caller's request stays unchanged.
    if (request.title.empty()) {
        KTString title;
        title.LoadString(request.kind == FilePromptKind::kOpen ? kOpenTitleId : kSaveAsTitleId);
        request.title = title.GetString();
    }
    // A copy: the handler may install another one while it runs.
    const FilePromptHandler handler = g_filePromptHandler;
    PromptAnswer answer = handler(request);
    // An answer marked ok but without a path counts as cancelled, so a caller that sees ok may
    // read paths[0].
    if (!answer.ok || answer.paths.empty())
        return {};
    return answer;
}

PromptAnswer PromptForFolder(const FolderPromptRequest& request) {
    if (!g_folderPromptHandler)
        return {};
    const FolderPromptHandler handler = g_folderPromptHandler;
    PromptAnswer answer = handler(request);
    if (!answer.ok || answer.paths.empty())
        return {};
    return answer;
}

namespace {
PopupMenuHandler g_popupMenuHandler;
} // namespace

PopupMenuHandler SetPopupMenuHandler(PopupMenuHandler handler) {
    return std::exchange(g_popupMenuHandler, std::move(handler));
}

int PopupMenuForCommand(const PopupMenuRequest& request) {
    if (!g_popupMenuHandler || request.menu == nullptr)
        return 0;
    // Copied for the same reason as in PromptForFile.
    const PopupMenuHandler handler = g_popupMenuHandler;
    const int chosen = handler(request);
    // Negative ids are reported as no choice.
    return chosen > 0 ? chosen : 0;
}
