// CMeshObject: construction, copies, the archive record and the draw list.

#include "geometry/CMeshObject.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/C3DObjectSurfaces.h"
#include "geometry/KTMeshMorphGroup.h"

// Keeps an indexed triangle mesh together with its draw list, which holds three separate vertices
// for each triangle. Builders fill the arrays after ResetGeometry, FinishGeometry derives edges
// and normals, and RebuildDrawList copies the result out and fills the index lists of the
// surfaces. With a modeler attached, FinishGeometry leaves the draw list alone. Loading reads the
// arrays into temporaries, checks them, then commits, mends and rebuilds, along paths that depend
// on the record's version.
KT_IMPLEMENT_SERIAL(CMeshObject, C3DObject, KT_VERSIONABLE_SCHEMA | CMeshObject::kArchiveVersion)

namespace {

constexpr uint32_t kVectorOptionBit = 1u << 22;
constexpr const char* kModelerStateClass = "KTModelerState";

bool IsCompositeClass(const KTObject* object) {
    static const KTRuntimeClass* composite = FindRuntimeClass("CCompositeObject");
    // The static keeps the first answer. While that is null the lookup is repeated, so a class
    // registered after the first call is still found.
    if (!composite)
        composite = FindRuntimeClass("CCompositeObject");
    return composite && object->IsKindOf(composite);
}

} // namespace

// --- Construction

void CMeshObject::InitMembers() {
    boundsMin.Set(kEmptyMinimum, kEmptyMinimum, kEmptyMinimum);
    boundsMax.Set(-kEmptyMinimum, -kEmptyMinimum, -kEmptyMinimum);
    meshFlags = 0;
    smoothingAngle = 30.0f;
    smoothingMode = smoothGroups;
    // The mesh holds one reference to this list. The destructor gives it back, and so does
    // SerializeLoad when it puts a loaded list in its place.
    morphGroups = new KTMeshMorphGroupList(10);
    morphGroups->EnableUndo();
    morphGroups->AddRef();
    activeMorphGroup = -1;
    xamlReferences = 0;
    xamlSurfaceData = nullptr;
    ownsTextureBaker = 1;
    textureBaker = nullptr;
}

CMeshObject::CMeshObject() {
    KTUndoSuppressor suppress;
    InitMembers();
    vectorStyles.SetFillBits(0x80);
    vectorStyles.SetEdgeBits(0x8000);
    vectorStyles.SetLineWidth(1.0);
    vectorStyles.SetFlags(vectorStyles.GetFlags() | kVectorOptionBit);
    meshFlags |= kStoresGeometry;
    SetObjectFlagBits(kUserObject);
    SetTextured(true);
    ResetModelerState();
}

CMeshObject::CMeshObject(const CMeshObject& other) : C3DObject(other) {
    KTUndoSuppressor suppress;
    // Both calls must precede CopyMeshSettings, which reads meshFlags and modeler. The copy starts
    // without a modeler, even if the source has one.
    InitMembers();
    ResetModelerState();
    CopyMeshSettings(other);
}

CMeshObject& CMeshObject::operator=(const CMeshObject& other) {
    if (this == &other)
        return *this;
    C3DObject::operator=(other);
    CopyMeshSettings(other);
    return *this;
}

CMeshObject::~CMeshObject() {
    xamlReferences = 0;
    ReleaseXamlSurfaceData();
    {
        KTUndoSuppressor suppress;
        ClearGeometry();
        // A group kept alive by an undo record must not call back into this mesh.
        morphGroups->RemoveListenerFromAll(this);
        morphGroups->RemoveAllAndFree(false);
        morphGroups->Release();
        morphGroups = nullptr;
        ReleaseTextureBaker();
    }
}

