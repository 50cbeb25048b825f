/*
 * Reads and writes a little-endian binary stream of values, strings and linked objects through one
 * buffer in front of a file. Classes and objects share a single numbering, which starts at 1 and
 * grows as they are first met, so a repeated one is stored as its index. Writer and reader must
 * therefore enter them in the same order: the class, then the object, then whatever its Serialize
 * brings in. Storing keeps the numbering in a hash map, loading in an array that also records who
 * owns the objects it created. Close flushes and detaches the file; Abort frees what is left.
 */
#include "foundation/KTArchive.h"

#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/KTObject.h"
#include "foundation/KTString.h"
#include "foundation/KTUndoMapStringToUndoObject.h"
#include "foundation/KTUndoObject.h"
#include "foundation/KTUndoObjectUndoArray.h"
#include "foundation/KTUndoObjectUndoList.h"
#include "foundation/UndoManager.h"
#include "platform/GrowableBlock.h"
#include "platform/TextConvert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

// Tags of the stream.
constexpr uint32_t kNewClassTag = 0xFFFF;
// Announces a 32-bit index in the next four bytes. Smaller indexes fit in the tag word itself:
// object 5 is 0x0005 and class 5 is 0x8005. Class index 0x7FFF would read as 0xFFFF, the new-class
// tag, so the long form starts exactly there.
constexpr uint32_t kBigTag = 0x7FFF;
constexpr uint32_t kClassTag = 0x8000;
constexpr uint32_t kBigClassTag = 0x80000000;
// Keeps indexes well below kBigClassTag, the bit that tells classes from objects in the long form.
constexpr uint32_t kMaxMapCount = 0x3FFFFFFE;
// Deepest nesting of objects read inside other objects' Serialize; deeper streams are refused before
// they can exhaust the stack.
constexpr uint32_t kMaxLoadDepth = 2048;
// Longest class name a reader accepts.
constexpr uint32_t kMaxClassName = 63;
// Variable-length data (strings) is read in pieces of at least this size, growing with what has
// arrived, so that a hostile length never allocates more than twice the input that really follows.
constexpr size_t kReadPiece = 1 << 16;

// Going byte by byte makes the stream independent of the host's byte order and of the alignment of
// p.
inline void PutLE(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline uint64_t GetLE(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return v;
}

} // namespace

// Map from an object or class record to its index: chained buckets chosen by the address without its
// low 4 bits modulo a prime, so that objects allocated one after another land in neighbouring buckets
// and strided addresses still spread. The bucket table grows with the content (load factor 1).
struct KTArchive::StoreMap {
    // Chains link by number rather than by address, so they survive the node table being moved as
    // it grows.
    struct Node {
        const void* key;
        uint32_t index;
        uint32_t next; // 1-based node number, 0 ends the chain
    };
    // The tables of a large stream are dropped again when it is written: their blocks are kept for the
    // next archive.
    template <class T> using Table = std::vector<T, platform::GrowableBlockAllocator<T>>;
    Table<uint32_t> heads = Table<uint32_t>(137, 0);
    Table<Node> nodes;

    size_t Bucket(const void* key) const { return (reinterpret_cast<uintptr_t>(key) >> 4) % heads.size(); }

    // A result of 0 means not found, which is unambiguous because real indexes start at 1.
    uint32_t Find(const void* key) const {
        for (uint32_t n = heads[Bucket(key)]; n; n = nodes[n - 1].next) {
            if (nodes[n - 1].key == key)
                return nodes[n - 1].index;
        }
        return 0;
    }

    void Set(const void* key, uint32_t index) {
        for (uint32_t n = heads[Bucket(key)]; n; n = nodes[n - 1].next) {
            if (nodes[n - 1].key == key) {
                nodes[n - 1].index = index;
                return;
            }
        }
        // Must come before head is taken: Grow replaces the bucket table, which would leave the
        // reference dangling and the bucket number outdated.
        if (nodes.size() >= heads.size())
            Grow();
        uint32_t& head = heads[Bucket(key)];
        nodes.push_back(Node{key, index, head});
        head = uint32_t(nodes.size());
    }

    // Tries odd divisors only, so n must be odd. Grow starts from 2 * size + 1 and adds 2, which
    // keeps to that.
    static bool IsPrime(size_t n) {
        for (size_t d = 3; d * d <= n; d += 2) {
            if (n % d == 0)
                return false;
        }
        return true;
    }

