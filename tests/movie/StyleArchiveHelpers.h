#pragma once
// Storing into and loading from bytes for the archive tests of the movie's style and edge records.

#include <cstdlib>
#include <functional>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"

namespace styletest {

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

// The archive cause raised while reading, or 0 when the read succeeded.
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

inline void PutU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

} // namespace styletest
