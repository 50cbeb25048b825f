/*
 * Turns an AutoCAD drawing held in a stream into layer, block, insert and entity records, in two
 * phases. The first checks the version mark, loads the classes and the object map, indexes the map
 * by handle, then reads each listed object into a short-lived node that builds a lasting record.
 * The second, PlaceEntities, must follow it, because it needs the records and the references
 * between them. The map entries tie the phases together: references are kept as pointers to
 * entries, whose type and record fill in as reading goes on. Bit-coded data passes through a
 * reader that reports trouble through an error flag owned by its caller.
 */
#include "import/plugins/autocad/DwgReader.h"

#include "import/plugins/autocad/DwgNodes.h"
#include "import/plugins/autocad/DxfReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Entity types of the drawing format whose records the conversion turns into no geometry.
const char* UnconvertedEntityKind(int32_t type) {
    switch (type) {
    case 1:
        return "TEXT";
    case 2:
        return "ATTRIB";
    // The seven dimension types share one name, so CountUnconverted gets the same kind for all of
    // them.
    case 20:
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
        return "DIMENSION";
    case 27:
        return "POINT";
    case 32:
        return "TRACE";
    case 33:
        return "SHAPE";
    case 36:
        return "SPLINE";
    case 37:
        return "REGION";
    case 38:
        return "3DSOLID";
    case 39:
        return "BODY";
    case 40:
        return "RAY";
    case 41:
        return "XLINE";
    case 44:
        return "MTEXT";
    case 45:
        return "LEADER";
    case 46:
        return "TOLERANCE";
    // Null covers converted types and unknown ones alike; ReadNode counts an object as unconverted
    // only when it gets a name.
    default:
        return nullptr;
    }
}

} // namespace

