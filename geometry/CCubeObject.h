#pragma once
// CCubeObject: the parametric box, centred on the origin, each face a grid of quads. The archive stores
// the sizes and counts; the mesh is rebuilt after loading.

#include <cstdint>

#include "geometry/CMeshObject.h"
#include "geometry/KTBoxParameters.h"

class CCubeObject : public CMeshObject {
    KT_DECLARE_SERIAL(CCubeObject)
public:
    static constexpr uint32_t kRecordVersion = 1;
    static constexpr uint32_t kCubeNameId = 21508;

    enum ChangeCode : int {
        changeWidth = 1900,
        changeHeight = 1901,
        changeDepth = 1902,
        changeWidthSegments = 1903,
        changeHeightSegments = 1904,
        changeDepthSegments = 1905,
    };

    CCubeObject();
    CCubeObject(const CCubeObject& other);
    CCubeObject& operator=(const CCubeObject& other);
    ~CCubeObject() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    uint32_t GetDefaultNameId() const override;
    int ContainsPoint(const CVector& point) const override;
    int ScaleGeometry(double factor) override;
    int FinishGeometry() override;
    // 1 when built; 0 for the converted mesh's answer, or when a size is zero or the counts exceed the
    // mesh capacity (the mesh is then empty).
    int BuildGeometry() override;

    // Setters record undo and notify; counts are clamped to their range, sizes to finite values.
    void SetWidth(double value);
    void SetHeight(double value);
    void SetDepth(double value);
    void SetWidthSegments(int count);
    void SetHeightSegments(int count);
    void SetDepthSegments(int count);

    const KTBoxParameters& GetBox() const { return box; }

private:
    KTBoxParameters box;
};
