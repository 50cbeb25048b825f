#pragma once
// C3DSFilter: reads a 3DS mesh or project file into the open scene (cameras, omni and spot lights,
// materials with their texture images, meshes with texture coordinates, smoothing and material groups,
// the object hierarchy and the key-frame animation) and writes the scene, or one object of it, as a 3DS
// mesh file with its texture files beside it. The caller sets the scene, the animation parameters and
// the output-size record, runs one import or export and reads the result flags, or the error and log
// texts, afterwards.
//
// 3DS coordinates have Z up: the axis transform (-90 degrees about X) takes them into the scene's.

#include <cstdint>
#include <memory>
#include <vector>

#include "export/CExternalFilter.h"
#include "foundation/CVector.h"
#include "foundation/KTString.h"
#include "foundation/KTStringList.h"
#include "platform/threeds/ThreeDSToolkit.h"
#include "scene/CTransform.h"

class C3DObject;
class CAnimationParameters;
class CCameraObject;
class CExtentObject;
class CLightObject;
class CMaterial;
class CMaterialList;
class CMeshObject;
class CSceneObject;
class KTMapPtrToPtr;
class KTTextureBaker;

class C3DSFilter : public CExternalFilter {
public:
    // Result flags.
    static constexpr uint32_t kCameraImported = 0x1;
    static constexpr uint32_t kAnimated = 0x2;
    static constexpr uint32_t kBakeTextures = 0x4;

    // String resources.
    static constexpr uint32_t kDefaultMaterialNameId = 21222;
    static constexpr uint32_t kDefaultSurfaceNameId = 23000;
    static constexpr uint32_t kLightParentId = 23001;
    static constexpr uint32_t kCameraParentId = 23002;
    static constexpr uint32_t kGroupNameId = 23003;
    static constexpr uint32_t kScaleQuestionId = 23004;
    static constexpr uint32_t kReadingId = 23005;
    static constexpr uint32_t kCamerasId = 23006;
    static constexpr uint32_t kOmniLightsId = 23007;
    static constexpr uint32_t kSpotLightsId = 23008;
    static constexpr uint32_t kMaterialsId = 23009;
    static constexpr uint32_t kMeshesId = 23010;
    static constexpr uint32_t kNoObjectsId = 23011;
    static constexpr uint32_t kUnreadableId = 23012;

    // One sample of a free camera's motion: time in frames, eye and target in 3DS coordinates, roll in
    // radians.
    struct CFullFrameEntry {
        double time = 0.0;
        CVector eye;
        CVector target;
        double roll = 0.0;
    };

    C3DSFilter();
    ~C3DSFilter() override;

    // Always null: the effect is on the scene, the animation length, the output size and the result
    // flags. Nothing happens without a scene and animation parameters; a file that cannot be opened or
    // read, or is not a mesh or project file, shows string 23012 and changes nothing.
    // Memory running out anywhere in it raises the foundation's memory exception.
    C3DObject* Import(const char* path, CAppDoc* document) override;
    // The whole scene (null) with its lights, cameras and ambient colour, or one object and its
    // descendants. True when everything was written without error.
    virtual bool Export(const char* path, CAppDoc* document, C3DObject* object);

    void SetBakingOptions(uint8_t flag, int32_t textureSize, int32_t mode);
    // The error lines, each ended by "\n"; the first 5 unless all are asked for.
    KTString GetErrorText(bool all) const;
    // The warnings, each ended by "\n"; unless all are asked for, each kind of key-frame and texture
    // warning only the first time.
    KTString GetLogText(bool all) const;

    // Set by the caller.
    CAnimationParameters* m_animationParameters = nullptr;
    CSceneObject* m_scene = nullptr;
    CExtentObject* m_extent = nullptr;
    // Read by the caller.
    uint8_t m_toolkitError = 0;
    uint32_t m_resultFlags = 0;

