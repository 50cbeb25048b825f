// The mesh's XAML: its Model3DGroup, the MeshGeometry3D of each surface and the morph animations.

#include "export/KTXAML3DExportData.h"
#include "geometry/CMeshObject.h"
#include "geometry/KTMeshMorphGroup.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "render/KTTextureBaker.h"

#include <cmath>
#include <memory>

namespace {

using R = KTXAML3DExportData;

// Export data of one surface. The order of corners is the order of the written positions, normals
// and texture coordinates, and indices holds three entries per triangle pointing into it. A
// triangleCount of 0 makes the writers leave the surface out.
struct XamlSurfaceData {
    int triangleCount = 0;
    KTMeshVertexNormalArray corners;
    std::vector<uint32_t> indices;
};

using XamlSurfaces = std::vector<XamlSurfaceData>;

// The mesh holds the data through an untyped pointer. Deletion has to go through this cast too, as
// deleting a void pointer would run no destructors.
XamlSurfaces* SurfacesOf(void* data) {
    return static_cast<XamlSurfaces*>(data);
}

// Calls f for each group in list order, passing over null entries; a missing list counts as empty.
// GetNext advances pos before f runs.
template <class F> void EachMorphGroup(KTMeshMorphGroupList* groups, F f) {
    if (!groups)
        return;
    for (KTPosition pos = groups->GetHeadPosition(); pos;) {
        if (auto* group = static_cast<KTMeshMorphGroup*>(groups->GetNext(pos)))
            f(group);
    }
}

} // namespace

// The one source of a surface's export name. It serves as the geometry's resource key, the model's
// x:Name and the storyboard target, so those match only as long as they all come from here.
// Surface 0 gets the mesh's index plus 1.
KTString CMeshObject::GetXamlSurfaceName(int surfaceIndex) const {
    return R::MakeName(GetXamlName().GetString(), "GR", uint32_t(GetXamlIndex() + surfaceIndex + 1));
}

// Turns the mesh's separate vertex and normal indices into the single index per corner that
// MeshGeometry3D needs, and returns the surface's triangle count. Corners store indices, not
// coordinates, so the result stays usable while morphing changes the positions. Without valid
// normals it returns 0 and the surface is not exported.
int CMeshObject::BuildXamlSurfaceData(int surfaceIndex, CSurfaceMaterial* surface, KTMeshVertexNormalArray& corners,
                                      std::vector<uint32_t>& indices) {
    corners.SetSize(0);
    indices.clear();
    if (!(meshFlags & kNormalsValid))
        return 0;
    const int count = triangles.GetSize();
    CMaterial* material = surface ? surface->GetEffectiveMaterial() : nullptr;
    const bool textured = material && material->UsesImage();
    // A baker's laid-out coordinates stand for the surface's own (its copy of the mesh's triangles).
    const KTTextureBaker* baker =
        textureBaker && textureBaker->GetTriangles().GetSize() == count ? textureBaker : nullptr;
    int found = 0;
    // A first pass counts the triangles so both arrays can reserve room before they are filled;
    // the two corners per triangle are an estimate, the three indices are exact.
    for (int j = 0; j < count; ++j)
        found += triangles[j].surface == surfaceIndex;
    corners.Reserve(found * 2);
    indices.reserve(size_t(found) * 3);
    // Corners by (vertex, normal); equal texture points (within 0.00002) share one.
    for (int j = 0; j < count; ++j) {
        const KTMeshTriangle& t = triangles[j];
        if (t.surface != surfaceIndex)
            continue;
        CSVector2D uv[3];
        // Baked coordinates take precedence. Otherwise an image material uses the triangle's own
        // mapping if the mesh has one, or a projection by the surface material.
        if (baker) {
            const KTMeshTriangle& b = baker->GetTriangles()[j];
            for (int k = 0; k < 3; ++k)
                uv[k].Set(b.u[k], b.v[k]);
        } else if (textured) {
            if (meshFlags & kTextured)
                t.ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
            else
                ProjectBySurfaceMaterial(j, uv);
        }
        for (int k = 0; k < 3; ++k) {
            // Starts at texture point 0,0, so on surfaces without an image only vertex and normal
            // can tell corners apart. A flat square whose two triangles share vertices and normals
            // yields 4 corners and 6 indices; if the normals differ along the diagonal, it yields
            // 6 corners.
            KTMeshVertexNormal corner(int32_t(t.vertices[k]), int32_t(t.cornerNormals[k]), 0.0f, 0.0f);
            if (baker || textured) {
                corner.u = float(uv[k].x);
                // WPF counts v from the top of the image downwards, so the coordinate is reversed:
                // 0.25 is written as 0.75.
                corner.v = float(1.0 - uv[k].y);
            }
            indices.push_back(uint32_t(corners.FindOrAdd(corner)));
        }
    }
    // The lookup index was needed only by FindOrAdd while filling; the corners themselves remain.
    corners.DeleteHashIndex();
    return found;
}