namespace {

const uint8_t kClassStart[16] = {0x8D, 0xA1, 0xC4, 0xB8, 0xC4, 0xA9, 0xF8, 0xC5,
                                 0xC0, 0xDC, 0xF4, 0x5F, 0xE7, 0xCF, 0xB6, 0x8A};
const uint8_t kClassEnd[16] = {0x72, 0x5E, 0x3B, 0x47, 0x3B, 0x56, 0x07, 0x3A,
                               0x3F, 0x23, 0x0B, 0xA0, 0x18, 0x30, 0x49, 0x75};

// Classes beyond what a BS object type can name are not kept.
constexpr int32_t kMaxClasses = 0x10000 - 500;

// Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more does not shift
// into the sign bit of an int.
uint32_t Little32(const uint8_t* b) {
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// A count of 0 succeeds without touching the stream, so an empty vector's data pointer, which may
// be null, is not passed to Read. A short read counts as failure.
bool ReadExactly(e3_STREAM* stream, void* buffer, int32_t count) {
    return count == 0 || stream->Read(buffer, count) == count;
}

bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// A modular char: 7 bits a byte while bit 7 is set; signed, the last byte gives 6 bits and bit 6 the
// sign. False at the end of the bytes or past five bytes.
bool ReadMC(const uint8_t* bytes, size_t count, size_t& position, bool isSigned, int64_t& out) {
    uint64_t value = 0;
    for (int32_t i = 0; i < 5; ++i) {
        if (position >= count)
            return false;
        uint8_t b = bytes[position++];
        if (b & 0x80) {
            value |= uint64_t(b & 0x7F) << (7 * i);
            continue;
        }
        if (isSigned) {
            value |= uint64_t(b & 0x3F) << (7 * i);
            out = (b & 0x40) ? -int64_t(value) : int64_t(value);
        } else {
            value |= uint64_t(b & 0x7F) << (7 * i);
            out = int64_t(value);
        }
        return true;
    }
    return false;
}

} // namespace

// ---- bit reader

TBITREADER::TBITREADER(const uint8_t* bytes, int32_t count, int32_t* errorFlag)
    : data(bytes), size(count > 0 ? count : 0), fixed(1), error(errorFlag) {}

// Nothing is read here: size and readIndex start at 0, so the first bit asked for makes NextByte
// fetch the first block.
TBITREADER::TBITREADER(e3_STREAM* stream, int32_t blockSize, int32_t* errorFlag)
    : fixed(0), error(errorFlag), m_stream(stream), m_blockSize(blockSize > 0 ? blockSize : 512) {
    m_block.resize(size_t(m_blockSize));
    data = m_block.data();
}

TBITREADER::~TBITREADER() {
    // Only whole unread bytes go back; a byte of which some bits were used stays consumed. With 40
    // bytes taken from a 512-byte block, the stream moves back 472. ReadClassSection depends on
    // this to find the CRC after the classes.
    if (!fixed && m_stream && size > readIndex)
        m_stream->Seek(-int64_t(size - readIndex), 1);
}

// Loads the next byte and makes all 8 of its bits available. On failure it leaves bitsLeft at 0,
// so each later read comes back here and fails again, without using leftovers of the old byte.
bool TBITREADER::NextByte() {
    if (readIndex >= size) {
        if (fixed || m_ended || !m_stream) {
            bitsLeft = 0;
            *error = kExhausted;
            return false;
        }
        int32_t n = m_stream->Read(m_block.data(), m_blockSize);
        if (n <= 0) {
            m_ended = true;
            size = 0;
            readIndex = 0;
            bitsLeft = 0;
            *error = kExhausted;
            return false;
        }
        // A short block is taken as the last one: its bytes are still served, but no further Read
        // is tried, and BitsLeft stops adding what the stream holds.
        if (n < m_blockSize)
            m_ended = true;
        size = n;
        readIndex = 0;
    }
    currentByte = data[readIndex++];
    bitsLeft = 8;
    ++bytesConsumed;
    return true;
}

// Bits leave from the top: 0xA0 yields 1, 0, 1 and then zeros. Past the end the result is 0, which
// looks like data, so callers must check the error flag.
uint32_t TBITREADER::B() {
    if (bitsLeft == 0 && !NextByte())
        return 0;
    --bitsLeft;
    return (currentByte >> bitsLeft) & 1;
}

uint32_t TBITREADER::BB() {
    // The first bit gets its own statement because C++ does not fix the order in which the
    // operands of | are evaluated; in one expression the two bits could swap. RS and RL split
    // their reads for the same reason.
    uint32_t high = B();
    return high << 1 | B();
}

uint32_t TBITREADER::RC() {
    if (bitsLeft == 0) {
        if (!NextByte())
            return 0;
        // NextByte announced 8 bits, but the whole byte is handed out at once, so none are left.
        bitsLeft = 0;
        return currentByte;
    }
    // Off a byte boundary, the kept low bits become the top of the result and the next byte fills
    // the rest. With 3 bits left holding 101 and a next byte of 0x80, the result is 0xA0 | 0x10 =
    // 0xB0. The count of bits left is again 3 afterwards, so the offset within the byte is
    // preserved.
    const int32_t kept = bitsLeft;
    uint32_t high = (currentByte & ((1u << kept) - 1)) << (8 - kept);
    if (!NextByte())
        return 0;
    bitsLeft = kept;
    return (high | (currentByte >> kept)) & 0xFF;
}

uint32_t TBITREADER::RS() {
    uint32_t low = RC();
    return low | RC() << 8;
}

uint32_t TBITREADER::RL() {
    uint32_t low = RS();
    return low | RS() << 16;
}

// The eight bytes are put together low byte first by shifts, so the result does not depend on the
// machine's byte order. The copy through memcpy moves the bit pattern without converting the
// number.
double TBITREADER::RD() {
    uint64_t bitsValue = 0;
    for (int i = 0; i < 8; ++i)
        bitsValue |= uint64_t(RC()) << (8 * i);
    double value;
    std::memcpy(&value, &bitsValue, sizeof value);
    return value;
}

// A two-bit selector picks the form, so common values stay short: 12 can take 2 + 8 = 10 bits,
// while 0 and 256 need just the selector.
uint32_t TBITREADER::BS() {
    switch (BB()) {
    case 0:
        return RS();
    case 1:
        return RC();
    case 2:
        return 0;
    default:
        return 256;
    }
}

uint32_t TBITREADER::BL() {
    switch (BB()) {
    case 0:
        return RL();
    case 1:
        return RC();
    case 2:
        return 0;
    default:
        // The selector 11 stands for no long. An error already recorded is kept, so the flag still
        // tells what went wrong first.
        if (*error == 0)
            *error = kBadBitLong;
        return 0;
    }
}

double TBITREADER::BD() {
    switch (BB()) {
    case 0:
        return RD();
    case 1:
        return 1.0;
    case 2:
        return 0.0;
    // The selector 11 is no double either; it is reported as kExhausted, and again only when no
    // error stands yet.
    default:
        if (*error == 0)
            *error = kExhausted;
        return 0.0;
    }
}

void TBITREADER::RD2(float out[2]) {
    out[0] = float(RD());
    out[1] = float(RD());
}

void TBITREADER::BD3(float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = float(BD());
}

bool TBITREADER::H(HANDLE& out) {
    // The bytes 0x51 0x0F read as code 5 with one value byte, 0x0F, and are stored as code 0x15. A
    // counter of 0 is valid and gives value 0. More than 4 bytes would not fit the 32-bit value,
    // so such a handle is refused before its value bytes are read. Since the counter stays at 4 or
    // below, a valid code cannot equal the invalid mark 0xFF.
    uint32_t codeAndCounter = RC();
    uint32_t counter = codeAndCounter & 0xF;
    bool valid = *error == 0 && counter <= 4;
    uint32_t value = 0;
    for (uint32_t i = 0; valid && i < counter; ++i)
        value = value << 8 | RC();
    if (!valid || *error != 0) {
        out.code = 0xFF;
        out.value = 0;
        return false;
    }
    // Code in the low nibble, the byte count in the next.
    out.code = (codeAndCounter >> 4) | counter << 4;
    out.value = value;
    return true;
}

char* TBITREADER::TV() {
    // The count is taken as signed 16 bits, so 0xFFFF becomes -1 and yields no text. Null
    // therefore means either an empty text or a failure; only the error flag tells them apart.
    int32_t length = int16_t(uint16_t(BS()));
    if (*error != 0 || length <= 0)
        return nullptr;
    // Checked before the allocation, so a count larger than the remaining data costs no memory.
    if (int64_t(length) * 8 > BitsLeft()) {
        *error = kExhausted;
        return nullptr;
    }
    char* text = new char[size_t(length) + 1];
    for (int32_t i = 0; i < length; ++i)
        text[i] = char(RC());
    text[length] = 0;
    if (*error != 0) {
        delete[] text;
        return nullptr;
    }
    return text;
}

bool TBITREADER::Skip(int64_t count) {
    if (count < 0 || count > BitsLeft()) {
        *error = kExhausted;
        return false;
    }
    // First the rest of the current byte, then whole bytes, then the bits left over: with 3 bits
    // left, skipping 20 takes 3 bits, 2 bytes and 1 bit.
    while (count > 0 && bitsLeft > 0) {
        B();
        --count;
    }
    // A fixed reader can jump, since BitsLeft has shown the bytes to be in its buffer. A refilling
    // one has to go through RC, because the bytes may lie in blocks not fetched yet.
    if (fixed) {
        int64_t bytes = count / 8;
        readIndex += int32_t(bytes);
        bytesConsumed += uint32_t(bytes);
        count -= bytes * 8;
    } else {
        for (; count >= 8; count -= 8)
            RC();
    }
    for (; count > 0; --count)
        B();
    return *error == 0;
}

int64_t TBITREADER::BitsLeft() const {
    // Counts the unread bytes of the buffer and the unused bits of the current byte. For a stream,
    // its position is already past the buffered block, so the two parts do not overlap.
    int64_t left = int64_t(size - readIndex) * 8 + bitsLeft;
    if (!fixed && !m_ended && m_stream) {
        int64_t rest = m_stream->Size() - m_stream->Tell();
        if (rest > 0)
            left += rest * 8;
    }
    return left;
}

// ---- reader

TDWG::TDWG(e3_STREAM* s, e3_SCENE* sc) : TAUTOCAD(s, sc) {
    chainNew = 1;
}

TDWG::~TDWG() {
    // The reader owns the sink, so whoever sets logSink must hand over an object made with new and
    // not delete it.
    delete logSink;
}

int32_t TDWG::ReadDrawing() {
    if (!stream || !scene || !memory || !layers || !blocks)
        return 0;
    m_fileSize = stream->Size();
    if (m_fileSize < 0)
        m_fileSize = 0;
    // Each object read by ReadNode draws its length from this budget, which covers the whole
    // drawing and is not refilled.
    m_readBudget = kReadFactor * m_fileSize;

    uint8_t mark[6];
    if (stream->Seek(0, 0) != 0 || !ReadExactly(stream, mark, 6))
        return 0;
    if (std::memcmp(mark, "AC10", 4) != 0 || !IsDigit(mark[4]) || !IsDigit(mark[5]))
        return 0;
    // The two digits after AC10 give the release number used here: AC1014 gives 14. Marks 12 to 14
    // go on; others leave a message in property 8, with separate texts for older and newer files,
    // and fail.
    release = (mark[4] - '0') * 10 + (mark[5] - '0');
    char description[32];
    std::snprintf(description, sizeof description, "AutoCAD R%d DWG", int(release));
    scene->SetProperty(1, reinterpret_cast<intptr_t>(description));
    if (release < 12 || release > 14) {
        e3_API* services = AutocadServices();
        const char* text = services ? services->GetMessageText(0, release < 12 ? 31 : 32) : nullptr;
        scene->SetProperty(8, reinterpret_cast<intptr_t>(text ? text : ""));
        return 0;
    }

    // Section locators at offset 21: they must fit in the file.
    uint8_t countBytes[4];
    if (stream->Seek(21, 0) != 21 || !ReadExactly(stream, countBytes, 4))
        return 0;
    const uint32_t count = Little32(countBytes);
    // The count ends at byte 25 and each locator takes 9 bytes: one for the number, four for the
    // position, four for the size. A file of 1000 bytes can hold at most 975 / 9 = 108 of them,
    // which also bounds the allocation below.
    if (int64_t(count) > (m_fileSize - 25) / 9)
        return 0;
    std::vector<uint8_t> bytes(size_t(count) * 9);
    if (!ReadExactly(stream, bytes.data(), int32_t(bytes.size())))
        return 0;
    locators.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* b = &bytes[size_t(i) * 9];
        locators[i] = {b[0], Little32(b + 1), Little32(b + 5)};
    }

