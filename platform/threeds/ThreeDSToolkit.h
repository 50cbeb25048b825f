#pragma once
// The 3D Studio file toolkit: a database of the records of a 3DS mesh, project or material-library file
// (lib3ds 1.3 underneath). Reading takes the whole file into memory, checks its chunk structure and every
// count the library would trust against the bytes of its chunk, and only then lets the library read it;
// material groups are kept from that check, so a group naming a face that does not exist cannot reach
// the library. Writing builds the file in memory; the caller saves the bytes.
//
// Records are plain values: getters fill them, putters copy them in. Names and texts are UTF-8 or
// whatever bytes the file holds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::threeds {

// Main chunk kinds.
enum DatabaseType : int {
    kUnknownDatabase = 0,
    kMeshDatabase = 1,
    kProjectDatabase = 2,
    kMaterialLibrary = 3
};

// Files larger than this are refused unread.
constexpr size_t kMaxFileSize = size_t(256) << 20;
// Deeper chunk nesting is refused.
constexpr int kMaxNesting = 32;
// A track with more keys, or more named objects or key-frame nodes in one file, is refused: the
// library inserts each into a sorted list, so its cost grows with the square of the count.
constexpr uint32_t kMaxListEntries = 65535;
// The library's name fields, terminator included: a longer name is refused (the library's read would stop
// part-way through the file); the key-frame header's scene name has a field of its own.
constexpr size_t kNameField = 64;
constexpr size_t kSceneNameField = 13;

struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct Color3 {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// Key header flags: which spline values the key carries.
enum : uint16_t { kUseTension = 0x1, kUseContinuity = 0x2, kUseBias = 0x4 };

struct KeyHeader {
    int32_t frame = 0;
    uint16_t flags = 0;
    float tension = 0.0f;
    float continuity = 0.0f;
    float bias = 0.0f;
};
struct PointKey {
    KeyHeader header;
    Vector3 value;
};
// Angle in radians about the axis, relative to the previous key.
struct RotationKey {
    KeyHeader header;
    float angle = 0.0f;
    Vector3 axis;
};
// Angle in degrees.
struct RollKey {
    KeyHeader header;
    float roll = 0.0f;
};

// Roll and field of view in degrees.
struct Camera {
    std::string name;
    Vector3 position;
    Vector3 target;
    float roll = 0.0f;
    float fieldOfView = 45.0f;
};

// Hotspot, falloff and roll in degrees (spot lights only).
struct Light {
    std::string name;
    Vector3 position;
    Color3 color;
    float multiplier = 1.0f;
    bool spot = false;
    Vector3 target;
    float hotspot = 0.0f;
    float falloff = 0.0f;
    float roll = 0.0f;
};

// Shininess, its strength, transparency and the reflection map's strength from 0 to 1.
struct Material {
    std::string name;
    Color3 ambient;
    Color3 diffuse;
    Color3 specular;
    float shininess = 0.0f;
    float shininessStrength = 0.0f;
    float transparency = 0.0f;
    bool twoSided = false;
    bool selfIllumination = false;
    std::string textureName;
    float reflectionStrength = 0.0f;
};

struct Face {
    std::array<uint16_t, 3> points{};
    uint16_t flags = 0;
    uint32_t smoothing = 0;
};

// Face indices as the file lists them (unchecked against the face count).
struct MaterialGroup {
    std::string material;
    std::vector<uint32_t> faces;
};

struct Mesh {
    std::string name;
    bool hidden = false;
    std::vector<Vector3> points;
    std::vector<std::array<float, 2>> texels;
    std::vector<Face> faces;
    bool hasSmoothing = false;
    std::vector<MaterialGroup> groups;
    // The local coordinate system: the X, Y and Z axes, then the origin.
    std::array<Vector3, 4> axes{};
};

// The motion of a camera or a light: omni lights have no roll or target keys.
struct TrackMotion {
    std::string name;
    std::string parent;
    std::vector<PointKey> position;
    std::vector<RollKey> roll;
    std::vector<PointKey> target;
};
using CameraMotion = TrackMotion;
using LightMotion = TrackMotion;

struct ObjectMotion {
    std::string name;
    // The parent's name, with "." and its instance name when it has one.
    std::string parent;
    Vector3 pivot;
    std::string instance;
    std::vector<PointKey> position;
    std::vector<RotationKey> rotation;
    std::vector<PointKey> scale;
};

// What the chunk check learnt of one triangle object (in file order).
struct CheckedMesh {
    std::string name;
    bool hasSmoothing = false;
    std::vector<MaterialGroup> groups;
    // The points as the file stores them (the library mirrors those of a mesh whose local axes are
    // left-handed).
    std::vector<Vector3> points;
};

// Checks the chunks of a file image: every chunk at least its header long and inside its parent,
// nesting at most kMaxNesting deep, and every count the library reads (points, flags, texels, faces,
// smoothing groups, material-group faces, track keys, string lengths) within its chunk, and every name
// within its chunk and the library's field for it. True when the
// image may be handed to the library; else false with the reason. The triangle objects' material groups
// and smoothing flags are collected; with neutralise set, the material-group chunks of the image are
// given an id the library skips.
bool CheckChunks(uint8_t* data, size_t size, bool neutralise, std::vector<CheckedMesh>& meshes,
                 std::string& reason);

// The main chunk's kind; kUnknownDatabase for anything else or fewer than 6 bytes.
int MainChunkType(const uint8_t* data, size_t size);

class Database {
public:
    Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // --- Reading. Both replace the database; false (and an empty database) with the reason when the
    // file cannot be read, is too large, is refused by the chunk check or by the library. A file whose
    // main chunk is of no known kind reads as an empty database of type kUnknownDatabase.
    bool ReadFile(const std::string& path, std::string& reason);
    bool ReadMemory(const uint8_t* data, size_t size, std::string& reason);

    int GetType() const { return m_type; }
    Color3 GetAmbientColor() const;
    int32_t GetAnimationLength() const;
    // The viewport layout's size; false when the file has none.
    bool GetViewportSize(uint16_t& width, uint16_t& height) const;

    int GetCameraCount() const;
    bool GetCamera(int index, Camera& out) const;
    bool GetCameraMotion(const std::string& name, CameraMotion& out) const;
    int GetOmniCount() const;
    int GetSpotCount() const;
    bool GetOmni(int index, Light& out) const;
    bool GetSpot(int index, Light& out) const;
    bool GetOmniMotion(const std::string& name, LightMotion& out) const;
    bool GetSpotMotion(const std::string& name, LightMotion& out) const;
    int GetMaterialCount() const;
    bool GetMaterial(int index, Material& out) const;
    // Object nodes in the order of the node tree, parents before their children.
    int GetObjectNodeCount() const;
    bool GetObjectMotion(int index, ObjectMotion& out) const;
    int GetMeshCount() const;
    bool GetMesh(int index, Mesh& out) const;
    // The first mesh of that name.
    bool GetMeshByName(const std::string& name, Mesh& out) const;

    // --- Writing: a new, empty mesh database, filled by the putters.
    void NewMeshDatabase();
    void SetAmbientColor(const Color3& color);
    // Current frame 0, segment off.
    void SetAnimationLength(int32_t frames);
    bool PutMaterial(const Material& material);
    // At most 65535 points and faces; the faces of each material group take its material's name.
    bool PutMesh(const Mesh& mesh);
    bool PutLight(const Light& light);
    bool PutCamera(const Camera& camera);
    // The motions of objects already put: the parent (by name, put before) or none; the object's
    // bounds come from the mesh of the motion's name. Tracks do not loop.
    bool PutObjectMotion(const ObjectMotion& motion);
    bool PutOmniMotion(const LightMotion& motion);
    bool PutSpotMotion(const LightMotion& motion);
    bool PutCameraMotion(const CameraMotion& motion);
    // The file image; false (with a pending error) when the library could not write it.
    bool Write(std::vector<uint8_t>& bytes);

    // --- Errors of the puts and the write, in order.
    bool HasPendingError() const { return !m_errors.empty(); }
    void ClearErrors() { m_errors.clear(); }
    const std::vector<std::string>& GetErrors() const { return m_errors; }

private:
    struct State;
    void Release();
    void AddError(const std::string& text) { m_errors.push_back(text); }

    std::unique_ptr<State> m_state;
    int m_type = kUnknownDatabase;
    std::vector<std::string> m_errors;
};

} // namespace platform::threeds