// Copies the settings, and the geometry too if the source owns it or this object's class word is
// the plain mesh's. Otherwise the arrays stay as they are.
void CMeshObject::CopyMeshSettings(const CMeshObject& source) {
    if (this == &source)
        return;
    // Ownership belongs to the object and is not copied: the assignment of meshFlags below
    // overwrites this bit, and the last line puts the old one back.
    const uint32_t owned = meshFlags & kOwnsGeometry;
    boundsMin = source.boundsMin;
    boundsMax = source.boundsMax;
    meshFlags = source.meshFlags;
    smoothingAngle = source.smoothingAngle;
    smoothingMode = source.smoothingMode;
    vectorStyles = source.vectorStyles;
    if ((source.meshFlags & kOwnsGeometry) || GetRuntimeClassWord() == &s_runtimeClass) {
        CopyGeometryFrom(source);
        // With a modeler attached the draw list is not rebuilt here; the change is only flagged.
        if (modeler)
            modelerFlags |= kAllChanged;
        else
            RebuildDrawList();
    }
    meshFlags = (meshFlags & ~kOwnsGeometry) | owned;
}

CAnimatedObject* CMeshObject::Clone() const {
    KTUndoSuppressor suppress;
    auto* clone = new CMeshObject(*this);
    // The copy answers as a plain mesh whatever this object's class.
    clone->SetRuntimeClassWord(nullptr);
    clone->EnableUndo();
    if (meshFlags & kOwnsGeometry)
        clone->CopyGeometryFrom(*this);
    return clone;
}

CMeshObject* CMeshObject::AsMesh() {
    return this;
}

int CMeshObject::IsMesh() const {
    return 1;
}

bool CMeshObject::IsDerivedMesh() const {
    // Goes by the runtime class the object reports, which can differ from its C++ type.
    return GetRuntimeClass() != &s_runtimeClass;
}

// --- Modeler state

void CMeshObject::ResetModelerState() {
    // The pointer is dropped without a release, so this suits an object that holds no state yet,
    // as in the constructors.
    modeler = nullptr;
    selectedEdges = selectedFaces = selectedVertices = 0;
    surfaceCounter = 0;
    markedEdges = 0;
    allSmoothingGroups = selectedSmoothingGroups = 0;
    modelerFlags = kAllChanged;
    pickDepth = 0xFFFFFFFF;
    pickVertex = kNone;
    activeSurface = -1;
    activeVertex = kNone;
    copySurfaceCounter = extrudeSurfaceCounter = selectionSurfaceCounter = 1;
    selectionCentre = CSVector();
    selectionWorldCentre = CSVector();
    // Adds a zero normal at the end of the array, which is index 0 when the array is empty.
    // ResetGeometry and ClearGeometry remove it again.
    normals.Add(CSVector());
}

// Copies the selection, the counters and the edge map, but not the modeler pointer, the pick
// fields or the smoothing group masks. The edge map describes the other mesh's triangles, so this
// mesh must have matching geometry.
void CMeshObject::CopyModelerState(const CMeshObject& other) {
    modelerFlags = other.modelerFlags;
    activeSurface = other.activeSurface;
    activeVertex = other.activeVertex;
    copySurfaceCounter = other.copySurfaceCounter;
    extrudeSurfaceCounter = other.extrudeSurfaceCounter;
    selectionSurfaceCounter = other.selectionSurfaceCounter;
    selectedEdges = other.selectedEdges;
    selectedFaces = other.selectedFaces;
    selectedVertices = other.selectedVertices;
    surfaceCounter = other.surfaceCounter;
    selectionCentre = other.selectionCentre;
    selectionWorldCentre = other.selectionWorldCentre;
    edgeMap = other.edgeMap;
    markedEdges = other.markedEdges;
}

// --- Building

int CMeshObject::AddTriangle() {
    KTMeshTriangle t;
    t.Init();
    t.modelerFlags = 0x7200;
    t.smoothingGroups = 1;
    t.surface = 0;
    modelerFlags |= kGeometryChanged;
    return triangles.Add(t);
}

void CMeshObject::SetTriangleSurface(int surface, int triangle) {
    if (triangle < 0 || triangle >= triangles.GetSize())
        return;
    // The surface is not checked and is cut to 16 bits, so -1 is stored as 65535. RebuildDrawList
    // gives a triangle whose surface does not exist no place in an index list.
    triangles[triangle].surface = uint16_t(surface);
    modelerFlags |= kGeometryChanged;
}