    // Classes come before any object, because ReadNode looks up types from 500 in them. A drawing
    // without a class section goes on; one whose class section does not read fails.
    for (const LOCATOR& locator : locators)
        if (locator.number == 1 && !ReadClassSection(locator))
            return 0;
    for (const LOCATOR& locator : locators)
        if (locator.number == 2) {
            if (!ReadObjectMap(locator))
                return 0;
            break;
        }
    // The count is tested first because BuildHandleIndex reads mapHead without a check. An absent
    // map section ends here too, with a count of 0.
    if (mapCount == 0 || !BuildHandleIndex())
        return 0;

    // current is a member that AdvanceCurrent can move while an object is being read, even to null
    // at the end of the map, so it is tested again before its next is taken. An object that fails
    // does not stop the walk, and a cancel ends it with the result still 1.
    for (current = mapHead; current && !g_autocadCancel; current = current ? current->next : nullptr)
        ReadObject(current);
    current = nullptr;
    return 1;
}

int32_t TDWG::ReadClassSection(const LOCATOR& locator) {
    uint8_t sentinel[16];
    if (stream->Seek(locator.seek, 0) != int64_t(locator.seek) || !ReadExactly(stream, sentinel, 16) ||
        std::memcmp(sentinel, kClassStart, 16) != 0)
        return 0;
    uint8_t sizeBytes[4];
    if (!ReadExactly(stream, sizeBytes, 4))
        return 0;
    const uint32_t sectionSize = Little32(sizeBytes);
    if (sectionSize == 0)
        return 1;
    // The classes, their CRC and the end sentinel must lie in the file.
    if (int64_t(locator.seek) + 20 + int64_t(sectionSize) + 18 > m_fileSize)
        return 0;
    {
        // The inner scope matters: the bit reader fetches ahead in blocks, and only its destructor
        // returns the stream to the first byte after the classes.
        int32_t error = 0;
        TBITREADER bits(stream, 512, &error);
        // bytesConsumed includes a byte that is only partly used, so padding bits at the end of
        // the last byte do not start another class.
        while (bits.bytesConsumed < sectionSize) {
            uint32_t number = bits.BS();
            uint32_t version = bits.BS();
            char* application = bits.TV();
            char* className = bits.TV();
            char* recordName = bits.TV();
            uint32_t zombie = bits.B();
            uint32_t itemClassId = bits.BS();
            ACADCLASS* c =
                error == 0 && (!classes || classes->GetCount() < kMaxClasses) ? NewClass() : nullptr;
            // Without a class to hold them, the three texts must be freed here. If the data itself
            // was sound, the loop still reads on, so that the stream ends up at the CRC.
            if (!c) {
                delete[] application;
                delete[] className;
                delete[] recordName;
                if (error != 0)
                    return 0;
                continue;
            }
            c->number = int16_t(number);
            c->version = int16_t(version);
            // From here the class record holds the texts; they must not be deleted in this method.
            c->applicationName = application;
            c->className = className;
            c->recordName = recordName;
            c->wasZombie = uint8_t(zombie);
            c->itemClassId = int16_t(itemClassId);
        }
    }
    uint8_t crc[2];
    return ReadExactly(stream, crc, 2) && ReadExactly(stream, sentinel, 16) &&
                   std::memcmp(sentinel, kClassEnd, 16) == 0
               ? 1
               : 0;
}

