// CBezierObject: the outline it owns, fitting the outline, the archive record and the rebuild.

#include "geometry/CBezierObject.h"

#include <algorithm>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "geometry/CBezierPath.h"
#include "materials/CMaterialCategoryList.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/CBezierKeyFrame.h"
#include "scene/CKeyFrameList.h"
#include "scene/C3DObjectSurfaces.h"

// Owns an outline of paths, listens to it, and turns it into a mesh with planar texture
// coordinates. A change reported by the outline triggers a rebuild, and moving to another time
// rebuilds the mesh when a path is animated. Once the runtime class word names the plain mesh
// class, the object counts as converted: building and archiving go to the mesh base, and outline
// changes no longer touch the mesh. The fit scale and centre are only stored here; the outline
// itself moves when the fit is applied or removed.
KT_IMPLEMENT_SERIAL(CBezierObject, CExtrusionObject, KT_VERSIONABLE_SCHEMA | CBezierObject::kArchiveVersion)

// --- Construction

void CBezierObject::MakeOutline() {
    KTUndoSuppressor suppress;
    m_outline = new CExtrusionOutline;
    m_outline->EnableUndo();
    // This reference and the listener entry below are both undone in ReleaseOutline.
    m_outline->AddRef();
    m_outline->AddChangeListener(this);
}

void CBezierObject::ReleaseOutline() {
    if (!m_outline)
        return;
    // The listener goes first, so that nothing the outline reports while being released reaches
    // this object.
    m_outline->RemoveChangeListener(this);
    m_outline->Release();
    m_outline = nullptr;
}

void CBezierObject::MakeSurfaces() {
    KTUndoSuppressor suppress;
    KTString materialName;
    materialName.LoadString(kMaterialNameId);
    CMaterial* material = GetMaterialLibrary().FindMaterial(materialName.GetString());
    // The position in this array is the surface's slot in the list: 0 for caps, 1 for bevels, 2
    // for walls. All three start with the one material looked up above.
    const uint32_t names[3] = {kCapSurfaceNameId, kBevelSurfaceNameId, kWallSurfaceNameId};
    for (int i = 0; i < 3; ++i) {
        KTString name;
        name.LoadString(names[i]);
        auto* surface = new CSurfaceMaterial(name, material);
        surface->EnableUndo();
        GetSurfaces()->SetAtGrow(i, surface);
    }
}

CBezierObject::CBezierObject() {
    MakeSurfaces();
    MakeOutline();
    SetObjectFlagBits(kUserObject);
    ClearMeshFlagBits(kStoresGeometry);
}

CBezierObject::CBezierObject(const CBezierObject& other) : CExtrusionObject(other) {
    // The copy gets an outline of its own and then takes over the other's contents, so editing one
    // object leaves the other's outline alone.
    MakeOutline();
    {
        KTUndoSuppressor suppress;
        *m_outline = *other.m_outline;
    }
    m_reserved = other.m_reserved;
    m_fitScale = other.m_fitScale;
    m_centre = other.m_centre;
}

CBezierObject& CBezierObject::operator=(const CBezierObject& other) {
    if (this == &other)
        return *this;
    // The outline is assigned through its pointer below, not replaced, so this object's reference
    // and listener entry stay valid.
    CExtrusionObject::operator=(other);
    *m_outline = *other.m_outline;
    m_reserved = other.m_reserved;
    m_fitScale = other.m_fitScale;
    m_centre = other.m_centre;
    return *this;
}

CBezierObject::~CBezierObject() {
    ReleaseOutline();
}

CBezierObject* CBezierObject::ReadFromArchive(KTArchive& ar) {
    return ar.ReadObjectOf<CBezierObject>();
}

CAnimatedObject* CBezierObject::Clone() const {
    // Making the copy is not an undoable step; undo is switched on for the copy only once it is
    // complete.
    KTUndoSuppressor suppress;
    CBezierObject* copy = new CBezierObject(*this);
    copy->EnableUndo();
    return copy;
}

uint32_t CBezierObject::GetDefaultNameId() const {
    return kDefaultNameId;
}

// --- Outline

void CBezierObject::AddPath(KTPath* path) {
    m_outline->AddTail(path);
    m_outline->SetOutlineModified();
}

