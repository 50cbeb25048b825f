#pragma once
// KTEPSFilter: imports the painted outlines of an EPS, PostScript, PDF or Illustrator file as thin
// extruded shapes. The file runs through Ghostscript (platform/PostScriptInterpreter.h), which hands
// back every painted path with its colour; each path becomes one CBezierObject whose closed subpaths are
// CBezierPath outlines, with a material of its own in the path's colour. Fills and the outlines of
// strokes are collected apart; when a file has both, the installed chooser says which to keep. The kept
// shapes are centred on the origin together, 1000 device units to one scene unit, each a little thicker
// than the one before, and come back as one shape or a group.
//
// One import runs at a time (the interpreter's callbacks reach program-wide state).

#include <cstdint>
#include <functional>

#include "export/CExternalFilter.h"

class C3DObject;
class CBezierObject;
class CMaterial;
class CSceneObject;

class KTEPSFilter : public CExternalFilter {
public:
    // Which shapes to keep when a file has fills and strokes: 0 the fills, 1 the strokes, 2 both.
    using ShapeSetChooser = std::function<int()>;
    static constexpr double kTangentAngle = 170.0;
    static constexpr double kDeviceToScene = 0.001;
    static constexpr double kDepthStep = 0.001;
    static constexpr uint32_t kReadingStatusId = 22420;
    static constexpr uint32_t kBuildingStatusId = 22421;
    static constexpr uint32_t kGroupNameId = 22422;
    // Why a run was refused: the messages the document shows.
    static constexpr uint32_t kTooMuchPaintedId = 22423;
    static constexpr uint32_t kNoPaintingId = 22424;
    static constexpr uint32_t kTooLongId = 22425;

    KTEPSFilter();
    KTEPSFilter(const KTEPSFilter&) = delete;
    KTEPSFilter& operator=(const KTEPSFilter&) = delete;
    ~KTEPSFilter() override;

    // The new shape or group (one reference for the caller), or null when the file cannot be examined,
    // nothing was painted, a limit was passed or the user cancelled.
    // Memory running out anywhere in it raises the foundation's memory exception.
    C3DObject* Import(const char* path, CAppDoc* document) override;

    // After a null import: the message id of the limit that ended the run, 0 for any other reason.
    uint32_t GetRefusalMessageId() const { return m_refusalMessageId; }

    // The application installs a chooser that shows the question; without one the answer is 0.
    // Returns the chooser installed before.
    static ShapeSetChooser SetShapeSetChooser(ShapeSetChooser chooser);

    // A painted path as a shape of closed subpaths (no material yet), in device units, holding one
    // reference for the caller; null when it has no subpath to keep or does not close where it must.
    static CBezierObject* BuildShape(int count, const int32_t* points, const uint8_t* operations);
    // The material of a painted path: "<base> MaterialNN" in the colour (each channel 0..255).
    static CMaterial* MakeMaterial(const char* baseName, unsigned number, const uint16_t color[3]);

    CSceneObject* m_scene = nullptr;
    float m_bevelDepth = 0.0f;
    uint32_t m_bevelStyle = 0;
    double m_depthScale = 0.05;
    // Set by the caller for files with the extension "ai".
    bool m_illustrator = false;

private:
    C3DObject* ImportFile(const char* path, CAppDoc* document);

    uint32_t m_refusalMessageId = 0;
};
