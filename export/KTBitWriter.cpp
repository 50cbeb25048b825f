#include "export/KTBitWriter.h"

#include "foundation/KTFile.h"

#include <cstring>

KTBitWriter::KTBitWriter(KTFile* file, int mode, int bigEndian, int bufferSize, uint8_t* buffer)
    : m_file(file), m_mode(mode & ~kModeRead), m_bigEndian(bigEndian) {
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
}

KTBitWriter::~KTBitWriter() {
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
    if (m_current + 1 >= m_end) {
        Flush();
        return;
    }
    ++m_current;
    *m_current = 0;
    m_bitPosition = 0;
}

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
