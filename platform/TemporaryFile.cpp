/*
 * Writes new content under a temporary name and puts it in place by a rename. Open creates the
 * file, the caller writes to Stream(), and Commit or Discard ends the cycle, after which Open may
 * be called again. A non-empty m_path marks a temporary file that still has to be renamed or
 * removed. WriteWholeFile runs the whole sequence for a single buffer.
 */
#include "platform/TemporaryFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
std::atomic<unsigned> g_serial{0};
}

TemporaryFile::~TemporaryFile() {
    Discard();
}

bool TemporaryFile::Open(const std::string& target) {
    Discard();
    m_error = 0;
    m_target = target;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id separates processes and the serial separates files within one. If the
        // name exists all the same, O_EXCL refuses it and the next attempt takes a new serial.
        // Staying in the target's folder matters because rename cannot cross file systems.
        const std::string path = target + ".tmp" + std::to_string(::getpid()) + "-" +
                                 std::to_string(g_serial.fetch_add(1, std::memory_order_relaxed));
        // 0666 under the process umask, as a plain new file gets.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            m_error = errno;
            return false;
        }
        m_stream = ::fdopen(fd, "wb");
        if (!m_stream) {
            // Saved first, as close and unlink may change errno.
            m_error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return false;
        }
        m_path = path;
        return true;
    }
    m_error = EEXIST;
    return false;
}

bool TemporaryFile::Commit() {
    if (!m_stream) {
        // After a failed Open its error is kept; EBADF stands for a Commit with nothing open.
        if (m_error == 0)
            m_error = EBADF;
        return false;
    }
    // ferror also catches an earlier write that failed, even if this flush succeeds.
    bool ok = std::fflush(m_stream) == 0 && !std::ferror(m_stream);
    if (!ok)
        m_error = errno ? errno : EIO;
    // The stream is closed even after a failed flush, and the first error is the one kept.
    if (std::fclose(m_stream) != 0 && ok) {
        ok = false;
        m_error = errno ? errno : EIO;
    }
    m_stream = nullptr;
    if (ok && std::rename(m_path.c_str(), m_target.c_str()) != 0) {
        ok = false;
        m_error = errno;
    }
    if (!ok)
        ::unlink(m_path.c_str());
    m_path.clear();
    return ok;
}

void TemporaryFile::Discard() {
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    if (!m_path.empty()) {
        ::unlink(m_path.c_str());
        m_path.clear();
    }
}

bool WriteWholeFile(const std::string& path, const void* bytes, size_t count, int* error) {
    TemporaryFile file;
    bool ok = file.Open(path);
    // With count 0 nothing is written, so bytes may be null, and an empty file is committed.
    if (ok && count > 0 && std::fwrite(bytes, 1, count, file.Stream()) != count) {
        ok = false;
        file.Discard();
        if (error)
            *error = errno ? errno : EIO;
        return false;
    }
    ok = ok && file.Commit();
    if (!ok && error)
        *error = file.Error();
    return ok;
}

} // namespace platform
