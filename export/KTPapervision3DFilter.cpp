/*
 * Writes a scene, or one object of it, as a COLLADA 1.4.1 document with its image files. Export
 * drives the order: it expands array clones, names objects and materials, writes the material
 * libraries (baking textures first if asked), then geometries, lights and nodes. Later steps
 * depend on tables filled by earlier ones: m_names gives the ids, m_usedMaterials or m_bakedNames
 * decides which surfaces may refer to a material, and m_bakers supplies baked texture coordinates.
 * Image files go through Track, which sends replacements to temporaries. These take their places
 * after the document has closed, and DiscardOutput undoes a failed run.
 */
#include "export/KTPapervision3DFilter.h"

#include "export/KTFilterMessages.h"
#include "export/KTTextEscape.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/KTTime.h"
#include "foundation/SafeSaveFile.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "materials/patterns/CImagePattern.h"
#include "movie/KTExportData.h"
#include "movie/KTMemoryDIB.h"
#include "render/CDrawingParameters.h"
#include "render/KTTextureBaker.h"
#include "scene/CCameraObject.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/KTCloneObject.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>

namespace fs = std::filesystem;

namespace {

// A NaN or an infinity becomes 0, because printf would otherwise put "nan" or "inf" among the
// numbers of the document.
double Finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// Keeps the filter the current one (its progress callback reaches the baker) while it lives.
class CurrentFilter {
public:
    // Remembers the filter that was current before, so that the destructor can put it back on
    // whichever return path Export takes.
    explicit CurrentFilter(CExternalFilter* filter) : m_previous(CExternalFilter::GetCurrentFilter()) {
        CExternalFilter::SetCurrentFilter(filter);
    }
    ~CurrentFilter() { CExternalFilter::SetCurrentFilter(m_previous); }
    CurrentFilter(const CurrentFilter&) = delete;
    CurrentFilter& operator=(const CurrentFilter&) = delete;

private:
    CExternalFilter* m_previous;
};

// Searches the finish keys in order and returns the first image pattern found in a colour map. A
// material whose first key has a plain colour can therefore still yield an image from a later key.
// The result is null when there is no key list or no such pattern.
const CImagePattern* ImagePatternOf(const CMaterial& material) {
    const CFinishKeyFrameList* keys = material.GetKeys();
    for (int i = 0; keys && i < keys->GetKeyCount(); ++i) {
        const CFinishKeyFrame* key = keys->GetFinishKey(i);
        const CPattern* pattern = key ? key->finish.colorMap.GetPattern() : nullptr;
        if (pattern && pattern->IsKindOf(FindRuntimeClass("CImagePattern")))
            return static_cast<const CImagePattern*>(pattern);
    }
    return nullptr;
}

// GetNext returns the entry and moves pos on, so the loop needs no step of its own and f runs with
// the position already past its entry. A null list or a null entry is skipped.
template <class F> void EachMaterial(CMaterialList* list, F f) {
    if (!list)
        return;
    const CNamedObjectList& entries = list->GetList();
    for (KTPosition pos = entries.GetHeadPosition(); pos;) {
        if (auto* material = static_cast<CMaterial*>(entries.GetNext(pos)))
            f(material);
    }
}

template <class F> void EachInList(const C3DObjectList* list, F f) {
    if (!list)
        return;
    for (KTPosition pos = list->GetHeadPosition(); pos;) {
        if (auto* object = static_cast<C3DObject*>(list->GetNext(pos)))
            f(object);
    }
}

// A single "/" is kept, so the root folder does not turn into an empty name: "/out//" gives
// "/out", "/" stays "/".
std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

KTString Format(const char* format, const std::string& value) {
    KTString text;
    text.Format(format, value.c_str());
    return text;
}

// The one test for lights that are switched on, shared by WriteLights and WriteNodes. Both must
// use it, or a node could refer to a light id that the light library does not hold. The cast
// relies on IsLight being asked first.
bool IsWrittenLight(const C3DObject* object) {
    return object && object->IsLight() && static_cast<const CLightObject*>(object)->IsOn();
}

} // namespace

// A quarter turn about X takes (1, 2, 3) to (1, -3, 2). Rotated reads the matrix of
// m_exportRotation, so the matrix is brought up to date here, before the first export. Both
// changes are kept out of the undo history.
KTPapervision3DFilter::KTPapervision3DFilter() {
    KTUndoSuppressor suppress;
    // Y up becomes Z up: (x, y, z) is written as (x, -z, y).
    m_exportRotation.RotateAboutAxis(90.0, 1.0, 0.0, 0.0);
    m_exportRotation.UpdateMatrix();
}

// Deletes the bakers still in the map. Those that WriteGeometries passed to m_retiredBakers were
// erased from it first, so none is deleted twice.
KTPapervision3DFilter::~KTPapervision3DFilter() {
    for (auto& entry : m_bakers)
        delete entry.second;
}

// The values are kept until BakeTextures hands them to its bakers. The texture size is passed for
// both size arguments, and the byte counts only as zero or not zero.
void KTPapervision3DFilter::SetExportOptions(uint8_t byteOption, int32_t textureSize, int32_t mode) {
    m_bakerByte = byteOption;
    m_textureSize = textureSize;
    m_bakerMode = mode;
}

void KTPapervision3DFilter::AddError(const KTString& text) { AddFilterMessage(m_errors, text); }

void KTPapervision3DFilter::AddWarning(const KTString& text) { AddFilterMessage(m_warnings, text); }

KTString KTPapervision3DFilter::GetErrorText(bool all) const { return JoinFilterMessages(m_errors, all ? -1 : 5); }

KTString KTPapervision3DFilter::GetWarningText(bool all) const {
    return JoinFilterWarnings(m_warnings, all,
                              {"Multiple smoothing groups", "Pivot key frames", "Shear key frames", "Procedural textures"});
}

// --- Names: [A-Za-z0-9_], not beginning with a digit, unique across the document.

