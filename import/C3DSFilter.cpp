/*
 * Imports a 3DS mesh or project file into the scene the caller has set. ImportFile reads the file
 * into a toolkit database and refuses it there, before the scene is touched, when it is
 * unreadable, holds unusable numbers or has neither nodes nor meshes. The stages then run over
 * that database in a fixed order: cameras, lights, materials, meshes. Each stage finds earlier
 * results by name in the scene, so materials must precede meshes and a light or camera must
 * precede its motion. Points and directions pass through one axis rotation on the way in. The
 * animated flag, set from the file's length, decides whether motion is read and how the meshes are
 * built.
 */
#include "import/C3DSFilter.h"

#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CFinish.h"
#include "materials/CMaterial.h"
#include "materials/CMaterialCategoryList.h"
#include "materials/patterns/CImagePattern.h"
#include "movie/KTMemoryDIB.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationParameters.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CCameraObject.h"
#include "scene/CExtentObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CSceneObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/CVectorKeyFrame.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <string>

namespace tds = platform::threeds;

namespace {

const char* const kCaption = "Kalvo 3D";

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

KTString LoadText(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// The spline values the key carries, with their in-use flags.
void ApplySpline(KTKeyFrame* key, const tds::KeyHeader& header) {
    if (header.flags & tds::kUseBias) {
        key->SetFlags(KTKeyFrame::kBiasInUse);
        key->SetBias(header.bias);
    }
    if (header.flags & tds::kUseContinuity) {
        key->SetFlags(KTKeyFrame::kContinuityInUse);
        key->SetContinuity(header.continuity);
    }
    if (header.flags & tds::kUseTension) {
        key->SetFlags(KTKeyFrame::kTensionInUse);
        key->SetTension(header.tension);
    }
}

// Makes a key the caller must hand to an object's Insert method. Bias is flagged as in use on each
// key, even when the header carries no bias; ApplySpline then adds the values the header does
// carry.
template <class K> K* NewKey(double time, const tds::KeyHeader& header) {
    K* key = new K;
    key->EnableUndo();
    key->SetFlags(KTKeyFrame::kBiasInUse);
    key->SetTimes(time);
    ApplySpline(key, header);
    return key;
}

// The first key at frame 0, else key 0.
template <class Key> size_t BaseKey(const std::vector<Key>& keys) {
    // An empty track also gives 0, which is no valid index there, so callers test for an empty
    // track first.
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].header.frame == 0)
            return i;
    return 0;
}

// The last component of a name stored in a file: after the last "\", "/" or ":".
std::string LastComponent(const std::string& name) {
    // "maps\wood.tga" gives "wood.tga". A name that ends in a separator gives an empty string,
    // which LoadTextureImage refuses.
    const size_t cut = name.find_last_of("\\/:");
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool IsFinite(float v) {
    return std::isfinite(v);
}

// Beyond this a coordinate makes the scene's bounds overflow.
constexpr float kMaxCoordinate = 1e18f;

// The finite tests catch NaN and infinities; the limit then applies to either sign, and a
// coordinate of exactly the limit still passes.
bool IsUsable(const tds::Vector3& p) {
    return IsFinite(p.x) && IsFinite(p.y) && IsFinite(p.z) && std::fabs(p.x) <= kMaxCoordinate &&
           std::fabs(p.y) <= kMaxCoordinate && std::fabs(p.z) <= kMaxCoordinate;
}

bool IsFinite(const tds::Color3& c) {
    return IsFinite(c.r) && IsFinite(c.g) && IsFinite(c.b);
}

bool IsFinite(const tds::KeyHeader& h) {
    return IsFinite(h.tension) && IsFinite(h.continuity) && IsFinite(h.bias);
}

// An empty track passes, since a missing track is normal.
bool AreUsable(const std::vector<tds::PointKey>& keys) {
    return std::all_of(keys.begin(), keys.end(),
                       [](const tds::PointKey& k) { return IsFinite(k.header) && IsUsable(k.value); });
}

bool IsUsable(const tds::TrackMotion& m) {
    return AreUsable(m.position) && AreUsable(m.target) &&
           std::all_of(m.roll.begin(), m.roll.end(),
                       [](const tds::RollKey& k) { return IsFinite(k.header) && IsFinite(k.roll); });
}

// Every value that would reach the scene: a file holding NaN, an infinity or a coordinate past the
// bounds' range is refused whole.
bool HoldsOnlyUsableValues(const tds::Database& db) {
    if (!IsFinite(db.GetAmbientColor()))
        return false;
    for (int i = 0; i < db.GetCameraCount(); ++i) {
        tds::Camera c;
        tds::CameraMotion m;
        // A record that cannot be read is passed over, as ImportCameras does with it too. The name
        // is filled in by GetCamera, so the motion lookup has to come after it in this condition.
        if (db.GetCamera(i, c) &&
            (!IsUsable(c.position) || !IsUsable(c.target) || !IsFinite(c.roll) || !IsFinite(c.fieldOfView) ||
             (db.GetCameraMotion(c.name, m) && !IsUsable(m))))
            return false;
    }
    // Covers omni and spot lights alike. The motion is looked up by light name, in the table for
    // its kind, and is tested only when the file has one.
    const auto lightUsable = [&db](const tds::Light& l) {
        tds::LightMotion m;
        const bool moving = l.spot ? db.GetSpotMotion(l.name, m) : db.GetOmniMotion(l.name, m);
        return IsUsable(l.position) && IsFinite(l.color) && IsFinite(l.multiplier) && IsUsable(l.target) &&
               IsFinite(l.hotspot) && IsFinite(l.falloff) && IsFinite(l.roll) && (!moving || IsUsable(m));
    };
    for (int i = 0; i < db.GetOmniCount(); ++i) {
        tds::Light l;
        if (db.GetOmni(i, l) && !lightUsable(l))
            return false;
    }
    for (int i = 0; i < db.GetSpotCount(); ++i) {
        tds::Light l;
        if (db.GetSpot(i, l) && !lightUsable(l))
            return false;
    }
    for (int i = 0; i < db.GetMeshCount(); ++i) {
        // Texture coordinates are not tested here: BuildMeshObject replaces a value that is not
        // finite with 0, so a bad one does not cost the whole file.
        tds::Mesh mesh;
        if (!db.GetMesh(i, mesh))
            continue;
        // Points no face uses never reach the scene (the mesh leaves them out).
        for (const tds::Face& face : mesh.faces)
            for (uint16_t index : face.points)
                if (index < mesh.points.size() && !IsUsable(mesh.points[index]))
                    return false;
        // The axes count too, because ApplyMeshMatrix inverts them and sends the vertices through
        // the result.
        if (!std::all_of(mesh.axes.begin(), mesh.axes.end(),
                         [](const tds::Vector3& p) { return IsUsable(p); }))
            return false;
    }
    for (int i = 0; i < db.GetObjectNodeCount(); ++i) {
        tds::ObjectMotion m;
        if (!db.GetObjectMotion(i, m))
            continue;
        // Rotation keys hold an angle and an axis instead of a point, so AreUsable does not fit
        // them and they get their own test.
        const bool rotations =
            std::all_of(m.rotation.begin(), m.rotation.end(), [](const tds::RotationKey& k) {
                return IsFinite(k.header) && IsFinite(k.angle) && IsUsable(k.axis);
            });
        if (!IsUsable(m.pivot) || !AreUsable(m.position) || !AreUsable(m.scale) || !rotations)
            return false;
    }
    return true;
}

} // namespace

