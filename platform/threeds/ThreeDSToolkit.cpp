/*
 * Reads and writes 3DS files through lib3ds and exchanges their contents as plain records. A read
 * first runs ChunkChecker over a private copy of the bytes: it refuses malformed structure,
 * records mesh data that GetMesh later prefers to the library's, and rewrites the parts the
 * library must not see. The copy then goes to the library through MemoryStream, and the resulting
 * file is kept in Database::State, which the Get methods walk by list position or name. For
 * writing, NewMeshDatabase comes first, then the Put methods fill the library's lists, and Write
 * renumbers the nodes and serialises. Parents must be put before their children, and a mesh before
 * its object motion.
 */
#include "platform/threeds/ThreeDSToolkit.h"

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <lib3ds/tracks.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace platform::threeds {

namespace {

// Chunk ids.
enum : uint16_t {
    kM3DMagic = 0x4D4D,
    kMaterialLibraryMagic = 0x3DAA,
    kProjectMagic = 0xC23D,
    kMeshData = 0x3D3D,
    kAmbientLight = 0x2100,
    kNamedObject = 0x4000,
    kTriangleObject = 0x4100,
    kPointArray = 0x4110,
    kPointFlagArray = 0x4111,
    kFaceArray = 0x4120,
    kMaterialGroup = 0x4130,
    kTextureVertices = 0x4140,
    kSmoothGroup = 0x4150,
    kDirectLight = 0x4600,
    kSpotLight = 0x4610,
    kCamera = 0x4700,
    kMaterialEntry = 0xAFFF,
    kMaterialName = 0xA000,
    kSelfIllumination = 0xA080,
    kMapName = 0xA300,
    kKeyFrameData = 0xB000,
    kKeyFrameHeader = 0xB00A,
    kNodeHeader = 0xB010,
    kNodeId = 0xB030,
    kInstanceName = 0xB011,
    kFirstTrack = 0xB020,
    kLastTrack = 0xB029,
    kMorphTrack = 0xB026,
    // Given to checked material groups: the library skips chunks it does not know.
    kSkippedChunk = 0xEEEE,
};

// File values are little-endian and may sit at odd addresses, so they are put together byte by
// byte rather than read through a wider pointer.
uint16_t Word(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t DWord(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Bytes of the value after each key header, by track; the morph track's value is a string.
size_t TrackValueSize(uint16_t id) {
    switch (id) {
    case 0xB020: // position
    case 0xB022: // scale
    case 0xB025: // colour
        return 12;
    case 0xB021: // rotation: angle and axis
        return 16;
    case 0xB023: // field of view
    case 0xB024: // roll
    case 0xB027: // hotspot
    case 0xB028: // falloff
        return 4;
    default: // morph (string), hide (none)
        return 0;
    }
}

// Lists the chunks whose sub-chunks begin right after the 6-byte header. Containers with data in
// front of their children are handled by FixedPrefix or by their own case in CheckChunk.
bool IsPlainContainer(uint16_t id) {
    switch (id) {
    case kM3DMagic:
    case kMaterialLibraryMagic:
    case kProjectMagic:
    case kMeshData:
    case kMaterialEntry:
    case kTriangleObject:
    case kKeyFrameData:
    case kAmbientLight:
    // Material colours, percentages and maps.
    case 0xA010:
    case 0xA020:
    case 0xA030:
    case 0xA040:
    case 0xA041:
    case 0xA042:
    case 0xA050:
    case 0xA052:
    case 0xA053:
    case 0xA084:
    case 0xA200:
    case 0xA204:
    case 0xA210:
    case 0xA220:
    case 0xA230:
    case 0xA33A:
    case 0xA33C:
    case 0xA33D:
    case 0xA33E:
    case 0xA340:
    case 0xA342:
    case 0xA344:
    case 0xA346:
    case 0xA348:
    case 0xA34A:
    case 0xA34C:
        return true;
    default:
        return id >= 0xB001 && id <= 0xB007; // key-frame nodes
    }
}

// The fixed bytes before the sub-chunks of the containers that start with data.
size_t FixedPrefix(uint16_t id) {
    switch (id) {
    case kDirectLight:
        return 12;
    case kSpotLight:
        return 20;
    case kCamera:
        return 32;
    default:
        return 0;
    }
}

// Walks the chunk tree once, depth first, proving that every count, string and child it knows fits
// its parent before reading it. With m_neutralise set it also edits the bytes in place. Its fields
// carry context from a chunk to those met later, such as the object name and the face count, so an
// instance serves one Check call.
class ChunkChecker {
public:
    ChunkChecker(uint8_t* data, size_t size, bool neutralise, std::vector<CheckedMesh>& meshes)
        : m_data(data), m_size(size), m_neutralise(neutralise), m_meshes(meshes) {}

    bool Check(std::string& reason) {
        if (m_size < 6) {
            reason = "the file is shorter than a chunk header";
            return false;
        }
        // The main chunk may be shorter than the block; bytes after it are not examined.
        bool ok = CheckChunk(0, m_size, 0);
        // Node ids and headers are compared after the whole walk because within a node either
        // chunk may come first, and an id chunk can still replace the default id. A parent of
        // 0xFFFF means none, so a node whose own id is 0xFFFF is not taken for its own parent.
        for (size_t i = 0; ok && i < m_nodes.size(); ++i) {
            if (!m_nodes[i].hasHeader)
                ok = Fail("a key-frame node has no header", m_nodes[i].at);
            else if (m_nodes[i].parent != kNoParent && m_nodes[i].id == m_nodes[i].parent)
                ok = Fail("a key-frame node is its own parent", m_nodes[i].at);
        }
        reason = m_reason;
        return ok;
    }

private:
    // Returns false so that a check can record its reason and leave in a single statement.
    bool Fail(const char* what, size_t at) {
        m_reason = std::string(what) + " at byte " + std::to_string(at);
        return false;
    }

    // The length of a NUL-terminated string within [at, end), terminator included; 0 when it runs out.
    size_t StringLength(size_t at, size_t end) const {
        const void* nul = std::memchr(m_data + at, 0, end - at);
        return nul ? size_t(static_cast<const uint8_t*>(nul) - (m_data + at)) + 1 : 0;
    }

    // A name of n bytes, terminator included, longer than the library's field holds: the library's read
    // would stop part-way through the file, so it is refused here.
    bool NameTooLong(size_t n, size_t field = kNameField) const { return n > field; }

    // The chunk at `at` inside a parent ending at `end`.
    bool CheckChunk(size_t at, size_t end, int depth) {
        if (end - at < 6)
            return Fail("a chunk header runs past its parent", at);
        const uint16_t id = Word(m_data + at);
        const uint32_t length = DWord(m_data + at + 2);
        if (length < 6)
            return Fail("a chunk is shorter than its header", at);
        // The length is compared with the space left rather than added to `at`, since a huge
        // length could overflow the sum where size_t has 32 bits.
        if (length > end - at)
            return Fail("a chunk reaches past its parent", at);
        // CheckChunk and CheckChildren call each other, so this limit bounds the stack that a
        // deeply nested file can use.
        if (depth > kMaxNesting)
            return Fail("the chunks nest too deeply", at);
        const size_t body = at + 6;
        const size_t stop = at + length;
        const size_t size = stop - body;

        switch (id) {
        case kNamedObject: {
            const size_t n = StringLength(body, stop);
            if (n == 0)
                return Fail("an object name runs past its chunk", at);
            if (NameTooLong(n))
                return Fail("an object name is longer than 63 characters", at);
            if (++m_namedObjects > kMaxListEntries)
                return Fail("the file names too many objects", at);
            // Kept for a triangle object among the children, which carries no name of its own. The
            // length n counts the terminator, hence n - 1.
            m_objectName.assign(reinterpret_cast<const char*>(m_data + body), n - 1);
            return CheckChildren(body + n, stop, depth);
        }
        // Opens a new mesh record that the point, smoothing and material group chunks below it
        // fill in through m_meshes.back().
        case kTriangleObject: {
            m_meshes.push_back(CheckedMesh{m_objectName, false, {}, {}});
            m_inMesh = true;
            m_pointCount = 0;
            m_faceArrays.clear();
            const bool ok = CheckChildren(body, stop, depth);
            m_inMesh = false;
            // Face indices can be judged only once all children are read, because the point array
            // may come after the face array.
            if (ok && m_neutralise)
                LimitFaceIndices();
            return ok;
        }
        case kPointArray:
        case kPointFlagArray:
        case kTextureVertices: {
            if (size < 2)
                return Fail("a count runs past its chunk", at);
            // Each point is three floats (12 bytes), each flag one word and each texel two floats
            // (8 bytes). Three points therefore need a body of at least 2 + 36 = 38 bytes.
            const size_t each = id == kPointArray ? 12 : id == kPointFlagArray ? 2 : 8;
            const size_t count = Word(m_data + body);
            if (count * each > size - 2)
                return Fail("a point, flag or texel count does not fit its chunk", at);
            if (id == kPointArray)
                m_pointCount = count;
            // The coordinates are copied as the file stores them; GetMesh returns these in place
            // of the library's when the counts match.
            if (id == kPointArray && m_inMesh && !m_meshes.empty()) {
                auto& points = m_meshes.back().points;
                points.resize(count);
                for (size_t i = 0; i < count; ++i) {
                    const uint8_t* p = m_data + body + 2 + 12 * i;
                    float v[3];
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t bits = DWord(p + 4 * c);
                        // The bits go through memcpy because reading an integer as a float through
                        // a cast pointer is undefined in C++.
                        std::memcpy(&v[c], &bits, 4);
                    }
                    points[i] = Vector3{v[0], v[1], v[2]};
                }
            }
            return true;
        }
        case kFaceArray: {
            if (size < 2)
                return Fail("a face count runs past its chunk", at);
            const size_t faces = Word(m_data + body);
            // A face takes 8 bytes, three corner words and a flags word, so 10 faces need 80 bytes
            // after the count.
            if (faces * 8 > size - 2)
                return Fail("a face count does not fit its chunk", at);
            // Set before the sub-chunks are visited, since the smoothing chunk holds one 4-byte
            // value per face and no count of its own.
            m_faces = faces;
            if (m_inMesh)
                m_faceArrays.push_back({at, faces});
            // Smoothing and material groups are children of the face array and start right behind
            // the last face.
            return CheckChildren(body + 2 + faces * 8, stop, depth);
        }
        case kSmoothGroup:
            if (m_faces * 4 > size)
                return Fail("the smoothing groups do not fit their chunk", at);
            if (m_inMesh && !m_meshes.empty())
                m_meshes.back().hasSmoothing = true;
            return true;
        case kMaterialGroup: {
            const size_t n = StringLength(body, stop);
            // The name must end inside the chunk and leave 2 bytes for the count. The test on n
            // comes first because with n equal to 0 the position after the name means nothing.
            if (n == 0 || stop - (body + n) < 2)
                return Fail("a material group's name or count runs past its chunk", at);
            if (NameTooLong(n))
                return Fail("a material group's name is longer than 63 characters", at);
            const size_t count = Word(m_data + body + n);
            if (count * 2 > stop - (body + n + 2))
                return Fail("a material group's face list does not fit its chunk", at);
            if (m_inMesh && !m_meshes.empty()) {
                MaterialGroup group;
                group.material.assign(reinterpret_cast<const char*>(m_data + body), n - 1);
                group.faces.reserve(count);
                for (size_t i = 0; i < count; ++i)
                    group.faces.push_back(Word(m_data + body + n + 2 + 2 * i));
                m_meshes.back().groups.push_back(std::move(group));
            }
            // By now the group is recorded in m_meshes, where GetMesh takes it from, so the
            // library can pass over the chunk. Only the id changes; the length must stay intact,
            // as CheckChildren reads it again to find the next chunk.
            if (m_neutralise) {
                m_data[at] = uint8_t(kSkippedChunk & 0xFF);
                m_data[at + 1] = uint8_t(kSkippedChunk >> 8);
            }
            return true;
        }
        case kKeyFrameHeader: {
            // Revision, scene name, frame count.
            const size_t n = size < 2 ? 0 : StringLength(body + 2, stop);
            if (n == 0 || stop - (body + 2 + n) < 4)
                return Fail("the key-frame header runs past its chunk", at);
            if (NameTooLong(n, kSceneNameField))
                return Fail("the key-frame header's scene name is longer than 12 characters", at);
            m_keyFrameHeader = true;
            return true;
        }
        case kMaterialName:
        case kMapName:
        case kInstanceName: {
            const size_t n = StringLength(body, stop);
            if (n == 0)
                return Fail("a name runs past its chunk", at);
            if (NameTooLong(n))
                return Fail("a name is longer than 63 characters", at);
            return true;
        }
        case kNodeHeader: {
            const size_t n = StringLength(body, stop);
            // Three words follow the name. The parent is the third, at offset 4 after the
            // terminator, hence the 6 bytes required.
            if (n == 0 || stop - (body + n) < 6)
                return Fail("a node header runs past its chunk", at);
            if (NameTooLong(n))
                return Fail("a node name is longer than 63 characters", at);
            // m_nodeEnd is the end of the most recent node chunk, so a header outside it is
            // checked but attached to nothing. It starts at 0, which also keeps back() from being
            // called on an empty list.
            if (at < m_nodeEnd) {
                m_nodes.back().hasHeader = true;
                m_nodes.back().parent = Word(m_data + body + n + 4);
            }
            return true;
        }
        case kSelfIllumination:
            // The library takes the chunk's presence as the flag. Other tools write it holding a
            // colour, black for a material that gives off no light: that one is hidden from it.
            if (m_neutralise && HoldsBlackColour(body, stop)) {
                m_data[at] = uint8_t(kSkippedChunk & 0xFF);
                m_data[at + 1] = uint8_t(kSkippedChunk >> 8);
            }
            return true;
        case kNodeId:
            if (size < 2)
                return Fail("a node id runs past its chunk", at);
            // Replaces the id taken from the node's place in its section, provided this chunk lies
            // inside the latest node.
            if (at < m_nodeEnd)
                m_nodes.back().id = Word(m_data + body);
            return true;
        default:
            break;
        }
        if (id >= kFirstTrack && id <= kLastTrack)
            return CheckTrack(id, at, body, stop);
        if (id >= 0xB001 && id <= 0xB007) {
            if (m_nodes.size() >= kMaxListEntries)
                return Fail("the file has too many key-frame nodes", at);
            // The record is added before the children are visited so that the node's header and id
            // chunks find it at the back of m_nodes. kNoParent stands here only until a header
            // sets the parent; a node left without one is refused in Check.
            m_nodes.push_back({at, m_nodeOrdinal++, kNoParent, false});
            m_nodeEnd = stop;
        }
        // Each key-frame section counts its nodes from 0 again.
        if (id == kKeyFrameData)
            m_nodeOrdinal = 0;
        if (id == kMaterialEntry && ++m_materials > kMaxListEntries)
            return Fail("the file has too many materials", at);
        if (IsPlainContainer(id))
            return CheckChildren(body, stop, depth);
        // Lights and cameras start with fixed data, then sub-chunks: a camera needs 32 bytes
        // before its first child.
        if (const size_t prefix = FixedPrefix(id)) {
            if (size < prefix)
                return Fail("a light or camera record runs past its chunk", at);
            return CheckChildren(body + prefix, stop, depth);
        }
        // For an unknown chunk only the header has been checked, which is enough to step over it.
        return true;
    }

    // Whether the first chunk in [at, end) is a colour (floats or bytes) whose components are all 0.
    bool HoldsBlackColour(size_t at, size_t end) const {
        if (end - at < 6)
            return false;
        const uint16_t id = Word(m_data + at);
        const uint32_t length = DWord(m_data + at + 2);
        // The first two ids hold three floats and the other two hold three bytes, so the smallest
        // accepted lengths are 18 and 9. Any other first chunk gives 0, and the self-illumination
        // flag is then left visible.
        const size_t bytes = id == 0x0010 || id == 0x0013 ? 12 : id == 0x0011 || id == 0x0012 ? 3 : 0;
        if (bytes == 0 || length < 6 + bytes || length > end - at)
            return false;
        for (size_t c = 0; c < 3; ++c) {
            if (bytes == 3) {
                if (m_data[at + 6 + c] != 0)
                    return false;
                continue;
            }
            const uint32_t bits = DWord(m_data + at + 6 + 4 * c);
            float v;
            std::memcpy(&v, &bits, 4);
            // Written as a negated equality so that a NaN counts as not black; -0.0 equals 0.0 and
            // does count as black.
            if (!(v == 0.0f))
                return false;
        }
        return true;
    }

    // Checks the run of chunks that fills [at, end). One to five stray bytes at the end fail as an
    // incomplete header, and an empty range succeeds.
    bool CheckChildren(size_t at, size_t end, int depth) {
        while (at < end) {
            if (!CheckChunk(at, end, depth + 1))
                return false;
            // The length is read only after CheckChunk accepted it. Being at least 6 it keeps the
            // loop moving, and it cannot carry `at` past end.
            at += DWord(m_data + at + 2);
        }
        return true;
    }

    // The library computes face normals from the points as soon as it has read a triangle object:
    // corners past the points become point 0 (as the import makes them), and without points the faces
    // are hidden from it.
    void LimitFaceIndices() {
        for (const auto& [at, faces] : m_faceArrays) {
            // Without points even index 0 would be out of range, so the whole face array, with its
            // sub-chunks, is given the skipped id.
            if (m_pointCount == 0) {
                m_data[at] = uint8_t(kSkippedChunk & 0xFF);
                m_data[at + 1] = uint8_t(kSkippedChunk >> 8);
                continue;
            }
            for (size_t f = 0; f < faces; ++f)
                for (size_t c = 0; c < 3; ++c) {
                    // The 8 bytes are the chunk header and the face count. Corner 2 of face 1 lies
                    // at at + 8 + 8 + 4 = at + 20.
                    uint8_t* index = m_data + at + 8 + 8 * f + 2 * c;
                    if (Word(index) >= m_pointCount)
                        index[0] = index[1] = 0;
                }
        }
    }

    // Flags, two unused words, the key count, then each key's header and value.
    bool CheckTrack(uint16_t id, size_t at, size_t body, size_t stop) {
        if (stop - body < 14)
            return Fail("a track header runs past its chunk", at);
        const uint32_t keys = DWord(m_data + body + 10);
        const size_t value = TrackValueSize(id);
        // The smallest size of one key: 6 bytes for the frame and the flags, then the value, or
        // the terminator alone for an empty morph name. A position key takes at least 18 bytes.
        const size_t minimum = 6 + (id == kMorphTrack ? 1 : value);
        // Dividing the space avoids overflow in a product of the key count. A position track with
        // a 50-byte body has 36 bytes after its header and so admits at most 2 keys.
        if (keys > (stop - body - 14) / minimum)
            return Fail("a track's key count does not fit its chunk", at);
        if (keys > kMaxListEntries)
            return Fail("a track has too many keys", at);
        size_t p = body + 14;
        for (uint32_t k = 0; k < keys; ++k) {
            if (stop - p < 6)
                return Fail("a key runs past its track", at);
            const uint16_t flags = Word(m_data + p + 4);
            p += 6;
            // Each of the low five flag bits announces one more 4-byte value before the key's own
            // value. Flags of 0x03 move p by 8 bytes.
            for (uint16_t bit = 1; bit <= 0x10; bit <<= 1)
                if (flags & bit)
                    p += 4;
            // Must come before the subtractions and the string search below, which assume p <=
            // stop. The extra values can exceed what the minimum size allowed for.
            if (p > stop)
                return Fail("a key runs past its track", at);
            if (id == kMorphTrack) {
                const size_t n = StringLength(p, stop);
                if (n == 0)
                    return Fail("a morph key's name runs past its track", at);
                if (NameTooLong(n))
                    return Fail("a morph key's name is longer than 63 characters", at);
                p += n;
            } else {
                if (stop - p < value)
                    return Fail("a key runs past its track", at);
                p += value;
            }
        }
        return true;
    }

    // Borrowed from the caller and written to only when m_neutralise is set.
    uint8_t* m_data;
    size_t m_size;
    bool m_neutralise;
    std::vector<CheckedMesh>& m_meshes;
    std::string m_reason;
    std::string m_objectName;
    // Face count of the latest face array, read by the smoothing check.
    size_t m_faces = 0;
    bool m_inMesh = false;
    // Of the triangle object being checked: its point count and its face arrays (chunk, face count).
    size_t m_pointCount = 0;
    std::vector<std::pair<size_t, size_t>> m_faceArrays;
    uint32_t m_namedObjects = 0;
    // Each key-frame node's id and parent as the library will see them: without an id chunk a node's id
    // is its place among its section's nodes, without a header its parent is 0. A node that is its own
    // parent makes the library's re-linking recurse without end.
    static constexpr uint16_t kNoParent = 0xFFFF;
    // Position for messages, id and parent for the self-parent test, and whether a header was met.
    struct NodeRecord {
        size_t at;
        uint16_t id;
        uint16_t parent;
        bool hasHeader;
    };
    std::vector<NodeRecord> m_nodes;
    uint16_t m_nodeOrdinal = 0;
    size_t m_nodeEnd = 0; // the end of the last node's chunk
    uint32_t m_materials = 0;

public:
    // Read by RunChecker after Check. ReadMemory uses it to tell a stored animation length from
    // the library's default.
    bool m_keyFrameHeader = false;
};

// A Lib3dsIo over a memory block. Reading stops (and reads zeros, which end the library's loops) at the
// end of the block or after a budget of bytes proportional to the block's size; writing grows the block.
struct MemoryStream {
    const uint8_t* data = nullptr;
    size_t size = 0;
    // Null for reading; otherwise the vector being written, in which case data, size and budget
    // are not used.
    std::vector<uint8_t>* out = nullptr;
    size_t position = 0;
    uint64_t budget = 0;
    bool failed = false;
};

Lib3dsBool StreamError(void* self) {
    return static_cast<MemoryStream*>(self)->failed ? LIB3DS_TRUE : LIB3DS_FALSE;
}

// Returns 0 on success and -1 for a target before the start, which also marks the stream as
// failed. A target past the end is accepted: a later read comes up short and sets failed, while a
// write fills the gap with zeros.
long StreamSeek(void* self, long offset, Lib3dsIoSeek origin) {
    auto* s = static_cast<MemoryStream*>(self);
    const size_t length = s->out ? s->out->size() : s->size;
    long base = 0;
    if (origin == LIB3DS_SEEK_CUR)
        base = long(s->position);
    else if (origin == LIB3DS_SEEK_END)
        base = long(length);
    const long target = base + offset;
    if (target < 0) {
        s->failed = true;
        return -1;
    }
    s->position = size_t(target);
    return 0;
}

long StreamTell(void* self) {
    return long(static_cast<MemoryStream*>(self)->position);
}

size_t StreamRead(void* self, void* buffer, size_t size) {
    auto* s = static_cast<MemoryStream*>(self);
    // Clearing the whole buffer first means a failed or short read still leaves defined values for
    // a caller that ignores the returned count.
    std::memset(buffer, 0, size);
    if (s->failed || s->out)
        return 0;
    // A request beyond the remaining budget is refused whole. The budget ends a read that keeps
    // seeking back over the same bytes, which the end of the block alone would not stop.
    if (size > s->budget) {
        s->failed = true;
        return 0;
    }
    s->budget -= size;
    // Position can be past the end after a seek, so the difference is clamped to 0 instead of
    // wrapping round.
    const size_t available = s->position < s->size ? s->size - s->position : 0;
    const size_t n = std::min(size, available);
    std::memcpy(buffer, s->data + s->position, n);
    s->position += n;
    // With 3 bytes left, a 4-byte read copies 3, leaves the last as 0 and marks the stream as
    // failed; later reads then yield zeros only.
    if (n < size)
        s->failed = true;
    return n;
}

size_t StreamWrite(void* self, const void* buffer, size_t size) {
    auto* s = static_cast<MemoryStream*>(self);
    if (!s->out)
        return 0;
    // Grows the vector only when the write reaches beyond its end, so after a seek back existing
    // bytes are overwritten in place and the tail is kept.
    if (s->out->size() < s->position + size)
        s->out->resize(s->position + size);
    std::memcpy(s->out->data() + s->position, buffer, size);
    s->position += size;
    return size;
}

Vector3 ToVector(const float* v) {
    return Vector3{v[0], v[1], v[2]};
}
Color3 ToColor(const float* v) {
    return Color3{v[0], v[1], v[2]};
}
void FromVector(const Vector3& v, float* out) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
void FromColor(const Color3& c, float* out) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
}
// Cuts the name to fit and terminates it: a field of 64 bytes takes up to 63 characters. Capacity
// must be at least 1, or capacity - 1 would wrap round.
void CopyName(char* out, size_t capacity, const std::string& name) {
    const size_t n = std::min(name.size(), capacity - 1);
    std::memcpy(out, name.data(), n);
    out[n] = 0;
}

KeyHeader ToHeader(const Lib3dsTcb& tcb) {
    KeyHeader h;
    h.frame = tcb.frame;
    // Keeps just the flags for the three spline values copied here; other bits are dropped.
    h.flags = uint16_t(tcb.flags & (kUseTension | kUseContinuity | kUseBias));
    h.tension = tcb.tens;
    h.continuity = tcb.cont;
    h.bias = tcb.bias;
    return h;
}

// Follows the library's linked list, so the keys come out in its order; an empty track gives an
// empty vector.
std::vector<PointKey> PointKeys(const Lib3dsLin3Track& track) {
    std::vector<PointKey> keys;
    for (const Lib3dsLin3Key* k = track.keyL; k; k = k->next)
        keys.push_back(PointKey{ToHeader(k->tcb), ToVector(k->value)});
    return keys;
}

std::vector<RollKey> RollKeys(const Lib3dsLin1Track& track) {
    std::vector<RollKey> keys;
    for (const Lib3dsLin1Key* k = track.keyL; k; k = k->next)
        keys.push_back(RollKey{ToHeader(k->tcb), k->value});
    return keys;
}

// Carries over the frame and the value alone; flags, tension, continuity and bias of the header
// are not passed to the library. An inserted key belongs to the track and is released with it.
void FillTrack(Lib3dsLin3Track& track, const std::vector<PointKey>& keys) {
    for (const PointKey& key : keys) {
        Lib3dsLin3Key* k = lib3ds_lin3_key_new();
        k->tcb.frame = key.header.frame;
        FromVector(key.value, k->value);
        lib3ds_lin3_track_insert(&track, k);
    }
}

void FillTrack(Lib3dsLin1Track& track, const std::vector<RollKey>& keys) {
    for (const RollKey& key : keys) {
        Lib3dsLin1Key* k = lib3ds_lin1_key_new();
        k->tcb.frame = key.header.frame;
        k->value = key.roll;
        lib3ds_lin1_track_insert(&track, k);
    }
}

// The library turns the camera's stored angle into 2400 / value on reading and back on writing; the
// records hold the stored value (the field of view in degrees, as other readers take it).
float FileFieldOfView(float libraryValue) {
    return libraryValue != 0.0f ? 2400.0f / libraryValue : 0.0f;
}

// The name a node's children give as their parent: with "." and the instance name when there is one.
std::string ParentName(const Lib3dsNode* node) {
    const Lib3dsNode* parent = node->parent;
    if (!parent)
        return {};
    // An object "Body" with instance "Left" yields "Body.Left", which tells instances of the same
    // object apart. Nodes of other types give their bare name.
    std::string name = parent->name;
    if (parent->type == LIB3DS_OBJECT_NODE && parent->data.object.instance[0])
        name += std::string(".") + parent->data.object.instance;
    return name;
}

// Flattens the tree with a parent ahead of its children. The position in this list is the index
// GetObjectMotion takes.
void CollectObjectNodes(Lib3dsNode* first, std::vector<Lib3dsNode*>& out) {
    for (Lib3dsNode* n = first; n; n = n->next) {
        if (n->type == LIB3DS_OBJECT_NODE)
            out.push_back(n);
        CollectObjectNodes(n->childs, out);
    }
}

// Node ids in the order the nodes are written (parents first), each parent id its parent's new id.
void NumberNodes(Lib3dsNode* first, Lib3dsWord& next) {
    for (Lib3dsNode* n = first; n; n = n->next) {
        n->node_id = next++;
        // The parent got its new id before the recursion reached this node. For A with child B,
        // followed by sibling C, the ids are 0, 1 and 2, and B's parent id is 0.
        n->parent_id = n->parent ? n->parent->node_id : Lib3dsWord(LIB3DS_NO_PARENT);
        NumberNodes(n->childs, next);
    }
}

// Returns null for a negative index as well as for one past the end, so the Get methods need no
// range check of their own.
template <class T> T* NthInList(T* first, int index) {
    if (index < 0)
        return nullptr;
    for (T* p = first; p; p = p->next)
        if (index-- == 0)
            return p;
    return nullptr;
}

template <class T> int ListLength(const T* first) {
    int n = 0;
    for (const T* p = first; p; p = p->next)
        ++n;
    return n;
}

// A camera's or light's node (and, unless targetType is LIB3DS_UNKNOWN_NODE, its roll and target).
bool ReadMotion(Lib3dsFile* file, const std::string& name, Lib3dsNodeTypes type, Lib3dsNodeTypes targetType,
                TrackMotion& out) {
    // Names are shared between node types, so the type is part of the search. When nothing is
    // found, `out` keeps its previous contents.
    Lib3dsNode* node = file ? lib3ds_file_node_by_name(file, name.c_str(), type) : nullptr;
    if (!node)
        return false;
    out = TrackMotion{};
    out.name = node->name;
    out.parent = ParentName(node);
    // The node data is a union, so the type decides which member may be read; the choice is
    // repeated for each track below.
    const bool camera = type == LIB3DS_CAMERA_NODE;
    out.position = PointKeys(camera ? node->data.camera.pos_track : node->data.light.pos_track);
    if (targetType != LIB3DS_UNKNOWN_NODE) {
        out.roll = RollKeys(camera ? node->data.camera.roll_track : node->data.light.roll_track);
        // The target is a separate node with the same name and its own type. If there is none, the
        // motion still counts as read and its target track stays empty.
        if (Lib3dsNode* target = lib3ds_file_node_by_name(file, name.c_str(), targetType))
            out.target = PointKeys(camera ? target->data.target.pos_track : target->data.spot.pos_track);
    }
    return true;
}

// A new node of the motion's name, outside the hierarchy; null (with the error) when out of memory.
Lib3dsNode* NewNode(Lib3dsNode* (*make)(), const std::string& name) {
    Lib3dsNode* node = make();
    if (node) {
        CopyName(node->name, sizeof node->name, name);
        node->node_id = node->parent_id = LIB3DS_NO_PARENT;
    }
    return node;
}

} // namespace

// Owns the library file together with data that refers to it. A state without a file stands for
// input of an unknown type, so the methods test both pointers.
struct Database::State {
    Lib3dsFile* file = nullptr;
    // Of the meshes in the library's list order.
    std::vector<CheckedMesh> checked;
    // These pointers and those in putObjects lead to nodes owned by `file` and are valid as long
    // as it is.
    std::vector<Lib3dsNode*> objectNodes;
    // Nodes added by PutObjectMotion, by object name, for finding the parents of later ones.
    // Reading a file leaves it empty.
    std::map<std::string, Lib3dsNode*> putObjects;

    ~State() {
        if (file)
            lib3ds_file_free(file);
    }
};

namespace {

// Starts from an empty mesh list. After a failure the list may hold the meshes met before the
// error, so callers should look at the result first.
bool RunChecker(uint8_t* data, size_t size, bool neutralise, std::vector<CheckedMesh>& meshes,
                std::string& reason, bool& keyFrameHeader) {
    meshes.clear();
    ChunkChecker checker(data, size, neutralise, meshes);
    const bool ok = checker.Check(reason);
    keyFrameHeader = checker.m_keyFrameHeader;
    return ok;
}

} // namespace

// With neutralise false the bytes are examined but not changed; with it true the data is ready for
// the library and no longer identical to the file.
bool CheckChunks(uint8_t* data, size_t size, bool neutralise, std::vector<CheckedMesh>& meshes,
                 std::string& reason) {
    bool keyFrameHeader = false;
    return RunChecker(data, size, neutralise, meshes, reason, keyFrameHeader);
}

// Looks at the first two bytes alone, so a known type says nothing about whether the rest is well
// formed.
int MainChunkType(const uint8_t* data, size_t size) {
    if (size < 6)
        return kUnknownDatabase;
    switch (Word(data)) {
    case kM3DMagic:
        return kMeshDatabase;
    case kProjectMagic:
        return kProjectDatabase;
    case kMaterialLibraryMagic:
        return kMaterialLibrary;
    default:
        return kUnknownDatabase;
    }
}

// Defined where State is complete, which the pointer owning it needs in order to destroy it.
Database::Database() = default;
Database::~Database() = default;

// Destroying the state frees the library file too, so node and mesh pointers taken from it end
// here.
void Database::Release() {
    m_state.reset();
    m_type = kUnknownDatabase;
}

bool Database::ReadFile(const std::string& path, std::string& reason) {
    Release();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        reason = "the file cannot be opened";
        return false;
    }
    // Checked before the buffer is allocated, so the size of the file cannot force a huge
    // allocation.
    if (size > kMaxFileSize) {
        reason = "the file is larger than 256 MB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // A read that delivers fewer bytes than the size asked for above, as when the file shrank in
    // between, counts as failed. An empty file passes and becomes an unknown database in
    // ReadMemory.
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) {
        reason = "the file cannot be read";
        return false;
    }
    return ReadMemory(bytes.data(), bytes.size(), reason);
}