// Always appends, so equal positions get separate indices, and returns the new index. The cached
// bounds no longer hold afterwards.
int CMeshObject::AddVertex(const CSVector& position) {
    const int index = vertices.GetSize();
    vertices.SetAtGrow(index, position);
    vertices[index].flags = 0;
    modelerFlags |= kGeometryChanged;
    meshFlags &= ~kBoundsValid;
    return index;
}

// Empties the arrays before creating the lookup tables, so that these start without old entries.
// Unlike ClearGeometry it leaves the surfaces, index lists and edge map alone; FinishNormals
// builds a new edge map only when the old one is empty.
void CMeshObject::ResetGeometry() {
    vertices.SetSize(0);
    normals.SetSize(0);
    triangles.SetSize(0);
    vertices.CreateLookupTable();
    normals.CreateLookupTable();
    meshFlags &= ~kBoundsValid;
}

void CMeshObject::DropLookupTables() {
    vertices.FreeLookupTable();
    normals.FreeLookupTable();
}

void CMeshObject::ClearGeometry() {
    normals.SetSize(0);
    triangles.SetSize(0);
    vertices.SetSize(0);
    // The surfaces, index lists and edge map go along with the arrays, because they refer to
    // triangles and vertices that no longer exist.
    if (CSurfaceMaterialArray* surfaceArray = GetSurfaces())
        EmptySurfaceArray(surfaceArray);
    modelerFlags |= kAllChanged;
    for (KTArray<uint32_t>& list : indexLists)
        list.SetSize(0);
    edgeMap.Empty();
    meshFlags &= ~(kBoundsValid | kNormalsValid);
}

// A plain mesh has no parameters to build from, so its existing triangles are the result and the
// answer is 0 even when there are some. The draw list is refreshed only if the runtime class is
// the plain mesh itself.
int CMeshObject::BuildGeometry() {
    if (triangles.GetSize() > 0) {
        SetObjectFlagBits(kHasContent);
        if (GetRuntimeClass() == &s_runtimeClass)
            RebuildDrawList();
    }
    return 0;
}

void CMeshObject::FinishNormals() {
    if (triangles.GetSize() > 0 && edgeMap.IsEmpty()) {
        // The smoothing reads each triangle's edges from the list the rebuild makes, not the index.
        static thread_local std::vector<const KTModelerEdge*> edgesOfTriangles;
        // The list holds three entries for each triangle, hence the division by 3: 240 entries
        // serve 80 triangles. The buffer is kept for each thread and reused, so the view passed on
        // is good only until the next call.
        BuildEdgeMap(&edgesOfTriangles);
        RecomputeAllNormals(EdgesOfTriangles{edgesOfTriangles.data(), int(edgesOfTriangles.size() / 3)});
    } else {
        // An edge map that exists already is kept, and no edge list is made for the smoothing.
        RecomputeAllNormals();
    }
}

int CMeshObject::FinishGeometry() {
    // Normals come first, since the draw list takes copies of them.
    FinishNormals();
    if (!modeler)
        RebuildDrawList();
    return 1;
}

// --- Draw list

void CMeshObject::WriteDrawCorners(int j) {
    // Picking works on the positions in the draw list, so whatever it has prepared is stale once a
    // corner changes.
    pickTriangles.Invalidate();
    const KTMeshTriangle& t = triangles[j];
    const int vertexCount = vertices.GetSize();
    const int normalCount = normals.GetSize();
    CSVector2D uv[3];
    if (meshFlags & kTextured)
        t.ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
    else
        ProjectBySurfaceMaterial(j, uv);
    for (int k = 0; k < 3; ++k) {
        // Corner k of triangle j lies at 3j + k, so triangle 5 fills entries 15 to 17. The list
        // must already have that size.
        KTMeshDrawVertex& d = drawList[3 * j + k];
        // An index past the end gives a zero vector instead of a read outside the array; the
        // normal below is handled the same way.
        d.position = t.vertices[k] < vertexCount ? vertices[t.vertices[k]].position : CSVector();
        d.normal = t.cornerNormals[k] < uint32_t(normalCount) ? normals[int(t.cornerNormals[k])] : CSVector();
        d.u = uv[k].x;
        d.v = uv[k].y;
    }
}