// The quarter turn about X leaves x alone and exchanges the y and z axes, one of them changing
// sign. FromFile, DirectionFromFile and ToFile read the matrices of this transform, so it is
// brought up to date here, before any of them can run. Undo is suppressed until the constructor
// ends.
C3DSFilter::C3DSFilter() {
    KTUndoSuppressor suppress;
    m_axisTransform.RotateAboutAxis(-90.0, 1.0, 0.0, 0.0);
    m_axisTransform.UpdateMatrix();
}

C3DSFilter::~C3DSFilter() = default;

// For positions: camera and light points, pivots and path keys. Mesh vertices take the same matrix
// in ConvertAxes.
CVector C3DSFilter::FromFile(const tds::Vector3& p) const {
    return m_axisTransform.matrix.TransformPoint(CVector(p.x, p.y, p.z));
}

// For directions, such as rotation axes, which have no place and must not be treated as points.
CVector C3DSFilter::DirectionFromFile(const tds::Vector3& v) const {
    return m_axisTransform.matrix.TransformVector(CVector(v.x, v.y, v.z));
}

// The inverse of FromFile, up to rounding.
CVector C3DSFilter::ToFile(const CVector& p) const {
    return m_axisTransform.inverseMatrix.TransformPoint(p);
}

void C3DSFilter::ShowBox(uint32_t id, unsigned style) const {
    platform::ShowMessageBox(LoadText(id).GetString(), kCaption, style);
}

// Wraps ImportFile so that running out of memory in any stage drops the database and reaches the
// caller as the application's own memory exception. Other exceptions pass through, and what was
// already added to the scene stays.
C3DObject* C3DSFilter::Import(const char* path, CAppDoc* document) {
    try {
        return ImportFile(path, document);
    } catch (const std::bad_alloc&) {
        m_database.reset();
        ThrowMemoryException();
    }
}

// Returns null on success as well as on failure, since the result is in the scene. The caller must
// have set the scene and the animation parameters; without them, or without a path, nothing is
// read and no message appears.
C3DObject* C3DSFilter::ImportFile(const char* path, CAppDoc* document) {
    if (!m_scene || !m_animationParameters || !path)
        return nullptr;
    m_database = std::make_unique<tds::Database>();
    std::string reason;
    // A file that reads well but holds another type of database gets the same message as an
    // unreadable one.
    if (!m_database->ReadFile(path, reason) ||
        (m_database->GetType() != tds::kMeshDatabase && m_database->GetType() != tds::kProjectDatabase)) {
        m_database.reset();
        ShowBox(kUnreadableId, platform::kMessageIconInformation);
        return nullptr;
    }
    // Refused files leave the scene and the document's settings as they were.
    if (!HoldsOnlyUsableValues(*m_database)) {
        m_database.reset();
        ShowBox(kUnreadableId, platform::kMessageIconInformation);
        return nullptr;
    }
    // Tested before the scene is changed, so a file with nothing but cameras, lights or materials
    // is refused as a whole.
    if (m_database->GetObjectNodeCount() == 0 && m_database->GetMeshCount() == 0) {
        m_database.reset();
        ShowBox(kNoObjectsId, platform::kMessageIconInformation);
        return nullptr;
    }
    m_filePath = path;
    const std::string full = path;
    const size_t cut = full.find_last_of("\\/");
    // "/models/car.3ds" gives "/models". A path without a separator gives an empty folder, and
    // LoadTextureImage then tries the bare file name.
    m_folder = cut == std::string::npos ? KTString() : KTString(full.substr(0, cut).c_str());
    m_userData = document;
    m_toolkitError = 0;

    const tds::Color3 ambient = m_database->GetAmbientColor();
    // From here on the scene is changed, and later errors no longer undo anything.
    m_scene->SetAmbientColor(CColor(ambient.r, ambient.g, ambient.b));
    const int32_t length = m_database->GetAnimationLength();
    // A length of 0 or 1 counts as a still file. The flag must be set before the stages run: the
    // motion methods return at once without it, and ImportMeshes chooses its way of building by
    // it.
    if (length > 1) {
        m_resultFlags |= kAnimated;
        m_animationParameters->length = double(length);
    }
    ReportProgress(0);
    ReportStatus(LoadText(kReadingId).GetString());

    // Notes an error the stage left pending and clears it, so the next stage starts without it.
    // However many stages fail, one message after the last stage covers them.
    const auto afterStage = [&] {
        if (m_database->HasPendingError()) {
            m_toolkitError = 1;
            m_database->ClearErrors();
        }
    };
    if (ImportCameras())
        m_resultFlags |= kCameraImported;
    afterStage();
    ImportLights();
    afterStage();
    // Must come before the meshes: BuildMeshObject looks up each group's material by name in the
    // scene and would otherwise fall back to the default material.
    ImportMaterials();
    afterStage();
    ImportMeshes();
    afterStage();
    if (m_toolkitError)
        ShowBox(kUnreadableId, platform::kMessageIconInformation);
    m_database.reset();

    if (m_scene->IsAnimateMode())
        m_scene->SetAnimateMode();
    else
        m_scene->ClearAnimateMode();
    // Purging has to wait until the meshes have taken their materials; before that the imported
    // ones would count as unused.
    m_scene->MergeMaterialsIntoScene();
    m_scene->PurgeUnusedMaterials();
    return nullptr;
}

