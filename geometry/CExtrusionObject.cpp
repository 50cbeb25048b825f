// CExtrusionObject: parameters, undo, the archive record and the build from an outline.

#include "geometry/CExtrusionObject.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

KT_IMPLEMENT_SERIAL(CExtrusionObject, CMeshObject, KT_VERSIONABLE_SCHEMA | CExtrusionObject::kArchiveVersion)

// --- Construction

CExtrusionObject::CExtrusionObject() {
    // SetSize compares with the stored size, so the size is given a known value first. The default
    // differs from zero, which makes the call go through and mark the geometry dirty.
    m_size.Set(0.0, 0.0, 0.0);
    SetSize(CVector(1.0, 1.0, 0.2));
}

// The builder base starts fresh instead of being copied; what the copy takes over from the other's
// extrusion side comes through CopyParameters.
CExtrusionObject::CExtrusionObject(const CExtrusionObject& other) : CMeshObject(other), KTExtrusionBuilder() {
    CopyParameters(other);
}

CExtrusionObject& CExtrusionObject::operator=(const CExtrusionObject& other) {
    if (this == &other)
        return *this;
    CMeshObject::operator=(other);
    CopyParameters(other);
    return *this;
}

CExtrusionObject::~CExtrusionObject() = default;

CExtrusionObject* CExtrusionObject::ReadFromArchive(KTArchive& ar) {
    return ar.ReadObjectOf<CExtrusionObject>();
}

// --- Setters

void CExtrusionObject::SetBevelDepth(float depth) {
    if (depth == m_bevelDepth)
        return;
    MarkGeometryDirty();
    // The old value has to be recorded before it is overwritten. ApplyUndo goes through this same
    // setter, so applying a record hands the value it replaces to RecordFloat in turn.
    RecordFloat(m_bevelDepth, changeBevelDepth, nullptr, true);
    m_bevelDepth = depth;
    NotifyChange(changeBevelDepth);
}

void CExtrusionObject::SetBevelSides(uint32_t sides) {
    if (sides == m_bevelSides)
        return;
    MarkGeometryDirty();
    RecordUInt(m_bevelSides, changeBevelSides, nullptr, true);
    m_bevelSides = sides;
    NotifyChange(changeBevelSides);
}

void CExtrusionObject::SetBevelStyle(uint32_t style) {
    if (style == m_bevelStyle)
        return;
    MarkGeometryDirty();
    RecordUInt(m_bevelStyle, changeBevelStyle, nullptr, true);
    m_bevelStyle = style;
    NotifyChange(changeBevelStyle);
}

void CExtrusionObject::SetCurveQuality(int32_t quality) {
    if (quality == m_curveQuality)
        return;
    MarkGeometryDirty();
    RecordInt(m_curveQuality, changeCurveQuality, nullptr, true);
    m_curveQuality = quality;
    NotifyChange(changeCurveQuality);
}

void CExtrusionObject::SetMeshQuality(int32_t quality) {
    if (quality == m_meshQuality)
        return;
    MarkGeometryDirty();
    RecordInt(m_meshQuality, changeMeshQuality, nullptr, true);
    m_meshQuality = quality;
    NotifyChange(changeMeshQuality);
}

void CExtrusionObject::SetSize(const CVector& size) {
    if (size.x == m_size.x && size.y == m_size.y && size.z == m_size.z)
        return;
    MarkGeometryDirty();
    // The order x, y, z is the one ApplyUndo reads back with GetDouble(0) to GetDouble(2).
    const double old[3] = {m_size.x, m_size.y, m_size.z};
    RecordDoubles(old, 3, changeSize, nullptr, true);
    m_size = size;
    NotifyChange(changeSize);
}

// Unlike the value setters, this switch and its counterpart record no undo step and send no change
// notice; they only mark the geometry dirty when the flag really changes.
void CExtrusionObject::EnableBevelScaling() {
    if (IsBevelScaling())
        return;
    KTExtrusionBuilder::m_flags |= kBevelScaling;
    MarkGeometryDirty();
}

void CExtrusionObject::DisableBevelScaling() {
    if (!IsBevelScaling())
        return;
    KTExtrusionBuilder::m_flags &= ~kBevelScaling;
    MarkGeometryDirty();
}

// --- Undo

void CExtrusionObject::FreeUndoRecord(KTUndoData* record) {
    const int code = record->GetChangeCode();
    // The range test relies on the change codes being consecutive, from 2000 to 2005. A new code
    // must stay inside the range tested here and in ApplyRedo, and needs its own case in
    // ApplyUndo.
    if (code >= changeBevelDepth && code <= changeSize)
        return;
    CMeshObject::FreeUndoRecord(record);
}