std::string KTPapervision3DFilter::UniqueName(const std::string& base, const char* fallback) {
    // A run of other characters becomes one '_' and is dropped at the beginning: "Left  Arm #2"
    // gives "Left_Arm_2". Underscores already in the name are kept, except at its end. The test
    // works on bytes, so a letter encoded in several bytes also ends up as a single '_'.
    std::string name;
    for (unsigned char c : base) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (ok)
            name += char(c);
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    // Reached for an empty name and for one with no usable character. It must come before name[0]
    // is read below.
    if (name.empty())
        name = fallback;
    if (name[0] >= '0' && name[0] <= '9')
        name = "_" + name;
    // Leaves eight characters below the limit for a number suffix added to make the name unique.
    if (name.size() > size_t(kNameLimit) - 8)
        name.resize(size_t(kNameLimit) - 8);
    // n is raised before it is used, so three objects called "Box" become "Box", "Box_2" and
    // "Box_3". The numbered candidates are tested too, so an object really named "Box_2" is not
    // given a second owner.
    std::string candidate = name;
    for (int n = 1; m_taken.count(candidate); )
        candidate = name + "_" + std::to_string(++n);
    m_taken[candidate] = 1;
    return candidate;
}

// Gives out the names in a fixed order: scene, visible objects, system lights, materials. Whoever
// comes first keeps the plain name, so with an object and a material both called "Red" the
// material becomes "Red_2". Hidden objects and what lies below them get no name, as Walk does not
// reach them.
void KTPapervision3DFilter::MakeNames(C3DObject* root) {
    m_names.clear();
    m_taken.clear();
    // Reserved because Export writes this id itself for the visual scene. An object of that name
    // gets a suffix instead of a duplicate id.
    m_taken["VisualSceneNode"] = 1;
    m_names[m_scene] = UniqueName(m_scene->GetName().GetString(), "Scene");
    Walk(root, [&](C3DObject* object, bool) {
        if (object != m_scene)
            m_names[object] = UniqueName(object->GetName().GetString(), "Object");
        return true;
    });
    EachInList(m_scene->GetSystemLightList(),
               [&](C3DObject* light) { m_names[light] = UniqueName("TrackBall", "TrackBall"); });
    EachMaterial(m_scene->GetMaterialList(),
                 [&](CMaterial* material) { m_names[material] = UniqueName(material->GetName().GetString(), "Mat"); });
}

// An unknown key gives an empty string that outlives the call. Callers hold on to c_str() of the
// result while they write an element, so m_names must not be cleared or renamed during that time.
const std::string& KTPapervision3DFilter::NameOf(const void* key) const {
    static const std::string none;
    const auto found = m_names.find(key);
    return found == m_names.end() ? none : found->second;
}

// Visits a parent before its children. A hidden object cuts off its whole subtree, and a visit
// that returns false cuts off only the children of that object; its siblings are still visited.
// The child count is read again on each pass, so a visitor that adds children would change the
// walk under way.
template <class F> void KTPapervision3DFilter::Walk(C3DObject* object, F visit) {
    if (!object || object->IsHidden())
        return;
    if (!visit(object, true))
        return;
    for (int i = 0; i < object->GetChildCount(); ++i)
        Walk(object->GetChildAt(i), visit);
}

// Gives the mesh to write for an object. A clone stands for the mesh of its source, so it gets a
// geometry of its own under its own name. The result is null for a hidden object, for an object
// without a mesh, and for a clone whose source is missing, hidden or not a mesh.
CMeshObject* KTPapervision3DFilter::MeshOf(C3DObject* object) {
    if (!object || object->IsHidden())
        return nullptr;
    if (object->IsClone()) {
        C3DObject* source = static_cast<KTCloneObject*>(object)->GetSource(true);
        if (!source || source->IsHidden() || !source->IsMesh())
            return nullptr;
        return source->AsMesh();
    }
    return object->IsMesh() ? object->AsMesh() : nullptr;
}

// Turns a vector from the scene's axes into those of the document. Positions, rotation axes and
// pivots must all pass through here so that they agree with each other.
CVector KTPapervision3DFilter::Rotated(const CVector& v) const {
    const CVector r = m_exportRotation.matrix.TransformVector(v);
    return CVector(Finite(r.x), Finite(r.y), Finite(r.z));
}

std::string KTPapervision3DFilter::Track(const std::string& path) {
    // Returns the path the caller has to write to: the path itself for a new file, a temporary for
    // one to be replaced, or an empty string when the file may not be touched, with the error
    // already added.
    std::error_code ec;
    // symlink_status looks at the link and not at what it points to, so a link with a missing
    // target counts as existing too.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (fs::exists(status)) {
        // A new export writes over nothing; a new export over the chosen document replaces the files of
        // the earlier one, each through a temporary that takes its place only when the export succeeded.
        if (!m_replaceFiles || !(fs::is_regular_file(status) || fs::is_symlink(status))) {
            AddError(Format("The file %s exists already.", path));
            return {};
        }
        // A path asked for twice in one export gets the same temporary, so there is one rename for
        // it.
        for (const auto& staged : m_stagedFiles)
            if (staged.second == path)
                return staged.first;
        const std::string temporary = SafeSaveFile::TemporaryNameFor(path.c_str()).GetString();
        m_stagedFiles.emplace_back(temporary, path);
        return temporary;
    }
    // Nothing is there yet, so the file is written in place and noted for DiscardOutput to remove
    // if the export fails.
    m_writtenFiles.push_back(path);
    return path;
}

// Moves the staged files over their targets. A failed rename is reported and its temporary
// removed, but the loop goes on with the rest, so one call reports each target that failed. The
// list is empty afterwards in either case.
bool KTPapervision3DFilter::CommitStagedFiles() {
    bool ok = true;
    std::error_code ec;
    for (const auto& [temporary, target] : m_stagedFiles) {
        fs::rename(temporary, target, ec);
        if (ec) {
            AddError(Format("The file %s could not be replaced.", target));
            fs::remove(temporary, ec);
            ok = false;
        }
    }
    m_stagedFiles.clear();
    return ok;
}

// --- Export

