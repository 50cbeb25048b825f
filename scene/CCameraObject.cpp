/*
 * Holds a camera's lens and view settings, places it, and derives the projection from them. The
 * framing methods reduce the scene to a bounding box, and FrameBox turns that box into an eye
 * distance using the view angle and the aspect ratio held in the drawing parameters. It then moves
 * the eye and calls SetupProjection, so the parameters should already carry a usable aspect when
 * framing starts. Focal length changes pass through SetFocalLength, which undo and redo reuse to
 * restore a value. The archive code reads three record versions and brings older ones up to the
 * current settings.
 */
#include "scene/CCameraObject.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLRenderingContext.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CKeyFrameList.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CVectorKeyFrameList.h"
#include "scene/CTransform.h"

KT_IMPLEMENT_SERIAL(CCameraObject, C3DObject, KT_VERSIONABLE_SCHEMA | CCameraObject::kArchiveVersion)

namespace {

constexpr double kPi = 3.14159265358979323846;
// FrameBounds leaves the camera where it is when the bounding radius exceeds this.
constexpr double kUnbounded = 1e10;
constexpr double kTiny = 0.00001;

double Radians(double degrees) {
    return degrees * kPi / 180.0;
}

} // namespace

// --- Construction

CCameraObject::CCameraObject() {
    KTUndoSuppressor suppress;
    SetDescription("Camera");
    OffsetPathPosition(CVector(0.0, 0.0, 5.0));
}

CCameraObject::CCameraObject(const CCameraObject& other) : C3DObject(other) {
    KTUndoSuppressor suppress;
    CopyCameraValues(other);
}

CCameraObject& CCameraObject::operator=(const CCameraObject& other) {
    if (this != &other) {
        KTUndoSuppressor suppress;
        C3DObject::operator=(other);
        CopyCameraValues(other);
    }
    return *this;
}

CCameraObject::~CCameraObject() = default;

// The copy constructor and the assignment both rely on this list, so a new setting must be added
// here to be copied. Values are assigned directly, without the undo record and notification of
// SetFocalLength. On assignment the target keeps its own seed, worker count, statistics and row
// callback.
void CCameraObject::CopyCameraValues(const CCameraObject& other) {
    antialiasLevel = other.antialiasLevel;
    antialiasThreshold = other.antialiasThreshold;
    cameraFlags = other.cameraFlags;
    viewOptions = other.viewOptions;
    aperture = other.aperture;
    confidence = other.confidence;
    focusDistance = other.focusDistance;
    lensJitter = other.lensJitter;
    lensSampleCount = other.lensSampleCount;
    varianceThreshold = other.varianceThreshold;
    pixelJitter = other.pixelJitter;
    focalLength = other.focalLength;
    farDistance = other.farDistance;
    nearDistance = other.nearDistance;
    targetDistance = other.targetDistance;
    threadPriority = other.threadPriority;
    bandsPerThread = other.bandsPerThread;
    // The parent pointer comes with the object part: a copy of a view camera still finds its scene,
    // without being one of its children.
    for (auto& point : lensPoints)
        point[0] = point[1] = 0.0;
}

CAnimatedObject* CCameraObject::Clone() const {
    return KTNewManagedCopy(*this);
}

// --- Undo

void CCameraObject::FreeUndoRecord(KTUndoData* record) {
    if (record->GetChangeCode() == changeFocalLength)
        return;
    C3DObject::FreeUndoRecord(record);
}

// Serves undo and redo alike: SetFocalLength records the value being replaced before it stores the
// one from the record. A false result passes the record on to C3DObject.
bool CCameraObject::ApplyCameraRecord(KTUndoData* record) {
    if (record->GetChangeCode() != changeFocalLength)
        return false;
    SetFocalLength(record->GetDouble());
    return true;
}

void CCameraObject::ApplyUndo(KTUndoData* record) {
    if (!ApplyCameraRecord(record))
        C3DObject::ApplyUndo(record);
}

void CCameraObject::ApplyRedo(KTUndoData* record) {
    if (!ApplyCameraRecord(record))
        C3DObject::ApplyRedo(record);
}

// --- Scene-object behaviour

void CCameraObject::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    CTransform* t = GetTransform();
    lists.Add(t->pathKeys);
    // The free-camera flag takes precedence over path mode; a camera with neither contributes only
    // its path keys.
    if (cameraFlags & kFreeCamera) {
        lists.Add(t->rotationKeys);
    } else if (t->IsPathMode()) {
        lists.Add(t->positionKeys);
        lists.Add(t->rotationKeys);
    }
}

void CCameraObject::SetTime(double t) {
    if (GetObjectFlags() & kUserObject)
        C3DObject::SetTime(t);
}

int CCameraObject::UpdateBounds() {
    const double h = kGlyphHalfSize;
    return SetGlyphBounds(CVector(-h, -h, -h), CVector(h, h, h));
}

