/*
 * Builds whole drawings in memory for tests. A caller makes each object with one of the obj
 * functions, passes it to DwgFile::Add together with its handle, and calls Build, which returns
 * the bytes and the offsets of their parts. The entity functions start from Entity, add their
 * fields in a fixed order and mostly end with Refs, while table objects start from Table. The
 * handle is given twice, once inside the object and once to Add for the object map, and nothing
 * compares the two, so the caller must keep them equal. Counts, flags and references are likewise
 * written as given.
 */
#pragma once
// A writer of DWG release 13/14 drawings for the reader tests, laid out byte by byte: the bit codes of
// objects and classes (BitWriter), the objects of the drawing model (DwgObjects), and the file (DwgFile):
// the release mark, the section locators at offset 21, the class section between its sentinels, the
// objects with their MS lengths and the object map with big-endian section sizes and MC pairs.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dwgtest {

// Bits most significant first; integers little-endian.
class BitWriter {
public:
    // Sends the lowest count bits of value, so Bits(5, 3) writes 1, 0, 1. Nothing aligns to a byte
    // first, so even the whole-byte writers below may start in the middle of one.
    BitWriter& Bits(uint64_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            Bit(uint32_t(value >> i) & 1);
        return *this;
    }
    BitWriter& B(uint32_t bit) { return Bits(bit & 1, 1); }
    BitWriter& BB(uint32_t value) { return Bits(value & 3, 2); }
    BitWriter& RC(uint32_t value) { return Bits(value & 0xFF, 8); }
    // RC keeps only eight bits, so the shifted value needs no mask: RS(0x1234) writes 34 and then
    // 12. RL splits into two words in the same way.
    BitWriter& RS(uint32_t value) { return RC(value).RC(value >> 8); }
    BitWriter& RL(uint32_t value) { return RS(value).RS(value >> 16); }
    BitWriter& RD(double value) {
        uint64_t bits;
        // Copying gives the bit pattern of the double without an aliasing cast. The shifts then
        // send the low byte first whatever the byte order of the host.
        std::memcpy(&bits, &value, 8);
        for (int i = 0; i < 8; ++i)
            RC(uint32_t(bits >> (8 * i)));
        return *this;
    }
    BitWriter& BS(uint32_t value) {
        // The cut comes before the tests so that a negative number converted to unsigned fits the
        // word: -1 becomes 0xFFFF and takes the full form, 2 + 16 bits.
        value &= 0xFFFF;
        if (value == 0)
            return BB(2);
        if (value == 256)
            return BB(3);
        if (value < 256)
            return BB(1).RC(value);
        return BB(0).RS(value);
    }
    // Unlike BS this has no short code for 256, which therefore takes the full form of 34 bits,
    // and the prefix 3 is never written.
    BitWriter& BL(uint32_t value) {
        if (value == 0)
            return BB(2);
        if (value < 256)
            return BB(1).RC(value);
        return BB(0).RL(value);
    }
    BitWriter& BD(double value) {
        if (value == 1.0)
            return BB(1);
        // Minus zero compares equal to 0.0, so the sign is tested too. It goes out in full, since
        // the two-bit code would lose the sign.
        if (value == 0.0 && !std::signbit(value))
            return BB(2);
        return BB(0).RD(value);
    }
    BitWriter& RD2(double x, double y) { return RD(x).RD(y); }
    BitWriter& BD3(double x, double y, double z) { return BD(x).BD(y).BD(z); }
    // Code and value, the value in as few bytes as it needs, the most significant first.
    BitWriter& H(uint32_t code, uint32_t value) {
        // Counts the significant bytes. H(5, 0x1F2) needs two and writes 52 01 F2; a value of zero
        // needs none, so H(5, 0) is the single byte 50.
        int counter = 0;
        for (uint32_t v = value; v; v >>= 8)
            ++counter;
        RC((code & 0xF) << 4 | uint32_t(counter));
        for (int i = counter - 1; i >= 0; --i)
            RC(value >> (8 * i));
        return *this;
    }
    BitWriter& TV(const std::string& text) {
        // The length passes through BS, which keeps 16 bits, so the text must be shorter than
        // 65536 bytes. No terminator is written.
        BS(uint32_t(text.size()));
        for (char c : text)
            RC(uint8_t(c));
        return *this;
    }
    BitWriter& Append(const BitWriter& other) {
        // Copied bit by bit because this writer may stand in the middle of a byte. Going by
        // m_count leaves out the padding in the other's last byte.
        for (size_t i = 0; i < other.m_count; ++i)
            Bit((other.m_bytes[i / 8] >> (7 - i % 8)) & 1);
        return *this;
    }

