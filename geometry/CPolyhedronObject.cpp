// CPolyhedronObject: parameters, key lists, undo, the archive record and the mesh from the kaleidoscope.

#include "geometry/CPolyhedronObject.h"

#include <algorithm>
#include <cmath>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObjectInternal.h"
#include "geometry/KTKaleidoscope.h"
#include "geometry/KTPrimitiveSupport.h"
#include "scene/CKeyFrameList.h"
#include "scene/CTransform.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"

KT_IMPLEMENT_SERIAL(CPolyhedronObject, CMeshObject, KT_VERSIONABLE_SCHEMA | CPolyhedronObject::kRecordVersion)

static_assert(CPolyhedronObject::kKindCount == KTKaleidoscope::kKindCount);

namespace {
constexpr double kTiny = 1e-10;
// The single-precision value of pi / 180.
constexpr float kSmoothingAngle = 0.0174533f;

// Returns a list holding one reference for the object, which ReleaseKeyList gives back.
CVectorKeyFrameList* NewKeyList(uint32_t labelId) {
    auto* list = new CVectorKeyFrameList(10);
    list->EnableUndo();
    list->AddRef();
    KTString label;
    label.LoadString(labelId);
    list->SetLabel(label);
    return list;
}

void ReleaseKeyList(CVectorKeyFrameList* list) {
    list->RemoveAllAndFree(false);
    list->Release();
}

// Limits a weight to 0 to 1: 1.5 gives 1, and NaN or infinity gives the fallback.
float Weight(double value, float fallback) {
    return std::isfinite(value) ? std::clamp(float(value), 0.0f, 1.0f) : fallback;
}
} // namespace

CPolyhedronObject::CPolyhedronObject() {
    Reset();
}

CPolyhedronObject::CPolyhedronObject(const CPolyhedronObject& other) : CMeshObject(other) {
    // The copy needs key lists of its own, so Reset creates them before the other object's keys
    // are assigned into them.
    Reset();
    KTUndoSuppressor suppress;
    // The assignments below change the lists' contents. The object stops listening to the keys
    // held now and, once the copies are in, starts listening to those.
    ListenToKeys(false);
    kind = other.kind;
    reserved = other.reserved;
    size = other.size;
    shapeWeights = other.shapeWeights;
    faceHeights = other.faceHeights;
    spare1 = other.spare1;
    spare2 = other.spare2;
    *shapeKeys = *other.shapeKeys;
    *heightKeys = *other.heightKeys;
    ListenToKeys(true);
}

CPolyhedronObject::~CPolyhedronObject() {
    KTUndoSuppressor suppress;
    // A key can outlive its list if something else holds a reference, so it must not keep this
    // object as a listener.
    ListenToKeys(false);
    ReleaseKeyList(shapeKeys);
    ReleaseKeyList(heightKeys);
}

void CPolyhedronObject::Reset() {
    KTUndoSuppressor suppress;
    shapeKeys = NewKeyList(kShapeKeysNameId);
    heightKeys = NewKeyList(kHeightKeysNameId);
    shapeKeys->AddChangeListener(this);
    heightKeys->AddChangeListener(this);
    KTPrimitive::InitPrimitive(*this);
    // A new object is in animate mode: each list gets its key at time 0.
    SetAnimateMode();
    // Needs the animate mode set just above: outside it StoreKey edits an existing first key, and
    // these lists are still empty.
    StoreKey(shapeKeys, shapeWeights);
    StoreKey(heightKeys, faceHeights);
    CAnimatedObject::ClearFlagBits(~0u);
}

// Covers the keys alone; the object's registration with the lists themselves is made in Reset. It
// reaches keys through the lists, so it must be called with false before keys are removed and with
// true after new ones are in.
void CPolyhedronObject::ListenToKeys(bool listen) {
    for (CVectorKeyFrameList* list : {shapeKeys, heightKeys}) {
        for (int i = 0; i < list->GetKeyCount(); ++i) {
            if (CVectorKeyFrame* key = list->GetVectorKey(i)) {
                if (listen)
                    key->AddChangeListener(this);
                else
                    key->RemoveChangeListener(this);
            }
        }
    }
}