    // From 137 buckets the first candidate is 275 = 5 * 55, so the table gets 277. Nodes keep
    // their places and only the chains are rebuilt, since the bucket of a key depends on the table
    // size.
    void Grow() {
        size_t size = heads.size() * 2 + 1;
        while (!IsPrime(size))
            size += 2;
        heads.assign(size, 0);
        for (size_t i = 0; i < nodes.size(); ++i) {
            uint32_t& head = heads[Bucket(nodes[i].key)];
            nodes[i].next = head;
            head = uint32_t(i + 1);
        }
    }
};

KTArchive::KTArchive(KTFile* file, uint32_t mode, int bufferSize, void* buffer)
    : m_nMode(mode), m_pFile(file) {
    // A buffer below the minimum is not used at all: the archive allocates its own instead, and
    // m_bUserBuf then stays false so that Abort frees it.
    if (bufferSize < kMinBufferSize) {
        bufferSize = kMinBufferSize;
        buffer = nullptr;
    }
    m_nBufSize = uint32_t(bufferSize);
    m_bUserBuf = buffer != nullptr;
    m_pStart = buffer ? static_cast<uint8_t*>(buffer) : new uint8_t[m_nBufSize];
    m_pEnd = m_pStart + m_nBufSize;
    // When loading, m_pEnd marks the end of the valid bytes, so equal pointers mean that nothing
    // is buffered and the first read goes to the file. When storing, it marks the end of the room.
    m_pCur = IsLoading() ? m_pEnd : m_pStart;
}

// A KTException from the last flush ends here, because a destructor must not throw. Callers who
// need to know that the data reached the file have to call Close themselves.
KTArchive::~KTArchive() {
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (KTException* e) {
            e->Delete();
        }
    }
    Abort();
}

// Hands the schema out once: a second call within the same Serialize gets kNoSchema.
uint32_t KTArchive::GetObjectSchema() {
    uint32_t schema = m_nObjectSchema;
    m_nObjectSchema = kNoSchema;
    return schema;
}

void KTArchive::ThrowEndOfFile() {
    ThrowArchiveException(KTArchiveException::endOfFile, m_strFileName);
}

// ---- buffer ----

void KTArchive::FillBuffer(uint32_t n) {
    // n counts the bytes needed beyond the unread ones. These move to the front first, which makes
    // room behind them without losing their order.
    const uint32_t unread = uint32_t(m_pEnd - m_pCur);
    if (m_pCur > m_pStart) {
        if (unread)
            std::memmove(m_pStart, m_pCur, unread);
        m_pCur = m_pStart;
        m_pEnd = m_pStart + unread;
        uint8_t* const limit = m_pStart + m_nBufSize;
        uint32_t fresh = 0;
        // Asks for all the free room but is content with n new bytes, so a file that delivers in
        // small portions is read repeatedly until the request is met or it returns 0.
        while (m_pFile && m_pEnd < limit && fresh < n) {
            uint32_t got = uint32_t(m_pFile->Read(m_pEnd, size_t(limit - m_pEnd)));
            if (!got)
                break;
            m_pEnd += got;
            fresh += got;
        }
    }
    // Unread bytes stay in the buffer when this throws. Summing in 64 bits keeps a large n from
    // wrapping around.
    if (uint64_t(m_pEnd - m_pCur) < uint64_t(unread) + n)
        ThrowEndOfFile();
}

void KTArchive::EnsureReadable(uint32_t n) {
    const uint32_t unread = uint32_t(m_pEnd - m_pCur);
    if (unread < n)
        FillBuffer(n - unread);
}

// One flush frees the whole buffer, so n may not exceed its size; the callers here ask for at most
// 8 bytes.
void KTArchive::EnsureWritable(uint32_t n) {
    if (uint32_t(m_pEnd - m_pCur) < n)
        Flush();
}

void KTArchive::Flush() {
    // The file has been read ahead of the caller. Seeking back by the unread count puts its
    // position where the archive's reader stands; with 100 bytes unread it moves by -100.
    if (IsLoading()) {
        const uint32_t unread = uint32_t(m_pEnd - m_pCur);
        if (m_pFile && unread)
            m_pFile->Seek(-int64_t(unread), KTFile::current);
        m_pCur = m_pEnd = m_pStart + m_nBufSize;
        return;
    }
    if (m_pFile && m_pCur != m_pStart)
        m_pFile->Write(m_pStart, uint32_t(m_pCur - m_pStart));
    m_pCur = m_pStart;
}