int CCameraObject::AccumulateWorldBounds(KTObjectBounds& out, int option, bool withLights, bool withCameras,
                                         const C3DObject* excluded) {
    const double h = kGlyphHalfSize;
    return AccumulateGlyphBounds(out, option, withLights, withCameras, excluded, CVector(-h, -h, -h),
                                 CVector(h, h, h));
}

uint32_t CCameraObject::GetDefaultNameId() const {
    return GetTransform()->IsPathMode() ? kPathModeNameId : kDefaultNameId;
}

int CCameraObject::IsCamera() const {
    return 1;
}

void CCameraObject::ResetTransform() {
    C3DObject::ResetTransform();
    targetDistance = 15.0;
}

// --- Lens and options

void CCameraObject::SetFocalLength(double millimetres) {
    // The record needs the old value, so it comes before the assignment; the notification comes
    // after it, so that listeners read the new value.
    RecordDouble(focalLength, changeFocalLength, nullptr, true);
    focalLength = millimetres;
    NotifyChange(changeFocalLength, nullptr);
}

double CCameraObject::GetViewAngle() const {
    // 18 is half the 36 mm frame width. A focal length of 50 gives 2 x 19.8 = 39.6 degrees, and
    // atan2 turns a focal length of 0 into 180 degrees without dividing.
    return 2.0 * std::atan2(18.0, focalLength) * 180.0 / kPi;
}

void CCameraObject::SetDrawingMode(int level) {
    if (level < 0 || level > 5)
        return;
    // Only the low byte is replaced: level 2 turns 0x00852001 into 0x00852004.
    viewOptions = (viewOptions & ~0xFFu) | (1u << level);
}

int CCameraObject::GetDrawingMode() const {
    // The lowest set bit among the first four decides; with none of them set the answer is 4,
    // whatever the higher bits hold.
    for (int level = 0; level < 4; ++level)
        if (viewOptions & (1u << level))
            return level;
    return 4;
}

void CCameraObject::SetDrawingModeBits(uint32_t bits) {
    // The bits are not masked, so any above the low byte are added to the view options as well.
    viewOptions = (viewOptions & ~0xFFu) | bits;
}

int64_t CCameraObject::GetElapsedRenderTime() {
    elapsedTime = (KTTime::GetCurrentTime() - renderStart).GetTotalSeconds();
    return elapsedTime;
}

int64_t CCameraObject::GetRenderTime() {
    return (cameraFlags & kRendering) ? GetElapsedRenderTime() : lastRenderTime;
}

// --- Placement

int CCameraObject::SetStandardView(double degrees, const CVector& axis, const CVector& place, uint32_t clear,
                                   uint32_t set) {
    if (degrees != 0.0)
        RotateAboutAxis(degrees, axis);
    const int result = SetPathPosition(place);
    // Each caller clears the two view bits it does not set, so exactly one of 0x100, 0x200 and
    // 0x400 remains. Opposite sides share a bit: it tells the axis of the view, not the side.
    cameraFlags = (cameraFlags & ~clear) | set;
    return result;
}

int CCameraObject::SetFrontView() {
    return SetStandardView(0.0, CVector(), CVector(0, 0, 5), 0x600, kFrontBackView);
}

int CCameraObject::SetBackView() {
    return SetStandardView(180.0, CVector(0, 1, 0), CVector(0, 0, -5), 0x600, kFrontBackView);
}

int CCameraObject::SetTopView() {
    return SetStandardView(-90.0, CVector(1, 0, 0), CVector(0, 5, 0), 0x300, kTopBottomView);
}

int CCameraObject::SetBottomView() {
    return SetStandardView(90.0, CVector(1, 0, 0), CVector(0, -5, 0), 0x300, kTopBottomView);
}

int CCameraObject::SetRightView() {
    return SetStandardView(90.0, CVector(0, 1, 0), CVector(5, 0, 0), 0x500, kLeftRightView);
}

int CCameraObject::SetLeftView() {
    return SetStandardView(-90.0, CVector(0, 1, 0), CVector(-5, 0, 0), 0x500, kLeftRightView);
}

int CCameraObject::SetDefaultView() {
    GetTransform()->RelabelRotationList();
    // The 5 is a half-width to fit, not a distance: at focal length 50 the eye goes 5 / 0.36,
    // about 13.9 units, along z.
    MoveToFit(CVector(), 5.0, true, true);
    const int result = SetRoll(0.0);
    cameraFlags = (cameraFlags & ~0x300u) | kTopBottomView;
    return result;
}