bool KTPapervision3DFilter::Export(KTExportData* data, void* userData, C3DObject* object) {
    // Runs one export and returns whether the document and its files are in place. The checks up
    // to the test of data return before anything is opened, so they have nothing to undo. Once the
    // document is being written, failures only clear ok: the closing tags and the cleanup still
    // run, and the output is discarded at the end.
    m_userData = userData;
    m_errors.RemoveAll();
    m_warnings.RemoveAll();
    m_cancelled = false;
    if (!m_scene) {
        AddError("No scene object found");
        return false;
    }
    if (!m_scene->ContainsGeometry(false)) {
        AddWarning("No valid objects exist in the scene to export");
        return false;
    }
    if (!m_animationParameters) {
        AddError("No animation paramater");
        return false;
    }
    if (!data) {
        AddError("No export data passed");
        return false;
    }
    // The writers below take their destination from m_output, so it is set before the first of
    // them runs.
    m_output = data;
    CurrentFilter current(this);
    // A true result from either report means that the user wants to stop.
    if (ReportProgress(0) || ReportStatus("Preparing Papervision export...")) {
        AddError(KTString("The export was cancelled."));
        DiscardOutput();
        return false;
    }
    // Built from the same folder, base name and extension that OpenOutput gets, so that cleanup
    // and messages refer to the file that is opened.
    const std::string path = WithoutTrailingSlash(data->m_folder.GetString()) + "/" + data->m_baseName.GetString() +
                             (data->m_extension.IsEmpty() ? "" : "." + std::string(data->m_extension.GetString()));
    // The chosen document itself may be written over (it was chosen); a failed export removes it only
    // when it was not there before.
    std::error_code ec;
    // Asked before OpenOutput, because opening may itself create the file and change the answer.
    const bool existed = fs::exists(fs::symlink_status(path, ec));
    bool opened = false;
    try {
        opened = data->OpenOutput(WithoutTrailingSlash(data->m_folder.GetString()).c_str(), data->m_baseName,
                                  data->m_extension, true);
    } catch (KTFileException* e) {
        e->Delete();
        opened = false;
    }
    if (!opened) {
        AddError("Unable to open file");
        data->DiscardOutput();
        DiscardOutput();
        return false;
    }
    // A document that was not there before is removed on failure. One that was there is not
    // listed, and its presence is what permits Track to replace image files of the same names.
    if (!existed)
        m_writtenFiles.push_back(path);
    m_replaceFiles = existed;

    C3DObject* root = object ? object : m_scene;
    // Array clones become real groups beside their clone for the walk.
    std::vector<KTCloneObject*> expanded;
    {
        KTUndoSuppressor suppress;
        // The clones are collected first and expanded afterwards, because AddChild during the walk
        // would change the child lists that Walk is going through.
        std::vector<KTCloneObject*> clones;
        Walk(root, [&](C3DObject* o, bool) {
            if (o->IsClone())
                clones.push_back(static_cast<KTCloneObject*>(o));
            return true;
        });
        for (KTCloneObject* clone : clones) {
            C3DObject* group = clone->BuildArrayGroup(m_scene);
            if (!group)
                continue;
            // Noted even when the group is not attached below, so that DeleteArrayGroup is called
            // later for each clone that built one.
            expanded.push_back(clone);
            // Attached beside the clone, the group is found by Walk and WriteNodes like an
            // ordinary object. A group that already has a parent is left where it is, and so is
            // the group of a clone that is itself the export root.
            if (!group->IsClone() && clone->GetParent() && !group->GetParent() && clone != root)
                clone->GetParent()->AddChild(group);
        }
    }

    bool ok = true;
    // Read once, so that the created and modified entries carry the same time.
    const KTString now = KTTime::GetCurrentTime().FormatUTC("%Y-%m-%dT%H:%M:%SZ");
    // The second argument of WriteLine is 1 on a line that opens an element, -1 on one that closes
    // it and 0 on the others. Keep the pairs balanced when adding elements.
    data->WriteLine("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n", 0);
    data->WriteLine("<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n", 1);
    data->WriteLine("<asset>\n", 1);
    data->WriteLine("<contributor>\n", 1);
    data->WriteLine("<authoring_tool>Kalvo 3D 1.0 for Papervision3D</authoring_tool>\n", 0);
    data->WriteLine("</contributor>\n", -1);
    data->WriteLine("<created>%s</created>\n", 0, now.GetString());
    data->WriteLine("<modified>%s</modified>\n", 0, now.GetString());
    data->WriteLine("<up_axis>Z_UP</up_axis>\n", 0);
    data->WriteLine("</asset>\n", -1);

    // The root may be a single object without geometry even though the scene has some; the
    // document then holds only the asset and material parts. Names are made after the array groups
    // were attached, so that the groups have ids as well.
    const bool geometry = root->ContainsGeometry(false);
    if (geometry)
        MakeNames(root);
    else
        m_names.clear();
    if (m_names.empty())
        MakeNames(root);

    // Stays false unless the whole scene is exported, since only then is a light library written.
    // WriteNodes checks it before it refers to a light.
    m_lightsWritten = false;
    if (Baking()) {
        // Baking has to come before the geometries: WriteGeometries takes its texture coordinates
        // from the bakers, and its material references need the names that WriteBakedMaterials
        // records.
        if (!BakeTextures(root)) {
            AddError(m_cancelled ? KTString("The export was cancelled.") : KTString("Error baking textures."));
            ok = false;
        } else if (!WriteBakedMaterials(root)) {
            AddError("Error exporting baked materials.");
            ok = false;
        }
    } else if (!WriteSceneMaterials(root)) {
        AddError("Error exporting materials.");
        ok = false;
    }
    if (ok && geometry) {
        data->WriteLine("<library_geometries>\n", 1);
        if (!WriteGeometries(root)) {
            AddError("Error exporting geometries.");
            ok = false;
        }
        data->WriteLine("</library_geometries>\n", -1);
        if (ok && root == m_scene) {
            data->WriteLine("<library_lights>\n", 1);
            if (!WriteLights()) {
                AddError("Error exporting lights.");
                ok = false;
            }
            m_lightsWritten = true;
            data->WriteLine("</library_lights>\n", -1);
        }
        data->WriteLine("<library_visual_scenes>\n", 1);
        data->WriteLine("<visual_scene id=\"VisualSceneNode\" name=\"%s\">\n", 1, NameOf(m_scene).c_str());
        if (ok && !WriteNodes(root, true)) {
            AddError("Error exporting geometries.");
            ok = false;
        }
        data->WriteLine("</visual_scene>\n", -1);
        data->WriteLine("</library_visual_scenes>\n", -1);
        data->WriteLine("<scene>\n", 1);
        data->WriteLine("<instance_visual_scene url=\"#VisualSceneNode\"/>\n", 0);
        data->WriteLine("</scene>\n", -1);
    }

    // Frees the bakers that WriteGeometries did not retire, for example after a cancelled bake.
    // The retired ones go with the clear of their own list.
    for (auto& entry : m_bakers)
        delete entry.second;
    m_bakers.clear();
    m_retiredBakers.clear();
    m_bakedObjects.clear();
    {
        // Takes the temporary groups out of the scene again, on failure as well. It has to wait
        // until the nodes are written, because the object pointers in the walks and tables refer
        // to these groups until then.
        KTUndoSuppressor suppress;
        for (KTCloneObject* clone : expanded)
            clone->DeleteArrayGroup();
    }
    data->WriteLine("</COLLADA>\n", -1);
    // The main class, then the document: the files take their places only when all was written.
    if (ok && !WriteMainClass())
        ok = false;
    if (!ok) {
        data->DiscardOutput();
    } else {
        // Closing can still fail, so it comes before the staged files are renamed: if it throws,
        // the older images have not been replaced.
        try {
            data->CloseOutput();
        } catch (KTFileException* e) {
            e->Delete();
            AddError(Format("The file %s could not be written.", path));
            ok = false;
        }
    }
    if (ok && !CommitStagedFiles())
        ok = false;
    if (!ok)
        DiscardOutput();
    // Back to the strict rule, under which Track refuses a path that already exists.
    m_replaceFiles = false;
    return ok;
}

