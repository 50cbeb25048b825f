#pragma once
// KTBoxPrimitive: what the box and the pyramid share. Both keep the same sizes and counts, setters under
// six change codes of their own (passed in as the first of them), the inside test of their bounding box
// and the same archive record; each builds its own mesh. The archive knows the two classes only: this
// base has no class record, and both report CMeshObject as their base.

#include <cstdint>

#include "geometry/CMeshObject.h"
#include "geometry/KTBoxParameters.h"

class KTBoxPrimitive : public CMeshObject {
public:
    static constexpr uint32_t kRecordVersion = 1;

    explicit KTBoxPrimitive(int firstChangeCode);
    KTBoxPrimitive(const KTBoxPrimitive& other);
    KTBoxPrimitive& operator=(const KTBoxPrimitive& other);
    ~KTBoxPrimitive() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    // The box of the three sizes around the origin, bounds included.
    int ContainsPoint(const CVector& point) const override;
    int ScaleGeometry(double factor) override;
    int FinishGeometry() override;

    // Setters record undo and notify; counts are clamped to their range, sizes to finite values.
    void SetWidth(double value);
    void SetHeight(double value);
    void SetDepth(double value);
    void SetWidthSegments(int count);
    void SetHeightSegments(int count);
    void SetDepthSegments(int count);

    const KTBoxParameters& GetBox() const { return box; }

protected:
    KTBoxParameters box;

private:
    int firstCode;
};
