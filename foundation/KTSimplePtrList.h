#pragma once
// A plain pointer list without the KTObject base, embedded in other objects (listener lists,
// registries). Its node blocks are a header and a separately allocated node array.

#include "foundation/KTListCore.h"

class KTSimplePtrList : public ktdetail::KTListCore<void*, ktdetail::KTHeaderBlocks> {
    using Core = ktdetail::KTListCore<void*, ktdetail::KTHeaderBlocks>;

public:
    explicit KTSimplePtrList(int blockSize = 10) : Core(blockSize) {}

    using Core::AddHead;
    using Core::AddTail;
    // A new node with an empty element; returns the element's slot for the caller to fill.
    void** AddHead() { return &NodeOf(Core::AddHead(nullptr))->data; }
    void** AddTail() { return &NodeOf(Core::AddTail(nullptr))->data; }
    void AddHead(const KTSimplePtrList&) = delete;
    void AddTail(const KTSimplePtrList&) = delete;

    KTPosition FindIndex(unsigned index) const {
        return index < unsigned(m_count) ? Core::FindIndex(int(index)) : nullptr;
    }
    // First node holding value, from the head.
    KTPosition Find(void* value) const { return Core::Find(value, nullptr); }
    // The node whose element slot lies at slot, searching after start (or from the head).
    KTPosition FindSlot(void* const* slot, KTPosition start = nullptr) const;
    // Index of the node whose element slot lies at slot, -1 when none.
    int GetSlotIndex(void* const* slot) const;
    // The index of the first node holding value, -1 when none.
    int GetIndex(void* value) const;
};