int CMeshObject::PickTriangle(const CSVector& from, const CSVector& to, float& at) {
    at = 0.0f;
    const int count = triangles.GetSize();
    // Returns -1 when the mesh is empty or the draw list is out of step with it: 10 triangles need
    // exactly 30 entries.
    if (count == 0 || drawList.GetSize() != 3 * count)
        return -1;
    return pickTriangles.Nearest(&drawList.GetData()->position, sizeof(KTMeshDrawVertex), count, from, to, at);
}

int CMeshObject::RebuildDrawList() {
    const int count = triangles.GetSize();
    pickTriangles.Invalidate();
    drawList.SetSize(3 * count);
    const int surfaceCount = GetSurfaceCount();
    // Each surface's index list is sized once: growing it corner by corner would copy it again and
    // again.
    std::vector<int> perSurface(size_t(surfaceCount), 0);
    // The first pass counts, the second writes, with perSurface set back to 0 to serve as the
    // write position. For triangles on surfaces 0, 1, 0 the sizes are 6 and 3; surface 0 receives
    // 0, 1, 2, 6, 7, 8 and surface 1 receives 3, 4, 5.
    for (int j = 0; j < count; ++j) {
        if (triangles[j].surface < surfaceCount)
            perSurface[triangles[j].surface] += 3;
    }
    for (int s = 0; s < surfaceCount; ++s) {
        if (CSurfaceMaterial* surface = GetSurface(s))
            surface->indices.SetSize(perSurface[size_t(s)]);
        perSurface[size_t(s)] = 0;
    }
    for (int j = 0; j < count; ++j) {
        const KTMeshTriangle& t = triangles[j];
        // A triangle without a surface still gets its three draw vertices, which keeps the 3j + k
        // numbering whole, but no indices.
        if (CSurfaceMaterial* surface = t.surface < surfaceCount ? GetSurface(t.surface) : nullptr) {
            for (int k = 0; k < 3; ++k)
                surface->indices[perSurface[t.surface]++] = uint32_t(3 * j + k);
        }
        WriteDrawCorners(j);
    }
    return count;
}

// --- Archive

void CMeshObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        SerializeStore(ar);
        return;
    }
    const uint32_t version = ar.ReadDWord();
    switch (version) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
        SerializeLoad(ar, version);
        return;
    // Versions 6 and 7 have no case above and are refused like unknown ones.
    default:
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    }
}

void CMeshObject::SerializeStore(KTArchive& ar) {
    // A mesh past what a mesh holds would be written as a record that no reader takes: the store fails
    // before it writes anything of the mesh.
    if ((meshFlags & kStoresGeometry) &&
        (triangles.GetSize() > kMaxElements || vertices.GetSize() > kMaxElements))
        ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
    ar.WriteDWord(kArchiveVersion);
    C3DObject::Serialize(ar);
    // The flags come ahead of the arrays because the reader decides by kStoresGeometry whether
    // arrays follow. Field order here must match SerializeLoad.
    ar.WriteDWord(meshFlags);
    ar.WriteFloat(smoothingAngle);
    ar.WriteDWord(uint32_t(smoothingMode));
    ar.WriteDWord(uint32_t(copySurfaceCounter));
    ar.WriteDWord(uint32_t(extrudeSurfaceCounter));
    ar.WriteDWord(uint32_t(selectionSurfaceCounter));
    ar.WriteDWord(uint32_t(activeMorphGroup));
    // Normals are not written; for records from version 5 on, the loader computes them again.
    if (meshFlags & kStoresGeometry) {
        triangles.Serialize(ar);
        vertices.Serialize(ar);
        morphGroups->Serialize(ar);
    }
    vectorStyles.Serialize(ar);
}

