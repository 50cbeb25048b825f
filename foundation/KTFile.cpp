/*
 * Reads and writes files through one interface, either over a C stream or in a block of memory.
 * The stream side resets errno before its I/O, turns failures into thrown exceptions and remembers
 * the first write error until Close reports it. Formatted output passes through WriteFormatted,
 * which picks the conversion from the open flags. The memory side tracks a position, a data size
 * and a block size, and its writes first ask GrowFile for room, which may replace the block.
 * Direct access for writing takes two calls: bufferWrite hands out room, and bufferCommit then
 * moves the position over the bytes stored there.
 */
#include "foundation/KTFile.h"

#include "platform/GrowableBlock.h"
#include "platform/TextConvert.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

KT_IMPLEMENT_DYNAMIC(KTFile, KTObject)
KT_IMPLEMENT_DYNAMIC(KTMemoryFile, KTFile)

namespace {

// A stream call can fail without setting errno; EIO then stands in, so the error does not map to
// the cause none. Callers set errno to 0 before the call, or an older error would be reported.
int LastError() {
    return errno != 0 ? errno : EIO;
}

bool IsTextMode(uint32_t flags) {
    return (flags & (KTFile::typeUtf8 | KTFile::typeBinary)) == 0;
}

// Drops the LF (and in text mode the CR before it) that ends a line.
int StripLineEnd(char* text, int length, bool text_mode) {
    // The four bytes "ab\r\n" shrink to 2 in text mode and to 3 otherwise. A CR without an LF
    // after it stays, as does the end of a last line that has no LF.
    if (length > 0 && text[length - 1] == '\n') {
        --length;
        if (text_mode && length > 0 && text[length - 1] == '\r')
            --length;
    }
    return length;
}

} // namespace

// KTFile

KTFile::KTFile() = default;

// The open flags stay 0, so the stream is treated as text, and m_ownsStream stays false.
KTFile::KTFile(FILE* stream) : m_stream(stream) {}

KTFile::KTFile(const char* fileName, uint32_t flags) {
    KTFileException error;
    if (!Open(fileName, flags, &error))
        ThrowFileException(error.m_cause, error.m_osError, error.m_fileName);
}

KTFile::~KTFile() {
    if (m_stream && m_ownsStream)
        std::fclose(m_stream);
    m_stream = nullptr;
}

void KTFile::ThrowError(int32_t cause, int osError) const {
    ThrowFileException(cause, osError, m_fileName);
}

// modeRead is 0 and cannot be tested, so "r" is what remains when neither modeCreate nor modeWrite
// is set. For example, modeCreate with modeReadWrite and typeBinary gives "w+b", and modeCreate
// with modeWrite and modeNoTruncate gives "a".
KTString KTFile::OpenModeText(uint32_t flags) {
    KTString mode;
    if (flags & modeCreate) {
        mode = (flags & modeNoTruncate) ? "a" : "w";
        if (!(flags & modeWrite))
            mode += '+';
    } else if (flags & modeWrite) {
        mode = "a";
    } else {
        mode = "r";
        if (flags & modeReadWrite)
            mode += '+';
    }
    // Text streams need no translation here: their bytes are UTF-8 with LF line ends.
    if (flags & (typeUtf8 | typeBinary))
        mode += 'b';
    return mode;
}

