#pragma once
// Placeholder until the prompt function lands.
#include "foundation/KTString.h"
struct FilePromptRequest {
    bool open = true;
    KTString title, folder, fileName, filter, defaultExtension;
    int filterIndex = 0;
    long flags = 0;
};
inline bool PromptForFile(const FilePromptRequest&, KTString&) {
    return false;
}