void CMeshObject::AcquireXamlSurfaceData(KTXAML3DExportData& record) {
    // Advances by the full surface count on each call, empty surfaces and shared data included,
    // since names are numbered by surface index.
    record.m_geometryCounter += GetSurfaceCount();
    // Only the first user builds the data; later ones just raise the count. Each acquisition needs
    // its own ReleaseXamlSurfaceData.
    if (xamlReferences == 0) {
        // Held by a unique_ptr while it is filled, so an exception during the build frees it and
        // leaves the member as it was.
        auto data = std::make_unique<XamlSurfaces>(size_t(std::max(GetSurfaceCount(), 0)));
        for (int i = 0; i < GetSurfaceCount(); ++i) {
            XamlSurfaceData& s = (*data)[size_t(i)];
            s.triangleCount = BuildXamlSurfaceData(i, GetSurface(i), s.corners, s.indices);
        }
        delete SurfacesOf(xamlSurfaceData);
        xamlSurfaceData = data.release();
    }
    ++xamlReferences;
}

// Frees the data with the last reference: a count of 2 drops to 1 and returns, 1 drops to 0 and
// deletes. A call with the count already at 0 ends in the same cleanup, where deleting a null
// pointer does nothing.
void CMeshObject::ReleaseXamlSurfaceData() {
    if (xamlReferences > 0 && --xamlReferences > 0)
        return;
    xamlReferences = 0;
    delete SurfacesOf(xamlSurfaceData);
    xamlSurfaceData = nullptr;
}

// Takes the reference that CollectXamlChildren gives back. The writers find surfaces only between
// these two calls, and both skip a hidden mesh, so its visibility must not change in between or
// the count goes out of step.
void CMeshObject::PrepareXamlNames(KTXAML3DExportData& record, const char* path) {
    if (IsHidden())
        return;
    C3DObject::PrepareXamlNames(record, path);
    AcquireXamlSurfaceData(record);
}

void CMeshObject::CollectXamlChildren(KTXAML3DExportData& record) {
    if (IsHidden())
        return;
    C3DObject::CollectXamlChildren(record);
    // Given back last, after the base class has done its part, because the data may be deleted
    // here.
    ReleaseXamlSurfaceData();
}

// Picks the material a surface is exported with: the effective one, or its baked replacement when
// textures are baked. The result is null if the surface has no material, and callers have to allow
// for that.
CMaterial* CMeshObject::GetXamlSurfaceMaterial(KTXAML3DExportData& record, int surfaceIndex, const C3DObject* owner) {
    CSurfaceMaterial* surface = GetSurface(surfaceIndex);
    CMaterial* material = surface ? surface->GetEffectiveMaterial() : nullptr;
    if (!material || !record.m_bakeTextures)
        return material;
    // The baked copy made for the owner's surface, under the owner's export name and the index.
    KTString name;
    // An owner named Box and surface 2 give the lookup name Box2. If no baked copy is found under
    // it, the unbaked material is used.
    name.Format("%s%d", (owner ? owner : this)->GetIdentifierName().GetString(), surfaceIndex);
    CMaterial* baked = record.FindBakedMaterial(name);
    return baked ? baked : material;
}

