#pragma once
// CBezierLatheObject: a surface of revolution. A bezier profile drawn in the xy plane (x the distance
// from the axis, y the height) is turned about the y axis by a sweep angle in a number of steps; the
// strips between neighbouring rings make the mesh, and a partial sweep of a closed profile may be
// capped with flat faces triangulated by the extrusion builder. The profile belongs to the object and
// may be animated. Beside the mesh, every profile segment is kept in power form for the exact inside
// test.

#include <cstdint>
#include <vector>

#include "geometry/CBezierLatheSegment.h"
#include "geometry/CMeshObject.h"

class CBezierPath;

class CBezierLatheObject : public CMeshObject {
    KT_DECLARE_SERIAL(CBezierLatheObject)
public:
    static constexpr uint32_t kArchiveVersion = 2;
    // Flags.
    static constexpr int32_t kSolverSwitch = 0x1;
    static constexpr int32_t kSmooth = 0x2;
    static constexpr int32_t kCapped = 0x4;
    // Sweep ranges that build soundly (the settings page keeps 3 to 64 steps, 0.1 to 360 degrees).
    static constexpr int32_t kMinSweepSegments = 3, kMaxSweepSegments = 360;
    static constexpr double kMinSweepAngle = 0.1, kMaxSweepAngle = 360.0;
    // String resources.
    static constexpr uint32_t kDefaultNameId = 21505;
    static constexpr uint32_t kMaterialNameId = 21222;

    enum LatheChangeCode : int {
        changeSweepAngle = 1400,
        changeCapped = 1402,
        changeSmooth = 1403,
        changeSegments = 1404,
    };

    CBezierLatheObject();
    CBezierLatheObject(const CBezierLatheObject& other);
    CBezierLatheObject& operator=(const CBezierLatheObject& other);
    ~CBezierLatheObject() override;

    // Version 2 (version 1 has no sweep angle); loading ends with BuildGeometry.
    void Serialize(KTArchive& ar) override;
    void FreeUndoRecord(KTUndoData* record) override;
    void ApplyUndo(KTUndoData* record) override;
    void ApplyRedo(KTUndoData* record) override;
    CAnimatedObject* Clone() const override;
    uint32_t GetDefaultNameId() const override;
    int ContainsPoint(const CVector& point) const override;
    // The exact swept surface for both tracers (none once converted); the caps stay triangles.
    bool HasExactShape() const override;
    bool ExactShapeCovers(const KTMeshTriangle& triangle) const override;
    bool FindExactHit(const KTExactRay& ray, double limit, KTExactHit& hit) const override;
    // The mesh's mapping at a hit of the swept surface: u by the angle of the sweep as the rings take
    // it, v along the profile between the samples of the last build.
    bool ExactTextureCoordinates(const KTExactHit& hit, KTExactTexture& texture) const override;
    // Whether a ray (parameters in (1e-10, 1e7)) meets the shell between the planes y = minY, y = maxY
    // and the cylinders x² + z² = minR2, maxR2.
    static bool RayMeetsShell(const CVector& origin, const CVector& direction, double minY, double maxY,
                              double minR2, double maxR2);
    int ScaleGeometry(double factor) override;
    int FinishGeometry() override;
    // The mesh's filled drawing with GL_NORMALIZE on.
    int DrawFilled(CDrawingParameters* parameters) override;
    // Samples the profile, turns it into rings, joins them with strips and caps a partial sweep; 1, or 0
    // when the sweep would not fit the mesh's 16-bit indices (the mesh is then empty).
    int BuildGeometry() override;

    // The profile's animation is the object's: evaluation rebuilds an animated profile's mesh.
    void SetTime(double t) override;
    void ClearAnimation(bool withChildren) override;
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    double GetAnimationEndTime() const override;
    bool HasAnimation() const override;
    void ScaleKeyTimes(double factor) override;
    void ClearAnimateMode() override;
    void SetAnimateMode() override;

    // Undoable setters (the caller regenerates).
    void SetSweepAngle(double degrees);
    void SetCapped(bool capped);
    void SetSmooth(bool smooth);
    void SetSegments(int32_t segments);
    // Copies the path into the profile, then RefreshProfile.
    int SetProfile(const CBezierPath& path);
    // For a valid profile: has-content flag, evaluation, segment records and bounds (UpdateBounds's
    // answer); otherwise the flag is cleared and the answer is 0.
    int RefreshProfile();
    // The segment records and the profile bounds from the profile; 0 when it has no segments.
    int RebuildSegments();
    // Makes the group hold one lathe per sub-path of the profile (each with this object's caps flag,
    // sweep angle and surface-0 material, centred on its bounds), this object's children and its
    // transform. Nothing is recorded. The number of lathes made.
    int SplitSubPaths(C3DObject* group);

    CBezierPath* GetProfile() const { return m_profile; }
    const CBezierLatheSegmentArray& GetSegmentRecords() const { return m_segments; }
    int32_t GetLatheFlags() const { return m_flags; }
    bool IsCapped() const { return (m_flags & kCapped) != 0; }
    bool IsSmooth() const { return (m_flags & kSmooth) != 0; }
    double GetSweepAngle() const { return m_sweepAngle; }
    int32_t GetSweepSegments() const { return m_sweepSegments; }
    int32_t GetReservedCount() const { return m_reservedCount; }
    double GetProfileMaxX() const { return m_maxX; }
    double GetProfileMinX() const { return m_minX; }
    double GetProfileMaxY() const { return m_maxY; }
    double GetProfileMinY() const { return m_minY; }

private:
    void MakeProfile();
    void ReleaseProfile();
    void CopyLatheFields(const CBezierLatheObject& other);
    bool ApplyLatheRecord(KTUndoData* record);
    void ClampSweep();
    // The rebuild an animated profile's evaluation makes (no triangulation message).
    void RebuildFromAnimation();

    // A profile sample of the last build: its record, the curve parameter there, its place in the
    // profile plane and its texture v.
    struct ProfileSample {
        int record = 0;
        double t = 0.0;
        double x = 0.0, y = 0.0;
        double v = 0.0;
    };

    int32_t m_flags = 0;
    CBezierLatheSegmentArray m_segments;
    // The samples of the last build in profile order, and the sweep in degrees that u = 1 stands for.
    std::vector<ProfileSample> m_profileSamples;
    double m_textureSweep = 360.0;
    CBezierPath* m_profile = nullptr;
    double m_maxY = 0.0, m_maxX = 0.0, m_minY = 0.0, m_minX = 0.0;
    int32_t m_reservedCount = 32;
    int32_t m_sweepSegments = 32;
    double m_sweepAngle = 360.0;
};
