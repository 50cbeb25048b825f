#pragma once
// Where the running program lies.

#include <filesystem>

namespace platform {

// The running executable (from /proc/self/exe); empty when it cannot be read.
std::filesystem::path ProgramPath();

// The folder of the running executable: the resource library, the start-up log and the preview
// scenes lie there.
std::filesystem::path ProgramFolder();

// Makes ProgramFolder() answer another folder (empty: the executable's again). For a test process
// that runs the application in-process from a folder of its own; set before any thread starts.
void SetProgramFolder(const std::filesystem::path& folder);

} // namespace platform
