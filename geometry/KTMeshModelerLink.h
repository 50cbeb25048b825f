#pragma once
// KTMeshModelerLink: the modeler as the mesh it edits sees it. The engine folders do not include the
// modeler's, so KTModeler implements this interface and installs the hook that gives a modeler's link
// (CMeshObject::SetModelerHooks). The fields are the modeler's options the mesh reads and the flags it
// sets after a change; the byte options stay 0 until a page or command sets them, so the mesh takes its
// plain paths.

#include <cstdint>

class C3DObject;
class CMeshObject;

class KTMeshModelerLink {
public:
    virtual ~KTMeshModelerLink() = default;

    // The view callback with the code; its answer, 0 when none is set.
    virtual int NotifyView(int code) = 0;
    // The error callback with (kind, code): kind 5 copy of faces, 7 split at centroids, ...; code 1 too
    // many triangles, 2 too many vertices.
    virtual int ReportError(int kind, int code) = 0;
    // The object selected in object mode (null: none), with the view told when notify is set.
    virtual void SetSelectedObject(C3DObject* object, bool notify) = 0;
    virtual bool SetSelectionMode(int mode, bool force) = 0;
    // The turn-edge command on the edit mesh (one undo step).
    virtual void TurnSelectedEdge() = 0;
    // The selection extended along the loop of the edge (the edge-loop option); nothing yet.
    virtual void ExtendEdgeLoop(uint32_t edgeKey) { (void)edgeKey; }
    // The object a pick name of the last pick drawing stands for; null when unknown.
    virtual C3DObject* ResolvePickName(uint32_t name) const = 0;

    // Selection mode: 0 vertices, 1 vertices with falloff, 2 edges, 3 faces, 4 surface groups,
    // 5 smoothing groups, 6 objects, 7 edges drawn as in mode 2, 8-10 modes without mesh picking.
    int32_t selectionMode = 4;
    // 1: the components of the edit mesh are edited; 0: object mode.
    uint8_t meshEditMode = 1;
    CMeshObject* editMesh = nullptr;
    // The mover, rotator and scaler change the texture mapping of the selected faces.
    uint8_t textureEditMode = 0;
    // A click in edge mode turns the edge.
    uint8_t edgeTurnMode = 0;
    uint8_t fullRecompute = 0;
    int32_t falloffRings = 3;
    float falloffStrength = 0.5f;
    uint8_t falloffWeighting = 1;
    float gridSize = 1.0f;
    // In twentieths; the weld distance is the tolerance / 20.
    int32_t weldTolerance = 2;
    // Set by every edit.
    uint8_t modified = 0;
    // Options without a page yet: every pick hits all elements under the square, the other objects
    // drawn ghosted, the selected and other face lists exchanged, edge loops extended, moves along
    // normals weighted; and the redraw flag the operations set.
    uint8_t areaPick = 0;
    uint8_t ghostOthers = 0;
    uint8_t faceListSwap = 0;
    uint8_t edgeLoop = 0;
    uint8_t normalsUseWeights = 0;
    uint8_t redraw = 0;
};
