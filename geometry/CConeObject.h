#pragma once
// CConeObject: the parametric cone, truncated cone and cylinder. The mesh is generated from the
// parameters by BuildGeometry (through Regenerate); the archive stores the parameters, not the triangles.
// CCylinderObject is a cone created in cylinder mode; it reports and archives as a cone.

#include <cstdint>

#include "geometry/CMeshObject.h"

class CConeObject : public CMeshObject {
    KT_DECLARE_SERIAL(CConeObject)
public:
    static constexpr uint32_t kRecordVersion = 3;
    // Option bits.
    static constexpr int32_t kCapped = 0x1;
    static constexpr int32_t kCylinder = 0x2;
    // Parameter ranges that build soundly within the mesh capacity.
    static constexpr int kMinSides = 3, kMaxSides = 256;
    static constexpr int kMinSegments = 1, kMaxSegments = 64;
    static constexpr uint32_t kConeNameId = 21501;
    static constexpr uint32_t kCylinderNameId = 21513;

    enum ChangeCode : int {
        changeHeight = 1800,
        changeRadii = 1801,
        changeCapped = 1802,
        changeCylinder = 1803,
        changeHeightSegments = 1804,
        changeSides = 1805,
    };

    CConeObject();
    CConeObject(const CConeObject& other);
    CConeObject& operator=(const CConeObject& other);
    ~CConeObject() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    uint32_t GetDefaultNameId() const override;
    int ContainsPoint(const CVector& point) const override;
    // The exact side and caps for both tracers (none once converted to a plain mesh).
    bool HasExactShape() const override;
    bool FindExactHit(const KTExactRay& ray, double limit, KTExactHit& hit) const override;
    bool ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const override;
    int ScaleGeometry(double factor) override;
    int FinishGeometry() override;
    // 1 when built; 0 for the converted mesh's answer or when the parameters give no solid (the mesh is
    // then empty).
    int BuildGeometry() override;

    // Recomputes the apex distances (and orders the radii); false when the height is below 1e-10.
    bool UpdateApexDistances();

    // Setters record undo and notify; the counts are clamped to their ranges, sizes to finite values.
    void SetHeight(double height);
    void SetRadii(double top, double bottom);
    void SetCapped(bool capped);
    void SetCylinder(bool cylinder);
    void SetHeightSegments(int segments);
    void SetSides(int sides);

    double GetHeight() const { return height; }
    double GetTopRadius() const { return topRadius; }
    double GetBottomRadius() const { return bottomRadius; }
    double GetApexToTop() const { return apexToTop; }
    double GetApexToBottom() const { return apexToBottom; }
    bool IsCapped() const { return (options & kCapped) != 0; }
    bool IsCylinder() const { return (options & kCylinder) != 0; }
    int GetHeightSegments() const { return heightSegments; }
    int GetSides() const { return sides; }

private:
    void CopyConeFields(const CConeObject& other);
    void ClampParameters();
    bool ApplyConeRecord(KTUndoData* record);
    // The old-record conversions: version 1 lay along z, version 2 was not centred.
    void ConvertVersion1();
    void ConvertVersion2();

    int32_t heightSegments = 4;
    int32_t options = kCapped;
    double height = 1.0;
    double apexToTop = 0.0;
    double apexToBottom = 1.0;
    int32_t sides = 16;
    double topRadius = 0.0;
    double bottomRadius = 0.5;
};

class CCylinderObject : public CConeObject {
public:
    CCylinderObject();
    ~CCylinderObject() override;
};
