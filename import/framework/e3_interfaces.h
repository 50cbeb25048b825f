#pragma once
// The interfaces between the import framework and its reader plug-ins. A plug-in sees the framework
// only through these abstract classes (virtual functions in slot order) and the records of
// e3_types.h; the framework reaches a plug-in only through its entry function and the reader entries
// it registered. No operation lets an exception out: failures answer 0 or null.

#include "import/framework/e3_types.h"

#include <cstdint>

class e3_STREAM;
class e3_SCENE;
class e3_API;

// A plug-in's entry: (command, argument, second argument); arguments and answer are pointer-sized.
using E3_ENTRY = intptr_t (*)(int32_t command, intptr_t argument, intptr_t argument2);
// A registered file type's reader: (stream, scene, reader value, command); 0 on success. Command 1
// reads the stream into the scene, 4 tells that a scene of the type is being deleted.
using E3_READER = int32_t (*)(e3_STREAM* stream, e3_SCENE* scene, intptr_t readerData, int32_t command);

// Plug-in commands.
constexpr int32_t kE3Register = 1;
constexpr int32_t kE3Remove = 2;
constexpr int32_t kE3Version = 16;
constexpr int32_t kE3VersionText = 32;
constexpr int32_t kE3NameText = 33;
constexpr int32_t kE3Identify = 48;
// Answers to registration that refuse the plug-in, and of identification for a known file that
// cannot be read.
constexpr intptr_t kE3Refused662 = 662;
constexpr intptr_t kE3Refused663 = 663;
constexpr int32_t kE3UnreadableType = 32000;

// The record of E3_API::RegisterFileType.
struct E3_REGISTRATION {
    int32_t size = sizeof(E3_REGISTRATION);
    int32_t flags = 0;
    const char* extension = nullptr;
    const char* description = nullptr;
    int32_t group = 0;
    // 0: the framework gives the next free identifier.
    int32_t typeId = 0;
    E3_READER reader = nullptr;
    intptr_t readerData = 0;
};

class e3_interface {
public:
    virtual void Release() noexcept {}
    virtual int32_t CanRelease() noexcept { return 1; }

protected:
    ~e3_interface() = default;
};

// A memory pool: allocations live until Reset or Release.
class e3_MEM : public e3_interface {
public:
    virtual void* Alloc(int32_t size) noexcept = 0;
    virtual void* AllocZeroed(int32_t size) noexcept = 0;
    virtual char* DuplicateText(const char* text) noexcept = 0;
    virtual void Reset() noexcept = 0;

protected:
    ~e3_MEM() = default;
};

// Point dictionaries: equal points share one index.
class e3_ARRAY3D : public e3_interface {
public:
    virtual POINTENTRY3D* GetFirst() noexcept = 0;
    virtual POINTENTRY3D* AddPoint(const VECTOR3D* point, int32_t* index) noexcept = 0;
    virtual int32_t GetCount() noexcept = 0;
    // count x 3 floats.
    virtual void CopyPoints(float* buffer) noexcept = 0;
    virtual int32_t SetSearch(int32_t flag) noexcept = 0;

protected:
    ~e3_ARRAY3D() = default;
};

class e3_ARRAY2D : public e3_interface {
public:
    virtual POINTENTRY2D* GetFirst() noexcept = 0;
    virtual POINTENTRY2D* AddPoint(const VECTOR2D* point, int32_t* index) noexcept = 0;
    virtual int32_t GetCount() noexcept = 0;
    // count x 2 floats.
    virtual void CopyPoints(float* buffer) noexcept = 0;
    // Refused (0) once the dictionary holds a point.
    virtual int32_t SetSearch(int32_t flag) noexcept = 0;

protected:
    ~e3_ARRAY2D() = default;
};

// A collection of pointers.
class e3_COLLECTION : public e3_interface {
public:
    virtual int32_t GetCount() noexcept = 0;
    virtual void* At(int32_t index) noexcept = 0;
    virtual void AtRemove(int32_t index) noexcept = 0;
    virtual void AtInsert(int32_t index, void* item) noexcept = 0;
    virtual void AtPut(int32_t index, void* item) noexcept = 0;
    virtual void Remove(void* item) noexcept = 0;
    virtual void RemoveAll() noexcept = 0;
    virtual int32_t IndexOf(void* item) noexcept = 0;
    virtual int32_t Insert(void* item) noexcept = 0;
    virtual void Exchange(int32_t i, int32_t j) noexcept = 0;
    virtual int32_t IsValidIndex(int32_t index) noexcept = 0;
    virtual void* FindByKey(int32_t key) noexcept = 0;
    virtual void* FindByName(const char* name) noexcept = 0;
    virtual void** GetItems() noexcept = 0;

protected:
    ~e3_COLLECTION() = default;
};

