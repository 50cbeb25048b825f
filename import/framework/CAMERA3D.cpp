/*
 * Keeps a camera as three points (eye, target, up point) in the node's own frame and derives the
 * roll and the view matrix from them. World coordinates enter through Store, which applies the
 * inverse node matrix, and leave through Load, which applies the matrix itself, so a camera moves
 * with its node without its points being rewritten. FrameScene resets the camera, places it beside
 * the scene's bounds and turns it by the scene's view angles. The view values can also be set
 * aside in one backup camera and brought back.
 */
#include "import/framework/CAMERA3D.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace {

// Half of this angle stays below pi / 2, so the tangent that SetupView takes of the half angle
// stays finite; the lower bound keeps that tangent above zero, as it is used as a divisor.
constexpr float kMaxFieldOfView = 3.1315928f;
constexpr float kMinFieldOfView = 0.01f;

VECTOR3D Through(const MATRIX3D& m, const VECTOR3D& p) {
    VECTOR3D out;
    ::TransformPoints(m, &p, &out, 1);
    return out;
}

// Turns the points about the line through centre along axis.
void Turn(VECTOR3D* points, int32_t count, const VECTOR3D& centre, const VECTOR3D& axis, float angle) {
    // The points are turned in place: the same array is input and output.
    AXISROTATIONMATRIX3D record;
    record.rotation.point = centre;
    record.rotation.axis = axis;
    record.rotation.angle = angle;
    AxisRotationMatrix(record);
    RotatePoints(record, points, points, count);
}

} // namespace

// A null owner makes a camera outside any scene, as BackupCamera does; Clone, MakeCurrent and
// CanRelease then answer null or 0.
CAMERA3D::CAMERA3D(TSCENE3D* owner) {
    node.nodeType = kE3Camera;
    node.scene = owner;
}

// The backup is owned by the camera. The target node is only referred to and is not deleted here.
CAMERA3D::~CAMERA3D() {
    delete savedCopy;
}

// The scene's current camera cannot be released, and neither can one that its camera list does not
// hold.
int32_t CAMERA3D::CanRelease() noexcept {
    TSCENE3D* s = node.scene;
    if (!s || s->currentCamera == this)
        return 0;
    return s->cameras->IndexOf(static_cast<e3_GENERIC*>(this)) >= 0 ? 1 : 0;
}

void CAMERA3D::Release() noexcept {
    if (!CanRelease())
        return;
    // The scene pointer is taken first, and the scene lets go of the camera before the list frees
    // it; nothing here touches the camera after Free.
    TSCENE3D* s = node.scene;
    if (s->viewCamera == this)
        s->viewCamera = nullptr;
    s->RemoveNode(this);
    s->cameras->Free(static_cast<e3_GENERIC*>(this));
}

int32_t CAMERA3D::SetProperty(int32_t code, intptr_t value) noexcept {
    // The value is a pointer to a float passed as an integer, not the number itself.
    const float* f = reinterpret_cast<const float*>(value);
    if (code == 500) {
        if (!f)
            return 0;
        VECTOR3D eye, aim;
        GetPosition(&eye, 1);
        GetTarget(&aim, 1);
        // As in GetViewMatrix, a target node's origin takes the place of the stored target, so the
        // roll turns about the axis that is really viewed.
        if (targetNode) {
            const VECTOR3D origin{0, 0, 0};
            targetNode->TransformPoints(&origin, &aim, 1);
        }
        VECTOR3D d;
        d.Subtract(aim, eye);
        float length = d.Length();
        // Written as a negation so that a length that is not a number also becomes 1. The floor
        // keeps the up point clear of the eye when eye and target almost meet.
        if (!(length >= 1.0f))
            length = 1.0f;
        // The roll is absolute: the up point restarts straight above the eye on each call and is
        // then turned. Looking along z, +z would lie on the view axis and turning would not move
        // it, so +y is used. With the eye at the origin and the target at (0, 5, 0), the start is
        // (0, 0, 5).
        VECTOR3D up = eye;
        if (d.x == 0.0f && d.y == 0.0f)
            up.y += length;
        else
            up.z += length;
        Turn(&up, 1, eye, d, *f);
        SetUpPoint(&up, 1);
        // Must follow SetUpPoint, which clears rollKnown through Store.
        roll = *f;
        rollKnown = 1;
        return 1;
    }
    if (code == 501) {
        if (!f)
            return 0;
        fieldOfView = *f;
        rollKnown = 0;
        return 1;
    }
    return TSPATIAL3D<e3_CAMERA>::SetProperty(code, value);
}

