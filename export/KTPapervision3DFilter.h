#pragma once
// KTPapervision3DFilter: exports the scene (not the rendered movie) as a Papervision3D project: a
// COLLADA 1.4.1 document with the scene's materials, images, geometry, lights and node hierarchy, the
// image files of textures (optionally baked by the ray tracer), the ActionScript main class KTMain
// and, around them, the project folder with its Flash document.
//
// The export changes nothing in the scene: export names are kept in a table of the export, unused
// materials are only left out. A failed or cancelled export removes what it wrote (the project folder
// it created, or its files) and reports its text through GetErrorText. It writes over no file, except
// that exporting again over the chosen document replaces the earlier export's files (KTMain.as, the
// images), each only once the whole export has succeeded.

#include "export/CExternalFilter.h"
#include "foundation/CVector.h"
#include "foundation/KTStringList.h"
#include "foundation/KTString.h"
#include "scene/CTransform.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

class C3DObject;
class CAnimationParameters;
class CCameraObject;
class CExportData;
class CMaterial;
class CMeshObject;
class CSceneObject;
class KTExportData;
class KTMemoryDIB;
class KTTextureBaker;

class KTPapervision3DFilter : public CExternalFilter {
public:
    static constexpr uint32_t kBakeTextures = 0x4;
    // Export names are at most this long.
    static constexpr int kNameLimit = 256;

    KTPapervision3DFilter();
    ~KTPapervision3DFilter() override;

    // The baker options: the alpha byte, the texture size (width and height) and the dilation level.
    void SetExportOptions(uint8_t byteOption, int32_t textureSize, int32_t mode);
    // Writes the document of the object (the whole scene for null) into the data's output, then the main
    // class. False with the error list filled when it refused or a part failed.
    bool Export(KTExportData* data, void* userData, C3DObject* object);
    // The errors, each followed by "\n" (the first five unless all); the warnings likewise, with only
    // the first of each repeated kind unless all.
    KTString GetErrorText(bool all) const;
    KTString GetWarningText(bool all) const;

    // The project around the export (all paths with "/"): the data's sizes, names and folders from the
    // document's settings; for a new file a project folder named after it with the Flash document and a
    // copy of the ActionScript library of the installation. A project folder that exists already, or a
    // project file that cannot be written, fails with the error text; nothing is left behind.
    bool PrepareProject(KTExportData& data, CExportData& settings, int renderWidth, int renderHeight);
    // The ActionScript main class beside the document.
    bool WriteMainClass();
    // Removes what the export wrote: the project folder it made, or else the files it wrote.
    void DiscardOutput();

    // The stored Flash document the project starts from, and the installation folder whose
    // "ASClasses/Papervision3D/src" the library is copied from (the program folder's parent when empty).
    static void SetProjectTemplate(const void* bytes, size_t size);
    static void SetInstallationFolder(const std::string& folder);

    const KTStringList& GetErrors() const { return m_errors; }
    const KTStringList& GetWarnings() const { return m_warnings; }

    CTransform m_exportRotation;
    CAnimationParameters* m_animationParameters = nullptr;
    uint32_t m_options = 0;
    CSceneObject* m_scene = nullptr;
    CCameraObject* m_camera = nullptr;
    KTExportData* m_output = nullptr;
    double m_bakeTotal = 0.0;
    double m_bakeDone = 0.0;

private:
    void AddError(const KTString& text);
    void AddWarning(const KTString& text);
    bool Baking() const { return (m_options & kBakeTextures) != 0; }

    // --- Names.
    void MakeNames(C3DObject* root);
    const std::string& NameOf(const void* key) const;
    std::string UniqueName(const std::string& base, const char* fallback);

    // --- The walk: an object, then its children, hidden subtrees left out.
    template <class F> void Walk(C3DObject* object, F visit);
    static CMeshObject* MeshOf(C3DObject* object);

    // --- Parts of the document; each answers false on failure.
    bool WriteSceneMaterials(C3DObject* root);
    bool BakeTextures(C3DObject* root);
    bool WriteBakedMaterials(C3DObject* root);
    bool WriteMaterialLibraries(const std::vector<CMaterial*>& materials, const std::vector<std::string>& names,
                                bool conversionCopy);
    bool WriteGeometries(C3DObject* root);
    bool WriteLights();
    bool WriteNodes(C3DObject* object, bool root);
    bool WriteImageFile(const KTMemoryDIB& image, const std::string& fileName, bool conversionCopy);
    std::string MaterialReference(C3DObject* object, int surface) const;
    std::string MaterialTarget(C3DObject* object, int surface) const;
    CVector Rotated(const CVector& v) const;
    // The file to write for a path of the export: the path itself for a new file (removed again if the
    // export fails); for a file that is there, a temporary beside it when the export replaces an earlier
    // one (renamed over it by CommitStagedFiles), else none ("" with the error).
    std::string Track(const std::string& path);
    bool CommitStagedFiles();

    KTStringList m_errors{10};
    KTStringList m_warnings{10};
    uint8_t m_bakerByte = 0;
    int32_t m_textureSize = 512;
    int32_t m_bakerMode = 3;
    std::unordered_map<const void*, std::string> m_names;
    std::unordered_map<std::string, int> m_taken;
    std::unordered_map<C3DObject*, KTTextureBaker*> m_bakers;
    std::vector<C3DObject*> m_bakedObjects;
    std::vector<std::unique_ptr<KTTextureBaker>> m_retiredBakers;
    std::map<std::pair<C3DObject*, int>, std::string> m_bakedNames;
    std::vector<CMaterial*> m_usedMaterials;
    bool m_lightsWritten = false;
    std::vector<std::string> m_writtenFiles;
    // Temporaries and the files of the earlier export they replace.
    std::vector<std::pair<std::string, std::string>> m_stagedFiles;
    // Set while an export writes over the chosen document, which replaces the earlier export's files.
    bool m_replaceFiles = false;
    std::string m_createdProjectFolder;
    bool m_cancelled = false;
};
