#include "UndoTestObjects.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"

#include <cstdlib>

#include "tests/support/ArchiveBytes.h"

namespace undotest {

KT_IMPLEMENT_SERIAL(UndoItem, KTUndoObject, 1)

void UndoItem::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t(1) << value;
        return;
    }
    int32_t version = 0;
    ar >> version;
    if (version != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    ar >> value;
}

Bytes StoreObject(const KTObject* object) {
    return kalvotest::Store([&](KTArchive& ar) { ar.WriteObject(object); });
}

KTObject* LoadObject(const Bytes& bytes, int* cause) {
    *cause = 0;
    KTMemoryFile file(const_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete);
    try {
        return ar.ReadObject(nullptr);
    } catch (KTException* e) {
        auto* archive = dynamic_cast<KTArchiveException*>(e);
        *cause = archive ? archive->m_cause : -1;
        e->Delete();
    }
    // The archive frees what the failed load created: the object whose record failed, and through it
    // what it had taken in.
    return nullptr;
}

} // namespace undotest
