// CBezierLatheObject: the profile it owns, parameters, undo, animation, the inside test and the record.
// The mesh builder is in CBezierLatheBuild.cpp.

#include "geometry/CBezierLatheObject.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/PolynomialSolver.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierPath.h"
#include "geometry/KTExtrusionBuilder.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CBezierKeyFrame.h"
#include "scene/CKeyFrameList.h"
#include "scene/CTransform.h"

// Keeps three forms of one shape in step: the bezier profile, the power-form segment records with
// their bounds, and the mesh. The setters change only the sweep values or flags, and SetProfile
// and RefreshProfile redo the records and bounds, so a caller still has to regenerate the mesh.
// Undo, loading and evaluation of an animated profile end in a rebuild of their own. Once
// AnswersAsPlainMesh is true, the inside test, evaluation and archive go straight to CMeshObject
// and leave the profile out.
KT_IMPLEMENT_SERIAL(CBezierLatheObject, CMeshObject,
                    KT_VERSIONABLE_SCHEMA | CBezierLatheObject::kArchiveVersion)

// --- Construction

void CBezierLatheObject::MakeProfile() {
    // Keeps the profile's creation off the undo stack. The reference taken below is the object's
    // own hold on the profile, given back in ReleaseProfile.
    KTUndoSuppressor suppress;
    m_profile = new CBezierPath;
    m_profile->EnableUndo();
    m_profile->AddRef();
}

void CBezierLatheObject::ReleaseProfile() {
    if (!m_profile)
        return;
    KTUndoSuppressor suppress;
    m_profile->Release();
    m_profile = nullptr;
}

CBezierLatheObject::CBezierLatheObject() {
    // The setters below record undo and notify, so the suppressor has to cover them all. They turn
    // the initial m_flags of 0 into kSmooth | kCapped, which is 6.
    KTUndoSuppressor suppress;
    MakeProfile();
    SetObjectFlagBits(kUserObject | kHasContent);
    SetCapped(true);
    SetSmooth(true);
    ClearMeshFlagBits(kStoresGeometry);
}

CBezierLatheObject::CBezierLatheObject(const CBezierLatheObject& other) : CMeshObject(other) {
    KTUndoSuppressor suppress;
    // CopyLatheFields writes through m_profile, which is still null at this point, so the profile
    // must be made first.
    MakeProfile();
    CopyLatheFields(other);
}

CBezierLatheObject& CBezierLatheObject::operator=(const CBezierLatheObject& other) {
    if (this == &other)
        return *this;
    CMeshObject::operator=(other);
    KTUndoSuppressor suppress;
    CopyLatheFields(other);
    return *this;
}

CBezierLatheObject::~CBezierLatheObject() {
    ReleaseProfile();
}

void CBezierLatheObject::CopyLatheFields(const CBezierLatheObject& other) {
    // The profile is copied by content into the one this object already owns. Copying the pointer
    // would make two lathes release the same path.
    m_flags = other.m_flags;
    m_segments.Copy(other.m_segments);
    *m_profile = *other.m_profile;
    m_maxY = other.m_maxY;
    m_maxX = other.m_maxX;
    m_minY = other.m_minY;
    m_minX = other.m_minX;
    m_reservedCount = other.m_reservedCount;
    m_sweepSegments = other.m_sweepSegments;
    m_sweepAngle = other.m_sweepAngle;
    // The samples and the texture sweep belong to the mesh of the last build, so they travel with
    // the copied mesh; ExactTextureCoordinates then works on the copy before any rebuild.
    m_profileSamples = other.m_profileSamples;
    m_textureSweep = other.m_textureSweep;
}

CAnimatedObject* CBezierLatheObject::Clone() const {
    KTUndoSuppressor suppress;
    auto* clone = new CBezierLatheObject(*this);
    clone->EnableUndo();
    return clone;
}

uint32_t CBezierLatheObject::GetDefaultNameId() const {
    return AnswersAsPlainMesh() ? CMeshObject::GetDefaultNameId() : kDefaultNameId;
}

// --- Parameters

void CBezierLatheObject::ClampSweep() {
    // The finite test has to come first, because std::clamp hands a NaN back unchanged. An
    // infinite or NaN angle becomes 360, while 0 becomes 0.1 and 2 steps become 3.
    if (!std::isfinite(m_sweepAngle))
        m_sweepAngle = kMaxSweepAngle;
    m_sweepAngle = std::clamp(m_sweepAngle, kMinSweepAngle, kMaxSweepAngle);
    m_sweepSegments = std::clamp(m_sweepSegments, kMinSweepSegments, kMaxSweepSegments);
}