void KTPapervision3DFilter::DiscardOutput() {
    // Undoes what this export has put on disk. A project folder created for it is removed with its
    // contents; otherwise the new files are removed one by one. The calls use the error code form,
    // so a file that is already gone raises no exception.
    std::error_code ec;
    if (!m_createdProjectFolder.empty()) {
        fs::remove_all(m_createdProjectFolder, ec);
        m_createdProjectFolder.clear();
    } else {
        for (const std::string& file : m_writtenFiles)
            fs::remove(file, ec);
    }
    m_writtenFiles.clear();
    // Files of an earlier export that were to be replaced stay as they were.
    for (const auto& staged : m_stagedFiles)
        fs::remove(staged.first, ec);
    m_stagedFiles.clear();
}

// --- Materials

bool KTPapervision3DFilter::WriteImageFile(const KTMemoryDIB& image, const std::string& fileName, bool conversionCopy) {
    // Images go to the image folder, or beside the document when none is set. Track may answer
    // with a temporary, which is why the format is taken from fileName and the error names the
    // final path.
    std::string folder = WithoutTrailingSlash(
        (m_output->m_imageFolder.IsEmpty() ? m_output->m_folder : m_output->m_imageFolder).GetString());
    const std::string path = folder + "/" + fileName;
    const std::string target = Track(path);
    if (target.empty())
        return false;
    const char* format = fileName.size() > 4 && fileName.substr(fileName.size() - 4) == ".png" ? "PNG" : "JPEG";
    if (!KTMemoryDIB::WriteImageFile(image, target.c_str(), format, conversionCopy, 90)) {
        AddError(Format("The image file %s could not be written.", path));
        return false;
    }
    return true;
}

