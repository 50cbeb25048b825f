/*
 * Implements a copy-on-write byte string: the object is one pointer to the characters, and the
 * count, length and capacity lie just before them. Copying normally raises the count; a change
 * first makes sure the block is private, through helpers such as CopyBeforeWrite, then writes, and
 * SetLength restores the NUL. A negative count marks either the static empty block, which is not
 * counted or freed, or a locked block, which is copied rather than shared. A change can replace
 * the block, so earlier character pointers and headers may go stale. The last functions convert
 * between narrow and wide text into caller buffers.
 */
#include "foundation/KTString.h"

#include "platform/TextConvert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

namespace {

// Must keep the field order of KTString::Data, because EmptyData casts its address to that type;
// nul then lies where the characters begin. Capacity 0 makes a write of one byte or more allocate
// a real block first.
struct EmptyBlock {
    int32_t refs = -1;
    int32_t length = 0;
    int32_t capacity = 0;
    char nul[4] = {0, 0, 0, 0};
};
// Initialized with constants, so static strings in other units can point here before dynamic
// initialization runs.
EmptyBlock g_empty;

// The range covers bytes 9 to 13. Bytes from 0x80 up fail the test whether char is signed or not.
bool IsAsciiSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}
char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

size_t SafeLength(const char* text) {
    return text ? std::strlen(text) : 0;
}

// Rejects a size above 2147483583 before the narrowing to int could make it negative.
int CheckedLength(size_t n) {
    if (n > size_t(INT32_MAX) - 64)
        throw std::bad_alloc();
    return int(n);
}

// Length of the UTF-8 character at text[i] (1 for a stray byte or a cut sequence).
size_t CharLength(const char* text, size_t i, size_t end) {
    const size_t n = size_t(platform::Utf8SequenceLength(static_cast<unsigned char>(text[i])));
    if (n == 1 || i + n > end)
        return 1;
    // Each following byte must have the form 10xxxxxx; otherwise the lead byte counts alone and
    // the caller goes on with the byte after it.
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 1;
    }
    return n;
}

// The longest prefix of text of at most limit bytes that does not cut a UTF-8 character.
size_t CutAtCharacter(std::string_view text, size_t limit) {
    if (text.size() <= limit)
        return text.size();
    // For "aé" (3 bytes) and limit 2, the first character takes i to 1; then 1 + 2 exceeds 2 and
    // the result is 1.
    size_t i = 0;
    while (i < text.size()) {
        const size_t n = CharLength(text.data(), i, text.size());
        if (i + n > limit)
            break;
        i += n;
    }
    return i;
}

} // namespace

KTString::Data* KTString::EmptyData() {
    return reinterpret_cast<Data*>(&g_empty);
}

// Sets the length as well as the capacity to the request, so a caller that wants spare room must
// lower the length afterwards. The characters are left unset apart from the final NUL.
char* KTString::Allocate(int length) {
    if (length <= 0)
        return EmptyData()->chars();
    if (length > INT32_MAX - 64)
        throw std::bad_alloc();
    auto* d = static_cast<Data*>(::operator new(sizeof(Data) + size_t(length) + 1));
    d->refs = 1;
    d->length = length;
    d->capacity = length;
    d->chars()[length] = 0;
    return d->chars();
}

// Callers must already hold a private block with enough capacity; neither is checked here. The
// empty block is skipped because other empty strings use it too.
void KTString::SetLength(int length) {
    Data* d = Header();
    if (IsEmptyData(d))
        return;
    d->length = length;
    d->chars()[length] = 0;
}

// Construction and release.

KTString::KTString() : m_chars(EmptyData()->chars()) {}

KTString::KTString(const KTString& other) {
    Data* src = other.Header();
    // A negative count means empty or locked. For an empty source Allocate(0) returns the empty
    // block again; a locked one yields an independent copy with a count of 1.
    if (src->refs >= 0) {
        ++src->refs;
        m_chars = other.m_chars;
    } else {
        m_chars = Allocate(src->length);
        std::memcpy(m_chars, other.m_chars, size_t(src->length));
    }
}

