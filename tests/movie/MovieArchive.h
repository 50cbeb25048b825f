#pragma once
// Archive helpers for the movie tests: store into bytes, load from bytes and report the archive cause.

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace movietest {

using Bytes = std::vector<uint8_t>;

inline Bytes Store(const std::function<void(KTArchive&)>& write) {
    KTMemoryFile file(1024);
    {
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
        write(ar);
        ar.Close();
    }
    const int64_t size = file.Seek(0, KTFile::end);
    uint8_t* data = static_cast<uint8_t*>(file.Detach());
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

// The archive cause raised while reading, 0 when the read succeeded, -1 for another exception.
inline int Load(const Bytes& bytes, const std::function<void(KTArchive&)>& read) {
    KTMemoryFile file(const_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
    try {
        read(ar);
    } catch (KTException* e) {
        auto* archive = dynamic_cast<KTArchiveException*>(e);
        int cause = archive ? archive->m_cause : -1;
        e->Delete();
        return cause;
    }
    return 0;
}

inline uint32_t Word(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline void PutWord(Bytes& b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

} // namespace movietest