void KTArchive::Close() {
    Flush();
    m_pFile = nullptr;
}

// Drops buffered output without writing it. FreeUnreceived has to run before the load array is
// cleared, as that array is the only record of the objects still to be freed. Running it twice
// does no harm, since pointers and tables are empty after the first time; the destructor relies on
// this.
void KTArchive::Abort() {
    FreeUnreceived();
    m_pFile = nullptr;
    if (!m_bUserBuf)
        delete[] m_pStart;
    m_pStart = m_pCur = m_pEnd = nullptr;
    m_loadArray.clear();
    m_loadArray.shrink_to_fit();
    m_pStoreMap.reset();
    m_schemaMap.clear();
}

// Fills the buffer, flushes it, sends whole buffer sizes directly and keeps the rest. With a
// 4096-byte buffer that has 96 bytes free, 10000 bytes split into 96 buffered, 8192 direct and
// 1712 left in the buffer.
void KTArchive::Write(const void* bytes, uint32_t count) {
    if (!count)
        return;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t take = std::min(count, uint32_t(m_pEnd - m_pCur));
    std::memcpy(m_pCur, p, take);
    m_pCur += take;
    p += take;
    count -= take;
    if (!count)
        return;
    // The flush has to precede the direct write, or later bytes would reach the file before
    // earlier ones.
    Flush();
    const uint32_t direct = count - count % m_nBufSize;
    if (direct && m_pFile)
        m_pFile->Write(p, direct);
    p += direct;
    count -= direct;
    std::memcpy(m_pStart, p, count);
    m_pCur = m_pStart + count;
}

// Returns the number of bytes delivered, which is below count only when the file ends or is
// detached. ReadBytesExactly turns such a shortfall into an exception.
uint32_t KTArchive::Read(void* bytes, uint32_t count) {
    if (!count)
        return 0;
    uint8_t* p = static_cast<uint8_t*>(bytes);
    const uint32_t wanted = count;
    uint32_t take = std::min(count, uint32_t(m_pEnd - m_pCur));
    std::memcpy(p, m_pCur, take);
    m_pCur += take;
    p += take;
    count -= take;
    if (!count || !m_pFile)
        return wanted - count;

    // Whole multiples of the buffer size go straight into the caller's memory.
    const uint32_t direct = count - count % m_nBufSize;
    uint32_t arrived = 0;
    while (arrived < direct) {
        uint32_t got = uint32_t(m_pFile->Read(p + arrived, direct - arrived));
        if (!got)
            break;
        arrived += got;
    }
    p += arrived;
    count -= arrived;
    // By now the buffered bytes have been used up, so the buffer may be overwritten from its
    // start. After a short direct read the file has ended and this step is skipped.
    if (arrived == direct && count) {
        // The rest (less than one buffer) comes through the buffer; every read stays inside it.
        uint32_t filled = 0;
        while (filled < count) {
            uint32_t got = uint32_t(m_pFile->Read(m_pStart + filled, m_nBufSize - filled));
            if (!got)
                break;
            filled += got;
        }
        take = std::min(count, filled);
        std::memcpy(p, m_pStart, take);
        count -= take;
        m_pCur = m_pStart + take;
        m_pEnd = m_pStart + filled;
    }
    return wanted - count;
}

void KTArchive::ReadBytesExactly(void* bytes, uint32_t count) {
    if (Read(bytes, count) != count)
        ThrowEndOfFile();
}

// ---- values ----

void KTArchive::WriteByte(uint8_t value) {
    EnsureWritable(1);
    *m_pCur++ = value;
}

void KTArchive::WriteWord(uint16_t value) {
    EnsureWritable(2);
    PutLE(m_pCur, value, 2);
    m_pCur += 2;
}

void KTArchive::WriteDWord(uint32_t value) {
    EnsureWritable(4);
    PutLE(m_pCur, value, 4);
    m_pCur += 4;
}

// The bit pattern is copied rather than converted, so the value comes back unchanged, and memcpy
// avoids reading a float through an integer pointer.
void KTArchive::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteDWord(bits);
}

void KTArchive::WriteDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    EnsureWritable(8);
    PutLE(m_pCur, bits, 8);
    m_pCur += 8;
}

uint8_t KTArchive::ReadByte() {
    EnsureReadable(1);
    return *m_pCur++;
}

uint16_t KTArchive::ReadWord() {
    EnsureReadable(2);
    uint16_t v = uint16_t(GetLE(m_pCur, 2));
    m_pCur += 2;
    return v;
}

