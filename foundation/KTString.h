#pragma once
// KTString: the narrow (UTF-8) text type. Copies share one reference-counted block and copy it
// only before a write. Also: texts by numeric id from the registered resource modules, and the
// narrow/wide conversions.
//
// Not thread-safe: the counts are plain integers; hand a worker thread its own copy. A KTString
// is one pointer, but pass it to Format's "..." as GetString(), never by value.

#include <cstdarg>
#include <cstdint>

namespace platform {
class ResourceModule;
}
using KTModuleHandle = platform::ResourceModule*;

class KTString {
public:
    KTString();
    KTString(const KTString& other);
    KTString(KTString&& other) noexcept;
    KTString(const char* text);            // null: empty
    KTString(const char* text, int count); // the first count characters
    KTString(char ch, int repeat = 1);     // repeat <= 0: empty
    KTString(const char16_t* wide);        // converted to UTF-8; null: empty
    ~KTString();

    KTString& operator=(const KTString& other);
    KTString& operator=(KTString&& other) noexcept;
    KTString& operator=(const char* text); // null leaves the string unchanged
    KTString& operator=(char ch);
    KTString& operator=(const char16_t* wide); // null leaves the string unchanged
    KTString& operator=(char16_t wch);

    // Access.
    int GetLength() const { return Header()->length; }
    int GetAllocLength() const { return Header()->capacity; }
    bool IsEmpty() const { return Header()->length == 0; }
    const char* GetString() const { return m_chars; }
    operator const char*() const { return m_chars; }
    char GetAt(int index) const; // 0 outside the text
    char operator[](int index) const { return GetAt(index); }
    void SetAt(int index, char ch); // ignored unless 0 <= index < length

    // Memory management.
    void Release();
    void AssignCopy(int count, const char* chars);
    void CopyBeforeWrite();
    void AllocBeforeWrite(int count);
    char* GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);
    char* GetBufferSetLength(int newLength);
    void FreeExtra();
    char* LockBuffer();
    void UnlockBuffer();
    void Empty();

    // Appending and concatenation.
    KTString& operator+=(const char* text);
    KTString& operator+=(char ch);
    KTString& operator+=(const KTString& other);
    friend KTString operator+(const KTString& a, const KTString& b);
    friend KTString operator+(const KTString& a, const char* b);
    friend KTString operator+(const char* a, const KTString& b);
    friend KTString operator+(const KTString& a, char b);
    friend KTString operator+(char a, const KTString& b);

    // Comparing: byte-wise; CompareNoCase folds ASCII letters.
    int Compare(const char* text) const;
    int CompareNoCase(const char* text) const;

    // Searching and extracting (byte indexes, -1 when not found).
    int Find(char ch) const;
    int Find(const char* text) const { return Find(text, 0); }
    int Find(const char* text, int start) const;
    int ReverseFind(char ch) const;
    int ReverseFind(const char* text) const;
    int FindOneOf(const char* set) const;
    KTString Mid(int first, int count) const;
    KTString Mid(int first) const;
    KTString Left(int count) const;
    KTString Right(int count) const;
    KTString SpanIncluding(const char* set) const;
    KTString SpanExcluding(const char* set) const;

    // Modifying.
    void MakeUpper();
    void MakeLower();
    void MakeReverse(); // by whole UTF-8 characters
    int ReplaceChar(char oldCh, char newCh);
    int Replace(const char* oldText, const char* newText);
    void ReplaceAnyOf(const char* set, char ch);
    void TrimLeft();
    void TrimRight();
    void TrimLeft(char ch);
    void TrimRight(char ch);
    void TrimLeft(const char* set);
    void TrimRight(const char* set);

    // Resources and formatting. Format follows printf, with %S / %ls / %C / %lc taking UTF-16
    // (char16_t) arguments, %hs / %hc narrow ones; the size letters F, L and N are skipped and
    // I64 means a 64-bit integer. %n stores nothing. The result is never cut.
    bool LoadString(uint32_t id);
    void Format(const char* format, ...);
    void FormatV(const char* format, va_list args);
    void FormatById(uint32_t id, ...);
    int GetWideLength() const;
    char16_t GetWideCharAt(int index) const; // 0 outside

private:
    struct Data {
        int32_t refs;     // -1: locked or the empty block
        int32_t length;   // bytes before the NUL
        int32_t capacity; // bytes for characters, not counting the NUL
        char* chars() { return reinterpret_cast<char*>(this + 1); }
    };
    static Data* EmptyData();
    static bool IsEmptyData(const Data* d) { return d == EmptyData(); }
    Data* Header() const { return reinterpret_cast<Data*>(m_chars) - 1; }
    static char* Allocate(int length); // block of exactly length, or the empty block for 0
    void SetLength(int length);        // writes the length and the NUL (nothing on the empty block)
    void ConcatInPlace(int count, const char* chars);
    static KTString Concat(int n1, const char* s1, int n2, const char* s2);
    void TrimRightWhere(bool (*test)(char, const void*), const void* ctx);
    void TrimLeftWhere(bool (*test)(char, const void*), const void* ctx);

    char* m_chars;
};

bool operator==(const KTString& a, const KTString& b);
bool operator==(const KTString& a, const char* b);
bool operator==(const char* a, const KTString& b);
inline bool operator!=(const KTString& a, const KTString& b) {
    return !(a == b);
}
inline bool operator!=(const KTString& a, const char* b) {
    return !(a == b);
}
inline bool operator!=(const char* a, const KTString& b) {
    return !(a == b);
}
inline bool operator<(const KTString& a, const KTString& b) {
    return a.Compare(b) < 0;
}
inline bool operator<(const KTString& a, const char* b) {
    return a.Compare(b) < 0;
}
inline bool operator>(const KTString& a, const KTString& b) {
    return a.Compare(b) > 0;
}
inline bool operator>(const KTString& a, const char* b) {
    return a.Compare(b) > 0;
}
inline bool operator<=(const KTString& a, const KTString& b) {
    return a.Compare(b) <= 0;
}
inline bool operator<=(const KTString& a, const char* b) {
    return a.Compare(b) <= 0;
}
inline bool operator>=(const KTString& a, const KTString& b) {
    return a.Compare(b) >= 0;
}
inline bool operator>=(const KTString& a, const char* b) {
    return a.Compare(b) >= 0;
}

// The program's own module (its built-in texts), set once at start.
void SetAppInstance(KTModuleHandle module);
KTModuleHandle GetAppInstance();
// Registers a resource module at the head of the lookup list (nothing when already listed).
void AddResourceModule(KTModuleHandle module);
// Takes a module out of the lookup list (before it is unloaded).
void RemoveResourceModule(KTModuleHandle module);
// Copies the text of id into buffer (at most maximum - 1 bytes and a NUL) from the first listed
// module holding id's block of 16, else from the program's module. Returns the length; 0 with an
// empty buffer when there is no text.
int LoadResourceString(uint32_t id, char* buffer, int maximum);
// The first listed module holding a resource of that name and type, else the program's module.
KTModuleHandle FindResourceModule(const char* name, const char* type);

// Conversions into a destination of size units: a null source returns null; otherwise the
// destination receives the text (cut at a whole character when it does not fit) and a NUL.
// The narrow code page is UTF-8; a narrow text that is not valid UTF-8 is read as Windows-1252.
char16_t* AnsiToWide(char16_t* destination, const char* source, int size);
char* WideToAnsi(char* destination, const char16_t* source, int size);
char16_t* Utf8ToWide(char16_t* destination, const char* source, int size);
char* WideToUtf8(char* destination, const char16_t* source, int size);