// Values by key: integers (type 0), floats (1), triples (2) and data blocks (3).
class e3_PARAM : public e3_interface {
public:
    virtual int32_t SetData(int32_t key, int32_t size, const void* data) noexcept = 0;
    virtual int32_t SetTriple(int32_t key, int32_t a, int32_t b, int32_t c) noexcept = 0;
    virtual int32_t SetFloat(int32_t key, float value) noexcept = 0;
    virtual int32_t SetInt(int32_t key, int32_t value) noexcept = 0;
    virtual int32_t GetData(int32_t key, int32_t size, void* buffer) noexcept = 0;
    virtual int32_t GetTriple(int32_t key, int32_t out[3]) noexcept = 0;
    virtual int32_t GetFloat(int32_t key, float* out, float fallback) noexcept = 0;
    virtual int32_t GetInt(int32_t key, int32_t* out, int32_t fallback) noexcept = 0;
    virtual void Clear() noexcept = 0;

protected:
    ~e3_PARAM() = default;
};

// A byte stream.
class e3_STREAM : public e3_interface {
public:
    virtual int32_t IsOwner() noexcept = 0;
    virtual int64_t Seek(int64_t offset, int32_t origin) noexcept = 0;
    virtual int64_t Tell() noexcept = 0;
    virtual int64_t Size() noexcept = 0;
    virtual int32_t GetError() noexcept = 0;
    virtual int32_t Read(void* buffer, int32_t count) noexcept = 0;
    virtual int32_t Write(const void* data, int32_t count) noexcept = 0;
    virtual int32_t ReadLine(char* buffer, int32_t size) noexcept = 0;
    virtual int32_t WriteLine(const char* text) noexcept = 0;
    // At most length - 1 characters, always ended; 0 and an empty text when the stream has no name.
    virtual int32_t GetName(char* buffer, int32_t length) noexcept = 0;
    virtual void WriteWord(uint16_t value) noexcept = 0;
    virtual uint16_t ReadWord() noexcept = 0;
    virtual void WriteDword(uint32_t value) noexcept = 0;
    virtual uint32_t ReadDword() noexcept = 0;
    // Puts a read-ahead window (at most 4096 bytes) in front of the stream, once.
    virtual int32_t Buffer(int32_t size) noexcept = 0;
    virtual void Close() noexcept = 0;
    // A negative length copies from start to the end.
    virtual int64_t CopyTo(e3_STREAM* target, int64_t start, int64_t length) noexcept = 0;

protected:
    ~e3_STREAM() = default;
};