// Works in a fixed order: find the type, check and edit a copy, cut it to the main chunk, let the
// library read it, then match up the checked meshes. The new state stays local until everything
// has succeeded, so after a failure the database is empty.
bool Database::ReadMemory(const uint8_t* data, size_t size, std::string& reason) {
    Release();
    if (size > kMaxFileSize) {
        reason = "the file is larger than 256 MB";
        return false;
    }
    const int type = MainChunkType(data, size);
    // An unknown type is not an error: the call succeeds with a state that has no file, and counts
    // come out as 0.
    if (type == kUnknownDatabase) {
        m_state = std::make_unique<State>();
        return true;
    }
    // The checker edits its input, so it gets a copy and the caller's bytes stay as they were.
    std::vector<uint8_t> image(data, data + size);
    auto state = std::make_unique<State>();
    std::vector<CheckedMesh> checked;
    bool keyFrameHeader = false;
    if (!RunChecker(image.data(), image.size(), true, checked, reason, keyFrameHeader))
        return false;
    // Only the main chunk is read; a project file's records are those of a mesh file.
    image.resize(DWord(image.data() + 2));
    // The main chunk's length was checked against the block, so the cut above shortens the image
    // or leaves it alone. Only the id is changed here; m_type still reports a project.
    if (type == kProjectDatabase) {
        image[0] = uint8_t(kM3DMagic & 0xFF);
        image[1] = uint8_t(kM3DMagic >> 8);
    }

    MemoryStream stream;
    stream.data = image.data();
    stream.size = image.size();
    // A 1000-byte image may be read up to 20096 bytes in total. The constant leaves room for very
    // small files.
    stream.budget = uint64_t(image.size()) * 16 + 4096;
    Lib3dsIo* io = lib3ds_io_new(&stream, StreamError, StreamSeek, StreamTell, StreamRead, StreamWrite);
    if (!io) {
        reason = "out of memory";
        return false;
    }
    state->file = lib3ds_file_new();
    const bool read = state->file && lib3ds_file_read(state->file, io) == LIB3DS_TRUE;
    lib3ds_io_free(io);
    // The stream's own flag is tested as well, because the library may report success after a read
    // that was padded with zeros.
    if (!read || stream.failed) {
        reason = "the toolkit could not read the file";
        return false;
    }
    // Checked meshes in the library's order: by name, equal names in file order.
    std::map<std::string, std::vector<CheckedMesh*>> byName;
    // The map holds pointers into `checked`, which must not grow or shrink until the loop below
    // has moved the records out.
    for (CheckedMesh& m : checked)
        byName[m.name].push_back(&m);
    std::map<std::string, size_t> taken;
    for (const Lib3dsMesh* m = state->file->meshes; m; m = m->next) {
        // The k-th library mesh of a name takes the k-th checked one, so two meshes called "Box"
        // keep their own groups. If none is left, an empty record keeps the positions in line with
        // the library's list.
        auto& list = byName[m->name];
        size_t& k = taken[m->name];
        state->checked.push_back(k < list.size() ? std::move(*list[k]) : CheckedMesh{m->name, false, {}, {}});
        ++k;
    }
    // Without a key-frame header the file has no animation length.
    if (!keyFrameHeader)
        state->file->frames = 0;
    CollectObjectNodes(state->file->nodes, state->objectNodes);
    m_state = std::move(state);
    m_type = type;
    return true;
}

