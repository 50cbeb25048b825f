#pragma once
// The noise service shared by the patterns, the modulators and the finish: process-wide tables built
// once by InitNoiseTables, a lattice gradient noise in a scalar and a vector form, a random point per
// unit cell and two wave shapers.
//
// Threads: the tables are written only by InitNoiseTables and FreeNoiseTables, before the first and
// after the last evaluation; every evaluation function only reads them and its arguments, so render
// threads may call them at once. Nothing here allocates.

#include <cstdint>

#include "foundation/CVector.h"

class CVectorArray;

inline constexpr int WaveCount = 10;

// A permutation of 0..4095; null outside InitNoiseTables .. FreeNoiseTables.
extern const uint16_t* NoiseHashTable;
// 267 constants in -1..1; a gradient record is four consecutive entries from any index 0..255.
extern const float NoiseGradientTable[267];
// 1000 entries, sin(2 pi i / 1000); null while the tables are not built.
extern const double* SineTable;
// The WaveCount centres of the wave and ripple patterns (unit vectors); null while the tables are not
// built.
extern CVectorArray* WaveSourceTable;
// WaveCount frequencies in 0.01..1.01 of the wave pattern; null while the tables are not built.
extern const double* WaveFrequencyTable;

void InitNoiseTables();
// Releases the tables when they were built; nothing otherwise.
void FreeNoiseTables();
bool NoiseTablesBuilt();

// WaveSourceTable's points (w in 0..WaveCount-1), read without a table look-up.
const CVector& GetWaveSource(int w);

// Lattice gradient noise in 0..1; the double form computes in single precision and widens the result.
double Noise(const CVector& p);
float NoiseF(const CSVector& p);
// The vector form: three components roughly in -1..1, neither offset nor clamped.
CVector NoiseVector(const CVector& p);
CSVector NoiseVectorF(const CSVector& p);

// A random point in the unit cell holding p (the same for every point of the cell); answers the cell's
// hash. Uses a generator of its own: the shared one is not touched.
int CellPoint(const CVector& p, CVector& out);
int CellPointF(const CSVector& p, CSVector& out);

// sin(2 pi x) through SineTable.
double SineCycle(double x);
// 0 at whole numbers, 1 at halves, linear between.
double TriangleWave(double x);

int Hash3(int i, int j, int k);

// A lattice or cell coordinate as the tables index it: v truncated toward zero, reduced modulo 4096
// into 0..4095, the same as the low twelve bits of the 32-bit truncation wherever that is defined.
// Not-a-number and infinite values go to cell 0.
int LatticeIndex(double v);

// Three numbers u1, u2, u3 in 0..1 (each rounded to single precision) drawn from a generator seeded
// with seed and stepped like RandomNext.
void CellRandomTriple(uint32_t seed, float out[3]);