// --- Cameras.

bool C3DSFilter::ImportCameras() {
    // The result tells whether the file lists cameras, not whether each could be read; ImportFile
    // turns it into the camera flag.
    if (!m_database)
        return false;
    const int count = m_database->GetCameraCount();
    if (count > 0) {
        ReportProgress(0);
        ReportStatus(LoadText(kCamerasId).GetString());
    }
    for (int i = count - 1; i >= 0; --i) {
        tds::Camera camera;
        if (!m_database->GetCamera(i, camera))
            continue;
        // The camera goes in first, since its motion is attached by finding it in the scene by
        // name.
        ImportCamera(camera);
        ImportCameraMotion(camera);
        ReportProgress((i + 1) * 100 / count);
    }
    uint16_t width = 0, height = 0;
    // The extent is optional. A viewport size that is missing, or has a zero side, leaves it as it
    // was.
    if (m_extent && m_database->GetViewportSize(width, height) && width && height) {
        m_extent->SetUnits(2);
        m_extent->SetSize(CSVector2D(width, height));
    }
    return count > 0;
}

// The scene camera keeps the point it looks at as its position and the place it stands as its path
// position, so the file's target and position go in that way round. ImportCameraMotion sends the
// tracks to the same two places.
void C3DSFilter::ImportCamera(const tds::Camera& record) {
    CCameraObject* camera = m_scene->AddNewCamera(true, false);
    if (!camera)
        return;
    const KTString name(record.name.c_str());
    camera->SetDescription(name);
    camera->SetName(name);
    // Half the field of view in radians is degrees * pi / 360, and 18 is half of a 36 wide frame.
    // A field of view of 90 gives 18 / tan(45 degrees) = 18, and 45 gives about 43.5. At 0 the
    // division yields infinity, so the test below keeps the new camera's own focal length.
    const double lens = 18.0 / std::tan(double(record.fieldOfView) * std::numbers::pi / 360.0);
    if (std::isfinite(lens) && lens > 0.0)
        camera->SetFocalLength(lens);
    camera->SetPosition(FromFile(record.target));
    camera->SetPathPosition(FromFile(record.position));
    camera->SetRoll(Radians(record.roll));
}

namespace {

// The key-track scheme: a key at 0 holding the base value when the base key is later, then every key
// holding its offset from the base (the base itself at time 0 or in a single-key track).
template <class K, class Set, class Insert>
void ImportPointTrack(const std::vector<tds::PointKey>& keys, const C3DSFilter& filter, Set set,
                      Insert insert) {
    if (keys.empty())
        return;
    // Worked example: keys at frame 10 with x = 5 and at frame 20 with x = 7. No key lies at frame
    // 0, so the first is the base. The track becomes 5 at time 0, then offset 0 at 10 and offset 2
    // at 20.
    const tds::PointKey& baseKey = keys[BaseKey(keys)];
    const CVector base = filter.FromFile(baseKey.value);
    if (baseKey.header.frame > 0) {
        K* key = NewKey<K>(0.0, baseKey.header);
        set(key, base);
        insert(key);
    }
    // A new key is made for each file key, the base key included, and passes to the object through
    // insert.
    for (const tds::PointKey& k : keys) {
        K* key = NewKey<K>(double(k.header.frame), k.header);
        set(key, k.header.frame == 0 || keys.size() == 1 ? base : filter.FromFile(k.value) - base);
        insert(key);
    }
}

} // namespace

// Moves the object itself along its path: the track of SetPathPosition, with Bezier keys.
void C3DSFilter::ImportPathTrack(C3DObject* object, const std::vector<tds::PointKey>& keys) {
    ImportPointTrack<CBezierTranslationKeyFrame>(
        keys, *this, [](CBezierTranslationKeyFrame* key, const CVector& p) { key->SetPosition(p); },
        [object](CBezierTranslationKeyFrame* key) { object->InsertPathKey(key); });
}

// Moves the point a camera or spot light looks at: the track of SetPosition, with plain
// translation keys.
void C3DSFilter::ImportTargetTrack(C3DObject* object, const std::vector<tds::PointKey>& keys) {
    ImportPointTrack<CTranslationKeyFrame>(
        keys, *this, [](CTranslationKeyFrame* key, const CVector& p) { key->SetValue(p); },
        [object](CTranslationKeyFrame* key) { object->InsertPositionKey(key); });
}

// Roll keys hold the full angle at their time, not an offset from a base key as the point tracks
// do. Keys before frame 0 are left out.
void C3DSFilter::ImportRollTrack(C3DObject* object, const std::vector<tds::RollKey>& keys) {
    for (const tds::RollKey& k : keys) {
        if (k.header.frame < 0)
            continue;
        // Just the angle is passed, in radians, with zeros for the rest: a roll has no axis of its
        // own here.
        CQuaternion roll(Radians(k.roll), 0.0, 0.0, 0.0);
        roll.multiplier = 1.0;
        auto* key = NewKey<CRotationKeyFrame>(double(k.header.frame), k.header);
        key->SetValue(roll);
        object->InsertRotationKey(key);
    }
}