// Starting on the empty block lets the swap leave other as a valid empty string.
KTString::KTString(KTString&& other) noexcept : m_chars(EmptyData()->chars()) {
    if (other.Header()->refs >= 0) {
        std::swap(m_chars, other.m_chars);
    } else if (other.GetLength() > 0) {
        // A locked block is never shared: copy it.
        m_chars = Allocate(other.GetLength());
        std::memcpy(m_chars, other.m_chars, size_t(other.GetLength()));
    }
}

KTString::KTString(const char* text) : m_chars(EmptyData()->chars()) {
    const int n = CheckedLength(SafeLength(text));
    if (n > 0) {
        m_chars = Allocate(n);
        std::memcpy(m_chars, text, size_t(n));
    }
}

KTString::KTString(const char* text, int count) : m_chars(EmptyData()->chars()) {
    if (text && count > 0) {
        m_chars = Allocate(count);
        std::memcpy(m_chars, text, size_t(count));
    }
}

KTString::KTString(char ch, int repeat) : m_chars(EmptyData()->chars()) {
    if (repeat > 0) {
        m_chars = Allocate(repeat);
        std::memset(m_chars, ch, size_t(repeat));
    }
}

// m_chars must point at a real block before the assignment, which reads the header in front of it.
KTString::KTString(const char16_t* wide) : m_chars(EmptyData()->chars()) {
    if (wide)
        *this = wide;
}

KTString::~KTString() {
    Data* d = Header();
    // A block with two owners goes from 2 to 1 and stays. A locked block has a single owner and
    // goes from -1 to -2, so the same test frees it.
    if (!IsEmptyData(d) && --d->refs <= 0)
        ::operator delete(d);
}

void KTString::Release() {
    Data* d = Header();
    if (!IsEmptyData(d) && --d->refs <= 0)
        ::operator delete(d);
    // Back on the empty block, the string remains valid even if an allocation that follows throws.
    m_chars = EmptyData()->chars();
}

// Assignment.

KTString& KTString::operator=(const KTString& other) {
    // Equal pointers mean the same block, through self-assignment or an earlier copy, so the count
    // is already right.
    if (m_chars == other.m_chars)
        return *this;
    Data* own = Header();
    Data* src = other.Header();
    // A locked target is written in place when the text fits, which keeps a pointer from
    // LockBuffer usable. A locked or empty source has no count to raise, so its text is copied.
    if ((own->refs < 0 && !IsEmptyData(own)) || src->refs < 0) {
        AssignCopy(src->length, other.m_chars);
    } else {
        Release();
        ++src->refs;
        m_chars = other.m_chars;
    }
    return *this;
}

KTString& KTString::operator=(KTString&& other) noexcept {
    if (m_chars == other.m_chars)
        return *this;
    Data* own = Header();
    if ((own->refs < 0 && !IsEmptyData(own)) || other.Header()->refs < 0) {
        AssignCopy(other.GetLength(), other.m_chars);
    } else {
        Release();
        std::swap(m_chars, other.m_chars);
    }
    return *this;
}

KTString& KTString::operator=(const char* text) {
    if (text)
        AssignCopy(CheckedLength(std::strlen(text)), text);
    return *this;
}

KTString& KTString::operator=(char ch) {
    AssignCopy(1, &ch);
    return *this;
}

KTString& KTString::operator=(const char16_t* wide) {
    if (wide) {
        const std::string utf8 = platform::Utf16ToUtf8(wide);
        AssignCopy(CheckedLength(utf8.size()), utf8.data());
    }
    return *this;
}

KTString& KTString::operator=(char16_t wch) {
    const char16_t text[2] = {wch, 0};
    return *this = text;
}

void KTString::AssignCopy(int count, const char* chars) {
    if (count < 0)
        count = 0;
    Data* d = Header();
    const bool inside = chars >= m_chars && chars <= m_chars + d->capacity;
    if (inside && (d->refs > 1 || count > d->capacity)) {
        // The source lies in our own block, which is about to go: copy it first.
        KTString copy(chars, count);
        *this = copy;
        return;
    }
    AllocBeforeWrite(count);
    // The source may overlap the target: with an unshared "abcd", s = s.GetString() + 2 moves "cd"
    // to the front and SetLength(2) ends the text there.
    if (count > 0)
        std::memmove(m_chars, chars, size_t(count));
    SetLength(count);
}

// Does not carry the old text into a new block, so it suits only a full overwrite; CopyBeforeWrite
// is the one that keeps the text.
void KTString::AllocBeforeWrite(int count) {
    Data* d = Header();
    if (d->refs > 1 || count > d->capacity) {
        Release();
        m_chars = Allocate(count);
    }
}