int32_t TDWG::ReadObjectMap(const LOCATOR& locator) {
    if (stream->Seek(locator.seek, 0) != int64_t(locator.seek))
        return 0;
    std::vector<uint8_t> section;
    for (;;) {
        uint8_t sizeBytes[2];
        if (!ReadExactly(stream, sizeBytes, 2))
            return 0;
        // Unlike the other numbers of the format read here, this size has its high byte first. It
        // includes its own two CRC bytes, so a size of 2 is an empty section and marks the end of
        // the map.
        const int32_t sectionSize = int32_t(sizeBytes[0]) << 8 | sizeBytes[1];
        if (sectionSize == 2)
            return 1;
        // The size counts the two CRC bytes: below 2, or past the file, the map is broken.
        if (sectionSize < 2 || stream->Tell() + sectionSize > m_fileSize)
            return 0;
        section.resize(size_t(sectionSize - 2));
        uint8_t crc[2];
        if (!ReadExactly(stream, section.data(), int32_t(section.size())) || !ReadExactly(stream, crc, 2))
            return 0;
        // Both sums restart at 0 in every section; within one, the numbers are steps from the
        // entry before. Handle steps 5 and 3 give the handles 5 and 8. Location steps are signed,
        // so objects need not lie in handle order.
        int64_t handleSum = 0, locationSum = 0;
        size_t position = 0;
        while (position < section.size()) {
            int64_t handleStep = 0, locationStep = 0;
            const size_t before = position;
            if (!ReadMC(section.data(), section.size(), position, false, handleStep)) {
                // Five bytes used up without an end mean a malformed number and fail the map.
                // Fewer mean that the section ran out, and its incomplete last pair is dropped.
                if (position - before >= 5)
                    return 0;
                break;
            }
            const size_t middle = position;
            if (!ReadMC(section.data(), section.size(), position, true, locationStep)) {
                if (position - middle >= 5)
                    return 0;
                break;
            }
            handleSum += handleStep;
            locationSum += locationStep;
            auto* entry = static_cast<DWGMAPENTRY*>(memory->AllocZeroed(int32_t(sizeof(DWGMAPENTRY))));
            if (!entry)
                return 0;
            entry->handle = uint32_t(handleSum);
            entry->location = uint32_t(locationSum);
            // The mark for an object not read yet; it matches none of the types tested later, so
            // such an entry is not taken for a layer, block or class object.
            entry->type = -1;
            if (mapTail)
                mapTail->next = entry;
            else
                mapHead = entry;
            mapTail = entry;
            ++mapCount;
        }
    }
}

