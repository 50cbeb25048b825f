#pragma once
// The program's pseudo-random generator and two rounding helpers. The generator is a 32-bit linear
// congruential one; every thread keeps its own state, starting at seed 1, so that a sequence started by
// SetRandomSeed is reproduced exactly by the thread that seeded it.

#include <cstdint>

void SetRandomSeed(uint32_t seed);
// 0..32767: seed := seed × 1812433253 + 12345; bits 16..30 of the new seed.
int RandomNext();
// RandomNext() / 32767: 0.0 ..= 1.0.
long double RandomUnit();
float RandomUnitFloat();

// floor(x) for x >= 0; -floor(-x) - 1 below 0, so a negative whole number goes one lower (-2.0 -> -3).
int FloorDown(double x);
// floor(x + 0.5).
int RoundHalfUp(double x);