Color3 Database::GetAmbientColor() const {
    return m_state && m_state->file ? ToColor(m_state->file->ambient) : Color3{};
}

int32_t Database::GetAnimationLength() const {
    return m_state && m_state->file ? m_state->file->frames : 0;
}

// Both sizes are set to 0 first, so they have a defined value when the result is false.
bool Database::GetViewportSize(uint16_t& width, uint16_t& height) const {
    width = height = 0;
    if (!m_state || !m_state->file)
        return false;
    width = m_state->file->viewport.layout.size[0];
    height = m_state->file->viewport.layout.size[1];
    return true;
}

int Database::GetCameraCount() const {
    return m_state && m_state->file ? ListLength(m_state->file->cameras) : 0;
}

// Leaves `out` unchanged when the index is out of range.
bool Database::GetCamera(int index, Camera& out) const {
    const Lib3dsCamera* c = m_state && m_state->file ? NthInList(m_state->file->cameras, index) : nullptr;
    if (!c)
        return false;
    out.name = c->name;
    out.position = ToVector(c->position);
    out.target = ToVector(c->target);
    out.roll = c->roll;
    out.fieldOfView = FileFieldOfView(c->fov);
    return true;
}

bool Database::GetCameraMotion(const std::string& name, CameraMotion& out) const {
    return m_state && ReadMotion(m_state->file, name, LIB3DS_CAMERA_NODE, LIB3DS_TARGET_NODE, out);
}