// The framework's service object handed to plug-ins with command 1.
class e3_API {
public:
    virtual int32_t GetVersion() noexcept = 0;                                        // 0
    virtual int32_t RegisterFileType(const E3_REGISTRATION* record) noexcept = 0;     // 1
    virtual e3_MEM* CreateMemory(int32_t size) noexcept = 0;                          // 2
    virtual e3_ARRAY2D* CreateArray2D() noexcept = 0;                                 // 3
    virtual e3_ARRAY3D* CreateArray3D() noexcept = 0;                                 // 4
    virtual e3_PARAM* CreateParam() noexcept = 0;                                     // 5
    virtual int32_t Reserved6(const char* text, intptr_t a, intptr_t b) noexcept = 0; // 6
    virtual int32_t ComputePlaneNormal(const VECTOR3D* a, const VECTOR3D* b, const VECTOR3D* c, float* outA,
                                       float* outB, float* outC) noexcept = 0; // 7
    virtual void ComputePlane(const VECTOR3D* a, const VECTOR3D* b, const VECTOR3D* c, float* outA,
                              float* outB, float* outC, float* outD) noexcept = 0; // 8
    virtual int32_t Reserved9(intptr_t a, intptr_t b, intptr_t c) noexcept = 0;    // 9
    virtual e3_COLLECTION* CreateCollection() noexcept = 0;                        // 10
    virtual int32_t ClearText(char* buffer, int32_t length) noexcept = 0;          // 11
    virtual int32_t Reserved12() noexcept = 0;                                     // 12
    virtual int32_t Reserved13() noexcept = 0;                                     // 13
    virtual int32_t GetTypeIdByExtension(const char* extension) noexcept = 0;      // 14
    virtual void MatrixLookAt(MATRIX3D* m, const VECTOR3D* position, const VECTOR3D* target,
                              const VECTOR3D* up) noexcept = 0;                                        // 15
    virtual void MatrixFromDirection(MATRIX3D* m, const VECTOR3D* direction, float roll) noexcept = 0; // 16
    virtual void MatrixIdentity(MATRIX3D* m) noexcept = 0;                                             // 17
    virtual void MatrixFromFloats(MATRIX3D* m, const float* values, int32_t count) noexcept = 0;       // 18
    virtual void MatrixFromDoubles(MATRIX3D* m, const double* values, int32_t count) noexcept = 0;     // 19
    virtual void MatrixMultiply(const MATRIX3D* a, const MATRIX3D* b, MATRIX3D* out) noexcept = 0;     // 20
    virtual void TransformPoints(const MATRIX3D* m, const VECTOR3D* in, VECTOR3D* out,
                                 int32_t count) noexcept = 0; // 21
    virtual void TransformVectors(const MATRIX3D* m, const VECTOR3D* in, VECTOR3D* out,
                                  int32_t count) noexcept = 0;                                  // 22
    virtual void MatrixInvert(MATRIX3D* m) noexcept = 0;                                        // 23
    virtual void MatrixSetTranslation(MATRIX3D* m, const VECTOR3D* v) noexcept = 0;             // 24
    virtual void MatrixTranslate(MATRIX3D* m, const VECTOR3D* v) noexcept = 0;                  // 25
    virtual void MatrixScale(MATRIX3D* m, const VECTOR3D* v) noexcept = 0;                      // 26
    virtual void MatrixRotateXYZ(MATRIX3D* m, const VECTOR3D* angles) noexcept = 0;             // 27
    virtual void MatrixRotateByKey(MATRIX3D* m, const AXISROTATION3D* rotation) noexcept = 0;   // 28
    virtual void MatrixRotateAxisAngle(MATRIX3D* m, const AXISANGLE3D* axisAngle) noexcept = 0; // 29
    virtual void MatrixFromQuaternion(MATRIX3D* m, const QUAT3D* q) noexcept = 0;               // 30
    virtual int32_t DecomposeMatrix(const MATRIX3D* m, VECTOR3D* translation, VECTOR3D* angles,
                                    VECTOR3D* scale, VECTOR3D* shear, float* perspective) noexcept = 0; // 31
    virtual int32_t DecomposeAffine(const MATRIX3D* m, AFFINEPARTSF* parts) noexcept = 0;               // 32
    virtual int32_t InvertAffineParts(const AFFINEPARTSF* parts, AFFINEPARTSF* out) noexcept = 0;       // 33
    virtual void MatrixPostMultiply(MATRIX3D* m, const MATRIX3D* other) noexcept = 0;                   // 34
    virtual int32_t MatrixIsIdentity(const MATRIX3D* m, double tolerance) noexcept = 0;                 // 35
    virtual int32_t MatrixEquals(const MATRIX3D* a, const MATRIX3D* b, double tolerance) noexcept = 0;  // 36
    virtual void MatrixRotationX(MATRIX3D* m, float angle) noexcept = 0;                                // 37
    virtual void MatrixRotationY(MATRIX3D* m, float angle) noexcept = 0;                                // 38
    virtual void MatrixRotationZ(MATRIX3D* m, float angle) noexcept = 0;                                // 39
    virtual void AxisAngleToMatrix(MATRIX3D* out, const AXISANGLE3D* axisAngle) noexcept = 0;           // 40
    // out := a x inverse(b)
    virtual void MatrixMultiplyInverse(const MATRIX3D* a, MATRIX3D* out,
                                       const MATRIX3D* b) noexcept = 0; // 41
    // out := inverse(b) x a
    virtual void MatrixInverseMultiply(const MATRIX3D* a, const MATRIX3D* b,
                                       MATRIX3D* out) noexcept = 0;                              // 42
    virtual void Reserved43(intptr_t a, intptr_t b, intptr_t c) noexcept = 0;                    // 43
    virtual void GetMatrixRotationAngles(const MATRIX3D* m, VECTOR3D* angles) noexcept = 0;      // 44
    virtual void GetMatrixRotation(const MATRIX3D* m, QUAT3D* q) noexcept = 0;                   // 45
    virtual void Reserved46(intptr_t a, intptr_t b) noexcept = 0;                                // 46
    virtual void QuaternionInvert(QUAT3D* q) noexcept = 0;                                       // 47
    virtual void QuaternionMultiply(QUAT3D* out, const QUAT3D* a, const QUAT3D* b) noexcept = 0; // 48
    virtual int32_t Reserved49(intptr_t a, intptr_t b) noexcept = 0;                             // 49
    virtual void QuaternionToAxisAngle(AXISANGLE3D* out, const QUAT3D* q) noexcept = 0;          // 50
    virtual void MatrixToAxisAngle(AXISANGLE3D* out, const MATRIX3D* m) noexcept = 0;            // 51
    virtual void EulerToAxisAngle(AXISANGLE3D* out, const VECTOR3D* angles) noexcept = 0;        // 52
    virtual void EulerToQuaternion(QUAT3D* out, const VECTOR3D* angles) noexcept = 0;            // 53
    virtual void AxisAngleToQuaternion(QUAT3D* out, const AXISANGLE3D* axisAngle) noexcept = 0;  // 54
    virtual void MatrixToQuaternion(QUAT3D* out, const MATRIX3D* m) noexcept = 0;                // 55
    virtual void QuaternionSlerp(QUAT3D* out, const QUAT3D* a, const QUAT3D* b, float t,
                                 int32_t spins) noexcept = 0;                     // 56
    virtual void ClampVector(VECTOR3D* v, float lo, float hi) noexcept = 0;       // 57
    virtual void VectorNormalize(VECTOR3D* v) noexcept = 0;                       // 58
    virtual double VectorLength(const VECTOR3D* v) noexcept = 0;                  // 59
    virtual void GetMatrixScale(const MATRIX3D* m, VECTOR3D* scale) noexcept = 0; // 60
    // which 0: the service object's path; 1: the framework-wide path. At most length - 1 characters.
    virtual int32_t GetPath(int32_t which, char* buffer, int32_t length) noexcept = 0;           // 61
    virtual int32_t GetDirectoryPart(const char* path, char* buffer, int32_t size) noexcept = 0; // 62
    virtual void AppendBackslash(char* path, int32_t size) noexcept = 0;                         // 63
    // The text of a message of table 0, or null.
    virtual const char* GetMessageText(int32_t table, int32_t number) noexcept = 0; // 64
    virtual int32_t AddCallback(E3_ENTRY entry) noexcept = 0;                       // 65
    virtual int32_t RemoveCallback(E3_ENTRY entry) noexcept = 0;                    // 66
    virtual void QuaternionNormalize(QUAT3D* q) noexcept = 0;                       // 67
    virtual void OrthonormalizeMatrix(MATRIX3D* m) noexcept = 0;                    // 68
    virtual void Reserved69(intptr_t a) noexcept = 0;                               // 69
    virtual void Reserved70(intptr_t a) noexcept = 0;                               // 70

protected:
    ~e3_API() = default;
};