// Does nothing for a still file, for a camera that is not in the scene, or for one without a
// motion record.
void C3DSFilter::ImportCameraMotion(const tds::Camera& camera) {
    if (!(m_resultFlags & kAnimated))
        return;
    C3DObject* object = m_scene->FindCamera(camera.name.c_str());
    tds::CameraMotion motion;
    if (!object || !m_database->GetCameraMotion(camera.name, motion))
        return;
    object->SetTime(0.0);
    ImportPathTrack(object, motion.position);
    ImportTargetTrack(object, motion.target);
    ImportRollTrack(object, motion.roll);
    // A parent link is not carried over: the user is told, and the camera stays where ImportCamera
    // put it, with its keys.
    if (!motion.parent.empty())
        ShowBox(kCameraParentId, platform::kMessageIconInformation);
}

// --- Lights.

bool C3DSFilter::ImportLights() {
    if (!m_database)
        return false;
    const int omnis = m_database->GetOmniCount();
    const int spots = m_database->GetSpotCount();
    // The scene's system lights give way only when the file lists lights; otherwise they stay and
    // light the imported meshes.
    if (omnis || spots)
        m_scene->RemoveAllSystemLights();
    // Takes one kind of light in two rounds, first making the lights and then adding their motion,
    // each round filling half of the progress bar. With 4 lights the first round ends at 400 / 8 =
    // 50 and the second at 800 / 8 = 100. With no lights neither loop runs, so there is no
    // division by zero.
    const auto passes = [&](int count, bool spot, uint32_t statusId) {
        ReportProgress(0);
        ReportStatus(LoadText(statusId).GetString());
        // The records are kept between the rounds because the second needs their names to find the
        // lights again.
        std::vector<tds::Light> lights(size_t(count > 0 ? count : 0));
        for (int k = 0; k < count; ++k) {
            if (spot ? m_database->GetSpot(k, lights[size_t(k)]) : m_database->GetOmni(k, lights[size_t(k)]))
                ImportLight(lights[size_t(k)]);
            ReportProgress((k + 1) * 100 / (2 * count));
        }
        for (int k = 0; k < count; ++k) {
            if (spot)
                ImportSpotMotion(lights[size_t(k)]);
            else
                ImportOmniMotion(lights[size_t(k)]);
            ReportProgress((count * 100 + (k + 1) * 100) / (2 * count));
        }
    };
    passes(omnis, false, kOmniLightsId);
    passes(spots, true, kSpotLightsId);
    return omnis + spots > 0;
}

// A spot light takes target, position, roll and cone from the record; an omni light takes just its
// place. Name and colour are set the same way for both.
void C3DSFilter::ImportLight(const tds::Light& record) {
    CLightObject* light = m_scene->AddNewLight(record.spot, false, false);
    if (!light)
        return;
    light->SetObjectFlagBits(C3DObject::kUserObject | C3DObject::kHasContent);
    light->SetLightFlags(light->GetLightFlags() | CLightObject::kSceneLight);
    const KTString name(record.name.c_str());
    light->SetDescription(name);
    light->SetName(name);
    // The multiplier is folded into the colour, which is not clamped here: 0.8 with a multiplier
    // of 2 becomes 1.6.
    const float m = record.multiplier;
    light->SetColor(CColor(record.color.r * m, record.color.g * m, record.color.b * m));
    if (record.spot) {
        // The cast relies on AddNewLight having been asked for a spot light through the same
        // record.spot.
        auto* spot = static_cast<CSpotLightObject*>(light);
        spot->GetTransform()->RelabelRotationList();
        spot->SetPosition(FromFile(record.target));
        spot->SetPathPosition(FromFile(record.position));
        // The roll is converted to radians, while the two cone angles below go in as the file
        // holds them.
        spot->SetRoll(Radians(record.roll));
        spot->SetConeAngle(record.hotspot);
        spot->SetFalloffAngle(record.falloff);
    } else {
        light->OffsetPathPosition(FromFile(record.position));
    }
}

// An omni light has no target and no roll, so just its path is read. A parent link is reported and
// not carried over.
void C3DSFilter::ImportOmniMotion(const tds::Light& light) {
    if (!(m_resultFlags & kAnimated))
        return;
    C3DObject* object = m_scene->FindLight(light.name.c_str(), false);
    tds::LightMotion motion;
    if (!object || !m_database->GetOmniMotion(light.name, motion))
        return;
    object->SetTime(0.0);
    ImportPathTrack(object, motion.position);
    if (!motion.parent.empty())
        ShowBox(kLightParentId, platform::kMessageIconInformation);
}

// Reads the same three tracks as a camera, with the same split between path and target.
void C3DSFilter::ImportSpotMotion(const tds::Light& light) {
    if (!(m_resultFlags & kAnimated))
        return;
    C3DObject* object = m_scene->FindLight(light.name.c_str(), false);
    tds::LightMotion motion;
    if (!object || !m_database->GetSpotMotion(light.name, motion))
        return;
    object->SetTime(0.0);
    ImportPathTrack(object, motion.position);
    ImportTargetTrack(object, motion.target);
    ImportRollTrack(object, motion.roll);
    if (!motion.parent.empty())
        ShowBox(kLightParentId, platform::kMessageIconInformation);
}

// --- Materials.

bool C3DSFilter::ImportMaterials() {
    if (!m_database)
        return false;
    const int count = m_database->GetMaterialCount();
    // Without materials in the file the default one is added now, so that FindMaterial has
    // something to fall back on.
    if (count == 0) {
        CreateDefaultMaterial();
        return true;
    }
    ReportProgress(0);
    ReportStatus(LoadText(kMaterialsId).GetString());
    for (int i = 0; i < count; ++i) {
        tds::Material material;
        if (m_database->GetMaterial(i, material))
            ImportMaterial(material);
        // Cleared after each material, so one bad record does not leave its error pending for the
        // next; ImportFile shows the message at the end.
        if (m_database->HasPendingError()) {
            m_toolkitError = 1;
            m_database->ClearErrors();
        }
        ReportProgress((i + 1) * 100 / count);
    }
    return true;
}

