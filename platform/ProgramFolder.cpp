/*
 * Answers where the program lies by reading the /proc/self/exe link at each call, unless
 * SetProgramFolder has stored a folder under g_mutex.
 */
#include "platform/ProgramFolder.h"

#include <mutex>
#include <system_error>

namespace platform {

std::filesystem::path ProgramPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

namespace {
std::mutex g_mutex;
std::filesystem::path g_folder;
} // namespace

std::filesystem::path ProgramFolder() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_folder.empty())
            return g_folder;
    }
    // When the link cannot be read, the path is empty and so is its parent.
    return ProgramPath().parent_path();
}

void SetProgramFolder(const std::filesystem::path& folder) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = folder;
}

} // namespace platform
