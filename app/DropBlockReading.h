#pragma once
// Reading a dropped block as a file is read: the block readers raise the archive's exception for a bad
// block, which a drop handler catches here so that the drop is refused.

#include <cstdint>
#include <new>
#include <vector>

#include "app/AppClipboard.h"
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

// The set a set block of the format names, when it is of the class, with the block's drop option; null
// for a damaged block.
inline KTObject* ReadDroppedSet(wxDataObject* data, AppClipboardFormat format, const KTRuntimeClass* setClass,
                                uint32_t* option = nullptr) {
    std::vector<uint8_t> block;
    KTObject* set = nullptr;
    uint32_t read = 0;
    if (!GetOfferedBlock(data, format, block) ||
        !ReadDroppedBlock([&] { set = ReadSetBlock(block.data(), block.size(), setClass, read); }))
        return nullptr;
    if (option != nullptr)
        *option = read;
    return set;
}
