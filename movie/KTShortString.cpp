/*
 * Keeps a short text either in the one static empty array or in a heap block the object owns, and
 * tells the two apart by address alone. Both assignment operators go through Assign, which keeps a
 * block that is already large enough.
 */
#include "movie/KTShortString.h"

#include <cstring>

char KTShortString::s_emptyText[1] = {0};

KTShortString::~KTShortString() {
    if (OwnsBuffer())
        delete[] m_text;
}

bool KTShortString::OwnsBuffer() const {
    return m_text != s_emptyText;
}

void KTShortString::SetEmpty() {
    if (OwnsBuffer())
        delete[] m_text;
    m_text = s_emptyText;
    m_length = 0;
    m_capacity = 0;
}

int KTShortString::Assign(int n, const char* bytes) {
    if (n < 0 || n > kMaxLength)
        return 0;
    if (m_capacity < n) {
        // The new buffer is filled before the old one goes: bytes may lie inside it.
        char* buffer = new char[size_t(n) + 1];
        std::memcpy(buffer, bytes, size_t(n));
        if (OwnsBuffer())
            delete[] m_text;
        m_text = buffer;
        m_capacity = int16_t(n);
    } else if (n > 0) {
        std::memmove(m_text, bytes, size_t(n));
    }
    m_length = int16_t(n);
    // Length 0 on a string without a block gets here still pointing at the shared array, which
    // must stay untouched.
    if (OwnsBuffer())
        m_text[n] = '\0';
    return n;
}

KTShortString& KTShortString::operator=(const char* text) {
    if (text == nullptr) {
        Assign(0, "");
        return *this;
    }
    size_t length = std::strlen(text);
    // An overlong text is passed as 32767, which Assign refuses, so the old text stays.
    Assign(length > size_t(kMaxLength) ? kMaxLength + 1 : int(length), text);
    return *this;
}

KTShortString& KTShortString::operator=(const KTShortString& other) {
    if (this != &other)
        Assign(other.m_length, other.m_text);
    return *this;
}