void CMeshObject::WriteXamlModelGroup(KTXAML3DExportData& record, const char* prefix) {
    WriteXamlMeshGroup(record, prefix, this);
}

// The owner supplies the group's opening and its child groups while this mesh supplies the
// surfaces, so an object other than the mesh can present the same geometry under its own group.
void CMeshObject::WriteXamlMeshGroup(KTXAML3DExportData& record, const char* prefix, C3DObject* owner) {
    if (IsHidden() || !owner)
        return;
    owner->WriteXamlGroupStart(record, prefix);
    owner->WriteXamlChildGroups(record, prefix);
    const double remembered = GetTime();
    // Geometry is written as it stands at time 0, the starting state for the morph animations. The
    // earlier time is put back once the surfaces are done.
    SetTime(0.0);
    const XamlSurfaces* data = SurfacesOf(xamlSurfaceData);
    const int mode = record.m_documentKind;
    for (int i = 0; i < GetSurfaceCount(); ++i) {
        // The same surfaces are passed over here, in WriteXamlMeshGeometry and in the animation
        // writers, so no reference or storyboard points at geometry that was never written.
        if (!data || size_t(i) >= data->size() || (*data)[size_t(i)].triangleCount == 0)
            continue;
        CSurfaceMaterial* surface = GetSurface(i);
        CMaterial* material = GetXamlSurfaceMaterial(record, i, owner);
        const KTString name = GetXamlSurfaceName(i);
        const char* key = name.GetString();
        const KTString materialKey = material ? material->xamlKey : KTString();
        // Writes the material twice, as front and as back, because WPF shows nothing on a
        // triangle's reverse side without a BackMaterial. With no material both elements stay
        // empty.
        const auto materialBlocks = [&](const char* depth) {
            const KTString materialPrefix = KTString(prefix) + depth;
            record.Line(prefix, "\t\t\t\t\t<GeometryModel3D.Material>");
            if (material)
                material->WriteXaml(record, materialPrefix.GetString());
            record.Line(prefix, "\t\t\t\t\t</GeometryModel3D.Material>");
            record.Line(prefix, "\t\t\t\t\t<GeometryModel3D.BackMaterial>");
            if (material)
                material->WriteXaml(record, materialPrefix.GetString());
            record.Line(prefix, "\t\t\t\t\t</GeometryModel3D.BackMaterial>");
        };
        // The document kind decides what is inline. Kind 0 refers to geometry and material as
        // resources, kind 2 refers to the geometry but carries the material inside, and the
        // remaining kind carries both.
        if (mode == 0) {
            if (material && material->xamlEnabled)
                record.Line(prefix,
                            "\t\t\t\t<GeometryModel3D x:Name=\"%s\" Geometry=\"{DynamicResource %s}\" "
                            "Material=\"{DynamicResource %s}\" BackMaterial=\"{DynamicResource %s}\"/>",
                            key, key, materialKey.GetString(), materialKey.GetString());
            else
                record.Line(prefix, "\t\t\t\t<GeometryModel3D x:Name=\"%s\" Geometry=\"{DynamicResource %s}\"/>",
                            key, key);
        } else if (mode == 2) {
            record.Line(prefix, "\t\t\t\t<GeometryModel3D x:Name=\"%s\" Geometry=\"{DynamicResource %s}\">", key, key);
            materialBlocks("\t\t");
            record.Line(prefix, "\t\t\t\t</GeometryModel3D>");
        } else {
            record.Line(prefix, "\t\t\t\t<GeometryModel3D x:Name=\"%s\">", key);
            materialBlocks("\t\t\t");
            record.Line(prefix, "\t\t\t\t\t<GeometryModel3D.Geometry>");
            const KTString geometryPrefix = KTString(prefix) + "\t\t\t";
            // Inline geometry isn't a resource, so it is passed no key.
            WriteXamlMeshGeometry(record, geometryPrefix.GetString(), i, surface, nullptr);
            record.Line(prefix, "\t\t\t\t\t</GeometryModel3D.Geometry>");
            record.Line(prefix, "\t\t\t\t</GeometryModel3D>");
        }
    }
    SetTime(remembered);
    // Closes the group that the owner's WriteXamlGroupStart opened.
    record.Line(prefix, "\t\t\t</Model3DGroup>");
    // The coordinates are written: a baker the mesh made for this export goes.
    if (record.m_bakeTextures && ownsTextureBaker)
        ReleaseTextureBaker();
}