bool KTPapervision3DFilter::WriteMaterialLibraries(const std::vector<CMaterial*>& materials,
                                                  const std::vector<std::string>& names, bool conversionCopy) {
    KTExportData* out = m_output;
    // Runs parallel to materials and names; null marks a material without an image. The three are
    // read with the same index, so the callers must fill materials and names in step.
    std::vector<const KTMemoryDIB*> images(materials.size(), nullptr);
    bool ok = true;
    bool library = false;
    for (size_t i = 0; i < materials.size(); ++i) {
        const CImagePattern* pattern = ImagePatternOf(*materials[i]);
        if (!pattern || !pattern->image.bitmap.IsValid())
            continue;
        images[i] = &pattern->image.bitmap;
        // The library is opened at the first image, so a scene without images gets no empty
        // element.
        if (!library) {
            out->WriteLine("<library_images>\n", 1);
            library = true;
        }
        const std::string& name = names[i];
        // An image with alpha needs PNG, since JPEG stores none.
        const std::string file = name + (images[i]->HasAlpha() ? ".png" : ".jpg");
        // A failed image makes the result false but does not end the loop, so the errors of the
        // remaining images are collected too.
        if (!WriteImageFile(*images[i], file, conversionCopy))
            ok = false;
        out->WriteLine("<image id=\"%s-Image\" name=\"%s-Image\">\n", 1, name.c_str(), name.c_str());
        // The name is escaped as a URL first and as XML text second; the other way round, the URL
        // step would work on the characters of XML entities.
        out->WriteLine("<init_from>%s</init_from>\n", 0, EscapeXml(EscapeUrl(file)).c_str());
        out->WriteLine("</image>\n", -1);
    }
    if (library)
        out->WriteLine("</library_images>\n", -1);
    if (materials.empty())
        return ok;

    // The fourth number is opacity, the reverse of the stored transparency: 0.25 is written as
    // 0.75.
    const auto colour = [&](const CColor& c) {
        out->WriteLine("<color>%g %g %g %g</color>\n", 0, Finite(c.m_red), Finite(c.m_green), Finite(c.m_blue),
                       Finite(1.0 - c.m_transparency));
    };
    out->WriteLine("<library_effects>\n", 1);
    for (size_t i = 0; i < materials.size(); ++i) {
        CMaterial* m = materials[i];
        const char* name = names[i].c_str();
        // The effect shows the material as it is at time 0. SetTime changes the scene's own
        // material, so the time it had is put back at the end of the pass.
        const double time = m->GetTime();
        m->SetTime(0.0);
        out->WriteLine("<effect id=\"%s-fx\">\n", 1, name);
        out->WriteLine("<profile_COMMON>\n", 1);
        // The image is reached by a chain of ids: the diffuse texture names the sampler, the
        // sampler names the surface, and the surface names the image. All are built from the same
        // name, so a change to one suffix has to be made at both ends.
        if (images[i]) {
            out->WriteLine("<newparam sid=\"%s-Surface\">\n", 1, name);
            out->WriteLine("<surface type=\"2D\">\n", 1);
            out->WriteLine("<init_from>%s-Image</init_from>\n", 0, name);
            out->WriteLine("<format>A8R8G8B8</format>\n", 0);
            out->WriteLine("</surface>\n", -1);
            out->WriteLine("</newparam>\n", -1);
            out->WriteLine("<newparam sid=\"%s-Sampler\">\n", 1, name);
            out->WriteLine("<sampler2D>\n", 1);
            out->WriteLine("<source>%s-Surface</source>\n", 0, name);
            out->WriteLine("<minfilter>LINEAR_MIPMAP_LINEAR</minfilter>\n", 0);
            out->WriteLine("<magfilter>LINEAR</magfilter>\n", 0);
            out->WriteLine("</sampler2D>\n", -1);
            out->WriteLine("</newparam>\n", -1);
        }
        out->WriteLine("<technique sid=\"common\">\n", 1);
        out->WriteLine("<phong>\n", 1);
        out->WriteLine("<ambient>\n", 1);
        colour(m->GetAmbientColor());
        out->WriteLine("</ambient>\n", -1);
        out->WriteLine("<diffuse>\n", 1);
        // The image takes the place of the diffuse colour. "TEX0" is the semantic that WriteNodes
        // binds to the texture coordinates, so the two must stay the same.
        if (images[i])
            out->WriteLine("<texture texture=\"%s-Sampler\" texcoord=\"TEX0\"/>\n", 0, name);
        else
            colour(m->GetDiffuseColor());
        out->WriteLine("</diffuse>\n", -1);
        out->WriteLine("<specular>\n", 1);
        colour(m->GetHighlightColor());
        out->WriteLine("</specular>\n", -1);
        out->WriteLine("<shininess>\n", 1);
        out->WriteLine("<float>%g</float>\n", 0, Finite(m->GetShininess()));
        out->WriteLine("</shininess>\n", -1);
        out->WriteLine("<reflective>\n", 1);
        colour(m->GetReflectionColor());
        out->WriteLine("</reflective>\n", -1);
        out->WriteLine("<reflectivity>\n", 1);
        out->WriteLine("<float>%g</float>\n", 0, 1.0);
        out->WriteLine("</reflectivity>\n", -1);
        out->WriteLine("</phong>\n", -1);
        out->WriteLine("</technique>\n", -1);
        out->WriteLine("</profile_COMMON>\n", -1);
        out->WriteLine("</effect>\n", -1);
        m->SetTime(time);
    }
    out->WriteLine("</library_effects>\n", -1);
    out->WriteLine("<library_materials>\n", 1);
    for (size_t i = 0; i < materials.size(); ++i) {
        const char* name = names[i].c_str();
        out->WriteLine("<material id=\"%s\" name=\"%s\">\n", 1, name, name);
        out->WriteLine("<instance_effect url=\"#%s-fx\"/>\n", 0, name);
        out->WriteLine("</material>\n", -1);
    }
    out->WriteLine("</library_materials>\n", -1);
    return ok;
}

bool KTPapervision3DFilter::WriteSceneMaterials(C3DObject* root) {
    std::vector<CMaterial*> used;
    std::vector<std::string> names;
    EachMaterial(m_scene->GetMaterialList(), [&](CMaterial* material) {
        if (root->SurfacesUseMaterial(material, true)) {
            used.push_back(material);
            names.push_back(NameOf(material));
        }
    });
    // MaterialReference looks here, so a surface refers only to a material whose effect was
    // written.
    m_usedMaterials.assign(used.begin(), used.end());
    return WriteMaterialLibraries(used, names, true);
}

bool KTPapervision3DFilter::BakeTextures(C3DObject* root) {
    // Bakes one set of textures for each visible object with a mesh and returns false when
    // cancelled. The objects are counted first so that progress can be given as a share: before
    // the third of four objects m_bakeDone is 2, which reports 50.
    std::vector<C3DObject*> objects;
    Walk(root, [&](C3DObject* o, bool) {
        if (MeshOf(o))
            objects.push_back(o);
        return true;
    });
    m_bakeTotal = double(objects.size());
    m_bakeDone = 0.0;
    for (C3DObject* o : objects) {
        const int percent = m_bakeTotal > 0 ? int(m_bakeDone / m_bakeTotal * 100.0) : 0;
        KTString status;
        status.Format("Baking textures for %s...", o->GetName().GetString());
        if (ReportProgress(percent) || ReportStatus(status)) {
            m_cancelled = true;
            return false;
        }
        m_bakeDone += 1.0;
        auto* baker = new KTTextureBaker(new CDrawingParameters, o, m_scene, m_textureSize, m_textureSize,
                                         m_bakerMode, m_bakerByte != 0);
        // Stored before Bake runs, so that a cancelled bake leaves the baker where Export's
        // cleanup finds it.
        m_bakers[o] = baker;
        m_bakedObjects.push_back(o);
        baker->Bake();
        if (baker->WasCancelled() || IsCancelled()) {
            m_cancelled = true;
            return false;
        }
    }
    return !(ReportProgress(0) || ReportStatus("Exporting baked materials..."));
}