// Node kinds.
constexpr int16_t kE3Object = 1;
constexpr int16_t kE3Material = 2;
constexpr int16_t kE3Light = 3;
constexpr int16_t kE3Camera = 4;
constexpr int16_t kE3Dummy = 5;

// Notices sent to every plug-in and callback about nodes.
constexpr int32_t kE3NoticeNameChanged = 256;
constexpr int32_t kE3NoticeRemoved = 257;
constexpr int32_t kE3NoticeCreated = 258;
constexpr int32_t kE3NoticeLoadFinished = 9;
constexpr int32_t kE3NoticeSceneDeleted = 10;
constexpr int32_t kE3NoticePostProcess = 14;

// A text property read into a caller's buffer: the copy ends within capacity bytes.
struct E3_TEXTBUFFER {
    char* buffer;
    int32_t capacity;
};

// Scene property 30: a text of what a reader left aside (kinds and counts of entities it did not
// convert); GetProperty answers its length.
constexpr int32_t kImportNotesProperty = 30;

// A named node with coded properties. Values of SetProperty are numbers or pointers; GetProperty
// writes through out.
class e3_GENERIC : public e3_interface {
public:
    virtual ~e3_GENERIC() = default;                                           // 2
    virtual int32_t SetName(const char* text) noexcept = 0;                    // 3
    virtual const char* GetName() noexcept = 0;                                // 4
    virtual int32_t SetProperty(int32_t code, intptr_t value) noexcept = 0;    // 5
    virtual int32_t GetProperty(int32_t code, void* out) noexcept = 0;         // 6
    virtual void Update(int32_t flags) noexcept = 0;                           // 7
    virtual int32_t GetDisplayName(char* buffer, int32_t length) noexcept = 0; // 8
    virtual e3_GENERIC* Clone() noexcept = 0;                                  // 9
};

// A node with a parent and a transform. Boxes are minimum then maximum.
class e3_NODE : public e3_GENERIC {
public:
    virtual int32_t SetMatrix(const double values[16]) noexcept = 0;                                    // 10
    virtual int32_t GetMatrix(double values[16]) noexcept = 0;                                          // 11
    virtual void TransformPoints(const VECTOR3D* in, VECTOR3D* out, int32_t count) noexcept = 0;        // 12
    virtual int32_t ApplyMatrix(const MATRIX3D* m) noexcept = 0;                                        // 13
    virtual int32_t GetBounds(BOX3D* box, int32_t withChildren) noexcept = 0;                           // 14
    virtual int32_t GetBoundsInOwnFrame(BOX3D* box, int32_t withChildren) noexcept = 0;                 // 15
    virtual int32_t GetBoundsInFrame(BOX3D* box, const MATRIX3D* m, int32_t withChildren) noexcept = 0; // 16
};

class e3_COLLECTION;

// Object property codes (get only) that give a plug-in the object's arrays after SetVertexCount and
// SetTexVertexCount: out receives a VECTOR3D* or a VECTOR2D*; the answer is the array's count.
constexpr int32_t kObjectVertexArray = 303;
constexpr int32_t kObjectTexVertexArray = 304;