void CMeshObject::WriteXamlPaths(KTXAML3DExportData& record, const char* prefix, const char* path, bool withBase) {
    if (IsHidden())
        return;
    const double remembered = GetTime();
    SetTime(0.0);
    if (withBase)
        C3DObject::WriteXamlPaths(record, prefix, path, true);
    // Kind 1 has its geometry inside the model groups; for the others the keyed resources those
    // groups refer to are written here.
    if (record.m_documentKind != 1) {
        for (int i = 0; i < GetSurfaceCount(); ++i)
            WriteXamlMeshGeometry(record, prefix, i, GetSurface(i), GetXamlSurfaceName(i).GetString());
    }
    SetTime(remembered);
}

// Writes one surface as a single element whose lists all run over the same corners, because
// TriangleIndices addresses positions, normals and texture coordinates with one number. Changing
// the order or length of one list alone would break that match.
void CMeshObject::WriteXamlMeshGeometry(KTXAML3DExportData& record, const char* prefix, int surfaceIndex,
                                        CSurfaceMaterial* surface, const char* key) {
    const XamlSurfaces* data = SurfacesOf(xamlSurfaceData);
    if (!data || surfaceIndex < 0 || size_t(surfaceIndex) >= data->size())
        return;
    const XamlSurfaceData& s = (*data)[size_t(surfaceIndex)];
    if (s.triangleCount == 0)
        return;
    KTString keyText;
    // The key must equal the name used in the model group's DynamicResource, which is why callers
    // pass GetXamlSurfaceName.
    if (record.m_documentKind != 1 && key)
        keyText.Format(" x:Key=\"%s\" ", key);
    record.Line(prefix, "\t\t\t<MeshGeometry3D%s", keyText.GetString());
    record.Text("%s\t\t\t\tTriangleIndices=\"", prefix);
    // Stops before an incomplete last triple, so no index is read past the end.
    for (size_t t = 0; t + 2 < s.indices.size(); t += 3)
        record.Text("%u,%u,%u ", s.indices[t], s.indices[t + 1], s.indices[t + 2]);
    record.Text("\"\n");
    const int normalCount = normals.GetSize();
    record.Text("%s\t\t\t\tNormals=\"", prefix);
    for (const KTMeshVertexNormal& c : s.corners) {
        // Comparing as unsigned catches negative indices too: -1 becomes a huge number and falls
        // to the default vector. An entry is still written, which keeps the later corners in step.
        const CSVector n = uint32_t(c.normalIndex) < uint32_t(normalCount) ? normals[c.normalIndex] : CSVector();
        record.Text("%g,%g,%g ", R::Finite(n.x), R::Finite(n.y), R::Finite(n.z));
    }
    record.Text("\"\n");
    CMaterial* material = surface ? surface->GetEffectiveMaterial() : nullptr;
    if (record.m_bakeTextures || (material && material->UsesImage())) {
        record.Text("%s\t\t\t\tTextureCoordinates=\"", prefix);
        // The v values were already reversed when the corners were built and go out as stored.
        for (const KTMeshVertexNormal& c : s.corners)
            record.Text("%g,%g ", R::Finite(c.u), R::Finite(c.v));
        record.Text("\"\n");
    }
    const int vertexCount = vertices.GetSize();
    record.Text("%s\t\t\t\tPositions=\"", prefix);
    for (const KTMeshVertexNormal& c : s.corners) {
        const CSVector p = uint32_t(c.vertexIndex) < uint32_t(vertexCount) ? vertices[c.vertexIndex].position : CSVector();
        record.Text("%g,%g,%g ", R::Finite(p.x), R::Finite(p.y), R::Finite(p.z));
    }
    record.Text("\"\n");
    record.Line(prefix, "\t\t\t/>");
}

