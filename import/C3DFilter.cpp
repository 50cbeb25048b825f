/*
 * Reads a 3D scene file through the import framework and adds its contents to m_scene as meshes
 * with materials. Import reads the file, converts the materials, visits the object nodes, fetches
 * the notes, deletes the framework's scene and rescales the result. Materials have to come before
 * objects, because each new CMaterial is left in its node's userData, where ConvertObject looks it
 * up for the faces. ConvertObject gathers an object's triangles, and BuildMesh turns them into one
 * mesh or, past the element limit, several. The outcome lies in m_scene, m_materials and
 * m_importNotes; Import's return value is null on every path.
 */
#include "import/C3DFilter.h"

#include "foundation/CMatrix.h"
#include "foundation/KTString.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "import/framework/TFileType.h"
#include "import/framework/TReader.h"
#include "import/framework/TSCENE3D.h"
#include "import/framework/TStream.h"
#include "materials/CFinish.h"
#include "materials/CMaterial.h"
#include "movie/CColor.h"
#include "platform/MessageBox.h"
#include "scene/CSceneObject.h"

#include <cmath>
#include <string>
#include <unordered_map>

namespace {

const char* const kCaption = "Kalvo 3D";
// Mesh flag of meshes made by this import.
constexpr uint32_t kImportedMesh = 0x400;

// The palette the framework reads files with while this filter imports.
PALETTE3D s_importPalette;
// An import runs: the framework's state (registry, overrides, palette) is process-wide, so it serves one
// import at a time.
bool s_importing = false;

class ImportRunning {
public:
    ImportRunning() { s_importing = true; }
    ~ImportRunning() { s_importing = false; }
    ImportRunning(const ImportRunning&) = delete;
    ImportRunning& operator=(const ImportRunning&) = delete;
};

KTString LoadText(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// The count goes up after the conversion, and also for an object that yields no mesh, so that
// progress is measured against all objects. The result is 1 whatever ConvertObject returns.
int32_t ConvertNode(e3_NODE* node, void* user) {
    auto* filter = static_cast<C3DFilter*>(user);
    auto* object = static_cast<TOBJ3D*>(static_cast<e3_OBJECT*>(node));
    filter->ConvertObject(*object);
    ++filter->m_objectsDone;
    return 1;
}

} // namespace

C3DFilter::C3DFilter() {
    KTUndoSuppressor suppress;
    // A quarter turn about x, which exchanges y and z with one change of sign. It is set up once
    // here, and BuildMesh applies it to the vertices of each mesh.
    m_reorientation.RotateAboutAxis(-90.0, 1.0, 0.0, 0.0);
    m_reorientation.UpdateMatrix();
    m_services = StartFramework();
    // The palette a running import reads with stays as it is.
    if (!s_importing)
        ResetPalette(&s_importPalette);
}

C3DFilter::~C3DFilter() {
    // Only the filter that started the framework stops it: one made while another filter holds the
    // framework leaves it running for that one.
    if (m_services != nullptr)
        StopFramework();
}

C3DObject* C3DFilter::Import(const char* path, CAppDoc* document) {
    if (!m_scene || !m_documentData || !path || s_importing)
        return nullptr;
    // Made only after the test of s_importing above: a refused call must not reach the destructor,
    // which would clear the flag of the import still running.
    const ImportRunning running;
    m_userData = document;
    m_importNotes.clear();
    ReportProgress(0);
    ReportStatus(LoadText(kStartingId).GetString());
    const std::string file = path;
    ReportStatus(LoadText(kReadingId).GetString());

    TFileType* type = FindFileType(file.c_str());
    if (!type || (type->flags & (kFileTypeOpenable | kFileTypeModel)) != (kFileTypeOpenable | kFileTypeModel))
        return nullptr;
    TSCENE3D* scene = nullptr;
    {
        // The block ends the stream's life before any conversion starts. If the stream reports an
        // error, scene stays null and the import ends at the test below.
        TDOSStream stream(file.c_str(), 0);
        if (!stream.error) {
            SetSettingsOverride(nullptr);
            SetPaletteOverride(&s_importPalette);
            ReadSceneFile(&stream, type->typeId, &scene, 2);
            SetPaletteOverride(nullptr);
        }
    }
    if (!scene)
        return nullptr;

    ReportStatus(LoadText(kMaterialsId).GetString());
    ConvertMaterials(*scene);
    ReportProgress(0);
    ReportStatus(LoadText(kObjectsId).GetString());
    // Set before the nodes are visited, because BuildMesh divides by the total to report progress.
    m_objectsTotal = scene->objects->count;
    m_objectsDone = 0;
    scene->EnumerateNodes(nullptr, 0x301, ConvertNode, this);
    char notes[512] = {};
    E3_TEXTBUFFER buffer{notes, int32_t(sizeof notes)};
    if (scene->GetProperty(kImportNotesProperty, &buffer) > 0)
        m_importNotes = notes;
    // The notes are copied out before this. The new materials live on, as the nodes held them only
    // as integers in userData.
    delete scene;
    Rescale();
    return nullptr;
}

void C3DFilter::ConvertMaterials(TSCENE3D& scene) {
    const int32_t count = scene.materials->count;
    for (int32_t i = 0; i < count; ++i) {
        auto* node = static_cast<MATERIAL3D*>(static_cast<e3_GENERIC*>(scene.materials->At(i)));
        KTString name;
        // A nameless material is named after its position counted from one, with at least two
        // digits: the first becomes mSurfaceIndex01, the twelfth mSurfaceIndex12.
        if (node->GetName())
            name = KTString(node->GetName());
        else
            name.Format("mSurfaceIndex%.2u", unsigned(i + 1));

        auto* material = new CMaterial;
        material->EnableUndo();
        material->id.Generate();
        material->SetDescription(name);
        material->SetName(name);
        node->node.userData = reinterpret_cast<intptr_t>(material);

        // Zeroed, so a property that GetProperty leaves unwritten counts as black or as 0.
        float ambient[3] = {}, diffuse[3] = {}, specular[3] = {};
        float level = 0.0f, shininess = 0.0f;
        node->GetProperty(200, ambient);
        node->GetProperty(201, diffuse);
        node->GetProperty(202, specular);
        node->GetProperty(220, &level);
        node->GetProperty(221, &shininess);

        // A copy is edited here; the material takes it over in SetFinish, after SetTime has put it
        // at time 0.
        CFinish finish = material->finish;
        finish.flags |= CFinish::kTwoSided;
        finish.ambient = CRGBColor(ambient[0], ambient[1], ambient[2]);
        CColorMap map;
        map.baseColor = CColor(diffuse[0], diffuse[1], diffuse[2]);
        finish.SetColorMap(map);
        // Only the length of the specular colour counts, its hue is dropped: (1, 1, 1) at level
        // 0.5 gives a phong of about 0.87.
        const double specularLength =
            std::sqrt(double(specular[0]) * specular[0] + double(specular[1]) * specular[1] +
                      double(specular[2]) * specular[2]);
        finish.phong = float(specularLength * level);
        // The two factors of 128 cancel, so this is shininess times 30: 0.5 gives 15.
        finish.phongSize = shininess * 128.0f * (1.0f / 128.0f) * 30.0f;

        material->SetTime(0.0);
        material->SetFinish(finish, nullptr);
        material->RenderKeyPreviews();
        m_materials.GetList().AddTail(material);
        ReportProgress((i + 1) * 100 / count);
    }
}

// Returns the number of meshes the scene took. An object whose faceCount is zero yields none, even
// if it has polygons.
int C3DFilter::ConvertObject(TOBJ3D& object) {
    if (!object.vertexCount || !object.faceCount)
        return 0;
    if (!object.Prepare(1))
        return 0;
    const char* baseName = object.GetName() ? object.GetName() : "Object";
    const uint32_t vertexCount = object.vertexCount;
    // An index out of range falls back to vertex 0, which exists because vertexCount was tested
    // above. Later reads of the vertices rely on this.
    const auto clamp = [vertexCount](uint32_t v) { return v < vertexCount ? v : 0u; };
    const auto materialOf = [](e3_MATERIAL* m) -> CMaterial* {
        return m ? reinterpret_cast<CMaterial*>(AsMaterial(m)->node.userData) : nullptr;
    };

    // Faces, then two triangles per quad, then the triangles closed by three line items, all with the
    // object's 32-bit indices.
    std::vector<Triangle> triangles;
    uint32_t quads = 0;
    bool lines = false;
    for (uint32_t i = 0; i < object.polygonCount; ++i) {
        const POLYDATA3D& p = object.polygons[i].data;
        // Four points make a quad whatever the flags say. The count only sizes the reserve below;
        // triangles found among lines come on top and may make the vector grow.
        if (p.count == 4)
            ++quads;
        else if (p.polyFlags & 0x1)
            lines = true;
    }
    triangles.reserve(size_t(object.faceCount) + 2 * size_t(quads));
    for (uint32_t i = 0; i < object.faceCount; ++i) {
        const FACEDATA3D& f = object.faces[i].data;
        triangles.push_back(
            {{clamp(f.index[0]), clamp(f.index[1]), clamp(f.index[2])}, materialOf(f.material)});
    }
    for (uint32_t i = 0; i < object.polygonCount; ++i) {
        const POLYDATA3D& p = object.polygons[i].data;
        if (p.count != 4 || !p.index)
            continue;
        CMaterial* m = materialOf(p.material);
        const uint32_t q[4] = {clamp(p.index[0]), clamp(p.index[1]), clamp(p.index[2]), clamp(p.index[3])};
        // Corners 0, 1, 2, 3 give (0, 1, 2) and (2, 3, 0): both keep the quad's winding and share
        // the diagonal from 0 to 2.
        triangles.push_back({{q[0], q[1], q[2]}, m});
        triangles.push_back({{q[2], q[3], q[0]}, m});
    }
    if (lines) {
        const auto isLine = [&](uint32_t j) {
            const POLYDATA3D& p = object.polygons[j].data;
            return (p.polyFlags & 0x1) && p.count >= 2 && p.index;
        };
        for (uint32_t j = 0; j + 2 < object.polygonCount;) {
            if (isLine(j) && isLine(j + 1) && isLine(j + 2)) {
                const uint32_t* a = object.polygons[j].data.index;
                const uint32_t* b = object.polygons[j + 1].data.index;
                const uint32_t* c = object.polygons[j + 2].data.index;
                // Each line must start where the one before it ends, and the third must end where
                // the first starts: 5-6, 6-7, 7-5 gives the triangle 5, 6, 7. A line stored the
                // other way round does not match.
                if (a[0] == c[1] && a[1] == b[0] && b[1] == c[0]) {
                    triangles.push_back({{clamp(a[0]), clamp(b[0]), clamp(c[0])},
                                         materialOf(object.polygons[j].data.material)});
                    // The three lines are used up. Without a match the scan moves on by one, so a
                    // triangle may start at the very next item.
                    j += 3;
                    continue;
                }
            }
            ++j;
        }
    }

    const size_t limit = size_t(CMeshObject::kMaxElements);
    if (vertexCount <= limit && triangles.size() <= limit)
        return BuildMesh(object, baseName, triangles, 0, triangles.size(), true) ? 1 : 0;

    // Too many to index with 16 bits: runs of consecutive triangles whose vertices and triangles fit
    // in one mesh each.
    std::vector<uint32_t> stamp(vertexCount, 0);
    // A vertex belongs to the current run when its stamp equals this number. Starting at 1 sets it
    // apart from the zeros, and raising it empties the set without clearing the array.
    uint32_t run = 1;
    const auto take = [&](const Triangle& t) {
        size_t fresh = 0;
        for (uint32_t v : t.v)
            if (stamp[v] != run) {
                stamp[v] = run;
                ++fresh;
            }
        return fresh;
    };
    int made = 0;
    size_t first = 0, used = 0;
    for (size_t i = 0; i < triangles.size(); ++i) {
        size_t fresh = take(triangles[i]);
        // The triangle that no longer fits opens the next run, and the mesh takes those before it.
        // With room for one more vertex, a triangle bringing two closes the run. It is then
        // counted again, since its stamps carry the old run's number.
        if (used + fresh > limit || i - first >= limit) {
            made += BuildMesh(object, baseName, triangles, first, i, false) ? 1 : 0;
            ++run;
            first = i;
            used = 0;
            fresh = take(triangles[i]);
        }
        used += fresh;
    }
    // The loop closes a run only when another triangle follows, so the last one is still open
    // here.
    made += BuildMesh(object, baseName, triangles, first, triangles.size(), false) ? 1 : 0;
    return made;
}

// Builds one mesh from triangles first up to, but not including, last. With allVertices the
// object's vertex numbers are kept, so the caller must have checked that they fit; otherwise
// vertices are numbered in order of first use. False means the scene did not take the mesh.
bool C3DFilter::BuildMesh(TOBJ3D& object, const char* baseName, const std::vector<Triangle>& triangles,
                          size_t first, size_t last, bool allVertices) {
    auto* mesh = new CMeshObject;
    mesh->EnableUndo();
    const KTString name = m_scene->MakeUniqueName(KTString(baseName), nullptr);
    mesh->SetDescription(name);
    mesh->SetName(name);

    CMeshVertexArray& vertices = mesh->GetVertices();
    static_assert(sizeof(KTMeshVertex) == 16, "a flag word and three floats per vertex");
    std::unordered_map<uint32_t, uint16_t> local;
    const auto vertexOf = [&](uint32_t v) -> uint16_t {
        if (allVertices)
            return uint16_t(v);
        // The size before insertion is the new number, and it must match the place AddVertex fills
        // next. Vertices 70000, 12, 70001 become 0, 1, 2, and a later 12 is 1 again.
        auto [it, fresh] = local.try_emplace(v, uint16_t(local.size()));
        if (fresh) {
            const VECTOR3D& p = object.vertices[v];
            mesh->AddVertex(CSVector(p.x, p.y, p.z));
        }
        return it->second;
    };
    if (allVertices) {
        vertices.SetSize(0, int(object.vertexCount));
        for (uint32_t k = 0; k < object.vertexCount; ++k) {
            const VECTOR3D& p = object.vertices[k];
            mesh->AddVertex(CSVector(p.x, p.y, p.z));
        }
    } else {
        local.reserve(size_t(CMeshObject::kMaxElements));
        vertices.SetSize(0, CMeshObject::kMaxElements);
    }

    mesh->GetTriangles().SetSize(0, int(last - first));
    CMaterial* lastMaterial = nullptr;
    int lastSurface = -1;
    for (size_t i = first; i < last; ++i) {
        const Triangle& t = triangles[i];
        const int index = mesh->AddTriangle();
        KTMeshTriangle& triangle = mesh->GetTriangle(index);
        for (int c = 0; c < 3; ++c)
            triangle.vertices[c] = vertexOf(t.v[c]);
        // The surface is looked up only when the material changes. The test for a negative
        // lastSurface forces the first lookup, because a null material would equal the initial
        // lastMaterial.
        if (lastSurface < 0 || t.material != lastMaterial) {
            lastMaterial = t.material;
            lastSurface = mesh->FindSurfaceByMaterial(t.material);
            if (lastSurface < 0)
                lastSurface =
                    mesh->AddSurface(t.material ? t.material->GetDescription() : KTString(), t.material);
        }
        mesh->SetTriangleSurface(lastSurface, index);
    }
    mesh->ClampVertexIndices();

    mesh->SetSmoothingMode(CMeshObject::smoothAngle, false);
    mesh->SetSmoothingAngle(45.0f, false);
    mesh->SetMeshFlagBits(kImportedMesh);
    mesh->ClearMarkRecursive();
    mesh->StoreTransformDefaults();
    // Turned in place once all vertices are in, and before the planes, bounds and centre are
    // worked out, so that these belong to the final positions.
    m_reorientation.matrix.TransformSPointsStrided(vertices.GetData(), vertices.GetSize());
    mesh->FinishGeometry();
    mesh->UpdateTrianglePlanes();
    mesh->ClearMeshFlagBits(CMeshObject::kBoundsValid);
    mesh->CenterAtOrigin();
    if (m_scene->IsAnimateMode())
        mesh->SetAnimateMode();
    else
        mesh->ClearAnimateMode();
    // This object is not counted yet, hence the 1: the third of four reports 75. The pieces of a
    // split object report the same figure.
    if (m_objectsTotal > 0)
        ReportProgress((m_objectsDone + 1) * 100 / m_objectsTotal);

    // The name is unique already: the scene is not asked to name the mesh again.
    if (!m_scene->AddObject(mesh, false, false, true)) {
        // The refused mesh is let go here, and its materials are not merged into the scene.
        mesh->Release();
        return false;
    }
    mesh->MergeMaterialsIntoScene();
    return true;
}

// Shrinks a scene whose bounding radius exceeds 1000: 2000 gives the factor 0.5. It measures the
// whole scene, so it runs after the last mesh is added.
void C3DFilter::Rescale() {
    m_scene->UpdateBounds();
    const double radius = m_scene->GetBoundingSphere().GetRadius();
    double factor = 1.0;
    if (radius > 1000.0) {
        factor = 1000.0 / radius;
        // Very large scenes are shrunk less: radius 200000 gives 0.005, raised to 0.025, which
        // leaves a radius of 5000.
        if (factor < 0.01)
            factor *= 5.0;
        // Still below 0.01 means a radius above 500000, and the user decides. Any answer but yes
        // leaves the size and the time as they are.
        if (factor < 0.01) {
            if (platform::ShowMessageBox(LoadText(kScaleQuestionId).GetString(), kCaption,
                                         platform::kMessageYesNo | platform::kMessageIconInformation) !=
                platform::kAnswerYes)
                return;
            // Reached above a radius of 50 million: 100 million gives 0.00005, replaced by 0.01,
            // which leaves a radius of one million.
            if (factor < 0.0001)
                factor = 0.01;
        }
    }
    m_scene->ScaleGeometry(factor);
    m_scene->SetTime(0.0);
    m_scene->UpdateBounds();
}