    // The bits padded with zeros to whole bytes.
    std::string Bytes() const { return std::string(m_bytes.begin(), m_bytes.end()); }
    // The exact number of bits written, up to seven fewer than the bits in Bytes().
    size_t BitCount() const { return m_count; }

private:
    void Bit(uint32_t bit) {
        // A byte is added only when its first bit arrives, and it starts as zero. The unused tail
        // is therefore zero already and Bytes() has no padding to do.
        if (m_count % 8 == 0)
            m_bytes.push_back(0);
        if (bit)
            m_bytes.back() = uint8_t(m_bytes.back() | (0x80 >> (m_count % 8)));
        ++m_count;
    }

    std::vector<uint8_t> m_bytes;
    size_t m_count = 0;
};

// The object length: one word of 15 bits, or two with the high bit of the first set.
inline std::string MS(uint32_t value) {
    std::string out;
    // For example 0x12345 gives the low word 0x2345 with the high bit set, bytes 45 A3, and then
    // 0x12345 >> 15 = 2, bytes 02 00. Two words hold 30 bits, so the value must be below 2^30.
    uint32_t low = value & 0x7FFF;
    if (value >= 0x8000)
        low |= 0x8000;
    out.push_back(char(low & 0xFF));
    out.push_back(char(low >> 8));
    if (value >= 0x8000) {
        uint32_t high = (value >> 15) & 0x7FFF;
        out.push_back(char(high & 0xFF));
        out.push_back(char(high >> 8));
    }
    return out;
}

// Modular chars: 7 bits a byte, bit 7 on all but the last; signed, the last byte holds 6 bits and the
// sign in bit 6.
inline std::string MC(uint32_t value) {
    std::string out;
    // The low seven bits go first: 300 is 0x2C with the mark, AC, followed by 300 >> 7 = 2, so AC
    // 02. Zero still gives one byte.
    while (value >= 0x80) {
        out.push_back(char(0x80 | (value & 0x7F)));
        value >>= 7;
    }
    out.push_back(char(value));
    return out;
}
inline std::string SignedMC(int64_t value) {
    std::string out;
    uint64_t magnitude = value < 0 ? uint64_t(-value) : uint64_t(value);
    // The limit is 0x40 and not 0x80 because bit 6 of the last byte is taken by the sign. -100 has
    // the magnitude 0x64, so it writes E4 and then 40, a last byte with only the sign; +100 writes
    // E4 00.
    while (magnitude >= 0x40) {
        out.push_back(char(0x80 | (magnitude & 0x7F)));
        magnitude >>= 7;
    }
    out.push_back(char(magnitude | (value < 0 ? 0x40 : 0)));
    return out;
}

inline std::string Little32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
    return out;
}

// As string literals both arrays have a closing nul after their 16 bytes, so users must pass the
// length 16.
const char kClassStart[] = "\x8D\xA1\xC4\xB8\xC4\xA9\xF8\xC5\xC0\xDC\xF4\x5F\xE7\xCF\xB6\x8A";
const char kClassEnd[] = "\x72\x5E\x3B\x47\x3B\x56\x07\x3A\x3F\x23\x0B\xA0\x18\x30\x49\x75";

// One record of the class section. ClassData writes the fields in the order they are declared
// here.
struct DwgClass {
    uint32_t number = 500;
    uint32_t version = 0;
    std::string application = "ObjectDBX Classes";
    std::string name;
    std::string dxfName;
    uint32_t zombie = 0;
    uint32_t itemClassId = 498;
};

// Where the parts of a written file lie.
struct DwgLayout {
    std::string bytes;
    // Build does not set this; it must match the length to which Build pads the release mark. The
    // locator count lies here and the first record four bytes later.
    size_t locatorOffset = 21;
    size_t classOffset = 0;
    size_t mapOffset = 0;
    // In the order of DwgFile::objects; each offset is that of the object's MS length, not of its
    // data.
    std::vector<size_t> objectOffsets;
};

