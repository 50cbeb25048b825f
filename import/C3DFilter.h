#pragma once
// C3DFilter: imports a CAD or 3D model file into the open scene through the CAD/3D import framework.
// The framework types the file and reads it into a framework scene with the reader plug-in of the
// type; the filter then turns every framework material into a CMaterial and every object node (at the
// top level or below other objects) into a CMeshObject added to the scene, turned -90 degrees about X
// and centred on its bounds, and finally scales the scene down when it came out very large. Lights,
// cameras, dummies and animation of the file are not converted.
//
// One filter serves one import: the constructor starts the framework, and the filter that started it
// stops it when it goes. One import runs at a time: Import while another one runs does nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "export/CExternalFilter.h"
#include "scene/CMaterialList.h"
#include "scene/CTransform.h"

class CExtentObject;
class CMaterial;
class CMeshObject;
class CSceneObject;
class E3_API;
class TOBJ3D;
class TSCENE3D;

class C3DFilter : public CExternalFilter {
public:
    // String resources: the status texts and the scaling question.
    static constexpr uint32_t kStartingId = 28001;
    static constexpr uint32_t kReadingId = 28002;
    static constexpr uint32_t kMaterialsId = 28003;
    static constexpr uint32_t kObjectsId = 28004;
    static constexpr uint32_t kScaleQuestionId = 28005;

    C3DFilter();
    ~C3DFilter() override;

    // Always null: the effect is on the scene. Nothing happens without a scene or document data; a file
    // of an unknown type, of a type that is not an openable model, or that cannot be read leaves the
    // scene unchanged after the first two status texts.
    C3DObject* Import(const char* path, CAppDoc* document) override;

    // The framework scene's materials into CMaterials, each kept in its node's userData.
    void ConvertMaterials(TSCENE3D& scene);
    // The object node as meshes (usually one; several when it has more vertices or triangles than a
    // mesh can index), each added to the scene. The number of meshes added.
    int ConvertObject(TOBJ3D& object);
    // Scales the scene down when its bounding radius is above 1000, asking first when the factor would
    // be below 0.01.
    void Rescale();

    // Set by the caller; not used otherwise. An import does not start without document data and a scene.
    void* m_documentData = nullptr;
    // Bit 0 is read by the caller; this filter never sets it.
    uint32_t m_resultFlags = 0;
    // What the reader left aside ("3 TEXT, 2 DIMENSION"), empty when it converted everything.
    std::string m_importNotes;
    CSceneObject* m_scene = nullptr;
    // The current view and the extent record, set by the caller; not used by this filter.
    void* m_view = nullptr;
    CExtentObject* m_extent = nullptr;
    CTransform m_reorientation;
    // The framework's service object, null when the framework was running already.
    E3_API* m_services = nullptr;
    int32_t m_objectsDone = 0;
    int32_t m_objectsTotal = 0;
    // Every material the import made (a reference each).
    CMaterialList m_materials{10};

private:
    struct Triangle {
        uint32_t v[3];
        CMaterial* material;
    };
    // A mesh of the triangles [first, last), added to the scene: with allVertices over every vertex of
    // the object, else over the vertices the triangles use, renumbered.
    bool BuildMesh(TOBJ3D& object, const char* baseName, const std::vector<Triangle>& triangles, size_t first,
                   size_t last, bool allVertices);
};