void C3DSFilter::ImportMaterial(const tds::Material& record) {
    auto* material = new CMaterial;
    material->EnableUndo();
    const KTString name(record.name.c_str());
    material->SetDescription(name);
    material->SetName(name);
    CFinish finish;
    finish.ambient = CRGBColor(record.ambient.r, record.ambient.g, record.ambient.b);
    // A self-illuminated material takes little light from the scene.
    finish.diffuse = record.selfIllumination ? 0.1f : 0.9f;
    finish.phong = record.shininessStrength;
    // A shininess of 0.5 gives 35. Values under 1 / 70 would fall below 1 and are raised to it.
    finish.phongSize = std::max(1.0f, record.shininess * 70.0f);
    // Reflection is the specular colour scaled by both strengths: 0.5 and 0.4 make k = 0.2, so a
    // specular red of 1 reflects 0.2. Without shininess the finish keeps its own reflection.
    if (record.shininessStrength > 0.0f) {
        const float k = record.shininessStrength * record.reflectionStrength;
        finish.reflection = CRGBColor(record.specular.r * k, record.specular.g * k, record.specular.b * k);
    }
    // A negative transparency is taken as 0.
    finish.colorMap.baseColor = CColor(record.diffuse.r, record.diffuse.g, record.diffuse.b, 0.0f,
                                       record.transparency > 0.0f ? record.transparency : 0.0f);
    if (!record.textureName.empty()) {
        // The pattern goes to the colour map only once its image has loaded. If loading fails it
        // is deleted here, and the material keeps its plain diffuse colour.
        auto* pattern = new CImagePattern;
        if (LoadTextureImage(KTString(record.textureName.c_str()), pattern->image.bitmap))
            finish.colorMap.SetPattern(pattern);
        else
            delete pattern;
    }
    if (record.twoSided)
        finish.flags |= CFinish::kTwoSided;
    material->SetFinish(finish, nullptr);
    material->SetTime(0.0);
    material->SetFinish(finish, nullptr);
    // Comes after the last SetFinish, so the previews are made from the final finish.
    material->RenderKeyPreviews();
    m_scene->AddMaterial(material);
}

bool C3DSFilter::LoadTextureImage(const KTString& storedName, KTMemoryDIB& image) const {
    // Only the name itself, in the 3DS file's folder: a stored path never leads elsewhere.
    const std::string name = LastComponent(storedName.GetString());
    // Happens when the stored name ends in a separator; without this the folder itself would be
    // tried as an image.
    if (name.empty())
        return false;
    const std::string folder = m_folder.GetString();
    const auto read = [&](const std::string& file) {
        int severity = 0;
        KTString why, description;
        // With no folder the bare name is resolved against the current directory.
        const std::string full = folder.empty() ? file : folder + "/" + file;
        return image.ReadImageFile(full.c_str(), severity, why, description);
    };
    if (read(name))
        return true;
    // Eight characters before the first dot may be a long name cut to the 8.3 form, so the short
    // alias Windows makes is tried next: "WOODGRAI.TGA" is looked for as "WOODGR~1.TGA". Names of
    // another length get no second try.
    const size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0 && dot == 8)
        return read(name.substr(0, 6) + "~1" + name.substr(dot));
    return false;
}

CMaterial* C3DSFilter::CreateDefaultMaterial() {
    const KTString name = LoadText(kDefaultMaterialNameId);
    CMaterial* material = nullptr;
    // The library's material is cloned, so that changes made in the scene do not reach the
    // library. If the library has none of that name, a plain grey one is built.
    if (CMaterial* stored = GetMaterialLibrary().FindMaterial(name.GetString())) {
        material = static_cast<CMaterial*>(stored->Clone());
        material->EnableUndo();
    } else {
        material = new CMaterial;
        material->EnableUndo();
        material->SetDescription(name);
        material->SetName(name);
        CFinish finish;
        finish.reflection = CRGBColor(0.0f, 0.0f, 0.0f);
        finish.diffuse = 0.5f;
        finish.ambient = CRGBColor(0.5f, 0.5f, 0.5f);
        finish.phong = 1.0f;
        finish.phongSize = 20.0f;
        finish.colorMap.baseColor = CColor(0.75f, 0.75f, 0.75f);
        material->SetFinish(finish, nullptr);
        material->RenderKeyPreviews();
    }
    m_scene->AddMaterial(material);
    return material;
}

// Looks in the scene's list, then for the default material, and finally creates that one. Any name
// but the default's therefore yields a material.
CMaterial* C3DSFilter::FindMaterial(const KTString& name) {
    CMaterialList* list = m_scene->GetMaterialList();
    if (list) {
        if (const KTPosition pos = list->GetList().FindByName(name.GetString(), false))
            return static_cast<CMaterial*>(list->GetList().GetAt(pos));
    }
    const KTString defaultName = LoadText(kDefaultMaterialNameId);
    // Ends the recursion: the call below for the default name comes back with null instead of
    // calling itself again, and the outer call then creates the material. Asking for the default
    // name directly can thus give null.
    if (name == defaultName)
        return nullptr;
    if (CMaterial* found = FindMaterial(defaultName))
        return found;
    return CreateDefaultMaterial();
}

// --- Meshes.