// Chooses between two lookups that must give the same answers. With 100 entries the direct array
// serves a handle range up to 16 * 100 + 1024 = 2624; beyond that, sorted pointers avoid a mostly
// empty array.
int32_t TDWG::BuildHandleIndex() {
    minHandle = mapHead->handle;
    maxHandle = mapHead->handle;
    for (DWGMAPENTRY* e = mapHead; e; e = e->next) {
        minHandle = std::min(minHandle, e->handle);
        maxHandle = std::max(maxHandle, e->handle);
    }
    const int64_t range = int64_t(maxHandle) - minHandle;
    if (range > kMaxHandleRange)
        return 0;
    if (range > kSparseFactor * mapCount + kSparseSlack) {
        sortedEntries.reserve(size_t(mapCount));
        for (DWGMAPENTRY* e = mapHead; e; e = e->next)
            sortedEntries.push_back(e);
        // The sort has to be stable: entries with equal handles stay in map order, which lets
        // FindEntry pick the last of them.
        std::stable_sort(sortedEntries.begin(), sortedEntries.end(),
                         [](const DWGMAPENTRY* a, const DWGMAPENTRY* b) { return a->handle < b->handle; });
        return 1;
    }
    handleIndex.assign(size_t(range) + 1, nullptr);
    // When a handle occurs twice, the later entry overwrites the earlier one. Handles missing from
    // the map keep a null slot.
    for (DWGMAPENTRY* e = mapHead; e; e = e->next)
        handleIndex[e->handle - minHandle] = e;
    return 1;
}

