#pragma once
// KTArchive: the one binary stream format of the system. Objects write and read themselves through an
// archive opened over a KTFile or a KTMemoryFile: little-endian values, counts, strings, object references
// (each object written once, referred to by index afterwards) and class records by which the reader
// re-creates each object by class name.
//
// A class's Serialize writes a 32-bit version, then its base class's part, then its fields; loading
// reads the version and dispatches to the reader of that version; any other version raises
// KTArchiveException cause 8 (ThrowArchiveException).

#include "foundation/KTString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class KTFile;
class KTObject;
struct KTRuntimeClass;

class KTArchive {
public:
    // Mode bits.
    enum Mode : uint32_t {
        store = 0,
        load = 1,            // loading, else storing
        bNoFlushOnDelete = 2 // the destructor neither flushes nor closes the file
    };
    // The system's callers: storing with mode 2, loading with mode 3, a buffer of 4096 bytes.
    static constexpr int kDefaultBufferSize = 4096;
    static constexpr int kMinBufferSize = 128;
    // "No schema set" for GetObjectSchema.
    static constexpr uint32_t kNoSchema = 0xFFFFFFFF;

    // A buffer size under 128 is raised to 128 and a caller buffer is then ignored; without a caller
    // buffer the archive allocates its own.
    KTArchive(KTFile* file, uint32_t mode, int bufferSize = kDefaultBufferSize, void* buffer = nullptr);
    ~KTArchive();
    KTArchive(const KTArchive&) = delete;
    KTArchive& operator=(const KTArchive&) = delete;

    bool IsLoading() const { return (m_nMode & load) != 0; }
    bool IsStoring() const { return (m_nMode & load) == 0; }
    // Loading: no unread byte is buffered.
    bool IsBufferEmpty() const { return m_pCur == m_pEnd; }
    KTFile* GetFile() const { return m_pFile; }

    // The schema of the object being read (from its class record); returns it and resets it to kNoSchema.
    uint32_t GetObjectSchema();
    void SetObjectSchema(uint32_t schema) { m_nObjectSchema = schema; }