namespace {

// The three arrays of a stored mesh, read into temporaries so that a bad record leaves the mesh as it
// was; indices are checked before the mesh uses them.
struct LoadedGeometry {
    CSVectorArray normals;
    CMeshTriangleArray triangles;
    CMeshVertexArray vertices;
};

// Applies the same limit as SerializeStore; a count equal to kMaxElements passes.
void CheckCounts(KTArchive& ar, const LoadedGeometry& g) {
    if (g.triangles.GetSize() > CMeshObject::kMaxElements || g.vertices.GetSize() > CMeshObject::kMaxElements)
        ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
}

// Every group names vertices of the mesh (its targets were checked against its vertex count).
void CheckMorphGroups(KTArchive& ar, const KTMeshMorphGroupList& groups, int vertexCount) {
    for (KTPosition pos = groups.GetHeadPosition(); pos;) {
        const auto* group = static_cast<const KTMeshMorphGroup*>(groups.GetNext(pos));
        if (!group)
            continue;
        const KTIntArray& map = group->GetVertexMap();
        for (int i = 0; i < map.GetSize(); ++i) {
            // With 42 vertices the indices 0 to 41 pass. One bad index rejects the whole record.
            if (map[i] < 0 || map[i] >= vertexCount)
                ThrowArchiveException(KTArchiveException::badIndex, ar.m_strFileName);
        }
    }
}

} // namespace

