#pragma once
// CTorusObject: the ring primitive, a circular tube swept around the z axis. The archive stores the radii
// and counts; the mesh is rebuilt after loading.

#include <cstdint>

#include "geometry/CMeshObject.h"

class CTorusObject : public CMeshObject {
    KT_DECLARE_SERIAL(CTorusObject)
public:
    static constexpr uint32_t kRecordVersion = 2;
    // N T vertices and 2 N T triangles; the builder refuses pairs of counts beyond the mesh capacity.
    static constexpr int kMinSegments = 3, kMaxSegments = 256;
    static constexpr double kMaxRadius = 1e12;
    static constexpr uint32_t kTorusNameId = 21500;

    enum ChangeCode : int {
        changeRadii = 3601,
        changeRingSegments = 3602,
        changeTubeSegments = 3603,
    };

    CTorusObject();
    CTorusObject(const CTorusObject& other);
    CTorusObject& operator=(const CTorusObject& other);
    ~CTorusObject() override;

    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    uint32_t GetDefaultNameId() const override;
    int ContainsPoint(const CVector& point) const override;
    // The exact surface for both tracers, from the quartic of the ray (none once converted).
    bool HasExactShape() const override;
    bool FindExactHit(const KTExactRay& ray, double limit, KTExactHit& hit) const override;
    bool ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const override;
    // Whether a ray (local frame, parameters in (1e-10, 1e7)) meets the boundary of the ring region
    // zMin <= z <= zMax, qMin <= x² + y² <= qMax.
    static bool RayHitsBoundingRing(const CVector& origin, const CVector& direction, double zMin, double zMax,
                                    double qMin, double qMax);
    int ScaleGeometry(double factor) override;
    int FinishGeometry() override;
    // 1 when built; 0 for the converted mesh's answer, a tube radius of zero or counts beyond the mesh
    // capacity (the mesh is then empty).
    int BuildGeometry() override;

    // Setters record undo and notify; counts are clamped to their range, radii to finite sizes >= 0.
    void SetRadii(double ring, double tube);
    void SetRingSegments(int count);
    void SetTubeSegments(int count);

    double GetRingRadius() const { return ringRadius; }
    double GetTubeRadius() const { return tubeRadius; }
    int GetRingSegments() const { return ringSegments; }
    int GetTubeSegments() const { return tubeSegments; }
    int GetSolverOption() const { return solverOption; }

private:
    void CopyTorusFields(const CTorusObject& other);
    void ClampParameters();
    bool ApplyTorusRecord(KTUndoData* record);
    // Version 1 rang the y axis.
    void ConvertVersion1();

    double ringRadius = 0.4;
    int32_t ringSegments = 32;
    double tubeRadius = 0.1;
    int32_t tubeSegments = 16;
    int32_t solverOption = 0;
};
