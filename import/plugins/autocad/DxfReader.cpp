/*
 * Reads an AutoCAD DXF drawing, as text or in the binary form, and builds layers, classes, blocks,
 * inserts and entities from its group code and value pairs. ReadDxf fills the buffer, checks the
 * header, walks the sections, then links inserts and images to their targets and starts the
 * conversion. The readers share one current group, held in groupCode and value. A record reader
 * stops on the 0 group that begins the next record and leaves it current for its caller, so
 * nothing is ever pushed back. TDXB brings its own header check and group reading over the same
 * buffer. A return of 0 ends the walk.
 */
#include "import/plugins/autocad/DxfReader.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Both ReadGroup versions test this once per group. When it is true they return 0, just as at the
// end of the data, so the section and entity readers unwind through their normal failure paths. It
// is volatile because it may change while a read is running.
volatile bool g_autocadCancel = false;

namespace {

// Factor from degrees to radians for the angles that DXF stores in degrees: 90 becomes about
// 1.5708.
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Compares without regard to ASCII case and skips blanks in front of value only. "  line" matches
// "LINE", while a trailing blank makes the two differ. Letters are folded by hand, so the locale
// has no influence.
bool SkipBlanksEqual(const char* value, const char* keyword) {
    while (*value == ' ' || *value == '\t')
        ++value;
    for (; *value && *keyword; ++value, ++keyword) {
        char a = *value, b = *keyword;
        if (a >= 'a' && a <= 'z')
            a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = char(b - 'a' + 'A');
        if (a != b)
            return false;
    }
    // The loop also stops when just one of the strings has ended, so both must be at their
    // terminator. Without this test "LINE" would match the start of "LINETYPE".
    return *value == 0 && *keyword == 0;
}

// Value types of binary DXF group codes.
enum class BinaryType { Unknown, None, String, Int16, Int32, Int64, Real, Bool, Chunk };

// Binary groups carry no type or length of their own, so the code alone decides how many bytes
// follow. A wrong range here would put every later group out of step.
BinaryType TypeOfCode(int32_t code) {
    struct Range {
        int32_t first, last;
        BinaryType type;
    };
    // Both ends of a range are inclusive and the ranges do not overlap, so their order does not
    // affect the result. Single codes such as 100 or 1071 are written as a range of one.
    static const Range kRanges[] = {
        {-5, -2, BinaryType::None},       {-1, 9, BinaryType::String},     {10, 59, BinaryType::Real},
        {60, 79, BinaryType::Int16},      {90, 99, BinaryType::Int32},     {100, 100, BinaryType::String},
        {102, 102, BinaryType::String},   {105, 105, BinaryType::String},  {110, 149, BinaryType::Real},
        {160, 169, BinaryType::Int64},    {170, 179, BinaryType::Int16},   {210, 239, BinaryType::Real},
        {270, 289, BinaryType::Int16},    {290, 299, BinaryType::Bool},    {300, 309, BinaryType::String},
        {310, 319, BinaryType::Chunk},    {320, 369, BinaryType::String},  {370, 389, BinaryType::Int16},
        {390, 399, BinaryType::String},   {400, 409, BinaryType::Int16},   {410, 419, BinaryType::String},
        {420, 429, BinaryType::Int32},    {430, 439, BinaryType::String},  {440, 459, BinaryType::Int32},
        {460, 469, BinaryType::Real},     {470, 481, BinaryType::String},  {999, 999, BinaryType::String},
        {1000, 1003, BinaryType::String}, {1004, 1004, BinaryType::Chunk}, {1005, 1009, BinaryType::String},
        {1010, 1059, BinaryType::Real},   {1060, 1070, BinaryType::Int16}, {1071, 1071, BinaryType::Int32},
    };
    for (const Range& r : kRanges)
        if (code >= r.first && code <= r.last)
            return r.type;
    // Codes in the gaps, for example 80 to 89, have no known width. The caller has to stop there,
    // since it cannot tell where the next group starts.
    return BinaryType::Unknown;
}

// Reads hexadecimal digits up to the first other character. Text without digits gives 0, and "2F"
// gives 47. No prefix is understood: "0x2F" stops at the x and gives 0.
uint32_t ParseHex(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    uint32_t value = 0;
    for (; *text; ++text) {
        char c = *text;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        // Each digit pushes the earlier ones up by four bits, so with more than eight digits only
        // the last eight remain: "123456789" gives 0x23456789.
        value = (value << 4) | uint32_t(digit);
    }
    return value;
}

} // namespace

// ---- bytes, lines and groups

bool TDXF::Fill() {
    // The position is taken before the read, so blockStart is the stream offset of readBuffer[0]
    // and blockStart + readIndex is the offset of the next unread byte. TDXB::Report depends on
    // this.
    blockStart = stream->Tell();
    int32_t n = stream->Read(readBuffer, kBufferSize);
    // A negative result from the stream is treated like an empty read, which keeps filled usable
    // as an upper bound for readIndex.
    filled = n > 0 ? n : 0;
    readIndex = 0;
    if (filled == 0)
        dataAvailable = 0;
    return filled > 0;
}

int32_t TDXF::GetByte(uint8_t& byte) {
    if (readIndex >= filled) {
        // A block shorter than the buffer is taken to be the last one, so the stream is not asked
        // again. Only after a completely full block is another Fill tried, and that one may find
        // nothing.
        if (filled < kBufferSize) {
            dataAvailable = 0;
            return 0;
        }
        if (!Fill())
            return 0;
    }
    byte = readBuffer[readIndex++];
    return 1;
}

// Puts the next line into value without its terminator and accepts CR, LF, CR LF and LF CR
// endings. Returns 0 only when the data ends before any character was stored; a last line without
// a terminator still counts as a line.
int32_t TDXF::ReadLine() {
    int32_t length = 0;
    value[0] = 0;
    for (;;) {
        uint8_t byte;
        if (!GetByte(byte)) {
            value[length] = 0;
            if (length > 0) {
                ++lineNumber;
                lastTerminator = 0;
                return 1;
            }
            return 0;
        }
        char c = char(byte);
        if (c == '\r' || c == '\n') {
            // For "A\r\n\r\nB" the CR ends the line "A", the LF is dropped here and the mark
            // cleared, and the next CR then ends a real empty line. Two equal terminators in a
            // row, as in "\n\n", do not meet this test and also give an empty line.
            if (length == 0 && lastTerminator && c != lastTerminator) {
                // The second half of a CR LF or LF CR pair.
                lastTerminator = 0;
                continue;
            }
            lastTerminator = c;
            value[length] = 0;
            ++lineNumber;
            return 1;
        }
        // Once a line has content, the terminator of the line before it no longer matters.
        // Clearing the mark keeps it from pairing with a later line end.
        if (length == 0)
            lastTerminator = 0;
        // Characters beyond kMaxValue are read but dropped, so a long line is cut and the
        // following line still starts in the right place. The last slot stays free for the
        // terminator.
        if (length < kMaxValue)
            value[length++] = c;
    }
}

