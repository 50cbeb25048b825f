#pragma once
// KTBitWriter: a buffered writer of bit fields, bytes and words over a KTFile. Bits are packed most
// significant first; words go most significant byte first when big-endian is set. Small writes collect
// in the buffer; the file sees one write per buffer-full.

#include <cstddef>
#include <cstdint>

class KTFile;

class KTBitWriter {
public:
    static constexpr int kModeRead = 1;      // reading mode (not supported: the writer only writes)
    static constexpr int kModeLeaveFile = 2; // the destructor does not close (flush) the file
    static constexpr int kMinBufferSize = 128;

    // The buffer is the caller's block when one is given and bufferSize is at least 128 (it stays the
    // caller's); otherwise the writer allocates at least 128 bytes.
    KTBitWriter(KTFile* file, int mode, int bigEndian, int bufferSize, uint8_t* buffer = nullptr);
    KTBitWriter(const KTBitWriter&) = delete;
    KTBitWriter& operator=(const KTBitWriter&) = delete;
    ~KTBitWriter();

    // The low n (1..31) bits of value, most significant first.
    void WriteBits(int value, int n);
    // Completes a partial byte with zero bits.
    void ByteAlign();
    void WriteByte(int value);
    void WriteWord16(uint32_t value);
    void WriteWord24(uint32_t value);
    void WriteWord32(uint32_t value);
    void WriteBytes(const void* data, size_t length);
    void WriteFloat(float value);
    void WriteDouble(double value);
    // Below 0xFFFF a 16-bit word, else 0xFFFF and a 32-bit word.
    void WriteCount(uint32_t value);
    void WriteString(const char* text);
    void WriteStringZ(const char* text);

    // Writes the buffered bytes (a partial byte counts as complete); the file position afterwards.
    int64_t Flush();
    // Flushes and detaches the file.
    void Close();

    KTFile* GetFile() const { return m_file; }
    int GetBitPosition() const { return m_bitPosition; }
    int GetBufferSize() const { return m_bufferSize; }
    // Whole bytes waiting in the buffer (not counting a partial byte).
    size_t GetBufferedBytes() const { return size_t(m_current - m_start); }

private:
    // Moves to the next byte, flushing when the buffer is used up.
    void NextByte();
    // Aligns and makes room for count bytes before the end of the buffer.
    uint8_t* Reserve(size_t count);
    void WriteWord(uint64_t value, int bytes);

    KTFile* m_file = nullptr;
    int m_mode = 0;
    int m_bigEndian = 1;
    int m_bufferSize = 0;
    bool m_ownsBuffer = false;
    uint8_t* m_start = nullptr;
    uint8_t* m_current = nullptr;
    uint8_t* m_end = nullptr;
    int m_bitPosition = 0;
};
