/*
 * Keeps element indices in linked chains, one chain per position bucket. Create must have
 * succeeded before Add, which uses the table unchecked.
 */
#include "geometry/KTMeshArray.h"

#include "render/CVectorArray.h"

bool KTPositionLookup::Create() {
    Free();
    // The empty parentheses null every head, and Free and Add rely on that to end a chain.
    m_heads = new (std::nothrow) Node*[kBuckets]();
    return m_heads != nullptr;
}

void KTPositionLookup::Free() {
    if (!m_heads)
        return;
    for (int b = 0; b < kBuckets; ++b) {
        for (Node* node = m_heads[b]; node;) {
            Node* next = node->next;
            delete node;
            node = next;
        }
    }
    delete[] m_heads;
    m_heads = nullptr;
}

uint32_t KTPositionLookup::Bucket(const CSVector& p) {
    // The same bucket as the renderers' point arrays give the position in double precision.
    return CVectorArray::HashBucket(CVector(p.x, p.y, p.z));
}

void KTPositionLookup::Add(const CSVector& p, int index) {
    Node*& head = m_heads[Bucket(p)];
    Node* node = new Node;
    node->index = index;
    node->next = head;
    head = node;
}