// Compares addresses with both lists and their current keys, so OnChange can ignore changes sent
// by anything else.
bool CPolyhedronObject::IsOwnKeySender(const KTChangeObject* sender) const {
    for (const CVectorKeyFrameList* list : {shapeKeys, heightKeys}) {
        if (sender == list)
            return true;
        for (int i = 0; i < list->GetKeyCount(); ++i)
            if (sender == list->GetVectorKey(i))
                return true;
    }
    return false;
}

// --- Parameters and keys

bool CPolyhedronObject::StoreKey(CVectorKeyFrameList* list, const CVector& value) {
    bool created = false;
    CVectorKeyFrame* key = nullptr;
    if (IsAnimateMode()) {
        // The time is narrowed to float once, and the lookup and the new key both use that value,
        // so a second store at the same time finds the first key.
        const float t = float(GetTime());
        // With a single key at time 0, storing at time 2 adds a key and returns true; storing
        // again at time 2 rewrites that key and returns false.
        key = static_cast<CVectorKeyFrame*>(list->KeyAtTime(t));
        if (!key) {
            key = new CVectorKeyFrame;
            key->EnableUndo();
            key->SetTimes(double(t));
            // A key added here is not seen by ListenToKeys, so it is given its listener on the
            // spot.
            key->AddChangeListener(this);
            list->InsertSorted(key);
            created = true;
        }
    } else {
        // Outside animate mode the first key takes the value whatever the current time. An empty
        // list returns false, and the value then lives only in the caller's field.
        key = list->GetVectorKey(0);
        if (!key)
            return false;
    }
    key->SetValue(value);
    return created;
}

bool CPolyhedronObject::SetShapeWeights(const CVector& weights) {
    // The field is set as well as the key, so a build before the next SetTime already uses the new
    // weights. The result tells whether a key was created.
    shapeWeights = weights;
    return StoreKey(shapeKeys, weights);
}

bool CPolyhedronObject::SetFaceHeights(const CVector& heights) {
    faceHeights = heights;
    return StoreKey(heightKeys, heights);
}

void CPolyhedronObject::SetRadius(double value) {
    // The old size is recorded before the change, and undo returns through this setter. Rebuilding
    // is left to the caller, as in ApplyPolyhedronRecord.
    RecordDouble(size, changeRadius, nullptr, true);
    size = KTPrimitive::ClampDouble(value, 0.0, kMaxSize, size);
    NotifyChange(changeRadius);
}

void CPolyhedronObject::SetType(int value) {
    RecordUInt(uint32_t(kind), changeType, nullptr, true);
    kind = KTPrimitive::ClampInt(value, 0, kKindCount - 1);
    NotifyChange(changeType);
}

// --- Undo and animation

void CPolyhedronObject::FreeUndoRecord(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // A range test on the numeric codes: records from changeRadius to changeType hold plain
    // numbers and need no release.
    if (code >= changeRadius && code <= changeType)
        return;
    CMeshObject::FreeUndoRecord(record);
}

bool CPolyhedronObject::ApplyPolyhedronRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeRadius:
        SetRadius(record->GetDouble());
        break;
    case changeType:
        SetType(int(record->GetUInt()));
        break;
    default:
        return false;
    }
    // The setters change a field and notify, so the mesh is rebuilt here once the value is back.
    Regenerate();
    return true;
}

void CPolyhedronObject::ApplyUndo(KTUndoData* record) {
    if (!ApplyPolyhedronRecord(record))
        CMeshObject::ApplyUndo(record);
}

void CPolyhedronObject::ApplyRedo(KTUndoData* record) {
    if (!ApplyPolyhedronRecord(record))
        CMeshObject::ApplyRedo(record);
}

CAnimatedObject* CPolyhedronObject::Clone() const {
    KTUndoSuppressor suppress;
    auto* clone = new CPolyhedronObject(*this);
    clone->EnableUndo();
    return clone;
}

void CPolyhedronObject::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    CMeshObject::CollectKeyFrameLists(lists);
    // Once the object answers as a plain mesh, its shape no longer follows these keys and they are
    // left out.
    if (AnswersAsPlainMesh())
        return;
    lists.Add(shapeKeys);
    lists.Add(heightKeys);
}