// Leaves locked, empty and singly owned blocks alone. The count drops only after the copy is made,
// so a failed allocation changes nothing. The new block is exactly as long as the text, without
// the old spare capacity.
void KTString::CopyBeforeWrite() {
    Data* d = Header();
    if (d->refs > 1) {
        char* chars = Allocate(d->length);
        std::memcpy(chars, m_chars, size_t(d->length));
        --d->refs;
        m_chars = chars;
    }
}

// Buffers.

char* KTString::GetBuffer(int minLength) {
    Data* d = Header();
    if (minLength < 0)
        minLength = 0;
    if (d->refs > 1 || minLength > d->capacity) {
        const int length = d->length;
        // Room is kept for the current text even when minLength is smaller: 10 shared bytes and a
        // minLength of 4 give a block of 10.
        char* chars = Allocate(std::max(minLength, length));
        if (length > 0)
            std::memcpy(chars, m_chars, size_t(length) + 1);
        Release();
        m_chars = chars;
        // Allocate set the length to the full capacity, so the length of the actual text is put
        // back.
        SetLength(length);
    }
    return m_chars;
}

// Call this after writing through GetBuffer, since the header still holds the old length. A
// negative newLength measures up to the first NUL without reading past the capacity, and a larger
// one is lowered to the capacity.
void KTString::ReleaseBuffer(int newLength) {
    CopyBeforeWrite();
    Data* d = Header();
    if (newLength < 0)
        newLength = int(strnlen(m_chars, size_t(d->capacity)));
    SetLength(std::min(newLength, d->capacity));
}

char* KTString::GetBufferSetLength(int newLength) {
    if (newLength < 0)
        newLength = 0;
    // Bytes between the old length and newLength have no defined content until the caller fills
    // them.
    GetBuffer(newLength);
    SetLength(newLength);
    return m_chars;
}

void KTString::FreeExtra() {
    Data* d = Header();
    if (d->length != d->capacity) {
        KTString exact(m_chars, d->length);
        Release();
        *this = exact;
    }
}

char* KTString::LockBuffer() {
    // A shared string gets its own block first; writing -1 over a shared count would lose track of
    // the other owners. An empty string on the static block stays unlocked.
    char* chars = GetBuffer(0);
    if (!IsEmptyData(Header()))
        Header()->refs = -1;
    return chars;
}

void KTString::UnlockBuffer() {
    // The count returns to 1 because copies taken while the block was locked received blocks of
    // their own.
    if (!IsEmptyData(Header()))
        Header()->refs = 1;
}

void KTString::Empty() {
    Data* d = Header();
    if (d->length == 0)
        return;
    // A locked block stays in place with length 0, so its address does not change; any other is
    // given up together with its capacity.
    if (d->refs < 0)
        SetLength(0);
    else
        Release();
}

char KTString::GetAt(int index) const {
    return index >= 0 && index < GetLength() ? m_chars[index] : 0;
}

void KTString::SetAt(int index, char ch) {
    if (index < 0 || index >= GetLength())
        return;
    CopyBeforeWrite();
    m_chars[index] = ch;
}

// Appending.

void KTString::ConcatInPlace(int count, const char* chars) {
    if (count <= 0)
        return;
    Data* d = Header();
    const int length = d->length;
    // The subtraction keeps this test from overflowing, as length + count could.
    if (count > INT32_MAX - 64 - length)
        throw std::bad_alloc();
    if (d->refs > 1 || length + count > d->capacity) {
        // Both pieces are copied before Release because chars may point into the old block. The
        // new block has no spare room, so a further append has to allocate again.
        char* block = Allocate(length + count);
        std::memcpy(block, m_chars, size_t(length));
        std::memcpy(block + length, chars, size_t(count));
        Release();
        m_chars = block;
    } else {
        std::memmove(m_chars + length, chars, size_t(count));
        SetLength(length + count);
    }
}

KTString& KTString::operator+=(const char* text) {
    ConcatInPlace(CheckedLength(SafeLength(text)), text);
    return *this;
}

KTString& KTString::operator+=(char ch) {
    ConcatInPlace(1, &ch);
    return *this;
}