// A file of objects: each object's data (bits of the object, from its type on) with its handle.
class DwgFile {
public:
    std::string release = "AC1014";
    std::vector<DwgClass> classes;
    // Written in this order, both as data and in the map. Within a map section the handles must
    // ascend, because their differences are written unsigned.
    std::vector<std::pair<uint32_t, std::string>> objects;
    // Map entries per section (the reader restarts its sums in each).
    size_t entriesPerSection = 100;

    // The bytes are copied now, padded to a whole byte, so later writes to the BitWriter do not
    // reach the file.
    void Add(uint32_t handle, const BitWriter& data) { objects.emplace_back(handle, data.Bytes()); }

    // The records follow each other bit by bit with no alignment between them; only the end of the
    // last one is padded.
    static std::string ClassData(const std::vector<DwgClass>& classes) {
        BitWriter bits;
        for (const DwgClass& c : classes)
            bits.BS(c.number)
                .BS(c.version)
                .TV(c.application)
                .TV(c.name)
                .TV(c.dxfName)
                .B(c.zombie)
                .BS(c.itemClassId);
        return bits.Bytes();
    }

    DwgLayout Build() const {
        DwgLayout out;
        std::string& f = out.bytes;
        f = release;
        f.resize(21, '\0');
        f += Little32(3);
        const size_t locators = f.size();
        // Room for three records of nine bytes, filled in at the end when the offsets are known.
        // With the two bytes after it the class section starts at 21 + 4 + 27 + 2 = 54.
        f.resize(locators + 27, '\0');
        f += std::string(2, '\0');

        out.classOffset = f.size();
        const std::string classData = ClassData(classes);
        // The inner length counts the class data alone, while classSize below also covers the
        // sentinels, the length itself and the two zero bytes: n bytes of data give n + 38.
        f += std::string(kClassStart, 16) + Little32(uint32_t(classData.size())) + classData;
        f += std::string(2, '\0') + std::string(kClassEnd, 16);
        const size_t classSize = f.size() - out.classOffset;

        std::vector<std::pair<uint32_t, uint32_t>> map;
        for (const auto& [handle, data] : objects) {
            // Taken before the length is appended, so that the map leads to the MS value. The two
            // zero bytes after the data are not counted in that value.
            out.objectOffsets.push_back(f.size());
            map.emplace_back(handle, uint32_t(f.size()));
            f += MS(uint32_t(data.size())) + data + std::string(2, '\0');
        }

        out.mapOffset = f.size();
        // entriesPerSection is the step of this loop, so it must be at least 1.
        for (size_t start = 0; start < map.size(); start += entriesPerSection) {
            std::string section;
            uint32_t handle = 0, location = 0;
            for (size_t i = start; i < map.size() && i < start + entriesPerSection; ++i) {
                // The sums start at zero in each section, so its first entry holds the full handle
                // and offset. Handles 0x10 and 0x12 at offsets 100 and 160 give 10 E4 00 and then
                // 02 3C, the differences 2 and 60.
                section += MC(map[i].first - handle) + SignedMC(int64_t(map[i].second) - int64_t(location));
                handle = map[i].first;
                location = map[i].second;
            }
            // Counts the size word itself but not the two zero bytes after the section. It must
            // fit 16 bits: 100 entries of at most ten bytes reach 1002.
            const size_t size = section.size() + 2;
            f.push_back(char(size >> 8));
            f.push_back(char(size & 0xFF));
            f += section + std::string(2, '\0');
        }
        // An empty section ends the map: its size of 2 covers only the size word. The length 4 is
        // explicit because the literal begins with a nul.
        f += std::string("\x00\x02\x00\x00", 4);
        const size_t mapSize = f.size() - out.mapOffset;

        // Replaces nine reserved bytes by nine others (1 + 4 + 4), so nothing behind them moves
        // and the offsets already taken stay right.
        auto locator = [&](size_t index, uint8_t number, size_t seek, size_t size) {
            std::string record(1, char(number));
            record += Little32(uint32_t(seek)) + Little32(uint32_t(size));
            f.replace(locators + 9 * index, 9, record);
        };
        locator(0, 0, 0, 0);
        locator(1, 1, out.classOffset, classSize);
        locator(2, 2, out.mapOffset, mapSize);
        return out;
    }
};

