#pragma once
// Compound files (the structured-storage form older scene documents were kept in): the test of a file's
// first bytes, and a read-only reader of one stream of the root storage. The file is never written.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The eight bytes every compound file begins with.
inline constexpr uint8_t kCompoundFileSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

enum class StorageKind {
    kPlain,      // readable, and not beginning with the signature (shorter files included)
    kCompound,   // begins with the signature
    kUnreadable, // missing, or its first bytes cannot be read; osError says why
};
StorageKind TestStorageFile(const char* path, int* osError = nullptr);

class CompoundFile {
public:
    enum Status {
        kOk,
        kCannotOpen,  // the file cannot be opened for reading (osError)
        kDamaged,     // not a compound file the reader can follow (header, allocation tables, directory)
        kNoStream,    // the root holds no stream of that name
        kShortStream, // the stream's size lies beyond the file, or fewer bytes could be read
    };

    CompoundFile();
    ~CompoundFile();
    CompoundFile(const CompoundFile&) = delete;
    CompoundFile& operator=(const CompoundFile&) = delete;

    // Opens the file read-only and reads its directory.
    Status Open(const char* path);
    // The root storage's stream whose name equals name (letter case aside), read whole into bytes.
    Status ReadRootStream(const char* name, std::vector<uint8_t>& bytes);
    void Close();

    int GetOsError() const { return m_osError; }
    // The reader's own account of the last failure, for logs; empty when none.
    const std::string& GetErrorText() const { return m_errorText; }

private:
    void* m_input = nullptr;   // the file as the reader sees it
    void* m_storage = nullptr; // its root storage
    int64_t m_fileSize = 0;
    int m_osError = 0;
    std::string m_errorText;
};

} // namespace platform
