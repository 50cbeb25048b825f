#pragma once
// CBezierObject: the extrusion of an outline the user draws. It owns the outline of bezier paths,
// remembers the centre and fit scale of that outline for the editor's fitted frame, and rebuilds its
// mesh from the outline whenever the outline changes.

#include <cstdint>

#include "geometry/CExtrusionObject.h"
#include "geometry/CExtrusionOutline.h"

class CBezierObject : public CExtrusionObject {
    KT_DECLARE_SERIAL(CBezierObject)
public:
    static constexpr uint32_t kArchiveVersion = 2;
    static constexpr uint32_t kDefaultNameId = 21504;
    // String resources of the three surfaces (caps and flat rings, bevels, walls) and their material.
    static constexpr uint32_t kCapSurfaceNameId = 21224;
    static constexpr uint32_t kBevelSurfaceNameId = 21225;
    static constexpr uint32_t kWallSurfaceNameId = 21226;
    static constexpr uint32_t kMaterialNameId = 21222;

    CBezierObject();
    CBezierObject(const CBezierObject& other);
    CBezierObject& operator=(const CBezierObject& other);
    ~CBezierObject() override;

    static CBezierObject* ReadFromArchive(KTArchive& ar);

    void Serialize(KTArchive& ar) override;
    CAnimatedObject* Clone() const override;
    // The paths' animation is the object's: an evaluation that finds an animated path rebuilds the mesh
    // (without the triangulation message).
    void SetTime(double t) override;
    void ClearAnimation(bool withChildren) override;
    void CollectKeyFrameLists(CKeyFrameListArray& lists) override;
    double GetAnimationEndTime() const override;
    bool HasAnimation() const override;
    void ScaleKeyTimes(double factor) override;
    void ClearAnimateMode() override;
    void SetAnimateMode() override;
    // Releases every path; reserved value 0, fit scale 1, centre 0, user-object flag set.
    void ReleasePreview() override;
    // Frees the bounds tree, then builds.
    int Regenerate() override;
    uint32_t GetDefaultNameId() const override;
    int BuildGeometry() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    // Appends the path (recorded) and marks the outline modified.
    virtual void AddPath(KTPath* path);

    CExtrusionOutline* GetOutline() const { return m_outline; }
    double GetFitScale() const { return m_fitScale; }
    const CVector& GetOutlineCentre() const { return m_centre; }
    uint32_t GetReservedValue() const { return m_reserved; }

    // The centre of the outline's bounds and the factor that brings its larger side to at most 0.5.
    void FitOutline();
    // Move the outline into the fitted frame and back (the stored values where none is given).
    void ApplyOutlineFit(const CVector* centre = nullptr, const double* scale = nullptr);
    void RemoveOutlineFit(const CVector* centre = nullptr, const double* scale = nullptr);
    // Drops the paths that are not valid closed outlines; the has-content flag follows what is left.
    void PruneOutline();
    // The outline becomes a copy of the list (cloned paths and its modified flags), pruned.
    void SetOutline(const CExtrusionOutline& list);
    void PruneOutlineAndMarkDirty();

private:
    void MakeOutline();
    void MakeSurfaces();
    // The rebuild an animated path's evaluation makes.
    void RebuildFromAnimation();
    void ReleaseOutline();
    bool IsConverted() const { return GetRuntimeClassWord() == &CMeshObject::s_runtimeClass; }

    uint32_t m_reserved = 0;
    CExtrusionOutline* m_outline = nullptr;
    double m_fitScale = 1.0;
    CVector m_centre{0.0, 0.0, 0.0};
};
