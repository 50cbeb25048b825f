#pragma once
// The framework's byte streams: TStream (abstract, with an error flag), TDOSStream over a POSIX file
// descriptor and TBUFStream, a read-ahead window over another stream. Multi-byte values are
// little-endian; the Swap routines convert big-endian data.

#include <cstdint>

uint32_t SwapDword(uint32_t value);
uint16_t SwapWord(uint16_t value);
float SwapFloat(float value);

class TStream {
public:
    // Error values.
    static constexpr uint8_t kGeneralError = 1;
    static constexpr uint8_t kTruncateError = 3;
    static constexpr uint8_t kWriteErrorNoRetry = 0xFE;
    static constexpr uint8_t kShortTransfer = 0xFF;

    TStream() = default;
    virtual ~TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Sets error to 1 (the code is not kept).
    virtual void Error(int code);
    virtual int32_t Reopen();
    virtual int64_t Tell();
    virtual int64_t Size();
    // origin 0 from the start, 1 from the current position, 2 from the end.
    virtual int64_t Seek(int64_t offset, int origin);
    virtual int32_t Truncate();
    virtual int32_t Read(void* buffer, int32_t count);
    virtual int32_t Write(const void* data, int32_t count);
    // One text line without its line end, at most size - 1 bytes; answers its length.
    virtual int32_t ReadLine(char* buffer, int32_t size);
    // 1 unless the size is non-zero and 0 <= position < size.
    virtual int32_t AtEnd();
    virtual const char* GetName();
    virtual void Close();

    int32_t ReadByte(uint8_t& into);
    int32_t PeekByte(uint8_t& into);
    uint16_t ReadWord();
    uint32_t ReadDword();
    void WriteWord(uint16_t value);
    void WriteDword(uint32_t value);
    // A 16-bit length, then that many bytes: a new heap text (FreeText), null for a length below 1.
    char* ReadString();
    // A 16-bit length, then min(length, size - 1) bytes, always ended; the rest of the text is skipped.
    void ReadStringInto(char* buffer, int32_t size);
    void WriteString(const char* text);
    // The text, then lineEnd or CR LF.
    void WriteLine(const char* text);
    // Copies length bytes from position to the target in chunks of 0x6000, then seeks back here.
    int64_t CopyTo(TStream& target, int64_t position, int64_t length);

    uint8_t error = 0;
    uint8_t lineEnd = 0;
    int32_t readMode = 0;
};

class TDOSStream : public TStream {
public:
    // Open modes: bits 0-1 give 0 read, 1 write, 2 read and write (existing files) or 3 create or
    // empty; 0x4 only holds the name; 0x8 silent; 0x10 keeps a temporary file.
    static constexpr int32_t kRead = 0;
    static constexpr int32_t kWrite = 1;
    static constexpr int32_t kReadWrite = 2;
    static constexpr int32_t kCreate = 3;
    static constexpr int32_t kNoOpen = 0x4;
    static constexpr int32_t kSilent = 0x8;
    static constexpr int32_t kKeepTemporary = 0x10;

    // A null name makes a new unique file in the temporary folder, deleted with the stream.
    TDOSStream(const char* name, int32_t mode);
    ~TDOSStream() override;

    int32_t Reopen() override;
    int64_t Tell() override;
    int64_t Size() override;
    int64_t Seek(int64_t offset, int origin) override;
    int32_t Truncate() override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* data, int32_t count) override;
    const char* GetName() override { return fileName; }
    void Close() override;

    int handle = -1;
    char* fileName = nullptr;
    uint8_t temporary = 0;
    int32_t openMode;
};

class TBUFStream : public TStream {
public:
    // Borrows the source, which must outlive this stream.
    TBUFStream(TStream* source, int32_t bufferSize);
    ~TBUFStream() override;

    int64_t Tell() override { return position; }
    int64_t Size() override { return size; }
    int64_t Seek(int64_t offset, int origin) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    const char* GetName() override;

    // Moves to p, refilling or sliding the window when p lies outside it.
    void SetPosition(int64_t p);

    int64_t position = 0;
    int64_t size = 0;
    TStream* source;
    int32_t bufferSize;
    uint8_t* buffer = nullptr;
    int64_t windowStart = 0;
    int32_t windowLength = 0;
    int32_t windowOffset = 0;
    uint8_t dirty = 0;

private:
    void Fill(int64_t start, int32_t at, int32_t length);
};