double CPolyhedronObject::GetAnimationEndTime() const {
    const double own = CMeshObject::GetAnimationEndTime();
    if (AnswersAsPlainMesh())
        return own;
    return std::max({own, shapeKeys->GetEndTime(), heightKeys->GetEndTime()});
}

void CPolyhedronObject::ScaleKeyTimes(double factor) {
    CMeshObject::ScaleKeyTimes(factor);
    shapeKeys->ScaleTimes(factor);
    heightKeys->ScaleTimes(factor);
}

void CPolyhedronObject::SetTime(double t) {
    CMeshObject::SetTime(t);
    if (AnswersAsPlainMesh())
        return;
    // Both lists are evaluated into named results before the test; calls joined directly by ||
    // would skip the heights whenever the weights had moved.
    const bool weightsMoved = shapeKeys->Evaluate(GetTime(), shapeWeights);
    const bool heightsMoved = heightKeys->Evaluate(GetTime(), faceHeights);
    if (weightsMoved || heightsMoved)
        CAnimatedObject::SetFlagBits(kChangedByEvaluation);
    // Rebuilds even when neither value moved.
    Regenerate();
}

void CPolyhedronObject::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    CMeshObject::OnChange(sender, changeCode, data);
    // Ordinary edits set the fields through the setters. Undo and redo change keys directly, so
    // only then must the fields be refreshed from them.
    if (AnswersAsPlainMesh() || !(UndoManager::IsUndoing() || UndoManager::IsRedoing()))
        return;
    if (!IsOwnKeySender(sender))
        return;
    // Setting the current time again evaluates the keys into the fields and rebuilds the mesh,
    // before the change is passed on to listeners.
    SetTime(GetTime());
    NotifyChange(changeCode, data);
}

// --- Queries

uint32_t CPolyhedronObject::GetDefaultNameId() const {
    if (AnswersAsPlainMesh())
        return CMeshObject::GetDefaultNameId();
    return kPolyhedronNameId;
}

int CPolyhedronObject::ContainsPoint(const CVector& world) const {
    if (AnswersAsPlainMesh())
        return CMeshObject::ContainsPoint(world);
    const CVector p = GetTransform()->inverseMatrix.TransformPoint(world);
    // Tests a local cube with edge length size, not the polyhedron's faces: size 4 accepts -2 to 2
    // on each axis, limits included.
    const double h = size / 2;
    return (-h <= p.x && p.x <= h && -h <= p.y && p.y <= h && -h <= p.z && p.z <= h) ? 1 : 0;
}

int CPolyhedronObject::ScaleGeometry(double factor) {
    if (!AnswersAsPlainMesh())
        size *= factor;
    return CMeshObject::ScaleGeometry(factor);
}

int CPolyhedronObject::FinishGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::FinishGeometry();
    SetMeshFlagBits(kNormalsValid);
    return 1;
}

// --- Building

