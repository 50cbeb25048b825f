#pragma once
// CPyramidObject: the four-sided pyramid, an apex above a rectangular base, centred on the origin. It
// keeps the box's sizes and counts (the counts are stored but do not change the mesh); the archive stores
// them and the mesh is rebuilt after loading.

#include <cstdint>

#include "geometry/CMeshObject.h"
#include "geometry/KTBoxParameters.h"

class CPyramidObject : public CMeshObject {
    KT_DECLARE_SERIAL(CPyramidObject)
public:
    static constexpr uint32_t kRecordVersion = 1;
    static constexpr uint32_t kPyramidNameId = 21512;

    enum ChangeCode : int {
        changeWidth = 2900,
        changeHeight = 2901,
        changeDepth = 2902,
        changeWidthSegments = 2903,
        changeHeightSegments = 2904,
        changeDepthSegments = 2905,
    };

    CPyramidObject();
    CPyramidObject(const CPyramidObject& other);
    CPyramidObject& operator=(const CPyramidObject& other);
    ~CPyramidObject() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    uint32_t GetDefaultNameId() const override;
    // The test of the bounding box, not of the slanted faces.
    int ContainsPoint(const CVector& point) const override;
    int ScaleGeometry(double factor) override;
    int FinishGeometry() override;
    // 1 when built; 0 for the converted mesh's answer or a zero size (the mesh is then empty).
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