void CMeshObject::SerializeLoad(KTArchive& ar, uint32_t version) {
    C3DObject::Serialize(ar);
    uint32_t flags = ar.ReadDWord();
    const float angle = ar.ReadFloat();
    // Values that a record's version lacks keep what the object holds now.
    int32_t mode = smoothingMode;
    if (version >= 5)
        mode = int32_t(ar.ReadDWord());
    // The three counters stand here from version 5 on. Versions 3 and 4 have them after the
    // geometry, where they are read further down, and versions 1 and 2 have none.
    int32_t counters[3] = {copySurfaceCounter, extrudeSurfaceCounter, selectionSurfaceCounter};
    if (version >= 5) {
        for (int32_t& c : counters)
            c = int32_t(ar.ReadDWord());
    }
    int32_t activeGroup = activeMorphGroup;
    if (version == 9)
        activeGroup = int32_t(ar.ReadDWord());

    if (version <= 4) {
        // Old records: smoothing came from two flag bits.
        mode = smoothNone;
        // The groups bit counts only together with the on bit: on alone gives smoothAngle, both
        // give smoothGroups, and the groups bit alone leaves smoothNone.
        if (flags & kSmoothingOnV1)
            mode = (flags & kSmoothingGroupsV1) ? smoothGroups : smoothAngle;
        flags &= ~0x160u;
    }
    meshFlags = flags;
    smoothingAngle = angle;
    smoothingMode = mode;
    activeMorphGroup = activeGroup;

    const bool plain = AnswersAsPlainMesh();
    if (meshFlags & kStoresGeometry) {
        LoadedGeometry g;
        if (version <= 4)
            g.normals.Serialize(ar);
        g.triangles.Serialize(ar);
        g.vertices.Serialize(ar);
        CheckCounts(ar, g);
        KTMeshMorphGroupList* groups = nullptr;
        if (version == 9) {
            groups = new KTMeshMorphGroupList(10);
            groups->EnableUndo();
            groups->AddRef();
            try {
                groups->Serialize(ar);
                CheckMorphGroups(ar, *groups, g.vertices.GetSize());
            } catch (...) {
                // Nothing else releases this raw pointer, so the list is emptied and its reference
                // given back before the exception travels on. The mesh still has its old groups at
                // this point.
                groups->RemoveAllAndFree(false);
                groups->Release();
                throw;
            }
        }
        // Commit.
        if (version <= 4)
            normals.TakeBlock(g.normals);
        triangles.TakeBlock(g.triangles);
        vertices.TakeBlock(g.vertices);
        if (groups) {
            // The old groups are given up only now that the loaded ones have been read and
            // checked.
            morphGroups->RemoveAllAndFree(false);
            morphGroups->Release();
            morphGroups = groups;
        }
        MendLoadedIndices(version <= 4);
        if (version >= 5) {
            // Other derived classes lose kStoresGeometry here, so their next store writes no
            // arrays unless the flag is set again.
            const bool keep = plain || (version == 9 && IsCompositeClass(this));
            if (!keep)
                meshFlags &= ~kStoresGeometry;
            // Order matters: triangles are removed before edges are derived from them, and the
            // edge map is emptied because FinishNormals keeps one that has entries.
            RemoveTrianglesWithBadSurface();
            edgeMap.Empty();
            meshFlags &= ~kNormalsValid;
            markedEdges = 0;
            // The class is named in the call so that no override in a derived class runs in its
            // place.
            CMeshObject::FinishGeometry();
            UpdateTrianglePlanes();
            // FinishGeometry skips the draw list when a modeler is attached; this call makes it in
            // that case too.
            RebuildDrawList();
            if (version == 9)
                ListenToMorphGroups();
        } else {
            // Version 1 keeps triangles with a bad surface; they are drawn through no index list.
            // The normals stored in these old records are used as they are.
            if (version >= 2)
                RemoveTrianglesWithBadSurface();
            RebuildDrawList();
        }
    }
    if (version <= 4) {
        // For version 1 the planes are updated only in an object of exactly this class; versions 2
        // to 4 do it for derived classes too, below.
        if (version == 1 && std::strcmp(GetRuntimeClass()->m_className, "CMeshObject") == 0) {
            edgeMap.Empty();
            meshFlags &= ~kNormalsValid;
            markedEdges = 0;
            UpdateTrianglePlanes();
        }
        meshFlags &= ~kBoundsValid;
        if (version >= 2)
            UpdateTrianglePlanes();
        if (version >= 3) {
            for (int32_t& c : counters)
                c = int32_t(ar.ReadDWord());
        }
        if (version == 3) {
            const KTRuntimeClass* cls = FindRuntimeClass(kModelerStateClass);
            KTObject* state = GetModelerState();
            // An existing state is read into rather than replaced. Without any object the state's
            // data could not be read from the archive, so a class that cannot be created ends the
            // load.
            if (!state) {
                state = cls ? cls->CreateObject() : nullptr;
                if (!state)
                    ThrowArchiveException(KTArchiveException::badClass, ar.m_strFileName);
                SetModelerState(state);
            }
            state->Serialize(ar);
            // A state that was never stored into is dropped again.
            if (!KeepsLoadedModelerState(state))
                SetModelerState(nullptr);
        }
    } else {
        meshFlags &= ~kBoundsValid;
    }
    // Assigned last because the counters may have been read at either of two places; for versions
    // 1 and 2 this writes the old values back.
    copySurfaceCounter = counters[0];
    extrudeSurfaceCounter = counters[1];
    selectionSurfaceCounter = counters[2];
    if (version >= 8)
        vectorStyles.Serialize(ar);
}

// Brings the indices of a loaded mesh into range instead of refusing the record. Normal indices
// need this only up to version 4, since later records have their normals computed after this call.
void CMeshObject::MendLoadedIndices(bool withNormals) {
    if (triangles.GetSize() == 0)
        return;
    if (vertices.GetSize() == 0) {
        // No corner can be brought into range: the triangles go.
        triangles.SetSize(0);
        return;
    }
    ClampVertexIndices();
    if (!withNormals)
        return;
    const uint32_t count = uint32_t(normals.GetSize());
    for (int i = 0; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        auto mend = [count](uint32_t& index) {
            // kNone means no normal and is kept. With 40 normals, index 39 stays and 57 becomes 0;
            // with no normals at all, 57 becomes kNone.
            if (index != kNone && index >= count)
                index = count > 0 ? 0 : kNone;
        };
        mend(t.faceNormal);
        for (uint32_t& n : t.cornerNormals)
            mend(n);
    }
}