int CPolyhedronObject::BuildGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::BuildGeometry();
    kind = KTPrimitive::ClampInt(kind, 0, kKindCount - 1);
    // ScaleGeometry multiplies the size without limiting it, so the range is enforced again before
    // building.
    size = KTPrimitive::ClampDouble(size, 0.0, kMaxSize, 1.0);
    if (size < kTiny) {
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }
    // Parameters in single precision; weights within the triangle, heights finite.
    const float u = Weight(shapeWeights.x, 0.0f), w = Weight(shapeWeights.y, 1.0f);
    float heights[3];
    const double h[3] = {faceHeights.x, faceHeights.y, faceHeights.z};
    // Face heights are percentages: 150 becomes a factor of 1.5.
    for (int i = 0; i < 3; ++i)
        heights[i] = float(KTPrimitive::ClampDouble(h[i], -kMaxHeight, kMaxHeight, 100.0) / 100.0);
    const KTKaleidoscope::Polyhedron shape = KTKaleidoscope::Build(kind, u, w, heights);
    // Checked before any geometry is added, so a shape too large for the mesh ends as an empty
    // one, not a partial one.
    if (shape.vertices.size() > size_t(kMaxElements) || shape.triangles.size() > size_t(kMaxElements)) {
        KTPrimitive::BuildEmpty(*this);
        return 0;
    }

    ResetGeometry();
    // Shape vertices that coincide after scaling and rounding to float share one mesh vertex, so
    // the mesh can have fewer than the shape. This table carries the shape's corner numbers over
    // to the mesh's.
    std::vector<int> mapped(shape.vertices.size());
    for (size_t i = 0; i < shape.vertices.size(); ++i)
        mapped[i] = vertices.FindOrAdd(meshobject::ToFloat(shape.vertices[i] * size));
    const KTMeshTriangle plain = KTPrimitive::MakeTriangle(0, 0);
    for (const auto& corners : shape.triangles) {
        const int v0 = mapped[corners[0]], v1 = mapped[corners[1]], v2 = mapped[corners[2]];
        const CSVector& a = vertices[v0].position;
        const CSVector& b = vertices[v1].position;
        const CSVector& c = vertices[v2].position;
        // The cross product of two edges gives the face direction, following the corner order.
        const CSVector n = meshobject::Cross(meshobject::Sub(b, a), meshobject::Sub(c, a));
        CVector unit = meshobject::ToDouble(n);
        const double length = std::sqrt(unit.x * unit.x + unit.y * unit.y + unit.z * unit.z);
        // A triangle without area has a zero cross product; it keeps that zero normal, since
        // dividing by its length would give NaN.
        if (length > 0.0)
            unit = unit * (1.0 / length);
        // Triangles whose unit normals round to the same floats share one entry.
        const int normal = normals.FindOrAdd(meshobject::ToFloat(unit));
        KTPrimitive::AddFlatTriangle(*this, plain, v0, v1, v2, normal);
    }
    SetSmoothingAngle(kSmoothingAngle, true);

    // The tables created by FindOrAdd served to merge vertices and normals, which is finished by
    // now.
    DropLookupTables();
    SetMeshFlagBits(kNormalsValid);
    UpdateTrianglePlanes();
    meshFlags = 0;
    UpdateBounds();
    CSVector projectionSize(1.0f, 1.0f, 1.0f), offset, centre;
    ProjectSpherical(false, projectionSize, offset, centre);
    RebuildDrawList();
    SetModelerFlagBits(kAllChanged);
    // A plain assignment, so flag bits set by the steps since the flags were zeroed are dropped
    // and just the valid-normals bit remains.
    meshFlags = kNormalsValid;
    // Sent last, so listeners find the planes, bounds, projection and draw list already made.
    NotifyChange(KTPrimitive::kBuiltChange);
    return 1;
}

// --- Archive

void CPolyhedronObject::Serialize(KTArchive& ar) {
    if (AnswersAsPlainMesh()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDWord(kRecordVersion);
        CMeshObject::Serialize(ar);
        // The load below reads in this same order, with the key lists last; a field added to one
        // side must be added at the same place in the other.
        ar << size << reserved << kind;
        shapeWeights.Serialize(ar);
        faceHeights.Serialize(ar);
        spare1.Serialize(ar);
        spare2.Serialize(ar);
        shapeKeys->Serialize(ar);
        heightKeys->Serialize(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != kRecordVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CMeshObject::Serialize(ar);
    ar >> size >> reserved >> kind;
    // Limited straight after reading, before the key lists, so the two fields are in range even if
    // reading a list throws.
    size = KTPrimitive::ClampDouble(size, 0.0, kMaxSize, 1.0);
    kind = KTPrimitive::ClampInt(kind, 0, kKindCount - 1);
    shapeWeights.Serialize(ar);
    faceHeights.Serialize(ar);
    spare1.Serialize(ar);
    spare2.Serialize(ar);
    {
        KTUndoSuppressor suppress;
        // Must come before the lists are emptied, because afterwards the old keys can no longer be
        // reached through them.
        ListenToKeys(false);
        shapeKeys->RemoveAllAndFree(false);
        heightKeys->RemoveAllAndFree(false);
    }
    // Keys read before a failure are the lists' and are heard like the rest.
    struct Relisten {
        CPolyhedronObject& object;
        // Runs on leaving the function, also when a list read throws. On success that is after
        // Regenerate, so the object does not listen to the new keys while they are being loaded.
        ~Relisten() { object.ListenToKeys(true); }
    } relisten{*this};
    shapeKeys->Serialize(ar);
    heightKeys->Serialize(ar);
    Regenerate();
}
