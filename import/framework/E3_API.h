#pragma once
// The framework's service object for plug-ins, the plug-in records and the protocol by command code:
// registration, removal, notices and identification of files.

#include "import/framework/TCollection.h"
#include "import/framework/TStream.h"
#include "import/framework/e3_interfaces.h"

#include <cstdint>

// Framework versions a plug-in may be built for.
constexpr int32_t kFrameworkVersion = 112;
constexpr int32_t kOldestPluginVersion = 103;

// One registered plug-in or callback.
struct PLUGIN3D {
    char* name = nullptr;
    char* text2 = nullptr;
    // 0 registered; 1 no entry; 2 built for a framework older than 103; 3 newer than 112; 4 and 5 it
    // answered 662 or 663 to registration.
    int32_t status = 0;
    E3_ENTRY entry = nullptr;
};

class E3_API final : public e3_API {
public:
    E3_API();
    ~E3_API();
    E3_API(const E3_API&) = delete;
    E3_API& operator=(const E3_API&) = delete;

    int32_t GetVersion() noexcept override { return kFrameworkVersion; }
    int32_t RegisterFileType(const E3_REGISTRATION* record) noexcept override;
    e3_MEM* CreateMemory(int32_t size) noexcept override;
    e3_ARRAY2D* CreateArray2D() noexcept override;
    e3_ARRAY3D* CreateArray3D() noexcept override;
    e3_PARAM* CreateParam() noexcept override;
    int32_t Reserved6(const char*, intptr_t, intptr_t) noexcept override { return 0; }
    int32_t ComputePlaneNormal(const VECTOR3D* a, const VECTOR3D* b, const VECTOR3D* c, float* outA,
                               float* outB, float* outC) noexcept override;
    void ComputePlane(const VECTOR3D* a, const VECTOR3D* b, const VECTOR3D* c, float* outA, float* outB,
                      float* outC, float* outD) noexcept override;
    int32_t Reserved9(intptr_t, intptr_t, intptr_t) noexcept override { return 0; }
    e3_COLLECTION* CreateCollection() noexcept override;
    int32_t ClearText(char* buffer, int32_t length) noexcept override;
    int32_t Reserved12() noexcept override { return 0; }
    int32_t Reserved13() noexcept override { return 0; }
    int32_t GetTypeIdByExtension(const char* extension) noexcept override;
    void MatrixLookAt(MATRIX3D* m, const VECTOR3D* position, const VECTOR3D* target,
                      const VECTOR3D* up) noexcept override;
    void MatrixFromDirection(MATRIX3D* m, const VECTOR3D* direction, float roll) noexcept override;
    void MatrixIdentity(MATRIX3D* m) noexcept override;
    void MatrixFromFloats(MATRIX3D* m, const float* values, int32_t count) noexcept override;
    void MatrixFromDoubles(MATRIX3D* m, const double* values, int32_t count) noexcept override;
    void MatrixMultiply(const MATRIX3D* a, const MATRIX3D* b, MATRIX3D* out) noexcept override;
    void TransformPoints(const MATRIX3D* m, const VECTOR3D* in, VECTOR3D* out,
                         int32_t count) noexcept override;
    void TransformVectors(const MATRIX3D* m, const VECTOR3D* in, VECTOR3D* out,
                          int32_t count) noexcept override;
    void MatrixInvert(MATRIX3D* m) noexcept override;
    void MatrixSetTranslation(MATRIX3D* m, const VECTOR3D* v) noexcept override;
    void MatrixTranslate(MATRIX3D* m, const VECTOR3D* v) noexcept override;
    void MatrixScale(MATRIX3D* m, const VECTOR3D* v) noexcept override;
    void MatrixRotateXYZ(MATRIX3D* m, const VECTOR3D* angles) noexcept override;
    void MatrixRotateByKey(MATRIX3D* m, const AXISROTATION3D* rotation) noexcept override;
    void MatrixRotateAxisAngle(MATRIX3D* m, const AXISANGLE3D* axisAngle) noexcept override;
    void MatrixFromQuaternion(MATRIX3D* m, const QUAT3D* q) noexcept override;
    int32_t DecomposeMatrix(const MATRIX3D* m, VECTOR3D* translation, VECTOR3D* angles, VECTOR3D* scale,
                            VECTOR3D* shear, float* perspective) noexcept override;
    int32_t DecomposeAffine(const MATRIX3D* m, AFFINEPARTSF* parts) noexcept override;
    int32_t InvertAffineParts(const AFFINEPARTSF* parts, AFFINEPARTSF* out) noexcept override;
    void MatrixPostMultiply(MATRIX3D* m, const MATRIX3D* other) noexcept override;
    int32_t MatrixIsIdentity(const MATRIX3D* m, double tolerance) noexcept override;
    int32_t MatrixEquals(const MATRIX3D* a, const MATRIX3D* b, double tolerance) noexcept override;
    void MatrixRotationX(MATRIX3D* m, float angle) noexcept override;
    void MatrixRotationY(MATRIX3D* m, float angle) noexcept override;
    void MatrixRotationZ(MATRIX3D* m, float angle) noexcept override;
    void AxisAngleToMatrix(MATRIX3D* out, const AXISANGLE3D* axisAngle) noexcept override;
    void MatrixMultiplyInverse(const MATRIX3D* a, MATRIX3D* out, const MATRIX3D* b) noexcept override;
    void MatrixInverseMultiply(const MATRIX3D* a, const MATRIX3D* b, MATRIX3D* out) noexcept override;
    void Reserved43(intptr_t, intptr_t, intptr_t) noexcept override {}
    void GetMatrixRotationAngles(const MATRIX3D* m, VECTOR3D* angles) noexcept override;
    void GetMatrixRotation(const MATRIX3D* m, QUAT3D* q) noexcept override;
    void Reserved46(intptr_t, intptr_t) noexcept override {}
    void QuaternionInvert(QUAT3D* q) noexcept override;
    void QuaternionMultiply(QUAT3D* out, const QUAT3D* a, const QUAT3D* b) noexcept override;
    int32_t Reserved49(intptr_t, intptr_t) noexcept override { return 0; }
    void QuaternionToAxisAngle(AXISANGLE3D* out, const QUAT3D* q) noexcept override;
    void MatrixToAxisAngle(AXISANGLE3D* out, const MATRIX3D* m) noexcept override;
    void EulerToAxisAngle(AXISANGLE3D* out, const VECTOR3D* angles) noexcept override;
    void EulerToQuaternion(QUAT3D* out, const VECTOR3D* angles) noexcept override;
    void AxisAngleToQuaternion(QUAT3D* out, const AXISANGLE3D* axisAngle) noexcept override;
    void MatrixToQuaternion(QUAT3D* out, const MATRIX3D* m) noexcept override;
    void QuaternionSlerp(QUAT3D* out, const QUAT3D* a, const QUAT3D* b, float t,
                         int32_t spins) noexcept override;
    void ClampVector(VECTOR3D* v, float lo, float hi) noexcept override;
    void VectorNormalize(VECTOR3D* v) noexcept override;
    double VectorLength(const VECTOR3D* v) noexcept override;
    void GetMatrixScale(const MATRIX3D* m, VECTOR3D* scale) noexcept override;
    int32_t GetPath(int32_t which, char* buffer, int32_t length) noexcept override;
    int32_t GetDirectoryPart(const char* path, char* buffer, int32_t size) noexcept override;
    void AppendBackslash(char* path, int32_t size) noexcept override;
    const char* GetMessageText(int32_t table, int32_t number) noexcept override;
    int32_t AddCallback(E3_ENTRY entry) noexcept override;
    int32_t RemoveCallback(E3_ENTRY entry) noexcept override;
    void QuaternionNormalize(QUAT3D* q) noexcept override;
    void OrthonormalizeMatrix(MATRIX3D* m) noexcept override;
    void Reserved69(intptr_t) noexcept override {}
    void Reserved70(intptr_t) noexcept override {}

    int32_t value = 0;
    TCollection* heapItems;
    char* path = nullptr;
};

// The service object while the framework runs, else null.
E3_API* FrameworkServices();
// The plug-in records, null before the first registration.
TCollection* PluginRecords();

// Registers a plug-in (commands 16, then 1); null when it has no entry or was refused.
PLUGIN3D* RegisterPlugIn(E3_ENTRY entry, const char* name);
// Calls every record's entry with the command in collection order; 0 when there is no collection.
int32_t BroadcastNotice(int32_t command, intptr_t argument, intptr_t value);
// Each record's identify command with the stream rewound after each; the first non-zero answer.
int32_t IdentifyByPlugins(TStream& stream, int32_t hint);
// Framework start: makes the service object and registers the built-in plug-in; answers 1 when the
// plug-in collection exists.
int32_t StartPlugins();
// Framework stop: removes every record (command 2), then deletes the service object.
void StopPlugins();

// The framework-wide path of the service object's GetPath (1).
const char* FrameworkPath();
void SetFrameworkPath(const char* path);
