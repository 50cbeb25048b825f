#pragma once
// CSphereObject: the latitude-longitude sphere primitive, built around the origin from its radius,
// segments (around the y axis) and rings (pole to pole). The archive stores the parameters; the mesh is
// rebuilt after loading.

#include <cstdint>

#include "geometry/CMeshObject.h"

class CSphereObject : public CMeshObject {
    KT_DECLARE_SERIAL(CSphereObject)
public:
    static constexpr uint32_t kRecordVersion = 1;
    // Ranges that build soundly within the mesh capacity: 2 + S (R - 1) vertices, 2 S (R - 1) triangles.
    static constexpr int kMinSegments = 3, kMaxSegments = 256;
    static constexpr int kMinRings = 2, kMaxRings = 128;
    static constexpr double kMaxRadius = 1e12;
    static constexpr uint32_t kSphereNameId = 21502;

    enum ChangeCode : int {
        changeRadius = 3200,
        changeSegments = 3201,
        changeRings = 3202,
    };

    CSphereObject();
    CSphereObject(const CSphereObject& other);
    CSphereObject& operator=(const CSphereObject& other);
    ~CSphereObject() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    uint32_t GetDefaultNameId() const override;
    int ContainsPoint(const CVector& point) const override;
    int ScaleGeometry(double factor) override;
    void OnTransformChanged() override;
    int FinishGeometry() override;
    // 1 when built; 0 for the converted mesh's answer or when the radius gives no solid (the mesh is then
    // empty).
    int BuildGeometry() override;
    // The exact sphere (geosphere too) for both tracers. With at least 8 segments and 8 rings (and not
    // converted) the scene model's tracer takes it for the triangles, which stay out of the hierarchy.
    bool HasExactShape() const override;
    bool TracesExactShape() const override;
    bool FindExactHit(const KTExactRay& ray, double limit, KTExactHit& hit) const override;
    // The sphere's mapping: longitude and latitude about its centre.
    bool ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const override;
    bool UsesExactSurface() const;

    // Setters record undo and notify; counts are clamped to their ranges, the radius to a finite size.
    void SetRadius(double radius);
    void SetSegments(int segments);
    void SetRings(int rings);

    double GetRadius() const { return radius; }
    int GetSegments() const { return segments; }
    int GetRings() const { return rings; }
    const CVector& GetCentre() const { return centre; }
    const CVector& GetWorldCentre() const { return worldCentre; }

protected:
    // The sphere's record after its version word.
    void SerializeSphereFields(KTArchive& ar);
    void ClampSphereParameters();
    bool ApplySphereRecord(KTUndoData* record);

    CVector centre;
    CVector worldCentre;
    int32_t segments = 16;
    int32_t rings = 16;
    double radius = 0.5;
    int32_t reserved = 0;

private:
    void CopySphereFields(const CSphereObject& other);
};