// Reads two lines, the code and then its value, and leaves them in groupCode and value. Returns 0
// on cancel, at the end of the data or when the code line is not a plain number. The value is kept
// as text and converted only when one of the Get methods asks for it.
int32_t TDXF::ReadGroup() {
    for (;;) {
        if (g_autocadCancel)
            return 0;
        if (!ReadLine())
            return 0;
        const char* p = value;
        while (*p == ' ' || *p == '\t')
            ++p;
        bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        int32_t code = 0, digits = 0;
        // Digits past the sixth are counted but not added, so code cannot overflow, and the count
        // then lets the check below refuse the line.
        for (; *p >= '0' && *p <= '9'; ++p, ++digits)
            if (digits < 6)
                code = code * 10 + (*p - '0');
        while (*p == ' ' || *p == '\t')
            ++p;
        // A blank code line is refused as well, since it has no digits. Usually this means that
        // codes and values have got out of step, and going on would read values as codes.
        if (digits == 0 || digits > 6 || *p != 0) {
            Report("#Group code is not a number");
            return 0;
        }
        groupCode = negative ? -code : code;
        if (!ReadLine())
            return 0;
        // 999 is the DXF comment group. Code and text are both consumed and the loop fetches the
        // next pair, so callers on the text path never see one.
        if (groupCode != 999)
            return 1;
    }
}

// Works on a copy, so value keeps the text as it was read. Text that is not a number gives 0.
float TDXF::GetReal() {
    char text[kMaxValue + 1];
    std::memcpy(text, value, sizeof text);
    // A comma before any point is taken as the decimal separator, so "12,5" becomes 12.5. The
    // search ends at the first point, which leaves "1.5,2" unchanged and strtod stopping at the
    // comma.
    for (char* p = text; *p && *p != '.'; ++p)
        if (*p == ',') {
            *p = '.';
            break;
        }
    return float(std::strtod(text, nullptr));
}

