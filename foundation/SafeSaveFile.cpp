/*
 * Writes a save into a newly created temporary and moves it to the target's place by a rename as
 * the very last step. Open hands the temporary's stream to the KTFile base through m_stream; Close
 * or Discard ends it. m_temporaryName records what still has to be deleted: it is emptied once the
 * file is renamed or unlinked, so a later Discard finds nothing to do.
 */
#include "foundation/SafeSaveFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Callers set errno to 0 first, so a call that fails without setting it yields the fallback and
// not 0, which would read as success.
int ErrorOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

} // namespace

SafeSaveFile::SafeSaveFile(const char* target, uint32_t flags) {
    // If this throws, the destructor does not run, so a failing Open must itself leave no stream
    // or temporary behind.
    KTFileException error;
    if (!Open(target, flags, &error))
        ThrowFileException(error.m_cause, error.m_osError, error.m_fileName);
}

SafeSaveFile::~SafeSaveFile() {
    Discard();
}

KTString SafeSaveFile::TemporaryNameFor(const char* target) {
    static std::atomic<unsigned> counter{0};
    KTString name;
    // For target a.dat in process 1234 the first call gives a.dat.1234-1.tmp, in the target's own
    // directory, so the rename need not cross file systems.
    name.Format("%s.%ld-%u.tmp", target, long(::getpid()), counter.fetch_add(1) + 1);
    return name;
}

bool SafeSaveFile::Open(const char* target, uint32_t flags, KTFileException* error) {
    Discard();
    m_fileName = target ? target : "";
    m_openFlags = flags;
    m_ownsStream = false;
    m_writeError = 0;
    int failure = 0;
    struct stat info;
    const bool targetExists = !m_fileName.IsEmpty() && ::stat(m_fileName, &info) == 0;
    if (m_fileName.IsEmpty()) {
        failure = ENOENT;
    } else if (targetExists && S_ISDIR(info.st_mode)) {
        failure = EISDIR;
    } else {
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            m_temporaryName = TemporaryNameFor(m_fileName);
            errno = 0;
            // O_EXCL turns an existing file into EEXIST, so a leftover of that name is not
            // overwritten; the loop then tries the next counter value.
            fd = ::open(m_temporaryName, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0) {
            failure = ErrorOr(EIO);
            m_temporaryName.Empty();
        } else {
            // The replacement keeps the permissions of the file it replaces.
            if (targetExists)
                (void)::fchmod(fd, info.st_mode & 07777);
            errno = 0;
            FILE* stream = ::fdopen(fd, OpenModeText(flags | modeCreate));
            if (!stream) {
                failure = ErrorOr(EIO);
                ::close(fd);
                ::unlink(m_temporaryName);
                m_temporaryName.Empty();
            } else {
                m_stream = stream;
                m_ownsStream = true;
                return true;
            }
        }
    }
    if (error) {
        error->m_osError = failure;
        error->m_cause = OsErrorToFileCause(failure);
        error->m_fileName = m_fileName;
    }
    return false;
}

void* SafeSaveFile::Close() {
    if (!m_stream)
        return nullptr;
    FILE* stream = m_stream;
    // Cleared before any step can throw, so that the destructor's Discard does not close the
    // stream a second time.
    m_stream = nullptr;
    m_ownsStream = false;
    int failure = m_writeError;
    errno = 0;
    if (std::fflush(stream) != 0 && !failure)
        failure = ErrorOr(EIO);
    errno = 0;
    if (!failure && ::fsync(::fileno(stream)) != 0 && errno != EINVAL)
        failure = ErrorOr(EIO);
    errno = 0;
    // Runs even after an earlier failure, to free the stream; the first error code is the one
    // kept.
    if (std::fclose(stream) != 0 && !failure)
        failure = ErrorOr(EIO);
    if (failure) {
        ::unlink(m_temporaryName);
        m_temporaryName.Empty();
        ThrowError(KTFileException::diskFull, failure);
    }
    errno = 0;
    if (::rename(m_temporaryName, m_fileName) != 0) {
        failure = ErrorOr(EIO);
        ::unlink(m_temporaryName);
        m_temporaryName.Empty();
        ThrowError(OsErrorToFileCause(failure), failure);
    }
    m_temporaryName.Empty();
    return nullptr;
}

void SafeSaveFile::Abort() {
    Discard();
}

void SafeSaveFile::Discard() {
    if (m_stream)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_ownsStream = false;
    if (!m_temporaryName.IsEmpty())
        ::unlink(m_temporaryName);
    m_temporaryName.Empty();
}
