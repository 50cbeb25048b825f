#pragma once
// Reading a dropped block as a file is read: the block readers raise the archive's exception for a bad
// block, which a drop handler catches here so that the drop is refused.

#include <new>

#include "foundation/KTException.h"

// Runs the reader; false (nothing read) when the block is damaged.
template <typename Read>
bool ReadDroppedBlock(Read read) {
    try {
        read();
        return true;
    } catch (KTException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return false;
}