DWGMAPENTRY* TDWG::FindEntry(uint32_t h) const {
    // This test also keeps the subtraction below inside the array.
    if (h < minHandle || h > maxHandle)
        return nullptr;
    if (!handleIndex.empty())
        return handleIndex[h - minHandle];
    // The last entry of the handle in map order, as the direct index keeps it.
    auto found = std::upper_bound(sortedEntries.begin(), sortedEntries.end(), h,
                                  [](uint32_t value, const DWGMAPENTRY* e) { return value < e->handle; });
    // With the handles 3, 7, 7, 9, a search for 7 stops at 9 and steps back to the second 7. A
    // search for 5 stops at the first 7, steps back to 3 and finds no match.
    if (found == sortedEntries.begin() || (*(found - 1))->handle != h)
        return nullptr;
    return *(found - 1);
}

ACADCLASS* TDWG::ClassOfType(int32_t objectType) const {
    // Type 500 is the first class kept, 503 the fourth: the position in the list decides, not the
    // number stored in the class.
    if (objectType < 500 || !classes || objectType - 500 >= classes->GetCount())
        return nullptr;
    return static_cast<ACADCLASS*>(classes->At(objectType - 500));
}

bool TDWG::IsImageDefEntry(const DWGMAPENTRY* entry) const {
    // An entry not read yet has type -1 and so no class; the answer can turn true only once the
    // image definition's record is built.
    const ACADCLASS* c = entry ? ClassOfType(entry->type) : nullptr;
    return c && EqualNoCase(c->recordName, "IMAGEDEF") && entry->record;
}

DWGMAPENTRY* TDWG::AdvanceCurrent() {
    current = current ? current->next : nullptr;
    return current;
}

bool TDWG::ReadAt(int64_t offset, void* out, int32_t count) {
    if (offset < 0 || count < 0 || offset + count > m_fileSize)
        return false;
    // With a window of 65536 bytes starting at 1000, a request for 100 bytes at 66500 runs past
    // its end at 66536, so a new window is loaded from 66500.
    if (offset < m_windowStart || offset + count > m_windowStart + int64_t(m_window.size())) {
        // Objects lie one after another: the window moves on by whole blocks.
        if (count > kWindowSize / 2) {
            // Large requests go straight to the caller's buffer. The emptied window makes the next
            // request load a fresh one.
            m_window.clear();
            return stream->Seek(offset, 0) == offset && ReadExactly(stream, out, count);
        }
        const int64_t length = std::min<int64_t>(kWindowSize, m_fileSize - offset);
        m_window.resize(size_t(length));
        m_windowStart = offset;
        if (stream->Seek(offset, 0) != offset || !ReadExactly(stream, m_window.data(), int32_t(length))) {
            // The window was partly overwritten or not filled at all; emptying it keeps later
            // requests from being served those bytes.
            m_window.clear();
            return false;
        }
    }
    std::memcpy(out, m_window.data() + (offset - m_windowStart), size_t(count));
    return true;
}

