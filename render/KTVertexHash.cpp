#include "render/KTVertexHash.h"

#include <new>

bool KTVertexHash::Build() {
    Free();
    m_heads.reset(new (std::nothrow) CVectorHashNode*[kBuckets]());
    return m_heads != nullptr;
}

void KTVertexHash::Free() {
    if (!m_heads)
        return;
    for (int b = 0; b < kBuckets; ++b) {
        if (CVectorHashNode* head = m_heads[b]) {
            head->FreeChain();
            delete head;
        }
    }
    m_heads.reset();
}