bool C3DSFilter::ImportMeshes() {
    if (!m_database)
        return false;
    const int nodes = m_database->GetObjectNodeCount();
    const int meshes = m_database->GetMeshCount();
    if (nodes == 0 && meshes == 0) {
        ShowBox(kNoObjectsId, platform::kMessageIconInformation);
        return false;
    }
    ReportProgress(0);
    ReportStatus(LoadText(kMeshesId).GetString());
    // An animated file with nodes is built node by node, keeping hierarchy and motion. Otherwise
    // the meshes are placed flat as the file lists them, and nodes are ignored.
    if (nodes > 0 && (m_resultFlags & kAnimated)) {
        for (int i = 0; i < nodes; ++i) {
            tds::ObjectMotion motion;
            if (!m_database->GetObjectMotion(i, motion))
                continue;
            tds::Mesh mesh;
            CMeshObject* built = nullptr;
            if (m_database->GetMeshByName(motion.name, mesh)) {
                built = BuildMeshObject(mesh);
                if (built) {
                    // Vertices must reach their final place before the normals and planes below
                    // are made, as those are derived from them.
                    ApplyMeshMatrix(built, mesh);
                    // Normals and planes now: the scene makes the draw list as it takes the mesh in.
                    built->FinishNormals();
                    built->UpdateTrianglePlanes();
                }
            }
            C3DObject* object = built;
            if (!object) {
                // A node without a mesh, or with one that cannot be built, still becomes an empty
                // object: it has motion of its own, and later nodes may name it as their parent.
                object = new C3DObject;
                object->EnableUndo();
            }
            // The instance keeps several nodes of one mesh apart: "Wheel" with instance "left"
            // becomes "Wheel.left". The name must be set before later nodes are read, because
            // ImportNodeMotion finds parents by it.
            KTString name(motion.name.c_str());
            if (!motion.instance.empty())
                name = KTString((motion.name + "." + motion.instance).c_str());
            object->SetDescription(name);
            object->SetName(name);
            ImportNodeMotion(motion, object);
            if (built) {
                // A mesh put under another object was not taken in by the scene: its draw list is made
                // here.
                if (built->GetDrawList().GetSize() != 3 * built->GetTriangleCount())
                    built->RebuildDrawList();
                // Bounds taken before the vertices were moved must not be reused.
                built->ClearMeshFlagBits(CMeshObject::kBoundsValid);
            }
            object->SetTime(0.0);
            ReportProgress((i + 1) * 100 / nodes);
        }
    } else if (meshes > 0) {
        C3DObject* parent = m_scene;
        // Several meshes go under one group, named after the number of meshes the file lists; a
        // single mesh goes straight into the scene.
        if (meshes > 1) {
            parent = new C3DObject;
            parent->EnableUndo();
            KTString name;
            name.Format(LoadText(kGroupNameId).GetString(), meshes);
            parent->SetDescription(name);
            parent->SetName(name);
            m_scene->AddObject(parent, false, false, true);
        }
        for (int i = 0; i < meshes; ++i) {
            tds::Mesh mesh;
            CMeshObject* object = m_database->GetMesh(i, mesh) ? BuildMeshObject(mesh) : nullptr;
            if (object) {
                parent->AddChild(object);
                // The mesh matrix is not applied on this way: the points keep the places the file
                // gives them, so the meshes stay in position relative to each other.
                ConvertAxes(object);
                // The draw list reads no plane data: the one FinishGeometry makes stands.
                object->FinishGeometry();
                object->UpdateTrianglePlanes();
                object->ClearMeshFlagBits(CMeshObject::kBoundsValid);
                object->SetTime(0.0);
                // Needs the turned vertices and comes before the centring, as the bounds of the
                // file's axes would be wrong by a quarter turn.
                object->UpdateBounds();
                object->CenterAtOrigin();
            }
            ReportProgress((i + 1) * 100 / meshes);
        }
        // The group comes last, since its bounds depend on children that have been moved into
        // place.
        if (parent != m_scene) {
            parent->SetIsGroup(true);
            parent->UpdateBounds();
            parent->CenterAtOrigin();
        }
    }
    // Must wait until the nodes are in: parents are looked up by the names in the file, prefix
    // included.
    StripDummyPrefixes(m_scene);
    ScaleSceneToFit();
    return true;
}

