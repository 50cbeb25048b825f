// The 3DS export of C3DSFilter: meshes, materials and texture files, lights, cameras and their motion.

#include "import/C3DSFilter.h"

#include "export/KTFilterMessages.h"
#include "foundation/CMatrix.h"
#include "foundation/CQuaternion.h"
#include "foundation/KTArray.h"
#include "foundation/KTException.h"
#include "foundation/KTMapPtrToPtr.h"
#include "foundation/SafeSaveFile.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CFinish.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "materials/patterns/CImagePattern.h"
#include "movie/KTMemoryDIB.h"
#include "render/CDrawingParameters.h"
#include "render/KTTextureBaker.h"
#include "scene/CAnimationParameters.h"
#include "scene/CBezierTranslationKeyFrame.h"
#include "scene/CCameraObject.h"
#include "scene/CKeyFrameList.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CRotationKeyFrame.h"
#include "scene/CRotationKeyFrameList.h"
#include "scene/CSceneObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/CVectorKeyFrame.h"
#include "scene/CVectorKeyFrameList.h"
#include "scene/KTCloneObject.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

namespace tds = platform::threeds;

namespace {

// The characters export names may not keep.
const char* const kExportCharacters = "!@#$%^&*()_-+={}|[]\\:\";'<>?,./ ";

// Starts one step before 'A' because NextExportLetter advances before it returns, so the first
// export gets 'A'. The letter belongs to the program, not to one filter, so filters made one after
// another keep counting on.
char g_exportLetter = 'A' - 1;

double Degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

tds::Vector3 ToVector3(const CVector& v) {
    return tds::Vector3{float(v.x), float(v.y), float(v.z)};
}
tds::Color3 ToColor3(const CRGBColor& c) {
    return tds::Color3{c.m_red, c.m_green, c.m_blue};
}

// Cuts the fraction off rather than rounding: a key at 12.9 lands on frame 12. Keys closer than a
// frame can therefore share a frame number.
int32_t KeyFrame(const KTKeyFrame* key) {
    return int32_t(std::trunc(key->GetStartTime()));
}

// Takes exactly one string argument, so the format may hold a single %s. The text is returned as a
// std::string copy because the KTString it was built in ends with the call.
std::string Printf(const char* format, const char* text) {
    KTString s;
    s.Format(format, text);
    return s.GetString();
}

// The keys of a point list (path or target): the first absolute, later keys offsets from it (as the
// transform keeps them), written absolute with an added offset.
template <class K, class Get>
std::vector<tds::PointKey> PointKeys(const C3DSFilter& filter, const CKeyFrameList* list,
                                     const CVector& offset, Get value) {
    std::vector<tds::PointKey> keys;
    CVector base;
    // A null list gives no keys, so callers can pass a transform's list without checking it.
    for (int i = 0; list && i < list->GetKeyCount(); ++i) {
        const auto* key = static_cast<const K*>(list->GetKey(i));
        // The key's value is turned into 3DS coordinates before anything is added to it, so the
        // offset a caller passes must already be in 3DS coordinates.
        const CVector point = filter.ToFile(value(key));
        if (i == 0)
            base = point;
        tds::PointKey k;
        k.header.frame = KeyFrame(key);
        // Later keys count from the first key, not from the one before. With x values 10, 3 and 5
        // and no offset, the keys written are 10, 13 and 15.
        k.value = ToVector3(i == 0 ? point + offset : point + base + offset);
        keys.push_back(k);
    }
    return keys;
}

std::vector<tds::PointKey> PathKeys(const C3DSFilter& filter, const CKeyFrameList* list,
                                    const CVector& offset) {
    return PointKeys<CBezierTranslationKeyFrame>(
        filter, list, offset, [](const CBezierTranslationKeyFrame* k) { return k->GetPosition(); });
}

// Used for target tracks, whose values need no parent offset.
std::vector<tds::PointKey> VectorKeys(const C3DSFilter& filter, const CKeyFrameList* list) {
    return PointKeys<CVectorKeyFrame>(filter, list, CVector(),
                                      [](const CVectorKeyFrame* k) { return k->GetValue(); });
}

// Gives the name that links the records of the file to each other. A null object gives an empty
// name, which stands for no parent in the motion records.
std::string ExportNameOf(const C3DObject* object) {
    return object ? object->GetIdentifierName().GetString() : "";
}

// Compares the exact class name, so an object of a derived class does not match. ExportObject uses
// this to write bare grouping objects as well as meshes.
bool IsPlainObject(const C3DObject* object) {
    return std::string(object->GetRuntimeClass()->m_className) == "C3DObject";
}

} // namespace

// Advances first and wraps after: with 'C' held the call returns 'D', with 'Z' held it returns 'A'
// and the cycle starts again.
char C3DSFilter::NextExportLetter() {
    if (++g_exportLetter > 'Z')
        g_exportLetter = 'A';
    return g_exportLetter;
}

void C3DSFilter::SetExportLetter(char letter) {
    g_exportLetter = letter;
}

// Only stores the settings for the bakers that BakeTextures makes. Whether an export bakes at all
// is decided by kBakeTextures in m_resultFlags, which must be set before Export is called.
void C3DSFilter::SetBakingOptions(uint8_t flag, int32_t textureSize, int32_t mode) {
    m_bakeFlag = flag;
    m_textureSize = textureSize;
    m_bakeMode = mode;
}

void C3DSFilter::AddError(const KTString& text) {
    AddFilterMessage(m_errorLines, text);
}

