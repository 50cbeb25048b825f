/*
 * Makes file operations fail on demand by capping file size or mounting a tiny tmpfs over a
 * folder, and reads back what is left on disk. RunOnSmallFileSystem does its mounting in a forked
 * child, which sends its result through a pipe, so the parent's mounts stay untouched. The
 * functions ending in Here change the calling process itself: mount first, then fill or remount
 * read-only, then unmount.
 */
#include "tests/support/FileFaults.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kalvotest {

namespace {

// Exit status by which the child reports that mounting failed; its other explicit exits use 0 or
// 1.
constexpr int kUnavailable = 77;

// The text goes out in one write because the kernel takes an id map only as a single write; a
// short write counts as failure.
bool WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of our own: directly as root, else inside a new user namespace mapped to us.
bool EnterMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        // The ids are read before unshare, since afterwards they appear unmapped. User 1000 gives
        // the map "0 1000 1", making it root inside the namespace.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // Without privilege, the kernel refuses gid_map until setgroups is denied, so this comes
        // first.
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    // Nothing mounted here reaches the parent's namespace.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace

// With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the process.
// Only the soft limit is lowered, so the destructor can raise it again without privilege.
FileSizeLimit::FileSizeLimit(size_t bytes) {
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_soft = limit.rlim_cur;
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(m_soft);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previousHandler);
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Sorted because directory order is unspecified; a folder that cannot be opened gives an empty
// list.
std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> RunOnSmallFileSystem(const std::string& folder, size_t bytes, bool readOnly,
                                                const std::function<void()>& prepare,
                                                const std::function<std::string()>& check) {
    int channel[2];
    if (::pipe(channel) != 0)
        return std::string("no pipe");
    // Flushed before fork, or the child would inherit pending stdio text and could print it a
    // second time.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        return std::string("no child process");
    if (child == 0) {
        ::close(channel[0]);
        const std::string size = "size=" + std::to_string(bytes);
        if (!EnterMountNamespace() || ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0)
            ::_exit(kUnavailable);
        // Runs while the mount is still writable, so it can create the files that check meets
        // read-only.
        prepare();
        if (readOnly && ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, size.c_str()) != 0)
            ::_exit(kUnavailable);
        const std::string result = check();
        const bool sent = ::write(channel[1], result.data(), result.size()) == ssize_t(result.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    std::string result;
    char piece[512];
    ssize_t got;
    // Draining the pipe before waitpid matters: a result larger than the pipe's capacity would
    // block the child while the parent waited for it.
    while ((got = ::read(channel[0], piece, sizeof piece)) > 0)
        result.append(piece, size_t(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kUnavailable)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result + " (the child process failed)";
    return result;
}

bool MountSmallFileSystemHere(const std::string& folder, size_t bytes) {
    const std::string size = "size=" + std::to_string(bytes);
    // There is no user namespace fallback here, so the caller needs the privilege to mount.
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

bool RemountReadOnlyHere(const std::string& folder, size_t bytes) {
    const std::string size = "size=" + std::to_string(bytes);
    return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, size.c_str()) == 0;
}

void UnmountHere(const std::string& folder) {
    ::umount2(folder.c_str(), MNT_DETACH);
}

void FillFileSystem(const std::string& folder, const std::string& name) {
    const int fd = ::open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char block[4096];
    std::memset(block, 'x', sizeof block);
    // Block sizes halve from 4096 to 1 whenever a write fails or falls short, so even the last few
    // free bytes are used up.
    for (size_t n = sizeof block; n > 0; n /= 2)
        while (::write(fd, block, n) == ssize_t(n)) {
        }
    ::close(fd);
}

} // namespace kalvotest