// Null means no object was made: for a mesh without points or faces, one too large for 16-bit
// indices, or one with a used point that is not finite. ImportMeshes then skips it, or puts an
// empty object in its place when the file is animated. The caller owns the result until it is
// attached.
CMeshObject* C3DSFilter::BuildMeshObject(const tds::Mesh& mesh) {
    if (mesh.points.empty() || mesh.faces.empty())
        return nullptr;
    // The scene's meshes index their vertices and triangles with 16 bits, 0xFFFF meaning none.
    if (mesh.points.size() > size_t(CMeshObject::kMaxElements) ||
        mesh.faces.size() > size_t(CMeshObject::kMaxElements))
        return nullptr;
    // Only the points that faces use, in the order the faces first use them (an index past the points
    // reads as point 0): real files carry unused points, some with junk values, that would count in the
    // bounds and the fit. A used point that is not finite makes the mesh unreadable.
    const auto corner = [&](const tds::Face& face, int c) {
        const uint16_t v = face.points[size_t(c)];
        return v < mesh.points.size() ? v : uint16_t(0);
    };
    // Maps each file point to its new index, -1 while unused. Faces (5, 2, 7) and (2, 5, 9) give
    // used = 5, 2, 7, 9 and the triangles (0, 1, 2) and (1, 0, 3).
    std::vector<int32_t> renumbered(mesh.points.size(), -1);
    std::vector<uint16_t> used;
    for (const tds::Face& face : mesh.faces)
        for (int c = 0; c < 3; ++c) {
            const uint16_t v = corner(face, c);
            if (renumbered[v] < 0) {
                renumbered[v] = int32_t(used.size());
                used.push_back(v);
            }
        }
    for (const uint16_t v : used) {
        const tds::Vector3& p = mesh.points[v];
        if (!IsFinite(p.x) || !IsFinite(p.y) || !IsFinite(p.z)) {
            // The import goes on without this mesh, and ImportFile shows the message at the end.
            // Nothing has been allocated for the object yet, so there is nothing to release.
            m_toolkitError = 1;
            return nullptr;
        }
    }
    auto* object = new CMeshObject;
    object->EnableUndo();
    const KTString name(mesh.name.c_str());
    object->SetDescription(name);
    object->SetName(name);
    if (mesh.hidden)
        object->SetHidden(true);
    // One allocation each for the vertices and the triangles.
    object->GetVertices().SetSize(0, int(used.size()));
    object->GetTriangles().SetSize(0, int(mesh.faces.size()));
    for (const uint16_t v : used)
        object->AddVertex(CSVector(mesh.points[v].x, mesh.points[v].y, mesh.points[v].z));
    object->SetSmoothingMode(mesh.hasSmoothing ? CMeshObject::smoothGroups : CMeshObject::smoothAngle, false);
    // Texture coordinates are taken per point, so they count only when there is exactly one for
    // each; this also keeps the lookup by v within range.
    const bool textured = !mesh.texels.empty() && mesh.texels.size() == mesh.points.size();
    for (const tds::Face& face : mesh.faces) {
        // One triangle is added per face, in file order, so a face index in a material group is
        // also the triangle index. The reference is fetched anew each time, as adding a triangle
        // may move the array.
        KTMeshTriangle& t = object->GetTriangle(object->AddTriangle());
        for (int c = 0; c < 3; ++c) {
            const uint16_t v = corner(face, c);
            // The vertex takes the new number, while the texture coordinates below are still
            // looked up by the file's own.
            t.vertices[c] = uint16_t(renumbered[v]);
            t.u[c] = t.v[c] = 0.0f;
            if (textured) {
                const float u = mesh.texels[v][0], w = mesh.texels[v][1];
                t.u[c] = IsFinite(u) ? u : 0.0f;
                t.v[c] = IsFinite(w) ? w : 0.0f;
            }
        }
        if (textured)
            t.shadingFlags |= KTMeshTriangle::kOwnTextureCoordinates;
        else
            t.shadingFlags &= uint16_t(~KTMeshTriangle::kOwnTextureCoordinates);
        if (mesh.hasSmoothing)
            t.smoothingGroups = face.smoothing;
    }
    if (textured)
        object->SetTextured(true);
    if (!mesh.groups.empty()) {
        // Each group becomes a surface with its own material. Face numbers past the end of the
        // list are ignored.
        for (const tds::MaterialGroup& group : mesh.groups) {
            const KTString groupName(group.material.c_str());
            const int surface = object->AddSurface(groupName, FindMaterial(groupName));
            for (uint32_t face : group.faces)
                if (face < mesh.faces.size())
                    object->SetTriangleSurface(surface, int(face));
        }
    } else {
        // Without groups the whole mesh gets a single default surface.
        object->AddSurface(LoadText(kDefaultSurfaceNameId), FindMaterial(LoadText(kDefaultMaterialNameId)));
    }
    object->ClampVertexIndices();
    object->SetSmoothingAngle(45.0f, false);
    object->SetObjectFlagBits(C3DObject::kHasContent);
    object->ClearMarkRecursive();
    object->StoreTransformDefaults();
    return object;
}

// Takes the vertices out of the placement the mesh matrix describes, so that the node's own keys
// can place them, and then turns them to the scene's axes. With unit axes and an origin of x = 10,
// a point at x = 12 becomes x = 2.
void C3DSFilter::ApplyMeshMatrix(CMeshObject* object, const tds::Mesh& mesh) const {
    CMatrix local;
    bool allZero = true;
    for (int r = 0; r < 4; ++r) {
        // Rows 0 to 2 are the mesh's axes and row 3 its origin; the last column completes the 4 x
        // 4 matrix as 0, 0, 0, 1.
        const tds::Vector3& row = mesh.axes[size_t(r)];
        local.m[r][0] = row.x;
        local.m[r][1] = row.y;
        local.m[r][2] = row.z;
        local.m[r][3] = r == 3 ? 1.0 : 0.0;
        allZero = allZero && row.x == 0.0f && row.y == 0.0f && row.z == 0.0f;
    }
    CMatrix inverse = local;
    // An all-zero or singular matrix has no inverse: its step is left out.
    if (!allZero && inverse.Invert()) {
        const CVector x(local.m[0][0], local.m[0][1], local.m[0][2]);
        const CVector y(local.m[1][0], local.m[1][1], local.m[1][2]);
        const CVector z(local.m[2][0], local.m[2][1], local.m[2][2]);
        const CVector xy(x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x);
        // The sign of (x cross y) dot z tells the handedness. Axes (1,0,0), (0,1,0), (0,0,-1) give
        // -1, a mirrored mesh, and its x coordinates are then negated after the inverse.
        const bool mirrored = xy.Dot(z) < 0.0;
        CMeshVertexArray& vertices = object->GetVertices();
        for (int i = 0; i < vertices.GetSize(); ++i) {
            const CSVector& p = vertices.PositionAt(i);
            CVector q = inverse.TransformPoint(CVector(p.x, p.y, p.z));
            if (mirrored)
                q.x = -q.x;
            vertices.PositionAt(i) = CSVector(float(q.x), float(q.y), float(q.z));
        }
    }
    // Runs even when the inverse was left out, since the axes have to be converted in any case.
    ConvertAxes(object);
}

// Turns positions and nothing else, so normals and planes must be made after it; both ways through
// ImportMeshes do so.
void C3DSFilter::ConvertAxes(CMeshObject* object) const {
    CMeshVertexArray& vertices = object->GetVertices();
    for (int i = 0; i < vertices.GetSize(); ++i) {
        const CSVector& p = vertices.PositionAt(i);
        const CVector q = m_axisTransform.matrix.TransformPoint(CVector(p.x, p.y, p.z));
        vertices.PositionAt(i) = CSVector(float(q.x), float(q.y), float(q.z));
    }
}

