/*
 * Moves bits, bytes and words between memory and a KTFile through one buffer, in either direction.
 * When writing, data collects between m_start and m_current, and Flush hands it to the file once
 * the buffer is full or on request. When reading, m_current to m_end is the unread part, and Fill
 * replaces it when it is used up. m_bitPosition changes meaning with the mode: bits already used
 * in the current byte when writing, bits still unread in m_bitByte when reading. Close, or the
 * destructor, has to run before the last buffered bytes reach the file.
 */
#include "export/KTBitWriter.h"

#include "foundation/KTException.h"
#include "foundation/KTFile.h"

#include <cstring>
#include <string>

int UnsignedBitCount(uint64_t value) {
    int n = 0;
    for (; value; value >>= 1)
        ++n;
    return n;
}

// Adding one before negating also keeps the lowest 64-bit value from overflowing. 5 needs 3 bits
// and a sign, so 4; -4 has magnitude 3 here and needs 3 in all.
int SignedBitCount(int64_t value) {
    // The magnitude of a negative value is -(value + 1): -1 needs the sign bit and one more.
    const uint64_t magnitude = value >= 0 ? uint64_t(value) : uint64_t(-(value + 1));
    return value == -1 ? 2 : UnsignedBitCount(magnitude) + 1;
}

KTBitWriter::KTBitWriter(KTFile* file, int mode, int bigEndian, int bufferSize, uint8_t* buffer)
    : m_file(file), m_mode(mode), m_bigEndian(bigEndian) {
    // A caller's block that is too small is ignored rather than used, so WriteWord can count on
    // room for its 8 bytes after a flush.
    if (buffer != nullptr && bufferSize >= kMinBufferSize) {
        m_start = buffer;
        m_bufferSize = bufferSize;
    } else {
        m_bufferSize = bufferSize < kMinBufferSize ? kMinBufferSize : bufferSize;
        m_start = new uint8_t[size_t(m_bufferSize)];
        m_ownsBuffer = true;
    }
    m_current = m_start;
    m_end = m_start + m_bufferSize;
    *m_current = 0;
    // Reading starts with an empty buffer.
    if (IsReading())
        m_end = m_current;
}

KTBitWriter::~KTBitWriter() {
    // With kModeLeaveFile set, bytes still in the buffer are dropped unless the caller flushed
    // them.
    if (m_file != nullptr && (m_mode & kModeLeaveFile) == 0) {
        try {
            Close();
        } catch (KTException* e) {
            // A destructor cannot report; callers that care close explicitly.
            e->Delete();
        }
    }
    if (m_ownsBuffer)
        delete[] m_start;
}

void KTBitWriter::NextByte() {
    // The current byte is complete whatever its bit position says: count it before a flush.
    ++m_current;
    // This has to be cleared before Flush, which adds a byte for a non-zero bit position and would
    // write one byte too many.
    m_bitPosition = 0;
    if (m_current >= m_end) {
        Flush();
        return;
    }
    *m_current = 0;
}

// Splits the field over as many bytes as it touches. Nine bits 101010101 at bit position 5 put 101
// into the three free bits, then 010101 at the top of the next byte, leaving position 6.
void KTBitWriter::WriteBits(int value, int n) {
    if (n <= 0 || n > 31)
        return;
    uint32_t v = uint32_t(value) & ((1u << n) - 1);
    int free;
    for (;;) {
        if (m_bitPosition == 0) {
            if (m_current >= m_end)
                Flush();
            *m_current = 0;
        }
        free = 8 - m_bitPosition;
        if (free >= n)
            break;
        *m_current |= uint8_t(v >> (n - free));
        n -= free;
        NextByte();
        v &= (1u << n) - 1;
    }
    *m_current |= uint8_t(v << (free - n));
    // The position may become 8: the byte is full but still current. The next WriteBits then finds
    // no free bits and moves on through NextByte, and ByteAlign and Flush count the byte as well.
    m_bitPosition += n;
}

void KTBitWriter::ByteAlign() {
    if (m_bitPosition == 0) {
        if (m_current < m_end)
            *m_current = 0;
        return;
    }
    NextByte();
}

uint8_t* KTBitWriter::Reserve(size_t count) {
    ByteAlign();
    if (m_current + count > m_end)
        Flush();
    uint8_t* p = m_current;
    m_current += count;
    if (m_current < m_end)
        *m_current = 0;
    return p;
}