// Objects of the drawing model, bit by bit as the reader reads them.
namespace obj {

// The object header and the common entity data.
inline BitWriter Entity(uint32_t type, uint32_t handle, int32_t color = 256, uint32_t invisibility = 0) {
    // The result usually ends in the middle of a byte and the caller goes on from there. A
    // negative colour is cut to 16 bits, so -3 is written as 0xFFFD.
    BitWriter w;
    w.BS(type).H(0, handle);
    w.BS(0);                                // no extended data
    w.B(0);                                 // no graphics
    w.RL(0).BB(0).BL(0).B(0).B(0);          // size in bits, mode, reactors, linetype and links flags
    w.BS(uint32_t(color) & 0xFFFF).BD(1.0); // colour, linetype scale
    w.BS(invisibility);
    return w;
}
// The object header and the common table data.
inline BitWriter Table(uint32_t type, uint32_t handle) {
    BitWriter w;
    w.BS(type).H(0, handle);
    w.BS(0).RL(0).BL(0);
    return w;
}

// References: the entity's layer and, for entities of a block, the block header owning it.
inline BitWriter& Refs(BitWriter& w, uint32_t layer, uint32_t owner = 0) {
    // A zero handle leaves the reference out altogether instead of writing an empty one. The owner
    // must come before the layer. Callers return the result by value, which copies their local
    // writer.
    if (owner)
        w.H(4, owner);
    if (layer)
        w.H(5, layer);
    return w;
}

inline BitWriter Layer(uint32_t handle, const std::string& name, int32_t color, bool frozen = false,
                       bool off = false) {
    BitWriter w = Table(51, handle);
    w.TV(name).B(0).BS(0).B(0).B(frozen).B(off).B(0).B(0).BS(uint32_t(color) & 0xFFFF);
    return w;
}

inline BitWriter BlockHeader(uint32_t handle, const std::string& name, double bx = 0, double by = 0,
                             double bz = 0) {
    BitWriter w = Table(49, handle);
    w.TV(name).B(0).BS(0).B(0).B(0).B(0).B(0).B(0).BD3(bx, by, bz).TV("");
    return w;
}

struct Pt {
    double x = 0, y = 0, z = 0;
};

// The default extrusion takes only six bits, as BD has two-bit codes for 0 and 1; a test that
// needs full doubles there must pass other values.
inline BitWriter Line(uint32_t handle, Pt a, Pt b, uint32_t layer, uint32_t owner = 0, int32_t color = 256,
                      double thickness = 0, Pt extrusion = {0, 0, 1}) {
    BitWriter w = Entity(19, handle, color);
    w.BD3(a.x, a.y, a.z).BD3(b.x, b.y, b.z).BD(thickness).BD3(extrusion.x, extrusion.y, extrusion.z);
    return Refs(w, layer, owner);
}

// The array reference accepts exactly four corners, so a triangle has to repeat one.
inline BitWriter Face(uint32_t handle, const Pt (&c)[4], uint32_t layer, uint32_t owner = 0,
                      int32_t color = 256) {
    BitWriter w = Entity(28, handle, color);
    for (const Pt& p : c)
        w.BD3(p.x, p.y, p.z);
    w.BS(0);
    return Refs(w, layer, owner);
}

inline BitWriter Circle(uint32_t handle, Pt centre, double radius, uint32_t layer, uint32_t owner = 0,
                        int32_t color = 256, double thickness = 0, Pt extrusion = {0, 0, 1}) {
    BitWriter w = Entity(18, handle, color);
    w.BD3(centre.x, centre.y, centre.z).BD(radius).BD(thickness).BD3(extrusion.x, extrusion.y, extrusion.z);
    return Refs(w, layer, owner);
}

// There is no thickness parameter; a zero is written in its place, and the angles follow the
// extrusion.
inline BitWriter Arc(uint32_t handle, Pt centre, double radius, double start, double end, uint32_t layer,
                     uint32_t owner = 0, int32_t color = 256, Pt extrusion = {0, 0, 1}) {
    BitWriter w = Entity(17, handle, color);
    w.BD3(centre.x, centre.y, centre.z).BD(radius).BD(0).BD3(extrusion.x, extrusion.y, extrusion.z);
    w.BD(start).BD(end);
    return Refs(w, layer, owner);
}

inline BitWriter Ellipse(uint32_t handle, Pt centre, Pt major, double ratio, double start, double end,
                         uint32_t layer, Pt extrusion = {0, 0, 1}, int32_t color = 256) {
    BitWriter w = Entity(35, handle, color);
    w.BD3(centre.x, centre.y, centre.z)
        .BD3(major.x, major.y, major.z)
        .BD3(extrusion.x, extrusion.y, extrusion.z);
    w.BD(ratio).BD(start).BD(end);
    return Refs(w, layer);
}

// Corners in the plane at the elevation.
inline BitWriter Solid(uint32_t handle, const double (&corners)[4][2], double elevation, uint32_t layer,
                       int32_t color = 256, double thickness = 0, Pt extrusion = {0, 0, 1}) {
    BitWriter w = Entity(31, handle, color);
    // The thickness goes before the elevation, the reverse of the parameters. The corners are raw
    // doubles of 64 bits each, without the short codes of BD.
    w.BD(thickness).BD(elevation);
    for (const auto& c : corners)
        w.RD2(c[0], c[1]);
    w.BD3(extrusion.x, extrusion.y, extrusion.z);
    return Refs(w, layer);
}

struct InsertData {
    Pt position;
    Pt scale = {1, 1, 1};
    double rotation = 0;
    Pt extrusion = {0, 0, 1};
    // These and the spacings are written only when one of the counts differs from 1.
    uint32_t columns = 1, rows = 1;
    double columnSpacing = 0, rowSpacing = 0;
};
// An INSERT, or a MINSERT with more than one column or row; block is the inserted block header.
inline BitWriter Insert(uint32_t handle, const InsertData& d, uint32_t block, uint32_t layer,
                        uint32_t owner = 0, int32_t color = 256) {
    // The type and the extra fields further down must both follow this flag, since type 7 is
    // written without the counts and spacings.
    const bool minsert = d.columns != 1 || d.rows != 1;
    BitWriter w = Entity(minsert ? 8 : 7, handle, color);
    w.BD3(d.position.x, d.position.y, d.position.z).BD3(d.scale.x, d.scale.y, d.scale.z).BD(d.rotation);
    w.BD3(d.extrusion.x, d.extrusion.y, d.extrusion.z).B(0);
    if (minsert)
        w.BS(d.columns).BS(d.rows).BD(d.columnSpacing).BD(d.rowSpacing);
    if (owner)
        w.H(4, owner);
    // Refs is not used here because it drops a zero layer, and the block would then be the first
    // reference with code 5. Written directly, a zero layer still holds its place as the byte 50.
    w.H(5, layer).H(5, block);
    return w;
}

inline BitWriter Seqend(uint32_t handle, uint32_t layer) {
    BitWriter w = Entity(6, handle);
    return Refs(w, layer);
}

// A negative start width stands for both widths.
inline BitWriter Vertex2D(uint32_t handle, Pt p, double bulge, double startWidth = 0, double endWidth = 0) {
    BitWriter w = Entity(10, handle);
    w.RC(0).BD3(p.x, p.y, p.z).BD(startWidth);
    // With a start width of -2 only that value is written and endWidth is ignored; the bulge
    // follows at once.
    if (startWidth >= 0)
        w.BD(endWidth);
    w.BD(bulge).BD(0);
    return w;
}

// Types 11 (3D polyline), 12 (mesh) and 13 (polyface) vertices.
inline BitWriter Vertex3D(uint32_t type, uint32_t handle, Pt p, uint32_t flags = 0) {
    BitWriter w = Entity(type, handle);
    w.RC(flags).BD3(p.x, p.y, p.z);
    return w;
}

inline BitWriter FaceRecord(uint32_t handle, int a, int b, int c, int d) {
    BitWriter w = Entity(14, handle);
    // Negative indices go out as 16-bit two's complement, so -3 becomes 0xFFFD.
    w.BS(uint32_t(a) & 0xFFFF).BS(uint32_t(b) & 0xFFFF).BS(uint32_t(c) & 0xFFFF).BS(uint32_t(d) & 0xFFFF);
    return w;
}

inline BitWriter Polyline2D(uint32_t handle, uint32_t flags, double elevation, double thickness, Pt extrusion,
                            uint32_t layer, int32_t color = 256, uint32_t curveType = 0,
                            uint32_t invisibility = 0) {
    BitWriter w = Entity(15, handle, color, invisibility);
    // Thickness precedes elevation here, though the parameters come in the other order.
    w.BS(flags).BS(curveType).BD(0).BD(0).BD(thickness).BD(elevation).BD3(extrusion.x, extrusion.y,
                                                                          extrusion.z);
    return Refs(w, layer);
}

inline BitWriter Polyline3D(uint32_t handle, bool closed, uint32_t layer, int32_t color = 256) {
    BitWriter w = Entity(16, handle, color);
    w.RC(0).RC(closed ? 2 : 0);
    return Refs(w, layer);
}

// Only the two counts are written. The vertices and face records are objects of their own, which
// the caller makes and adds.
inline BitWriter Polyface(uint32_t handle, uint32_t vertices, uint32_t faces, uint32_t layer,
                          int32_t color = 256) {
    BitWriter w = Entity(29, handle, color);
    w.BS(vertices).BS(faces);
    return Refs(w, layer);
}

inline BitWriter Mesh(uint32_t handle, uint32_t flags, uint32_t m, uint32_t n, uint32_t layer,
                      int32_t color = 256) {
    BitWriter w = Entity(30, handle, color);
    w.BS(flags).BS(0).BS(m).BS(n).BS(0).BS(0);
    return Refs(w, layer);
}

// An MLINE of a two-line style (offsets 0.5 and -0.5 along each miter, no fills); openClosed 1 open, 3 closed.
struct MlVertex {
    Pt position, direction, miter;
};
inline BitWriter MLine(uint32_t handle, double scale, uint32_t justification, Pt base, Pt extrusion,
                       uint32_t openClosed, const std::vector<MlVertex>& vertices, uint32_t layer,
                       uint32_t owner = 0, int32_t color = 256) {
    BitWriter w = Entity(47, handle, color);
    w.BD(scale).RC(justification).BD3(base.x, base.y, base.z).BD3(extrusion.x, extrusion.y, extrusion.z);
    // The 2 is the number of lines in the style and must agree with the number of offsets in the
    // loop below.
    w.BS(openClosed).RC(2).BS(uint32_t(vertices.size()));
    for (const MlVertex& v : vertices) {
        w.BD3(v.position.x, v.position.y, v.position.z)
            .BD3(v.direction.x, v.direction.y, v.direction.z)
            .BD3(v.miter.x, v.miter.y, v.miter.z);
        // Each line has a count of 2, the two values offset and 0, and then a count of 0 with
        // nothing after it.
        for (const double offset : {0.5, -0.5})
            w.BS(2).BD(offset).BD(0).BS(0);
    }
    return Refs(w, layer, owner);
}
struct Pt2 {
    double x = 0, y = 0, bulge = 0;
};
// flags 0x200 closed; elevation, thickness and a normal other than (0, 0, 1) set their own flags.
inline BitWriter LwPolyline(uint32_t type, uint32_t handle, const std::vector<Pt2>& points, bool closed,
                            uint32_t layer, double elevation = 0, double thickness = 0, Pt normal = {0, 0, 1},
                            int32_t color = 256) {
    // One bulge other than zero is enough to write a bulge for every point, zeros included, so
    // that the two lists stay equally long.
    bool bulges = false;
    for (const Pt2& p : points)
        bulges = bulges || p.bulge != 0;
    // The flags say which optional fields follow, so the tests below read them again instead of
    // the values. A closed outline at elevation 2 with a bulge gets 0x200 + 8 + 16 = 0x218. The
    // fields follow in the order elevation, thickness, normal, not in the order of their bits.
    uint32_t flags = (closed ? 0x200 : 0) | (elevation != 0 ? 8 : 0) | (thickness != 0 ? 2 : 0) |
                     (normal.x != 0 || normal.y != 0 || normal.z != 1 ? 1 : 0) | (bulges ? 16 : 0);
    BitWriter w = Entity(type, handle, color);
    w.BS(flags);
    if (flags & 8)
        w.BD(elevation);
    if (flags & 2)
        w.BD(thickness);
    if (flags & 1)
        w.BD3(normal.x, normal.y, normal.z);
    // Both counts come before the first point; the bulges themselves follow after all points.
    w.BL(uint32_t(points.size()));
    if (bulges)
        w.BL(uint32_t(points.size()));
    for (const Pt2& p : points)
        w.RD2(p.x, p.y);
    if (bulges)
        for (const Pt2& p : points)
            w.BD(p.bulge);
    return Refs(w, layer);
}

} // namespace obj

} // namespace dwgtest