// A mesh object: vertices, texture vertices, triangles and polygons or line items.
class e3_OBJECT : public e3_NODE {
public:
    virtual int32_t SetVertexCount(uint32_t n, int32_t keep) noexcept = 0;                    // 17
    virtual int32_t SetTexVertexCount(uint32_t n, int32_t keep) noexcept = 0;                 // 18
    virtual int32_t SetFaceCount(uint32_t n, int32_t keep) noexcept = 0;                      // 19
    virtual int32_t SetPolygonCount(uint32_t n, int32_t keep) noexcept = 0;                   // 20
    virtual FACEDATA3D* GetFace(uint32_t i) noexcept = 0;                                     // 21
    virtual POLYDATA3D* GetPolygon(uint32_t i) noexcept = 0;                                  // 22
    virtual void* Allocate(int32_t bytes) noexcept = 0;                                       // 23
    virtual void FlipAll() noexcept = 0;                                                      // 24
    virtual int32_t ComputeBounds() noexcept = 0;                                             // 25
    virtual int32_t WeldVertices(float tx, float ty, float tz) noexcept = 0;                  // 26
    virtual void MakeDoubleSided() noexcept = 0;                                              // 27
    virtual void FlipFace(uint32_t i) noexcept = 0;                                           // 28
    virtual void FlipPolygon(uint32_t i) noexcept = 0;                                        // 29
    virtual int32_t DropUnreferencedVertices() noexcept = 0;                                  // 30
    virtual int32_t DropUnreferencedTexVertices() noexcept = 0;                               // 31
    virtual int32_t GetFaceNormal(uint32_t i, int32_t corner, VECTOR3D* out) noexcept = 0;    // 32
    virtual int32_t GetPolygonNormal(uint32_t i, int32_t corner, VECTOR3D* out) noexcept = 0; // 33
    virtual int32_t Prepare(int32_t mode) noexcept = 0;                                       // 34
    virtual int32_t GetFaceColor(uint32_t i, int32_t corner, VECTOR3D* out) noexcept = 0;     // 35
    virtual int32_t GetPolygonColor(uint32_t i, int32_t corner, VECTOR3D* out) noexcept = 0;  // 36
    virtual int32_t GetFaceShade(uint32_t i, int32_t corner, VECTOR3D* out) noexcept = 0;     // 37
    virtual int32_t GetPolygonShade(uint32_t i, int32_t corner, VECTOR3D* out) noexcept = 0;  // 38
    virtual void UseVertexIndicesAsTexIndices() noexcept = 0;                                 // 39
    virtual int32_t BuildTexVertices(const MATRIX3D* m) noexcept = 0;                         // 40
    virtual void Notify(int32_t changed) noexcept = 0;                                        // 41
    // Filter 0x1 faces and filled polygons, 0x2 line items; null when none.
    virtual e3_COLLECTION* GetMaterials(int32_t filter) noexcept = 0; // 42
};

class e3_MATERIAL : public e3_GENERIC {
public:
    virtual int32_t ProjectTexCoords(const VECTOR3D* points, int32_t count, VECTOR2D* out) noexcept = 0; // 10
    virtual void MapTexCoords(const VECTOR2D* in, VECTOR2D* out, const int32_t* indices, int32_t count,
                              int32_t map) noexcept = 0;                                   // 11
    virtual void MapTexCoord(const VECTOR2D* uv, VECTOR2D* out, int32_t map) noexcept = 0; // 12
};

class e3_LIGHT : public e3_NODE {};
class e3_DUMMY : public e3_NODE {};

// A camera. world non-zero: points in world coordinates, else in the camera node's own frame. The up
// point is a point, not a direction.
class e3_CAMERA : public e3_NODE {
public:
    virtual int32_t SetPosition(const VECTOR3D* point, int32_t world) noexcept = 0; // 17
    virtual int32_t GetPosition(VECTOR3D* out, int32_t world) noexcept = 0;         // 18
    virtual int32_t SetTarget(const VECTOR3D* point, int32_t world) noexcept = 0;   // 19
    virtual int32_t GetTarget(VECTOR3D* out, int32_t world) noexcept = 0;           // 20
    virtual int32_t SetUpPoint(const VECTOR3D* point, int32_t world) noexcept = 0;  // 21
    virtual int32_t GetUpPoint(VECTOR3D* out, int32_t world) noexcept = 0;          // 22
    virtual int32_t SetUserScale(float value) noexcept = 0;                         // 23
    virtual float GetUserScale() noexcept = 0;                                      // 24
    virtual int32_t SetFieldOfView(float radians) noexcept = 0;                     // 25
    virtual float GetFieldOfView() noexcept = 0;                                    // 26
    virtual int32_t SetFitMode(int32_t mode) noexcept = 0;                          // 27
    virtual int32_t GetFitMode() noexcept = 0;                                      // 28
    virtual int32_t SetClipRange(float nearClip, float farClip) noexcept = 0;       // 29
    virtual int32_t GetClipRange(float* nearClip, float* farClip) noexcept = 0;     // 30
    virtual int32_t GetViewMatrix(MATRIX3D* out) noexcept = 0;                      // 31
    virtual int32_t MakeCurrent() noexcept = 0;                                     // 32
    virtual int32_t IsViewCamera() noexcept = 0;                                    // 33
};