void CMeshObject::WriteXamlChildAnimationPaths(KTXAML3DExportData& record, const char* prefix, const char* path) {
    if (IsHidden())
        return;
    C3DObject::WriteXamlChildAnimationPaths(record, prefix, path);
    WriteXamlSurfaceAnimations(record, prefix, path, this);
}

// Shares its owner parameter with WriteXamlMeshGroup, so the animated material is the one that
// group wrote, baked or not. Morph animations follow even when no surface has a material.
void CMeshObject::WriteXamlSurfaceAnimations(KTXAML3DExportData& record, const char* prefix, const char* path,
                                             const C3DObject* owner) {
    const XamlSurfaces* data = SurfacesOf(xamlSurfaceData);
    for (int i = 0; i < GetSurfaceCount(); ++i) {
        if (!data || size_t(i) >= data->size() || (*data)[size_t(i)].triangleCount == 0)
            continue;
        CMaterial* material = GetXamlSurfaceMaterial(record, i, owner);
        if (!material)
            continue;
        const KTString target = GetXamlSurfaceName(i);
        // Front and back were written as separate copies of the material, so each needs its own
        // animation; with one of them missing, the two sides would drift apart.
        material->WriteXamlAnimation(record, prefix, "(GeometryModel3D.Material)", target.GetString());
        material->WriteXamlAnimation(record, prefix, "(GeometryModel3D.BackMaterial)", target.GetString());
    }
    WriteXamlMorphAnimations(record, prefix, path);
}

// Writes the positions of the mesh's current time; seconds is only the label on the key. The
// caller has to call SetTime first. Since the corners are fixed, each key lists the same number of
// points in the same order as the geometry's Positions.
void CMeshObject::WriteXamlPositionsKey(KTXAML3DExportData& record, const char* prefix, int surfaceIndex,
                                        double seconds) {
    const XamlSurfaces* data = SurfacesOf(xamlSurfaceData);
    if (!data || surfaceIndex < 0 || size_t(surfaceIndex) >= data->size())
        return;
    record.Text("%s\t\t\t<ktu3dx:KTLinearPoint3DCollectionKeyFrame KeyTime=\"%s\" Value=\"", prefix,
                R::TimeText(seconds).GetString());
    const int vertexCount = vertices.GetSize();
    for (const KTMeshVertexNormal& c : (*data)[size_t(surfaceIndex)].corners) {
        const CSVector p = uint32_t(c.vertexIndex) < uint32_t(vertexCount) ? vertices[c.vertexIndex].position : CSVector();
        record.Text("%g,%g,%g ", R::Finite(p.x), R::Finite(p.y), R::Finite(p.z));
    }
    record.Text("\"/>\n");
}

// Counterpart of WriteXamlPositionsKey for normals, with the same demand on the caller. It reads
// the normals by the indices stored in the corners, so their numbering has to stay the same from
// key to key.
void CMeshObject::WriteXamlNormalsKey(KTXAML3DExportData& record, const char* prefix, int surfaceIndex,
                                      double seconds) {
    const XamlSurfaces* data = SurfacesOf(xamlSurfaceData);
    if (!data || surfaceIndex < 0 || size_t(surfaceIndex) >= data->size())
        return;
    record.Text("%s\t\t\t<ktu3dx:KTLinearVector3DCollectionKeyFrame KeyTime=\"%s\" Value=\"", prefix,
                R::TimeText(seconds).GetString());
    const int normalCount = normals.GetSize();
    for (const KTMeshVertexNormal& c : (*data)[size_t(surfaceIndex)].corners) {
        const CSVector n = uint32_t(c.normalIndex) < uint32_t(normalCount) ? normals[c.normalIndex] : CSVector();
        record.Text("%g,%g,%g ", R::Finite(n.x), R::Finite(n.y), R::Finite(n.z));
    }
    record.Text("\"/>\n");
}