bool KTPapervision3DFilter::WriteBakedMaterials(C3DObject*) {
    // Makes a separate copy of the material for each surface, because two objects that share a
    // material have different baked images. The copies are held here by a reference and released
    // on return, after WriteMaterialLibraries has used the plain pointers.
    std::vector<std::unique_ptr<CMaterial, void (*)(CMaterial*)>> owned;
    std::vector<CMaterial*> materials;
    std::vector<std::string> names;
    m_bakedNames.clear();
    for (C3DObject* o : m_bakedObjects) {
        CMeshObject* mesh = MeshOf(o);
        KTTextureBaker* baker = m_bakers[o];
        for (int i = 0; mesh && i < mesh->GetSurfaceCount(); ++i) {
            CMaterial* source = mesh->GetSurfaceMaterial(i);
            if (!source)
                continue;
            KTUndoSuppressor suppress;
            auto* copy = static_cast<CMaterial*>(source->Clone());
            copy->AddRef();
            owned.emplace_back(copy, [](CMaterial* m) { m->Release(); });
            // Surface 0 of "Box" becomes "Box0", or "Box0_2" if that name is taken. Since the
            // final name cannot be worked out again from the object and index, it is recorded in
            // m_bakedNames below.
            const std::string name = UniqueName(NameOf(o) + std::to_string(i), "Baked");
            copy->SetName(name.c_str());
            CFinish finish = copy->finish;
            KTMemoryDIB* bitmap = baker ? baker->GetBitmap(i) : nullptr;
            // Without a baked bitmap the copy keeps the source's finish, including an image
            // pattern it may have.
            if (bitmap) {
                auto* pattern = new CImagePattern;
                pattern->image.bitmap.CopyFrom(*bitmap);
                finish.colorMap.SetPattern(pattern);
            }
            copy->SetFinishAtTime(finish, nullptr);
            copy->SetTime(0.0);
            materials.push_back(copy);
            names.push_back(name);
            m_bakedNames[{o, i}] = name;
        }
    }
    return WriteMaterialLibraries(materials, names, false);
}

// --- Geometry

std::string KTPapervision3DFilter::MaterialReference(C3DObject* object, int surface) const {
    // Gives the symbol by which the triangles of a surface name their material. WriteGeometries
    // and WriteNodes both call it, which keeps the symbol in the mesh and the one in the binding
    // equal. An empty result means that no material is bound.
    CMeshObject* mesh = MeshOf(object);
    CMaterial* material = mesh ? mesh->GetSurfaceMaterial(surface) : nullptr;
    if (!material)
        return {};
    char symbol[32];
    // Surface 3 gives "SurfaceMaterial03". The symbol depends on the index alone, so it is
    // meaningful only within its own geometry.
    std::snprintf(symbol, sizeof symbol, "SurfaceMaterial%02u", unsigned(surface));
    if (Baking())
        return m_bakedNames.count({object, surface}) ? symbol : std::string();
    if (NameOf(material).empty() || std::find(m_usedMaterials.begin(), m_usedMaterials.end(), material) == m_usedMaterials.end())
        return {};
    // A material with an image is named by the surface symbol, and one with colours only by its
    // own id, which is then also its target.
    return material->UsesImage() ? symbol : NameOf(material);
}

std::string KTPapervision3DFilter::MaterialTarget(C3DObject* object, int surface) const {
    // Gives the id of the material element that the symbol stands for: the recorded name of the
    // baked copy, or the name of the scene's material.
    if (Baking()) {
        const auto found = m_bakedNames.find({object, surface});
        return found == m_bakedNames.end() ? std::string() : found->second;
    }
    CMeshObject* mesh = MeshOf(object);
    CMaterial* material = mesh ? mesh->GetSurfaceMaterial(surface) : nullptr;
    return material ? NameOf(material) : std::string();
}