int32_t CAMERA3D::GetProperty(int32_t code, void* out) noexcept {
    auto* f = static_cast<float*>(out);
    if (code == 500) {
        if (!f)
            return 0;
        // Worked out from the view matrix on each call, so it follows any change of the points,
        // the node matrix or the target node.
        MATRIX3D view;
        GetViewMatrix(&view);
        VECTOR3D angles;
        DecomposeMatrix(view, nullptr, &angles, nullptr, nullptr, nullptr);
        roll = angles.z;
        rollKnown = 1;
        *f = roll;
        return 1;
    }
    if (code == 501) {
        if (!f)
            return 0;
        *f = fieldOfView;
        return 1;
    }
    return TSPATIAL3D<e3_CAMERA>::GetProperty(code, out);
}

// The points are stored in the node's frame, so a changed node matrix moves the eye in the world
// and the cached world position has to be worked out again.
void CAMERA3D::Update(int32_t flags) noexcept {
    if (flags & 4)
        node.transform.inverseStale = 1;
    rollKnown = 0;
    GetPosition(&worldPosition, 1);
}

// Null when the camera has no scene or the scene makes no new camera.
e3_GENERIC* CAMERA3D::Clone() noexcept {
    TSCENE3D* s = node.scene;
    CAMERA3D* copy = s ? s->CreateCameraNode(false) : nullptr;
    if (!copy)
        return nullptr;
    copy->CopyFrom(*this);
    return copy;
}

void CAMERA3D::CopyFrom(CAMERA3D& other) {
    node.transform.matrix = other.node.transform.matrix;
    node.transform.inverseMatrix = other.node.transform.inverseMatrix;
    // Makes the next GetInverse work from the matrix just copied; SetTarget below depends on that
    // when it stores a world point.
    node.transform.inverseStale = 1;
    nearClip = other.nearClip;
    farClip = other.farClip;
    fieldOfView = other.fieldOfView;
    fitMode = other.fitMode;
    position = other.position;
    target = other.target;
    upPoint = other.upPoint;
    node.flags = other.node.flags;
    // The copy does not share the target node: it gets the node's present world origin as a fixed
    // target. The matrix must be in place by then.
    if (other.targetNode) {
        const VECTOR3D origin{0, 0, 0};
        VECTOR3D at;
        other.targetNode->TransformPoints(&origin, &at, 1);
        SetTarget(&at, 1);
    }
    rollKnown = 0;
}

void CAMERA3D::Store(VECTOR3D& field, const VECTOR3D& point, int32_t world) {
    // With a node moved by (10, 0, 0) and nothing else, the world point (12, 0, 0) is stored as
    // (2, 0, 0).
    field = world ? Through(node.transform.GetInverse(), point) : point;
    rollKnown = 0;
}

void CAMERA3D::Load(const VECTOR3D& field, VECTOR3D& out, int32_t world) const {
    out = world ? Through(node.transform.matrix, field) : field;
}

int32_t CAMERA3D::SetPosition(const VECTOR3D* point, int32_t world) noexcept {
    if (!point)
        return 0;
    Store(position, *point, world);
    GetPosition(&worldPosition, 1);
    return 1;
}

