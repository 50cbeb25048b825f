#pragma once
// Helpers of the doubly linked lists whose nodes (m_next, m_previous) come from blocks the list keeps and
// wait for reuse on a free list chained through m_next.

#include <cstddef>
#include <memory>
#include <vector>

// Takes a node from the free list; when it is empty, a new block of blockSize nodes is kept in blocks and
// handed out in block order. The node's members are as the previous user left them.
template <class Node>
Node* KTTakeFreeNode(Node*& freeList, std::vector<std::unique_ptr<Node[]>>& blocks, int blockSize) {
    if (!freeList) {
        auto block = std::make_unique<Node[]>(size_t(blockSize));
        for (size_t i = size_t(blockSize); i-- > 0;) {
            block[i].m_next = freeList;
            freeList = &block[i];
        }
        blocks.push_back(std::move(block));
    }
    Node* node = freeList;
    freeList = node->m_next;
    return node;
}

// Links the node in at the tail.
template <class Node> void KTLinkTail(Node* node, Node*& head, Node*& tail) {
    node->m_next = nullptr;
    node->m_previous = tail;
    if (tail)
        tail->m_next = node;
    else
        head = node;
    tail = node;
}

// Unlinks the node; its own links are left as they were.
template <class Node> void KTUnlinkNode(Node* node, Node*& head, Node*& tail) {
    if (node->m_previous)
        node->m_previous->m_next = node->m_next;
    else
        head = node->m_next;
    if (node->m_next)
        node->m_next->m_previous = node->m_previous;
    else
        tail = node->m_previous;
}

// Puts an unlinked node back on the free list. When it was the list's last node, the free list and every
// block go too; answers whether they did.
template <class Node>
bool KTReleaseNode(Node* node, Node*& freeList, std::vector<std::unique_ptr<Node[]>>& blocks, int& count) {
    node->m_next = freeList;
    freeList = node;
    if (--count != 0)
        return false;
    freeList = nullptr;
    blocks.clear();
    return true;
}