void CBezierObject::FitOutline() {
    // The defaults are set before the early return, so an empty outline ends with scale 1 and
    // centre 0 and not with the values of an earlier fit.
    m_fitScale = 1.0;
    m_centre.Set(0.0, 0.0, 0.0);
    if (!m_outline || m_outline->IsEmpty())
        return;
    CVector minimum, maximum;
    m_outline->GetBounds(minimum, maximum, true);
    m_centre.Set((minimum.x + maximum.x) / 2, (minimum.y + maximum.y) / 2, (minimum.z + maximum.z) / 2);
    // Only x and y decide the scale; depth affects the centre alone. A size of 8 by 4 gives 1 / 16
    // = 0.0625, which brings the longer side to 0.5.
    const double extent = std::max(maximum.x - minimum.x, maximum.y - minimum.y);
    const double scale = 1.0 / (2.0 * extent);
    // Outlines are never enlarged: an extent of 0.2 would give 2.5 and gets 1. An extent of zero
    // divides to infinity and also gets 1, and the comparison of scale with itself catches NaN,
    // which passes the other two tests.
    m_fitScale = scale > 1.0 || scale < 1e-10 || !(scale == scale) ? 1.0 : scale;
}

void CBezierObject::ApplyOutlineFit(const CVector* centre, const double* scale) {
    const CVector c = centre ? *centre : m_centre;
    // Moving comes before scaling, and RemoveOutlineFit reverses both in the opposite order. With
    // centre 4 and scale 0.1, x = 9 becomes 5 and then 0.5; going back, 0.5 becomes 5 and then 9.
    // The same centre and scale must be used both ways.
    m_outline->TranslatePaths(CVector(-c.x, -c.y, -c.z));
    m_outline->Scale(scale ? *scale : m_fitScale);
}

void CBezierObject::RemoveOutlineFit(const CVector* centre, const double* scale) {
    m_outline->Scale(1.0 / (scale ? *scale : m_fitScale));
    m_outline->TranslatePaths(centre ? *centre : m_centre);
}

void CBezierObject::PruneOutline() {
    CExtrusionOutline::RemoveInvalidPaths(*m_outline);
    if (m_outline->IsEmpty())
        ClearObjectFlagBits(kHasContent);
    else
        SetObjectFlagBits(kHasContent);
}

void CBezierObject::SetOutline(const CExtrusionOutline& list) {
    *m_outline = list;
    // Set after the assignment, so the list's flags replace whatever the copying left in the
    // outline.
    m_outline->SetModifiedFlags(list.GetModifiedFlags());
    PruneOutline();
    MarkGeometryDirty();
}

void CBezierObject::PruneOutlineAndMarkDirty() {
    PruneOutline();
    MarkGeometryDirty();
}

// --- Building

int CBezierObject::BuildGeometry() {
    // A converted object no longer follows its outline, so the mesh base does the build.
    if (IsConverted())
        return CMeshObject::BuildGeometry();
    BuildFromOutline(*m_outline);
    UpdateBounds();
    // Remembered because the projection below must not leave an untextured object textured.
    const bool wasTextured = IsTextured();
    ClearMeshFlagBits(kBoundsValid | kStoresGeometry | kOwnsGeometry);
    CSVector minimum, maximum;
    GetVertexBounds(minimum, maximum);
    CSVector size(maximum.x - minimum.x, maximum.y - minimum.y, maximum.z - minimum.z);
    CSVector offset(0.5f, 0.5f, 0.0f);
    // The negated middle of the vertices: for x from 2 to 6 the size is 4 and this value is -4.
    CSVector centre(-(minimum.x + maximum.x) / 2, -(minimum.y + maximum.y) / 2, -(minimum.z + maximum.z) / 2);
    if (GetTriangleCount() > 0)
        ProjectPlanar(false, size, offset, centre);
    if (!wasTextured)
        SetTextured(false);
    // The draw list is rebuilt before the notification, so listeners that respond to it meet the
    // finished mesh.
    RebuildDrawList();
    SetModelerFlagBits(kAllChanged);
    NotifyChange(changeModelerFinished);
    return 1;
}

int CBezierObject::Regenerate() {
    // The tree belongs to the old triangles, so it goes before new ones are built.
    FreeBoundsTree();
    return BuildGeometry() != 0;
}

void CBezierObject::OnChange(KTChangeObject* sender, int changeCode, void* data) {
    // Only this object's own outline causes a rebuild. The base receives each notification, after
    // the rebuild if there was one.
    if (sender && sender == m_outline && !IsConverted())
        Rebuild();
    CExtrusionObject::OnChange(sender, changeCode, data);
}

// --- Animation

namespace {

template <class F> void EachPath(const CExtrusionOutline* outline, F f) {
    if (!outline)
        return;
    for (KTPosition pos = outline->GetHeadPosition(); pos;) {
        KTPath* path = outline->GetPath(pos);
        // The position moves on before f runs, so the walk does not depend on the current path's
        // entry afterwards.
        outline->GetNext(pos);
        if (path)
            f(path);
    }
}

} // namespace

