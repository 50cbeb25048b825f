#pragma once
// CImage: a texture — a memory bitmap with the settings that map a point of texture space onto it
// (planar, planar shifted by z, spherical, cylindrical, toroidal), wrap or clamp the pixel coordinates,
// and read a colour from it (nearest pixel, bilinear, inverse distance). Every lookup exists for points of
// doubles (CVector) and of floats (CSVector) with the same formulas.
//
// The ray argument of the lookups is the scene ray record that reached the point (a CRay for the double
// lookups, a KTTraceRay for the float ones, or null); a ray that carries the texture coordinates of its
// hit hands them over through the readers, which read those two records unless replaced.
//
// Threads: the lookups only read, so render threads may share an image.

#include <cstdint>

#include "foundation/CVector.h"
#include "foundation/KTObject.h"
#include "movie/CColor.h"
#include "movie/KTMemoryDIB.h"

class CImage : public KTObject {
    KT_DECLARE_SERIAL(CImage)
public:
    enum Filter : int32_t { filterNearest = 0, filterBilinear = 2, filterInverseDistance = 4 };
    enum Mapping : int32_t {
        mappingPlanar = 0,
        mappingPlanarShifted = 1,
        mappingSpherical = 2,
        mappingCylindrical = 3,
        mappingToroidal = 4
    };

    // Texture coordinates (0..1 across the image) a ray record carries; false when it carries none.
    using RayCoordinates = bool (*)(const void* ray, double& s, double& t);
    // Replaces the readers of the double (CRay) and the float (KTTraceRay) ray records; null: rays carry
    // none.
    static void SetRayCoordinateReaders(RayCoordinates doubleRays, RayCoordinates floatRays);

    CImage();
    CImage(const CImage& other);
    CImage& operator=(const CImage& other);
    ~CImage() override;

    void Serialize(KTArchive& ar) override;
    // An object reference that must be a CImage (or null).
    static CImage* ReadFromArchive(KTArchive& ar);

    // Pixel coordinates of a texture-space point by the mapping; always 1.
    int MapPoint(const CVector& point, double uv[2]) const;
    int MapPoint(const CSVector& point, float uv[2]) const;
    // The ray's own coordinates when it has them, else MapPoint; then the half-pixel offset, rows counted
    // from the top, and wrapping. Always 1.
    int GetImagePosition(const void* ray, const CVector& point, double uv[2]) const;
    int GetImagePosition(const void* ray, const CSVector& point, float uv[2]) const;
    // MapPoint with the offset and wrapping, as fractions of the image (no flip): OpenGL coordinates.
    int GetImageUV(const CVector& point, double uv[2]) const;
    int GetImageUV(const CSVector& point, float uv[2]) const;

    void Wrap(double* uv) const;
    void Wrap(float* uv) const;
    // Into 0 .. side with tiling, into 0 .. side - 1 without; 0 for a zero side or a value that is not
    // a number.
    double WrapX(double x) const;
    double WrapY(double y) const;
    float WrapX(float x) const;
    float WrapY(float y) const;

    // The nearest pixel's colour (coordinates wrapped first).
    CColor GetPixelColor(const double uv[2]) const;
    CColor GetPixelColor(const float uv[2]) const;
    // By the filter.
    CColor GetColor(const double uv[2]) const;
    CColor GetColor(const float uv[2]) const;
    // GetImagePosition and GetColor; 1.
    int ColorAt(const void* ray, const CVector& point, CColor& out) const;
    int ColorAt(const void* ray, const CSVector& point, CColor& out) const;
    // Tilts a unit normal by the brightness slope of the image around the point.
    void BumpAt(const void* ray, const CVector& point, double depth, CVector& normal) const;
    void BumpAt(const void* ray, const CSVector& point, float depth, CSVector& normal) const;

    KTMemoryDIB bitmap;
    CVector mappingSize{1.0, 1.0, 0.0}; // x: the major radius of the toroidal mapping
    int32_t filter = filterBilinear;
    int32_t mapping = mappingSpherical;
    int32_t tileX = 1;
    int32_t tileY = 1;

private:
    template <class V> friend struct ImageLookup;
};

KTObject* CreateImage();