    // Plain little-endian values. A read that cannot be completed raises cause 3.
    void WriteByte(uint8_t value);
    void WriteWord(uint16_t value);
    void WriteDWord(uint32_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDWord();
    float ReadFloat();
    double ReadDouble();

    KTArchive& operator<<(uint8_t v) { return WriteByte(v), *this; }
    KTArchive& operator<<(int8_t v) { return WriteByte(uint8_t(v)), *this; }
    KTArchive& operator<<(char v) { return WriteByte(uint8_t(v)), *this; }
    KTArchive& operator<<(uint16_t v) { return WriteWord(v), *this; }
    KTArchive& operator<<(int16_t v) { return WriteWord(uint16_t(v)), *this; }
    KTArchive& operator<<(uint32_t v) { return WriteDWord(v), *this; }
    KTArchive& operator<<(int32_t v) { return WriteDWord(uint32_t(v)), *this; }
    KTArchive& operator<<(float v) { return WriteFloat(v), *this; }
    KTArchive& operator<<(double v) { return WriteDouble(v), *this; }
    KTArchive& operator<<(const KTObject* object) { return WriteObject(object), *this; }
    KTArchive& operator<<(const KTString& text) { return WriteString(text), *this; }

    KTArchive& operator>>(uint8_t& v) { return v = ReadByte(), *this; }
    KTArchive& operator>>(int8_t& v) { return v = int8_t(ReadByte()), *this; }
    KTArchive& operator>>(char& v) { return v = char(ReadByte()), *this; }
    KTArchive& operator>>(uint16_t& v) { return v = ReadWord(), *this; }
    KTArchive& operator>>(int16_t& v) { return v = int16_t(ReadWord()), *this; }
    KTArchive& operator>>(uint32_t& v) { return v = ReadDWord(), *this; }
    KTArchive& operator>>(int32_t& v) { return v = int32_t(ReadDWord()), *this; }
    KTArchive& operator>>(float& v) { return v = ReadFloat(), *this; }
    KTArchive& operator>>(double& v) { return v = ReadDouble(), *this; }
    KTArchive& operator>>(KTObject*& object) { return object = ReadObject(nullptr), *this; }
    KTArchive& operator>>(KTString& text) { return ReadString(text), *this; }

    // Raw bytes. Write passes whole multiples of the buffer size straight to the file. Read returns the
    // number of bytes delivered; a short count is not an error here.
    void Write(const void* bytes, uint32_t count);
    uint32_t Read(void* bytes, uint32_t count);

    // Loading: makes n more bytes than those still unread available in the buffer, else cause 3.
    void FillBuffer(uint32_t n);
    // Storing: writes the buffered bytes. Loading: seeks the file back over the unread buffered bytes.
    void Flush();
    // Flushes and detaches the file.
    void Close();
    // Detaches the file without flushing and frees the buffer and the tables.
    void Abort();

    // Counts: 16 bits below 0xFFFF, else 0xFFFF and 32 bits.
    void WriteCount(uint32_t count);
    uint32_t ReadCount();

    // Strings: 1-, 3- or 7-byte length prefix, then the characters. Reading also accepts the 16-bit
    // character form and converts it to narrow text.
    void WriteString(const KTString& text);
    void ReadString(KTString& text);
    // Reads or writes count strings in order.
    void SerializeStrings(KTString* strings, int count);
    // The characters of a NUL-terminated text, no prefix.
    void WriteText(const char* text);
    // Reads a text line of at most |maximum| characters into buffer (NUL-terminated): stops at LF; CR also
    // ends it and the byte after it is consumed too. With a negative maximum the last byte consumed is
    // kept as the line's last character. Null when the data ended before anything was read.
    char* ReadString(char* buffer, int maximum);
    // Reads a line of any length; drops one trailing LF; false at the end of the data.
    bool ReadLine(KTString& text);

    // Object references.
    void WriteObject(const KTObject* object);
    // Reads a reference or a new object; with a required class, the object must be of it (cause 7).
    KTObject* ReadObject(const KTRuntimeClass* required);
    // Typed form: reads a reference that must be a T or derive from it (or null).
    template <class T> T* ReadObjectOf() { return static_cast<T*>(ReadObject(&T::s_runtimeClass)); }
    // Reads an object the caller is to own: a T (cause 7) created by this read, never a reference to an
    // object read before, which would be owned twice (cause 6); null only when allowNull (else cause 6).
    // When the read fails, the object it created is deleted (with whatever it had adopted) and its
    // entry cleared, so owners that read their parts this way neither leak nor free anything twice.
    KTObject* ReadOwnedObject(const KTRuntimeClass* required, bool allowNull);
    template <class T> T* ReadOwnedObjectOf(bool allowNull = false) {
        return static_cast<T*>(ReadOwnedObject(&T::s_runtimeClass, allowNull));
    }

    // Class tags and records.
    void WriteClass(const KTRuntimeClass* record);
    // Reads a class tag or record. When tag is given, an object reference is handed back in it (with a
    // null result); otherwise an object reference raises cause 6. The schema goes to *schema when given,
    // else to the object schema.
    KTRuntimeClass* ReadClass(const KTRuntimeClass* required = nullptr, uint32_t* schema = nullptr,
                              uint32_t* tag = nullptr);
    // Reads schema and name of a class record and looks the class up; null for an unknown name, a
    // name of 64 characters or more, or a name cut short.
    KTRuntimeClass* LoadRuntimeClass(uint32_t* schema);
    void SerializeClass(const KTRuntimeClass* record);

    // Enters an object under the next index (creating the tables on first use).
    void MapObject(const KTObject* object);
    // Raises cause 6 when the entry count has reached 0x3FFFFFFE.
    void CheckCount();

    // The next index to hand out, and what a loading archive holds under an index: the object there,
    // or null for a class entry, index 0 or an index not handed out. Lets an owner free what a failed
    // load created.
    uint32_t GetEntryCount() const { return m_nMapCount; }
    KTObject* GetLoadedObject(uint32_t index) const;
    // Ownership after a load that failed: an object belongs to the caller of the ReadObject that created
    // it once that call returned (a plain owner that read it, an undoable container taking a reference).
    // Objects whose reading threw, or that a loader handed back, belong to the archive, which frees
    // each of them exactly once when it is aborted or destroyed: undo objects that a received container
    // still holds stay alive with it, and an owner freed this way frees what it received.
    bool IsLoadedObjectReceived(uint32_t index) const;
    // A loader that cannot keep an object it received (it is of the wrong kind, say) hands it back.
    void DiscardLoadedObject(const KTObject* object);

    // Empty unless the owner sets it; handed to the exceptions raised.
    KTString m_strFileName;

private:
    struct StoreMap;
    struct LoadEntry {
        void* pointer;
        bool isClass;
        bool received = false;
    };
    void FreeUnreceived();

    void ThrowEndOfFile();
    void EnsureReadable(uint32_t n);
    void EnsureWritable(uint32_t n);
    void ReadBytesExactly(void* bytes, uint32_t count);
    uint32_t ReadStringLength(bool* wide);
    uint32_t StoredIndex(const void* key) const;
    void EnterStored(const void* key);
    void EnterLoaded(void* pointer, bool isClass);
    void NoteSchema(const KTRuntimeClass* record, uint32_t schema);
    bool FindNotedSchema(const KTRuntimeClass* record, uint32_t* schema) const;

    uint32_t m_nObjectSchema = kNoSchema;
    uint32_t m_nMode = 0;
    bool m_bUserBuf = false;
    uint32_t m_nBufSize = 0;
    KTFile* m_pFile = nullptr;
    uint8_t* m_pCur = nullptr;
    uint8_t* m_pEnd = nullptr;
    uint8_t* m_pStart = nullptr;
    uint32_t m_nMapCount = 1;
    uint32_t m_nLoadDepth = 0; // objects being read inside one another
    bool m_bMapped = false;
    // In-memory tables sized to their content: loading, index -> entry; storing, pointer -> index.
    std::vector<LoadEntry> m_loadArray;
    std::unique_ptr<StoreMap> m_pStoreMap;
    // Class records whose stored schema differs from their current one (versionable classes).
    std::vector<std::pair<const KTRuntimeClass*, uint32_t>> m_schemaMap;
};

// Byte-order helpers of the library (the archive itself is little-endian): store a value into a byte
// buffer, most significant byte first.
void WriteBigEndian16(uint8_t* buffer, uint16_t value);
void WriteBigEndian32(uint8_t* buffer, uint32_t value);
void WriteBigEndianFloat(uint8_t* buffer, float value);
void WriteBigEndianDouble(uint8_t* buffer, double value);