namespace {

const Lib3dsLight* NthLight(const Lib3dsFile* file, int index, bool spot) {
    if (!file || index < 0)
        return nullptr;
    for (const Lib3dsLight* l = file->lights; l; l = l->next)
        if (bool(l->spot_light) == spot && index-- == 0)
            return l;
    return nullptr;
}

int CountLights(const Lib3dsFile* file, bool spot) {
    int n = 0;
    for (const Lib3dsLight* l = file ? file->lights : nullptr; l; l = l->next)
        n += bool(l->spot_light) == spot;
    return n;
}

// Fills the spot fields for omni lights too; `spot` tells a caller whether they matter.
void FillLight(const Lib3dsLight* l, Light& out) {
    out.name = l->name;
    out.position = ToVector(l->position);
    out.color = ToColor(l->color);
    out.multiplier = l->multiplier;
    out.spot = l->spot_light != 0;
    out.target = ToVector(l->spot);
    out.hotspot = l->hot_spot;
    out.falloff = l->fall_off;
    out.roll = l->roll;
}

} // namespace

int Database::GetOmniCount() const {
    return m_state ? CountLights(m_state->file, false) : 0;
}
int Database::GetSpotCount() const {
    return m_state ? CountLights(m_state->file, true) : 0;
}

bool Database::GetOmni(int index, Light& out) const {
    const Lib3dsLight* l = m_state ? NthLight(m_state->file, index, false) : nullptr;
    if (l)
        FillLight(l, out);
    return l != nullptr;
}

