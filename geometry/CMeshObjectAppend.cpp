// CMeshObject: appending one mesh to another, copying surfaces, placing geometry and the texture baker.

#include "geometry/CMeshObject.h"

#include <algorithm>
#include <vector>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObjectInternal.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "render/CDrawingParameters.h"
#include "render/KTTextureBaker.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"
#include "scene/C3DObjectInternal.h"

using namespace meshobject;

namespace {

constexpr uint32_t kPrefixedSurfaceNameId = 21554;
// Mask of the two lowest flag bits. ClearFlagBits applies the same mask to vertices, triangles,
// edges and surfaces.
constexpr uint16_t kHighlightAndSelection = 0x3;

// Builds the name from the string resource, passing the owner's description first and the
// surface's second, so the wording around them comes from the resource.
KTString PrefixedName(const C3DObject& owner, const CSurfaceMaterial& surface) {
    KTString name;
    name.FormatById(kPrefixedSurfaceNameId, owner.GetDescription().GetString(),
                    surface.GetDescription().GetString());
    return name;
}

// A new surface at the end of the object's surfaces (an undoable insertion).
CSurfaceMaterial* AppendSurface(C3DObject& object, const KTString& name, CMaterial* material) {
    auto* surface = new CSurfaceMaterial(name, material);
    surface->EnableUndo();
    CSurfaceMaterialArray* surfaces = object.GetSurfaces();
    // Inserting at the current size puts the surface last, so right after this call its index is
    // GetSurfaceCount() - 1. AppendMesh relies on that.
    surfaces->InsertAt(surfaces->GetSize(), surface);
    return surface;
}

} // namespace

// Clears the given bits on all four element kinds. A change flag for vertices, faces or edges is
// raised only if one of them really carried a bit, so a call that finds nothing leaves those flags
// as they were.
void CMeshObject::ClearFlagBits(uint16_t bits) {
    // For bits 0x3 this is 0xFFFC, which leaves the other fourteen flags alone.
    const uint16_t keep = uint16_t(~bits);
    for (int i = 0; i < vertices.GetSize(); ++i) {
        if (vertices[i].flags & bits) {
            vertices[i].flags &= keep;
            modelerFlags |= kVerticesChanged;
        }
    }
    for (int i = 0; i < triangles.GetSize(); ++i) {
        if (triangles[i].modelerFlags & bits) {
            triangles[i].modelerFlags &= keep;
            modelerFlags |= kFacesChanged;
        }
    }
    // GetNextAssoc moves pos on by itself and sets it to null after the last edge, which ends the
    // loop.
    for (void* pos = edgeMap.GetStartPosition(); pos;) {
        uint32_t key;
        KTModelerEdge* edge;
        edgeMap.GetNextAssoc(pos, key, edge);
        if (edge->flags & bits) {
            edge->flags &= keep;
            modelerFlags |= kEdgesChanged;
        }
    }
    for (int i = 0; i < GetSurfaceCount(); ++i) {
        if (CSurfaceMaterial* surface = GetSurface(i))
            surface->modelerFlags &= ~uint32_t(bits);
    }
}

