#pragma once
// KTObArray: growable array of KTObject pointers (automatic grow step after construction) that
// writes itself to an archive as a count followed by object references. It never owns its elements.

#include "foundation/KTPointerArrayCore.h"

class KTObArray : public KTPointerArrayCore<KTObject*> {
    KT_DECLARE_SERIAL(KTObArray)

public:
    KTObArray() : KTPointerArrayCore(0) {}

    // Storing: the count, then each element as an object reference (null ones as null references).
    // Loading: the array takes the stored count and elements, objects of any class.
    void Serialize(KTArchive& ar) override;
};

// Reads one object reference that must be a KTObArray (or null).
KTArchive& operator>>(KTArchive& ar, KTObArray*& array);