TNODE* TDWG::ReadNode(DWGMAPENTRY* entry, bool& failed) {
    // Assumes failure, so each early return up to the header counts as one; it is cleared where
    // the object proves empty or its type and handle have been read.
    failed = true;
    if (!entry)
        return nullptr;
    // The object length: one or two words of 15 bits.
    int64_t at = entry->location;
    uint8_t word[2];
    if (!ReadAt(at, word, 2))
        return nullptr;
    at += 2;
    // The low 15 bits come first, and the top bit announces a second word. The bytes 10 80 01 00
    // (hex) give 0x10 + (1 << 15) = 32784. A second word that announces a third is refused, so a
    // length has at most 30 bits and fits an int32_t.
    uint32_t length = (uint32_t(word[0]) | uint32_t(word[1]) << 8) & 0x7FFF;
    if (word[1] & 0x80) {
        if (!ReadAt(at, word, 2) || (word[1] & 0x80))
            return nullptr;
        at += 2;
        length |= ((uint32_t(word[0]) | uint32_t(word[1]) << 8) & 0x7FFF) << 15;
    }
    if (length == 0) {
        failed = false;
        return nullptr;
    }
    // An object reaching past the file is skipped; the buffer never outgrows the file.
    if (int64_t(length) > m_fileSize - at || int64_t(length) > m_readBudget)
        return nullptr;
    m_readBudget -= length;
    // The buffer is shared by all objects and only grows, so bytes of earlier objects may lie
    // beyond length; the bit reader is limited to length and does not reach them.
    if (objectBuffer.size() < length)
        objectBuffer.resize(size_t(std::min<int64_t>(int64_t(length) + 512, m_fileSize)));
    if (!ReadAt(at, objectBuffer.data(), int32_t(length)))
        return nullptr;

    int32_t error = 0;
    TBITREADER bits(objectBuffer.data(), int32_t(length), &error);
    TNODE::HEADER header;
    header.dataLength = int32_t(length);
    header.type = int32_t(bits.BS());
    if (!bits.H(header.handle) || error != 0)
        return nullptr;
    // Stored before the type is judged, so entries of skipped objects still carry their type. From
    // here on, an object that is merely not converted counts as read.
    entry->type = header.type;
    failed = false;
    const ACADCLASS* objectClass = nullptr;
    if (const char* kind = UnconvertedEntityKind(header.type))
        CountUnconverted(kind);
    if (header.type == 37 || header.type == 38 || header.type == 39) {
        ++skippedSolids;
        return nullptr;
    }
    // An object whose class is not known is passed over without counting as failed, as is one for
    // which NewNode gives no node.
    if (header.type >= 500 && !(objectClass = ClassOfType(header.type)))
        return nullptr;
    TNODE* node = NewNode(header, &bits, objectClass);
    if (!node)
        return nullptr;
    if (!node->Read()) {
        delete node;
        failed = true;
        return nullptr;
    }
    // The bit reader is a local of this method, so the node must not keep a pointer to it after
    // the return.
    node->bits = nullptr;
    lastHandle = header.handle.value;
    lastType = header.type;
    lastLength = int32_t(length);
    if (logSink)
        node->Dump(logSink);
    return node;
}

int32_t TDWG::ReadObject(DWGMAPENTRY* entry) {
    bool failed = false;
    TNODE* node = ReadNode(entry, failed);
    if (!node) {
        if (failed)
            ++failedObjects;
        return failed ? 0 : 1;
    }
    // The node lives only for this call, while the record stays on in the map entry. References
    // are resolved before the node is deleted because they are stored in it.
    void* record = node->Build(*this, entry);
    if (record) {
        entry->record = record;
        ResolveReferences(*node, record);
    }
    delete node;
    return 1;
}