// Returns 0 when done or when the source has no triangles, 1 when the triangles would exceed
// kMaxElements and 2 when the vertices would. These checks come before any change, so a refused
// append leaves this mesh and its selection untouched.
int CMeshObject::AppendMesh(const CMeshObject& source, bool offsetSurfaces, bool transformBySource,
                            bool prefixNames, bool keepSelection) {
    const int sourceTriangles = source.triangles.GetSize();
    if (sourceTriangles == 0)
        return 0;
    if (triangles.GetSize() + sourceTriangles > kMaxElements)
        return 1;
    if (vertices.GetSize() + source.vertices.GetSize() > kMaxElements)
        return 2;
    if (!keepSelection)
        ClearFlagBits(kHighlightAndSelection);
    // The old sizes must be read before the arrays grow: they mark where the new elements start
    // and are the offsets for the copied indices. With 8 vertices already here, a source triangle
    // 0, 1, 2 becomes 8, 9, 10.
    const int vm = vertices.GetSize(), nm = normals.GetSize(), tm = triangles.GetSize();
    vertices.Append(source.vertices);
    normals.Append(source.normals);
    triangles.Append(source.triangles);
    if (transformBySource && source.vertices.GetSize() > 0) {
        const CMatrix world = source.GetWorldMatrix(true);
        for (int i = vm; i < vertices.GetSize(); ++i)
            vertices[i].position = ToFloat(world.TransformPoint(ToDouble(vertices[i].position)));
    }
    // Finds the highest surface index the copied triangles use. Source surfaces above it are not
    // copied, and if no triangle has a surface it stays -1, giving an empty table.
    int largest = -1;
    for (int i = tm; i < triangles.GetSize(); ++i)
        largest = std::max(largest, int(triangles[i].surface == kNone ? -1 : triangles[i].surface));
    // The source surfaces that exist become new surfaces in order; the table maps each source index to
    // its new one, so a gap in the source's surfaces does not shift the later ones.
    std::vector<int> surfaceMap;
    if (offsetSurfaces) {
        // Entries start as kNone, so triangles on a missing source surface end up without one.
        // With 3 surfaces here and source slots 0 and 2 filled but 1 empty, the table reads 3,
        // kNone, 4.
        surfaceMap.assign(size_t(largest + 1), kNone);
        for (int l = 0; l <= largest; ++l) {
            const CSurfaceMaterial* from = l < source.GetSurfaceCount() ? source.GetSurface(l) : nullptr;
            if (!from)
                continue;
            const KTString name = prefixNames ? PrefixedName(source, *from) : from->GetDescription();
            CMaterial* material = from->GetEffectiveMaterial();
            CSurfaceMaterial* added = AppendSurface(*this, name, material);
            // With a material the new surface also takes over the selected state; without one it
            // keeps only the id the source surface was linked to.
            if (material)
                added->SetModelerSelected(from->IsModelerSelected());
            else
                added->materialId = from->GetLinkedUniqueID();
            surfaceMap[size_t(l)] = GetSurfaceCount() - 1;
        }
    }
    for (int i = tm; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (!keepSelection)
            t.modelerFlags = 0;
        // Without offsetSurfaces the copied indices stay as they are and so refer to this mesh's
        // own surface slots.
        if (offsetSurfaces && t.surface != kNone)
            t.surface = uint16_t(surfaceMap[t.surface]);
        // kNone means no normal and must survive as it is; adding the offset would turn it into an
        // index.
        auto shift = [nm](uint32_t& index) {
            if (index != kNone)
                index += uint32_t(nm);
        };
        shift(t.faceNormal);
        for (uint32_t& n : t.cornerNormals)
            shift(n);
        for (uint16_t& v : t.vertices)
            v = uint16_t(v + vm);
        // The old flags were cleared above, so the appended triangles become the selected ones.
        if (!keepSelection)
            t.modelerFlags |= KTMeshTriangle::kSelected;
    }
    meshFlags &= ~kBoundsValid;
    UpdateBounds();
    modelerFlags |= kAllChanged;
    SetObjectFlagBits(kHasContent);
    if (!keepSelection)
        NotifyModelerView(kNotifyGeometryChanged);
    return 0;
}

// Places the vertices by the source's own matrix, not its world matrix. It creates no surfaces, so
// surface indices carry over unchanged, and it neither selects the new triangles nor notifies the
// modeler view. Return codes match AppendMesh.
int CMeshObject::AppendMeshGeometry(const CMeshObject& source) {
    if (source.triangles.GetSize() == 0)
        return 0;
    if (triangles.GetSize() + source.triangles.GetSize() > kMaxElements)
        return 1;
    if (vertices.GetSize() + source.vertices.GetSize() > kMaxElements)
        return 2;
    const int vm = vertices.GetSize(), nm = normals.GetSize(), tm = triangles.GetSize();
    vertices.Append(source.vertices);
    normals.Append(source.normals);
    triangles.Append(source.triangles);
    const CMatrix& own = source.GetTransform()->matrix;
    for (int i = vm; i < vertices.GetSize(); ++i)
        vertices[i].position = ToFloat(own.TransformPoint(ToDouble(vertices[i].position)));
    for (int i = tm; i < triangles.GetSize(); ++i) {
        KTMeshTriangle& t = triangles[i];
        if (t.faceNormal != kNone)
            t.faceNormal += uint32_t(nm);
        for (uint32_t& n : t.cornerNormals)
            if (n != kNone)
                n += uint32_t(nm);
        for (uint16_t& v : t.vertices)
            v = uint16_t(v + vm);
        t.modelerFlags = 0;
    }
    meshFlags &= ~kBoundsValid;
    UpdateBounds();
    modelerFlags |= kAllChanged;
    SetObjectFlagBits(kHasContent);
    return 0;
}

int CMeshObject::AppendGeometryTo(CMeshObject* target) {
    if (!target)
        return 0;
    // Taken before the append, so that only the new vertices are moved below. AppendMesh is told
    // not to transform, otherwise the world matrix would be applied twice.
    const int n = target->vertices.GetSize();
    const int r = target->AppendMesh(*this, true, false, true, false);
    if (r)
        return r;
    const CMatrix world = GetWorldMatrix(true);
    for (int i = n; i < target->vertices.GetSize(); ++i)
        target->vertices[i].position = ToFloat(world.TransformPoint(ToDouble(target->vertices[i].position)));
    return C3DObject::AppendGeometryTo(target);
}