KTString& KTString::operator+=(const KTString& other) {
    if (&other == this) {
        // For a counted block the copy raises the count, which sends ConcatInPlace to a new block
        // while the copy keeps the source alive.
        const KTString copy(other);
        ConcatInPlace(copy.GetLength(), copy.m_chars);
    } else {
        ConcatInPlace(other.GetLength(), other.m_chars);
    }
    return *this;
}

KTString KTString::Concat(int n1, const char* s1, int n2, const char* s2) {
    KTString result;
    if (n1 > INT32_MAX - 64 - n2)
        throw std::bad_alloc();
    if (n1 + n2 > 0) {
        result.m_chars = Allocate(n1 + n2);
        if (n1)
            std::memcpy(result.m_chars, s1, size_t(n1));
        if (n2)
            std::memcpy(result.m_chars + n1, s2, size_t(n2));
    }
    return result;
}

KTString operator+(const KTString& a, const KTString& b) {
    return KTString::Concat(a.GetLength(), a.m_chars, b.GetLength(), b.m_chars);
}
KTString operator+(const KTString& a, const char* b) {
    return KTString::Concat(a.GetLength(), a.m_chars, CheckedLength(SafeLength(b)), b);
}
KTString operator+(const char* a, const KTString& b) {
    return KTString::Concat(CheckedLength(SafeLength(a)), a, b.GetLength(), b.m_chars);
}
KTString operator+(const KTString& a, char b) {
    return KTString::Concat(a.GetLength(), a.m_chars, 1, &b);
}
KTString operator+(char a, const KTString& b) {
    return KTString::Concat(1, &a, b.GetLength(), b.m_chars);
}

// Comparing.

int KTString::Compare(const char* text) const {
    return std::strcmp(m_chars, text ? text : "");
}