bool Database::GetSpot(int index, Light& out) const {
    const Lib3dsLight* l = m_state ? NthLight(m_state->file, index, true) : nullptr;
    if (l)
        FillLight(l, out);
    return l != nullptr;
}

bool Database::GetOmniMotion(const std::string& name, LightMotion& out) const {
    // The unknown node type makes ReadMotion leave the roll and target tracks empty, as an omni
    // light has neither.
    return m_state && ReadMotion(m_state->file, name, LIB3DS_LIGHT_NODE, LIB3DS_UNKNOWN_NODE, out);
}

bool Database::GetSpotMotion(const std::string& name, LightMotion& out) const {
    return m_state && ReadMotion(m_state->file, name, LIB3DS_LIGHT_NODE, LIB3DS_SPOT_NODE, out);
}

int Database::GetMaterialCount() const {
    return m_state && m_state->file ? ListLength(m_state->file->materials) : 0;
}

bool Database::GetMaterial(int index, Material& out) const {
    const Lib3dsMaterial* m = m_state && m_state->file ? NthInList(m_state->file->materials, index) : nullptr;
    if (!m)
        return false;
    out.name = m->name;
    out.ambient = ToColor(m->ambient);
    out.diffuse = ToColor(m->diffuse);
    out.specular = ToColor(m->specular);
    out.shininess = m->shininess;
    out.shininessStrength = m->shin_strength;
    out.transparency = m->transparency;
    out.twoSided = m->two_sided != 0;
    // The library sets this when the chunk is present, but the checker has already hidden a chunk
    // holding black, so such a material reads as not self-illuminated.
    out.selfIllumination = m->self_illum != 0;
    out.textureName = m->texture1_map.name;
    out.reflectionStrength = m->reflection_map.percent;
    return true;
}