// Adds this mesh and then its children to target, placed relative to ancestor. The first nonzero
// code from AppendMesh or a child is returned; what was appended before it stays in target.
int CMeshObject::AppendToAncestorMesh(CMeshObject* target, C3DObject* ancestor) {
    if (!target)
        return 0;
    // Lives until the function returns, so it also spans the surface insertions and the recursion
    // into children.
    KTUndoSuppressor suppress;
    if (vertices.GetSize() > 0) {
        const int n = target->vertices.GetSize();
        const int r = target->AppendMesh(*this, true, false, true, false);
        if (r)
            return r;
        if (target->vertices.GetSize() > 0) {
            // Starts with the own matrix and multiplies in each parent's up to ancestor, whose
            // matrix is left out. If ancestor is never met, the product runs up to the root.
            CMatrix placed = GetTransform()->matrix;
            for (const C3DObject* at = GetParent(); at && at != ancestor; at = at->GetParent())
                placed *= at->GetTransform()->matrix;
            for (int i = n; i < target->vertices.GetSize(); ++i)
                target->vertices[i].position =
                    ToFloat(placed.TransformPoint(ToDouble(target->vertices[i].position)));
        }
    }
    int result = 0;
    c3dobject::EachChild(GetChildren(), [&](C3DObject* child) {
        // The walk has no early exit here, so after a failure the remaining children are passed
        // over and the first code is kept.
        if (result)
            return;
        if (CMeshObject* mesh = child->AsMesh())
            result = mesh->AppendToAncestorMesh(target, ancestor);
        else
            result = child->ChildrenMeshOperation(target);
    });
    return result;
}

// Returns the surface count from before the copy, which is the index of the first new surface.
// Empty slots are skipped and close up: slots 0 and 2 copied onto 3 surfaces become 3 and 4.
int CMeshObject::CopySurfacesFrom(const CMeshObject& other) {
    const int before = GetSurfaceCount();
    for (int i = 0; i < other.GetSurfaceCount(); ++i) {
        CSurfaceMaterial* from = other.GetSurface(i);
        if (!from)
            continue;
        CSurfaceMaterial* added = AppendSurface(*this, PrefixedName(other, *from), nullptr);
        added->SetLinkedSurface(from);
        added->modelerFlags = from->modelerFlags;
    }
    return before;
}

void CMeshObject::TransformGeometry(const CTransform& transform, bool updateBounds) {
    const CMatrix& m = transform.matrix;
    for (int i = 0; i < vertices.GetSize(); ++i)
        vertices[i].position = ToFloat(m.TransformPoint(ToDouble(vertices[i].position)));
    // Normals are directions, so they go through TransformVector rather than being moved like
    // points.
    for (int i = 0; i < normals.GetSize(); ++i)
        normals[i] = ToFloat(m.TransformVector(ToDouble(normals[i])));
    meshFlags &= ~kBoundsValid;
    // A caller that passes false leaves the bounds marked invalid and has to see to them later.
    if (updateBounds)
        UpdateBounds();
}

// Gives 2 for 1, and 1 for any other value, including 0.
int CMeshObject::ToggleOneTwo(int value) {
    return value == 1 ? 2 : 1;
}

// --- Texture baking

void CMeshObject::SetTextureBaker(KTTextureBaker* baker) {
    ReleaseTextureBaker();
    if (baker) {
        textureBaker = baker;
        ownsTextureBaker = 0;
    }
}

void CMeshObject::ReleaseTextureBaker() {
    // A baker handed over by SetTextureBaker stays its giver's; one the mesh made is freed here.
    if (textureBaker && ownsTextureBaker)
        delete textureBaker;
    textureBaker = nullptr;
    // A null baker with this flag set is the resting state, in which BakeTextures makes one
    // itself.
    ownsTextureBaker = 1;
}

// Drops the pointer without deleting the baker, and only if it is the one held here.
void CMeshObject::ForgetTextureBaker(KTTextureBaker* baker) {
    if (baker && baker == textureBaker) {
        textureBaker = nullptr;
        ownsTextureBaker = 1;
    }
}

bool CMeshObject::BakeTextures(const KTTextureBakeSettings* settings) {
    // A hidden mesh returns before the base call too, so that part of the bake is skipped along
    // with its own.
    if (IsHidden())
        return true;
    // An own baker is rebuilt for every bake so that it takes the current settings, or the
    // defaults if none are given. A baker handed in is used as it is, and the settings do not
    // reach it here. Either stays held afterwards for ApplyBakedMaterials.
    if (ownsTextureBaker) {
        ReleaseTextureBaker();
        const KTTextureBakeSettings bake = settings ? *settings : KTTextureBakeSettings();
        textureBaker = new KTTextureBaker(new CDrawingParameters, this, dynamic_cast<CSceneObject*>(GetScene()),
                                          bake.size, bake.size, bake.level, bake.alpha != 0);
    }
    if (textureBaker) {
        textureBaker->Bake();
        // A cancelled bake ends the walk.
        if (textureBaker->WasCancelled())
            return false;
    }
    return C3DObject::BakeTextures(settings);
}

bool CMeshObject::ApplyBakedMaterials(CMaterialList* materials) {
    if (IsHidden())
        return true;
    for (int i = 0; i < GetSurfaceCount(); ++i) {
        CMaterial* material = GetSurfaceMaterial(i);
        // Slots without a material add nothing, but i still counts them, so each baked material is
        // made with its real surface index.
        if (material && materials)
            materials->GetList().AddTail(KTTextureBaker::MakeBakedMaterial(*material, GetIdentifierName(), i, textureBaker));
    }
    C3DObject::ApplyBakedMaterials(materials);
    return true;
}