// Animation keys. Every key starts with its time and seven words the framework never reads.
class e3_KEY {
public:
    virtual void Reserved0(intptr_t) noexcept {} // 0
    virtual ~e3_KEY() = default;

    float time = 0.0f;
    uint32_t words[7] = {};
};

class e3_POSITIONKEY : public e3_KEY {
public:
    virtual int32_t SetValue(const VECTOR3D* value) noexcept = 0; // 1
    virtual int32_t GetValue(VECTOR3D* out) noexcept = 0;         // 2
};

// Per-axis factors.
class e3_SCALEKEY : public e3_KEY {
public:
    virtual int32_t SetValue(const VECTOR3D* value) noexcept = 0; // 1
    virtual int32_t GetValue(VECTOR3D* out) noexcept = 0;         // 2
};

// Rotation modes: 0 axis-angle, 1 quaternion, 2 Euler angles. An Euler order holds three 2-bit axis
// codes from the lowest bits (0 X, 1 Y, 2 Z, 3 none); 36 is X, then Y, then Z.
class e3_ROTATIONKEY : public e3_KEY {
public:
    virtual int32_t SetAxisAngle(float x, float y, float z, float angle) noexcept = 0;   // 1
    virtual int32_t GetAxisAngle(AXISANGLE3D* out) noexcept = 0;                         // 2
    virtual int32_t SetQuaternion(const QUAT3D* q) noexcept = 0;                         // 3
    virtual int32_t GetQuaternion(QUAT3D* out) noexcept = 0;                             // 4
    virtual int32_t SetEuler(const VECTOR3D* angles) noexcept = 0;                       // 5
    virtual int32_t SetEulerOrdered(const VECTOR3D* angles, int32_t order) noexcept = 0; // 6
    // Fills the outputs only for an Euler key; answers 0.
    virtual int32_t GetEuler(VECTOR3D* angles, int32_t* order) noexcept = 0; // 7
    virtual int32_t GetRotationMode() noexcept = 0;                          // 8
};

class e3_MORPHKEY : public e3_KEY {
public:
    // With copy, the object's vertices are copied (0 when it has none); without, they are read when
    // the key is evaluated.
    virtual int32_t SetFromObject(e3_OBJECT* object, int32_t copy) noexcept = 0;       // 1
    virtual e3_OBJECT* GetSourceObject() noexcept = 0;                                 // 2
    virtual int32_t SetVertices(const VECTOR3D* vertices, int32_t count) noexcept = 0; // 3
};

// Kinds: 0 vector, 1 integer, 2 float (the first vector component).
class e3_PARAMKEY : public e3_KEY {
public:
    virtual int32_t SetVector(const VECTOR3D* value) noexcept = 0; // 1
    virtual int32_t GetVector(VECTOR3D* out) noexcept = 0;         // 2
    virtual int32_t SetInteger(int32_t value) noexcept = 0;        // 3
    virtual int32_t GetInteger() noexcept = 0;                     // 4
    virtual int32_t SetFloat(float value) noexcept = 0;            // 5
    virtual float GetFloat() noexcept = 0;                         // 6
};

// The animation of one node. Track types: 1 position, 2 rotation, 3 scale, 4 morph.
class e3_KEYNODE : public e3_interface {
public:
    virtual int32_t SetPivot(const VECTOR3D* pivot) noexcept = 0;    // 2
    virtual int32_t GetPivot(VECTOR3D* out) noexcept = 0;            // 3
    virtual int32_t SetStaticMatrix(const MATRIX3D* m) noexcept = 0; // 4
    // The identity when none is set; answers whether one is.
    virtual int32_t GetStaticMatrix(MATRIX3D* out) noexcept = 0;                               // 5
    virtual e3_ROTATIONKEY* GetRotationKey(float time) noexcept = 0;                           // 6
    virtual e3_POSITIONKEY* GetPositionKey(float time) noexcept = 0;                           // 7
    virtual e3_SCALEKEY* GetScaleKey(float time) noexcept = 0;                                 // 8
    virtual e3_MORPHKEY* GetMorphKey(float time) noexcept = 0;                                 // 9
    virtual int32_t GetKeyCount(int32_t type) noexcept = 0;                                    // 10
    virtual e3_KEY* GetKeyAt(int32_t type, int32_t index) noexcept = 0;                        // 11
    virtual int32_t DeleteKeyAt(int32_t type, int32_t index) noexcept = 0;                     // 12
    virtual int32_t Touch(intptr_t value) noexcept = 0;                                        // 13
    virtual e3_NODE* GetObject() noexcept = 0;                                                 // 14
    virtual int32_t Reserved15() noexcept = 0;                                                 // 15
    virtual int32_t SetTrackFlags(int32_t type, uint32_t flags) noexcept = 0;                  // 16
    virtual uint32_t GetTrackFlags(int32_t type) noexcept = 0;                                 // 17
    virtual int32_t IsAnimated() noexcept = 0;                                                 // 18
    virtual e3_KEYNODE* GetParentNode() noexcept = 0;                                          // 19
    virtual int32_t Evaluate(float time, MATRIX3D* result, MATRIX3D* propagated) noexcept = 0; // 20
    // Null or the identity removes it.
    virtual int32_t SetExtraMatrix(const MATRIX3D* m) noexcept = 0; // 21
    virtual int32_t GetExtraMatrix(MATRIX3D* out) noexcept = 0;     // 22
    virtual int32_t SetClientFlags(uint32_t flags) noexcept = 0;    // 23
    virtual uint32_t GetClientFlags() noexcept = 0;                 // 24

protected:
    ~e3_KEYNODE() = default;
};