uint32_t KTArchive::ReadDWord() {
    EnsureReadable(4);
    uint32_t v = uint32_t(GetLE(m_pCur, 4));
    m_pCur += 4;
    return v;
}

float KTArchive::ReadFloat() {
    uint32_t bits = ReadDWord();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double KTArchive::ReadDouble() {
    EnsureReadable(8);
    uint64_t bits = GetLE(m_pCur, 8);
    m_pCur += 8;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// ---- counts and strings ----

void KTArchive::WriteCount(uint32_t count) {
    // 0xFFFF is the escape word, so a count of exactly 0xFFFF already takes the long form: 0xFFFE
    // needs 2 bytes, 0xFFFF needs 6.
    if (count < 0xFFFF) {
        WriteWord(uint16_t(count));
    } else {
        WriteWord(0xFFFF);
        WriteDWord(count);
    }
}

uint32_t KTArchive::ReadCount() {
    uint16_t word = ReadWord();
    return word != 0xFFFF ? word : ReadDWord();
}

// The length takes 1, 3 or 7 bytes: 254 is a single byte, 255 is 0xFF and a word. The word form
// stops short of 0xFFFE because ReadStringLength takes that word as the mark of 16-bit text.
void KTArchive::WriteString(const KTString& text) {
    const uint32_t length = uint32_t(text.GetLength());
    if (length < 0xFF) {
        WriteByte(uint8_t(length));
    } else if (length < 0xFFFE) {
        WriteByte(0xFF);
        WriteWord(uint16_t(length));
    } else {
        WriteByte(0xFF);
        WriteWord(0xFFFF);
        WriteDWord(length);
    }
    Write(static_cast<const char*>(text), length);
}

uint32_t KTArchive::ReadStringLength(bool* wide) {
    *wide = false;
    // Goes round again after the 16-bit mark: the bytes FF FE FF 03 mean three characters of two
    // bytes each.
    for (;;) {
        uint8_t byte = ReadByte();
        if (byte < 0xFF)
            return byte;
        uint16_t word = ReadWord();
        if (word == 0xFFFE) {
            // 16-bit characters; the character count follows in the same form.
            *wide = true;
            continue;
        }
        return word == 0xFFFF ? ReadDWord() : word;
    }
}

namespace {

// Reads count bytes into out in growing pieces (see kReadPiece).
template <class ReadFn> void ReadInPieces(std::string& out, uint64_t count, ReadFn readExactly) {
    out.clear();
    while (out.size() < count) {
        // Each piece is at most as long as what has already arrived, or kReadPiece if that is
        // more: 300000 bytes come as 65536, 65536, 131072 and 37856.
        size_t step = size_t(std::min<uint64_t>(count - out.size(), std::max(kReadPiece, out.size())));
        size_t old = out.size();
        out.resize(old + step);
        readExactly(&out[old], uint32_t(step));
    }
}

} // namespace

// Text ends up as UTF-8 whatever the stream held: 16-bit units are converted, valid UTF-8 is taken
// as it is, and other bytes are read as code page 1252.
void KTArchive::ReadString(KTString& text) {
    bool wide;
    const uint32_t length = ReadStringLength(&wide);
    // Doubled in 64 bits, since a character count of 0x80000000 would wrap to 0 in 32.
    const uint64_t bytes = wide ? uint64_t(length) * 2 : length;
    if (bytes > uint64_t(INT_MAX))
        ThrowEndOfFile(); // cannot be held by a string; no real stream gets here without ending first
    std::string raw;
    ReadInPieces(raw, bytes, [this](void* p, uint32_t n) { ReadBytesExactly(p, n); });
    if (wide) {
        std::u16string units(length, u'\0');
        // Units are stored low byte first. The casts to uint8_t keep a negative char from
        // spreading its sign into the high byte.
        for (uint32_t i = 0; i < length; ++i)
            units[i] = char16_t(uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8);
        std::string narrow = platform::Utf16ToUtf8(units);
        text.AssignCopy(int(narrow.size()), narrow.data());
    } else if (platform::IsValidUtf8(raw)) {
        text.AssignCopy(int(raw.size()), raw.data());
    } else {
        std::string narrow = platform::Cp1252ToUtf8(raw);
        text.AssignCopy(int(narrow.size()), narrow.data());
    }
}

// The count itself is not stored, so reader and writer must pass the same one.
void KTArchive::SerializeStrings(KTString* strings, int count) {
    for (int i = 0; i < count; ++i) {
        if (IsStoring())
            WriteString(strings[i]);
        else
            ReadString(strings[i]);
    }
}

// Writes the bare characters with neither length nor terminator; a null text writes nothing.
void KTArchive::WriteText(const char* text) {
    if (text)
        Write(text, uint32_t(std::strlen(text)));
}

namespace {

bool IsEndOfFile(KTException* e) {
    auto* archive = dynamic_cast<KTArchiveException*>(e);
    return archive && archive->m_cause == KTArchiveException::endOfFile;
}

} // namespace

// Reads one line of at most |maximum| characters, so buffer needs room for one more. A negative
// maximum keeps the line-end character, which lets ReadLine tell a finished line from a full
// piece. Null is returned only if the stream ended before the first byte; a last line without a
// line end is delivered normally.
char* KTArchive::ReadString(char* buffer, int maximum) {
    const bool keepLast = maximum < 0;
    const int limit = maximum < 0 ? -maximum : maximum;
    int length = 0;
    bool consumed = false;
    try {
        while (length < limit) {
            char ch = char(ReadByte());
            consumed = true;
            if (ch == '\r') {
                // The carriage return is dropped and the byte after it is consumed whatever it is:
                // "AB" with CR LF gives "AB" plus LF under a negative maximum and plain "AB"
                // otherwise.
                ch = char(ReadByte());
                if (keepLast)
                    buffer[length++] = ch;
                break;
            }
            if (ch == '\n') {
                if (keepLast)
                    buffer[length++] = ch;
                break;
            }
            buffer[length++] = ch;
        }
    } catch (KTException* e) {
        // Only the end of the stream closes a line; other errors go on to the caller. Exceptions
        // travel as pointers, so the one swallowed here has to be deleted.
        if (!IsEndOfFile(e))
            throw;
        e->Delete();
        if (!consumed) {
            buffer[0] = '\0';
            return nullptr;
        }
    }
    buffer[length] = '\0';
    return buffer;
}

bool KTArchive::ReadLine(KTString& text) {
    constexpr int kPiece = 128;
    text.Empty();
    // Pieces go into a buffer that grows geometrically; the string is made once at the end.
    std::string line;
    size_t length = 0;
    bool any = false;
    for (;;) {
        // Room for a full piece and its terminator. The next piece starts on that terminator and
        // overwrites it.
        line.resize(length + kPiece + 1);
        char* piece = ReadString(line.data() + length, -kPiece);
        if (!piece)
            break;
        any = true;
        const size_t pieceLength = std::strlen(piece);
        length += pieceLength;
        // A full piece without a line feed means that the line goes on. A line of 300 characters
        // arrives as 128, 128 and 44 plus the line feed.
        if (pieceLength < size_t(kPiece) || line[length - 1] == '\n')
            break;
    }
    if (length > 0 && line[length - 1] == '\n')
        --length;
    if (length > size_t(INT32_MAX - 1))
        ThrowArchiveException(KTArchiveException::badIndex, m_strFileName);
    text = KTString(line.data(), int(length));
    // True for an empty line too, so callers can tell it from the end of the stream.
    return any;
}

// ---- object and class tags ----

uint32_t KTArchive::StoredIndex(const void* key) const {
    return m_pStoreMap ? m_pStoreMap->Find(key) : 0;
}

// Starts the numbering on first use and then, if given an object, enters it without reading or
// writing anything. Both sides have to do this at the same point of the stream, or later indexes
// will name the wrong entries.
void KTArchive::MapObject(const KTObject* object) {
    if (!m_bMapped) {
        // Set before anything is entered, because EnterLoaded and EnterStored call back here while
        // it is false.
        m_bMapped = true;
        m_nMapCount = 1;
        if (IsLoading())
            m_loadArray.assign(1, LoadEntry{nullptr, false});
        else
            m_pStoreMap = std::make_unique<StoreMap>();
    }
    if (!object)
        return;
    if (IsLoading())
        EnterLoaded(const_cast<KTObject*>(object), false);
    else
        EnterStored(object);
}

void KTArchive::CheckCount() {
    if (m_nMapCount >= kMaxMapCount)
        ThrowArchiveException(KTArchiveException::badIndex, m_strFileName);
}

void KTArchive::EnterStored(const void* key) {
    if (!m_bMapped)
        MapObject(nullptr);
    CheckCount();
    m_pStoreMap->Set(key, m_nMapCount++);
}

void KTArchive::EnterLoaded(void* pointer, bool isClass) {
    if (!m_bMapped)
        MapObject(nullptr);
    CheckCount();
    // Entered by the caller (MapObject): the caller's. ReadObject marks its new objects itself.
    m_loadArray.push_back(LoadEntry{pointer, isClass, true});
    ++m_nMapCount;
}

// Reads an object that the caller will own alone. It must have been created by this very read: a
// reference to an earlier object would give that object two owners, and is refused.
KTObject* KTArchive::ReadOwnedObject(const KTRuntimeClass* required, bool allowNull) {
    const uint32_t first = m_nMapCount;
    KTObject* object;
    try {
        object = ReadObject(required);
    } catch (...) {
        // The object this read created belongs to no one yet: free it (with what it adopted) and
        // forget it.
        for (uint32_t index = first; index < m_loadArray.size(); ++index) {
            if (KTObject* created = GetLoadedObject(index)) {
                m_loadArray[index].pointer = nullptr;
                delete created;
                break;
            }
        }
        throw;
    }
    if (object == nullptr) {
        if (!allowNull)
            ThrowArchiveException(KTArchiveException::badIndex, m_strFileName);
        return nullptr;
    }
    // Entries from first on were added during this read; finding the object among them proves that
    // it is new.
    for (uint32_t index = first; index < m_nMapCount; ++index) {
        if (GetLoadedObject(index) == object)
            return object;
    }
    ThrowArchiveException(KTArchiveException::badIndex, m_strFileName);
}

KTObject* KTArchive::GetLoadedObject(uint32_t index) const {
    if (index >= m_loadArray.size() || m_loadArray[index].isClass)
        return nullptr;
    return static_cast<KTObject*>(m_loadArray[index].pointer);
}

bool KTArchive::IsLoadedObjectReceived(uint32_t index) const {
    return index < m_loadArray.size() && !m_loadArray[index].isClass && m_loadArray[index].received;
}

// Hands an object back to the archive: once marked as not received, it is freed by FreeUnreceived
// when the archive is aborted or destroyed. The caller must not use it after that.
void KTArchive::DiscardLoadedObject(const KTObject* object) {
    if (!object)
        return;
    for (size_t i = m_loadArray.size(); i-- > 1;)
        if (!m_loadArray[i].isClass && m_loadArray[i].pointer == object) {
            m_loadArray[i].received = false;
            return;
        }
}

// Deletes the objects created while loading that no caller has taken over, such as those whose
// Serialize threw. Objects entered through MapObject count as received and are left alone.
void KTArchive::FreeUnreceived() {
    if (!IsLoading())
        return;
    std::vector<KTObject*> plain;
    std::vector<KTUndoObject*> counted;
    for (size_t i = 1; i < m_loadArray.size(); ++i) {
        LoadEntry& entry = m_loadArray[i];
        if (entry.isClass || entry.received || !entry.pointer)
            continue;
        auto* object = static_cast<KTObject*>(entry.pointer);
        // Emptied before anything is deleted, so that a second call finds nothing to free.
        entry.pointer = nullptr;
        if (auto* undoObject = dynamic_cast<KTUndoObject*>(object))
            counted.push_back(undoObject);
        else
            plain.push_back(object);
    }
    if (plain.empty() && counted.empty())
        return;
    // Undo objects are held while the plain ones go (an owner frees what it received, which may hold
    // references on them); undoable containers then let go of their elements, so that containers
    // holding each other in a cycle end too; last, each held undo object is released, and goes unless
    // a received container still holds it.
    for (KTUndoObject* object : counted)
        object->AddRef();
    for (KTObject* object : plain)
        delete object;
    {
        KTUndoSuppressor suppress;
        for (KTUndoObject* object : counted) {
            if (auto* list = dynamic_cast<KTUndoObjectUndoList*>(object))
                list->RemoveAllAndFree(false);
            else if (auto* array = dynamic_cast<KTUndoObjectUndoArray*>(object))
                array->RemoveAll(false);
            else if (auto* map = dynamic_cast<KTUndoMapStringToUndoObject*>(object))
                map->RemoveAll();
        }
    }
    for (KTUndoObject* object : counted) {
        object->EnableUndo(); // managed: the last release deletes it
        object->Release();
    }
}

// Holds one entry per class, and only for classes whose stored schema differs from the current
// one; ReadClass takes a missing entry to mean the current schema.
void KTArchive::NoteSchema(const KTRuntimeClass* record, uint32_t schema) {
    for (auto& entry : m_schemaMap) {
        if (entry.first == record) {
            entry.second = schema;
            return;
        }
    }
    m_schemaMap.emplace_back(record, schema);
}

bool KTArchive::FindNotedSchema(const KTRuntimeClass* record, uint32_t* schema) const {
    for (const auto& entry : m_schemaMap) {
        if (entry.first == record) {
            *schema = entry.second;
            return true;
        }
    }
    return false;
}

// LoadRuntimeClass reads these fields back in the same order: schema, name length, then the name
// without a terminator.
void KTRuntimeClass::Store(KTArchive& ar) const {
    const uint32_t length = uint32_t(std::strlen(m_className));
    ar.WriteWord(uint16_t(m_schema));
    ar.WriteWord(uint16_t(length));
    ar.Write(m_className, length);
}

void KTArchive::WriteClass(const KTRuntimeClass* record) {
    if (record->m_schema == KT_SCHEMA_NOT_SERIAL)
        ThrowNotSupportedException();
    // Already known: the index alone is enough. If the first object written has class 1 and itself
    // becomes 2, a second object of that class starts with 0x8001 and becomes 3.
    if (uint32_t index = StoredIndex(record)) {
        if (index < kBigTag) {
            WriteWord(uint16_t(kClassTag | index));
        } else {
            WriteWord(kBigTag);
            WriteDWord(kBigClassTag | index);
        }
        return;
    }
    // The class is entered after its description, where ReadClass enters it as well.
    WriteWord(kNewClassTag);
    record->Store(*this);
    EnterStored(record);
}

void KTArchive::WriteObject(const KTObject* object) {
    if (!object) {
        WriteWord(0);
        return;
    }
    if (uint32_t index = StoredIndex(object)) {
        if (index < kBigTag) {
            WriteWord(uint16_t(index));
        } else {
            WriteWord(kBigTag);
            WriteDWord(index);
        }
        return;
    }
    WriteClass(object->GetRuntimeClass());
    // Entered before Serialize, so that an object which refers back to itself, directly or through
    // others, is written as an index instead of recursing without end.
    EnterStored(object);
    const_cast<KTObject*>(object)->Serialize(*this);
}

// Returns null for a name that is too long, cut off or unknown, which ReadClass reports as
// badClass. The length is checked before reading because name has a fixed size.
KTRuntimeClass* KTArchive::LoadRuntimeClass(uint32_t* schema) {
    const uint16_t storedSchema = ReadWord();
    const uint16_t length = ReadWord();
    if (length > kMaxClassName)
        return nullptr;
    char name[kMaxClassName + 1];
    if (Read(name, length) != length)
        return nullptr;
    name[length] = '\0';
    // A zero byte inside the name would end it early, and the lookup would match a different,
    // shorter name.
    if (std::memchr(name, '\0', length))
        return nullptr;
    *schema = storedSchema;
    return FindRuntimeClass(name);
}

void KTArchive::SerializeClass(const KTRuntimeClass* record) {
    if (IsStoring())
        WriteClass(record);
    else
        ReadClass(record, nullptr, nullptr);
}

// Reads a tag and resolves it to a class. For an object reference it returns null and passes the
// index through tagOut; a caller without tagOut accepts classes only. Without schemaOut the schema
// goes to m_nObjectSchema, where GetObjectSchema picks it up.
KTRuntimeClass* KTArchive::ReadClass(const KTRuntimeClass* required, uint32_t* schemaOut, uint32_t* tagOut) {
    if (required && required->m_schema == KT_SCHEMA_NOT_SERIAL)
        ThrowNotSupportedException();

    uint32_t tag = ReadWord();
    bool isClass;
    uint32_t index = 0;
    // Tested first, since 0x7FFF lacks the class bit and would otherwise pass for an object index.
    // The long form carries its own class bit in the 32-bit value.
    if (tag == kBigTag) {
        uint32_t big = ReadDWord();
        isClass = (big & kBigClassTag) != 0;
        index = big & ~kBigClassTag;
    } else if (tag == kNewClassTag) {
        isClass = true;
    } else {
        isClass = (tag & kClassTag) != 0;
        index = tag & ~kClassTag;
    }

    if (!isClass) {
        if (!tagOut)
            ThrowArchiveException(KTArchiveException::badIndex, m_strFileName);
        *tagOut = index;
        return nullptr;
    }

    KTRuntimeClass* record;
    uint32_t schema;
    if (tag == kNewClassTag) {
        record = LoadRuntimeClass(&schema);
        // A class that cannot be archived or created by name has no place in a stream.
        if (!record || record->m_schema == KT_SCHEMA_NOT_SERIAL || !record->m_createObject)
            ThrowArchiveException(KTArchiveException::badClass, m_strFileName);
        const uint32_t current = record->m_schema & ~KT_VERSIONABLE_SCHEMA;
        // A differing schema is accepted only from classes marked versionable, whose Serialize can
        // ask for the stored number. It is noted because later references to the class carry only
        // an index.
        if (schema != current) {
            if (!(record->m_schema & KT_VERSIONABLE_SCHEMA))
                ThrowArchiveException(KTArchiveException::badSchema, m_strFileName);
            NoteSchema(record, schema);
        }
        EnterLoaded(record, true);
    } else {
        // The isClass test matters as much as the range: without it an object's address would be
        // cast to a class record.
        if (index == 0 || index >= m_loadArray.size() || !m_loadArray[index].isClass)
            ThrowArchiveException(KTArchiveException::badIndex, m_strFileName);
        record = static_cast<KTRuntimeClass*>(m_loadArray[index].pointer);
        if (!FindNotedSchema(record, &schema))
            schema = record->m_schema & ~KT_VERSIONABLE_SCHEMA;
    }

    if (required && !record->IsDerivedFrom(required))
        ThrowArchiveException(KTArchiveException::badClass, m_strFileName);
    if (schemaOut)
        *schemaOut = schema;
    else
        m_nObjectSchema = schema;
    return record;
}

KTObject* KTArchive::ReadObject(const KTRuntimeClass* required) {
    uint32_t schema = 0;
    uint32_t tag = 0;
    KTRuntimeClass* record = ReadClass(required, &schema, &tag);
    if (!record) {
        // Index 0 is the null object, written by WriteObject as a single zero word.
        if (tag == 0)
            return nullptr;
        if (tag >= m_loadArray.size() || m_loadArray[tag].isClass)
            ThrowArchiveException(KTArchiveException::badIndex, m_strFileName);
        // In a cycle this object may still be inside its own Serialize, so the caller can keep the
        // pointer but should not count on its contents yet.
        KTObject* object = static_cast<KTObject*>(m_loadArray[tag].pointer);
        if (required && !object->IsKindOf(required))
            ThrowArchiveException(KTArchiveException::badClass, m_strFileName);
        return object;
    }

    // Checked before the object exists: if EnterLoaded refused it for this reason afterwards,
    // nothing would hold the new object and it would leak.
    CheckCount();
    KTObject* object = record->CreateObject();
    if (!object)
        ThrowMemoryException();
    // Same place in the order as in WriteObject, so indexes agree and references from inside
    // Serialize find the object.
    EnterLoaded(object, false);
    // Until Serialize returns, the object belongs to the archive. The depth check comes after
    // this, so an object refused there is freed as well.
    m_loadArray.back().received = false;
    if (m_nLoadDepth >= kMaxLoadDepth)
        ThrowArchiveException(KTArchiveException::badIndex, m_strFileName);

    // The object schema and the depth are put back however Serialize ends.
    const size_t entry = m_loadArray.size() - 1;
    struct Restore {
        KTArchive& ar;
        uint32_t schema;
        ~Restore() {
            ar.m_nObjectSchema = schema;
            --ar.m_nLoadDepth;
        }
    } restore{*this, m_nObjectSchema};
    ++m_nLoadDepth;
    m_nObjectSchema = schema;
    object->Serialize(*this);
    // Returned: the caller has it.
    m_loadArray[entry].received = true;
    return object;
}

// ---- byte order ----

namespace {

// Most significant byte first, the reverse of PutLE: 0x1234 becomes 12 34. The functions below
// fill a caller's buffer, which must have room for the value, and do not touch an archive.
void PutBE(uint8_t* p, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

} // namespace

void WriteBigEndian16(uint8_t* buffer, uint16_t value) {
    PutBE(buffer, value, 2);
}

void WriteBigEndian32(uint8_t* buffer, uint32_t value) {
    PutBE(buffer, value, 4);
}

// Stores the bit pattern of the float, so 1.0 becomes 3F 80 00 00.
void WriteBigEndianFloat(uint8_t* buffer, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutBE(buffer, bits, 4);
}

void WriteBigEndianDouble(uint8_t* buffer, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    PutBE(buffer, bits, 8);
}