    // --- The steps of the import.
    bool ImportCameras();
    void ImportCamera(const platform::threeds::Camera& camera);
    void ImportCameraMotion(const platform::threeds::Camera& camera);
    bool ImportLights();
    void ImportLight(const platform::threeds::Light& light);
    void ImportOmniMotion(const platform::threeds::Light& light);
    void ImportSpotMotion(const platform::threeds::Light& light);
    bool ImportMaterials();
    void ImportMaterial(const platform::threeds::Material& material);
    CMaterial* CreateDefaultMaterial();
    CMaterial* FindMaterial(const KTString& name);
    // The image of the map's file name (its last component, in the file's folder); null when none reads.
    bool LoadTextureImage(const KTString& name, class KTMemoryDIB& image) const;
    bool ImportMeshes();
    CMeshObject* BuildMeshObject(const platform::threeds::Mesh& mesh);
    void ApplyMeshMatrix(CMeshObject* object, const platform::threeds::Mesh& mesh) const;
    void ConvertAxes(CMeshObject* object) const;
    void ImportNodeMotion(const platform::threeds::ObjectMotion& motion, C3DObject* object);
    void StripDummyPrefixes(C3DObject* object);
    void ScaleSceneToFit();

    // --- The steps of the export.
    void AddError(const KTString& text);
    void AddLog(const KTString& text);
    void ClearMessages();
    int CountBakeableMeshes(C3DObject* object) const;
    bool BakeTextures(C3DObject* object);
    bool BuildBakedMaterials(C3DObject* object, CMaterialList& materials);
    bool ExportMaterials(CMaterialList* materials);
    bool ExportObject(C3DObject* object);
    bool ExportObjectMotion(C3DObject* object, const platform::threeds::Mesh& mesh);
    bool ExportLights();
    bool ExportLight(CLightObject* light);
    bool ExportOmniLight(CLightObject* light);
    bool ExportSpotLight(CLightObject* light);
    bool ExportOmniMotion(CLightObject* light);
    bool ExportSpotMotion(CLightObject* light);
    bool ExportCameras();
    bool ExportCamera(CCameraObject* camera);
    bool ExportCameraMotion(CCameraObject* camera);
    // The eye, target (scene coordinates) and roll (radians) of a camera at a time.
    void CameraPoseAt(CCameraObject* camera, double time, CVector& eye, CVector& target, double& roll);

    // The program-wide letter of the texture files of the next export ('A' first, 'A' again after 'Z').
    static char NextExportLetter();
    // For tests: the letter the next call advances from.
    static void SetExportLetter(char letter);

    // Scene points into 3DS coordinates and back.
    CVector ToFile(const CVector& scenePoint) const;
    CVector FromFile(const platform::threeds::Vector3& filePoint) const;
    CVector DirectionFromFile(const platform::threeds::Vector3& fileDirection) const;

private:
    C3DObject* ImportFile(const char* path, CAppDoc* document);
    // The key-track scheme for a camera's or light's tracks.
    void ImportPathTrack(C3DObject* object, const std::vector<platform::threeds::PointKey>& keys);
    void ImportTargetTrack(C3DObject* object, const std::vector<platform::threeds::PointKey>& keys);
    void ImportRollTrack(C3DObject* object, const std::vector<platform::threeds::RollKey>& keys);
    void ShowBox(uint32_t id, unsigned style) const;
    // Removes the texture files this export wrote.
    void RemoveWrittenTextures();

    std::unique_ptr<platform::threeds::Database> m_database;
    KTString m_filePath;
    KTString m_folder;
    KTStringList m_errorLines{10};
    KTStringList m_logLines{10};
    double m_bakeTotal = 0.0;
    double m_bakeDone = 0.0;
    CTransform m_axisTransform;
    KTMapPtrToPtr* m_objectMap = nullptr;
    uint8_t m_bakeFlag = 0;
    int32_t m_textureSize = 256;
    int32_t m_bakeMode = 0;
    // Export working state: the meshes written by name, the texture files written, the surfaces'
    // export materials by material.
    std::vector<std::string> m_writtenTextures;
    bool m_exportBaking = false;
};