// The animation of one node property.
class e3_PARAMNODE : public e3_interface {
public:
    virtual e3_GENERIC* GetTarget() noexcept = 0;               // 2
    virtual int32_t GetPropertyCode() noexcept = 0;             // 3
    virtual e3_PARAMKEY* GetKey(float time) noexcept = 0;       // 4
    virtual int32_t GetKeyCount() noexcept = 0;                 // 5
    virtual e3_PARAMKEY* GetKeyAt(int32_t index) noexcept = 0;  // 6
    virtual int32_t DeleteKeyAt(int32_t index) noexcept = 0;    // 7
    virtual int32_t SetTrackFlags(uint32_t flags) noexcept = 0; // 8
    virtual uint32_t GetTrackFlags() noexcept = 0;              // 9
    virtual int32_t SetTolerance(float tolerance) noexcept = 0; // 10
    virtual float GetTolerance() noexcept = 0;                  // 11

protected:
    ~e3_PARAMNODE() = default;
};

// The scene's animation controller. Evaluate answers change bits: 1 object moved, 2 light changed,
// 4 camera changed, 8 the current camera or a morph, 16 a material property.
class e3_KEYFRAME : public e3_interface {
public:
    virtual e3_KEYNODE* GetNode(e3_NODE* object) noexcept = 0; // 2
    virtual e3_KEYNODE* GetNodeAt(int32_t index) noexcept = 0; // 3
    virtual int32_t GetNodeCount() noexcept = 0;               // 4
    virtual float GetTime() noexcept = 0;                      // 5
    virtual int32_t Evaluate(float time) noexcept = 0;         // 6
    virtual int32_t SetLength(float length) noexcept = 0;      // 7
    virtual int32_t RestoreBaseMatrices() noexcept = 0;        // 8
    // Flags 1 nodes for the children of animated objects, 2 the time range from the keys, 4 keys at 0
    // from the static matrix for the tracks a partly animated node lacks.
    virtual int32_t Prepare(int32_t flags) noexcept = 0;                               // 9
    virtual float GetLength() noexcept = 0;                                            // 10
    virtual int32_t IsMovedUnanimated() noexcept = 0;                                  // 11
    virtual e3_KEYNODE* FindNode(e3_NODE* object) noexcept = 0;                        // 12
    virtual int32_t IsObjectAnimated(e3_NODE* object) noexcept = 0;                    // 13
    virtual int32_t GetTimeRange(float* first, float* last) noexcept = 0;              // 14
    virtual int32_t SetFramesPerSecond(float rate) noexcept = 0;                       // 15
    virtual float GetFramesPerSecond() noexcept = 0;                                   // 16
    virtual e3_PARAMNODE* GetParamNode(e3_GENERIC* target, int32_t code) noexcept = 0; // 17
    virtual e3_PARAMNODE* GetParamNodeAt(int32_t index) noexcept = 0;                  // 18
    virtual int32_t GetParamNodeCount() noexcept = 0;                                  // 19
    virtual int32_t SetStartTime(float time) noexcept = 0;                             // 20
    virtual float GetStartTime() noexcept = 0;                                         // 21

protected:
    ~e3_KEYFRAME() = default;
};

// A node enumeration callback: 0 ends the walk.
using E3_NODECALLBACK = int32_t (*)(e3_NODE* node, void* user);

// The request of the scene's PickObject: a screen point in pixels and flags in, the hit out.
struct PICKREQUEST3D {
    float x = 0.0f;
    float y = 0.0f;
    // 0x1 test the objects; 0x100 also answer the depth and the world point of the hit.
    uint32_t flags = 0x1;
    // The face or polygon hit; -1 when none (also for a hit on an object's box).
    int32_t face = -1;
    int32_t polygon = -1;
    e3_NODE* node = nullptr;
    // In the form ScreenToWorld takes.
    float depth = 0.0f;
    VECTOR3D point;
};