void CBezierObject::RebuildFromAnimation() {
    KTUndoSuppressor suppress;
    // The message setting is put back after the build, so a rebuild during playback is silent
    // while later edits keep the user's choice.
    const bool show = GetShowTriangulationErrors();
    SetShowTriangulationErrors(false);
    BuildGeometry();
    SetShowTriangulationErrors(show);
    // With the valid bit cleared, the bounds are worked out again for the new mesh.
    ClearMeshFlagBits(kBoundsValid);
    UpdateBounds();
}

void CBezierObject::SetTime(double t) {
    CExtrusionObject::SetTime(t);
    if (IsConverted())
        return;
    bool animated = false;
    EachPath(m_outline, [&](KTPath* path) {
        animated = path->HasAnimation() || animated;
        // The paths get the time the base has stored, which keeps them in step with this object. A
        // path changed by the evaluation passes its flag up.
        path->SetTime(GetTime());
        if (path->GetFlags() & kChangedByEvaluation)
            SetFlagBits(kChangedByEvaluation);
    });
    if (animated)
        RebuildFromAnimation();
}

void CBezierObject::ClearAnimation(bool withChildren) {
    CExtrusionObject::ClearAnimation(withChildren);
    if (IsConverted())
        return;
    // Noted before the keys go, because SetTime below no longer finds an animated path and so does
    // not rebuild; the explicit rebuild at the end does it.
    bool animated = false;
    EachPath(m_outline, [&](KTPath* path) {
        if (path->HasAnimation()) {
            animated = true;
            path->ClearAnimation(withChildren);
        }
    });
    SetTime(GetTime());
    if (animated)
        RebuildFromAnimation();
}

void CBezierObject::CollectKeyFrameLists(CKeyFrameListArray& lists) {
    CExtrusionObject::CollectKeyFrameLists(lists);
    if (IsConverted())
        return;
    EachPath(m_outline, [&](KTPath* path) {
        // A bezier path hands over its key list directly, while other kinds collect their own.
        if (path->IsKindOf(&CBezierPath::s_runtimeClass))
            lists.Add(static_cast<CBezierPath*>(path)->GetKeys());
        else
            path->CollectKeyFrameLists(lists);
    });
}

double CBezierObject::GetAnimationEndTime() const {
    double end = CExtrusionObject::GetAnimationEndTime();
    if (!IsConverted())
        EachPath(m_outline, [&](KTPath* path) { end = std::max(end, path->GetAnimationEndTime()); });
    return end;
}

bool CBezierObject::HasAnimation() const {
    bool animated = CExtrusionObject::HasAnimation();
    if (!IsConverted())
        EachPath(m_outline, [&](KTPath* path) { animated = animated || path->HasAnimation(); });
    return animated;
}

void CBezierObject::ScaleKeyTimes(double factor) {
    CExtrusionObject::ScaleKeyTimes(factor);
    EachPath(m_outline, [&](KTPath* path) { path->ScaleKeyTimes(factor); });
}

void CBezierObject::ClearAnimateMode() {
    CExtrusionObject::ClearAnimateMode();
    EachPath(m_outline, [](KTPath* path) { path->ClearAnimateMode(); });
}

void CBezierObject::SetAnimateMode() {
    CExtrusionObject::SetAnimateMode();
    EachPath(m_outline, [](KTPath* path) { path->SetAnimateMode(); });
}

void CBezierObject::ReleasePreview() {
    {
        KTUndoSuppressor suppress;
        m_outline->RemoveAllAndFree(false);
    }
    m_reserved = 0;
    m_fitScale = 1.0;
    m_centre.Set(0.0, 0.0, 0.0);
    SetObjectFlagBits(kUserObject);
}

// --- Archive

void CBezierObject::Serialize(KTArchive& ar) {
    // The mesh record alone is written or read for a converted object, with no outline and no fit.
    if (IsConverted()) {
        CMeshObject::Serialize(ar);
        return;
    }
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        CExtrusionObject::Serialize(ar);
        ar.WriteDWord(m_reserved);
        m_outline->Serialize(ar);
        ar.WriteDouble(m_fitScale);
        m_centre.Serialize(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    if (version != 1 && version != 2)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    // The outline's notifications while loading trigger no rebuild.
    SetActiveCount(GetActiveCount() - 1);
    // The active count is raised again on both ways out, since an exception would otherwise leave
    // it one too low.
    try {
        CExtrusionObject::Serialize(ar);
        m_reserved = ar.ReadDWord();
        m_outline->Serialize(ar);
        if (version == 2) {
            m_fitScale = ar.ReadDouble();
            m_centre.Serialize(ar);
        }
    } catch (...) {
        SetActiveCount(GetActiveCount() + 1);
        throw;
    }
    SetActiveCount(GetActiveCount() + 1);
    // Notifications were held back during loading, so the mesh is built here once. Version 1
    // records hold no fit, so it is then computed from the loaded outline.
    BuildGeometry();
    if (version == 1)
        FitOutline();
}