// Attaches the object to its parent or to the scene, then adds its path, rotation and scale keys.
// A parent is found only if it is already in the scene, so a node listed before its parent lands
// at the top level.
void C3DSFilter::ImportNodeMotion(const tds::ObjectMotion& motion, C3DObject* object) {
    object->SetTime(0.0);
    std::string parentName = motion.parent;
    // The parent field may end in a dot with no instance after it. ImportMeshes adds no dot in
    // that case, so "Body." has to be looked up as "Body".
    if (!parentName.empty() && parentName.back() == '.')
        parentName.pop_back();
    C3DObject* parent = parentName.empty() ? nullptr : m_scene->FindChild(parentName.c_str(), false);
    if (parent) {
        parent->AddChild(object);
        parent->SetIsGroup(true);
    } else {
        m_scene->AddObject(object, false, false, true);
    }
    // Path keys are taken relative to where the parent sits: with the parent at x = -1, a key at x
    // = 4 gives a base of 5. At the top level nothing is subtracted.
    const CVector parentPosition = parent ? parent->GetPosition() : CVector();

    // Shifts the object back by its pivot, so that the pivot lies at the origin the keys move and
    // turn about.
    object->SetPosition(CVector() - FromFile(motion.pivot));

    const auto& positions = motion.position;
    if (!positions.empty()) {
        // The scheme of ImportPointTrack, less the parent's position, which cancels out in the
        // offsets. Keys at frame 0 with x = 3 and frame 20 with x = 5 become 3 and 2.
        const tds::PointKey& baseKey = positions[BaseKey(positions)];
        const CVector base = FromFile(baseKey.value) - parentPosition;
        if (baseKey.header.frame > 0) {
            auto* key = NewKey<CBezierTranslationKeyFrame>(0.0, baseKey.header);
            key->SetPosition(base);
            object->InsertPathKey(key);
        }
        // A track with one key is a fixed placement, so the key goes to time 0 whatever its frame.
        const bool single = positions.size() == 1;
        for (const tds::PointKey& k : positions) {
            const double time = single ? 0.0 : double(k.header.frame);
            auto* key = NewKey<CBezierTranslationKeyFrame>(time, k.header);
            key->SetPosition(time == 0.0 ? base : (FromFile(k.value) - parentPosition) - base);
            object->InsertPathKey(key);
        }
    }

    const auto& rotations = motion.rotation;
    // Each file key turns on from the one before it, while the scene's keys hold the whole
    // rotation so far. Turns of 30 and then 40 about one axis are stored as 30 and 70.
    CQuaternion running;
    CRotationKeyFrame* first = nullptr;
    for (const tds::RotationKey& k : rotations) {
        if (k.header.frame < 0)
            continue;
        // Negating the axis reverses the sense of the turn, as negating the angle would.
        const tds::Vector3 negated{-k.axis.x, -k.axis.y, -k.axis.z};
        running.Rotate(k.angle, DirectionFromFile(negated));
        const double time = rotations.size() == 1 ? 0.0 : double(k.header.frame);
        auto* key = NewKey<CRotationKeyFrame>(time, k.header);
        key->SetValue(running);
        if (!first)
            first = key;
        // When the first key comes later than frame 0, a copy at 0 holds the same rotation up to
        // it. It is cloned before the original is handed to the object.
        const bool copyAtZero = rotations.size() > 1 && key == first && time > 0.0;
        CRotationKeyFrame* copy = nullptr;
        if (copyAtZero) {
            copy = static_cast<CRotationKeyFrame*>(key->Clone());
            copy->SetTimes(0.0);
        }
        object->InsertRotationKey(key);
        if (copy)
            object->InsertRotationKey(copy);
    }

    const auto& scales = motion.scale;
    for (const tds::PointKey& k : scales) {
        const double time = scales.size() == 1 ? 0.0 : double(k.header.frame);
        auto* key = NewKey<CVectorKeyFrame>(time, k.header);
        // Scale factors follow the exchange of y and z but have no sign to change, so they are
        // swapped by hand and not sent through FromFile: (1, 2, 3) becomes (1, 3, 2).
        key->SetValue(CVector(k.value.x, k.value.z, k.value.y));
        object->InsertScaleKey(key);
    }
}

// Works down the whole tree from the given object. "$$$DUMMY.Arm" and "DUMMY.Arm" both become
// "Arm". The length tests demand at least one character after the prefix, so a name is not
// stripped to nothing.
void C3DSFilter::StripDummyPrefixes(C3DObject* object) {
    if (!object)
        return;
    const std::string description = object->GetDescription().GetString();
    std::string stripped;
    if (description.rfind("$$$DUMMY.", 0) == 0 && description.size() >= 10)
        stripped = description.substr(9);
    else if (description.rfind("DUMMY.", 0) == 0 && description.size() >= 7)
        stripped = description.substr(6);
    if (!stripped.empty()) {
        const KTString name(stripped.c_str());
        object->SetDescription(name);
        object->SetName(name);
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        StripDummyPrefixes(object->GetChildAt(i));
}

// Brings a scene with a bounding radius above 1000 down in size; smaller scenes keep theirs.
void C3DSFilter::ScaleSceneToFit() {
    m_scene->UpdateBounds();
    const double radius = m_scene->GetBoundingSphere().GetRadius();
    // Written as a negation so that a radius that is NaN also returns here.
    if (!(radius > 1000.0))
        return;
    // A radius of 4000 gives 0.25 and ends at 1000. A radius of 200000 gives 0.005, which is
    // raised to 0.025 and ends at 5000 without a question.
    double factor = 1000.0 / radius;
    if (factor < 0.01)
        factor *= 5.0;
    // Reached with a radius above 500000: 1000000 gives 0.001, raised to 0.005. Any answer but yes
    // leaves the scene at its size.
    if (factor < 0.01) {
        if (platform::ShowMessageBox(LoadText(kScaleQuestionId).GetString(), kCaption,
                                     platform::kMessageYesNo | platform::kMessageIconWarning) !=
            platform::kAnswerYes)
            return;
        // An extreme factor is replaced: a radius of 100000000 gives 0.00005 after the raise, and
        // 0.01 is used instead.
        if (factor < 0.0001)
            factor = 0.01;
    }
    m_scene->ScaleGeometry(factor);
    m_scene->SetTime(0.0);
    // The bounds measured at the start are out of date once the geometry is scaled.
    m_scene->UpdateBounds();
}