// The options of the scene's ZoomExtents.
struct ZOOMEXTENTS3D {
    // 0x1 visible nodes, 0x2 hidden nodes, 0x4 also the positions of non-directional lights, cameras and
    // dummies, 0x8 turn by the scene's view angles, 0x10 all the parent's descendants, 0x20 keep the
    // box as the scene's bounds, 0x40 leave the view camera alone, bits 8-10 a view direction 1-6 (0 and
    // 7 keep the camera's previous direction).
    uint32_t flags = 0x1;
    // With it only the parent and its children count.
    e3_NODE* parent = nullptr;
};

// The scene a plug-in fills.
class e3_SCENE {
public:
    virtual e3_OBJECT* CreateObject() noexcept = 0;                                               // 0
    virtual e3_MATERIAL* CreateMaterial() noexcept = 0;                                           // 1
    virtual e3_LIGHT* CreateLight() noexcept = 0;                                                 // 2
    virtual e3_CAMERA* CreateCamera() noexcept = 0;                                               // 3
    virtual e3_DUMMY* CreateDummy() noexcept = 0;                                                 // 4
    virtual e3_CAMERA* GetCurrentCamera() noexcept = 0;                                           // 5
    virtual void* Allocate(int32_t bytes) noexcept = 0;                                           // 6
    virtual int32_t SetProperty(int32_t code, intptr_t value) noexcept = 0;                       // 7
    virtual int32_t GetProperty(int32_t code, void* out) noexcept = 0;                            // 8
    virtual int32_t Reserved9() noexcept = 0;                                                     // 9
    virtual int32_t DropUnreferencedMaterials() noexcept = 0;                                     // 10
    virtual int32_t MergeDuplicateMaterials() noexcept = 0;                                       // 11
    virtual int32_t AddImageFile(const char* name, const char* path, int32_t value) noexcept = 0; // 12
    virtual int32_t GetBounds(BOX3D* box, int32_t includeHidden) noexcept = 0;                    // 13
    virtual int32_t FitMatrix(MATRIX3D* m, float size, int32_t flags) noexcept = 0;               // 14
    virtual e3_COLLECTION* GetUsedMaterials() noexcept = 0;                                       // 15
    virtual void* GetKeyFrame(int32_t create) noexcept = 0;                                       // 16
    // The node hit (as a pointer), or 0; the request gets the details.
    virtual intptr_t PickObject(PICKREQUEST3D* request) noexcept = 0;                          // 17
    virtual intptr_t ImportFile(const char* path, int32_t flags, int32_t typeId) noexcept = 0; // 18
    virtual int32_t EnumerateNodes(e3_NODE* parent, int32_t filter, E3_NODECALLBACK callback,
                                   void* user) noexcept = 0;                       // 19
    virtual int32_t SetSelectedNode(e3_NODE* node) noexcept = 0;                   // 20
    virtual e3_NODE* GetSelectedNode() noexcept = 0;                               // 21
    virtual int32_t SetPaletteColor(int32_t index, COLORREF3D color) noexcept = 0; // 22
    virtual int32_t GetPaletteColor(int32_t index) noexcept = 0;                   // 23
    virtual int32_t Reserved24() noexcept = 0;                                     // 24
    // Moves the current camera: 3 roll, 4 dolly, 7 turn, 9 zoom, 10 pan, 12 orbit, 13 turn about the
    // view plane's axis; 1, 2, 5, 6 and 8 change nothing; others answer 0.
    virtual int32_t NavigateCamera(int32_t operation, float a, float b) noexcept = 0; // 25
    // Null options reset the current camera.
    virtual int32_t ZoomExtents(const ZOOMEXTENTS3D* options) noexcept = 0; // 26
    // World points in, screen points out (x, y in pixels and the depth), clipped to the view; 0 when
    // nothing is visible.
    virtual int32_t ProjectSegment(VECTOR3D* a, VECTOR3D* b) noexcept = 0; // 27
    // The same for a closed polygon, in place: points has room for count + 5 points; answers the
    // corners of the visible part, 0 when nothing is visible.
    virtual int32_t ProjectPolygon(VECTOR3D* points, int32_t count) noexcept = 0; // 28
    virtual int32_t FinishLoad() noexcept = 0;                                    // 29
    // A screen point (pixels, depth) back to the world.
    virtual int32_t ScreenToWorld(const VECTOR3D* point, VECTOR3D* out) noexcept = 0; // 30
    // The world-to-view matrix in which the view clips and projects (a scene without a current camera
    // gets one that frames it); null when no camera can be made.
    virtual const MATRIX3D* GetViewTransform() noexcept = 0; // 31
    virtual void Lock() noexcept = 0;                        // 32
    virtual void Unlock() noexcept = 0;                      // 33

protected:
    ~e3_SCENE() = default;
};