int CCameraObject::MoveToFit(const CVector& point, double size, bool moveFirst, bool useDefault) {
    if (moveFirst)
        SetPosition(point);
    const double t = std::tan(Radians(GetViewAngle() / 2.0));
    double s = size;
    // A size near zero becomes 5 x t, which the division below cancels to a distance of 5. Without
    // useDefault, a size of 0 puts the eye on the point itself.
    if (useDefault && std::fabs(s) < kTiny)
        s = 5.0 * t;
    // The offset runs along z as it stands; the camera's rotation is not applied to it.
    return SetPathPosition(point + CVector(0.0, 0.0, s / t));
}

// --- Framing

void CCameraObject::FrameBox(CDrawingParameters* parameters, CVector min, CVector max, double margin) {
    if (!parameters)
        return;
    CVector c = (min + max) * 0.5;
    // A box without extent is replaced by a cube of side 2 around the origin, so the view then
    // centres on the origin rather than on the box's own place.
    if ((max - min).Length() / 2.0 < kTiny) {
        c = CVector();
        min = CVector(-1, -1, -1);
        max = CVector(1, 1, 1);
    }
    CTransform* t = GetTransform();
    // All eight corners are needed because the box is no longer aligned with the axes once it is
    // seen in the camera's frame.
    const CVector corners[8] = {
        {min.x, min.y, min.z}, {min.x, max.y, min.z}, {min.x, max.y, max.z}, {min.x, min.y, max.z},
        {max.x, min.y, min.z}, {max.x, max.y, min.z}, {max.x, max.y, max.z}, {max.x, min.y, max.z},
    };
    const CVector cc = t->inverseMatrix.TransformPoint(c);
    const double angle = Radians(GetViewAngle());
    const double aspect = parameters->projection.aspect;
    const double hTan = std::tan(angle / 2.0);
    const double vTan = std::tan(angle / (2.0 * aspect));
    double w = -1e7;
    for (const CVector& corner : corners) {
        const CVector p = t->inverseMatrix.TransformPoint(corner);
        // Finds how far in front of the centre the eye must stand for this corner to fit, and
        // keeps the largest answer. At focal length 50, a corner 1 unit nearer and 1 unit aside
        // needs 1 + 1 / 0.36 = 3.78; a margin of 1.1 makes that 4.16.
        w = std::max(w, p.z - cc.z + std::fabs(p.x - cc.x) / hTan);
        w = std::max(w, p.z - cc.z + std::fabs(p.y - cc.y) / vTan);
    }
    const double d = w * margin;
    targetDistance = d;
    // The eye backs off along the camera's own z axis, so the viewing direction is kept. Both
    // points are computed before the path-mode branch moves anything.
    CVector eye = t->matrix.TransformPoint(CVector(cc.x, cc.y, cc.z + d));
    const CVector centre = t->matrix.TransformPoint(cc);
    if (t->IsPathMode()) {
        const CVector target = GetPosition();
        SetPosition(centre);
        // The path is shifted by the same vector as the target, which keeps the line between them
        // parallel; the eye is then worked out afresh from the new position.
        OffsetPathPosition(centre - target);
        eye = GetPosition() + t->matrix.TransformVector(CVector(0.0, 0.0, d));
    }
    SetPathPosition(eye);
    // Zero sizes make SetupProjection take the target's size, and the call brings the orthographic
    // scale in line with the new distance.
    SetupProjection(parameters, 0, 0, false);
}

void CCameraObject::FrameBounds(CDrawingParameters* parameters, double margin, const KTObjectBounds& b) {
    const double r = b.sphere.GetRadius();
    if (r > kUnbounded)
        return;
    if (!b.IsValid() || r <= kTiny)
        FrameBox(parameters, CVector(-1, -1, -1), CVector(1, 1, 1), margin);
    else
        FrameBox(parameters, b.box.GetMin(), b.box.GetMax(), margin);
}

void CCameraObject::FrameSceneBox(CDrawingParameters* parameters, double margin) {
    C3DObject* scene = GetScene();
    if (!scene)
        return;
    // The stored bounds are refreshed before they are read; the other framing methods accumulate
    // theirs into a local record instead.
    scene->UpdateBounds();
    FrameBounds(parameters, margin, scene->GetBounds());
}

void CCameraObject::FrameAllObjects(CDrawingParameters* parameters, double margin) {
    C3DObject* scene = GetScene();
    if (!scene)
        return;
    KTObjectBounds b;
    b.SetEmpty();
    // Passing this camera as the excluded object keeps its own glyph from widening the box it has
    // to frame.
    scene->AccumulateWorldBounds(b, 0, true, true, this);
    FrameBounds(parameters, margin, b);
}

void CCameraObject::FrameObjects(CDrawingParameters* parameters, double margin) {
    C3DObject* scene = GetScene();
    if (!scene)
        return;
    KTObjectBounds b;
    b.SetEmpty();
    scene->AccumulateWorldBounds(b, 0, false, false, this);
    FrameBounds(parameters, margin, b);
}