// Parses in 64 bits and clamps, so "3000000000" gives INT32_MAX instead of wrapping to a negative
// number. strtoll itself saturates on still longer input, which the same tests then catch. Text
// without a number gives 0.
int32_t TDXF::GetInt() {
    errno = 0;
    long long v = std::strtoll(value, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

uint32_t TDXF::GetHex() {
    return ParseHex(value);
}

// An empty value gives null rather than an empty string, so code that uses such a field has to
// test it first.
char* TDXF::GetString() {
    return value[0] ? CopyString(value) : nullptr;
}

// A leading '#' marks an error: it is cut from the message and makes the result 0. Any other text
// is a note and returns 1, and so does null, which reports nothing. Most callers ignore the result
// and return 0 themselves, so reporting alone does not stop a read.
int32_t TDXF::Report(const char* text) {
    if (!text)
        return 1;
    char line[700];
    std::snprintf(line, sizeof line, "%s line:%d", text[0] == '#' ? text + 1 : text, int(lineNumber));
    TAUTOCAD::Report(line);
    return text[0] == '#' ? 0 : 1;
}

bool TDXF::Is(const char* keyword) const {
    return SkipBlanksEqual(value, keyword);
}

// ---- binary groups

int32_t TDXB::CheckHeader() {
    // Looks straight into the buffer, so Fill must have run first. The binary sentinel takes 22
    // bytes: 18 letters and blanks, then CR, LF, 0x1A and a zero.
    if (filled < 22)
        return 0;
    // Only the 18 visible characters are compared, without regard to case. The four control bytes
    // after them are stepped over unchecked.
    for (int i = 0; i < 18; ++i) {
        char a = char(readBuffer[i]), b = "AutoCAD Binary DXF"[i];
        if (a >= 'a' && a <= 'z')
            a = char(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = char(b - 'a' + 'A');
        if (a != b)
            return 0;
    }
    // Groups begin right behind the sentinel. Without this step its letters would be read as the
    // first group code.
    readIndex = 22;
    return 1;
}

int32_t TDXB::ReadBytes(uint8_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!GetByte(out[i]))
            return 0;
    return 1;
}

// Reads a two-byte code and then as many bytes as TypeOfCode assigns to it. The result goes into
// value, intValue or realValue, which are cleared first so that nothing from the previous group
// shows through. Returns 0 on cancel, on data that ends early and on a code without a known type.
int32_t TDXB::ReadGroup() {
    if (g_autocadCancel)
        return 0;
    previousCode = groupCode;
    uint8_t b[8];
    if (!ReadBytes(b, 2))
        return 0;
    // Low byte first, then taken as signed: the bytes 2F 04 give 0x042F, which is 1071, and FF FF
    // gives -1.
    groupCode = int16_t(uint16_t(b[0] | (b[1] << 8)));
    realValue = 0.0f;
    intValue = 0;
    stringValue = false;
    value[0] = 0;
    switch (TypeOfCode(groupCode)) {
    case BinaryType::Unknown:
        Report("#Unknown group code");
        return 0;
    case BinaryType::None:
        Report("#Unknown group type");
        return 0;
    case BinaryType::String: {
        stringValue = true;
        // A zero byte ends the string. The length test comes before the read, so at most kMaxValue
        // - 1 characters plus the terminator are accepted. A longer string is an error here,
        // whereas the text reader cuts it.
        for (int32_t length = 0;; ++length) {
            uint8_t c;
            if (length >= kMaxValue) {
                value[kMaxValue] = 0;
                Report("#String value too long");
                return 0;
            }
            if (!GetByte(c)) {
                value[length] = 0;
                return 0;
            }
            value[length] = char(c);
            if (c == 0)
                return 1;
        }
    }
    case BinaryType::Int16:
        if (!ReadBytes(b, 2))
            return 0;
        intValue = int16_t(uint16_t(b[0] | (b[1] << 8)));
        // Integers of two and four bytes also set realValue, so the number is available in both
        // forms.
        realValue = float(intValue);
        return 1;
    case BinaryType::Int32:
        if (!ReadBytes(b, 4))
            return 0;
        intValue =
            int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
        realValue = float(intValue);
        return 1;
    case BinaryType::Int64:
        if (!ReadBytes(b, 8))
            return 0;
        // All eight bytes are consumed to stay in step, but only the low 32 bits are kept.
        intValue =
            int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
        return 1;
    case BinaryType::Real: {
        if (!ReadBytes(b, 8))
            return 0;
        // Built from the highest byte down, so the result does not depend on the byte order of the
        // machine. With b[7] = 3F, b[6] = F0 and the rest zero the bits are those of the double
        // 1.0, which is then narrowed to float.
        uint64_t bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | b[i];
        double d;
        std::memcpy(&d, &bits, sizeof d);
        realValue = float(d);
        return 1;
    }
    case BinaryType::Bool:
        if (!ReadBytes(b, 1))
            return 0;
        intValue = b[0];
        return 1;
    case BinaryType::Chunk: {
        if (!ReadBytes(b, 1))
            return 0;
        // The chunk is a length byte followed by that many data bytes, which are passed over;
        // value stays empty. They go into a separate variable because b[0] still holds the length
        // that the loop runs to.
        uint8_t skip;
        for (int32_t i = 0; i < b[0]; ++i)
            if (!GetByte(skip))
                return 0;
        return 1;
    }
    }
    return 0;
}

// Handles arrive as hexadecimal text, since codes 5 and 320 to 369 are string groups. For a group
// that was read as a number, the integer is taken directly.
uint32_t TDXB::GetHex() {
    return stringValue ? ParseHex(value) : uint32_t(intValue);
}

// Follows the same '#' rule as the text version, but gives the byte offset of the next unread
// byte, because binary data has no lines.
int32_t TDXB::Report(const char* text) {
    if (!text)
        return 1;
    char line[700];
    std::snprintf(line, sizeof line, "%s at: 0x%llxh", text[0] == '#' ? text + 1 : text,
                  static_cast<unsigned long long>(blockStart + readIndex));
    TAUTOCAD::Report(line);
    return text[0] == '#' ? 0 : 1;
}

// ---- file and sections

int32_t TDXF::ReadDxf() {
    if (!stream || !scene || !memory || !layers || !blocks)
        return 0;
    int32_t result = 0;
    // CheckHeader may inspect the buffer, so the first block has to be loaded before it is called.
    Fill();
    dataAvailable = filled > 0 ? 1 : 0;
    if (!CheckHeader())
        Report("#Header sentinel read error");
    else
        result = WalkFile();
    // Both steps run even after a failed walk, so whatever was read up to the error is still
    // linked and converted. The links come first because inserts and images only hold a name or a
    // handle until then.
    ResolveLinks();
    ConvertByLayer();
    if (Refused())
        return 0;
    // Counts the nodes that the enumeration passes to the callback. The lambda captures nothing,
    // so the counter travels through the user pointer.
    int32_t objects = 0;
    scene->EnumerateNodes(
        nullptr, 0x301,
        [](e3_NODE*, void* user) -> int32_t {
            ++*static_cast<int32_t*>(user);
            return 0;
        },
        &objects);
    // A drawing that produced nothing still leaves one object in the scene. The return value
    // remains that of the walk.
    if (objects == 0)
        scene->CreateObject();
    return result;
}

// Expects SECTION or EOF at each 0 group and succeeds only on EOF. WalkSection returns with the
// group after ENDSEC already read, so each turn of the loop starts on a fresh current group.
int32_t TDXF::WalkFile() {
    if (!ReadGroup()) {
        Report("#Unexpected end of data");
        return 0;
    }
    // Some writers leave groups between sections (header variables after the HEADER's ENDSEC): they are
    // skipped up to the next 0 group, counted, and noted at the end.
    int32_t skipped = 0;
    const auto noteSkipped = [&]() {
        if (skipped == 0)
            return;
        char note[96];
        std::snprintf(note, sizeof note, "%d groups outside any section skipped", int(skipped));
        Report(note);
        skipped = 0;
    };
    for (;;) {
        while (groupCode != 0) {
            ++skipped;
            if (!ReadGroup()) {
                noteSkipped();
                Report("#:001");
                return 0;
            }
        }
        if (Is("EOF")) {
            noteSkipped();
            return 1;
        }
        if (!Is("SECTION")) {
            noteSkipped();
            return 0;
        }
        if (!WalkSection()) {
            Report("#:002");
            return 0;
        }
    }
}

// Entered with the SECTION group current. Reads the name group, hands over to the reader for that
// section and expects it to come back with ENDSEC current. Any other 0 group at that point, or a
// section name not listed here, ends the walk.
int32_t TDXF::WalkSection() {
    if (!ReadGroup())
        return 0;
    for (;;) {
        if (groupCode == 0) {
            if (Is("ENDSEC")) {
                // Reads past ENDSEC so that WalkFile finds the next SECTION or EOF. Data that ends
                // here is an error, as an EOF group should still follow.
                if (!ReadGroup()) {
                    Report("#Unexpected end of data");
                    return 0;
                }
                return 1;
            }
            return 0;
        }
        if (groupCode != 2) {
            Report("#:004");
            return 0;
        }
        int32_t ok;
        if (Is("HEADER"))
            ok = ReadHeader();
        else if (Is("TABLES"))
            ok = ReadTables();
        else if (Is("BLOCKS"))
            ok = ReadBlocks();
        else if (Is("CLASSES"))
            ok = ReadClasses();
        else if (Is("ENTITIES")) {
            // The model space block may already exist from the BLOCKS section. It is reused only
            // while it has no entities, and if several match, the last one is taken. Otherwise a
            // new block is made to hold the drawing's own entities.
            ACADBLOCK* model = nullptr;
            for (int32_t i = 0; i < blocks->GetCount(); ++i) {
                auto* b = static_cast<ACADBLOCK*>(blocks->At(i));
                if (b->name && SkipBlanksEqual(b->name, "*MODEL_SPACE") && !b->entities)
                    model = b;
            }
            if (!model)
                model = NewBlock("*model space");
            modelSpace = model;
            // ReadGroup steps off the section name first. The conditional covers the whole "model
            // && ReadGroup()", so a missing block or the end of the data gives 0.
            ok = model && ReadGroup() ? WalkEntities(model, false) : 0;
        } else if (Is("OBJECTS"))
            ok = ReadObjects();
        else {
            Report("#:003");
            return 0;
        }
        if (!ok)
            return 0;
    }
}

// Tests after reading, so a 0 group that is current on entry is left behind. Calling it on an
// entity's own 0 group therefore skips that whole entity and stops at the next one.
int32_t TDXF::SkipToNextEntity() {
    do {
        if (!ReadGroup())
            return 0;
    } while (groupCode != 0);
    return 1;
}

int32_t TDXF::ReadHeader() {
    if (!ReadGroup())
        return 0;
    // Stops at the first 0 group, which WalkSection then checks for ENDSEC. Variables with several
    // value groups, such as points, need no special care: groups other than 9 are simply passed
    // over.
    while (groupCode != 0) {
        if (groupCode == 9) {
            // Variable names are kept to 64 characters.
            char name[65];
            // The name has to be copied because the next ReadGroup overwrites value with the
            // variable's content.
            std::memcpy(name, value, 64);
            name[64] = 0;
            if (!ReadGroup())
                return 0;
            if (SkipBlanksEqual(name, "$ACADVER")) {
                char description[600];
                // With the value AC1015 the scene property becomes "AutoCAD DXF [AC1015]".
                std::snprintf(description, sizeof description, "AutoCAD DXF [%s]", value);
                scene->SetProperty(1, reinterpret_cast<intptr_t>(description));
            }
            if (groupCode == 0)
                break;
        }
        if (!ReadGroup())
            return 0;
    }
    return 1;
}

// Walks the tables and keeps only LAYER records. inTable tells whether a 0 group should open a
// table or is a record inside one; ENDTAB switches it back. Other record types are skipped whole.
int32_t TDXF::ReadTables() {
    if (!ReadGroup())
        return 0;
    bool inTable = false;
    for (;;) {
        if (groupCode != 0) {
            if (!ReadGroup())
                return 0;
            continue;
        }
        if (Is("ENDSEC"))
            return 1;
        if (!inTable) {
            if (!Is("TABLE")) {
                Report("#:005");
                return 0;
            }
            inTable = true;
            if (!ReadGroup())
                return 0;
            continue;
        }
        if (Is("ENDTAB")) {
            inTable = false;
            if (!ReadGroup())
                return 0;
            continue;
        }
        if (!Is("LAYER")) {
            if (!SkipToNextEntity())
                return 0;
            continue;
        }
        ACADLAYER* layer = NewLayer();
        if (!layer)
            return 0;
        // Leaves the loop on the 0 group of the next record without consuming it, so the outer
        // loop can tell another LAYER from ENDTAB.
        for (;;) {
            if (!ReadGroup())
                return 0;
            if (groupCode == 0)
                break;
            switch (groupCode) {
            case 2:
                layer->name = GetString();
                break;
            case 5:
                layer->handle = GetHex();
                break;
            case 62:
                layer->color = GetInt();
                // DXF marks a layer that is switched off by a negative color number. The sign
                // stays in color, so code that uses it must allow for negative values.
                if (layer->color < 0)
                    layer->on = 0;
                break;
            case 70: {
                // A bit field: 5 means frozen and locked, with frozenInNew left at 0.
                int32_t flags = GetInt();
                layer->frozen = (flags & 1) ? 1 : 0;
                layer->frozenInNew = (flags & 2) ? 1 : 0;
                layer->locked = (flags & 4) ? 1 : 0;
                break;
            }
            default:
                break;
            }
        }
    }
}

int32_t TDXF::ReadClasses() {
    if (!ReadGroup())
        return 0;
    for (;;) {
        if (groupCode != 0) {
            if (!ReadGroup())
                return 0;
            continue;
        }
        if (Is("ENDSEC"))
            return 1;
        if (!Is("CLASS")) {
            if (!SkipToNextEntity())
                return 0;
            continue;
        }
        ACADCLASS* c = NewClass();
        for (;;) {
            if (!ReadGroup())
                return 0;
            if (groupCode == 0)
                break;
            // If no record could be made, its groups are still read, so the section stays in step
            // and only this class is lost.
            if (!c)
                continue;
            char** target = groupCode == 1   ? &c->recordName
                            : groupCode == 2 ? &c->className
                            : groupCode == 3 ? &c->applicationName
                                             : nullptr;
            if (target) {
                // The record owns these strings as new[] arrays, so a repeated group frees the
                // earlier copy before replacing it. If the allocation fails the field is left
                // null.
                delete[] * target;
                size_t length = std::strlen(value);
                *target = new (std::nothrow) char[length + 1];
                if (*target)
                    std::memcpy(*target, value, length + 1);
            } else if (groupCode == 281) {
                c->itemClassId = int16_t(GetInt() != 0 ? 498 : 499);
            }
        }
    }
}

// Reads each BLOCK together with its entities. The block starts without a name because the name is
// one of the header groups that WalkEntities reads.
int32_t TDXF::ReadBlocks() {
    if (!ReadGroup())
        return 0;
    for (;;) {
        if (groupCode != 0) {
            if (!ReadGroup())
                return 0;
            continue;
        }
        if (Is("ENDSEC"))
            return 1;
        if (Is("BLOCK")) {
            ACADBLOCK* block = NewBlock(nullptr);
            if (!block || !ReadGroup() || !WalkEntities(block, true))
                return 0;
            // WalkEntities stops at ENDBLK or ENDSEC and leaves it current. ENDBLK has groups of
            // its own and is skipped by the next turn of the loop.
            if (Is("ENDSEC"))
                return 1;
            continue;
        }
        // ENDBLK and anything else.
        if (!SkipToNextEntity())
            return 0;
    }
}

// Only image definitions are taken from this section. They are matched to the images later, in
// ResolveLinks, since OBJECTS normally follows ENTITIES in a DXF file.
int32_t TDXF::ReadObjects() {
    if (!ReadGroup())
        return 0;
    for (;;) {
        if (groupCode != 0) {
            if (!ReadGroup())
                return 0;
            continue;
        }
        if (Is("ENDSEC"))
            return 1;
        if (Is("IMAGEDEF")) {
            if (!ReadImageDef())
                return 0;
            continue;
        }
        if (!SkipToNextEntity())
            return 0;
    }
}

// Reads entities into block until ENDBLK or ENDSEC, which stays current for the caller. With
// blockHeader set, the groups before the first 0 group describe the block itself and are stored
// first; for model space those fields are left alone.
int32_t TDXF::WalkEntities(ACADBLOCK* block, bool blockHeader) {
    if (blockHeader) {
        while (groupCode != 0) {
            switch (groupCode) {
            case 1:
                block->xrefPath = GetString();
                break;
            case 2:
                block->name = GetString();
                break;
            case 3:
                block->description = GetString();
                break;
            case 5:
                block->handle = GetHex();
                break;
            case 8:
                block->layerName = GetString();
                break;
            case 10:
                block->basePoint.x = GetReal();
                break;
            case 20:
                block->basePoint.y = GetReal();
                break;
            case 30:
                block->basePoint.z = GetReal();
                break;
            default:
                break;
            }
            if (!ReadGroup())
                return 0;
        }
    }
    for (;;) {
        // An entity reader may return with groups of its entity still unread. They are passed over
        // here until the next 0 group.
        if (groupCode != 0) {
            if (!ReadGroup())
                return 0;
            continue;
        }
        int32_t ok;
        if (Is("ENDBLK") || Is("ENDSEC"))
            return 1;
        else if (Is("LINE"))
            ok = ReadLineEntity(block);
        else if (Is("ARC"))
            ok = ReadArc(block);
        else if (Is("CIRCLE"))
            ok = ReadCircle(block);
        else if (Is("3DFACE"))
            ok = ReadFace(block);
        else if (Is("INSERT"))
            ok = ReadInsert(block);
        else if (Is("POLYLINE"))
            ok = ReadPolyline(block);
        else if (Is("LWPOLYLINE"))
            ok = ReadLwPolyline(block);
        else if (Is("SOLID"))
            ok = ReadSolid(block);
        else if (Is("ELLIPSE"))
            ok = ReadEllipse(block);
        else if (Is("IMAGE"))
            ok = ReadImage(block);
        else if (Is("TEXT"))
            ok = (CountUnconverted("TEXT"), ReadText(block));
        else if (Is("MTEXT"))
            ok = (CountUnconverted("MTEXT"), ReadMtext(block));
        else if (Is("MLINE"))
            ok = ReadMline(block);
        else {
            // Solid bodies are only tallied here, while other unknown types are reported by name
            // one at a time.
            if (Is("REGION") || Is("3DSOLID") || Is("BODY"))
                ++skippedSolids;
            else
                ReportFormatted("NODE: %s is skiped", value);
            // Has to come before the skip, which overwrites value and with it the type name.
            CountUnconverted(value);
            ok = SkipToNextEntity();
        }
        if (!ok)
            return 0;
    }
}

// ---- entities

void TDXF::CommonGroup(ACADHEADER& record) {
    switch (groupCode) {
    case 5:
        record.handle = GetHex();
        break;
    case 8:
        record.layer = FindLayer(value);
        break;
    case 60:
        record.invisible = GetInt() == 0 ? 1 : 0;
        break;
    case 62:
        record.color = GetInt();
        break;
    default:
        break;
    }
}

// DXF spaces the coordinates of a point ten codes apart. With base 11, code 21 gives axis 1 and
// sets y; with base 210, code 230 gives axis 2 and sets z. Callers must pass only codes that
// belong to the base, as anything from axis 2 up lands in z.
void TDXF::SetPoint(ACADPT3& p, int32_t base) {
    int32_t axis = (groupCode - base) / 10;
    float v = GetReal();
    if (axis == 0)
        p.x = v;
    else if (axis == 1)
        p.y = v;
    else
        p.z = v;
}

int32_t TDXF::ReadLineEntity(ACADBLOCK* block) {
    ACADENTITY* e = NewEntity(kAcadLine);
    if (!e)
        return 0;
    // The entity joins the block before its groups are read, so one cut short by the end of the
    // data stays in the block with the fields read so far. The other simple entity readers work
    // the same way.
    AddEntity(block, e);
    ACADLINE& d = e->line;
    // The callback takes the groups special to this type and returns true for them. False leaves
    // the group unclaimed, which is how handle, layer and color get past it.
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 10:
            case 20:
            case 30:
                SetPoint(d.start, 10);
                break;
            case 11:
            case 21:
            case 31:
                SetPoint(d.end, 11);
                break;
            case 39:
                d.thickness = GetReal();
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(d.extrusion, 210);
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    return 1;
}

int32_t TDXF::ReadArc(ACADBLOCK* block) {
    ACADENTITY* e = NewEntity(kAcadArc);
    if (!e)
        return 0;
    AddEntity(block, e);
    ACADARC& d = e->arc;
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 10:
            case 20:
            case 30:
                SetPoint(d.centre, 10);
                break;
            case 40:
                d.radius = GetReal();
                break;
            case 39:
                d.thickness = GetReal();
                break;
            case 50:
                // Arc angles are in degrees in DXF and are stored in radians.
                d.startAngle = GetReal() * kDegrees;
                break;
            case 51:
                d.endAngle = GetReal() * kDegrees;
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(d.extrusion, 210);
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    return 1;
}

int32_t TDXF::ReadCircle(ACADBLOCK* block) {
    ACADENTITY* e = NewEntity(kAcadCircle);
    if (!e)
        return 0;
    AddEntity(block, e);
    ACADCIRCLE& d = e->circle;
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 10:
            case 20:
            case 30:
                SetPoint(d.centre, 10);
                break;
            case 40:
                d.radius = GetReal();
                break;
            case 39:
                d.thickness = GetReal();
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(d.extrusion, 210);
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    return 1;
}

int32_t TDXF::ReadFace(ACADBLOCK* block) {
    ACADENTITY* e = NewEntity(kAcadFace);
    if (!e)
        return 0;
    AddEntity(block, e);
    ACADFACE& d = e->face;
    // Records whether any coordinate of a fourth corner was seen. Comparing the corner with zero
    // would not do, since the origin is a valid corner.
    bool fourth = false;
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 10:
            case 20:
            case 30:
                SetPoint(d.corners[0], 10);
                break;
            case 11:
            case 21:
            case 31:
                SetPoint(d.corners[1], 11);
                break;
            case 12:
            case 22:
            case 32:
                SetPoint(d.corners[2], 12);
                break;
            case 13:
            case 23:
            case 33:
                SetPoint(d.corners[3], 13);
                fourth = true;
                break;
            case 70:
                d.invisibleEdges = GetInt();
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    // A face with three corners repeats the third, so later code can always use four. This waits
    // until all groups are in, because only then is it known that no fourth corner follows.
    if (!fourth)
        d.corners[3] = d.corners[2];
    return 1;
}

int32_t TDXF::ReadSolid(ACADBLOCK* block) {
    ACADENTITY* e = NewEntity(kAcadSolid);
    if (!e)
        return 0;
    AddEntity(block, e);
    ACADSOLID& d = e->solid;
    bool fourth = false;
    // A SOLID is flat, so the z of the first corner serves for all four. Codes 31, 32 and 33 are
    // not taken.
    float z = 0.0f;
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 10:
                d.corners[0].x = GetReal();
                break;
            case 20:
                d.corners[0].y = GetReal();
                break;
            case 30:
                z = GetReal();
                break;
            case 11:
                d.corners[1].x = GetReal();
                break;
            case 21:
                d.corners[1].y = GetReal();
                break;
            case 12:
                d.corners[2].x = GetReal();
                break;
            case 22:
                d.corners[2].y = GetReal();
                break;
            case 13:
                d.corners[3].x = GetReal();
                fourth = true;
                break;
            case 23:
                d.corners[3].y = GetReal();
                fourth = true;
                break;
            case 39:
                d.thickness = GetReal();
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(d.extrusion, 210);
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    if (!fourth)
        d.corners[3] = d.corners[2];
    // Runs after the third corner may have been copied to the fourth, so all four corners end up
    // at the same height whatever order the groups came in.
    for (ACADPT3& p : d.corners)
        p.z = z;
    d.elevation = z;
    return 1;
}

int32_t TDXF::ReadEllipse(ACADBLOCK* block) {
    ACADENTITY* e = NewEntity(kAcadEllipse);
    if (!e)
        return 0;
    AddEntity(block, e);
    ACADELLIPSE& d = e->ellipse;
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 10:
            case 20:
            case 30:
                SetPoint(d.centre, 10);
                break;
            case 11:
            case 21:
            case 31:
                SetPoint(d.majorAxis, 11);
                break;
            case 40:
                d.ratio = GetReal();
                break;
            case 41:
                // Ellipse parameters are already in radians in DXF, so they are not scaled by
                // kDegrees as the arc angles are.
                d.startParam = GetReal();
                break;
            case 42:
                d.endParam = GetReal();
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(d.extrusion, 210);
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    return 1;
}

// Inserts are kept apart from the block's entities: ownerBlock records where the insert stands,
// and ResolveLinks later fills in the block it refers to. That has to wait, since a block may be
// inserted before its own definition has been read.
int32_t TDXF::ReadInsert(ACADBLOCK* block) {
    ACADINSERT* insert = NewInsert();
    if (!insert)
        return 0;
    insert->ownerBlock = block;
    // Set before reading because the extrusion groups are optional and DXF then means the z axis.
    insert->extrusion = {0, 0, 1};
    ACADINSERT& d = *insert;
    if (!EntityGroups(d, [&]() -> bool {
            switch (groupCode) {
            case 2:
                d.blockName = GetString();
                break;
            case 10:
            case 20:
            case 30:
                SetPoint(d.position, 10);
                break;
            case 41:
                d.scale.x = GetReal();
                break;
            case 42:
                d.scale.y = GetReal();
                break;
            case 43:
                d.scale.z = GetReal();
                break;
            case 44:
                d.columnSpacing = GetReal();
                break;
            case 45:
                d.rowSpacing = GetReal();
                break;
            case 50:
                d.rotation = GetReal() * kDegrees;
                break;
            case 70:
                d.columns = GetInt();
                break;
            case 71:
                d.rows = GetInt();
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(d.extrusion, 210);
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    return 1;
}

int32_t TDXF::ReadLwPolyline(ACADBLOCK* block) {
    ACADENTITY* e = NewEntity(kAcadLwPolyline);
    if (!e)
        return 0;
    AddEntity(block, e);
    ACADLWPOLYLINE& d = e->lwpolyline;
    // The count only bounds the vertices; they are made as their groups arrive.
    int32_t count = 0;
    struct Point {
        float x = 0, y = 0, bulge = 0;
    };
    std::vector<Point> points;
    // x and y are counted separately because they arrive as separate groups. The counters also
    // pass the stated count, so a surplus shows up in the check after reading.
    size_t xs = 0, ys = 0;
    auto at = [&](size_t i) -> Point& {
        if (i >= points.size())
            points.resize(i + 1);
        return points[i];
    };
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 90:
                count = GetInt();
                break;
            case 10:
                // The count must have arrived before the coordinates, or they are ignored. Testing
                // count > 0 first matters, as a negative count converted to size_t would become a
                // huge limit.
                if (count > 0 && xs < size_t(count))
                    at(xs).x = GetReal();
                ++xs;
                break;
            case 20:
                if (count > 0 && ys < size_t(count))
                    at(ys).y = GetReal();
                ++ys;
                break;
            case 42:
                // A bulge belongs to the vertex whose x came last. With a count of 3 and a fourth
                // vertex in the file, xs is 4 while points holds 3, so the bulge of the surplus
                // vertex is dropped.
                if (xs > 0 && xs <= points.size())
                    at(xs - 1).bulge = GetReal();
                break;
            case 38:
                d.elevation = GetReal();
                break;
            case 39:
                d.thickness = GetReal();
                break;
            case 70:
                if (GetInt() & 1)
                    d.flags |= 0x200;
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(d.extrusion, 210);
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    // Keeps only vertices that have both coordinates. If the count says 4 but three pairs arrive,
    // points, xs and ys are all 3, so three vertices are kept and the mismatch is reported as a
    // note, without failing the entity.
    size_t kept = points.size() < ys ? points.size() : ys;
    kept = kept < xs ? kept : xs;
    if (int64_t(xs) != count || int64_t(ys) != count)
        Report("LWPOLYLINE: vertex count error");
    ACADPOINT2* tail = nullptr;
    for (size_t i = 0; i < kept; ++i) {
        ACADPOINT2* p = NewPoint2(&d.points, &tail, points[i].x, points[i].y);
        if (!p)
            return 0;
        p->bulge = points[i].bulge;
        ++d.count;
    }
    // These bits record that the elevation or the extrusion differs from its default; the closed
    // bit was set while reading.
    if (d.elevation != 0.0f)
        d.flags |= 8;
    if (d.extrusion.x != 0.0f || d.extrusion.y != 0.0f || d.extrusion.z != 1.0f)
        d.flags |= 1;
    return 1;
}

int32_t TDXF::ReadText(ACADBLOCK* block) {
    ACADENTITY* e = NewEntity(kAcadText);
    if (!e)
        return 0;
    AddEntity(block, e);
    ACADTEXT& d = e->text;
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 1:
                d.text = GetString();
                break;
            case 7:
                d.style = GetString();
                break;
            case 10:
            case 20:
            case 30:
                SetPoint(d.insertion, 10);
                break;
            case 11:
            case 21:
            case 31:
                SetPoint(d.alignment, 11);
                break;
            case 39:
                d.thickness = GetReal();
                break;
            case 40:
                d.height = GetReal();
                break;
            case 41:
                d.widthFactor = GetReal();
                break;
            case 50:
                d.rotation = GetReal() * kDegrees;
                break;
            case 51:
                d.oblique = GetReal() * kDegrees;
                break;
            case 71:
                d.generation = GetInt();
                break;
            case 72:
                d.horizontalAlignment = GetInt();
                break;
            case 73:
                d.verticalAlignment = GetInt();
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(d.extrusion, 210);
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    return 1;
}

int32_t TDXF::ReadMtext(ACADBLOCK* block) {
    // Longer texts are cut: they produce no geometry.
    constexpr size_t kMaxText = 60000;
    ACADENTITY* e = NewEntity(kAcadMtext);
    if (!e)
        return 0;
    AddEntity(block, e);
    ACADMTEXT& d = e->mtext;
    std::string text;
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 1:
            case 3:
                // MTEXT splits long text into group 3 pieces with the remainder in group 1, so
                // both are appended in file order. The size is tested before appending and can
                // pass the limit by one piece, which the resize after the loop cuts off.
                if (text.size() < kMaxText)
                    text.append(value);
                break;
            case 7:
                d.style = GetString();
                break;
            case 10:
            case 20:
            case 30:
                SetPoint(d.insertion, 10);
                break;
            case 11:
            case 21:
            case 31:
                SetPoint(d.xAxis, 11);
                break;
            case 40:
                d.height = GetReal();
                break;
            case 41:
                d.referenceWidth = GetReal();
                break;
            case 42:
            case 43:
            case 44:
                // Codes 42, 43 and 44 go to elements 0, 1 and 2.
                d.extra[groupCode - 42] = GetReal();
                break;
            case 71:
                d.attachment = GetInt();
                break;
            case 72:
                d.direction = GetInt();
                break;
            case 73:
                d.lineSpacingStyle = GetInt();
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(d.extrusion, 210);
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    if (text.size() > kMaxText)
        text.resize(kMaxText);
    d.text = CopyString(text.c_str());
    return 1;
}

int32_t TDXF::ReadMline(ACADBLOCK* block) {
    ACADENTITY* e = NewEntity(kAcadMline);
    if (!e)
        return 0;
    AddEntity(block, e);
    ACADMLINE& d = e->mline;
    int32_t count = 0;
    std::vector<ACADMLVERTEX> vertices;
    // One counter for each of the nine coordinates. They advance independently, so the n-th
    // occurrence of a code belongs to the n-th vertex whatever order the codes come in.
    size_t next[9] = {};
    auto fill = [&](int32_t which) {
        // which: 0..2 position, 3..5 direction, 6..8 miter; x, y, z in turn.
        size_t& i = next[which];
        // The vertex count, group 72, has to come before the vertex data. Coordinates beyond it
        // are ignored, so the vector cannot outgrow the stated count.
        if (count <= 0 || i >= size_t(count))
            return;
        if (i >= vertices.size())
            vertices.resize(i + 1, ACADMLVERTEX{});
        ACADPT3& p = which < 3 ? vertices[i].position : which < 6 ? vertices[i].direction : vertices[i].miter;
        float v = GetReal();
        (which % 3 == 0 ? p.x : which % 3 == 1 ? p.y : p.z) = v;
        ++i;
    };
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 10:
            case 20:
            case 30:
                SetPoint(d.basePoint, 10);
                break;
            case 40:
                d.scale = GetReal();
                break;
            case 70:
                d.justification = GetInt();
                break;
            case 71:
                d.flags = GetInt();
                break;
            case 72:
                count = GetInt();
                break;
            case 73:
                d.linesInStyle = GetInt();
                break;
            case 11:
            case 21:
            case 31:
            case 12:
            case 22:
            case 32:
            case 13:
            case 23:
            case 33:
                // The last digit of the code selects the vector and the tens select the axis: 31
                // gives 0 * 3 + 2 = 2, the z of the position, and 22 gives 1 * 3 + 1 = 4, the y of
                // the direction.
                fill((groupCode % 10 - 1) * 3 + (groupCode / 10 - 1));
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(d.extrusion, 210);
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    ACADMLVERTEX* tail = nullptr;
    for (const ACADMLVERTEX& v : vertices) {
        // The vertices move from the temporary vector into memory of the drawing's own allocator,
        // linked in file order through tail. vertexCount counts the items actually linked, not the
        // number the file announced.
        auto* item = static_cast<ACADMLVERTEX*>(memory->AllocZeroed(int32_t(sizeof(ACADMLVERTEX))));
        if (!item)
            return 0;
        *item = v;
        item->next = nullptr;
        if (tail)
            tail->next = item;
        else
            d.vertices = item;
        tail = item;
        ++d.vertexCount;
    }
    return 1;
}

int32_t TDXF::ReadImage(ACADBLOCK* block) {
    ACADENTITY* e = NewEntity(kAcadImage);
    if (!e)
        return 0;
    AddEntity(block, e);
    ACADIMAGE& d = e->image;
    int32_t count = 0;
    std::vector<ACADPOINT2> clip;
    size_t xs = 0, ys = 0;
    auto at = [&](size_t i) -> ACADPOINT2& {
        if (i >= clip.size())
            clip.resize(i + 1, ACADPOINT2{});
        return clip[i];
    };
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 10:
            case 20:
            case 30:
                SetPoint(d.insertion, 10);
                break;
            case 11:
            case 21:
            case 31:
                SetPoint(d.u, 11);
                break;
            case 12:
            case 22:
            case 32:
                SetPoint(d.v, 12);
                break;
            case 13:
                d.size[0] = GetReal();
                break;
            case 23:
                d.size[1] = GetReal();
                break;
            case 14:
                // The counter advances only when the coordinate is accepted, so surplus clip
                // vertices are dropped without a message. The count, group 91, must come first
                // here too.
                if (count > 0 && xs < size_t(count))
                    at(xs++).x = GetReal();
                break;
            case 24:
                if (count > 0 && ys < size_t(count))
                    at(ys++).y = GetReal();
                break;
            case 70:
                d.displayFlags = GetInt();
                break;
            case 71:
                d.clipBoundaryType = GetInt();
                break;
            case 91:
                count = GetInt();
                break;
            case 280:
                d.clipping = GetInt();
                break;
            case 281:
                d.brightness = uint8_t(GetInt());
                break;
            case 282:
                d.contrast = uint8_t(GetInt());
                break;
            case 283:
                d.fade = uint8_t(GetInt());
                break;
            case 340:
                // Only the handle is known at this point. ResolveLinks turns it into a pointer
                // once the definitions have been read.
                d.imageDefHandle = GetHex();
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    ACADPOINT2* tail = nullptr;
    for (const ACADPOINT2& p : clip) {
        if (!NewPoint2(&d.clipVertices, &tail, p.x, p.y))
            return 0;
        ++d.clipVertexCount;
    }
    // Two clip vertices are the opposite corners of a rectangle, so they are also stored in that
    // form. clipVertexCount equals the size of clip here, which makes both indexes valid.
    if (d.clipVertexCount == 2) {
        d.clipRect[0] = clip[0].x;
        d.clipRect[1] = clip[0].y;
        d.clipRect[2] = clip[1].x;
        d.clipRect[3] = clip[1].y;
    }
    return 1;
}

int32_t TDXF::ReadImageDef() {
    // The flag is raised for this one NewEntity call and lowered at once, so entities made later
    // are not affected. ResolveLinks looks for image definitions on the chainHead list; they are
    // not added to a block.
    chainNew = 1;
    ACADENTITY* e = NewEntity(kAcadImageDef);
    chainNew = 0;
    if (!e)
        return 0;
    ACADIMAGEDEF& d = e->imageDef;
    if (!EntityGroups(*e, [&]() -> bool {
            switch (groupCode) {
            case 1:
                d.filePath = GetString();
                break;
            case 10:
                d.size[0] = GetReal();
                break;
            case 20:
                d.size[1] = GetReal();
                break;
            case 11:
                d.pixelSize[0] = GetReal();
                break;
            case 21:
                d.pixelSize[1] = GetReal();
                break;
            case 90:
                d.classVersion = GetInt();
                break;
            case 280:
                d.loaded = uint8_t(GetInt());
                break;
            case 281:
                d.resolutionUnits = GetInt();
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    return 1;
}

// One DXF type covers polylines, polygon meshes and polyface meshes, and only the flags tell
// which. The header groups are therefore collected in locals, the entity is made once its kind is
// known, and the VERTEX records that follow are read into it.
int32_t TDXF::ReadPolyline(ACADBLOCK* block) {
    ACADHEADER header = {};
    // 256 is AutoCAD's "by layer" color, which applies when the file gives no color group.
    header.color = 256;
    float elevation = 0.0f, thickness = 0.0f;
    int32_t flags = 0, mCount = 0, nCount = 0, curveType = 0;
    ACADPT3 extrusion = {0, 0, 1};
    if (!EntityGroups(header, [&]() -> bool {
            switch (groupCode) {
            case 30:
                elevation = GetReal();
                break;
            case 39:
                thickness = GetReal();
                break;
            case 70:
                flags = GetInt();
                break;
            case 71:
                mCount = GetInt();
                break;
            case 72:
                nCount = GetInt();
                break;
            case 75:
                curveType = GetInt();
                break;
            case 210:
            case 220:
            case 230:
                SetPoint(extrusion, 210);
                break;
            case 10:
            case 20:
            case 40:
            case 41:
            case 73:
            case 74:
            case 100:
                break;
            default:
                return false;
            }
            return true;
        }))
        return 0;
    // The polyface bit is tested first, so it wins if both bits are set. For example, 17 has bit
    // 16 and gives a mesh, while 9 has neither and gives a closed polyline that is not planar.
    int32_t kind = (flags & 64) ? kAcadPolyface : (flags & 16) ? kAcadMesh : kAcadPolyline;
    ACADENTITY* e = NewEntity(kind);
    if (!e)
        return 0;
    e->handle = header.handle;
    e->layer = header.layer;
    e->color = header.color;
    e->invisible = header.invisible;
    if (kind == kAcadMesh) {
        e->mesh.mCount = mCount;
        e->mesh.nCount = nCount;
        e->mesh.flags = flags;
        e->mesh.curveType = curveType;
    } else if (kind == kAcadPolyline) {
        e->polyline.elevation = elevation;
        e->polyline.thickness = thickness;
        e->polyline.extrusion = extrusion;
        e->polyline.closed = (flags & 1) ? 1 : 0;
        e->polyline.planar = (flags & 8) ? 0 : 1;
        e->polyline.curveType = curveType;
    }
    // One tail per list is enough: the kind does not change during the loop, so every vertex goes
    // to the same list.
    ACADVERTEX* vertexTail = nullptr;
    ACADPFACEITEM* faceTail = nullptr;
    // Each turn starts on the 0 group that ended the previous record.
    while (groupCode == 0) {
        if (!Is("VERTEX")) {
            if (!Is("SEQEND"))
                ReportFormatted("Unexpected node:%s", value);
            // Steps over SEQEND with its groups. The next entity is then current, so the loop must
            // end here and leave that entity to WalkEntities.
            if (!SkipToNextEntity())
                return 0;
            break;
        }
        ACADPT3 p = {0, 0, 0};
        float bulge = 0.0f;
        int32_t vertexFlags = 0, index[4] = {};
        // Takes the place of an entity header. The layer, color and handle of a single vertex are
        // not used; those of the polyline apply.
        ACADHEADER ignored = {};
        if (!EntityGroups(ignored, [&]() -> bool {
                switch (groupCode) {
                case 10:
                case 20:
                case 30:
                    SetPoint(p, 10);
                    break;
                case 42:
                    bulge = GetReal();
                    break;
                case 70:
                    vertexFlags = GetInt();
                    break;
                case 71:
                case 72:
                case 73:
                case 74:
                    // Codes 71 to 74 go to elements 0 to 3. An index that the file leaves out
                    // stays 0, meaning no corner.
                    index[groupCode - 71] = GetInt();
                    break;
                case 5:
                case 8:
                case 40:
                case 41:
                case 50:
                case 60:
                case 62:
                    break;
                default:
                    return false;
                }
                return true;
            }))
            return 0;
        // In a polyface, records with bit 64 are positions and those without it are faces. A face
        // uses the indexes and its coordinates are ignored.
        if (kind == kAcadPolyface && !(vertexFlags & 64)) {
            if (NewPfaceItem(&e->polyface.faces, &faceTail, index[0], index[1], index[2]))
                ++e->polyface.faceCount;
            // A fourth index makes the face a quadrilateral, which is split in two: 1, 2, 3, 4
            // gives the triangles 1, 2, 3 and 3, 4, 1. Both keep the direction of the original
            // outline.
            if (index[3] != 0 && NewPfaceItem(&e->polyface.faces, &faceTail, index[2], index[3], index[0]))
                ++e->polyface.faceCount;
            continue;
        }
        ACADVERTEX** list = kind == kAcadPolyface ? &e->polyface.vertices
                            : kind == kAcadMesh   ? &e->mesh.vertices
                                                  : &e->polyline.vertices;
        ACADVERTEX* v = NewVertex(list, &vertexTail, p.x, p.y, p.z);
        if (!v)
            return 0;
        v->bulge = bulge;
        if (kind == kAcadPolyface)
            ++e->polyface.vertexCount;
        else if (kind == kAcadMesh)
            ++e->mesh.vertexCount;
        else
            ++e->polyline.vertexCount;
    }
    // A mesh of 4 x 3 must have exactly 12 vertices, since they are addressed by row and column.
    // The product is formed in 64 bits because both factors come from the file and could overflow.
    // A mismatch returns 1, so the mesh is left out of the block but reading goes on.
    if (kind == kAcadMesh && int64_t(e->mesh.mCount) * e->mesh.nCount != e->mesh.vertexCount) {
        Report("Polygon mesh: the vertex count is not M x N");
        return 1;
    }
    // Unlike the simple entities, a polyline joins its block only when it is complete, so one that
    // fails halfway is not left in the block.
    AddEntity(block, e);
    return 1;
}

// Runs after the walk, when all blocks and image definitions that could be read are present.
// Inserts are matched by block name and images by the handle of their definition.
void TDXF::ResolveLinks() {
    for (ACADINSERT* insert = inserts; insert; insert = insert->nextInsert) {
        insert->block = FindBlock(insert->blockName);
        if (!insert->block) {
            const char* text = AutocadServices() ? AutocadServices()->GetMessageText(0, 58) : nullptr;
            // A missing block does not stop the import: the insert stays in the list with a null
            // block, so code that uses it must test for that.
            Report(text ? text : "An insert names a missing block");
        }
    }
    if (!chainHead)
        return;
    for (int32_t i = 0; i < blocks->GetCount(); ++i) {
        auto* b = static_cast<ACADBLOCK*>(blocks->At(i));
        for (ACADENTITY* e = b->entities; e; e = e->next) {
            if (e->kind != kAcadImage)
                continue;
            // The chain is searched from its head for each image, and the first definition with
            // the same handle is used.
            for (ACADENTITY* d = chainHead; d; d = d->next)
                if (d->kind == kAcadImageDef && d->handle == e->image.imageDefHandle) {
                    e->image.imageDef = d;
                    break;
                }
            if (!e->image.imageDef)
                Report("#IMAGEDEF not found");
        }
    }
}