// Restores a value through its public setter, then regenerates once. Codes of the base class
// return early, so Regenerate is not called here for them.
void CExtrusionObject::ApplyUndo(KTUndoData* record) {
    switch (record->GetChangeCode()) {
    case changeBevelDepth:
        SetBevelDepth(record->GetFloat());
        break;
    case changeBevelSides:
        SetBevelSides(record->GetUInt());
        break;
    case changeBevelStyle:
        SetBevelStyle(record->GetUInt());
        break;
    case changeCurveQuality:
        SetCurveQuality(record->GetInt());
        break;
    case changeMeshQuality:
        SetMeshQuality(record->GetInt());
        break;
    case changeSize:
        SetSize(CVector(record->GetDouble(0), record->GetDouble(1), record->GetDouble(2)));
        break;
    default:
        CMeshObject::ApplyUndo(record);
        return;
    }
    Regenerate();
}

void CExtrusionObject::ApplyRedo(KTUndoData* record) {
    const int code = record->GetChangeCode();
    if (code >= changeBevelDepth && code <= changeSize) {
        // A record holds simply the value to set, so the same code serves both directions.
        ApplyUndo(record);
        return;
    }
    CMeshObject::ApplyRedo(record);
}

// --- Geometry

int CExtrusionObject::ScaleGeometry(double factor) {
    // The fields are written directly, so scaling neither records undo steps here nor marks the
    // geometry dirty. Size, bevel depth and outline vertices must all take the same factor as the
    // mesh, which the base class scales last.
    m_size.Set(m_size.x * factor, m_size.y * factor, m_size.z * factor);
    m_bevelDepth = float(m_bevelDepth * float(factor));
    for (int i = 0; i < m_vertices.GetSize(); ++i) {
        KTPathVertex& v = m_vertices.ElementAt(i);
        const CVector& p = v.GetPosition();
        v.SetPosition(CVector(p.x * factor, p.y * factor, p.z * factor));
    }
    return CMeshObject::ScaleGeometry(factor);
}

int CExtrusionObject::FinishGeometry() {
    // When the class word is zero, the base class's finishing is skipped and the normals the build
    // made are declared valid as they stand.
    if (GetRuntimeClassWord())
        return CMeshObject::FinishGeometry();
    meshFlags |= kNormalsValid;
    return 1;
}

bool CExtrusionObject::BuildFromOutline(KTPathList& outline) {
    // Holds undo recording off for the whole build, on both ways out.
    KTUndoSuppressor suppress;
    // The order matters. Flattening supplies the points that the later steps work on, and the
    // corner normals must exist before points are separated, because CExtrusionPath::NudgeVertex
    // moves a point along its corner normal.
    FlattenOutline(outline);
    ClassifyContours();
    ComputeCornerNormals();
    if (!GetContours().empty())
        SetObjectFlagBits(kHasContent);
    m_vertices.FreeExtra();
    SeparateCoincidentPoints();
    if (!(GetObjectFlags() & kHasContent)) {
        ClearBuildStorage();
        return false;
    }
    BuildMeshFromContours(false);
    // The dirty mark is cleared only once the mesh exists, and the planes are computed from the
    // finished triangles. The build storage goes last, since the mesh is made from it.
    ClearGeometryDirty();
    meshFlags |= kNormalsValid;
    UpdateTrianglePlanes();
    ClearBuildStorage();
    return true;
}

// --- Archive

void CExtrusionObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        // The version goes first because loading needs it to know which fields follow. The field
        // order here must stay in step with SerializeLoad.
        ar.WriteDWord(kArchiveVersion);
        CMeshObject::Serialize(ar);
        ar.WriteFloat(m_bevelDepth);
        ar.WriteDWord(m_bevelSides);
        ar.WriteDWord(m_bevelStyle);
        ar.WriteDWord(uint32_t(m_curveQuality));
        m_size.Serialize(ar);
        ar.WriteDWord(uint32_t(m_meshQuality));
        return;
    }
    const uint32_t version = ar.ReadDWord();
    // Versions outside 1 to 3 are refused before any field is read.
    if (version < 1 || version > kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    SerializeLoad(ar, version);
}

// Fills the fields directly, without the setters, so loading records no undo steps for them. A
// version 1 record has neither quality value and a version 2 record has no mesh quality; the
// member then keeps the value it had.
void CExtrusionObject::SerializeLoad(KTArchive& ar, uint32_t version) {
    CMeshObject::Serialize(ar);
    m_bevelDepth = ar.ReadFloat();
    m_bevelSides = ar.ReadDWord();
    m_bevelStyle = ar.ReadDWord();
    if (version >= 2)
        m_curveQuality = int32_t(ar.ReadDWord());
    m_size.Serialize(ar);
    if (version >= 3)
        m_meshQuality = int32_t(ar.ReadDWord());
}