// Returns the difference of the first unequal bytes after lowering, taken as unsigned, so bytes
// from 0x80 up sort after ASCII. "ABC" against "abd" gives 99 - 100 = -1. A shorter text ends in a
// NUL, which counts as the smaller byte.
int KTString::CompareNoCase(const char* text) const {
    const unsigned char* a = reinterpret_cast<const unsigned char*>(m_chars);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text ? text : "");
    for (;; ++a, ++b) {
        const int ca = static_cast<unsigned char>(AsciiLower(char(*a)));
        const int cb = static_cast<unsigned char>(AsciiLower(char(*b)));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

bool operator==(const KTString& a, const KTString& b) {
    return a.Compare(b) == 0;
}
bool operator==(const KTString& a, const char* b) {
    return a.Compare(b) == 0;
}
bool operator==(const char* a, const KTString& b) {
    return b.Compare(a) == 0;
}

// Searching.

int KTString::Find(char ch) const {
    const void* hit = std::memchr(m_chars, ch, size_t(GetLength()));
    return hit ? int(static_cast<const char*>(hit) - m_chars) : -1;
}

int KTString::Find(const char* text, int start) const {
    if (!text)
        return -1;
    if (start < 0)
        start = 0;
    // A start equal to the length is allowed: an empty text is found there, and others are not.
    if (start > GetLength())
        return -1;
    const char* hit = std::strstr(m_chars + start, text);
    return hit ? int(hit - m_chars) : -1;
}

int KTString::ReverseFind(char ch) const {
    for (int i = GetLength() - 1; i >= 0; --i) {
        if (m_chars[i] == ch)
            return i;
    }
    return -1;
}

// Restarts one byte after each hit, so overlapping matches count: "aa" in "aaa" is found at 0 and
// 1, giving 1. An empty text matches as far as the end and gives the length.
int KTString::ReverseFind(const char* text) const {
    int last = -1;
    for (int hit = Find(text, 0); hit >= 0; hit = Find(text, hit + 1))
        last = hit;
    return last;
}

int KTString::FindOneOf(const char* set) const {
    if (!set)
        return -1;
    const char* hit = std::strpbrk(m_chars, set);
    return hit ? int(hit - m_chars) : -1;
}

KTString KTString::Mid(int first, int count) const {
    const int length = GetLength();
    if (first < 0)
        first = 0;
    if (count < 0)
        count = 0;
    if (first > length)
        return KTString();
    // Compared by subtraction because first + count could overflow. Mid(3, 10) on 5 bytes reduces
    // count to 2.
    if (count > length - first)
        count = length - first;
    // Returning the string itself can share the block instead of allocating a new one.
    if (first == 0 && count == length)
        return *this;
    return KTString(m_chars + first, count);
}

KTString KTString::Mid(int first) const {
    // When first lies past the end the count is negative; the other overload turns it into 0 and
    // returns an empty string.
    return Mid(first, GetLength() - std::max(first, 0));
}

KTString KTString::Left(int count) const {
    if (count < 0)
        count = 0;
    if (count >= GetLength())
        return *this;
    return KTString(m_chars, count);
}

KTString KTString::Right(int count) const {
    if (count < 0)
        count = 0;
    if (count >= GetLength())
        return *this;
    return KTString(m_chars + GetLength() - count, count);
}

KTString KTString::SpanIncluding(const char* set) const {
    // A null set gives an empty result here, while SpanExcluding returns the whole string for one.
    return Left(set ? int(std::strspn(m_chars, set)) : 0);
}

KTString KTString::SpanExcluding(const char* set) const {
    return set ? Left(int(std::strcspn(m_chars, set))) : *this;
}

// Modifying.

void KTString::MakeUpper() {
    CopyBeforeWrite();
    // Only a to z change, so the bytes of multi-byte characters keep their values.
    for (int i = 0; i < GetLength(); ++i)
        m_chars[i] = AsciiUpper(m_chars[i]);
}

void KTString::MakeLower() {
    CopyBeforeWrite();
    for (int i = 0; i < GetLength(); ++i)
        m_chars[i] = AsciiLower(m_chars[i]);
}

// Fills a second buffer from the back, keeping the byte order within each character. For "aé" the
// first character goes to index 2, then both bytes of the second go to 0 and 1.
void KTString::MakeReverse() {
    CopyBeforeWrite();
    const size_t length = size_t(GetLength());
    std::string reversed(length, '\0');
    size_t out = length;
    for (size_t i = 0; i < length;) {
        const size_t n = CharLength(m_chars, i, length);
        out -= n;
        std::memcpy(&reversed[out], m_chars + i, n);
        i += n;
    }
    std::memcpy(m_chars, reversed.data(), length);
}

int KTString::ReplaceChar(char oldCh, char newCh) {
    if (oldCh == newCh)
        return 0;
    const size_t length = size_t(GetLength());
    int count = 0;
    for (size_t i = 0; i < length;) {
        const size_t n = CharLength(m_chars, i, length);
        // Only one-byte units are compared, so a byte inside a valid multi-byte character is not
        // replaced.
        if (n == 1 && m_chars[i] == oldCh) {
            // Waiting for the first hit leaves a string without matches shared. Later calls find a
            // private block and do nothing.
            CopyBeforeWrite();
            m_chars[i] = newCh;
            ++count;
        }
        i += n;
    }
    return count;
}

int KTString::Replace(const char* oldText, const char* newText) {
    const size_t oldLength = SafeLength(oldText);
    if (oldLength == 0)
        return 0;
    const size_t newLength = SafeLength(newText);
    // This view reads the current block, so the result is built apart and the block is changed
    // only after the last read.
    const std::string_view text(m_chars, size_t(GetLength()));
    std::string result;
    int count = 0;
    size_t from = 0;
    // The search resumes after the matched piece and never sees inserted text: replacing "aa" by
    // "b" in "aaa" gives "ba" and a count of 1.
    for (size_t hit = text.find(oldText, 0, oldLength); hit != std::string_view::npos;
         hit = text.find(oldText, from, oldLength)) {
        result.append(text.substr(from, hit - from));
        result.append(newText ? newText : "", newLength);
        from = hit + oldLength;
        ++count;
    }
    if (count == 0)
        return 0;
    result.append(text.substr(from));
    const int length = CheckedLength(result.size());
    Data* d = Header();
    if (d->refs > 1 || length > d->capacity) {
        // Allocating before Release keeps the old text if the allocation throws.
        char* block = Allocate(length);
        Release();
        m_chars = block;
    }
    std::memcpy(m_chars, result.data(), size_t(length));
    SetLength(length);
    return count;
}

void KTString::ReplaceAnyOf(const char* set, char ch) {
    if (!set || !*set)
        return;
    for (int i = 0; i < GetLength(); ++i) {
        if (std::strchr(set, m_chars[i]) && m_chars[i] != ch) {
            CopyBeforeWrite();
            m_chars[i] = ch;
        }
    }
}

// Counts the leading bytes that test accepts, then shifts the rest down. With nothing to trim it
// returns before the copy, so the block stays shared.
void KTString::TrimLeftWhere(bool (*test)(char, const void*), const void* ctx) {
    int n = 0;
    while (n < GetLength() && test(m_chars[n], ctx))
        ++n;
    if (n == 0)
        return;
    CopyBeforeWrite();
    const int length = GetLength() - n;
    std::memmove(m_chars, m_chars + n, size_t(length));
    SetLength(length);
}

// Needs no move: after the backward scan only the length shrinks and a new NUL is written.
void KTString::TrimRightWhere(bool (*test)(char, const void*), const void* ctx) {
    int length = GetLength();
    while (length > 0 && test(m_chars[length - 1], ctx))
        --length;
    if (length == GetLength())
        return;
    CopyBeforeWrite();
    SetLength(length);
}

namespace {
bool TestSpace(char c, const void*) {
    return IsAsciiSpace(c);
}
bool TestChar(char c, const void* ctx) {
    return c == *static_cast<const char*>(ctx);
}
bool TestSet(char c, const void* ctx) {
    // strchr also matches the terminator of the set, so a NUL byte has to be ruled out first.
    return c != 0 && std::strchr(static_cast<const char*>(ctx), c);
}
} // namespace

void KTString::TrimLeft() {
    TrimLeftWhere(TestSpace, nullptr);
}
void KTString::TrimRight() {
    TrimRightWhere(TestSpace, nullptr);
}
void KTString::TrimLeft(char ch) {
    TrimLeftWhere(TestChar, &ch);
}
void KTString::TrimRight(char ch) {
    TrimRightWhere(TestChar, &ch);
}
void KTString::TrimLeft(const char* set) {
    if (set)
        TrimLeftWhere(TestSet, set);
}
void KTString::TrimRight(const char* set) {
    if (set)
        TrimRightWhere(TestSet, set);
}

// Wide views.

int KTString::GetWideLength() const {
    // Counts UTF-16 units, so a character outside the basic plane adds 2.
    return int(platform::NarrowToUtf16(std::string_view(m_chars, size_t(GetLength()))).size());
}

char16_t KTString::GetWideCharAt(int index) const {
    // The whole text is converted on each call, so a loop over all indexes takes quadratic time.
    const std::u16string wide = platform::NarrowToUtf16(std::string_view(m_chars, size_t(GetLength())));
    return index >= 0 && size_t(index) < wide.size() ? wide[size_t(index)] : 0;
}

// Conversions.

namespace {

// Writes at most size - 1 units and a NUL; a size of 0 or less leaves the destination untouched.
// With size 2 and a text that starts with a surrogate pair, n begins at 1, lands after the high
// half and drops to 0, so only the NUL is written.
template <class Out>
Out* CopyConverted(Out* destination, const std::basic_string<Out>& text, int size, bool utf8) {
    if (size <= 0)
        return destination;
    size_t n = std::min(text.size(), size_t(size) - 1);
    if (n < text.size()) {
        if constexpr (sizeof(Out) == 1) {
            if (utf8)
                n = CutAtCharacter(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                                   n);
        } else {
            // Never split a surrogate pair.
            if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
                --n;
        }
    }
    std::copy_n(text.data(), n, destination);
    destination[n] = 0;
    return destination;
}

} // namespace

char16_t* AnsiToWide(char16_t* destination, const char* source, int size) {
    if (!source)
        return nullptr;
    return CopyConverted(destination, platform::NarrowToUtf16(source), size, false);
}

char* WideToAnsi(char* destination, const char16_t* source, int size) {
    if (!source)
        return nullptr;
    // Passing true makes a cut fall between UTF-8 characters, through CutAtCharacter.
    return CopyConverted(destination, platform::Utf16ToUtf8(source), size, true);
}

char16_t* Utf8ToWide(char16_t* destination, const char* source, int size) {
    if (!source)
        return nullptr;
    return CopyConverted(destination, platform::Utf8ToUtf16(source), size, false);
}

char* WideToUtf8(char* destination, const char16_t* source, int size) {
    return WideToAnsi(destination, source, size);
}