void C3DSFilter::AddLog(const KTString& text) {
    AddFilterMessage(m_logLines, text);
}

void C3DSFilter::ClearMessages() {
    m_errorLines.RemoveAll();
    m_logLines.RemoveAll();
}

// The -1 lifts the limit on the number of lines.
KTString C3DSFilter::GetErrorText(bool all) const {
    return JoinFilterMessages(m_errorLines, all ? -1 : 5);
}

// These words must stay equal to the openings of the texts logged in ExportObject and
// ExportObjectMotion. If one side is reworded alone, that kind of warning is no longer recognised
// as a repeat.
KTString C3DSFilter::GetLogText(bool all) const {
    return JoinFilterWarnings(m_logLines, all,
                              {"Pivot key frames", "Shear key frames", "Procedural textures"});
}

// Passing an error code keeps remove from throwing, so a file that is already gone or locked does
// not stop the rest from being removed. The list is emptied so that a second call does nothing.
void C3DSFilter::RemoveWrittenTextures() {
    std::error_code ec;
    for (const std::string& file : m_writtenTextures)
        std::filesystem::remove(file, ec);
    m_writtenTextures.clear();
}

// Works in a fixed order: checks, opening the target, export names, materials, objects, then
// lights and cameras. The database is built in memory and reaches the target file only if every
// step succeeded, while texture files go straight to disk along the way and are taken back on
// failure.
bool C3DSFilter::Export(const char* path, CAppDoc* document, C3DObject* object) {
    ClearMessages();
    m_writtenTextures.clear();
    if (!m_scene) {
        AddError("No scene object found");
        return false;
    }
    // From here on root is what gets walked, while object stays null for a whole-scene export and
    // is tested again for the parts that belong to the scene alone.
    C3DObject* root = object ? object : m_scene;
    if (!root->ContainsGeometry(false)) {
        AddLog("No valid objects exist in the scene to export");
        return false;
    }
    if (!m_animationParameters) {
        AddError("No animation paramater");
        return false;
    }
    m_userData = document;
    m_filePath = path;
    const std::string full = path;
    // Accepts both kinds of separator. For "out/town.3ds" the folder is "out"; for a bare
    // "town.3ds" it is empty, and ExportMaterials then uses the texture's file name without a
    // folder.
    const size_t cut = full.find_last_of("\\/");
    m_folder = cut == std::string::npos ? KTString() : KTString(full.substr(0, cut).c_str());

    // The target is created (as a temporary beside it) before anything is written.
    SafeSaveFile file;
    KTFileException openError;
    if (!file.Open(path, KTFile::modeWrite | KTFile::typeBinary, &openError)) {
        AddError("Unable to open file");
        return false;
    }

    // Lives until the function returns, so it spans the export names, the array groups of clones
    // and the temporary lights made further down.
    KTUndoSuppressor suppress;
    bool ok = true;
    m_database = std::make_unique<tds::Database>();
    m_database->ClearErrors();
    m_database->NewMeshDatabase();
    if (!object) {
        const CColor ambient = m_scene->GetAmbientColor();
        m_database->SetAmbientColor(ToColor3(ambient));
    }
    // The length is cut to whole frames and never goes below 2: a length of 48.7 gives 48, and 0.5
    // gives 2.
    m_database->SetAnimationLength(std::max<int32_t>(2, int32_t(std::trunc(m_animationParameters->length))));

    const KTString forbidden(kExportCharacters);
    // Names have to be settled before any record is built, because motion records point to their
    // parents by name and baked materials are made from the object's name.
    m_scene->ClearExportNames(object);
    m_scene->MakeExportNames(10, forbidden, object);

    m_exportBaking = (m_resultFlags & kBakeTextures) != 0;
    if (m_exportBaking) {
        // The count is taken before baking starts, since BakeTextures divides by it to report
        // progress.
        m_bakeTotal = CountBakeableMeshes(root);
        m_bakeDone = 0;
        // Maps each baked object to its KTTextureBaker. The map's entries are owned by this
        // export: ExportObject deletes the ones it uses, and the loop near the end deletes what is
        // left.
        m_objectMap = new KTMapPtrToPtr(10);
        if (!BakeTextures(root)) {
            AddError("Error baking textures.");
            ok = false;
        } else {
            ReportProgress(0);
            ReportStatus("Exporting baked materials...");
            CMaterialList baked(10);
            if (!BuildBakedMaterials(root, baked) || !ExportMaterials(&baked)) {
                AddError("Error exporting baked materials.");
                ok = false;
            }
            // Runs whether or not the export of the materials worked. The baked materials are not
            // needed afterwards, because the mesh groups refer to them by a name built from the
            // object and the surface index.
            baked.GetList().RemoveAllAndFree(false);
        }
    } else if (!ExportMaterials(m_scene->GetMaterialList())) {
        AddError("Error exporting materials.");
        ok = false;
    }
    if (ok && !ExportObject(root))
        ok = false;
    // Lights and cameras are written only with the whole scene. A failure among the lights does
    // not skip the cameras, so the error text can report both.
    if (ok && !object) {
        if (!ExportLights())
            ok = false;
        if (!ExportCameras())
            ok = false;
    }
    // The file image is first built in memory, so a toolkit failure is known before a single byte
    // goes to the target.
    std::vector<uint8_t> bytes;
    if (ok && !m_database->Write(bytes))
        ok = false;
    // Read even when an earlier step has failed, so the toolkit's own messages reach the error
    // text too. One such message is enough to fail an export that looked good until here.
    for (const std::string& error : m_database->GetErrors()) {
        AddError(KTString(Printf("3DS File Toolkit Error:%s", error.c_str()).c_str()));
        ok = false;
    }
    m_database.reset();
    // Frees the bakers that ExportObject did not reach, for example after a cancelled bake or a
    // failed material. The pointer is set to null so that the next export, which may not bake,
    // does not find an old map.
    if (m_objectMap) {
        for (KTPosition pos = m_objectMap->GetStartPosition(); pos;) {
            void* key = nullptr;
            void* value = nullptr;
            m_objectMap->GetNextAssoc(pos, key, value);
            delete static_cast<KTTextureBaker*>(value);
        }
        delete m_objectMap;
        m_objectMap = nullptr;
    }
    if (ok) {
        // A full disk can show up as late as Close, so both calls are guarded, and a failure here
        // takes the same cleanup path as the others.
        try {
            file.Write(bytes.data(), bytes.size());
            file.Close();
        } catch (const KTFileException&) {
            AddError("Unable to write file");
            ok = false;
        }
    }
    // Textures were written directly under their final names, so dropping the mesh file is not
    // enough: they have to be removed as well, or a failed export would leave them behind.
    if (!ok) {
        file.Abort();
        RemoveWrittenTextures();
    }
    return ok;
}