// Turns the node's handles into map entries, not records: an object referred to may come later in
// the map and have no record yet, but its entry already exists. Handles not in the map are
// dropped; the rest keep their order, which PlaceEntities needs for inserts.
void TDWG::ResolveReferences(TNODE& node, void* record) {
    std::vector<void*> found;
    found.reserve(size_t(node.referenceCount));
    const uint32_t own = node.handle.value;
    for (int32_t i = 0; i < node.referenceCount; ++i) {
        const TNODE::HANDLE& h = node.references[i];
        uint32_t absolute;
        // Codes 2 to 5 carry the handle itself; the others are relative to the object's own
        // handle. For an object 0x50, code 6 means 0x51, code 8 means 0x4F, and code 12 with value
        // 3 means 0x4D.
        switch (h.Code()) {
        case 2:
        case 3:
        case 4:
        case 5:
            absolute = h.value;
            break;
        case 6:
            absolute = own + 1;
            break;
        case 8:
            absolute = own - 1;
            break;
        case 10:
            absolute = own + h.value;
            break;
        case 12:
            absolute = own - h.value;
            break;
        default:
            continue;
        }
        if (DWGMAPENTRY* e = FindEntry(absolute))
            found.push_back(e);
    }
    void** refs = nullptr;
    if (!found.empty()) {
        refs = static_cast<void**>(memory->Alloc(int32_t(found.size() * sizeof(void*))));
        if (!refs)
            return;
        std::memcpy(refs, found.data(), found.size() * sizeof(void*));
    }
    const int32_t count = refs ? int32_t(found.size()) : 0;
    switch (node.type) {
    case 51: {
        auto* layer = static_cast<ACADLAYER*>(record);
        layer->refs = refs;
        layer->refCount = count;
        break;
    }
    case 49: {
        auto* block = static_cast<ACADBLOCK*>(record);
        block->refs = refs;
        block->refCount = count;
        break;
    }
    // All other records are treated as starting with an ACADHEADER; a new record type built by a
    // node must keep to that, since a cast from void* adjusts nothing.
    default: {
        auto* header = static_cast<ACADHEADER*>(record);
        header->refs = refs;
        header->refCount = count;
        break;
    }
    }
}

int32_t TDWG::PlaceEntities() {
    for (int32_t i = 0; i < blocks->GetCount(); ++i) {
        auto* b = static_cast<ACADBLOCK*>(blocks->At(i));
        // The first block of each name wins. Without a model space the method still links the
        // inserts, but then returns 0 and places no entity.
        if (!modelSpace && EqualNoCase(b->name, "*MODEL_SPACE"))
            modelSpace = b;
        else if (!paperSpace && EqualNoCase(b->name, "*PAPER_SPACE"))
            paperSpace = b;
    }
    if (modelSpace)
        modelGroup = NewGroup(modelSpace);

    for (ACADINSERT* insert = inserts; insert; insert = insert->nextInsert) {
        ACADBLOCK* headers[2] = {nullptr, nullptr};
        int32_t headerCount = 0;
        for (int32_t i = 0; i < insert->refCount; ++i) {
            auto* e = static_cast<DWGMAPENTRY*>(insert->refs[i]);
            if (e->type == 49 && e->record && headerCount < 2)
                headers[headerCount++] = static_cast<ACADBLOCK*>(e->record);
            else if (e->type == 51 && e->record)
                insert->layer = static_cast<ACADLAYER*>(e->record);
        }
        // A single block reference is the block being inserted, and the insert itself belongs to
        // model space. With two, the first is the owner and the second the inserted block. Further
        // ones are ignored, and with none both fields stay as they were.
        if (headerCount == 1) {
            insert->block = headers[0];
            insert->ownerBlock = modelSpace;
        } else if (headerCount == 2) {
            insert->ownerBlock = headers[0];
            insert->block = headers[1];
        }
    }
    if (!modelSpace)
        return 0;

    ACADENTITY* next = nullptr;
    for (ACADENTITY* e = chainHead; e; e = next) {
        // Taken before AddEntity gets the entity, so the walk does not depend on what its next
        // field holds afterwards.
        next = e->next;
        ACADBLOCK* owner = nullptr;
        for (int32_t i = 0; i < e->refCount; ++i) {
            auto* entry = static_cast<DWGMAPENTRY*>(e->refs[i]);
            // If several references name a block or a layer, the last one counts.
            if (entry->type == 49 && entry->record)
                owner = static_cast<ACADBLOCK*>(entry->record);
            else if (entry->type == 51 && entry->record)
                e->layer = static_cast<ACADLAYER*>(entry->record);
            else if (e->kind == kAcadImage && IsImageDefEntry(entry))
                e->image.imageDef = static_cast<ACADENTITY*>(entry->record);
        }
        if (!owner)
            owner = modelSpace;
        // An entity without a layer is treated as if its layer were on.
        if ((e->layer && !e->layer->on) || e->invisible)
            continue;
        AddEntity(owner, e);
    }
    return 1;
}
