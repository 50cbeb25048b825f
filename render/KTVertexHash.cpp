#include "render/KTVertexHash.h"

#include <new>

bool KTVertexHash::Build() {
    Free();
    m_heads.reset(new (std::nothrow) Node*[kBuckets]());
    return m_heads != nullptr;
}

void KTVertexHash::Free() {
    if (!m_heads)
        return;
    for (int b = 0; b < kBuckets; ++b) {
        for (Node* n = m_heads[b]; n;) {
            Node* next = n->next;
            delete n;
            n = next;
        }
    }
    m_heads.reset();
}