void CBezierLatheObject::SetSweepAngle(double degrees) {
    // The old angle is recorded before it is overwritten, and ApplyLatheRecord passes it back to
    // this setter.
    RecordDouble(m_sweepAngle, changeSweepAngle, nullptr, true);
    m_sweepAngle = degrees;
    ClampSweep();
    NotifyChange(changeSweepAngle);
}

void CBezierLatheObject::SetCapped(bool capped) {
    // The record below holds the new state and undo applies its opposite. That opposite is the old
    // state only because an unchanged value returns here.
    if (IsCapped() == capped)
        return;
    RecordBool(capped, changeCapped, nullptr, true);
    m_flags = capped ? (m_flags | kCapped) : (m_flags & ~kCapped);
    NotifyChange(changeCapped);
}

void CBezierLatheObject::SetSmooth(bool smooth) {
    RecordBool(smooth, changeSmooth, nullptr, true);
    m_flags = smooth ? (m_flags | kSmooth) : (m_flags & ~kSmooth);
    NotifyChange(changeSmooth);
}

void CBezierLatheObject::SetSegments(int32_t segments) {
    // As with the angle, the record takes the old count, so it must come before the assignment and
    // the clamp.
    RecordInt(m_sweepSegments, changeSegments, nullptr, true);
    m_sweepSegments = segments;
    ClampSweep();
    NotifyChange(changeSegments);
}

int CBezierLatheObject::SetProfile(const CBezierPath& path) {
    *m_profile = path;
    return RefreshProfile();
}

int CBezierLatheObject::RefreshProfile() {
    // An invalid outline only clears the content flag; the records, bounds and mesh of the
    // previous profile stay as they were.
    if (!m_profile->IsValidOutline(false)) {
        ClearObjectFlagBits(kHasContent);
        return 0;
    }
    SetObjectFlagBits(kHasContent);
    // Evaluates the profile at the current time before its segments are read, so the records match
    // the evaluated curve. An animated profile also gets its mesh rebuilt in this call; a still
    // one does not.
    SetTime(GetTime());
    RebuildSegments();
    return UpdateBounds();
}

int CBezierLatheObject::RebuildSegments() {
    // Returns before RemoveAll, so an empty profile leaves the old records and bounds in place.
    if (m_profile->GetSegmentCount() < 1)
        return 0;
    m_segments.RemoveAll();
    m_segments.Reserve(m_profile->GetSegmentCount());
    bool first = true;
    m_profile->ForEachSegment([&](const CBezierPathSegment& segment) {
        CBezierLatheSegment record;
        record.SetFromPathSegment(segment);
        m_segments.Add(record);
        // The first record seeds the bounds. Starting from zero would stretch them to the axis: a
        // profile from x = 2 to x = 5 would get a minimum of 0.
        if (first) {
            m_maxY = record.maxY;
            m_maxX = record.maxX;
            m_minY = record.minY;
            m_minX = record.minX;
            first = false;
        } else {
            m_maxY = std::max(m_maxY, record.maxY);
            m_maxX = std::max(m_maxX, record.maxX);
            m_minY = std::min(m_minY, record.minY);
            m_minX = std::min(m_minX, record.minX);
        }
        return true;
    });
    return 1;
}

int CBezierLatheObject::SplitSubPaths(C3DObject* group) {
    // The group must be another object. The child loop below runs until this object has no
    // children, and adding each one back to itself would never end.
    if (!group || group == this)
        return 0;
    KTUndoSuppressor suppress;
    // Animate mode is off while the pieces are built and the transform is copied, then set again
    // on both this object and the group if it was on.
    const bool animate = IsAnimateMode();
    ClearAnimateMode();
    CMaterial* material = GetSurfaceMaterial(0);
    std::vector<CBezierLatheObject*> made;
    CBezierPath* collected = nullptr;
    // Turns the points gathered so far into one lathe and resets collected. With nothing gathered
    // it does nothing, which covers the call before the first sub-path and a profile without
    // points.
    const auto finish = [&] {
        if (!collected)
            return;
        collected->UpdateLength();
        auto* lathe = new CBezierLatheObject;
        lathe->EnableUndo();
        lathe->AddRef();
        lathe->SetCapped(IsCapped());
        lathe->SetSweepAngle(m_sweepAngle);
        made.push_back(lathe);
        // SetProfile copies the path, so collected can be released once the lathe is finished. The
        // material and surface are in place before Regenerate, and centring follows it because it
        // needs the new geometry's bounds.
        lathe->SetProfile(*collected);
        auto* surface = new CSurfaceMaterial(KTString("Lathe Surface 1"), material);
        surface->EnableUndo();
        lathe->GetSurfaces()->SetAtGrow(0, surface);
        lathe->SetSurfaceMaterial(0, material, false, false);
        lathe->Regenerate();
        lathe->CenterAtOrigin();
        collected->Release();
        collected = nullptr;
    };
    CBezierControlPointList* points = m_profile->GetPoints();
    for (KTPosition pos = points->GetHeadPosition(); pos;) {
        const CBezierControlPoint* point = points->GetNextPoint(pos);
        // A point that starts a sub-path closes the one before it. The very first point opens a
        // path whether or not it is marked, so points marked yes, no, no, yes, no give two lathes
        // of three and two points.
        if (!collected || point->StartsSubPath()) {
            finish();
            collected = new CBezierPath;
            collected->EnableUndo();
            collected->AddRef();
        }
        collected->AddControlPoint(point->CreateCopy());
    }
    finish();

    while (GetChildCount() > 0) {
        C3DObject* child = GetChildAt(0);
        // Holds the child across the move, since RemoveChild may give up the last reference to it
        // before the group takes one.
        child->AddRef();
        RemoveChild(child, 0);
        group->AddChild(child);
        child->Release();
    }
    group->SetTransform(*GetTransform());
    for (CBezierLatheObject* lathe : made) {
        group->AddChild(lathe);
        // Gives up the reference taken in finish; from here the group keeps the lathe alive.
        lathe->Release();
    }
    group->SetIsGroup(true);
    if (animate) {
        SetAnimateMode();
        group->SetAnimateMode();
    }
    group->UpdateBounds();
    return int(made.size());
}

