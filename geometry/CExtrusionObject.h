#pragma once
// CExtrusionObject: the mesh object of an extruded outline. It keeps the extrusion parameters (size
// and depth, bevel depth, sides and style, curve and mesh quality) with their undoable setters and
// archive record, and builds its mesh arrays from an outline its owner hands it (the bezier object's
// drawn paths, a text character's glyph contours).

#include <cstdint>

#include "geometry/CMeshObject.h"
#include "geometry/KTExtrusionBuilder.h"

class CExtrusionObject : public CMeshObject, public KTExtrusionBuilder {
    KT_DECLARE_SERIAL(CExtrusionObject)
public:
    static constexpr uint32_t kArchiveVersion = 3;

    // Undo and change codes.
    enum ExtrusionChangeCode : int {
        changeBevelDepth = 2000,
        changeBevelSides = 2001,
        changeBevelStyle = 2002,
        changeCurveQuality = 2003,
        changeMeshQuality = 2004,
        changeSize = 2005,
    };

    CExtrusionObject();
    CExtrusionObject(const CExtrusionObject& other);
    CExtrusionObject& operator=(const CExtrusionObject& other);
    ~CExtrusionObject() override;

    // Reads an object reference that must be a CExtrusionObject.
    static CExtrusionObject* ReadFromArchive(KTArchive& ar);

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    int ScaleGeometry(double factor) override;
    int FinishGeometry() override;
    // Drawn as the mesh its build made (caps, bevels and walls by surface).
    bool DrawSelf(CDrawingParameters* parameters, uint32_t pickName) override {
        return CMeshObject::DrawSelf(parameters, pickName);
    }

    // Undoable setters: an equal value does nothing; otherwise the geometry is marked for rebuilding,
    // the old value recorded (merged within one step), the value stored and the change notified.
    void SetBevelDepth(float depth);
    void SetBevelSides(uint32_t sides);
    void SetBevelStyle(uint32_t style);
    void SetCurveQuality(int32_t quality);
    void SetMeshQuality(int32_t quality);
    virtual void SetSize(const CVector& size);

    void EnableBevelScaling();
    void DisableBevelScaling();

    // Rebuilds the mesh from the outline's paths; false when the object has no geometry to build (the
    // mesh then keeps its arrays).
    bool BuildFromOutline(KTPathList& outline);

protected:
    CMeshVertexArray& MeshVertices() override { return vertices; }
    CSVectorArray& MeshNormals() override { return normals; }
    CMeshTriangleArray& MeshTriangles() override { return triangles; }
    void SetSmoothingByGroups() override { smoothingMode = smoothGroups; }
    void UpdateMeshPlanes() override { UpdateTrianglePlanes(); }

private:
    void SerializeLoad(KTArchive& ar, uint32_t version);
};
