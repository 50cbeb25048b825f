#pragma once
// The framework's camera node: an eye, a target and an up point in the node's frame, a view angle and
// the half-extent of the output it spans, and the placement routines that frame a scene and turn a
// camera by the scene's view angles.

#include "import/framework/TSCENE3D.h"

class CAMERA3D final : public TSPATIAL3D<e3_CAMERA> {
public:
    explicit CAMERA3D(TSCENE3D* scene);
    ~CAMERA3D() override;
    CAMERA3D(const CAMERA3D&) = delete;
    CAMERA3D& operator=(const CAMERA3D&) = delete;

    void Release() noexcept override;
    int32_t CanRelease() noexcept override;
    // 500 roll (turns the up point about the view axis), 501 view angle unclamped; others to the node.
    int32_t SetProperty(int32_t code, intptr_t value) noexcept override;
    int32_t GetProperty(int32_t code, void* out) noexcept override;
    // Flag 4 marks the inverse stale; the world eye is refreshed.
    void Update(int32_t flags) noexcept override;
    // A new camera of the scene with this camera's state.
    e3_GENERIC* Clone() noexcept override;

    int32_t SetPosition(const VECTOR3D* point, int32_t world) noexcept override;
    int32_t GetPosition(VECTOR3D* out, int32_t world) noexcept override;
    // Moves the target node along when there is one.
    int32_t SetTarget(const VECTOR3D* point, int32_t world) noexcept override;
    // The stored target: the target node is not consulted.
    int32_t GetTarget(VECTOR3D* out, int32_t world) noexcept override;
    int32_t SetUpPoint(const VECTOR3D* point, int32_t world) noexcept override;
    int32_t GetUpPoint(VECTOR3D* out, int32_t world) noexcept override;
    int32_t SetUserScale(float value) noexcept override;
    float GetUserScale() noexcept override { return userScale; }
    // Clamped to 0.01 .. pi - 0.01.
    int32_t SetFieldOfView(float radians) noexcept override;
    float GetFieldOfView() noexcept override { return fieldOfView; }
    int32_t SetFitMode(int32_t mode) noexcept override;
    int32_t GetFitMode() noexcept override { return fitMode; }
    int32_t SetClipRange(float nearValue, float farValue) noexcept override;
    int32_t GetClipRange(float* nearValue, float* farValue) noexcept override;
    // World to camera: the eye to the origin, the target (the target node's origin when there is one)
    // onto +z, the up point into the +y half-plane.
    int32_t GetViewMatrix(MATRIX3D* out) noexcept override;
    int32_t MakeCurrent() noexcept override;
    int32_t IsViewCamera() noexcept override;

    // This camera takes the other's transform, clip range, view angle, fit mode, points and node flags;
    // with a target node, the target becomes that node's world origin.
    void CopyFrom(CAMERA3D& other);

    e3_NODE* targetNode = nullptr;
    CAMERA3D* savedCopy = nullptr;
    VECTOR3D position{0, 0, 0};
    VECTOR3D target{0, 0, -1};
    VECTOR3D upPoint{0, 1, 0};
    VECTOR3D worldPosition{0, 0, 0};
    float roll = 0.0f;
    uint8_t rollKnown = 0;
    float userScale = 1.0f;
    float fieldOfView = 0.7853982f;
    int32_t fitMode = 0;
    float farClip = -1.0f;
    float nearClip = -1.0f;

private:
    void Store(VECTOR3D& field, const VECTOR3D& point, int32_t world);
    void Load(const VECTOR3D& field, VECTOR3D& out, int32_t world) const;
};

// Position (0, 0, 0), target (0, 0, -1), up point (0, 1, 0), view angle pi / 4, fit mode 0.
void ResetCamera(CAMERA3D& camera);
// Looks at the centre of the scene's bounds from the -x side at 1.9 diagonals / the framing factor,
// with +z up and a 30-degree view, then turns by the scene's view angles.
void FrameScene(TSCENE3D& scene, CAMERA3D& camera);
// Turns eye and up point about the target: by view angle 1 about +y, angle 0 about +z, then angle 2
// about +y when it is not 0.
void OrientByViewAngles(TSCENE3D& scene, CAMERA3D& camera);
// Target c, a 30-degree view, the eye distance d from c towards -x and the up point d / 5 above the
// eye, all in world coordinates.
void PlaceCamera(CAMERA3D& camera, const VECTOR3D& c, float d);

// A camera's direction: the offsets from its eye to its target and to its up point (world).
struct CAMERAFRAME3D {
    VECTOR3D toTarget;
    VECTOR3D toUp;
};
CAMERAFRAME3D GetCameraFrame(CAMERA3D& camera);
// Points the camera along the frame's offsets, keeping its eye (or with aboutTarget its target) and the
// lengths of its own offsets; a zero offset of the frame leaves that point alone.
void ApplyCameraFrame(CAMERA3D& camera, const CAMERAFRAME3D& frame, bool aboutTarget = false);

// Preset names: "cameras\$" for the last view (number -1), "cameras\def_F<number>", or with a type
// description "Cameras\Type\<description>".
void CameraPresetName(char* buffer, int32_t length, int32_t number, const char* typeDescription);
// No preset store is kept: a save keeps nothing and answers 0; a restore finds no preset, leaves the
// camera alone and answers 0.
int32_t SaveCameraPreset(CAMERA3D& camera, const char* name);
int32_t RestoreCameraPreset(CAMERA3D& camera, const char* name);

// The camera's view data (target node, points, angles, scales, fit mode, clip range; not its node
// matrix) into its backup camera, made the first time.
int32_t BackupCamera(CAMERA3D& camera);
// The backup's view data back and the backup deleted; 1 also without a backup.
int32_t RestoreCameraBackup(CAMERA3D& camera);