void KTBitWriter::WriteWord(uint64_t value, int bytes) {
    uint8_t* p = Reserve(size_t(bytes));
    for (int i = 0; i < bytes; ++i) {
        // Shifting makes the result independent of the machine's byte order. 0x123456 in three
        // bytes gives 12 34 56 when big-endian, else 56 34 12.
        const int shift = m_bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        p[i] = uint8_t(value >> shift);
    }
}

void KTBitWriter::WriteByte(int value) {
    WriteWord(uint32_t(value), 1);
}
void KTBitWriter::WriteWord16(uint32_t value) {
    WriteWord(value, 2);
}
void KTBitWriter::WriteWord24(uint32_t value) {
    WriteWord(value, 3);
}
void KTBitWriter::WriteWord32(uint32_t value) {
    WriteWord(value, 4);
}

void KTBitWriter::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteWord(bits, 4);
}

void KTBitWriter::WriteDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    WriteWord(bits, 8);
}

void KTBitWriter::WriteCount(uint32_t value) {
    // 0xFFFF itself takes the long form, since as a short word it would read as the marker.
    if (value < 0xFFFF) {
        WriteWord16(value);
    } else {
        WriteWord16(0xFFFF);
        WriteWord32(value);
    }
}

void KTBitWriter::WriteString(const char* text) {
    if (text != nullptr)
        WriteBytes(text, std::strlen(text));
}

void KTBitWriter::WriteStringZ(const char* text) {
    WriteString(text);
    WriteByte(0);
}

void KTBitWriter::WriteBytes(const void* data, size_t length) {
    ByteAlign();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Fills the buffer, flushes, writes whole buffer-fulls straight from the caller's data and
    // keeps the rest. With 100 of 128 bytes free, 400 bytes split into 100 buffered, 256 direct
    // and 44 buffered. The flush must come before the direct write to keep the bytes in order.
    const size_t room = size_t(m_end - m_current);
    const size_t first = length < room ? length : room;
    if (first > 0)
        std::memcpy(m_current, p, first);
    m_current += first;
    p += first;
    length -= first;
    if (length > 0) {
        Flush();
        const size_t direct = length - length % size_t(m_bufferSize);
        if (direct > 0 && m_file != nullptr)
            m_file->Write(p, direct);
        p += direct;
        length -= direct;
        std::memcpy(m_current, p, length);
        m_current += length;
    }
    if (m_current < m_end)
        *m_current = 0;
}

int64_t KTBitWriter::Flush() {
    if (IsReading())
        return m_file != nullptr ? GetPosition() : 0;
    // A partial byte goes out padded with zero bits, so a flush in the middle of a bit field
    // splits it; later bits start a new byte.
    size_t count = size_t(m_current - m_start);
    if (m_bitPosition != 0)
        ++count;
    if (count > 0 && m_file != nullptr)
        m_file->Write(m_start, count);
    m_current = m_start;
    m_bitPosition = 0;
    *m_start = 0;
    return m_file != nullptr ? m_file->GetPosition() : 0;
}

void KTBitWriter::Close() {
    if (m_file == nullptr)
        return;
    Flush();
    m_file = nullptr;
}

// --- Reading

void KTBitWriter::EndOfData() const {
    ThrowArchiveException(KTArchiveException::endOfFile,
                          m_file ? m_file->GetFileName().GetString() : nullptr);
}

bool KTBitWriter::Fill() {
    if (m_file == nullptr || !IsReading())
        return false;
    // This overwrites the buffer, so callers refill only when m_current has reached m_end. A short
    // read is fine, as m_end follows the count received.
    const size_t got = m_file->Read(m_start, size_t(m_bufferSize));
    m_current = m_start;
    m_end = m_start + got;
    return got > 0;
}

int KTBitWriter::NextReadByte() {
    if (m_current >= m_end && !Fill())
        return -1;
    return *m_current++;
}

bool KTBitWriter::TakeLineFeed() {
    // Looks at the next byte without taking it, refilling first if needed, so a byte other than a
    // line feed stays for the next read.
    if ((m_current < m_end || Fill()) && *m_current == '\n') {
        ++m_current;
        return true;
    }
    return false;
}

uint8_t KTBitWriter::TakeByte() {
    const int byte = NextReadByte();
    if (byte < 0)
        EndOfData();
    return uint8_t(byte);
}

uint64_t KTBitWriter::ReadWord(int bytes) {
    m_bitPosition = 0;
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const uint64_t byte = TakeByte();
        value = m_bigEndian ? value << 8 | byte : value | byte << (8 * i);
    }
    return value;
}

uint8_t KTBitWriter::ReadByte() {
    return uint8_t(ReadWord(1));
}
uint32_t KTBitWriter::ReadWord16() {
    return uint32_t(ReadWord(2));
}
uint32_t KTBitWriter::ReadWord24() {
    return uint32_t(ReadWord(3));
}
uint32_t KTBitWriter::ReadWord32() {
    return uint32_t(ReadWord(4));
}