int32_t CAMERA3D::GetPosition(VECTOR3D* out, int32_t world) noexcept {
    if (!out)
        return 0;
    Load(position, *out, world);
    return 1;
}

int32_t CAMERA3D::SetTarget(const VECTOR3D* point, int32_t world) noexcept {
    if (!point)
        return 0;
    Store(target, *point, world);
    // Only the translation, elements 12 to 14, is replaced, so the node keeps its rotation and
    // scale. The world place is taken from the stored target, which makes it right for both values
    // of world.
    if (targetNode) {
        double m[16];
        targetNode->GetMatrix(m);
        const VECTOR3D at = Through(node.transform.matrix, target);
        m[12] = at.x;
        m[13] = at.y;
        m[14] = at.z;
        targetNode->SetMatrix(m);
        targetNode->Update(0);
    }
    return 1;
}

int32_t CAMERA3D::GetTarget(VECTOR3D* out, int32_t world) noexcept {
    if (!out)
        return 0;
    Load(target, *out, world);
    return 1;
}

int32_t CAMERA3D::SetUpPoint(const VECTOR3D* point, int32_t world) noexcept {
    if (!point)
        return 0;
    Store(upPoint, *point, world);
    return 1;
}

int32_t CAMERA3D::GetUpPoint(VECTOR3D* out, int32_t world) noexcept {
    if (!out)
        return 0;
    Load(upPoint, *out, world);
    return 1;
}

int32_t CAMERA3D::SetUserScale(float value) noexcept {
    userScale = value;
    rollKnown = 0;
    return 1;
}

int32_t CAMERA3D::SetFieldOfView(float radians) noexcept {
    // The negated test also sends a value that is not a number to the minimum.
    if (!(radians >= kMinFieldOfView))
        radians = kMinFieldOfView;
    if (radians > kMaxFieldOfView)
        radians = kMaxFieldOfView;
    fieldOfView = radians;
    rollKnown = 0;
    return 1;
}

int32_t CAMERA3D::SetFitMode(int32_t mode) noexcept {
    fitMode = mode;
    rollKnown = 0;
    return 1;
}

int32_t CAMERA3D::SetClipRange(float nearValue, float farValue) noexcept {
    nearClip = nearValue;
    farClip = farValue;
    rollKnown = 0;
    return 1;
}

int32_t CAMERA3D::GetClipRange(float* nearValue, float* farValue) noexcept {
    if (nearValue)
        *nearValue = nearClip;
    if (farValue)
        *farValue = farClip;
    return 1;
}

int32_t CAMERA3D::GetViewMatrix(MATRIX3D* out) noexcept {
    if (!out)
        return 0;
    VECTOR3D eye, aim, up;
    GetPosition(&eye, 1);
    GetTarget(&aim, 1);
    GetUpPoint(&up, 1);
    if (targetNode) {
        const VECTOR3D origin{0, 0, 0};
        targetNode->TransformPoints(&origin, &aim, 1);
    }
    // Both directions are taken relative to the eye, so the rotation is built about the origin.
    // The matrices act on row vectors with the translation in row 3: the move that brings the eye
    // to the origin comes first, then the rotation.
    VECTOR3D zero{0, 0, 0}, d, u;
    d.Subtract(aim, eye);
    u.Subtract(up, eye);
    MATRIX3D rotation;
    LookAtRotation(zero, d, u, rotation);
    MATRIX3D move;
    MatrixIdentity(move);
    move.m[3][0] = -double(eye.x);
    move.m[3][1] = -double(eye.y);
    move.m[3][2] = -double(eye.z);
    MatrixMultiply(move, rotation, *out);
    return 1;
}

int32_t CAMERA3D::MakeCurrent() noexcept {
    if (!node.scene)
        return 0;
    // From here on CanRelease refuses this camera until another one is made current.
    node.scene->currentCamera = this;
    return 1;
}

int32_t CAMERA3D::IsViewCamera() noexcept {
    return node.scene && node.scene->viewCamera == this ? 1 : 0;
}

