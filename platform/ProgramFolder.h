#pragma once
// Where the running program lies.

#include <filesystem>

namespace platform {

// The running executable (from /proc/self/exe); empty when it cannot be read.
std::filesystem::path ProgramPath();

// The folder of the running executable: the resource library, the start-up log and the preview
// scenes lie there.
std::filesystem::path ProgramFolder();

// Makes ProgramFolder answer folder instead (tests that start the program in-process from a folder of
// their own); an empty path restores the executable's folder.
void SetProgramFolder(const std::filesystem::path& folder);

} // namespace platform
