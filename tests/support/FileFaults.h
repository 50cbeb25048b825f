#pragma once
// Failing file systems for the tests of saving: a file size limit that makes every write past a cut
// point fail, and a small tmpfs (full, or read-only) mounted in a child process.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kalvotest {

// While it lives, no file of this process can grow past bytes: a write beyond fails with EFBIG (the
// signal that would stop the process is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(size_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_soft;
    void (*m_previousHandler)(int);
};

// The whole content of a file; empty when it cannot be read.
std::string FileBytes(const std::string& path);
// The names in a folder, sorted.
std::vector<std::string> FolderNames(const std::string& folder);

// Runs in a child process in which folder (an existing, empty folder) is a fresh tmpfs of the given
// size: prepare while it is writable, then (with readOnly) the folder is remounted read-only, then
// check, whose text is handed back ("" when everything held). Nothing when this machine cannot mount
// such a file system (neither root nor a user namespace may).
std::optional<std::string> RunOnSmallFileSystem(const std::string& folder, size_t bytes, bool readOnly,
                                                const std::function<void()>& prepare,
                                                const std::function<std::string()>& check);

// The same in this thread, for checks that need the process's windows (a child process cannot use
// them): this thread enters a mount namespace of its own (for the rest of its life), in which folder
// becomes a fresh tmpfs of the given size until UnmountHere. False when none can be mounted here (a
// user namespace cannot be entered by a process with several threads).
bool MountSmallFileSystemHere(const std::string& folder, size_t bytes);
bool RemountReadOnlyHere(const std::string& folder, size_t bytes);
void UnmountHere(const std::string& folder);

// Fills the file system of folder until no further byte fits, in a file of the given name.
void FillFileSystem(const std::string& folder, const std::string& name);

} // namespace kalvotest
