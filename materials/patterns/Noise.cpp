/*
 * Computes lattice gradient noise, random cell points and table-driven waves, and builds the
 * tables they share. InitNoiseTables fills static arrays and then publishes pointers to them,
 * while FreeNoiseTables withdraws the pointers and deletes the one heap object. Both noise forms
 * reduce a point to a lattice cell, hash its eight corners to gradient records and blend the
 * corner terms; the cell functions seed a small generator from the same permutation. The
 * evaluation functions read the arrays directly, so InitNoiseTables must have run first: until
 * then the permutation is all zeros.
 */
#include "materials/patterns/Noise.h"

#include <cmath>
#include <utility>

#include "movie/RandomNumbers.h"
#include "render/CVectorArray.h"

namespace {

uint16_t g_hash[4096];
double g_sine[1000];
double g_waveFrequency[WaveCount];
CVector g_waveSource[WaveCount];
// Tells whether WaveSourceTable owns an array that FreeNoiseTables must delete.
bool g_built = false;

// The offset inside the cell (0..1) and the reduced lattice index of a single-precision coordinate
// already shifted by 10000.
inline void LatticeAxis(float s, int& cell, float& f) {
    if (!std::isfinite(s)) {
        cell = 0;
        f = 0.0f;
        return;
    }
    // Callers add 10000 first, so truncation acts as floor for coordinates from -10000 up: -0.25
    // becomes 9999.75, giving f 0.75 and cell 9999 & 4095 = 1807.
    const float whole = std::trunc(s);
    f = s - whole;
    cell = LatticeIndex(whole);
}

inline float SCurve(float f) {
    // The slope is 0 at both ends, so the blend has no crease where cells meet; 0.25 gives 0.0625
    // * 2.5 = 0.15625.
    return f * f * (3.0f - 2.0f * f);
}

struct Lattice {
    int ix, iy, iz;   // lower corner, 0..4095
    float fx, fy, fz; // offsets from the lower corner
    float sx, sy, sz; // blend weights
    int record[8];    // gradient record of each corner, order (x, y, z) bits 0, 1, 2
};

inline int Hash2(int a, int b) {
    // Masking a and b lets the corner index 4096 wrap to 0, and the XOR of two twelve-bit values
    // stays inside the table.
    return g_hash[g_hash[a & 0xFFF] ^ (b & 0xFFF)];
}

inline void SetUpLattice(float x, float y, float z, Lattice& l) {
    LatticeAxis(x + 10000.0f, l.ix, l.fx);
    LatticeAxis(y + 10000.0f, l.iy, l.fy);
    LatticeAxis(z + 10000.0f, l.iz, l.fz);
    l.sx = SCurve(l.fx);
    l.sy = SCurve(l.fy);
    l.sz = SCurve(l.fz);
    for (int c = 0; c < 8; ++c) {
        const int a = l.ix + (c & 1);
        const int b = l.iy + ((c >> 1) & 1);
        const int k = (l.iz + ((c >> 2) & 1)) & 0xFFF;
        // The record is limited to 0..255 because CornerSum reads up to three floats past offset
        // 8: 255 + 8 + 3 = 266 is the last gradient entry.
        l.record[c] = g_hash[Hash2(a, b) ^ k] & 0xFF;
    }
}

// The sum of the eight corner terms of the gradient records starting offset floats further.
inline float CornerSum(const Lattice& l, int offset) {
    float sum = 0.0f;
    for (int c = 0; c < 8; ++c) {
        const bool ux = (c & 1) != 0, uy = (c & 2) != 0, uz = (c & 4) != 0;
        const float dx = ux ? l.fx - 1.0f : l.fx;
        const float dy = uy ? l.fy - 1.0f : l.fy;
        const float dz = uz ? l.fz - 1.0f : l.fz;
        const float w = (ux ? l.sx : 1.0f - l.sx) * (uy ? l.sy : 1.0f - l.sy) * (uz ? l.sz : 1.0f - l.sz);
        const float* g = NoiseGradientTable + l.record[c] + offset;
        // g[0] gives a value at the corner and g[1] to g[3] a slope along the distance from it;
        // the eight weights add up to 1.
        const float term = w * (g[0] * 0.5f + g[1] * dx + g[2] * dy + g[3] * dz);
        sum += term;
    }
    return sum;
}

inline float NoiseCore(float x, float y, float z) {
    Lattice l;
    SetUpLattice(x, y, z, l);
    const float v = CornerSum(l, 0) + 0.5f;
    // Written as a negated test so that a not-a-number sum also becomes 0.
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

inline CSVector NoiseVectorCore(float x, float y, float z) {
    Lattice l;
    SetUpLattice(x, y, z, l);
    // Each component reads records four floats further for the same corners, so one lattice set-up
    // serves all three.
    return {CornerSum(l, 0), CornerSum(l, 4), CornerSum(l, 8)};
}

inline uint32_t StepSeed(uint32_t& seed) {
    // Unsigned arithmetic wraps modulo 2^32 and fifteen bits are kept: seed 1 becomes 1812445598,
    // whose upper bits give 27655, or 0.844 after CellRandomTriple divides by 32767.
    seed = seed * 1812433253u + 12345u;
    return (seed >> 16) & 0x7FFF;
}

} // namespace

const uint16_t* NoiseHashTable = nullptr;
const double* SineTable = nullptr;
const double* WaveFrequencyTable = nullptr;
CVectorArray* WaveSourceTable = nullptr;

// clang-format off
const float NoiseGradientTable[267] = {
    -1.0f, 0.604974f, -0.937102f, 0.414115f, 0.576226f, -0.0161593f, 0.432334f, 0.103685f,
    0.590539f, 0.0286412f, 0.46981f, -0.84622f, -0.287223f, -0.029747f, 0.026096f, 0.272196f,
    0.065977f, 0.844259f, 0.514347f, 0.685426f, 0.097781f, -0.814153f, -0.435328f, -0.502715f,
    0.102993f, -0.78161f, 0.057454f, 0.610921f, -0.176555f, -0.03695f, 0.990545f, -0.103209f,
    0.51245f, -0.873154f, -0.880855f, 0.943252f, -0.616323f, 0.417725f, -0.219797f, -0.710606f,
    0.833332f, -0.272957f, -0.821701f, -0.156267f, 0.111281f, -0.527833f, -0.555423f, -0.525347f,
    -0.374792f, -0.129143f, -0.012578f, 0.314516f, 0.365477f, 0.947499f, -0.696275f, -0.302887f,
    -0.4577f, -0.88407f, -0.473711f, -0.019172f, -0.403862f, 0.990281f, -0.933753f, -0.176505f,
    0.733769f, 0.616412f, 0.194375f, 0.035403f, -0.443903f, -0.119433f, -0.283823f, -0.385182f,
    0.236992f, -0.088588f, -0.91959f, 0.27377f, -0.422439f, 0.34732f, 0.696744f, -0.110903f,
    -0.277077f, 0.063725f, 0.967304f, -0.20775f, -0.987313f, 0.974804f, 0.301706f, 0.339887f,
    -0.567335f, 0.41003f, 0.765814f, -0.506364f, 0.141779f, -0.222764f, 0.610497f, 0.647653f,
    0.392863f, -0.802056f, -0.832828f, 0.767523f, 0.703351f, -0.310934f, -0.497524f, -0.688049f,
    -0.229f, 0.527989f, 0.757985f, 0.451068f, -0.039819f, -0.307555f, -0.289867f, -0.976895f,
    0.04883f, 0.322685f, 0.399018f, -0.948478f, -0.915842f, 0.729402f, -0.087722f, -0.042484f,
    -0.215462f, -0.098694f, 0.334824f, -0.311955f, 0.690459f, -0.874102f, 0.58398f, -0.485557f,
    0.028653f, -0.340767f, -0.852152f, 0.932586f, 0.303198f, 0.13065f, -0.652628f, -0.764976f,
    0.241882f, 0.681376f, 0.635814f, -0.283907f, -0.389912f, 0.720883f, -0.228863f, 0.012748f,
    0.991896f, -0.110987f, 0.689084f, 0.497387f, -0.613662f, 0.049781f, 0.582452f, -0.945496f,
    0.098696f, 0.039726f, 0.164766f, -0.658105f, -0.835458f, -0.328939f, -0.101357f, -0.525146f,
    0.936638f, 0.325439f, -0.420558f, -0.257892f, -0.795227f, 0.055864f, -0.65738f, 0.003436f,
    0.373867f, -0.363957f, 0.913641f, 0.307949f, -0.079994f, -0.554397f, -0.920385f, 0.81021f,
    0.176097f, -0.208663f, -0.236739f, 0.364658f, 0.276116f, -0.688553f, -0.915485f, -0.102638f,
    -0.801132f, -0.418366f, -0.201067f, -0.554889f, 0.460317f, -0.096875f, 0.963607f, -0.293163f,
    -0.243444f, 0.856981f, -0.258421f, 0.92914f, 0.182715f, 0.427177f, 0.23481f, 0.173418f,
    0.55941f, 0.090416f, -0.137701f, 0.278996f, -0.440644f, 0.150126f, 0.800163f, 0.562802f,
    0.278009f, 0.429746f, 0.865788f, 0.054061f, -0.877567f, -0.697814f, -0.612685f, -0.773092f,
    0.512363f, -0.066803f, 0.8779f, 0.698498f, 0.687504f, 0.325283f, 0.430741f, -0.704553f,
    0.585382f, -0.52078f, 0.332821f, -0.093101f, 0.945699f, 0.291976f, 0.737709f, -0.373811f,
    -0.532869f, -0.584375f, 0.641319f, 0.25011f, -0.601889f, -0.319459f, 0.554345f, 0.6328f,
    0.693893f, 0.565034f, 0.646914f, -0.448383f, 0.802206f, 0.531883f, -0.552405f, 0.611527f,
    -0.446568f, 0.650298f, -0.285201f, -0.393266f, -0.937448f, 0.524625f, -0.885387f, 0.504244f,
    0.658806f, -0.250175f, 0.784249f, 0.379653f, -0.958466f, 0.89691f, -0.733149f, -0.792711f,
    -0.337104f, 0.415207f, 0.566186f,
};
// clang-format on

int LatticeIndex(double v) {
    if (!std::isfinite(v))
        return 0;
    // Reducing before the conversion keeps huge values inside int; the mask then lifts negative
    // remainders, so -1.5 truncates to -1 and gives 4095.
    const double reduced = std::fmod(std::trunc(v), 4096.0); // exact, -4095..4095
    return int(reduced) & 0xFFF;
}

void CellRandomTriple(uint32_t seed, float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = float(double(StepSeed(seed)) / 32767.0);
}

void InitNoiseTables() {
    FreeNoiseTables();
    CVectorArray* sources = new CVectorArray;
    sources->SetSize(WaveCount);
    // The fixed seed resets the shared generator, and the draws below must keep their number and
    // order or the permutation, and with it the noise, changes.
    SetRandomSeed(0);
    for (int i = 0; i < 4096; ++i)
        g_hash[i] = uint16_t(i);
    for (int i = 4095; i >= 0; --i) {
        const int j = RandomNext() % 4096;
        std::swap(g_hash[i], g_hash[j]);
    }
    for (int i = 0; i < 1000; ++i)
        g_sine[i] = std::sin(i / 1000.0 * 6.283185307179586);
    NoiseHashTable = g_hash;
    SineTable = g_sine;
    for (int w = 0; w < WaveCount; ++w) {
        // Needs the finished permutation. At a whole-number point the offsets are 0, only the
        // lower corner has weight, and each component is half of one gradient entry before
        // Normalize.
        CVector source = NoiseVector(CVector(w, 0, 0));
        source.Normalize();
        g_waveSource[w] = source;
        sources->SetAt(w, source);
        // The added 0.01 keeps the frequency away from 0, since the wave pattern divides by it.
        g_waveFrequency[w] = double(RandomUnit() + 0.01L);
    }
    WaveFrequencyTable = g_waveFrequency;
    WaveSourceTable = sources;
    g_built = true;
}

void FreeNoiseTables() {
    if (!g_built)
        return;
    NoiseHashTable = nullptr;
    SineTable = nullptr;
    WaveFrequencyTable = nullptr;
    // Only this array is on the heap; the other tables are static and keep their contents.
    delete WaveSourceTable;
    WaveSourceTable = nullptr;
    g_built = false;
}

bool NoiseTablesBuilt() {
    return g_built;
}

const CVector& GetWaveSource(int w) {
    return g_waveSource[w];
}

double Noise(const CVector& p) {
    return NoiseCore(float(p.x), float(p.y), float(p.z));
}

float NoiseF(const CSVector& p) {
    return NoiseCore(p.x, p.y, p.z);
}

CVector NoiseVector(const CVector& p) {
    const CSVector v = NoiseVectorCore(float(p.x), float(p.y), float(p.z));
    return {v.x, v.y, v.z};
}

CSVector NoiseVectorF(const CSVector& p) {
    return NoiseVectorCore(p.x, p.y, p.z);
}

int Hash3(int i, int j, int k) {
    return g_hash[g_hash[g_hash[i & 0xFFF] ^ (j & 0xFFF)] ^ (k & 0xFFF)];
}

int CellPoint(const CVector& p, CVector& out) {
    // The small shift puts a whole coordinate into the cell below: 3.0 gives cell 2.
    const double cx = std::floor(p.x - 1e-10), cy = std::floor(p.y - 1e-10), cz = std::floor(p.z - 1e-10);
    const int h = Hash3(LatticeIndex(cx), LatticeIndex(cy), LatticeIndex(cz));
    float u[3];
    CellRandomTriple(uint32_t(h), u);
    // The unreduced cell corner is added, so the point stays near p although hashes repeat every
    // 4096 cells.
    out.Set(cx + u[0], cy + u[1], cz + u[2]);
    return h;
}

int CellPointF(const CSVector& p, CSVector& out) {
    const float e = 1e-10f;
    const float cx = float(std::floor(p.x - e)), cy = float(std::floor(p.y - e)),
                cz = float(std::floor(p.z - e));
    const int h = Hash3(LatticeIndex(cx), LatticeIndex(cy), LatticeIndex(cz));
    float u[3];
    CellRandomTriple(uint32_t(h), u);
    out.Set(cx + u[0], cy + u[1], cz + u[2]);
    return h;
}

double SineCycle(double x) {
    double f;
    double sign = 1.0;
    if (x >= 0.0) {
        f = x - std::floor(x);
    } else if (x < 0.0) {
        // The table is read for |x| and the sign restored, as sine is odd: -0.25 reads entry 250
        // and gives -1.
        f = -x - std::floor(-x);
        sign = -1.0;
    } else {
        return g_sine[0]; // not a number
    }
    int index = int(f * 1000.0); // f in 0..1 (0 for huge x): the index is 0..999
    if (index > 999)
        index = 999;
    return sign * g_sine[index];
}

double TriangleWave(double x) {
    // Below 0 this also measures from a lower whole number: -0.25 gives 0.75, folded to 0.25,
    // result 0.5; -1 gives 1, folded to 0.
    double f = x >= 0.0 ? x - std::floor(x) : std::floor(std::fabs(x)) + x + 1.0;
    if (f >= 0.5)
        f = 1.0 - f;
    return 2.0 * f;
}
