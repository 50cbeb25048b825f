#include "platform/ProgramFolder.h"

#include <system_error>

namespace platform {

namespace {
std::filesystem::path g_programFolder;
} // namespace

std::filesystem::path ProgramPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe;
}

std::filesystem::path ProgramFolder() {
    return g_programFolder.empty() ? ProgramPath().parent_path() : g_programFolder;
}

void SetProgramFolder(const std::filesystem::path& folder) {
    g_programFolder = folder;
}

} // namespace platform