int Database::GetObjectNodeCount() const {
    return m_state ? int(m_state->objectNodes.size()) : 0;
}

bool Database::GetObjectMotion(int index, ObjectMotion& out) const {
    // The index goes straight into a vector, unlike the list-based getters, so the range is tested
    // here.
    if (!m_state || index < 0 || index >= int(m_state->objectNodes.size()))
        return false;
    const Lib3dsNode* node = m_state->objectNodes[size_t(index)];
    const Lib3dsObjectData& d = node->data.object;
    // Resetting first matters because rotation keys are appended, and a record used before would
    // otherwise keep its old ones.
    out = ObjectMotion{};
    out.name = node->name;
    out.parent = ParentName(node);
    out.pivot = ToVector(d.pivot);
    out.instance = d.instance;
    out.position = PointKeys(d.pos_track);
    for (const Lib3dsQuatKey* k = d.rot_track.keyL; k; k = k->next)
        out.rotation.push_back(RotationKey{ToHeader(k->tcb), k->angle, ToVector(k->axis)});
    out.scale = PointKeys(d.scl_track);
    return true;
}

int Database::GetMeshCount() const {
    return m_state && m_state->file ? ListLength(m_state->file->meshes) : 0;
}

// Combines two sources under one index: the library's mesh for names, texels, faces and axes, and
// the checked record for smoothing, groups and raw points.
bool Database::GetMesh(int index, Mesh& out) const {
    const Lib3dsMesh* m = m_state && m_state->file ? NthInList(m_state->file->meshes, index) : nullptr;
    if (!m)
        return false;
    out = Mesh{};
    out.name = m->name;
    out.hidden = (m->object_flags & LIB3DS_OBJECT_HIDDEN) != 0;
    out.points.reserve(m->points);
    for (Lib3dsDword i = 0; i < m->points; ++i)
        out.points.push_back(ToVector(m->pointL[i].pos));
    out.texels.reserve(m->texels);
    for (Lib3dsDword i = 0; i < m->texels; ++i)
        out.texels.push_back({m->texelL[i][0], m->texelL[i][1]});
    out.faces.reserve(m->faces);
    for (Lib3dsDword i = 0; i < m->faces; ++i) {
        const Lib3dsFace& f = m->faceL[i];
        out.faces.push_back(Face{{f.points[0], f.points[1], f.points[2]}, f.flags, f.smoothing});
    }
    // Copies the first three components of each of the four matrix rows; the fourth is restored as
    // a constant in PutMesh.
    for (int r = 0; r < 4; ++r)
        out.axes[size_t(r)] = ToVector(m->matrix[r]);
    // A database built with NewMeshDatabase has no checked records, so its meshes keep the
    // library's points and get no groups here.
    if (size_t(index) < m_state->checked.size()) {
        const CheckedMesh& checked = m_state->checked[size_t(index)];
        out.hasSmoothing = checked.hasSmoothing;
        out.groups = checked.groups;
        // The count test skips a record that does not describe this mesh, such as the empty one
        // added when no checked mesh was left.
        if (checked.points.size() == out.points.size())
            out.points = checked.points;
    }
    return true;
}

