#pragma once
// KTShortString: the small owned string of the movie model (definition names, instance names, frame
// labels) with 16-bit length and capacity.

#include <cstdint>

class KTShortString {
public:
    // Longest text a buffer is ever made for.
    static constexpr int kMaxLength = 32766;

    KTShortString() = default;
    KTShortString(const char* text) { operator=(text); }
    KTShortString(const KTShortString& other) { operator=(other); }
    ~KTShortString();

    KTShortString& operator=(const char* text);
    KTShortString& operator=(const KTShortString& other);

    // Copies n bytes and terminates them; grows the buffer when its capacity is below n. A request above
    // kMaxLength (or negative) changes nothing and answers 0; otherwise answers n. bytes may point into
    // this string's own text.
    int Assign(int n, const char* bytes);
    // Frees the buffer; the text becomes the shared empty text.
    void SetEmpty();

    const char* GetText() const { return m_text; }
    int GetLength() const { return m_length; }
    int GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_length == 0; }
    operator const char*() const { return m_text; }

private:
    bool OwnsBuffer() const;

    // The one shared empty text (an object of its own: equal string literals need not share an address).
    static char s_emptyText[1];

    char* m_text = s_emptyText;
    int16_t m_length = 0;
    int16_t m_capacity = 0;
};
