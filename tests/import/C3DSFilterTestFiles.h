/*
 * Builds 3DS files in memory from the inside out: a body is laid out with Writer, wrapped by Chunk
 * once its size is known, and put beside its siblings with Join. The Test structs are plain
 * descriptions that MaterialChunk, MeshChunk, Track and NodeChunk turn into bytes, and FileBytes
 * nests the results under one root chunk. Cameras and lights have no field in TestFile, so their
 * ready-made chunks travel in extraData. Counts, indices and names are written as given without
 * cross-checks, so a test can also describe an inconsistent file. SeedFiles puts the same pieces
 * together into named samples.
 */
#pragma once
// 3DS files laid out byte by byte for the tests and the fuzz target's seeds: little-endian chunks of
// id and length, with the records of meshes, materials, cameras, lights and key-frame nodes.

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace threedstest {

using Bytes = std::vector<uint8_t>;

// Each method returns the writer itself, so a record reads as one chain that ends in .bytes.
struct Writer {
    Bytes bytes;
    Writer& U8(uint32_t v) {
        // The cast keeps only the low 8 bits, which lets U16 and U32 pass shifted values on
        // without masking: U16(0x1234) appends 34 12.
        bytes.push_back(uint8_t(v));
        return *this;
    }
    Writer& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Writer& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    Writer& F32(float f) {
        uint32_t v;
        // Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000 and ends up
        // as 00 00 80 3F.
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Writer& Str(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        // The closing zero is the only mark of where the string ends, as no length is stored. An
        // empty string still takes one byte.
        return U8(0);
    }
    Writer& Add(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

inline Bytes Chunk(uint16_t id, const Bytes& body) {
    Writer w;
    // The stored length counts the header too, 2 bytes of id and 4 of length, so an empty body
    // gives a chunk of length 6.
    w.U16(id).U32(uint32_t(body.size() + 6)).Add(body);
    return w.bytes;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
    // The result is a separate buffer, so callers can grow a variable with body = Join({body,
    // more}).
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes ColorF(float r, float g, float b) {
    return Chunk(0x0010, Writer().F32(r).F32(g).F32(b).bytes);
}
inline Bytes Percent(uint16_t id, int percent) {
    // The value sits in a chunk of its own inside the named one: 50 percent gives an inner chunk
    // of 8 bytes and an outer one of 14.
    return Chunk(id, Chunk(0x0030, Writer().U16(uint32_t(percent)).bytes));
}

struct TestMaterial {
    TestMaterial() = default;
    // These defaults repeat the member initialisers below; change both together, or a named
    // material and a default-constructed one will differ.
    TestMaterial(std::string n, std::array<float, 3> a = {0.1f, 0.1f, 0.1f},
                 std::array<float, 3> d = {0.5f, 0.5f, 0.5f}, std::array<float, 3> s = {1.0f, 1.0f, 1.0f},
                 int shine = 50, int strong = 40, int clear = 0)
        : name(std::move(n)), ambient(a), diffuse(d), specular(s), shininess(shine), strength(strong),
          transparency(clear) {}
    std::string name;
    std::array<float, 3> ambient{0.1f, 0.1f, 0.1f};
    std::array<float, 3> diffuse{0.5f, 0.5f, 0.5f};
    std::array<float, 3> specular{1.0f, 1.0f, 1.0f};
    int shininess = 50;
    int strength = 40;
    int transparency = 0;
    bool twoSided = false;
    bool selfIllumination = false;
    // What the self-illumination chunk holds: nothing (the flag), or a colour as other tools write it.
    Bytes selfIlluminationBody;
    // Left empty, no texture chunk is written.
    std::string texture;
};

inline Bytes MaterialChunk(const TestMaterial& m) {
    Bytes body =
        Join({Chunk(0xA000, Writer().Str(m.name).bytes),
              Chunk(0xA010, ColorF(m.ambient[0], m.ambient[1], m.ambient[2])),
              Chunk(0xA020, ColorF(m.diffuse[0], m.diffuse[1], m.diffuse[2])),
              Chunk(0xA030, ColorF(m.specular[0], m.specular[1], m.specular[2])),
              Percent(0xA040, m.shininess), Percent(0xA041, m.strength), Percent(0xA050, m.transparency)});
    // The flag is carried by the presence of a chunk with no body, so false writes nothing rather
    // than a zero.
    if (m.twoSided)
        body = Join({body, Chunk(0xA081, {})});
    if (m.selfIllumination)
        body = Join({body, Chunk(0xA080, m.selfIlluminationBody)});
    if (!m.texture.empty())
        body = Join({body, Chunk(0xA200, Join({Chunk(0x0030, Writer().U16(100).bytes),
                                               Chunk(0xA300, Writer().Str(m.texture).bytes)}))});
    return Chunk(0xAFFF, body);
}

struct TestMesh {
    std::string name;
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<float, 2>> texels;
    std::vector<std::array<uint16_t, 3>> faces;
    // Written without a count of its own, so a reader has to rely on the face count; give one
    // value per face for a well-formed mesh.
    std::vector<uint32_t> smoothing;
    // Material name and the indices of the faces that use it.
    std::vector<std::pair<std::string, std::vector<uint16_t>>> groups;
    // X, Y, Z axes and origin.
    std::array<float, 12> matrix{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

inline Bytes MeshChunk(const TestMesh& m) {
    Writer points;
    // Counts are 16 bits wide: 65536 points would be announced as 0 although all of them are laid
    // out.
    points.U16(uint32_t(m.points.size()));
    for (const auto& p : m.points)
        points.F32(p[0]).F32(p[1]).F32(p[2]);
    Writer faces;
    faces.U16(uint32_t(m.faces.size()));
    // A face takes four 16-bit values, three point indices and a constant, hence 8 bytes.
    for (const auto& f : m.faces)
        faces.U16(f[0]).U16(f[1]).U16(f[2]).U16(7);
    for (const auto& g : m.groups) {
        Writer group;
        group.Str(g.first).U16(uint32_t(g.second.size()));
        for (uint16_t i : g.second)
            group.U16(i);
        // Groups and smoothing are nested in the face chunk, behind the face records. With two
        // faces they start 2 + 2 * 8 = 18 bytes into its body.
        faces.Add(Chunk(0x4130, group.bytes));
    }
    if (!m.smoothing.empty()) {
        Writer s;
        for (uint32_t v : m.smoothing)
            s.U32(v);
        faces.Add(Chunk(0x4150, s.bytes));
    }
    Writer matrix;
    for (float v : m.matrix)
        matrix.F32(v);
    Bytes object =
        Join({Chunk(0x4110, points.bytes), Chunk(0x4160, matrix.bytes), Chunk(0x4120, faces.bytes)});
    if (!m.texels.empty()) {
        Writer t;
        t.U16(uint32_t(m.texels.size()));
        for (const auto& uv : m.texels)
            t.F32(uv[0]).F32(uv[1]);
        object = Join({object, Chunk(0x4140, t.bytes)});
    }
    // The object's name is a bare string ahead of the mesh chunk, so a reader must step over it
    // before it looks for sub-chunks.
    return Chunk(0x4000, Writer().Str(m.name).Add(Chunk(0x4100, object)).bytes);
}

struct TestKey {
    TestKey() = default;
    TestKey(int32_t f, std::vector<float> v, uint16_t fl = 0, std::vector<float> s = {})
        : frame(f), value(std::move(v)), flags(fl), spline(std::move(s)) {}
    int32_t frame = 0;
    std::vector<float> value;
    uint16_t flags = 0;
    std::vector<float> spline; // one float per flag bit, in bit order
};

// A track of keys (value floats each); the key count may be given apart from the keys laid out.
inline Bytes Track(uint16_t id, const std::vector<TestKey>& keys, int64_t count = -1) {
    Writer w;
    // A negative count means the real number of keys. Any other is written unchanged, so a count
    // of 5 with one key makes a track that promises more than it holds.
    w.U16(0).U32(0).U32(0).U32(uint32_t(count < 0 ? int64_t(keys.size()) : count));
    for (const TestKey& k : keys) {
        // Spline floats come between the flags and the values, and their number is not checked
        // against the flag bits. A key with flags 0x7, three spline floats and three values takes
        // 4 + 2 + 12 + 12 = 30 bytes.
        w.U32(uint32_t(k.frame)).U16(k.flags);
        for (float s : k.spline)
            w.F32(s);
        for (float v : k.value)
            w.F32(v);
    }
    return Chunk(id, w.bytes);
}

struct TestNode {
    TestNode() = default;
    TestNode(uint16_t i, std::string n, uint16_t p = 0xFFFF) : id(i), name(std::move(n)), parent(p) {}
    uint16_t id = 0;
    std::string name;
    // Refers to another node's id. As 0 is a valid id, 0xFFFF stands for no parent.
    uint16_t parent = 0xFFFF;
    std::string instance;
    std::array<float, 3> pivot{0, 0, 0};
    std::vector<TestKey> position;
    std::vector<TestKey> rotation; // angle, axis x, y, z
    std::vector<TestKey> scale;
};

inline Bytes NodeChunk(const TestNode& n) {
    Bytes body = Join({Chunk(0xB030, Writer().U16(n.id).bytes),
                       Chunk(0xB010, Writer().Str(n.name).U16(0).U16(0).U16(n.parent).bytes)});
    if (!n.instance.empty())
        body = Join({body, Chunk(0xB011, Writer().Str(n.instance).bytes)});
    // The three tracks are written even without keys; an empty one is a 20-byte chunk, 6 of header
    // and 14 of track fields with a count of 0.
    body = Join({body, Chunk(0xB013, Writer().F32(n.pivot[0]).F32(n.pivot[1]).F32(n.pivot[2]).bytes),
                 Track(0xB020, n.position), Track(0xB021, n.rotation), Track(0xB022, n.scale)});
    return Chunk(0xB002, body);
}

struct TestFile {
    std::vector<TestMaterial> materials;
    std::vector<TestMesh> meshes;
    std::vector<TestNode> nodes;
    // No key-frame header below 0.
    int32_t frames = -1;
    std::array<float, 3> ambient{0.2f, 0.3f, 0.4f};
    // Both extras are appended as raw bytes with no header added, so whole chunks must be passed
    // for the result to stay well formed.
    Bytes extraData;     // inside the mesh data
    Bytes extraKeyFrame; // inside the key-frame data
    uint16_t mainChunk = 0x4D4D;
};

inline Bytes FileBytes(const TestFile& f) {
    Bytes data = Join({Chunk(0x3D3E, Writer().U32(3).bytes),
                       Chunk(0x2100, ColorF(f.ambient[0], f.ambient[1], f.ambient[2]))});
    for (const auto& m : f.materials)
        data = Join({data, MaterialChunk(m)});
    for (const auto& m : f.meshes)
        data = Join({data, MeshChunk(m)});
    data = Join({data, f.extraData});
    Bytes body = Join({Chunk(0x0002, Writer().U32(3).bytes), Chunk(0x3D3D, data)});
    // Any one of the three brings in the key-frame section. Nodes with frames left at -1 therefore
    // give a section without its header, while frames = 0 still writes one.
    if (f.frames >= 0 || !f.nodes.empty() || !f.extraKeyFrame.empty()) {
        Bytes keys;
        if (f.frames >= 0)
            keys = Chunk(0xB00A, Writer().U16(5).Str("MAXSCENE").U32(uint32_t(f.frames)).bytes);
        for (const auto& n : f.nodes)
            keys = Join({keys, NodeChunk(n)});
        keys = Join({keys, f.extraKeyFrame});
        body = Join({body, Chunk(0xB000, keys)});
    }
    return Chunk(f.mainChunk, body);
}

// A unit-sized two-triangle quad in the XY plane of the file (Z up), centred at c.
inline TestMesh Quad(const std::string& name, std::array<float, 3> c = {0, 0, 0}, float size = 1.0f) {
    TestMesh m;
    m.name = name;
    // Half the size goes to each side of the centre: size 1 at x = 3 spans 2.5 to 3.5.
    const float h = size / 2;
    m.points = {{c[0] - h, c[1] - h, c[2]},
                {c[0] + h, c[1] - h, c[2]},
                {c[0] + h, c[1] + h, c[2]},
                {c[0] - h, c[1] + h, c[2]}};
    m.texels = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Both triangles share the diagonal from point 0 to point 2 and run counter-clockwise seen
    // from +Z, so they face the same way.
    m.faces = {{0, 1, 2}, {0, 2, 3}};
    return m;
}

// A camera object: eye, target, roll and field of view (degrees).
inline Bytes CameraChunk(const std::string& name, std::array<float, 3> eye, std::array<float, 3> target,
                         float roll, float fov) {
    Writer w;
    w.F32(eye[0]).F32(eye[1]).F32(eye[2]).F32(target[0]).F32(target[1]).F32(target[2]).F32(roll).F32(fov);
    return Chunk(0x4000, Writer().Str(name).Add(Chunk(0x4700, w.bytes)).bytes);
}

// A light object: position and colour, then further sub-chunks (a spot record, a multiplier).
inline Bytes LightChunk(const std::string& name, std::array<float, 3> at, std::array<float, 3> colour,
                        const Bytes& more = {}) {
    // The position is 12 bare bytes at the front of the light's body; colour and the further
    // sub-chunks follow as chunks, so their order matters.
    return Chunk(0x4000, Writer()
                             .Str(name)
                             .Add(Chunk(0x4600, Join({Writer().F32(at[0]).F32(at[1]).F32(at[2]).bytes,
                                                      ColorF(colour[0], colour[1], colour[2]), more})))
                             .bytes);
}

// Meant for the last argument of LightChunk, which places it inside the light's own chunk.
inline Bytes SpotRecord(std::array<float, 3> target, float hotspot, float falloff) {
    return Chunk(0x4610,
                 Writer().F32(target[0]).F32(target[1]).F32(target[2]).F32(hotspot).F32(falloff).bytes);
}

#ifdef KALVO_BINARY_DIR
// A folder of its own under the build folder's test output, emptied.
inline std::filesystem::path FreshFolder(const std::string& area, const std::string& name) {
    // Give each test its own area and name, since a second call with the same pair deletes what
    // the first one left there. The name must be relative and not empty: an empty one would clear
    // the whole area.
    const std::filesystem::path folder =
        std::filesystem::path(KALVO_BINARY_DIR) / "test-output" / area / name;
    // A folder that does not exist yet is no error here; a real failure throws, as these are the
    // overloads without an error code.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
#endif

// The seeds of the fuzz target: a static file, an animated hierarchy with materials, and a file with
// a camera, lights and a viewport.
inline std::vector<std::pair<std::string, Bytes>> SeedFiles() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    TestFile plain;
    plain.meshes = {Quad("Quad"), Quad("Other", {3, 0, 0})};
    // One value for each of the quad's two faces.
    plain.meshes[0].smoothing = {1, 1};
    seeds.emplace_back("static", FileBytes(plain));

    TestFile animated;
    TestMaterial red{"Red", {0.2f, 0, 0}, {0.9f, 0.1f, 0.1f}};
    red.texture = "RED.PNG";
    animated.materials = {red};
    animated.meshes = {Quad("Body"), Quad("Arm", {2, 0, 0})};
    // The group name has to match the material's name above for the two faces to find it.
    animated.meshes[0].groups = {{"Red", {0, 1}}};
    animated.frames = 30;
    TestNode body{0, "Body"};
    // The second key sets three flag bits and so brings three spline floats, while the first has
    // neither; a reader meets both key sizes in one track.
    body.position = {{0, {0, 0, 0}}, {10, {1, 2, 3}, 0x7, {0.5f, 0.25f, 0.1f}}};
    body.rotation = {{0, {0.5f, 0, 0, 1}}, {20, {0.25f, 1, 0, 0}}};
    body.scale = {{0, {1, 2, 3}}};
    // Parent 0 is the id of Body, which makes Arm its child.
    TestNode arm{1, "Arm", 0};
    arm.instance = "Left";
    arm.position = {{5, {2, 0, 0}}};
    animated.nodes = {body, arm};
    seeds.emplace_back("animated", FileBytes(animated));

    TestFile lit;
    lit.meshes = {Quad("Floor", {0, 0, 0}, 10)};
    // With no nodes and frames at -1, this seed ends after the mesh data and has no key-frame
    // section.
    lit.extraData = Join({CameraChunk("Cam01", {0, -10, 5}, {0, 0, 0}, 0, 45),
                          LightChunk("Omni01", {1, 2, 3}, {1, 0.5f, 0.25f}),
                          LightChunk("Spot01", {0, 0, 10}, {0, 1, 0}, SpotRecord({0, 0, 0}, 30, 40))});
    seeds.emplace_back("lit", FileBytes(lit));
    return seeds;
}

} // namespace threedstest