// --- Undo

void CBezierLatheObject::FreeUndoRecord(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // These records carry a plain number or flag, so there is nothing to free. Code 1401 lies
    // between them but is not one of this class's, and goes to the base.
    if (code == changeSweepAngle || (code >= changeCapped && code <= changeSegments))
        return;
    CMeshObject::FreeUndoRecord(record);
}

// Serves undo and redo alike, because each setter records the state it replaces. After a change
// from 360 to 90 the record holds 360; applying it calls SetSweepAngle(360), which in turn records
// 90 for the way back.
bool CBezierLatheObject::ApplyLatheRecord(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeSweepAngle:
        SetSweepAngle(record->GetDouble());
        break;
    case changeCapped:
        // SetCapped stores the new state, so the opposite is the one to restore: switching caps
        // off records false, and undo sets true.
        SetCapped(!record->GetBool());
        break;
    case changeSmooth:
        SetSmooth(!record->GetBool());
        break;
    case changeSegments:
        SetSegments(record->GetInt());
        break;
    default:
        return false;
    }
    // The setters leave the mesh alone, so it is rebuilt here once the value is back.
    Regenerate();
    return true;
}

void CBezierLatheObject::ApplyUndo(KTUndoData* record) {
    if (!ApplyLatheRecord(record))
        CMeshObject::ApplyUndo(record);
}

void CBezierLatheObject::ApplyRedo(KTUndoData* record) {
    if (!ApplyLatheRecord(record))
        CMeshObject::ApplyRedo(record);
}

// --- Animation

void CBezierLatheObject::RebuildFromAnimation() {
    KTUndoSuppressor suppress;
    // The records come before the build because the samples a build leaves behind refer to them by
    // index.
    RebuildSegments();
    // The setting is shared by all users of the builder, so the previous value is put back after
    // the build.
    const bool show = KTExtrusionBuilder::GetShowTriangulationErrors();
    KTExtrusionBuilder::SetShowTriangulationErrors(false);
    BuildGeometry();
    KTExtrusionBuilder::SetShowTriangulationErrors(show);
    // Without clearing this flag, UpdateBounds could keep the bounds of the previous shape.
    ClearMeshFlagBits(kBoundsValid);
    UpdateBounds();
}

void CBezierLatheObject::SetTime(double t) {
    CMeshObject::SetTime(t);
    if (AnswersAsPlainMesh())
        return;
    // The base has already taken the new time, so the profile is evaluated at the time the object
    // now reports. A change in the profile is then passed up through the object's own flag.
    m_profile->SetTime(GetTime());
    if (m_profile->GetFlags() & kChangedByEvaluation)
        SetFlagBits(kChangedByEvaluation);
    if (m_profile->HasAnimation())
        RebuildFromAnimation();
}

void CBezierLatheObject::ClearAnimation(bool withChildren) {
    CMeshObject::ClearAnimation(withChildren);
    if (AnswersAsPlainMesh() || !m_profile->HasAnimation())
        return;
    m_profile->ClearAnimation(withChildren);
    // With its keys gone the profile no longer counts as animated, and SetTime would not rebuild
    // the mesh. The evaluation and rebuild are therefore done here.
    m_profile->SetTime(GetTime());
    RebuildFromAnimation();
}

void CBezierLatheObject::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    CMeshObject::CollectKeyFrameLists(lists);
    if (!AnswersAsPlainMesh())
        lists.Add(m_profile->GetKeys());
}

