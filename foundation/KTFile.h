#pragma once
// KTFile, a file over a C runtime stream that raises KTFileException on failure, and
// KTMemoryFile, a file over a growable block of memory.

#include "foundation/KTException.h"
#include "foundation/KTObject.h"
#include "foundation/KTString.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

class KTFile : public KTObject {
    KT_DECLARE_DYNAMIC(KTFile)
    enum OpenFlags : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x0100,
        modeNoTruncate = 0x0200,
        typeUtf8 = 0x2000, // binary stream; formatted text output converted to UTF-8
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };
    enum BufferCommand { bufferRead = 0, bufferWrite = 1, bufferCommit = 2, bufferCheck = 3 };

    KTFile();
    // Over a stream opened elsewhere: Abort and destruction leave it open; Close still closes it.
    explicit KTFile(FILE* stream);
    // Opens at once; throws the KTFileException that Open reported.
    KTFile(const char* fileName, uint32_t flags);
    KTFile(const KTFile&) = delete;
    KTFile& operator=(const KTFile&) = delete;
    ~KTFile() override;

    // Text lines. Text streams (neither typeUtf8 nor typeBinary) hold UTF-8: written text is
    // converted to UTF-8 (bytes that are not UTF-8 count as Windows-1252), a line read drops its
    // CR LF or LF.
    virtual void WriteString(const char* text);
    virtual bool ReadString(KTString& line);          // false at end of file
    virtual char* ReadString(char* buffer, int size); // as fgets; null at end of file
    virtual int64_t GetPosition() const;
    // Reports failure through error (cause, system error, file name) instead of raising.
    virtual bool Open(const char* fileName, uint32_t flags, KTFileException* error = nullptr);
    virtual size_t Read(void* buffer, size_t count); // fewer at end of file
    virtual void Write(const void* buffer, size_t count);
    virtual int64_t Seek(int64_t offset, int origin);
    virtual void Abort();
    virtual void Flush();
    // KTMemoryFile returns its buffer when it did not free it; a KTFile returns null.
    virtual void* Close();
    virtual bool IsOpen() const;
    virtual bool IsBinary() const;
    virtual size_t GetBufferPtr(unsigned command, size_t count, void** start, void** end);
    // Bytes in the file.
    virtual int64_t GetLength() const;

    void Printf(const char* format, ...);
    void PrintfIndented(int indent, const char* format, ...);

    // The C runtime mode text Open uses for the flags.
    static KTString OpenModeText(uint32_t flags);

    const KTString& GetFileName() const { return m_fileName; }
    FILE* GetStream() const { return m_stream; }
    uint32_t GetOpenFlags() const { return m_openFlags; }

protected:
    [[noreturn]] void ThrowError(int32_t cause, int osError) const;
    void WriteFormatted(const KTString& text);

    uint32_t m_openFlags = 0;
    bool m_ownsStream = false;
    KTString m_fileName;
    FILE* m_stream = nullptr;
    // The system error of the first failed write since Open: Close reports it even when the stream
    // closes cleanly, so a caller that caught the write's exception cannot close the file as written.
    int m_writeError = 0;
};

class KTMemoryFile : public KTFile {
    KT_DECLARE_DYNAMIC(KTMemoryFile)
    // An empty file that allocates and owns its buffer.
    explicit KTMemoryFile(size_t growBy = 1024, uint32_t flags = 0);
    // Over the caller's buffer (never freed by the file): with growBy 0 the whole block is the
    // file's data; otherwise the block starts empty and may be replaced when it grows.
    KTMemoryFile(uint8_t* buffer, size_t size, size_t growBy = 0, uint32_t flags = 0);
    ~KTMemoryFile() override;

    void Attach(uint8_t* buffer, size_t size, size_t growBy = 0, uint32_t flags = 0);
    // Hands the buffer to the caller and forgets it.
    uint8_t* Detach();

    void WriteString(const char* text) override;
    bool ReadString(KTString& line) override;
    char* ReadString(char* buffer, int size) override;
    int64_t GetPosition() const override;
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t Seek(int64_t offset, int origin) override;
    void Abort() override;
    void Flush() override;
    void* Close() override;
    size_t GetBufferPtr(unsigned command, size_t count, void** start, void** end) override;
    int64_t GetLength() const override;

    // The C runtime's blocks; a large block freed is kept for the next memory file on the thread
    // (platform/GrowableBlock.h), so that its pages are reused.
    virtual uint8_t* Alloc(size_t bytes);
    virtual uint8_t* Realloc(uint8_t* block, size_t bytes);
    virtual void Memcpy(uint8_t* target, const uint8_t* source, size_t bytes);
    virtual void Free(uint8_t* block);
    // Makes room for bytes in whole grow-by steps, at least doubling the block (or, when that cannot be
    // had, the fewest steps that hold them); the memory exception when the buffer cannot grow.
    virtual void GrowFile(size_t bytes);
    virtual void SetLength(size_t bytes);

    const uint8_t* GetData() const { return m_buffer; }
    size_t GetBufferSize() const { return m_bufferSize; }

protected:
    size_t m_growBy = 0;
    size_t m_position = 0;
    size_t m_bufferSize = 0;
    size_t m_fileSize = 0;
    uint8_t* m_buffer = nullptr;
    bool m_autoDelete = false;
};
