#pragma once
// CPlaneObject: the flat rectangle primitive, a grid of quads in the local x-z plane facing +y. The
// archive stores the sizes and counts; the mesh is rebuilt after loading.

#include <cstdint>

#include "geometry/CMeshObject.h"

class CPlaneObject : public CMeshObject {
    KT_DECLARE_SERIAL(CPlaneObject)
public:
    static constexpr uint32_t kRecordVersion = 1;
    // (m + 1)(n + 1) vertices and 2 m n triangles: every pair of counts in range fits the mesh.
    static constexpr int kMinSegments = 1, kMaxSegments = 128;
    static constexpr double kMaxSize = 1e12;
    static constexpr uint32_t kPlaneNameId = 21507;

    enum ChangeCode : int {
        changeWidth = 2600,
        changeHeight = 2601,
        changeWidthSegments = 2604,
        changeHeightSegments = 2605,
    };

    CPlaneObject();
    CPlaneObject(const CPlaneObject& other);
    CPlaneObject& operator=(const CPlaneObject& other);
    ~CPlaneObject() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    uint32_t GetDefaultNameId() const override;
    // Negates both normals, the offset, the width and the height; no undo, no rebuild.
    void FlipNormals() override;
    // The plane equation: local normal . p + offset < 1e-10.
    int ContainsPoint(const CVector& point) const override;
    int ScaleGeometry(double factor) override;
    void OnTransformChanged() override;
    int FinishGeometry() override;
    // 1 when built; 0 for the converted mesh's answer or a zero width or height (the mesh is then empty).
    int BuildGeometry() override;

    // Setters record undo and notify; counts are clamped to their range, sizes to finite values.
    void SetWidth(double value);
    void SetHeight(double value);
    void SetWidthSegments(int count);
    void SetHeightSegments(int count);
    // Stores the local normal and carries it into world space (no undo).
    void SetPlaneNormal(const CVector& normal);

    double GetWidth() const { return width; }
    double GetHeight() const { return height; }
    int GetWidthSegments() const { return widthSegments; }
    int GetHeightSegments() const { return heightSegments; }
    double GetOffset() const { return offset; }
    const CVector& GetLocalNormal() const { return localNormal; }
    const CVector& GetWorldNormal() const { return worldNormal; }

private:
    void CopyPlaneFields(const CPlaneObject& other);
    void ClampParameters();
    bool ApplyPlaneRecord(KTUndoData* record);
    void UpdateWorldNormal();

    double offset = 0.0;
    CVector worldNormal;
    CVector localNormal;
    int32_t reserved = 0;
    double height = 1.0;
    int32_t heightSegments = 1;
    double width = 1.0;
    int32_t widthSegments = 1;
};