// Returns the first mesh of that name in the library's order. The running index is needed because
// GetMesh also uses it to find the checked record.
bool Database::GetMeshByName(const std::string& name, Mesh& out) const {
    int index = 0;
    for (const Lib3dsMesh* m = m_state && m_state->file ? m_state->file->meshes : nullptr; m;
         m = m->next, ++index)
        if (name == m->name)
            return GetMesh(index, out);
    return false;
}

// Drops whatever was loaded before. If the library file cannot be created the error is reported
// here, and the Put methods then return false.
void Database::NewMeshDatabase() {
    Release();
    m_state = std::make_unique<State>();
    m_state->file = lib3ds_file_new();
    m_type = kMeshDatabase;
    if (!m_state->file)
        AddError("out of memory");
}

void Database::SetAmbientColor(const Color3& color) {
    if (m_state && m_state->file)
        FromColor(color, m_state->file->ambient);
}

void Database::SetAnimationLength(int32_t frames) {
    if (!m_state || !m_state->file)
        return;
    m_state->file->frames = frames;
    // The current frame and the active segment are set along with the length, so the segment spans
    // the whole animation from 0 to frames.
    m_state->file->current_frame = 0;
    m_state->file->segment_from = 0;
    m_state->file->segment_to = frames;
}

bool Database::PutMaterial(const Material& material) {
    if (!m_state || !m_state->file)
        return false;
    Lib3dsMaterial* m = lib3ds_material_new();
    if (!m) {
        AddError("out of memory");
        return false;
    }
    CopyName(m->name, sizeof m->name, material.name);
    FromColor(material.ambient, m->ambient);
    FromColor(material.diffuse, m->diffuse);
    FromColor(material.specular, m->specular);
    // The library's colours have four components while Color3 has three, so the last is set to 1.
    m->ambient[3] = m->diffuse[3] = m->specular[3] = 1.0f;
    m->shininess = material.shininess;
    m->shin_strength = material.shininessStrength;
    m->transparency = material.transparency;
    m->two_sided = material.twoSided ? LIB3DS_TRUE : LIB3DS_FALSE;
    m->self_illum = material.selfIllumination ? LIB3DS_TRUE : LIB3DS_FALSE;
    // Without a texture the map's name and strength stay as the library created them.
    if (!material.textureName.empty()) {
        CopyName(m->texture1_map.name, sizeof m->texture1_map.name, material.textureName);
        m->texture1_map.percent = 1.0f;
    }
    // From here on the file owns the material and frees it with its other contents; the same holds
    // for the meshes, lights, cameras and nodes inserted below.
    lib3ds_file_insert_material(m_state->file, m);
    return true;
}

bool Database::PutMesh(const Mesh& mesh) {
    if (!m_state || !m_state->file)
        return false;
    // Point and face counts are 16-bit words in the file, so 65535 is the largest that can be
    // stored.
    if (mesh.points.size() > 65535 || mesh.faces.size() > 65535) {
        AddError("the mesh " + mesh.name + " has more than 65535 points or faces");
        return false;
    }
    Lib3dsMesh* m = lib3ds_mesh_new(mesh.name.c_str());
    // The lists must exist before they are filled below. The mesh is not in the file yet, so a
    // failure has to free it here.
    if (!m || !lib3ds_mesh_new_point_list(m, Lib3dsDword(mesh.points.size())) ||
        !lib3ds_mesh_new_face_list(m, Lib3dsDword(mesh.faces.size())) ||
        (!mesh.texels.empty() && !lib3ds_mesh_new_texel_list(m, Lib3dsDword(mesh.texels.size())))) {
        if (m)
            lib3ds_mesh_free(m);
        AddError("out of memory");
        return false;
    }
    CopyName(m->name, sizeof m->name, mesh.name);
    if (mesh.hidden)
        m->object_flags |= LIB3DS_OBJECT_HIDDEN;
    for (size_t i = 0; i < mesh.points.size(); ++i)
        FromVector(mesh.points[i], m->pointL[i].pos);
    for (size_t i = 0; i < mesh.texels.size(); ++i) {
        m->texelL[i][0] = mesh.texels[i][0];
        m->texelL[i][1] = mesh.texels[i][1];
    }
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
        Lib3dsFace& f = m->faceL[i];
        for (int c = 0; c < 3; ++c)
            f.points[c] = mesh.faces[i].points[size_t(c)];
        f.flags = mesh.faces[i].flags;
        f.smoothing = mesh.faces[i].smoothing;
        // Starts every face without a material, so faces that no group mentions have an empty
        // name.
        f.material[0] = 0;
    }
    // The library stores the material per face, so groups are spread out over the faces. A face in
    // two groups ends with the later one's material, and numbers past the face list are ignored.
    for (const MaterialGroup& group : mesh.groups)
        for (uint32_t face : group.faces)
            if (face < mesh.faces.size())
                CopyName(m->faceL[face].material, sizeof m->faceL[face].material, group.material);
    for (int r = 0; r < 4; ++r) {
        FromVector(mesh.axes[size_t(r)], m->matrix[r]);
        // The last components make up the column 0, 0, 0, 1 of an affine transform.
        m->matrix[r][3] = r == 3 ? 1.0f : 0.0f;
    }
    lib3ds_file_insert_mesh(m_state->file, m);
    return true;
}

