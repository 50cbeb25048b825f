#pragma once
// The exception family. Exceptions are thrown as pointers; the handler reads the cause and calls
// Delete, which frees heap exceptions and leaves the two static ones (memory, not supported).

#include "foundation/KTObject.h"
#include "foundation/KTString.h"

class KTException : public KTObject {
    KT_DECLARE_DYNAMIC(KTException)
    constexpr explicit KTException(bool autoDelete = true) : m_autoDelete(autoDelete ? 1 : 0) {}

    // Frees the exception when its auto-delete flag is set.
    void Delete();
    // Text for the user and a help context; false when there is no text.
    virtual bool GetErrorMessage(char* buffer, unsigned maximum, unsigned* helpContext = nullptr);

    int32_t m_autoDelete;
};

class KTArchiveException : public KTException {
    KT_DECLARE_DYNAMIC(KTArchiveException)
    enum Cause : int32_t { none = 0, endOfFile = 3, badIndex = 6, badClass = 7, badSchema = 8 };

    explicit KTArchiveException(int32_t cause = none) : m_cause(cause) {}
    bool GetErrorMessage(char* buffer, unsigned maximum, unsigned* helpContext = nullptr) override;

    int32_t m_cause;
};

class KTFileException : public KTException {
    KT_DECLARE_DYNAMIC(KTFileException)
    enum Cause : int32_t {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    explicit KTFileException(int32_t cause = none, int32_t osError = -1, const char* fileName = nullptr)
        : m_cause(cause), m_osError(osError), m_fileName(fileName) {}
    bool GetErrorMessage(char* buffer, unsigned maximum, unsigned* helpContext = nullptr) override;

    int32_t m_cause;
    int32_t m_osError; // errno of the failure
    KTString m_fileName;
};

class KTSimpleException : public KTException {
    KT_DECLARE_DYNAMIC(KTSimpleException)
    constexpr explicit KTSimpleException(bool autoDelete = true) : KTException(autoDelete) {}
    bool GetErrorMessage(char* buffer, unsigned maximum, unsigned* helpContext = nullptr) override;

    int32_t m_initialized = 0;
    int32_t m_loaded = 0; // the message text is valid
    char m_message[128] = {};
};

class KTMemoryException : public KTSimpleException {
    KT_DECLARE_DYNAMIC(KTMemoryException)
    constexpr explicit KTMemoryException(bool autoDelete = true) : KTSimpleException(autoDelete) {}
};

class KTNotSupportedException : public KTSimpleException {
    KT_DECLARE_DYNAMIC(KTNotSupportedException)
    constexpr explicit KTNotSupportedException(bool autoDelete = true) : KTSimpleException(autoDelete) {}
};

[[noreturn]] void ThrowArchiveException(int32_t cause, const char* fileName = nullptr);
[[noreturn]] void ThrowFileException(int32_t cause, int32_t osError = -1, const char* fileName = nullptr);
// Nothing for 0; otherwise a KTFileException with the cause that the error maps to.
void ThrowOsFileError(int32_t osError, const char* fileName = nullptr);
void ThrowErrnoFileError(int32_t errnoValue, const char* fileName = nullptr);
// The file cause of an errno value (the system error codes here are errno values).
int32_t OsErrorToFileCause(int32_t osError);
int32_t ErrnoToFileCause(int32_t errnoValue);
[[noreturn]] void ThrowMemoryException();
[[noreturn]] void ThrowNotSupportedException();
