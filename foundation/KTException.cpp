/*
 * Raises the library's errors and sorts system error codes into a small set of file causes.
 * Archive and file errors are thrown as new heap objects, while memory and unsupported-operation
 * errors throw the address of a static object. An errno value passes through ErrnoToFileCause, and
 * the raw value travels beside the cause in the exception, so the many-to-one mapping loses no
 * detail.
 */
#include "foundation/KTException.h"

#include <cerrno>
#include <cstring>

KT_IMPLEMENT_DYNAMIC(KTException, KTObject)
KT_IMPLEMENT_DYNAMIC(KTArchiveException, KTException)
KT_IMPLEMENT_DYNAMIC(KTFileException, KTException)
KT_IMPLEMENT_DYNAMIC(KTSimpleException, KTException)
KT_IMPLEMENT_DYNAMIC(KTMemoryException, KTSimpleException)
KT_IMPLEMENT_DYNAMIC(KTNotSupportedException, KTSimpleException)

namespace {
// Constant-initialised: usable before any other static initialiser runs.
constinit KTMemoryException g_memoryException(false);
constinit KTNotSupportedException g_notSupportedException(false);
} // namespace

// The two static exceptions are built with the flag at 0, so a handler can call this on them
// without freeing static storage. A heap exception is gone afterwards, so its cause must be read
// first.
void KTException::Delete() {
    if (m_autoDelete > 0)
        delete this;
}

bool KTException::GetErrorMessage(char* buffer, unsigned maximum, unsigned* helpContext) {
    if (helpContext)
        *helpContext = 0;
    if (buffer && maximum > 0)
        buffer[0] = 0;
    return false;
}

bool KTArchiveException::GetErrorMessage(char*, unsigned, unsigned* helpContext) {
    if (helpContext)
        *helpContext = unsigned(m_cause);
    return true;
}

bool KTFileException::GetErrorMessage(char*, unsigned, unsigned* helpContext) {
    if (helpContext)
        *helpContext = unsigned(m_cause);
    return true;
}

bool KTSimpleException::GetErrorMessage(char* buffer, unsigned maximum, unsigned* helpContext) {
    if (helpContext)
        *helpContext = 0;
    // Without room for text, the result still tells whether a message exists.
    if (!buffer || maximum == 0)
        return m_loaded != 0;
    if (m_loaded) {
        // The length is bounded by the array, so a message filling all 128 bytes needs no
        // terminator. With 10 message bytes and maximum 4, 3 bytes are copied and buffer[3]
        // becomes 0.
        const size_t n = strnlen(m_message, sizeof m_message);
        const size_t copy = n < maximum ? n : maximum - 1;
        std::memcpy(buffer, m_message, copy);
        buffer[copy] = 0;
        return true;
    }
    buffer[0] = 0;
    return false;
}

void ThrowArchiveException(int32_t cause, const char*) {
    throw new KTArchiveException(cause);
}

void ThrowFileException(int32_t cause, int32_t osError, const char* fileName) {
    throw new KTFileException(cause, osError, fileName);
}

int32_t ErrnoToFileCause(int32_t e) {
    switch (e) {
    case 0:
        return KTFileException::none;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return KTFileException::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EXDEV:
        return KTFileException::badPath;
    case EMFILE:
    case ENFILE:
        return KTFileException::tooManyOpenFiles;
    case EPERM:
    case EACCES:
    case EROFS:
    case EISDIR:
    case EEXIST:
        return KTFileException::accessDenied;
    case EBADF:
        return KTFileException::invalidFile;
    case ENOTEMPTY:
        return KTFileException::removeCurrentDir;
    case EMLINK:
        return KTFileException::directoryFull;
    case ESPIPE:
    case EOVERFLOW:
        return KTFileException::badSeek;
    case EIO:
    case EINVAL:
        return KTFileException::hardIO;
    case EBUSY:
    case ETXTBSY:
    case EDEADLK:
        return KTFileException::sharingViolation;
    case ENOLCK:
        return KTFileException::lockViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return KTFileException::diskFull;
    // An unlisted code still gets a cause other than none, so a failure does not read as success.
    default:
        return KTFileException::genericException;
    }
}

int32_t OsErrorToFileCause(int32_t osError) {
    return ErrnoToFileCause(osError);
}

void ThrowOsFileError(int32_t osError, const char* fileName) {
    if (osError != 0)
        ThrowFileException(OsErrorToFileCause(osError), osError, fileName);
}

void ThrowErrnoFileError(int32_t errnoValue, const char* fileName) {
    if (errnoValue != 0)
        ThrowFileException(ErrnoToFileCause(errnoValue), errnoValue, fileName);
}

// Allocates no exception object, since the heap may be what has just failed. Throws share one
// object, so a message stored in it stays for later handlers.
void ThrowMemoryException() {
    throw &g_memoryException;
}
void ThrowNotSupportedException() {
    throw &g_notSupportedException;
}
