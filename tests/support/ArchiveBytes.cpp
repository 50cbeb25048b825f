/*
 * Runs a caller's function on an archive over a memory file, either to collect the bytes it stores
 * or to read bytes back with a thrown KTException reduced to an integer. Load and LoadAndDelete
 * share one reader and differ only in whether received objects are deleted. The word helpers go
 * through memcpy, so offsets need no alignment, but four bytes must exist there.
 */
#include "tests/support/ArchiveBytes.h"

#include <cstdlib>
#include <cstring>

#include "foundation/KTFile.h"

namespace kalvotest {

Bytes Store(const std::function<void(KTArchive&)>& write, int bufferSize) {
    KTMemoryFile file(1024);
    {
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete, bufferSize);
        write(ar);
        ar.Close();
    }
    // The size is taken before Detach gives up the buffer, which is freed here once copied.
    const int64_t size = file.Seek(0, KTFile::end);
    uint8_t* data = file.Detach();
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

namespace {

int Read(const Bytes& bytes, const std::function<void(KTArchive&)>& read, int bufferSize,
         bool deleteObjects) {
    KTMemoryFile file(const_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete, bufferSize);
    int cause = 0;
    try {
        read(ar);
    } catch (KTException* e) {
        auto* archive = dynamic_cast<KTArchiveException*>(e);
        cause = archive ? archive->m_cause : -1;
        e->Delete();
    }
    // What reading handed out belongs to the reader (these tests' objects own nothing); the archive
    // frees the rest.
    if (deleteObjects) {
        // Placed after the catch, so objects from a failed read are deleted too; index 0 is
        // skipped.
        for (uint32_t i = 1; i < ar.GetEntryCount(); ++i)
            if (ar.IsLoadedObjectReceived(i))
                delete ar.GetLoadedObject(i);
    }
    return cause;
}

} // namespace

int Load(const Bytes& bytes, const std::function<void(KTArchive&)>& read, int bufferSize) {
    return Read(bytes, read, bufferSize, false);
}

int LoadAndDelete(const Bytes& bytes, const std::function<void(KTArchive&)>& read, int bufferSize) {
    return Read(bytes, read, bufferSize, true);
}

uint32_t Word(const Bytes& bytes, size_t at) {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

void PutWord(Bytes& bytes, size_t at, uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
}

} // namespace kalvotest
