#pragma once
// A file written beside its target under a temporary name and renamed over the target only when the
// writer commits it, so that a failed or abandoned write leaves an existing target as it was.

#include <cstdio>
#include <string>

namespace platform {

class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    // Discards an uncommitted file.
    ~TemporaryFile();

    // Creates a new empty file beside target for binary writing; false (Error() tells why) when it
    // cannot be made. A file still open from an earlier call is discarded first.
    bool Open(const std::string& target);
    FILE* Stream() const { return m_stream; }
    bool IsOpen() const { return m_stream != nullptr; }
    const std::string& Path() const { return m_path; }
    const std::string& Target() const { return m_target; }

    // Flushes and closes the file and renames it over the target. false when any of that fails; the
    // temporary file is then removed and the target left untouched.
    bool Commit();
    // Closes and removes the temporary file.
    void Discard();
    // The errno value of the last failure, 0 when none.
    int Error() const { return m_error; }

private:
    FILE* m_stream = nullptr;
    std::string m_path;
    std::string m_target;
    int m_error = 0;
};

// Writes the bytes as the whole content of path through a temporary file; false (with errno in *error
// when given) when the file cannot be written completely.
bool WriteWholeFile(const std::string& path, const void* bytes, size_t count, int* error = nullptr);

} // namespace platform
