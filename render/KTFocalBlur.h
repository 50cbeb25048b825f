#pragma once
// KTFocalBlur: the sampling settings of one ray-traced render — focal blur from points of a hexagonal
// lens grid taken in passes until the colour's variance falls below thresholds drawn from the
// chi-square distribution, and the jitter of anti-aliasing supersamples. Set up once by the caller and
// read by every tracer of the render.

#include <cstdint>

class KTTraceRay;

class KTFocalBlur {
public:
    static constexpr uint32_t kFocalBlur = 0x1;
    static constexpr uint32_t kJitter = 0x4;
    static constexpr int kMaxSamples = 37;

    KTFocalBlur() { Reset(); }
    // The scalar settings only; a copy is set up again before it blurs.
    KTFocalBlur(const KTFocalBlur& other) { *this = other; }
    KTFocalBlur& operator=(const KTFocalBlur& other);

    // Everything 0 (focal blur and jitter off); the thresholds stay.
    void Reset();
    // Thresholds and lens grid for the sample count; off for aperture 0 or no samples.
    void Setup(int samples, float aperture, float variance, float confidence);

    bool IsFocalBlurOn() const { return (flags & kFocalBlur) != 0; }
    void FocalBlurOn() { flags |= kFocalBlur; }
    void FocalBlurOff() { flags &= ~kFocalBlur; }
    bool IsJitterOn() const { return (flags & kJitter) != 0; }
    void GetJitter(int row, int column, float& jy, float& jx) const;
    // The camera ray from lens grid point index through the point at the focal distance along its
    // direction.
    void MakeLensRay(KTTraceRay& ray, int index) const;

    // Pass sizes, ending with 0; null: passes of 4.
    const int32_t* GetPassSizes() const { return passSizes; }
    int GetSampleCount() const { return sampleCount; }
    float GetThreshold(int i) const { return i >= 0 && i < kMaxSamples ? thresholds[i] : 0.0f; }

    uint32_t flags = 0;
    float aperture = 0.0f;
    float confidence = 0.0f;
    float focalDistance = 0.0f;
    float gridScale = 0.0f;
    const int32_t* passSizes = nullptr;
    float grid[kMaxSamples][2] = {};
    float thresholds[kMaxSamples] = {};
    int32_t sampleCount = 0;
    float variance = 0.0f;
    float jitterAmount = 0.0f;
};

// -0.5 .. 0.496, from the noise permutation.
float JitterValue(int a, int b);
// The inverse of the complemented chi-square distribution with k degrees of freedom: the x whose upper
// tail probability is y. 0 for y outside 0..1 or k < 1.
double ChiSquareInverse(int k, double y);

// The lens grid of a sample count (7, 19, 37; anything else the four-point grid): points, pass sizes
// (null for passes of 4) and the grid scale. Shared with the camera's own sampling.
struct KTLensGrid {
    int count;
    float scale;
    const int32_t* passes;
    const float (*points)[2];
};
const KTLensGrid& GetLensGrid(int samples);