// A hidden object counts for nothing and also cuts off its whole subtree, as in BakeTextures, so
// that hidden branches do not stretch the progress range.
int C3DSFilter::CountBakeableMeshes(C3DObject* object) const {
    if (!object)
        return 0;
    int n = 0;
    if (object->ContainsGeometry(false) && object->AsMesh() && !object->IsHidden())
        n = 1;
    if (!object->IsHidden())
        for (int i = 0; i < object->GetChildCount(); ++i)
            n += CountBakeableMeshes(object->GetChildAt(i));
    return n;
}

// Walks the tree depth first and makes one baker for each visible mesh. False means that a bake
// was cancelled; it passes up through all levels at once and Export then fails.
bool C3DSFilter::BakeTextures(C3DObject* object) {
    if (!object || object->IsHidden())
        return true;
    if (CMeshObject* mesh = object->AsMesh()) {
        // The share is worked out before the current mesh is counted: with four meshes the reports
        // are 0, 25, 50 and 75. The test keeps a zero total from being divided by.
        if (m_bakeTotal > 0)
            ReportProgress(int(m_bakeDone / m_bakeTotal * 100.0));
        ReportStatus(Printf("Baking textures for %s...", object->GetName().GetString()).c_str());
        m_bakeDone += 1;
        void* found = nullptr;
        if (!m_objectMap->Lookup(object, found)) {
            auto* baker = new KTTextureBaker(new CDrawingParameters, object, m_scene, m_textureSize,
                                             m_textureSize, m_bakeMode, m_bakeFlag != 0);
            // The baker goes into the map before it runs. If the bake is cancelled, the cleanup in
            // Export still finds it there and deletes it.
            m_objectMap->SetAt(object, baker);
            baker->Bake();
            if (baker->WasCancelled())
                return false;
        }
        (void)mesh;
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        if (!BakeTextures(object->GetChildAt(i)))
            return false;
    return true;
}

// Must run after BakeTextures, whose bakers it looks up. Materials already in the list when it
// returns false are left there for Export to free.
bool C3DSFilter::BuildBakedMaterials(C3DObject* object, CMaterialList& materials) {
    if (!object || object->IsHidden())
        return true;
    if (object->AsMesh()) {
        void* found = nullptr;
        KTTextureBaker* baker =
            m_objectMap->Lookup(object, found) ? static_cast<KTTextureBaker*>(found) : nullptr;
        for (int s = 0; s < object->GetSurfaceCount(); ++s) {
            CMaterial* material = object->GetSurfaceMaterial(s);
            // A surface without a material is passed over, but the index still moves on, so the
            // remaining surfaces keep their own numbers.
            if (!material)
                continue;
            // Receives the identifier name and the surface index, the same pair that ExportObject
            // joins into the material name of a face group.
            CMaterial* baked =
                KTTextureBaker::MakeBakedMaterial(*material, object->GetIdentifierName(), s, baker);
            if (!baked)
                return false;
            materials.GetList().AddTail(baked);
        }
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        if (!BuildBakedMaterials(object->GetChildAt(i), materials))
            return false;
    return true;
}

// Writes one record for each material in the list, and an image file for those with a usable image
// pattern. A null list counts as success. It has to run after m_filePath and m_folder are set,
// since the texture names and their place come from them.
bool C3DSFilter::ExportMaterials(CMaterialList* materials) {
    if (!materials)
        return true;
    const KTString forbidden(kExportCharacters);
    m_scene->MakeMaterialExportNames(16, forbidden);
    // Taken once per call, so all textures of one export share a letter. Exporting the same file
    // name again gives names with the next letter, which do not overwrite the earlier textures
    // until the cycle comes round.
    const char letter = NextExportLetter();
    std::string base = std::filesystem::path(m_filePath.GetString()).stem().string();
    int written = 0;
    for (KTPosition pos = materials->GetList().GetHeadPosition(); pos;) {
        auto* material = static_cast<CMaterial*>(materials->GetList().GetNext(pos));
        if (!material)
            continue;
        // Stops on a toolkit error left by an earlier step, before another record is added on top
        // of it.
        if (m_database->HasPendingError())
            return false;
        tds::Material record;
        record.name = material->GetIdentifierName().GetString();
        // Falls back to the user's name for a material that has no identifier name.
        if (record.name.empty())
            record.name = material->GetName().GetString();
        record.ambient = ToColor3(material->GetAmbientColor());
        const CColor diffuse = material->GetDiffuseColor();
        record.diffuse = ToColor3(diffuse);
        record.transparency = diffuse.m_transparency;
        record.specular = ToColor3(material->GetHighlightColor());
        // The file keeps shininess from 0 to 1; the import reads it back as phong size / 70.
        record.shininess = std::clamp(material->finish.phongSize / 70.0f, 0.0f, 1.0f);
        record.shininessStrength = material->finish.phong;
        record.twoSided = (material->finish.flags & CFinish::kTwoSided) != 0;

        // A colour map without an image pattern writes no texture map.
        const auto* pattern = dynamic_cast<const CImagePattern*>(material->finish.colorMap.GetPattern());
        // An empty bitmap is treated like no image: the material is written without a texture
        // name.
        if (pattern && pattern->image.bitmap.GetWidth() > 0 && pattern->image.bitmap.GetHeight() > 0) {
            if (written > 9999) {
                KTString error;
                error.Format("Maximum number of texture files, %d, limit exceeded.", 9999);
                AddError(error);
                return false;
            }
            KTString name;
            // Either form gives at most eight characters before the extension. With base "village"
            // and letter 'B', the first file is "villa00B"; number 100 is "vil0100B", giving up
            // two letters of the base for two more digits.
            if (written > 99)
                name.Format("%s%04d%c", base.substr(0, 3).c_str(), written, letter);
            else
                name.Format("%s%02d%c", base.substr(0, 5).c_str(), written, letter);
            const KTMemoryDIB& image = pattern->image.bitmap;
            std::string fileName = name.GetString();
            bool flip = true;
            const char* format = "PNG";
            if (m_exportBaking) {
                flip = false;
                // JPEG cannot hold an alpha channel, so a baked image that has one is kept as PNG.
                format = image.HasAlpha() ? "PNG" : "JPEG";
                fileName += image.HasAlpha() ? ".png" : ".jpg";
            } else {
                fileName += ".png";
            }
            const std::string target =
                m_folder.IsEmpty() ? fileName : std::string(m_folder.GetString()) + "/" + fileName;
            // The record gets the bare file name while the list gets the full path, which
            // RemoveWrittenTextures needs. If the image cannot be written, the material still goes
            // out without a texture and the number is free for the next one.
            if (KTMemoryDIB::WriteImageFile(image, target.c_str(), format, flip, 100)) {
                m_writtenTextures.push_back(target);
                record.textureName = fileName;
                ++written;
            }
        }
        m_database->PutMaterial(record);
        if (m_database->HasPendingError())
            return false;
    }
    return true;
}

// Writes the object's mesh record, then its motion, then its children. Objects that are neither
// meshes nor plain groups write nothing themselves, but their children are still visited. A
// failure is remembered and the walk goes on, so one run can report several bad objects.
bool C3DSFilter::ExportObject(C3DObject* object) {
    if (!object)
        return true;
    // A clone has no record of its own here: it is expanded into a temporary group, which goes
    // through this same method like any other object.
    if (object->IsClone()) {
        auto* clone = static_cast<KTCloneObject*>(object);
        C3DObject* group = clone->BuildArrayGroup(m_scene);
        if (group && group != clone) {
            C3DObject* parent = clone->GetParent();
            // The group is hung under the clone's parent because ExportObjectMotion takes the
            // parent's name and position from there.
            if (parent && !group->GetParent())
                parent->AddChild(group);
            // Export gave out names before this group existed, so its objects need theirs now.
            m_scene->MakeExportNames(10, KTString(kExportCharacters), group);
            const bool ok = ExportObject(group);
            // The group goes away only after it is fully written, and also when writing it failed.
            // Nothing may hold on to its objects beyond this point.
            clone->DeleteArrayGroup();
            return ok;
        }
    }
    if (object->IsHidden())
        return true;
    bool ok = true;
    CMeshObject* mesh = object->AsMesh();
    if (mesh || IsPlainObject(object)) {
        const std::string name = ExportNameOf(object);
        tds::Mesh record;
        record.name = name;
        void* found = nullptr;
        KTTextureBaker* baker = m_exportBaking && m_objectMap && m_objectMap->Lookup(object, found)
                                    ? static_cast<KTTextureBaker*>(found)
                                    : nullptr;
        // An object without usable triangles still gets a record: three points at the origin and
        // one face. That keeps its name and motion in the file, so its children have a parent to
        // refer to.
        const bool placeholder = !mesh || mesh->GetVertexCount() < 3 || mesh->GetTriangleCount() == 0;
        bool tooLarge = false;
        if (placeholder) {
            record.points.assign(3, tds::Vector3{});
            record.texels.assign(3, {0.0f, 0.0f});
            record.faces.push_back(tds::Face{{0, 1, 2}, 7, 0});
        } else {
            // Marks a vertex that no face has given texture coordinates yet. Comparisons with it
            // use a tolerance of 0.001, so real coordinates must not come that close to it.
            constexpr float kUnassigned = 9999.9f;
            const int vertices = mesh->GetVertexCount();
            record.points.reserve(size_t(vertices));
            for (int i = 0; i < vertices; ++i) {
                const CSVector& p = mesh->GetVertices().PositionAt(i);
                record.points.push_back(ToVector3(ToFile(CVector(p.x, p.y, p.z))));
            }
            record.texels.assign(size_t(vertices), {kUnassigned, kUnassigned});
            // Collects the face numbers of each surface while the faces are built; they become the
            // material groups afterwards.
            std::vector<std::vector<uint32_t>> surfaceFaces(size_t(std::max(0, object->GetSurfaceCount())));
            bool proceduralLogged = false;
            for (int f = 0; f < mesh->GetTriangleCount(); ++f) {
                const KTMeshTriangle& t = mesh->GetTriangle(f);
                tds::Face face;
                face.flags = 7;
                face.smoothing = t.smoothingGroups;
                const int surface = object->GetFaceSurfaceIndex(f);
                CMaterial* material = object->GetSurfaceMaterial(surface);
                const CPattern* pattern = material ? material->finish.colorMap.GetPattern() : nullptr;
                // Logged once per object, however many of its faces use such a pattern.
                if (pattern && !dynamic_cast<const CImagePattern*>(pattern) && !proceduralLogged) {
                    AddLog(KTString(
                        (std::string("Procedural textures") +
                         Printf(" used within object: %s, were not exported due to 3DS file limitations.",
                                object->GetName().GetString()))
                            .c_str()));
                    proceduralLogged = true;
                }
                float u[3] = {}, v[3] = {};
                bool haveCoordinates = false;
                // Baked coordinates come before the mesh's own, because they fit the baked image.
                // The baker's triangles are matched to the mesh's by index, so both lists must
                // keep the same order.
                if (baker && f < baker->GetTriangles().GetSize()) {
                    const KTMeshTriangle& b = baker->GetTriangles()[f];
                    for (int c = 0; c < 3; ++c)
                        u[c] = b.u[c], v[c] = b.v[c];
                    haveCoordinates = true;
                } else if ((t.shadingFlags & KTMeshTriangle::kOwnTextureCoordinates) && mesh->IsTextured()) {
                    CSVector2D uv[3];
                    t.ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
                    for (int c = 0; c < 3; ++c)
                        u[c] = uv[c].x, v[c] = uv[c].y;
                    haveCoordinates = true;
                }
                for (int c = 0; c < 3; ++c) {
                    uint32_t index = t.vertices[c];
                    // The index is used on the points and texels right below, so one beyond the
                    // current points is replaced by 0.
                    if (index >= record.points.size())
                        index = 0;
                    if (haveCoordinates) {
                        // This reference is good only until texels grows. Both tests are therefore
                        // worked out before the push_back below, and the new values are stored
                        // through the index instead.
                        auto& held = record.texels[index];
                        const bool assigned = std::fabs(held[0] - kUnassigned) > 0.001f;
                        const bool differs = std::fabs(double(held[0]) - u[c]) > 1e-10 ||
                                             std::fabs(double(held[1]) - v[c]) > 1e-10;
                        // A corner whose vertex holds other coordinates gets a vertex of its own,
                        // so that no face's coordinates overwrite another's.
                        if (assigned && differs) {
                            // Say vertex 5 of an 8-vertex mesh holds (0, 0) and another face wants
                            // (0.5, 0) there: the corner moves to a new vertex 8 at the same
                            // place. Split vertices are not looked up again, so a third face
                            // wanting (0.5, 0) at vertex 5 gets vertex 9. A mesh with many texture
                            // seams can grow well beyond its own vertex count.
                            record.points.push_back(record.points[index]);
                            record.texels.push_back({kUnassigned, kUnassigned});
                            index = uint32_t(record.points.size() - 1);
                        }
                        record.texels[index] = {u[c], v[c]};
                    }
                    // Face corners are 16-bit in the record. Once there are too many points this
                    // cast can wrap, which does no harm because tooLarge then keeps the record
                    // from being put into the database.
                    face.points[size_t(c)] = uint16_t(index);
                }
                if (record.points.size() > 65535)
                    tooLarge = true;
                record.faces.push_back(face);
                // A face whose surface index is out of range is still written, but belongs to no
                // material group.
                if (surface >= 0 && size_t(surface) < surfaceFaces.size())
                    surfaceFaces[size_t(surface)].push_back(uint32_t(f));
            }
            for (size_t s = 0; s < surfaceFaces.size(); ++s) {
                CMaterial* material = object->GetSurfaceMaterial(int(s));
                if (!baker && !material)
                    continue;
                tds::MaterialGroup group;
                if (m_exportBaking) {
                    KTString groupName;
                    // Object "Box" and surface 2 give "Box2".
                    groupName.Format("%s%d", name.c_str(), int(s));
                    group.material = groupName.GetString();
                } else {
                    // The material cannot be null here: the skip above lets a missing one through
                    // only when there is a baker, and a baker is looked up only while baking.
                    group.material = material->GetIdentifierName().GetString();
                }
                group.faces = surfaceFaces[s];
                record.groups.push_back(std::move(group));
            }
            // Vertices that no textured face touched still hold the marker, which must not get
            // into the file as a coordinate.
            for (auto& texel : record.texels)
                if (std::fabs(texel[0] - kUnassigned) <= 0.001f)
                    texel = {0.0f, 0.0f};
            // Checked again after the loop because the face count has a limit of its own.
            tooLarge = tooLarge || record.points.size() > 65535 || record.faces.size() > 65535;
        }
        // The local matrix: the identity (the points are in the object's own frame).
        record.axes = {tds::Vector3{1, 0, 0}, tds::Vector3{0, 1, 0}, tds::Vector3{0, 0, 1}, tds::Vector3{}};
        // An object over the limit is left out with an error, while its children are still tried
        // below.
        if (tooLarge) {
            AddError(KTString(
                Printf("The object %s has more than 65535 vertices or faces, which a 3DS file cannot hold.",
                       object->GetName().GetString())
                    .c_str()));
            ok = false;
        } else if (!m_database->PutMesh(record) || !ExportObjectMotion(object, record)) {
            AddError("Error exporting object animation.");
            ok = false;
        }
        // Taken out of the map before it is deleted; otherwise the cleanup in Export would delete
        // the same baker a second time.
        if (baker) {
            m_objectMap->RemoveKey(object);
            delete baker;
        }
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        if (!ExportObject(object->GetChildAt(i)))
            ok = false;
    return ok;
}

// Turns the object's transform tracks into one motion record. Pivot and shear changes have no
// track in the file, so they are only logged, once for each key that differs; GetLogText thins out
// the repeats.
bool C3DSFilter::ExportObjectMotion(C3DObject* object, const tds::Mesh& mesh) {
    CTransform* transform = object->GetTransform();
    const CVector position = object->GetPosition();
    const std::string objectName = object->GetName().GetString();
    for (int i = 0; i < transform->positionKeys->GetKeyCount(); ++i) {
        const CVector v = static_cast<CVectorKeyFrame*>(transform->positionKeys->GetKey(i))->GetValue();
        // Compared with the object's current position, since that is the one pivot the record will
        // carry. Keys that merely repeat it give no warning.
        if (std::fabs(v.x - position.x) > 0.00001 || std::fabs(v.y - position.y) > 0.00001 ||
            std::fabs(v.z - position.z) > 0.00001)
            AddLog(KTString(
                (std::string("Pivot key frames") +
                 Printf(" contained in object: %s, these were not exported due to 3DS file limitations.",
                        objectName.c_str()))
                    .c_str()));
    }
    for (int i = 0; i < transform->shearKeys->GetKeyCount(); ++i) {
        const CVector v = static_cast<CVectorKeyFrame*>(transform->shearKeys->GetKey(i))->GetValue();
        if (std::fabs(v.x) > 0.00001 || std::fabs(v.y) > 0.00001 || std::fabs(v.z) > 0.00001)
            AddLog(KTString(
                (std::string("Shear key frames") +
                 Printf(" contained in object: %s, these were not exported due to 3DS file limitations.",
                        objectName.c_str()))
                    .c_str()));
    }
    tds::ObjectMotion motion;
    motion.name = mesh.name;
    C3DObject* parent = object->GetParent();
    // An object directly under the scene gets no parent name.
    if (parent && parent != m_scene)
        motion.parent = ExportNameOf(parent);
    for (int i = 0; i < transform->scaleKeys->GetKeyCount(); ++i) {
        const auto* key = static_cast<CVectorKeyFrame*>(transform->scaleKeys->GetKey(i));
        const CVector v = key->GetValue();
        tds::PointKey k;
        k.header.frame = KeyFrame(key);
        // Y and Z change places because 3DS has Z up: a scale of (1, 2, 3) is written as (1, 3,
        // 2). Scale factors have no direction, so no sign changes as it would for a point.
        k.value = tds::Vector3{float(v.x), float(v.z), float(v.y)};
        motion.scale.push_back(k);
    }
    const CMatrix& toFile = m_axisTransform.inverseMatrix;
    CQuaternion previous;
    for (int i = 0; i < transform->rotationKeys->GetKeyCount(); ++i) {
        const auto* key = static_cast<CRotationKeyFrame*>(transform->rotationKeys->GetKey(i));
        const CQuaternion q = key->GetRotation();
        // The scene keeps each rotation as a whole, while the file wants the step from the key
        // before. Turns of 30, 90 and 120 degrees about one axis are written as 30, 60 and 30.
        // That is why previous takes the full rotation q and not the step.
        const CQuaternion relative = i == 0 ? q : CQuaternion::MultiplyInverse(q, previous);
        previous = q;
        double degrees = 0.0;
        CVector axis;
        relative.GetAxisAngle(degrees, axis);
        axis = toFile.TransformVector(axis);
        tds::RotationKey k;
        k.header.frame = KeyFrame(key);
        // GetAxisAngle gives degrees and the key takes radians, so 90 becomes about 1.571.
        k.angle = float(degrees * std::numbers::pi / 180.0);
        // Turning the axis round while keeping the angle reverses the sense of the rotation.
        k.axis = ToVector3(CVector() - axis);
        motion.rotation.push_back(k);
    }
    motion.pivot = ToVector3(CVector() - ToFile(position));
    // Already in 3DS coordinates, as PointKeys requires of its offset. Without a parent nothing is
    // added.
    const CVector parentPosition = parent ? ToFile(parent->GetPosition()) : CVector();
    motion.position = PathKeys(*this, transform->pathKeys, parentPosition);
    return m_database->PutObjectMotion(motion) && !m_database->HasPendingError();
}

// Writes the system lights first and the scene's own lights after them. System lights are
// described by a rotation, so each is turned into a temporary light with a position and path keys
// that ExportLight can handle like any other.
bool C3DSFilter::ExportLights() {
    const KTString forbidden(kExportCharacters);
    m_scene->ClearSystemLightExportNames();
    m_scene->NameSystemLightsForExport(10, forbidden);
    // The sphere read next gives the centre and radius used to place the system lights, so the
    // bounds have to be current.
    m_scene->UpdateBounds();
    const CBoundingSphere sphere = m_scene->GetBoundingSphere();
    const CVector centre = sphere.GetCenter();
    const double r = sphere.GetRadius();
    bool ok = true;
    if (C3DObjectList* system = m_scene->GetSystemLightList()) {
        for (KTPosition pos = system->GetHeadPosition(); pos;) {
            auto* light = static_cast<CLightObject*>(system->GetNext(pos));
            if (!light)
                continue;
            const bool spot = dynamic_cast<CSpotLightObject*>(light) != nullptr;
            CLightObject* temporary = spot ? new CSpotLightObject : new CLightObject;
            temporary->EnableUndo();
            // Paired with the Release at the end of the loop body. A new way out of the loop
            // between the two would have to release the light as well.
            temporary->AddRef();
            // The temporary light takes over the name made for the original, because ExportLight
            // writes the identifier name of the object it is given.
            temporary->SetIdentifierName(light->GetIdentifierName());
            temporary->SetName(light->GetIdentifierName());
            temporary->SetColor(light->GetColor());
            const C3DObject* owner = light->GetParent();
            const double R = owner ? owner->GetBoundingSphere().GetRadius() : r;
            // Puts the light outside the sphere: with a radius of 5 and no rotation it stands 10
            // units from the centre along Z.
            const CVector at = light->GetTransform()->matrix.TransformPoint(CVector(0, 0, 2 * R)) + centre;
            temporary->SetPathPosition(at);
            CKeyFrameList* rotations = light->GetTransform()->rotationKeys;
            CVector first;
            for (int i = 0; rotations && i < rotations->GetKeyCount(); ++i) {
                const auto* key = static_cast<CRotationKeyFrame*>(rotations->GetKey(i));
                // A transform of its own turns the key's rotation into a matrix, so the light
                // being read is not changed.
                CTransform scratch;
                scratch.SetRotation(key->GetRotation());
                scratch.UpdateMatrix();
                const CVector p = scratch.matrix.TransformPoint(CVector(0, 0, 2 * r)) + centre;
                if (i == 0)
                    first = p;
                auto* pathKey = new CBezierTranslationKeyFrame;
                pathKey->EnableUndo();
                pathKey->SetStartAndEnd(key->GetStartTime(), key->GetEndTime());
                // Keeps the form PointKeys reads: the first key absolute, later ones as offsets
                // from it. Points at x 10 and 14 are stored as 10 and 4, and come out as 10 and 14
                // again.
                pathKey->SetPosition(i == 0 ? p : p - first);
                temporary->InsertPathKey(pathKey);
            }
            if (!ExportLight(temporary))
                ok = false;
            temporary->Release();
        }
    }
    if (C3DObjectList* lights = m_scene->GetLightList()) {
        for (KTPosition pos = lights->GetHeadPosition(); pos;) {
            auto* light = static_cast<CLightObject*>(lights->GetNext(pos));
            if (light && !ExportLight(light))
                ok = false;
        }
    }
    return ok;
}

bool C3DSFilter::ExportLight(CLightObject* light) {
    if (dynamic_cast<CSpotLightObject*>(light))
        return ExportSpotLight(light);
    return ExportOmniLight(light);
}

bool C3DSFilter::ExportOmniLight(CLightObject* light) {
    tds::Light record;
    record.name = ExportNameOf(light);
    record.color = ToColor3(light->GetColor());
    record.position = ToVector3(ToFile(light->GetPathPosition()));
    if (!m_database->PutLight(record) || m_database->HasPendingError())
        return false;
    if (!ExportOmniMotion(light)) {
        AddError("Error exporting point light animation.");
        return false;
    }
    return true;
}

// The cast is unchecked, so this may be called only for a spot light; ExportLight tests the type
// first.
bool C3DSFilter::ExportSpotLight(CLightObject* light) {
    auto* spot = static_cast<CSpotLightObject*>(light);
    tds::Light record;
    record.name = ExportNameOf(light);
    record.color = ToColor3(light->GetColor());
    record.position = ToVector3(ToFile(light->GetPathPosition()));
    record.spot = true;
    // For a spot light the path position is where it stands and the position is the point it aims
    // at. ExportSpotMotion follows the same split, with path keys for the light and position keys
    // for the target.
    record.target = ToVector3(ToFile(light->GetPosition()));
    record.hotspot = float(Degrees(spot->GetConeAngle()));
    record.falloff = float(Degrees(spot->GetFalloffAngle()));
    if (!m_database->PutLight(record) || m_database->HasPendingError())
        return false;
    if (!ExportSpotMotion(light)) {
        AddError("Error exporting spot light animation.");
        return false;
    }
    return true;
}

bool C3DSFilter::ExportOmniMotion(CLightObject* light) {
    tds::LightMotion motion;
    motion.name = ExportNameOf(light);
    if (light->GetParent() && light->GetParent() != m_scene)
        motion.parent = ExportNameOf(light->GetParent());
    motion.position = PathKeys(*this, light->GetTransform()->pathKeys, CVector());
    return m_database->PutOmniMotion(motion) && !m_database->HasPendingError();
}

bool C3DSFilter::ExportSpotMotion(CLightObject* light) {
    tds::LightMotion motion;
    motion.name = ExportNameOf(light);
    if (light->GetParent() && light->GetParent() != m_scene)
        motion.parent = ExportNameOf(light->GetParent());
    motion.position = PathKeys(*this, light->GetTransform()->pathKeys, CVector());
    motion.target = VectorKeys(*this, light->GetTransform()->positionKeys);
    return m_database->PutSpotMotion(motion) && !m_database->HasPendingError();
}

bool C3DSFilter::ExportCameras() {
    bool ok = true;
    if (C3DObjectList* cameras = m_scene->GetCameraList()) {
        for (KTPosition pos = cameras->GetHeadPosition(); pos;) {
            auto* camera = dynamic_cast<CCameraObject*>(static_cast<C3DObject*>(cameras->GetNext(pos)));
            if (camera && !ExportCamera(camera))
                ok = false;
        }
    }
    return ok;
}

bool C3DSFilter::ExportCamera(CCameraObject* camera) {
    tds::Camera record;
    record.name = ExportNameOf(camera);
    const double lens = camera->GetFocalLength();
    // Twice the angle whose tangent is 18 over the focal length, which is the view across a frame
    // 36 units wide. A focal length of 50 gives about 39.6 degrees.
    record.fieldOfView = float(Degrees(2.0 * std::atan(18.0 / lens)));
    record.position = ToVector3(ToFile(camera->GetPathPosition()));
    // In path mode the camera stores its target and roll, so they are read directly. A free camera
    // has neither, and both are worked out from its pose at time 0.
    if (camera->GetTransform()->IsPathMode()) {
        record.roll = float(Degrees(camera->GetTransform()->GetRotationScalar()));
        record.target = ToVector3(ToFile(camera->GetPosition()));
    } else {
        CVector eye, target;
        double roll = 0.0;
        CameraPoseAt(camera, 0.0, eye, target, roll);
        record.roll = float(Degrees(roll));
        record.target = ToVector3(ToFile(target));
    }
    if (!m_database->PutCamera(record) || m_database->HasPendingError())
        return false;
    if (!ExportCameraMotion(camera)) {
        AddError("Error exporting camera animation.");
        return false;
    }
    return true;
}

void C3DSFilter::CameraPoseAt(CCameraObject* camera, double time, CVector& eye, CVector& target,
                              double& roll) {
    // The pose is read by moving the camera itself to the requested time. The old time is kept so
    // that it can be put back at the end, and a camera that is already there is not moved at all.
    const double before = camera->GetTime();
    const bool moved = std::fabs(before - time) >= 1e-10;
    if (moved)
        camera->SetTime(time);
    eye = camera->GetPathPosition();
    // A free camera has no stored target, so a point 2 units ahead along its own negative Z axis
    // stands in for one.
    target = camera->GetTransform()->matrix.TransformPoint(CVector(0, 0, -2));
    CVector up = camera->RotateToWorld(CVector(0, 1, 0));
    const double length = std::sqrt(up.x * up.x + up.y * up.y + up.z * up.z);
    roll = length > 0.0 ? std::acos(std::clamp(up.y / length, -1.0, 1.0)) : 0.0;
    if (moved)
        camera->SetTime(before);
}

// In path mode the camera's own tracks are copied key by key. A free camera is sampled instead, at
// each time where its path or rotation has a key, and every sample gives one position, one target
// and one roll key.
bool C3DSFilter::ExportCameraMotion(CCameraObject* camera) {
    tds::CameraMotion motion;
    motion.name = ExportNameOf(camera);
    CTransform* transform = camera->GetTransform();
    if (transform->IsPathMode()) {
        motion.position = PathKeys(*this, transform->pathKeys, CVector());
        for (int i = 0; i < transform->rotationKeys->GetKeyCount(); ++i) {
            const auto* key = static_cast<CRotationKeyFrame*>(transform->rotationKeys->GetKey(i));
            tds::RollKey k;
            k.header.frame = KeyFrame(key);
            // In path mode the scalar part of the rotation key holds the roll angle in radians,
            // matching the GetRotationScalar call in ExportCamera.
            k.roll = float(Degrees(key->GetRotation().S));
            motion.roll.push_back(k);
        }
        motion.target = VectorKeys(*this, transform->positionKeys);
    } else {
        std::vector<double> times;
        for (CKeyFrameList* list : {static_cast<CKeyFrameList*>(transform->pathKeys),
                                    static_cast<CKeyFrameList*>(transform->rotationKeys)})
            for (int i = 0; i < list->GetKeyCount(); ++i)
                times.push_back(list->GetKey(i)->GetStartTime());
        // Sorting brings equal times together, which the comparison with the last entry relies on.
        // Path keys at 0 and 10 with rotation keys at 0 and 20 give samples at 0, 10 and 20.
        std::sort(times.begin(), times.end());
        KTArray<CFullFrameEntry> entries;
        for (double t : times) {
            if (entries.GetSize() > 0 && std::fabs(entries[entries.GetSize() - 1].time - t) < 0.001)
                continue;
            CFullFrameEntry entry;
            entry.time = t;
            CVector eye, target;
            CameraPoseAt(camera, t, eye, target, entry.roll);
            entry.eye = ToFile(eye);
            entry.target = ToFile(target);
            entries.Add(entry);
        }
        for (int i = 0; i < entries.GetSize(); ++i) {
            const CFullFrameEntry& e = entries[i];
            const int32_t frame = int32_t(std::trunc(e.time));
            tds::PointKey eye, target;
            // The three tracks share the frame number, so position, target and roll of one sample
            // stay together.
            eye.header.frame = target.header.frame = frame;
            eye.value = ToVector3(e.eye);
            target.value = ToVector3(e.target);
            tds::RollKey roll;
            roll.header.frame = frame;
            roll.roll = float(Degrees(e.roll));
            motion.position.push_back(eye);
            motion.target.push_back(target);
            motion.roll.push_back(roll);
        }
    }
    return m_database->PutCameraMotion(motion) && !m_database->HasPendingError();
}