double CBezierLatheObject::GetAnimationEndTime() const {
    const double own = CMeshObject::GetAnimationEndTime();
    return AnswersAsPlainMesh() ? own : std::max(own, m_profile->GetAnimationEndTime());
}

bool CBezierLatheObject::HasAnimation() const {
    return CMeshObject::HasAnimation() || (!AnswersAsPlainMesh() && m_profile->HasAnimation());
}

void CBezierLatheObject::ScaleKeyTimes(double factor) {
    CMeshObject::ScaleKeyTimes(factor);
    m_profile->ScaleKeyTimes(factor);
}

void CBezierLatheObject::ClearAnimateMode() {
    CMeshObject::ClearAnimateMode();
    m_profile->ClearAnimateMode();
}

void CBezierLatheObject::SetAnimateMode() {
    CMeshObject::SetAnimateMode();
    m_profile->SetAnimateMode();
}

// --- Queries

int CBezierLatheObject::ContainsPoint(const CVector& world) const {
    if (AnswersAsPlainMesh())
        return CMeshObject::ContainsPoint(world);
    // The test works in the object's own space, where only the height y and the distance r from
    // the y axis matter.
    const CVector p = GetTransform()->inverseMatrix.TransformPoint(world);
    const double r = std::sqrt(p.x * p.x + p.z * p.z);
    bool inside = false;
    if (p.y >= m_minY && p.y <= m_maxY && r >= m_minX && r <= m_maxX) {
        const bool sturm = (m_flags & kSolverSwitch) != 0;
        int crossings = 0;
        // Counts where the profile crosses the height p.y at a radius of r or more; an odd count
        // means inside. With crossings at x = 1 and x = 3, a point at r = 2 counts one and is
        // inside, while r = 0.5 counts two and is outside.
        for (int i = 0; i < m_segments.GetSize(); ++i) {
            const CBezierLatheSegment& s = m_segments.ElementAt(i);
            if (p.y - s.minY < -1e-10 || s.maxY - p.y < -1e-10 || s.maxX < r)
                continue;
            // Coefficients of y(t) - p.y, highest power first.
            const double c[4] = {s.a.y, s.b.y, s.c.y, s.d.y - p.y};
            double roots[3];
            const int n = SolvePolynomialInInterval(3, c, roots, 0.0, 1.0, sturm, 0.0);
            for (int k = 0; k < n; ++k) {
                if (roots[k] >= 0.0 && roots[k] <= 1.0 && s.X(roots[k]) - r >= 0.0)
                    ++crossings;
            }
        }
        inside = crossings % 2 == 1;
    }
    // Flipped normals swap inside and outside, so a point beyond the profile bounds, which skips
    // the count, then answers 1.
    if (GetObjectFlags() & kFlipNormals)
        inside = !inside;
    return inside ? 1 : 0;
}

int CBezierLatheObject::ScaleGeometry(double factor) {
    m_profile->ScaleUniform(factor);
    RebuildSegments();
    // The mesh is scaled, not rebuilt: its samples go with it (v, a share of the length, stays).
    for (ProfileSample& sample : m_profileSamples) {
        sample.x *= factor;
        sample.y *= factor;
    }
    return CMeshObject::ScaleGeometry(factor);
}

int CBezierLatheObject::FinishGeometry() {
    if (AnswersAsPlainMesh())
        return CMeshObject::FinishGeometry();
    // Marks the normals valid without the base's finishing step, so those already in the mesh
    // stay.
    SetMeshFlagBits(kNormalsValid);
    return 1;
}

// --- Archive

void CBezierLatheObject::Serialize(KTArchive& ar) {
    if (AnswersAsPlainMesh()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        CMeshObject::Serialize(ar);
        ar << m_flags;
        m_segments.Serialize(ar);
        m_profile->Serialize(ar);
        ar << m_maxY << m_maxX << m_minY << m_minX << m_reservedCount << m_sweepSegments << m_sweepAngle;
        return;
    }
    const uint32_t version = ar.ReadDWord();
    // Any other version is refused before a field is read, since the layout after it would be
    // unknown. The reads below must keep the order of the writes above.
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CMeshObject::Serialize(ar);
    ar >> m_flags;
    m_segments.Serialize(ar);
    {
        KTUndoSuppressor suppress;
        m_profile->Serialize(ar);
    }
    ar >> m_maxY >> m_maxX >> m_minY >> m_minX >> m_reservedCount >> m_sweepSegments;
    // Version 1 files hold no angle, so they load as a full turn; reading one would consume bytes
    // that belong to the next object.
    m_sweepAngle = version >= 2 ? ar.ReadDouble() : 360.0;
    // Loaded values skip the setters, so they are clamped here before the build uses them. The
    // build also refills the profile samples and texture sweep, which are not stored.
    ClampSweep();
    BuildGeometry();
}