bool CCameraObject::HasObjectsToFrame(int option) {
    C3DObject* scene = GetScene();
    if (!scene)
        return false;
    KTObjectBounds b;
    b.SetEmpty();
    // With option 1 this collects the same bounds as FrameVisibleObjects, so it can be asked
    // beforehand whether there is anything to frame.
    scene->AccumulateWorldBounds(b, option, false, false, this);
    return b.IsValid();
}

void CCameraObject::FrameVisibleObjects(CDrawingParameters* parameters, double margin) {
    C3DObject* scene = GetScene();
    if (!scene)
        return;
    KTObjectBounds b;
    b.SetEmpty();
    scene->AccumulateWorldBounds(b, 1, false, false, this);
    FrameBounds(parameters, margin, b);
}

// --- Projection

int CCameraObject::SetupProjection(CDrawingParameters* parameters, int width, int height,
                                   bool allowNegativeNear) {
    if (!parameters)
        return 0;
    KTProjection& p = parameters->projection;
    double nearPlane = nearDistance;
    // An orthographic view may start behind the eye: a far distance of 10000 then gives a near
    // plane of -10000.
    if (p.IsOrthographic() && allowNegativeNear)
        nearPlane = -farDistance;
    const double farPlane = farDistance;
    // One missing dimension is enough to replace both. The bitmap takes precedence over the
    // window, and the output size is written only on this route.
    if (width == 0 || height == 0) {
        if (parameters->targetBitmap) {
            width = parameters->targetBitmap->GetWidth();
            height = parameters->targetBitmap->GetHeight();
            p.outputWidth = width;
            p.outputHeight = height;
        } else if (parameters->targetWindow) {
            width = parameters->targetWindow->GetPixelWidth();
            height = parameters->targetWindow->GetPixelHeight();
            p.outputWidth = width;
            p.outputHeight = height;
        }
    }
    // With no size given and no target, the viewport of an earlier call stays in use.
    if (width != 0 && height != 0) {
        p.viewportWidth = width;
        p.viewportHeight = height;
    }
    if (p.viewportWidth == 0.0 && p.viewportHeight == 0.0)
        return 0;
    p.nearPlane = nearPlane;
    p.farPlane = farPlane;
    if (p.viewportWidth < 0.0 || p.viewportHeight < 0.0)
        return 0;
    p.aspect = p.viewportHeight != 0.0 ? p.viewportWidth / p.viewportHeight : 1.0;
    const double t = std::tan(Radians(GetViewAngle() / 2.0));
    // This is the frustum's width at the near plane: 2 x 0.36 x 0.1 = 0.072 at focal length 50 and
    // near distance 0.1. An aspect of 1.5 makes the height 0.048.
    p.frustumWidth = 2.0 * t * nearPlane;
    p.frustumHeight = p.frustumWidth / p.aspect;
    p.frustumLeft = -p.frustumWidth / 2.0;
    p.frustumTop = p.frustumHeight / 2.0;
    // In path mode the distance is measured from the eye to the pivot, since targetDistance need
    // not follow later moves.
    double d = GetTransform()->IsPathMode() ? (GetWorldPivot() - GetWorldOrigin()).Length() : targetDistance;
    if (d < kTiny)
        d = 1.0;
    // Scene units per pixel at the target: with a distance of 15 and a width of 1080 pixels, 0.72
    // x 15 / 1080 = 0.01.
    p.orthoScale = t * 2.0 * d / p.viewportWidth;
    return 1;
}

// --- Archive record

void CCameraObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(kArchiveVersion);
        C3DObject::Serialize(ar);
        // The order must match the reads below. Thread priority and bands per thread are copied
        // between cameras but not stored.
        ar << antialiasLevel << antialiasThreshold << cameraFlags << viewOptions << aperture << confidence
           << focusDistance << lensJitter << lensSampleCount << varianceThreshold << pixelJitter
           << focalLength << farDistance << nearDistance << targetDistance;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    // An unknown version is refused before any camera value is overwritten.
    if (version < 1 || version > kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema);
    C3DObject::Serialize(ar);
    ar >> antialiasLevel >> antialiasThreshold >> cameraFlags >> viewOptions >> aperture >> confidence >>
        focusDistance >> lensJitter >> lensSampleCount >> varianceThreshold >> pixelJitter >> focalLength >>
        farDistance >> nearDistance;
    if (version == 3) {
        ar >> targetDistance;
        return;
    }
    targetDistance = 15.0;
    if (version == 1) {
        cameraFlags |= 0x700;
        // Doubling moves the mode bit up one level, with a cap at level 3: 1 becomes 2, 4 becomes
        // 8, and 16 also becomes 8.
        const uint32_t mode = std::min<uint32_t>(2 * (viewOptions & 0xFF), 8);
        viewOptions = (viewOptions & ~0xFFu) | mode | kUpgradedViewOption;
    }
}