void ResetCamera(CAMERA3D& camera) {
    // Written straight into the fields, so these are coordinates in the node's frame; the node
    // matrix and the cached world eye are left alone.
    camera.position.Set(0, 0, 0);
    camera.target.Set(0, 0, -1);
    camera.upPoint.Set(0, 1, 0);
    camera.fieldOfView = 0.7853982f;
    camera.fitMode = 0;
    camera.rollKnown = 0;
}

void PlaceCamera(CAMERA3D& camera, const VECTOR3D& c, float d) {
    camera.SetTarget(&c, 1);
    camera.SetFieldOfView(0.5235988f);
    // With c at the origin and d = 10 the eye is (-10, 0, 0) and the up point (-10, 0, 2). A d of
    // 0 would put all three points in one place, with no direction to look in.
    const VECTOR3D eye{c.x - d, c.y, c.z};
    const VECTOR3D up{c.x - d, c.y, c.z + d / 5};
    camera.SetPosition(&eye, 1);
    camera.SetUpPoint(&up, 1);
}

void FrameScene(TSCENE3D& scene, CAMERA3D& camera) {
    ResetCamera(camera);
    const BOX3D& box = scene.savedBounds;
    VECTOR3D c{(box.minPoint.x + box.maxPoint.x) / 2, (box.minPoint.y + box.maxPoint.y) / 2,
               (box.minPoint.z + box.maxPoint.z) / 2};
    VECTOR3D diagonal;
    diagonal.Subtract(box.maxPoint, box.minPoint);
    // Missing settings count as 0 and end at the lower limit, as does a factor that is not a
    // number, so the division below is by 0.1 to 10.
    float g = scene.settings ? scene.settings->framingFactor : 0.0f;
    if (!(g >= 0.1f))
        g = 0.1f;
    if (g > 10.0f)
        g = 10.0f;
    // A diagonal of 10 puts the eye 19 away at factor 1 and 9.5 away at factor 2.
    PlaceCamera(camera, c, diagonal.Length() * 1.9f / g);
    char name[300];
    const char* type = scene.fileType ? scene.fileType->description : nullptr;
    // RestoreCameraPreset answers 0 whatever the name, so the view angles are applied each time.
    CameraPresetName(name, int32_t(sizeof name), 0, type ? type : "");
    if (!RestoreCameraPreset(camera, name))
        OrientByViewAngles(scene, camera);
}

void OrientByViewAngles(TSCENE3D& scene, CAMERA3D& camera) {
    const float* a = scene.viewAngles;
    // Eye and up point turn together about the target, which keeps the viewing distance and the up
    // offset's length. The axes are fixed world axes, so the order of the turns matters.
    VECTOR3D aim, points[2];
    camera.GetTarget(&aim, 1);
    camera.GetPosition(&points[0], 1);
    camera.GetUpPoint(&points[1], 1);
    Turn(points, 2, aim, VECTOR3D{0, 1, 0}, a[1]);
    Turn(points, 2, aim, VECTOR3D{0, 0, 1}, a[0]);
    if (a[2] != 0.0f)
        Turn(points, 2, aim, VECTOR3D{0, 1, 0}, a[2]);
    camera.SetPosition(&points[0], 1);
    camera.SetUpPoint(&points[1], 1);
}

CAMERAFRAME3D GetCameraFrame(CAMERA3D& camera) {
    VECTOR3D eye, aim, up;
    camera.GetPosition(&eye, 1);
    camera.GetTarget(&aim, 1);
    camera.GetUpPoint(&up, 1);
    CAMERAFRAME3D frame;
    frame.toTarget.Subtract(aim, eye);
    frame.toUp.Subtract(up, eye);
    return frame;
}

