#pragma once
// KTPtrArray: growable array of untyped pointers (grow-by 16 after construction); never archived and
// never owns its elements.

#include "foundation/KTPointerArrayCore.h"

class KTPtrArray : public KTPointerArrayCore<void*> {
    KT_DECLARE_DYNAMIC(KTPtrArray)

public:
    KTPtrArray() : KTPointerArrayCore(16) {}
};
