/*
 * Archives one value; loading must mirror the storing order field by field, and a version other
 * than 1 throws before any field changes.
 */
#include "geometry/CUVVector.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"

KT_IMPLEMENT_SERIAL(CUVVector, CBlendObject, KT_VERSIONABLE_SCHEMA | 1)

void CUVVector::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteDWord(1);
        CBlendObject::Serialize(ar);
        ar << u << v;
        return;
    }
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    CBlendObject::Serialize(ar);
    ar >> u >> v;
}