bool Database::PutLight(const Light& light) {
    if (!m_state || !m_state->file)
        return false;
    Lib3dsLight* l = lib3ds_light_new(light.name.c_str());
    if (!l) {
        AddError("out of memory");
        return false;
    }
    CopyName(l->name, sizeof l->name, light.name);
    FromVector(light.position, l->position);
    FromColor(light.color, l->color);
    l->multiplier = light.multiplier;
    l->spot_light = light.spot ? LIB3DS_TRUE : LIB3DS_FALSE;
    FromVector(light.target, l->spot);
    l->hot_spot = light.hotspot;
    l->fall_off = light.falloff;
    l->roll = light.roll;
    lib3ds_file_insert_light(m_state->file, l);
    return true;
}

bool Database::PutCamera(const Camera& camera) {
    if (!m_state || !m_state->file)
        return false;
    Lib3dsCamera* c = lib3ds_camera_new(camera.name.c_str());
    if (!c) {
        AddError("out of memory");
        return false;
    }
    CopyName(c->name, sizeof c->name, camera.name);
    FromVector(camera.position, c->position);
    FromVector(camera.target, c->target);
    c->roll = camera.roll;
    // A field of view of 50 degrees is given to the library as 48, which it turns back into 50 on
    // writing.
    c->fov = FileFieldOfView(camera.fieldOfView);
    // The clipping range is not the scene's to give; readers expect far beyond near.
    c->near_range = 0.0f;
    c->far_range = 1000000.0f;
    lib3ds_file_insert_camera(m_state->file, c);
    return true;
}

// Adds an object node under a parent put earlier. A parent name that is unknown or empty puts the
// node at the top level.
bool Database::PutObjectMotion(const ObjectMotion& motion) {
    if (!m_state || !m_state->file)
        return false;
    Lib3dsNode* node = lib3ds_node_new_object();
    if (!node) {
        AddError("out of memory");
        return false;
    }
    CopyName(node->name, sizeof node->name, motion.name);
    CopyName(node->data.object.instance, sizeof node->data.object.instance, motion.instance);
    const auto parent = m_state->putObjects.find(motion.parent);
    // The id needs to hold only until Write renumbers the tree; meanwhile the library uses it to
    // find the parent when a child is inserted.
    node->node_id = Lib3dsWord(m_state->putObjects.size());
    node->parent_id =
        parent != m_state->putObjects.end() ? parent->second->node_id : Lib3dsWord(LIB3DS_NO_PARENT);
    FromVector(motion.pivot, node->data.object.pivot);
    // The bounding box comes from the mesh of the same name, so that mesh must already be in the
    // file; otherwise the box keeps the values of a new node.
    if (Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(m_state->file, motion.name.c_str()))
        lib3ds_mesh_bounding_box(mesh, node->data.object.bbox_min, node->data.object.bbox_max);
    FillTrack(node->data.object.pos_track, motion.position);
    for (const RotationKey& key : motion.rotation) {
        Lib3dsQuatKey* k = lib3ds_quat_key_new();
        k->tcb.frame = key.header.frame;
        k->angle = key.angle;
        FromVector(key.axis, k->axis);
        lib3ds_quat_track_insert(&node->data.object.rot_track, k);
    }
    FillTrack(node->data.object.scl_track, motion.scale);
    lib3ds_file_insert_node(m_state->file, node);
    // Recorded under the object name without its instance, which is the form in which a later
    // motion has to give its parent.
    m_state->putObjects[motion.name] = node;
    return true;
}

// Writes the position track alone; roll and target in the record are ignored. PutSpotMotion builds
// on this for the light's half of a spot.
bool Database::PutOmniMotion(const LightMotion& motion) {
    if (!m_state || !m_state->file)
        return false;
    Lib3dsNode* node = NewNode(lib3ds_node_new_light, motion.name);
    if (!node) {
        AddError("out of memory");
        return false;
    }
    FillTrack(node->data.light.pos_track, motion.position);
    lib3ds_file_insert_node(m_state->file, node);
    return true;
}

bool Database::PutSpotMotion(const LightMotion& motion) {
    if (!PutOmniMotion(motion))
        return false;
    // PutOmniMotion does not hand back the node it inserted, so it is looked up by name and type
    // to receive the roll keys.
    if (Lib3dsNode* light = lib3ds_file_node_by_name(m_state->file, motion.name.c_str(), LIB3DS_LIGHT_NODE))
        FillTrack(light->data.light.roll_track, motion.roll);
    // The target is stored as a node of its own with the light's name, which is how ReadMotion
    // finds it again.
    Lib3dsNode* node = NewNode(lib3ds_node_new_spot, motion.name);
    if (!node) {
        AddError("out of memory");
        return false;
    }
    FillTrack(node->data.spot.pos_track, motion.target);
    lib3ds_file_insert_node(m_state->file, node);
    return true;
}

bool Database::PutCameraMotion(const CameraMotion& motion) {
    if (!m_state || !m_state->file)
        return false;
    Lib3dsNode* node = NewNode(lib3ds_node_new_camera, motion.name);
    Lib3dsNode* target = NewNode(lib3ds_node_new_target, motion.name);
    // Both nodes are created before either is inserted, so running out of memory leaves the file
    // unchanged. Whichever was created still belongs to this method and is freed here.
    if (!node || !target) {
        if (node)
            lib3ds_node_free(node);
        if (target)
            lib3ds_node_free(target);
        AddError("out of memory");
        return false;
    }
    FillTrack(node->data.camera.pos_track, motion.position);
    FillTrack(node->data.camera.roll_track, motion.roll);
    FillTrack(target->data.target.pos_track, motion.target);
    lib3ds_file_insert_node(m_state->file, node);
    lib3ds_file_insert_node(m_state->file, target);
    return true;
}

// Replaces the contents of `bytes` with the serialised file, and leaves it empty on failure so
// that a partial file is not taken for a complete one.
bool Database::Write(std::vector<uint8_t>& bytes) {
    bytes.clear();
    if (!m_state || !m_state->file) {
        AddError("there is no database to write");
        return false;
    }
    Lib3dsWord next = 0;
    // Light, camera and target nodes were all created with the no-parent value as id, so the tree
    // needs distinct ids before it is written.
    NumberNodes(m_state->file->nodes, next);
    MemoryStream stream;
    // Setting `out` switches the stream to writing; the budget stays 0 because StreamWrite does
    // not use it.
    stream.out = &bytes;
    Lib3dsIo* io = lib3ds_io_new(&stream, StreamError, StreamSeek, StreamTell, StreamRead, StreamWrite);
    if (!io) {
        AddError("out of memory");
        return false;
    }
    const bool ok = lib3ds_file_write(m_state->file, io) == LIB3DS_TRUE && !stream.failed;
    lib3ds_io_free(io);
    if (!ok) {
        bytes.clear();
        AddError("the file could not be written");
    }
    return ok;
}

} // namespace platform::threeds
