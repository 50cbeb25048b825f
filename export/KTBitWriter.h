#pragma once
// KTBitWriter: a buffered writer of bit fields, bytes and words over a KTFile. Bits are packed most
// significant first; words go most significant byte first when big-endian is set. Small writes collect
// in the buffer; the file sees one write per buffer-full. In reading mode the same buffer is filled from
// the file and the reading operations take back what the writing ones wrote; a read that needs more
// bytes than the file holds raises KTArchiveException cause 3 (end of data).

#include "foundation/KTString.h"

#include <cstddef>
#include <cstdint>

class KTFile;

// The number of bits a field needs for the value: unsigned (0 for 0), and signed with its sign bit
// (1 for 0, 2 for -1).
int UnsignedBitCount(uint64_t value);
int SignedBitCount(int64_t value);

class KTBitWriter {
public:
    static constexpr int kModeRead = 1;      // reading mode: the buffer is filled from the file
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

    // Reading mode. Whole-byte reads drop what is left of a partly read byte first.
    uint8_t ReadByte();
    uint32_t ReadWord16();
    uint32_t ReadWord24();
    uint32_t ReadWord32();
    float ReadFloat();
    double ReadDouble();
    // n (1..32) bits, most significant first; the signed form extends bit n - 1.
    uint32_t ReadBits(int n);
    int32_t ReadSignedBits(int n);
    void ReadBytes(void* data, size_t length);
    // The bytes up to a zero byte, which is consumed too.
    KTString ReadStringZ();
    // One line into buffer (maximum bytes, the terminating zero included): stops after a line feed, a
    // carriage return, or a carriage return and its line feed; the line end is kept. Null when the data
    // ended before anything was read.
    char* ReadLine(char* buffer, int maximum);
    // One line of any length without its line end; false at the end of the data.
    bool ReadLine(KTString& text);
    // A byte; 0xFF: a 16-bit word follows, 0xFFFE meaning -1 and 0xFFFF a 32-bit word after it.
    uint32_t ReadCount();
    // WriteCount's form: a 16-bit word; 0xFFFF: a 32-bit word follows.
    uint32_t ReadCount16();
    // The file position of the next byte to read (reading) or to write (writing, whole bytes).
    int64_t GetPosition() const;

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
    bool IsReading() const { return (m_mode & kModeRead) != 0; }
    // Refills the empty buffer from the file; false when the file has nothing more.
    bool Fill();
    // The next byte, or -1 at the end of the data.
    int NextReadByte();
    // Consumes the next byte when it is a line feed.
    bool TakeLineFeed();
    // The next byte; raises end of data when there is none.
    uint8_t TakeByte();
    uint64_t ReadWord(int bytes);
    [[noreturn]] void EndOfData() const;

    KTFile* m_file = nullptr;
    int m_mode = 0;
    int m_bigEndian = 1;
    int m_bufferSize = 0;
    bool m_ownsBuffer = false;
    uint8_t* m_start = nullptr;
    uint8_t* m_current = nullptr;
    uint8_t* m_end = nullptr;
    int m_bitPosition = 0;
    int m_bitByte = 0; // reading: the byte whose m_bitPosition low bits are unread
};
