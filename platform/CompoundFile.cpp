/*
 * Checks files for the compound signature and reads single streams out of them with libgsf.
 * TestStorageFile works with plain system calls and needs no reader. For a stream, Open must
 * succeed first: it creates the file input and the storage on top of it, ReadRootStream searches
 * that storage, and Close drops both. The library objects are held as void pointers and cast back
 * by Input and Storage, which keeps its types out of the header.
 */
#include "platform/CompoundFile.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The library is initialised once per process, even when several threads open files at the same
// time.
void InitReader() {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

GsfInput* Input(void* p) {
    return static_cast<GsfInput*>(p);
}
GsfInfile* Storage(void* p) {
    return static_cast<GsfInfile*>(p);
}

// Takes over the error: frees it and sets the pointer to null, as GLib expects before the variable
// is passed to another call. A null error gives an empty text.
std::string TakeMessage(GError*& error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "";
    if (error != nullptr)
        g_error_free(error);
    error = nullptr;
    return text;
}

} // namespace

StorageKind TestStorageFile(const char* path, int* osError) {
    if (osError != nullptr)
        *osError = 0;
    errno = 0;
    const int fd = path != nullptr ? ::open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        if (osError != nullptr)
            *osError = path != nullptr && errno != 0 ? errno : ENOENT;
        return StorageKind::kUnreadable;
    }
    uint8_t head[sizeof kCompoundFileSignature];
    size_t got = 0;
    int failure = 0;
    // A read may return fewer bytes than asked, so it goes on until the head is full or the file
    // ends, and an interrupted read is repeated. A 5-byte file stops at got = 5 and counts as
    // plain.
    while (got < sizeof head) {
        const ssize_t n = ::read(fd, head + got, sizeof head - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved at once, because close may change errno.
            failure = errno != 0 ? errno : EIO;
            break;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    if (failure != 0) {
        if (osError != nullptr)
            *osError = failure;
        return StorageKind::kUnreadable;
    }
    return got == sizeof head && std::memcmp(head, kCompoundFileSignature, sizeof head) == 0
               ? StorageKind::kCompound
               : StorageKind::kPlain;
}

CompoundFile::CompoundFile() = default;

CompoundFile::~CompoundFile() {
    Close();
}

// Leaves the system error and the text alone, so Open can close after a failure and the caller can
// still ask for the reason. A repeated call finds null pointers and releases nothing twice.
void CompoundFile::Close() {
    if (m_storage != nullptr)
        g_object_unref(Storage(m_storage));
    if (m_input != nullptr)
        g_object_unref(Input(m_input));
    m_storage = nullptr;
    m_input = nullptr;
    m_fileSize = 0;
}

CompoundFile::Status CompoundFile::Open(const char* path) {
    Close();
    m_osError = 0;
    m_errorText.clear();
    InitReader();
    // The size and the reason of a failure come from the system; the reader then opens it read-only.
    struct stat info;
    errno = 0;
    if (path == nullptr || ::stat(path, &info) != 0) {
        m_osError = path != nullptr && errno != 0 ? errno : ENOENT;
        return kCannotOpen;
    }
    if (S_ISDIR(info.st_mode)) {
        m_osError = EISDIR;
        return kCannotOpen;
    }
    GError* error = nullptr;
    // Reset so that a failure is not reported with a leftover code; if the library sets none,
    // EACCES stands in.
    errno = 0;
    GsfInput* input = gsf_input_stdio_new(path, &error);
    if (input == nullptr) {
        m_osError = errno != 0 ? errno : EACCES;
        m_errorText = TakeMessage(error);
        return kCannotOpen;
    }
    m_input = input;
    m_fileSize = gsf_input_size(input);
    GsfInfile* storage = gsf_infile_msole_new(input, &error);
    if (storage == nullptr) {
        // The system error stays 0 here, since the file could be opened and it is the reader that
        // rejects its contents.
        m_errorText = TakeMessage(error);
        Close();
        return kDamaged;
    }
    m_storage = storage;
    return kOk;
}

// The output is empty for every status but kOk. An empty stream is also kOk with no bytes, so
// callers must look at the status. Without an open storage the result is kDamaged, and a null name
// matches nothing.
CompoundFile::Status CompoundFile::ReadRootStream(const char* name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (m_storage == nullptr)
        return kDamaged;
    GsfInfile* root = Storage(m_storage);
    const int count = gsf_infile_num_children(root);
    GsfInput* stream = nullptr;
    for (int i = 0; i < count && stream == nullptr; ++i) {
        const char* entry = gsf_infile_name_by_index(root, i);
        if (entry == nullptr || name == nullptr || ::strcasecmp(entry, name) != 0)
            continue;
        GsfInput* child = gsf_infile_child_by_index(root, i);
        if (child == nullptr)
            continue;
        // A storage of that name is not the stream.
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            g_object_unref(child);
            continue;
        }
        stream = child;
    }
    if (stream == nullptr)
        return kNoStream;
    const gsf_off_t size = gsf_input_size(stream);
    // A stream can never hold more than the file: a larger size is damage, not an allocation to try.
    if (size < 0 || size > m_fileSize) {
        g_object_unref(stream);
        return kShortStream;
    }
    bytes.resize(size_t(size));
    size_t done = 0;
    constexpr size_t kChunk = 1 << 16;
    while (done < bytes.size()) {
        // Reads in pieces of 64 KiB: 150000 bytes arrive as 65536, 65536 and 18928.
        const size_t n = std::min(kChunk, bytes.size() - done);
        if (gsf_input_read(stream, n, bytes.data() + done) == nullptr)
            break;
        done += n;
    }
    g_object_unref(stream);
    // A partly read stream is discarded whole, so no caller gets truncated data.
    if (done < bytes.size()) {
        bytes.clear();
        return kShortStream;
    }
    return kOk;
}

} // namespace platform
