#pragma once
// The reader of AutoCAD DWG drawings of releases 13 and 14 (TDWG) into the drawing model, and the bit
// reader (TBITREADER) over the bit-coded data of its class section and objects. The file's section
// locators lead to the class section and the object map; every object the map lists is read in map
// order by a node of its type (DwgNodes.h), which builds its record; the entities are then placed in
// their blocks.

#include "import/plugins/autocad/AutocadModel.h"

#include <cstdint>
#include <vector>

// Bit codes over a byte source, most significant bit of each byte first. A fixed reader covers one
// buffer; a refilling reader fetches blocks from a stream and, when destroyed, moves the stream back
// to the first byte it did not consume.
class TBITREADER {
public:
    // Values of the error flag.
    static constexpr int32_t kExhausted = 1;
    static constexpr int32_t kBadBitLong = 2;

    // A handle reference: low nibble of code the code, next nibble the byte count; both nibbles 0xF
    // mark an invalid handle.
    struct HANDLE {
        uint32_t code = 0;
        uint32_t value = 0;
        bool Valid() const { return code != 0xFF; }
        int32_t Code() const { return int32_t(code & 0xF); }
    };

    TBITREADER(const uint8_t* data, int32_t size, int32_t* error);
    TBITREADER(e3_STREAM* stream, int32_t blockSize, int32_t* error);
    ~TBITREADER();
    TBITREADER(const TBITREADER&) = delete;
    TBITREADER& operator=(const TBITREADER&) = delete;

    uint32_t B();
    uint32_t BB();
    uint32_t RC();
    uint32_t RS();
    uint32_t RL();
    double RD();
    uint32_t BS();
    uint32_t BL();
    double BD();
    void RD2(float out[2]);
    void BD3(float out[3]);
    // False for an invalid handle (the handle is then marked invalid).
    bool H(HANDLE& out);
    // A heap copy (delete[]) of a BS-counted text, or null for a length of 0 or less or when the text
    // does not fit in the data left.
    char* TV();
    // Skips bits; false (and the error flag) when fewer are left.
    bool Skip(int64_t bits);

    // Bits left in a fixed reader; a refilling reader answers the bits of its buffer and those the
    // stream still holds.
    int64_t BitsLeft() const;
    int32_t Error() const { return *error; }
    void SetError(int32_t value) { *error = value; }

    const uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t readIndex = 0;
    int32_t bitsLeft = 0;
    uint32_t currentByte = 0;
    uint32_t bytesConsumed = 0;
    uint8_t fixed = 1;
    int32_t* error = nullptr;

private:
    bool NextByte();

    e3_STREAM* m_stream = nullptr;
    std::vector<uint8_t> m_block;
    int32_t m_blockSize = 0;
    bool m_ended = false;
};

// An object of the map, in map order.
struct DWGMAPENTRY {
    uint32_t handle;
    uint32_t location;
    // Filled when the object is read; -1 until then.
    int32_t type;
    DWGMAPENTRY* next;
    // The layer, block, insert or entity record its node built, or null.
    void* record;
};

// A diagnostic listing sink: the nodes write their fields line by line.
class TDWGLOG {
public:
    virtual ~TDWGLOG() = default;
    virtual void WriteLine(const char* text) = 0;
};

class TNODE;

class TDWG : public TAUTOCAD {
public:
    struct LOCATOR {
        uint8_t number;
        uint32_t seek;
        uint32_t size;
    };

    // The handle index is a direct array unless the handle range exceeds this many times the
    // entry count (plus kSparseSlack); handles are then found in the map sorted by handle.
    static constexpr int64_t kSparseFactor = 16;
    static constexpr int64_t kSparseSlack = 1024;
    static constexpr uint32_t kMaxHandleRange = 0xFFFFFE;
    // Object data read over the whole drawing is bounded by this many times the file's size: objects
    // that overlap in a hostile map are not read again and again without end.
    static constexpr int64_t kReadFactor = 4;
    // Objects are read through a window of this many bytes.
    static constexpr int32_t kWindowSize = 65536;

    TDWG(e3_STREAM* stream, e3_SCENE* scene);
    ~TDWG() override;

    int32_t GetKind() override { return 1; }

    int32_t ReadDrawing();
    // 1 when the entry's object was read (built or not), 0 when it failed.
    int32_t ReadObject(DWGMAPENTRY* entry);
    int32_t PlaceEntities();

    // Reads the entry's object into a node (not built): null when the object has none or failed;
    // failed tells which.
    TNODE* ReadNode(DWGMAPENTRY* entry, bool& failed);
    // The map entry of an absolute handle, or null.
    DWGMAPENTRY* FindEntry(uint32_t handle) const;
    // The class of an object type from 500, or null.
    ACADCLASS* ClassOfType(int32_t type) const;
    // The entry's object is an image definition.
    bool IsImageDefEntry(const DWGMAPENTRY* entry) const;
    // The next map entry after current, advancing current; null at the end of the map.
    DWGMAPENTRY* AdvanceCurrent();

    std::vector<LOCATOR> locators;
    std::vector<uint8_t> objectBuffer;
    DWGMAPENTRY* mapHead = nullptr;
    DWGMAPENTRY* mapTail = nullptr;
    int32_t mapCount = 0;
    uint32_t minHandle = 0;
    uint32_t maxHandle = 0;
    // Direct index (handle - minHandle), or empty when the sorted map answers instead.
    std::vector<DWGMAPENTRY*> handleIndex;
    std::vector<DWGMAPENTRY*> sortedEntries;
    DWGMAPENTRY* current = nullptr;
    uint32_t lastHandle = 0;
    int32_t lastType = 0;
    int32_t lastLength = 0;
    TDWGLOG* logSink = nullptr;
    // Objects that did not read (skipped).
    int32_t failedObjects = 0;

private:
    int32_t ReadClassSection(const LOCATOR& locator);
    int32_t ReadObjectMap(const LOCATOR& locator);
    int32_t BuildHandleIndex();
    void ResolveReferences(TNODE& node, void* record);
    // count bytes at offset, through the window; false when they are not all in the file.
    bool ReadAt(int64_t offset, void* out, int32_t count);

    int64_t m_fileSize = 0;
    int64_t m_readBudget = 0;
    std::vector<uint8_t> m_window;
    int64_t m_windowStart = 0;
};