float KTBitWriter::ReadFloat() {
    const uint32_t bits = uint32_t(ReadWord(4));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

double KTBitWriter::ReadDouble() {
    const uint64_t bits = ReadWord(8);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

uint32_t KTBitWriter::ReadBits(int n) {
    if (n <= 0 || n > 32)
        return 0;
    uint64_t value = 0;
    while (n > 0) {
        if (m_bitPosition == 0) {
            m_bitByte = TakeByte();
            m_bitPosition = 8;
        }
        const int take = n < m_bitPosition ? n : m_bitPosition;
        const int shift = m_bitPosition - take;
        // Takes bits from the top of what is unread. Three bits of 10110010 give 101 and leave
        // five for the next call.
        value = value << take | uint64_t((m_bitByte >> shift) & ((1 << take) - 1));
        m_bitPosition -= take;
        n -= take;
    }
    return uint32_t(value);
}

int32_t KTBitWriter::ReadSignedBits(int n) {
    const uint32_t bits = ReadBits(n);
    if (n <= 0 || n >= 32)
        return int32_t(bits);
    const uint32_t sign = 1u << (n - 1);
    // Flipping the sign bit and subtracting it extends the sign: for n = 3, 111 becomes 011, and 3
    // - 4 is -1.
    return int32_t((bits ^ sign) - sign);
}

void KTBitWriter::ReadBytes(void* data, size_t length) {
    m_bitPosition = 0;
    auto* out = static_cast<uint8_t*>(data);
    while (length > 0) {
        if (m_current >= m_end && !Fill())
            EndOfData();
        const size_t available = size_t(m_end - m_current);
        const size_t count = length < available ? length : available;
        std::memcpy(out, m_current, count);
        m_current += count;
        out += count;
        length -= count;
    }
}

KTString KTBitWriter::ReadStringZ() {
    m_bitPosition = 0;
    std::string text;
    for (uint8_t byte; (byte = TakeByte()) != 0;)
        text += char(byte);
    return KTString(text.c_str());
}

char* KTBitWriter::ReadLine(char* buffer, int maximum) {
    if (buffer == nullptr || maximum < 1)
        return nullptr;
    m_bitPosition = 0;
    int length = 0;
    bool any = false;
    while (length < maximum - 1) {
        const int byte = NextReadByte();
        if (byte < 0)
            break;
        any = true;
        buffer[length++] = char(byte);
        if (byte == '\n')
            break;
        if (byte == '\r') {
            // Only a line feed after it belongs to the line end; any other byte starts the next line.
            if (length < maximum - 1 && TakeLineFeed())
                buffer[length++] = '\n';
            break;
        }
    }
    buffer[length] = 0;
    return any ? buffer : nullptr;
}

// Joins pieces of up to 128 characters until one ends in a line end. An empty line returns true
// with empty text, which sets it apart from the end of the data.
bool KTBitWriter::ReadLine(KTString& text) {
    constexpr int kPiece = 128;
    std::string line;
    bool any = false;
    char piece[kPiece + 1];
    while (ReadLine(piece, kPiece + 1)) {
        any = true;
        const size_t n = std::strlen(piece);
        line.append(piece, n);
        const char last = n > 0 ? piece[n - 1] : 0;
        if (last == '\r')
            TakeLineFeed(); // the piece may have had no room for it
        if (last == '\n' || last == '\r')
            break;
    }
    // The line feed goes first because the carriage return stands before it.
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    text = KTString(line.c_str());
    return any;
}

// With big-endian words, the bytes FF 01 2C give 300.
uint32_t KTBitWriter::ReadCount() {
    const uint32_t byte = ReadByte();
    if (byte != 0xFF)
        return byte;
    const uint32_t word = ReadWord16();
    if (word == 0xFFFE)
        return uint32_t(-1);
    return word == 0xFFFF ? ReadWord32() : word;
}

uint32_t KTBitWriter::ReadCount16() {
    const uint32_t word = ReadWord16();
    return word == 0xFFFF ? ReadWord32() : word;
}

int64_t KTBitWriter::GetPosition() const {
    if (m_file == nullptr)
        return 0;
    const int64_t position = m_file->GetPosition();
    // After a 128-byte fill with 28 bytes taken, the file stands at 128 and 100 are unread, so the
    // answer is 28.
    return IsReading() ? position - int64_t(m_end - m_current) : position + int64_t(m_current - m_start);
}