void ApplyCameraFrame(CAMERA3D& camera, const CAMERAFRAME3D& frame, bool aboutTarget) {
    // Taken before anything moves, because the lengths to keep are those of the old offsets.
    const CAMERAFRAME3D own = GetCameraFrame(camera);
    // Gives direction the length of current: (0, 0, 2) against an offset of length 10 becomes (0,
    // 0, 10). It fails for a zero or non-finite length, and the point concerned is then not aimed.
    auto along = [](const VECTOR3D& direction, const VECTOR3D& current, VECTOR3D& out) {
        const float length = direction.Length();
        if (!(length > 0.0f) || !std::isfinite(length))
            return false;
        out.Scale(direction, current.Length() / length);
        return true;
    };
    VECTOR3D eye, offset;
    camera.GetPosition(&eye, 1);
    if (along(frame.toTarget, own.toTarget, offset)) {
        if (aboutTarget) {
            VECTOR3D aim;
            camera.GetTarget(&aim, 1);
            // The local eye is updated too, since the up point below is placed relative to it.
            eye.Subtract(aim, offset);
            camera.SetPosition(&eye, 1);
        } else {
            VECTOR3D aim;
            aim.Add(eye, offset);
            camera.SetTarget(&aim, 1);
        }
    }
    if (along(frame.toUp, own.toUp, offset)) {
        VECTOR3D up;
        up.Add(eye, offset);
        camera.SetUpPoint(&up, 1);
    } else if (aboutTarget) {
        // The eye may have moved about the target, so the old up offset is carried over to it.
        VECTOR3D up;
        up.Add(eye, own.toUp);
        camera.SetUpPoint(&up, 1);
    }
}

// A type description takes precedence over the number. Names too long for the buffer are cut and
// still terminated.
void CameraPresetName(char* buffer, int32_t length, int32_t number, const char* typeDescription) {
    if (!buffer || length <= 0)
        return;
    if (typeDescription)
        std::snprintf(buffer, size_t(length), "Cameras\\Type\\%s", typeDescription);
    else if (number < 0)
        std::snprintf(buffer, size_t(length), "cameras\\$");
    else
        std::snprintf(buffer, size_t(length), "cameras\\def_F%d", number);
}

int32_t SaveCameraPreset(CAMERA3D& camera, const char* name) {
    // The frame a store would keep; there is no store.
    (void)GetCameraFrame(camera);
    (void)name;
    return 0;
}

int32_t RestoreCameraPreset(CAMERA3D&, const char*) {
    return 0;
}

namespace {

// The block of view values that follows the node data.
void CopyViewData(CAMERA3D& to, const CAMERA3D& from) {
    // Both cameras then refer to the same node, which neither owns. savedCopy is left out on
    // purpose: copying it would give one backup two owners.
    to.targetNode = from.targetNode;
    to.position = from.position;
    to.target = from.target;
    to.upPoint = from.upPoint;
    to.worldPosition = from.worldPosition;
    to.roll = from.roll;
    to.rollKnown = from.rollKnown;
    to.userScale = from.userScale;
    to.fieldOfView = from.fieldOfView;
    to.fitMode = from.fitMode;
    to.farClip = from.farClip;
    to.nearClip = from.nearClip;
}

} // namespace

int32_t BackupCamera(CAMERA3D& camera) {
    // There is one backup for each camera, and a later call overwrites it. Its points are in the
    // node's frame, so they give the same world view only while the node matrix is unchanged. If
    // memory runs out the answer is 0.
    if (!camera.savedCopy)
        camera.savedCopy = new (std::nothrow) CAMERA3D(nullptr);
    if (!camera.savedCopy)
        return 0;
    CopyViewData(*camera.savedCopy, camera);
    return 1;
}

int32_t RestoreCameraBackup(CAMERA3D& camera) {
    CAMERA3D* backup = camera.savedCopy;
    if (!backup)
        return 1;
    CopyViewData(camera, *backup);
    // Detached before it is deleted, so the camera holds no dangling pointer and a second restore
    // changes nothing.
    camera.savedCopy = nullptr;
    delete backup;
    return 1;
}