void CMeshObject::WriteXamlMorphAnimations(KTXAML3DExportData& record, const char* prefix, const char*) {
    bool animated = false;
    // One animated group is enough to go on; without any, nothing is written and the mesh's time
    // isn't touched.
    EachMorphGroup(morphGroups, [&](KTMeshMorphGroup* group) { animated = animated || group->HasAnimation(); });
    if (!animated)
        return;
    const double remembered = GetTime();
    SetTime(0.0);
    const KTString begin = R::TimeText(0.0);
    const KTString duration = R::TimeText(record.Duration());
    const double rate = record.m_frameRate;
    const XamlSurfaces* data = SurfacesOf(xamlSurfaceData);
    for (int i = 0; i < GetSurfaceCount(); ++i) {
        if (!data || size_t(i) >= data->size() || (*data)[size_t(i)].triangleCount == 0)
            continue;
        const KTString target = GetXamlSurfaceName(i);
        struct Channel {
            const char* element;
            const char* property;
            bool positions;
        };
        // Positions and normals are animated side by side, as a changed shape with its old normals
        // would be lit wrongly. The flag selects which key writer runs.
        const Channel channels[] = {
            {"ktu3dx:KTPoint3DCollectionAnimationUsingKeyFrames", "Geometry.Positions", true},
            {"ktu3dx:KTVector3DCollectionAnimationUsingKeyFrames", "Geometry.Normals", false},
        };
        for (const Channel& channel : channels) {
            record.Line(prefix,
                        "\t\t<%s%s BeginTime=\"%s\" Duration=\"%s\" Storyboard.TargetName=\"%s\" "
                        "Storyboard.TargetProperty=\"%s\">",
                        channel.element, record.RepeatText(), begin.GetString(), duration.GetString(),
                        target.GetString(), channel.property);
            // Moves the mesh to the frame before writing, because the key writers read whatever
            // shape is current. Frames drive the mesh, while the document gets the same moment in
            // seconds.
            const auto key = [&](double frame) {
                SetTime(frame);
                if (channel.positions)
                    WriteXamlPositionsKey(record, prefix, i, record.Seconds(frame));
                else
                    WriteXamlNormalsKey(record, prefix, i, record.Seconds(frame));
            };
            EachMorphGroup(morphGroups, [&](KTMeshMorphGroup* group) {
                KTMeshMorphKeyFrameList* list = group->GetWeightAnimation();
                if (!group->HasAnimation() || !list)
                    return;
                for (int k = 0; k < list->GetKeyCount(); ++k) {
                    const KTKeyFrame* frame = list->GetKey(k);
                    // Segments that end at or before the start of the timeline are left out.
                    if (!frame || !(frame->GetEndTime() > 1e-10))
                        continue;
                    const double start = frame->GetStartTime(), end = frame->GetEndTime();
                    key(start);
                    // The end gets its own key only if it lies at least 0.00001 seconds from the
                    // start. At 25 frames per second a segment from frame 10 to 35 runs from 0.4
                    // to 1.4 seconds and gets both keys. The test on rate comes first to avoid
                    // dividing by zero.
                    if (rate > 0.0 && std::fabs(end / rate - start / rate) >= 0.00001)
                        key(end);
                }
            });
            record.Line(prefix, "\t\t</%s>", channel.element);
        }
    }
    // The keys have moved the mesh through its animation, so the time found on entry is restored.
    SetTime(remembered);
}
