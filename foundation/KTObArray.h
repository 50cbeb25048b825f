#pragma once
// KTObArray: growable array of KTObject pointers (automatic grow step after construction) that
// writes itself to an archive as a count followed by object references. It never owns its elements.

#include "foundation/KTPointerArrayCore.h"

class KTObArray : public KTPointerArrayCore<KTObject*> {
    KT_DECLARE_SERIAL(KTObArray)

public:
    KTObArray() : KTPointerArrayCore(0) {}
};
