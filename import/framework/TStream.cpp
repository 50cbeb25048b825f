/*
 * Moves bytes, little-endian numbers, counted strings and text lines between memory and a file
 * descriptor, directly or through a read window over another stream. The typed readers and writers
 * of TStream are built on the Read, Write, Seek, Tell and Size that a concrete stream supplies.
 * TDOSStream does this with system calls, and TBUFStream keeps part of its source in memory. Both
 * share the error field: once TDOSStream has set it, its transfers do nothing until an absolute
 * Seek or a Reopen succeeds, so a caller can read a whole record and check error afterwards.
 */
#include "import/framework/TStream.h"

#include "import/framework/FrameworkUtil.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

uint32_t SwapDword(uint32_t value) {
    // Each byte is masked into its mirrored place, so 0x11223344 becomes 0x44332211.
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

uint16_t SwapWord(uint16_t value) {
    return uint16_t((value >> 8) | (value << 8));
}

float SwapFloat(float value) {
    uint32_t bits;
    // The bits travel through an integer by memcpy, because reading a float through an integer
    // pointer would break the aliasing rules.
    std::memcpy(&bits, &value, 4);
    bits = SwapDword(bits);
    std::memcpy(&value, &bits, 4);
    return value;
}

// --- TStream ----------------------------------------------------------------------------------------

void TStream::Error(int) {
    error = kGeneralError;
}
int32_t TStream::Reopen() {
    return 0;
}
int64_t TStream::Tell() {
    return 0;
}
int64_t TStream::Size() {
    return 0;
}
int64_t TStream::Seek(int64_t, int) {
    return 0;
}
int32_t TStream::Truncate() {
    return 0;
}
int32_t TStream::Read(void*, int32_t) {
    return 0;
}
int32_t TStream::Write(const void*, int32_t) {
    return 0;
}
const char* TStream::GetName() {
    return nullptr;
}
void TStream::Close() {}

int32_t TStream::AtEnd() {
    // A size of 0 counts as the end, so a stream that keeps the base Size, and a closed
    // TDOSStream, are at their end from the start.
    int64_t size = Size();
    int64_t position = Tell();
    return size != 0 && position >= 0 && position < size ? 0 : 1;
}

// Reads up to size - 1 bytes in one go, cuts the text at the first line end and seeks back to just
// after it. A line too long for the buffer comes out in pieces over several calls. An empty line
// also returns 0; failure differs by setting error.
int32_t TStream::ReadLine(char* buffer, int32_t size) {
    if (!buffer || size <= 0)
        return 0;
    int64_t start = Tell();
    int32_t got = size > 1 ? Read(buffer, size - 1) : 0;
    if (got <= 0) {
        buffer[0] = 0;
        error = kGeneralError;
        return 0;
    }
    int32_t length = 0;
    while (length < got && buffer[length] != '\r' && buffer[length] != '\n')
        ++length;
    if (length == got) {
        buffer[got] = 0;
        return got;
    }
    // The line end: a run of the first end character, then a run of the other one.
    char first = buffer[length], other = first == '\r' ? '\n' : '\r';
    // Only one run of each character is taken: in "a\r\n\r\nb" the first call stops after the
    // first pair and the next gives an empty line, while in "a\n\nb" both ends are swallowed
    // together.
    int32_t end = length;
    while (end < got && buffer[end] == first)
        ++end;
    while (end < got && buffer[end] == other)
        ++end;
    buffer[length] = 0;
    // The block read usually runs past the line, and near the end of a file it leaves a
    // short-transfer error in TDOSStream. This absolute seek puts the position right and clears
    // that error.
    Seek(start + end, 0);
    return length;
}

int32_t TStream::ReadByte(uint8_t& into) {
    into = 0;
    return Read(&into, 1);
}

int32_t TStream::PeekByte(uint8_t& into) {
    int32_t got = ReadByte(into);
    // Steps back only when a byte came; otherwise the position never moved and the seek would lose
    // a byte.
    if (got)
        Seek(-1, 1);
    return got;
}

uint16_t TStream::ReadWord() {
    if (error)
        return 0;
    // The zeros matter: TBUFStream::Read leaves bytes it cannot supply untouched. Assembling by
    // shifts gives the same value on any host, so bytes 34 12 read as 0x1234.
    uint8_t b[2] = {0, 0};
    Read(b, 2);
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TStream::ReadDword() {
    if (error)
        return 0;
    uint8_t b[4] = {0, 0, 0, 0};
    Read(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void TStream::WriteWord(uint16_t value) {
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    Write(b, 2);
}

void TStream::WriteDword(uint32_t value) {
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    Write(b, 4);
}

// Reads a 16-bit length and that many bytes into a new array, which the caller must release. Null
// stands for an empty string, a negative length and a stream already in error alike. After a short
// read the text ends where the data did.
char* TStream::ReadString() {
    int16_t length = int16_t(ReadWord());
    if (length < 1)
        return nullptr;
    char* text = new (std::nothrow) char[size_t(length) + 1];
    if (!text) {
        // Skips the text even without memory for it, so that the next field is read from its
        // proper place.
        Seek(length, 1);
        return nullptr;
    }
    int32_t got = Read(text, length);
    text[got > 0 ? got : 0] = 0;
    return text;
}

void TStream::ReadStringInto(char* buffer, int32_t size) {
    int16_t length = int16_t(ReadWord());
    if (!buffer || size <= 0) {
        if (length > 0)
            Seek(length, 1);
        return;
    }
    buffer[0] = 0;
    if (length < 1)
        return;
    // Keeps what fits and skips the rest, leaving the stream after the whole string. With length
    // 10 and size 8, 7 bytes are read, the terminator takes the eighth and 3 bytes are skipped.
    int32_t wanted = length < size - 1 ? length : size - 1;
    int32_t got = wanted > 0 ? Read(buffer, wanted) : 0;
    buffer[got > 0 ? got : 0] = 0;
    if (length > wanted)
        Seek(length - wanted, 1);
}

void TStream::WriteString(const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    // The readers take the length as signed, so anything above 0x7FFF would come back as negative
    // and its text would be left in the stream.
    if (length > 0x7FFF)
        length = 0x7FFF;
    WriteWord(uint16_t(length));
    if (length)
        Write(text, int32_t(length));
}

void TStream::WriteLine(const char* text) {
    if (text && *text)
        Write(text, int32_t(std::strlen(text)));
    if (lineEnd) {
        Write(&lineEnd, 1);
    } else {
        static const char crlf[2] = {'\r', '\n'};
        Write(crlf, 2);
    }
}

// Copies from an absolute position in chunks and then returns this stream to where it was; the
// target is written at its current position. A length of 60000 goes as 24576, 24576 and 10848
// bytes. A result below length means that the source ended, a stream failed or memory ran out.
int64_t TStream::CopyTo(TStream& target, int64_t position, int64_t length) {
    constexpr int32_t kChunk = 0x6000;
    if (length <= 0)
        return 0;
    int64_t here = Tell();
    Seek(position, 0);
    int32_t chunkSize = length < kChunk ? int32_t(length) : kChunk;
    uint8_t* chunk = new (std::nothrow) uint8_t[size_t(chunkSize)];
    int64_t copied = 0;
    while (chunk && copied < length && !error && !target.error) {
        int64_t left = length - copied;
        int32_t n = Read(chunk, left < chunkSize ? int32_t(left) : chunkSize);
        if (n <= 0)
            break;
        target.Write(chunk, n);
        // Checked before counting, so a chunk that the target failed to take in full is not part
        // of the result.
        if (target.error)
            break;
        copied += n;
    }
    delete[] chunk;
    Seek(here, 0);
    return copied;
}

// --- TDOSStream -------------------------------------------------------------------------------------

TDOSStream::TDOSStream(const char* name, int32_t mode) : openMode(mode) {
    if (!name) {
        // A unique file of our own in the temporary folder: never one the user has.
        const char* folder = std::getenv("TMPDIR");
        std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/kalvo-stream-XXXXXX";
        // mkstemp replaces the X characters in place and creates the file, so the real name can be
        // copied only after this call.
        int fd = mkstemp(pattern.data());
        if (fd < 0) {
            error = kGeneralError;
            return;
        }
        fileName = CopyText(pattern.c_str());
        temporary = 1;
        // With kNoOpen the empty file stays on disk and just its name is held; the destructor
        // still removes it unless kKeepTemporary is set.
        if (mode & kNoOpen)
            ::close(fd);
        else
            handle = fd;
        return;
    }
    fileName = CopyText(name);
    if (mode & kNoOpen)
        return;
    int flags = O_CLOEXEC;
    switch (mode & 3) {
    case kRead:
        flags |= O_RDONLY;
        break;
    case kWrite:
        flags |= O_WRONLY;
        break;
    case kReadWrite:
        flags |= O_RDWR;
        break;
    default:
        // Any mode not named above creates the file, or empties an existing one.
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    }
    handle = ::open(name, flags, 0644);
    error = handle >= 0 ? 0 : kGeneralError;
}

TDOSStream::~TDOSStream() {
    Close();
    if (temporary && fileName && !(openMode & kKeepTemporary))
        ::unlink(fileName);
    FreeText(fileName);
}

int32_t TDOSStream::Reopen() {
    if (handle < 0 || !fileName)
        return 0;
    int64_t position = Tell();
    ::close(handle);
    // Opens for reading and writing whatever the first mode was, without O_CREAT or O_TRUNC, so
    // the contents survive and a file that has gone is an error.
    handle = ::open(fileName, O_RDWR | O_CLOEXEC);
    if (handle < 0) {
        Error(1);
        return 0;
    }
    error = 0;
    ::lseek(handle, off_t(position), SEEK_SET);
    return 1;
}

int64_t TDOSStream::Tell() {
    if (handle < 0)
        return 0;
    off_t at = ::lseek(handle, 0, SEEK_CUR);
    if (at < 0) {
        Error(2);
        return 0;
    }
    return at;
}

int64_t TDOSStream::Size() {
    if (handle < 0)
        return 0;
    // The size is found by moving the descriptor to the end, so the position has to be saved and
    // put back.
    off_t at = ::lseek(handle, 0, SEEK_CUR);
    off_t end = ::lseek(handle, 0, SEEK_END);
    if (at >= 0)
        ::lseek(handle, at, SEEK_SET);
    return end < 0 ? 0 : end;
}

int64_t TDOSStream::Seek(int64_t offset, int origin) {
    if (handle < 0) {
        Error(2);
        return -1;
    }
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    off_t at = ::lseek(handle, off_t(offset), whence);
    // Relative seeks answer 1 rather than a position and leave error alone; the absolute form is
    // the one that clears it.
    if (origin == 1 || origin == 2)
        return 1;
    if (at == off_t(offset)) {
        error = 0;
        return offset;
    }
    Error(2);
    return -1;
}

int32_t TDOSStream::Truncate() {
    if (handle < 0 || ::ftruncate(handle, off_t(Tell())) != 0) {
        error = kTruncateError;
        return 0;
    }
    return 1;
}

// Fills the whole buffer in every case, with zeros where no data came. Asking for 10 bytes with 4
// left returns 4, zeroes the other 6 and sets kShortTransfer, after which further reads give zeros
// and return 0.
int32_t TDOSStream::Read(void* buffer, int32_t count) {
    if (!buffer || count <= 0)
        return 0;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if (error || handle < 0) {
        std::memset(bytes, 0, size_t(count));
        if (handle < 0)
            error = kGeneralError;
        return 0;
    }
    int32_t total = 0;
    while (total < count) {
        ssize_t n = ::read(handle, bytes + total, size_t(count - total));
        // A signal may interrupt the call before any byte has moved; that is no failure, so it is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += int32_t(n);
    }
    if (total < count) {
        error = kShortTransfer;
        std::memset(bytes + total, 0, size_t(count - total));
    }
    return total;
}

int32_t TDOSStream::Write(const void* data, int32_t count) {
    if (error || handle < 0 || !data || count <= 0)
        return 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    int32_t total = 0;
    while (total < count) {
        ssize_t n = ::write(handle, bytes + total, size_t(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += int32_t(n);
    }
    if (total < count)
        error = openMode == kRead ? kWriteErrorNoRetry : kShortTransfer;
    return total;
}

void TDOSStream::Close() {
    if (handle >= 0)
        ::close(handle);
    // Marks the stream closed, so a second Close, such as the destructor's, does not close a
    // descriptor number that may since belong to another file.
    handle = -1;
}

// --- TBUFStream -------------------------------------------------------------------------------------

TBUFStream::TBUFStream(TStream* from, int32_t windowSize)
    : source(from), bufferSize(windowSize < 2 ? 2 : windowSize) {
    // The window is at least 2 bytes because SetPosition divides by half its size. The size of the
    // source is taken once here, so later growth is not seen.
    if (!source) {
        error = kGeneralError;
        return;
    }
    int64_t start = source->Tell();
    size = source->Size();
    buffer = new (std::nothrow) uint8_t[size_t(bufferSize)];
    if (!buffer) {
        error = kGeneralError;
        return;
    }
    windowLength = int32_t(size < bufferSize ? size : bufferSize);
    Fill(0, 0, windowLength);
    // Takes over the position the source had. The end goes through Seek because SetPosition
    // accepts only positions that have a byte.
    if (start > 0 && start < size)
        SetPosition(start);
    else if (start >= size)
        Seek(size, 0);
}

TBUFStream::~TBUFStream() {
    delete[] buffer;
}

const char* TBUFStream::GetName() {
    return source ? source->GetName() : nullptr;
}

void TBUFStream::Fill(int64_t start, int32_t at, int32_t length) {
    if (length <= 0)
        return;
    // Seeks the source each time, so its position may be moved by others between fills, and is
    // itself changed by this stream.
    source->Seek(start, 0);
    int32_t got = source->Read(buffer + at, length);
    if (got < length)
        std::memset(buffer + at + (got > 0 ? got : 0), 0, size_t(length - (got > 0 ? got : 0)));
}

void TBUFStream::SetPosition(int64_t p) {
    if (!buffer) {
        error = kGeneralError;
        return;
    }
    if (p >= windowStart && p < windowStart + windowLength) {
        windowOffset = int32_t(p - windowStart);
        position = p;
        return;
    }
    if (p < 0 || p >= size) {
        error = kGeneralError;
        return;
    }
    int32_t half = bufferSize / 2;
    // The window starts one half before the half that holds p, which leaves room for short steps
    // back. With a window of 8 and p = 9, 9 / 4 - 1 = 1 gives start 4, covering 4 to 11.
    int64_t c = (p / half - 1) * half;
    if (c < 0)
        c = 0;
    int64_t left = size - c;
    int32_t length = int32_t(left < bufferSize ? left : bufferSize);
    if (c == windowStart + half && windowLength == bufferSize) {
        // Reading forward: keep the upper half, read only what follows it.
        int32_t keep = windowLength - half;
        std::memmove(buffer, buffer + half, size_t(keep));
        Fill(c + keep, keep, length - keep);
    } else {
        Fill(c, 0, length);
    }
    windowStart = c;
    windowLength = length;
    error = 0;
    windowOffset = int32_t(p - windowStart);
    position = p;
}

int64_t TBUFStream::Seek(int64_t offset, int origin) {
    // A target outside 0 to size changes nothing, and the unchanged position is returned, so the
    // caller can tell by comparing.
    int64_t target = origin == 1 ? position + offset : origin == 2 ? size + offset : offset;
    if (target >= 0 && target < size) {
        SetPosition(target);
    } else if (target == size) {
        // The end is a valid place to be, with nothing left to read.
        position = size;
        int64_t offsetInWindow = size - windowStart;
        // The window is not moved for the end; the offset is held to its length so that it never
        // points beyond the buffer.
        windowOffset = int32_t(offsetInWindow <= windowLength ? offsetInWindow : windowLength);
        error = 0;
    }
    return position;
}

int32_t TBUFStream::Read(void* out, int32_t n) {
    if (n <= 0 || !out || !buffer)
        return 0;
    // A window shorter than bufferSize already reaches the end of the source, so only a full one
    // can have more data after it.
    if (windowOffset + int64_t(n) > windowLength && windowLength == bufferSize) {
        // Slide the window forward, then come back to the current position.
        uint8_t before = error;
        int64_t p = position;
        SetPosition(p + n);
        SetPosition(p);
        // The trial move past the end sets error and a successful load clears it; neither should
        // show to the caller, who learns of a short read from the count.
        error = before;
    }
    int32_t available = windowLength - windowOffset;
    if (available < 0 || position >= size)
        available = 0;
    int32_t count = n < available ? n : available;
    if (count > 0)
        std::memcpy(out, buffer + windowOffset, size_t(count));
    position += count;
    windowOffset += count;
    return count;
}