bool KTPapervision3DFilter::WriteGeometries(C3DObject* root) {
    KTExportData* out = m_output;
    bool ok = true;
    Walk(root, [&](C3DObject* object, bool) {
        // Objects without a mesh still return true, so that the walk goes on to their children.
        CMeshObject* mesh = MeshOf(object);
        if (!mesh)
            return true;
        const char* name = NameOf(object).c_str();
        const int W = mesh->GetVertexCount();
        const int T = mesh->GetTriangleCount();
        KTFile* file = out->GetOutput();
        out->WriteLine("<geometry id=\"%s-Geometry\" name=\"%s\">\n", 1, name, name);
        out->WriteLine("<mesh>\n", 1);
        out->WriteLine("<source id=\"%s-Positions\" name=\"%s-Positions\">\n", 1, name, name);
        // The count is in single numbers and the accessor below counts vertices: 8 vertices give
        // 24 numbers, read 8 times with a stride of 3.
        out->WriteLine("<float_array id=\"%s-Positions-Array\" count=\"%u\"> ", 0, name, unsigned(3 * W));
        for (int v = 0; v < W; ++v) {
            const CSVector& p = mesh->GetVertices()[v].position;
            const CVector r = Rotated(CVector(p.x, p.y, p.z));
            file->Printf(v ? " %g %g %g" : "%g %g %g", r.x, r.y, r.z);
        }
        file->Printf(" </float_array>\n");
        out->WriteLine("<technique_common>\n", 1);
        out->WriteLine("<accessor source=\"#%s-Positions-Array\" count=\"%u\" stride=\"%u\">\n", 1, name, unsigned(W), 3u);
        for (const char* axis : {"X", "Y", "Z"})
            out->WriteLine("<param name=\"%s\" type=\"%s\"/>\n", 0, axis, "float");
        out->WriteLine("</accessor>\n", -1);
        out->WriteLine("</technique_common>\n", -1);
        out->WriteLine("</source>\n", -1);

        // count is asked first because the index operator would add an empty entry for an object
        // without a baker.
        KTTextureBaker* baker = Baking() && m_bakers.count(object) ? m_bakers[object] : nullptr;
        bool textured = (mesh->GetMeshFlags() & CMeshObject::kTextured) != 0;
        for (int i = 0; i < mesh->GetSurfaceCount() && !textured; ++i)
            if (CMaterial* m = mesh->GetSurfaceMaterial(i); m && m->UsesImage())
                textured = true;
        // Baked coordinates are read by the mesh's triangle index, so they are used only when both
        // have the same number of triangles. Otherwise the mesh is written without coordinates.
        // Unbaked meshes need the textured flag or a surface material with an image.
        const bool uvs = baker ? baker->GetTriangles().GetSize() == T : textured;
        if (uvs) {
            out->WriteLine("<source id=\"%s-UVs\" name=\"%s-UVs\">\n", 1, name, name);
            // Coordinates are stored per triangle corner and not per vertex, so a vertex can
            // differ between the triangles that share it. Twelve triangles give 72 numbers in 36
            // pairs, and corner k of triangle t is pair 3t + k.
            out->WriteLine("<float_array id=\"%s-UVs-Array\" count=\"%u\"> ", 0, name, unsigned(6 * T));
            for (int t = 0; t < T; ++t) {
                CSVector2D uv[3];
                // The baker's layout comes first, then the mesh's own coordinates. A mesh that has
                // neither but uses an image gets them projected from the surface material.
                if (baker) {
                    const KTMeshTriangle& b = baker->GetTriangles()[t];
                    for (int k = 0; k < 3; ++k)
                        uv[k].Set(b.u[k], b.v[k]);
                } else if (mesh->GetMeshFlags() & CMeshObject::kTextured) {
                    mesh->GetTriangle(t).ComputeTextureCoordinates(uv[0], uv[1], uv[2]);
                } else {
                    mesh->ProjectBySurfaceMaterial(t, uv);
                }
                for (int k = 0; k < 3; ++k)
                    file->Printf((t || k) ? " %g %g" : "%g %g", Finite(uv[k].x), Finite(uv[k].y));
            }
            file->Printf(" </float_array>\n");
            out->WriteLine("<technique_common>\n", 1);
            out->WriteLine("<accessor source=\"#%s-UVs-Array\" count=\"%u\" stride=\"%u\">\n", 1, name, unsigned(3 * T), 2u);
            for (const char* axis : {"S", "T"})
                out->WriteLine("<param name=\"%s\" type=\"%s\"/>\n", 0, axis, "float");
            out->WriteLine("</accessor>\n", -1);
            out->WriteLine("</technique_common>\n", -1);
            out->WriteLine("</source>\n", -1);
        }
        out->WriteLine("<vertices id=\"%s-Vertices\">\n", 1, name);
        out->WriteLine("<input semantic=\"POSITION\" source=\"#%s-Positions\"/>\n", 0, name);
        out->WriteLine("</vertices>\n", -1);

        // Counts the triangles of each surface, because the count has to be written before the
        // indices. A triangle whose surface number is out of range is neither counted nor written.
        std::vector<int> perSurface(size_t(std::max(mesh->GetSurfaceCount(), 0)), 0);
        for (int t = 0; t < T; ++t)
            if (mesh->GetTriangle(t).surface < perSurface.size())
                perSurface[mesh->GetTriangle(t).surface]++;
        for (int i = 0; i < mesh->GetSurfaceCount(); ++i) {
            // Surfaces without triangles or without a material get no triangles element.
            if (perSurface[size_t(i)] == 0 || !mesh->GetSurfaceMaterial(i))
                continue;
            const std::string reference = MaterialReference(object, i);
            // Ends up inside an XML comment, where "--" is not allowed. Names from UniqueName hold
            // only letters, digits and '_', so they cannot break it.
            const std::string comment = Baking() ? NameOf(object) + std::to_string(i) : NameOf(mesh->GetSurfaceMaterial(i));
            if (reference.empty())
                out->WriteLine("<triangles count=\"%u\">\t\t    <!-- %s -->\n", 1, unsigned(perSurface[size_t(i)]),
                               comment.c_str());
            else
                out->WriteLine("<triangles material=\"%s\" count=\"%u\">\t\t    <!-- %s -->\n", 1, reference.c_str(),
                               unsigned(perSurface[size_t(i)]), comment.c_str());
            out->WriteLine("<input semantic=\"%s\" source=\"#%s-Vertices\" offset=\"%u\"/>\n", 0, "VERTEX", name, 0u);
            if (uvs)
                out->WriteLine("<input semantic=\"%s\" source=\"#%s-UVs\" offset=\"%u\" set=\"%u\"/>\n", 0, "TEXCOORD",
                               name, 1u, 0u);
            out->WriteLine("<p>", 0);
            for (int t = 0; t < T; ++t) {
                const KTMeshTriangle& tri = mesh->GetTriangle(t);
                if (tri.surface != i)
                    continue;
                // With coordinates, the vertex and pair indices alternate, matching offsets 0 and
                // 1 above. Triangle 2 with vertices 4, 5 and 6 is written as "4 6 5 7 6 8".
                if (uvs)
                    file->Printf("%u %u %u %u %u %u ", tri.vertices[0], unsigned(3 * t), tri.vertices[1],
                                 unsigned(3 * t + 1), tri.vertices[2], unsigned(3 * t + 2));
                else
                    file->Printf("%u %u %u ", tri.vertices[0], tri.vertices[1], tri.vertices[2]);
            }
            file->Printf("</p>\n");
            out->WriteLine("</triangles>\n", -1);
        }
        out->WriteLine("</mesh>\n", -1);
        out->WriteLine("</geometry>\n", -1);
        if (baker) {
            // Erasing the entry passes the baker to m_retiredBakers, so the cleanup loop over the
            // map does not delete it as well.
            m_bakers.erase(object);
            m_retiredBakers.emplace_back(baker);
        }
        return true;
    });
    return ok;
}

// --- Lights and nodes

bool KTPapervision3DFilter::WriteLights() {
    KTExportData* out = m_output;
    // Writes one light. Anything that is not a spot light is written as a point light. The cone
    // angle is converted from radians to degrees: 0.5 becomes about 28.65.
    const auto write = [&](C3DObject* object) {
        const auto* light = static_cast<const CLightObject*>(object);
        const char* name = NameOf(object).c_str();
        const CColor c = light->GetColor();
        out->WriteLine("<light id=\"%s-Light\" name=\"%s\">\n", 1, name, name);
        out->WriteLine("<technique_common>\n", 1);
        const auto* spot = dynamic_cast<const CSpotLightObject*>(light);
        out->WriteLine(spot ? "<spot>\n" : "<point>\n", 1);
        out->WriteLine("<color>%g %g %g</color>\n", 0, Finite(c.m_red), Finite(c.m_green), Finite(c.m_blue));
        if (spot)
            out->WriteLine("<falloff_angle>%g</falloff_angle>\n", 0, Finite(spot->GetConeAngle() * 180.0 / std::numbers::pi));
        out->WriteLine(spot ? "</spot>\n" : "</point>\n", -1);
        out->WriteLine("</technique_common>\n", -1);
        out->WriteLine("</light>\n", -1);
    };
    // The system lights are not reached by Walk, so they are written from their own list, and the
    // hidden test that Walk makes for tree objects is repeated here.
    EachInList(m_scene->GetSystemLightList(), [&](C3DObject* light) {
        if (IsWrittenLight(light) && !light->IsHidden())
            write(light);
    });
    Walk(m_scene, [&](C3DObject* object, bool) {
        if (IsWrittenLight(object))
            write(object);
        return true;
    });
    return true;
}

