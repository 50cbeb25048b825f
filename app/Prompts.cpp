#include "app/Prompts.h"

#include <utility>

namespace {
FilePromptHandler g_filePromptHandler;
FolderPromptHandler g_folderPromptHandler;
} // namespace

FilePromptHandler SetFilePromptHandler(FilePromptHandler handler) {
    return std::exchange(g_filePromptHandler, std::move(handler));
}

FolderPromptHandler SetFolderPromptHandler(FolderPromptHandler handler) {
    return std::exchange(g_folderPromptHandler, std::move(handler));
}

PromptAnswer PromptForFile(const FilePromptRequest& request) {
    if (!g_filePromptHandler)
        return {};
    // A copy: the handler may install another one while it runs.
    const FilePromptHandler handler = g_filePromptHandler;
    PromptAnswer answer = handler(request);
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
