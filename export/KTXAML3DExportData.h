#pragma once
// KTXAML3DExportData: the options and the working state of the three-dimensional XAML export, which the
// scene, object, transform, camera, light, mesh and material writers read and fill, with the writer's
// text helpers (escaped names, finite numbers, time stamps) and the Visual Studio project that can be
// written around the exported scene.

#include "foundation/CVector.h"
#include "foundation/KTString.h"
#include "movie/KTExportData.h"

#include <cstdint>
#include <string>

class CExportData;
class CMaterial;
class CMaterialList;

class KTXAML3DExportData : public KTXAMLExportData {
public:
    KTXAML3DExportData();
    ~KTXAML3DExportData() override;

    // --- Writing. Nothing is written without an output. A line is the prefix, the formatted text and a
    // line feed.
    void Line(const char* prefix, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The formatted text as it is (no prefix, no line feed).
    void Text(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Records the first failure's text; the scene writer answers false when one was recorded.
    void Fail(const KTString& text);
    bool Failed() const { return !m_errorText.IsEmpty(); }

    // --- Text helpers.
    // base (preceded by "_" when it begins with a digit), the tag and the index; every character outside
    // A-Z, a-z, 0-9 and "_" becomes "_" (so the name is an identifier and needs no escaping).
    static KTString MakeName(const char* base, const char* tag, uint32_t index);
    // Attribute value or element text, escaped for XML.
    static std::string Escape(const char* text);
    // Text inside an XML comment: escaped, and never two hyphens in a row.
    static std::string CommentText(const char* text);
    // A number that can be written: not finite gives 0.
    static double Finite(double value);
    // Finite, and 0 when its magnitude is not above 1e-10.
    static double Clean(double value);
    // A colour channel as a byte: channel x 255 + 0.5, truncated, within 0..255 (not finite: 0).
    static int ColorByte(double channel);
    // "%d:%d:%g" of hours, minutes and seconds of a time in seconds (not finite or negative: 0).
    static KTString TimeText(double seconds);
    // Frame number to seconds (0 when the rate is not above 0).
    double Seconds(double frame) const;
    // The animation duration in seconds: frame count / frame rate, 0 when the rate is not above 0.
    double Duration() const;
    // " RepeatBehavior="Forever"" when the loop flag is set, else "".
    const char* RepeatText() const;

    // --- The Visual Studio project (all paths with "/"). The writer makes the project folder with its
    // solution, application and window files before the scene is written; it points the output at
    // "Window1" with the XAML extension. A project folder that exists already, or a file it would write
    // over, makes it fail with a text naming it. The project file writer writes the C# project file
    // after the scene. A failed export calls DiscardProject, which removes a project folder the writer
    // created.
    bool WriteProject(CExportData& settings);
    bool WriteProjectFile(const CExportData& settings);
    void DiscardProject();
    // The extensions assembly the project references; the project writer writes it when set.
    static void SetExtensionsAssembly(const void* bytes, size_t size);

    // --- Texture baking options.
    uint8_t m_bakeTextures = 0;
    uint8_t m_bakerByte = 0;
    int32_t m_textureSize = 512;
    int32_t m_bakerMode = 3;

    // --- Options of the scene writers.
    // The document kind, which is also the writers' mode: 0 an element with resources (transforms,
    // geometry and materials by resource key); 1 everything inline with an inline storyboard; 2 a
    // resource dictionary with a control template (geometry by resource, transforms and materials
    // inline).
    int32_t m_documentKind = 0;
    int32_t m_containerKind = 0;  // 0 Viewport3D, 1 Viewbox, 2 Canvas
    int32_t m_windowFlag = 0;     // 2: everything inside a Window
    int32_t m_width = 640;
    int32_t m_height = 480;
    int32_t m_loop = 0;           // repeat forever
    int32_t m_imageMode = 1;      // images: 0 none, 1 relative files, 2 application resources
    uint8_t m_imageOption = 0;    // image-writer option byte
    KTString m_projectNamespace;
    KTString m_projectGuid;
    KTString m_classFileName{"Window1"};
    std::string m_resourceItems;  // "    <Resource Include=..."/>" lines of the images written

    // --- Working values, filled by the writers.
    // The group counter is the base's m_counter (objects and transforms; +3 per camera).
    int32_t m_materialCounter = 0;
    int32_t m_geometryCounter = 0;
    CVector m_referencePoint;     // point lights' range is measured from here
    double m_extraRange = 0.0;
    double m_animationLength = 0.0;
    double m_nearDistance = 0.1;
    double m_farDistance = 1000.0;
    CVector m_sceneCenter;
    double m_sceneRadius = 0.0;
    // Baked materials of the current write (owned by the writer that fills it).
    CMaterialList* m_bakedMaterials = nullptr;
    // The baked material of that name; null without one.
    CMaterial* FindBakedMaterial(const KTString& name) const;

    KTString m_errorText;

private:
    std::string m_createdProjectFolder;
};