bool KTPapervision3DFilter::WriteNodes(C3DObject* object, bool root) {
    // Writes an object and its subtree as nested nodes. The scene as root gets no node, so its
    // children stand directly in the visual scene; another root gets one like any object. Hidden
    // objects count as success and are left out with their children.
    KTExportData* out = m_output;
    if (!object || object->IsHidden())
        return true;
    const bool node = !(root && object == m_scene);
    if (node) {
        const char* name = NameOf(object).c_str();
        const CTransform* t = object->GetTransform();
        out->WriteLine("<node id=\"%s\" name=\"%s\" type=\"NODE\">\n", 1, name, name);
        CVector translation, pivot;
        CQuaternion rotation;
        CVector scale(1.0, 1.0, 1.0);
        // In path mode the position and rotation are taken out of the matrix, while the scale
        // stays at 1 and the pivot at its initial value. Otherwise the stored parts are used
        // directly.
        if (t->IsPathMode()) {
            CVector s, h;
            t->matrix.Decompose(rotation, translation, s, h);
        } else {
            translation = t->pathPosition;
            pivot = t->position;
            rotation = t->rotation;
            scale = t->scale;
        }
        double degrees = 0.0;
        CVector axis;
        rotation.GetAxisAngle(degrees, axis);
        const CVector p = Rotated(translation);
        // The change of axes is itself a rotation, so turning the axis is enough and the angle
        // stays as it is.
        const CVector a = Rotated(axis);
        const CVector v = Rotated(pivot);
        // COLLADA applies the last transform of a node to the points first, so the pivot offset
        // comes before scale, rotation and translation. Changing the order of these lines would
        // move the object.
        out->WriteLine("<translate sid=\"Translation\"> %g %g %g </translate>\n", 0, p.x, p.y, p.z);
        out->WriteLine("<rotate sid=\"Rotation\"> %g %g %g %g </rotate>\n", 0, a.x, a.y, a.z, Finite(degrees));
        // Y and Z change places without a sign, because a scale factor has no direction: (2, 3, 4)
        // is written as "2 4 3".
        out->WriteLine("<scale sid=\"Scale\"> %g %g %g </scale>\n", 0, Finite(scale.x), Finite(scale.z), Finite(scale.y));
        out->WriteLine("<translate sid=\"Pivot\"> %g %g %g </translate>\n", 0, v.x, v.y, v.z);
        if (CMeshObject* mesh = MeshOf(object)) {
            out->WriteLine("<instance_geometry url=\"#%s-Geometry\">\n", 1, name);
            out->WriteLine("<bind_material>\n", 1);
            out->WriteLine("<technique_common>\n", 1);
            // The same count as in WriteGeometries, so that a material is bound only for surfaces
            // that have triangles there.
            std::vector<int> perSurface(size_t(std::max(mesh->GetSurfaceCount(), 0)), 0);
            for (int i = 0; i < mesh->GetTriangleCount(); ++i)
                if (mesh->GetTriangle(i).surface < perSurface.size())
                    perSurface[mesh->GetTriangle(i).surface]++;
            for (int i = 0; i < mesh->GetSurfaceCount(); ++i) {
                const std::string symbol = MaterialReference(object, i);
                if (perSurface[size_t(i)] == 0 || symbol.empty())
                    continue;
                out->WriteLine("<instance_material symbol=\"%s\" target=\"#%s\">\n", 1, symbol.c_str(),
                               MaterialTarget(object, i).c_str());
                CMaterial* material = mesh->GetSurfaceMaterial(i);
                // Connects the "TEX0" named by the effect with the TEXCOORD input of set 0 in the
                // mesh.
                if (Baking() || (material && material->UsesImage()))
                    out->WriteLine("<bind_vertex_input semantic=\"TEX0\" input_semantic=\"TEXCOORD\" input_set=\"0\"/>\n", 0);
                out->WriteLine("</instance_material>\n", -1);
            }
            out->WriteLine("</technique_common>\n", -1);
            out->WriteLine("</bind_material>\n", -1);
            out->WriteLine("</instance_geometry>\n", -1);
        } else if (m_lightsWritten && IsWrittenLight(object)) {
            out->WriteLine("<instance_light url=\"#%s-Light\"/>\n", 0, name);
        }
    }
    // The children are written before the node is closed, so their transforms apply within that of
    // the parent.
    for (int i = 0; i < object->GetChildCount(); ++i)
        if (!WriteNodes(object->GetChildAt(i), false))
            return false;
    if (node)
        out->WriteLine("</node>\n", -1);
    // The system lights are no objects of the tree: each gets a node of its own at the place it lights
    // from (a directional light stands at twice the scene's radius along its axis).
    if (!node && m_lightsWritten) {
        // The bounds are refreshed first because the place of a directional light depends on the
        // scene's radius. UpdateForViewer then has to run before the world position is read. This
        // part runs only in the outermost call, after the tree is written.
        m_scene->UpdateBounds();
        EachInList(m_scene->GetSystemLightList(), [&](C3DObject* object) {
            if (!IsWrittenLight(object) || object->IsHidden())
                return;
            auto* light = static_cast<CLightObject*>(object);
            light->UpdateForViewer(nullptr);
            const char* name = NameOf(light).c_str();
            const CVector p = Rotated(light->GetWorldPosition());
            out->WriteLine("<node id=\"%s\" name=\"%s\" type=\"NODE\">\n", 1, name, name);
            out->WriteLine("<translate sid=\"Translation\"> %g %g %g </translate>\n", 0, p.x, p.y, p.z);
            out->WriteLine("<instance_light url=\"#%s-Light\"/>\n", 0, name);
            out->WriteLine("</node>\n", -1);
        });
    }
    return true;
}
