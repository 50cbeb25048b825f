#pragma once
// The doubly-linked list shared by KTSimplePtrList, KTPtrList, KTObList and KTStringList. Nodes
// come from blocks of block-size nodes; freed nodes go to a free list (most recently freed first)
// and the blocks are returned only when the list becomes empty. A position is a node pointer.

#include "foundation/KTPlex.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

struct KTPositionTag;
using KTPosition = KTPositionTag*;

namespace ktdetail {

// Blocks from KTPlex: one allocation per block.
struct KTPlexBlocks {
    KTPlex* m_chain = nullptr;
    void* Take(size_t count, size_t nodeSize) { return KTPlex::Create(m_chain, count, nodeSize)->data(); }
    void FreeAll() { KTPlex::FreeChain(m_chain); }
    bool Empty() const { return m_chain == nullptr; }
};

// Blocks of the plain pointer list: a header (link, node array) and a separately allocated array.
struct KTHeaderBlocks {
    struct Header {
        Header* next;
        void* nodes;
    };
    Header* m_chain = nullptr;
    // A block of 357 913 942 or more nodes (whose 12-byte stored nodes no longer fit a 32-bit
    // size) is refused like an impossible allocation.
    static constexpr size_t kMaxBlockNodes = 357913941;
    void* Take(size_t count, size_t nodeSize) {
        if (count > kMaxBlockNodes || (nodeSize != 0 && count > SIZE_MAX / nodeSize))
            throw std::bad_alloc();
        void* nodes = ::operator new(count* nodeSize);
        Header* h;
        try {
            h = new Header{m_chain, nodes};
        } catch (...) {
            ::operator delete(nodes);
            throw;
        }
        m_chain = h;
        return nodes;
    }
    void FreeAll() {
        while (m_chain) {
            Header* next = m_chain->next;
            ::operator delete(m_chain->nodes);
            delete m_chain;
            m_chain = next;
        }
    }
    bool Empty() const { return m_chain == nullptr; }
};

template <class T, class Blocks = KTPlexBlocks> class KTListCore {
public:
    using ElementType = T;

    explicit KTListCore(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : 1) {}
    KTListCore(const KTListCore&) = delete;
    KTListCore& operator=(const KTListCore&) = delete;
    ~KTListCore() { RemoveAll(); }

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    KTPosition GetHeadPosition() const { return Pos(m_head); }
    KTPosition GetTailPosition() const { return Pos(m_tail); }

    // Caller errors (not checked): the list must not be empty.
    T& GetHead() { return m_head->data; }
    const T& GetHead() const { return m_head->data; }
    T& GetTail() { return m_tail->data; }
    const T& GetTail() const { return m_tail->data; }

    KTPosition AddHead(const T& value) {
        Node* n = NewNode(nullptr, m_head);
        n->data = value;
        LinkFront(n);
        return Pos(n);
    }
    KTPosition AddTail(const T& value) {
        Node* n = NewNode(m_tail, nullptr);
        n->data = value;
        LinkBack(n);
        return Pos(n);
    }
    // Inserts every element of other in front / at the back, keeping their order.
    void AddHead(const KTListCore& other) {
        for (Node* n = other.m_tail; n; n = n->prev)
            AddHead(n->data);
    }
    void AddTail(const KTListCore& other) {
        for (Node* n = other.m_head; n; n = n->next)
            AddTail(n->data);
    }
    // A null position means AddHead / AddTail.
    KTPosition InsertBefore(KTPosition pos, const T& value) {
        Node* at = NodeOf(pos);
        if (!at)
            return AddHead(value);
        Node* n = NewNode(at->prev, at);
        n->data = value;
        if (at->prev)
            at->prev->next = n;
        else
            m_head = n;
        at->prev = n;
        return Pos(n);
    }
    KTPosition InsertAfter(KTPosition pos, const T& value) {
        Node* at = NodeOf(pos);
        if (!at)
            return AddTail(value);
        Node* n = NewNode(at, at->next);
        n->data = value;
        if (at->next)
            at->next->prev = n;
        else
            m_tail = n;
        at->next = n;
        return Pos(n);
    }

    T RemoveHead() {
        Node* n = m_head;
        T value = std::move(n->data);
        Unlink(n);
        FreeNode(n);
        return value;
    }
    T RemoveTail() {
        Node* n = m_tail;
        T value = std::move(n->data);
        Unlink(n);
        FreeNode(n);
        return value;
    }
    void RemoveAt(KTPosition pos) {
        Node* n = NodeOf(pos);
        Unlink(n);
        FreeNode(n);
    }
    // Empties the list and returns every block.
    void RemoveAll() {
        for (Node* n = m_head; n; n = n->next)
            n->data.~T();
        m_head = m_tail = m_free = nullptr;
        m_count = 0;
        m_blocks.FreeAll();
    }
    // Empties the list but keeps the blocks: every node goes to the free list.
    void UnlinkAll() {
        if (m_count == 0)
            return;
        for (Node* n = m_head; n; n = n->next)
            n->data.~T();
        m_tail->next = m_free;
        m_free = m_head;
        m_head = m_tail = nullptr;
        m_count = 0;
    }

    T& GetNext(KTPosition& pos) {
        Node* n = NodeOf(pos);
        pos = Pos(n->next);
        return n->data;
    }
    const T& GetNext(KTPosition& pos) const {
        Node* n = NodeOf(pos);
        pos = Pos(n->next);
        return n->data;
    }
    T& GetPrev(KTPosition& pos) {
        Node* n = NodeOf(pos);
        pos = Pos(n->prev);
        return n->data;
    }
    const T& GetPrev(KTPosition& pos) const {
        Node* n = NodeOf(pos);
        pos = Pos(n->prev);
        return n->data;
    }
    T& GetAt(KTPosition pos) { return NodeOf(pos)->data; }
    const T& GetAt(KTPosition pos) const { return NodeOf(pos)->data; }
    void SetAt(KTPosition pos, const T& value) { NodeOf(pos)->data = value; }

    // Node at a zero-based index from the head; null when out of range.
    KTPosition FindIndex(int index) const {
        if (index < 0 || index >= m_count)
            return nullptr;
        Node* n = m_head;
        while (index-- > 0)
            n = n->next;
        return Pos(n);
    }
    // First node holding value, searching from the node after start, or from the head.
    KTPosition Find(const T& value, KTPosition start = nullptr) const {
        Node* n = start ? NodeOf(start)->next : m_head;
        for (; n; n = n->next) {
            if (n->data == value)
                return Pos(n);
        }
        return nullptr;
    }

    // Reverses the order in place: every node's links are exchanged, then head and tail.
    void Reverse() {
        for (Node* n = m_head; n;) {
            Node* next = n->next;
            std::swap(n->next, n->prev);
            n = next;
        }
        std::swap(m_head, m_tail);
    }

    // Exchange the node's element with its neighbour's and return the neighbour; without a
    // neighbour the node itself, for a null node null.
    KTPosition SwapWithPrevious(KTPosition pos) {
        Node* n = NodeOf(pos);
        if (!n || !n->prev)
            return pos;
        std::swap(n->data, n->prev->data);
        return Pos(n->prev);
    }
    KTPosition SwapWithNext(KTPosition pos) {
        Node* n = NodeOf(pos);
        if (!n || !n->next)
            return pos;
        std::swap(n->data, n->next->data);
        return Pos(n->next);
    }

protected:
    struct Node {
        Node* next;
        Node* prev;
        T data;
    };

    static KTPosition Pos(Node* n) { return reinterpret_cast<KTPosition>(n); }
    static Node* NodeOf(KTPosition p) { return reinterpret_cast<Node*>(p); }

    void LinkFront(Node* n) {
        if (m_head)
            m_head->prev = n;
        else
            m_tail = n;
        m_head = n;
    }
    void LinkBack(Node* n) {
        if (m_tail)
            m_tail->next = n;
        else
            m_head = n;
        m_tail = n;
    }

    // Takes a node from the free list (allocating a block when it is empty) with a fresh element.
    Node* NewNode(Node* prev, Node* next) {
        if (!m_free) {
            auto* block = static_cast<Node*>(m_blocks.Take(size_t(m_blockSize), sizeof(Node)));
            for (int i = m_blockSize - 1; i >= 0; --i) {
                block[i].next = m_free;
                m_free = &block[i];
            }
        }
        Node* n = m_free;
        m_free = n->next;
        n->prev = prev;
        n->next = next;
        ::new (static_cast<void*>(&n->data)) T();
        ++m_count;
        return n;
    }
    void FreeNode(Node* n) {
        n->data.~T();
        n->next = m_free;
        m_free = n;
        if (--m_count == 0)
            RemoveAll();
    }
    void Unlink(Node* n) {
        if (n->prev)
            n->prev->next = n->next;
        else
            m_head = n->next;
        if (n->next)
            n->next->prev = n->prev;
        else
            m_tail = n->prev;
    }

    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
    Node* m_free = nullptr;
    Blocks m_blocks;
    int m_blockSize;
};

} // namespace ktdetail