// The old stream is closed and the state reset before the new name is tried. After a failure the
// file is therefore not open, though it keeps the name and flags of the attempt.
bool KTFile::Open(const char* fileName, uint32_t flags, KTFileException* error) {
    if (m_stream && m_ownsStream)
        std::fclose(m_stream);
    m_fileName = fileName ? fileName : "";
    m_openFlags = flags;
    m_stream = nullptr;
    m_ownsStream = false;
    m_writeError = 0;
    int failure = 0;
    if (!fileName || !*fileName) {
        failure = ENOENT;
    } else {
        errno = 0;
        FILE* stream = std::fopen(fileName, OpenModeText(flags));
        if (!stream) {
            failure = LastError();
        } else {
            // fopen can succeed on a directory opened for reading, and the error would then
            // surface only at the first read. Testing the open stream reports it here as EISDIR,
            // which maps to accessDenied.
            struct stat info;
            if (fstat(fileno(stream), &info) == 0 && S_ISDIR(info.st_mode)) {
                std::fclose(stream);
                failure = EISDIR;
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

void KTFile::WriteString(const char* text) {
    if (!text || !m_stream)
        return;
    const size_t length = std::strlen(text);
    size_t written;
    errno = 0;
    if (m_openFlags & typeBinary) {
        written = std::fwrite(text, 1, length, m_stream);
        if (written == length)
            return;
    } else {
        const std::string utf8 = platform::NarrowToUtf8(std::string_view(text, length));
        written = std::fwrite(utf8.data(), 1, utf8.size(), m_stream);
        if (written == utf8.size())
            return;
    }
    // The error is saved at once, before another call can change errno. A short write counts as a
    // failure even if part of the text was written.
    const int e = LastError();
    if (!m_writeError)
        m_writeError = e;
    ThrowError(KTFileException::diskFull, e);
}

bool KTFile::ReadString(KTString& line) {
    line.Empty();
    if (!m_stream)
        return false;
    const bool textMode = IsTextMode(m_openFlags);
    bool readAny = false;
    // The line grows in a buffer of its own and becomes the string once, so that a long line costs
    // its length rather than its square.
    std::string text;
    char piece[4096];
    errno = 0;
    // One pass takes at most 4095 bytes, so a line of 10000 bytes including its LF needs three:
    // 4095, 4095 and 1810. A piece without an LF means the line goes on or the file has ended.
    while (std::fgets(piece, sizeof piece, m_stream)) {
        readAny = true;
        const size_t n = std::strlen(piece);
        text.append(piece, n);
        if (n > 0 && piece[n - 1] == '\n')
            break;
    }
    // A read error also ends the loop, so it is tested before readAny; otherwise part of a line
    // could be returned as a whole one. Clearing the stream's error flag keeps this failure from
    // being reported again by a later read.
    if (std::ferror(m_stream)) {
        const int e = LastError();
        std::clearerr(m_stream);
        ThrowError(KTFileException::genericException, e);
    }
    if (!readAny)
        return false;
    // The string's length is an int, so a longer line is refused before the cast below could
    // change its size.
    if (text.size() > size_t(INT32_MAX - 1))
        ThrowError(KTFileException::genericException, EOVERFLOW);
    line = KTString(text.data(), int(text.size()));
    // Drops the first copy of the line before the conversion below may make another.
    text = std::string();
    const int length = StripLineEnd(line.GetBuffer(0), line.GetLength(), textMode);
    line.ReleaseBuffer(length);
    // The encoding is judged line by line, so one file may mix UTF-8 and Windows-1252 lines. Plain
    // ASCII is valid UTF-8 and passes unchanged.
    if (textMode && !platform::IsValidUtf8(std::string_view(line.GetString(), size_t(line.GetLength()))))
        line = platform::Cp1252ToUtf8(std::string_view(line.GetString(), size_t(line.GetLength()))).c_str();
    return true;
}

// Unlike the KTString version, this one keeps the LF and does not convert the encoding. In text
// mode "ab\r\n" becomes "ab\n", so the text can be one byte shorter than what was read from the
// file.
char* KTFile::ReadString(char* buffer, int size) {
    if (!m_stream || !buffer || size <= 0)
        return nullptr;
    errno = 0;
    char* result = std::fgets(buffer, size, m_stream);
    if (!result && std::ferror(m_stream)) {
        const int e = LastError();
        std::clearerr(m_stream);
        ThrowError(KTFileException::genericException, e);
    }
    if (result && IsTextMode(m_openFlags)) {
        // CR LF reads as LF in a text stream.
        const size_t n = std::strlen(buffer);
        if (n >= 2 && buffer[n - 2] == '\r' && buffer[n - 1] == '\n') {
            buffer[n - 2] = '\n';
            buffer[n - 1] = 0;
        }
    }
    return result;
}

int64_t KTFile::GetPosition() const {
    if (!m_stream)
        ThrowError(KTFileException::invalidFile, EBADF);
    errno = 0;
    const off_t pos = ftello(m_stream);
    if (pos < 0)
        ThrowError(KTFileException::invalidFile, LastError());
    return pos;
}

// Measures by seeking to the end and back, so the stream must be seekable. The position is the
// same afterwards unless an exception is raised.
int64_t KTFile::GetLength() const {
    const int64_t here = GetPosition();
    errno = 0;
    if (fseeko(m_stream, 0, SEEK_END) != 0)
        ThrowError(KTFileException::invalidFile, LastError());
    const int64_t length = ftello(m_stream);
    if (length < 0 || fseeko(m_stream, here, SEEK_SET) != 0)
        ThrowError(KTFileException::invalidFile, LastError());
    return length;
}

size_t KTFile::Read(void* buffer, size_t count) {
    if (count == 0)
        return 0;
    if (!m_stream)
        ThrowError(KTFileException::genericException, EBADF);
    errno = 0;
    const size_t got = std::fread(buffer, 1, count, m_stream);
    // A short count alone means end of file and is returned as it is; only the stream's error flag
    // makes it a failure.
    if (got < count && std::ferror(m_stream)) {
        const int e = LastError();
        std::clearerr(m_stream);
        ThrowError(KTFileException::genericException, e);
    }
    return got;
}

void KTFile::Write(const void* buffer, size_t count) {
    if (count == 0)
        return;
    if (!m_stream)
        ThrowError(KTFileException::genericException, EBADF);
    errno = 0;
    if (std::fwrite(buffer, 1, count, m_stream) != count) {
        const int e = LastError();
        // This wipes the stream's own trace of the failure, so m_writeError has to carry it to
        // Close.
        std::clearerr(m_stream);
        if (!m_writeError)
            m_writeError = e;
        ThrowError(KTFileException::genericException, e);
    }
}

// The result counts from the start of the file whatever the origin, so Seek(0, end) returns the
// length. An unknown origin is raised as EINVAL without touching the stream.
int64_t KTFile::Seek(int64_t offset, int origin) {
    if (!m_stream)
        ThrowError(KTFileException::badSeek, EBADF);
    const int whence = origin == begin     ? SEEK_SET
                       : origin == current ? SEEK_CUR
                       : origin == end     ? SEEK_END
                                           : -1;
    errno = 0;
    if (whence < 0 || fseeko(m_stream, off_t(offset), whence) != 0)
        ThrowError(KTFileException::badSeek, whence < 0 ? EINVAL : LastError());
    return GetPosition();
}

// Gives up the file without raising: the result of fclose is ignored and a remembered write error
// is forgotten.
void KTFile::Abort() {
    if (m_stream && m_ownsStream)
        std::fclose(m_stream);
    m_stream = nullptr;
    m_writeError = 0;
}

// Writes may only fill the stream's buffer, so a full disk can show up first here or in Close.
void KTFile::Flush() {
    if (!m_stream)
        return;
    errno = 0;
    if (std::fflush(m_stream) != 0) {
        const int e = LastError();
        if (!m_writeError)
            m_writeError = e;
        ThrowError(KTFileException::diskFull, e);
    }
}

void* KTFile::Close() {
    if (m_stream) {
        // The members are cleared before anything can throw. The file thus counts as closed even
        // when Close raises, and the destructor cannot close the stream a second time.
        FILE* stream = m_stream;
        m_stream = nullptr;
        m_ownsStream = false;
        errno = 0;
        const bool closed = std::fclose(stream) == 0;
        const int earlier = m_writeError;
        m_writeError = 0;
        // An earlier write error takes precedence over the one from fclose, being nearer to the
        // first cause.
        if (!closed)
            ThrowError(KTFileException::diskFull, earlier ? earlier : LastError());
        if (earlier)
            ThrowError(KTFileException::diskFull, earlier);
    }
    return nullptr;
}

bool KTFile::IsOpen() const {
    return m_stream != nullptr;
}

bool KTFile::IsBinary() const {
    return (m_openFlags & typeBinary) != 0;
}

// Returning 0 for bufferCheck tells a caller that there is no direct buffer access; KTMemoryFile
// answers 1.
size_t KTFile::GetBufferPtr(unsigned, size_t, void**, void**) {
    return 0;
}

// The first two branches pass the string's length on, so zero bytes inside the text are written
// too, whereas WriteString stops at the first zero. The calls are virtual, so formatted output
// also works for a memory file.
void KTFile::WriteFormatted(const KTString& text) {
    if (m_openFlags & typeBinary) {
        Write(text.GetString(), size_t(text.GetLength()));
    } else if (m_openFlags & typeUtf8) {
        const std::string utf8 =
            platform::NarrowToUtf8(std::string_view(text.GetString(), size_t(text.GetLength())));
        Write(utf8.data(), utf8.size());
    } else {
        WriteString(text);
    }
}

void KTFile::Printf(const char* format, ...) {
    KTString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    WriteFormatted(text);
}

void KTFile::PrintfIndented(int indent, const char* format, ...) {
    if (indent > 0)
        WriteFormatted(KTString('\t', indent));
    KTString text;
    va_list args;
    va_start(args, format);
    text.FormatV(format, args);
    va_end(args);
    WriteFormatted(text);
}

// KTMemoryFile

KTMemoryFile::KTMemoryFile(size_t growBy, uint32_t flags) : m_growBy(growBy), m_autoDelete(true) {
    m_openFlags = flags;
}

KTMemoryFile::KTMemoryFile(uint8_t* buffer, size_t size, size_t growBy, uint32_t flags) {
    Attach(buffer, size, growBy, flags);
}

// Virtual calls made during destruction stay in this class, so the block goes to
// KTMemoryFile::Free even if a derived class overrides Free. Such a class has to close the file in
// its own destructor.
KTMemoryFile::~KTMemoryFile() {
    if (m_buffer)
        KTMemoryFile::Close();
}

// A block held before is neither freed nor returned, so it must be closed or detached first.
// Attaching 100 bytes with growBy 0 gives a file of 100 readable bytes; with growBy 16 it gives an
// empty file with room for 100.
void KTMemoryFile::Attach(uint8_t* buffer, size_t size, size_t growBy, uint32_t flags) {
    m_openFlags = flags;
    m_growBy = growBy;
    m_position = 0;
    m_buffer = buffer;
    m_bufferSize = buffer ? size : 0;
    m_fileSize = growBy == 0 ? m_bufferSize : 0;
    m_autoDelete = false;
}

// The caller now owns the block. The grow-by step is kept, so the file can be written again from
// empty, which Close does not allow.
uint8_t* KTMemoryFile::Detach() {
    uint8_t* buffer = m_buffer;
    m_buffer = nullptr;
    m_position = m_bufferSize = m_fileSize = 0;
    return buffer;
}

uint8_t* KTMemoryFile::Alloc(size_t bytes) {
    return static_cast<uint8_t*>(platform::TakeGrowableBlock(bytes));
}
uint8_t* KTMemoryFile::Realloc(uint8_t* block, size_t bytes) {
    return static_cast<uint8_t*>(platform::ResizeGrowableBlock(block, bytes));
}
void KTMemoryFile::Memcpy(uint8_t* target, const uint8_t* source, size_t bytes) {
    if (bytes)
        std::memcpy(target, source, bytes);
}
void KTMemoryFile::Free(uint8_t* block) {
    platform::ReleaseGrowableBlock(block);
}

void KTMemoryFile::GrowFile(size_t bytes) {
    if (m_bufferSize >= bytes)
        return;
    if (m_growBy == 0)
        ThrowMemoryException();
    // Rounds the shortfall up to whole steps. With a block of 4096, a step of 1024 and 5000 bytes
    // wanted, 904 are missing, so steps is 1 and needed is 5120; doubling gives 8192, which is
    // tried first.
    const size_t steps = (bytes - m_bufferSize + m_growBy - 1) / m_growBy;
    // Dividing instead of multiplying keeps the test itself from overflowing.
    if (steps > (SIZE_MAX - m_bufferSize) / m_growBy)
        ThrowMemoryException();
    const size_t needed = m_bufferSize + steps * m_growBy;
    // The block at least doubles (in whole grow-by steps), so that a file written piece by piece is
    // reallocated a logarithmic number of times; when the doubled block cannot be had, the smallest
    // one that holds the bytes is tried.
    size_t wanted = needed;
    // Near the top of the size range doubling could overflow, so the smallest sufficient size is
    // used.
    if (m_bufferSize <= SIZE_MAX / 2 - m_growBy) {
        const size_t doubled = m_bufferSize + (m_bufferSize + m_growBy - 1) / m_growBy * m_growBy;
        wanted = doubled > needed ? doubled : needed;
    }
    auto take = [this](size_t size) -> uint8_t* {
        if (m_buffer && m_autoDelete)
            return Realloc(m_buffer, size);
        // A caller's block is never reallocated: copy it into one of our own.
        uint8_t* own = Alloc(size);
        if (own && m_buffer)
            Memcpy(own, m_buffer, m_fileSize);
        return own;
    };
    size_t newSize = wanted;
    uint8_t* block = take(wanted);
    // The second attempt starts from m_buffer again, so a Realloc that fails must leave the old
    // block intact.
    if (!block && wanted != needed)
        block = take(newSize = needed);
    if (!block)
        ThrowMemoryException();
    // The members change only once a block is in hand, so a failed growth leaves the file as it
    // was. From here on the block is the file's own, and a caller's earlier block stays with the
    // caller.
    m_buffer = block;
    m_bufferSize = newSize;
    m_autoDelete = true;
}

// Shrinking keeps the block and pulls the position back to the new end. Growing clears the added
// bytes, which could otherwise show old contents of the block.
void KTMemoryFile::SetLength(size_t bytes) {
    if (bytes > m_bufferSize)
        GrowFile(bytes);
    if (bytes > m_fileSize)
        std::memset(m_buffer + m_fileSize, 0, bytes - m_fileSize);
    m_fileSize = bytes;
    if (m_position > bytes)
        m_position = bytes;
}

void KTMemoryFile::WriteString(const char* text) {
    if (!text)
        return;
    const std::string utf8 = platform::NarrowToUtf8(text);
    Write(utf8.data(), utf8.size());
}

bool KTMemoryFile::ReadString(KTString&) {
    return false;
}

char* KTMemoryFile::ReadString(char*, int) {
    return nullptr;
}

int64_t KTMemoryFile::GetPosition() const {
    return int64_t(m_position);
}

int64_t KTMemoryFile::GetLength() const {
    return int64_t(m_fileSize);
}

// The position may lie past the end after a seek; testing that first keeps the subtraction below
// from wrapping around.
size_t KTMemoryFile::Read(void* buffer, size_t count) {
    if (count == 0 || m_position >= m_fileSize)
        return 0;
    const size_t n = count < m_fileSize - m_position ? count : m_fileSize - m_position;
    Memcpy(static_cast<uint8_t*>(buffer), m_buffer + m_position, n);
    m_position += n;
    return n;
}

void KTMemoryFile::Write(const void* buffer, size_t count) {
    if (count == 0)
        return;
    if (count > SIZE_MAX - m_position)
        ThrowMemoryException();
    // May move the block, so pointers obtained earlier from GetData or GetBufferPtr are no longer
    // valid, and the source must not lie inside the block.
    GrowFile(m_position + count);
    // A gap left by a seek past the end reads as zeros.
    if (m_position > m_fileSize)
        std::memset(m_buffer + m_fileSize, 0, m_position - m_fileSize);
    Memcpy(m_buffer + m_position, static_cast<const uint8_t*>(buffer), count);
    m_position += count;
    if (m_position > m_fileSize)
        m_fileSize = m_position;
}

int64_t KTMemoryFile::Seek(int64_t offset, int origin) {
    int64_t base;
    switch (origin) {
    case begin:
        base = 0;
        break;
    case current:
        base = int64_t(m_position);
        break;
    case end:
        base = int64_t(m_fileSize);
        break;
    default:
        return -1;
    }
    // The base is not negative, so adding a negative offset cannot overflow; for a positive one
    // the limit is tested by subtraction. Seeking past the end is allowed and allocates nothing
    // until a write.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        ThrowFileException(KTFileException::badSeek, 0, nullptr);
    m_position = size_t(base + offset);
    return int64_t(m_position);
}

void KTMemoryFile::Abort() {
    KTMemoryFile::Close();
}

void KTMemoryFile::Flush() {}

void* KTMemoryFile::Close() {
    uint8_t* buffer = m_buffer;
    if (buffer && m_autoDelete) {
        Free(buffer);
        buffer = nullptr;
    }
    m_buffer = nullptr;
    // With the grow-by step at 0 the file cannot grow again until Attach sets a new one; a write
    // that needs room raises the memory exception.
    m_growBy = m_position = m_bufferSize = m_fileSize = 0;
    return buffer;
}

size_t KTMemoryFile::GetBufferPtr(unsigned command, size_t count, void** start, void** end) {
    switch (command) {
    case bufferCheck:
        return 1;
    case bufferCommit:
        // Never past the block: the bytes must have been written into it.
        if (m_position >= m_bufferSize)
            return 0;
        if (count > m_bufferSize - m_position)
            count = m_bufferSize - m_position;
        // Completes a bufferWrite: after 100 bytes were handed out at position 10, committing 100
        // moves the position to 110 and extends the file if it was shorter.
        m_position += count;
        if (m_position > m_fileSize)
            m_fileSize = m_position;
        return 0;
    case bufferWrite: {
        if (count > SIZE_MAX - m_position)
            ThrowMemoryException();
        GrowFile(m_position + count);
        // GrowFile can be overridden, so the range is limited to the block that is really there
        // and the result may be less than count. The position stays put until bufferCommit.
        const size_t stop = m_position + count < m_bufferSize ? m_position + count : m_bufferSize;
        if (start)
            *start = m_buffer + m_position;
        if (end)
            *end = m_buffer + stop;
        return stop - m_position;
    }
    case bufferRead: {
        // With 20 bytes of data, position 5 and count 30, the range is 5 to 20 and the result 15.
        // A position past the end is first pulled back to it, giving an empty range. Reading needs
        // no commit, as the position moves here.
        const size_t first = m_position < m_fileSize ? m_position : m_fileSize;
        const size_t stop = count < m_fileSize - first ? first + count : m_fileSize;
        if (start)
            *start = m_buffer + first;
        if (end)
            *end = m_buffer + stop;
        m_position = stop;
        return stop - first;
    }
    default:
        return 0;
    }
}
