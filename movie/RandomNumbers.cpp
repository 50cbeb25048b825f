/*
 * Steps a per-thread seed and derives whole and fractional samples from it, beside two stateless
 * helpers that round doubles to int.
 */
#include "movie/RandomNumbers.h"

#include <cmath>

namespace {
thread_local uint32_t g_seed = 1;
}

void SetRandomSeed(uint32_t seed) {
    g_seed = seed;
}

int RandomNext() {
    // Unsigned overflow wraps, which gives the reduction modulo 2^32.
    g_seed = g_seed * 1812433253u + 12345u;
    return int((g_seed >> 16) & 0x7FFF);
}

long double RandomUnit() {
    return (long double)RandomNext() * (1.0L / 32767.0L);
}

float RandomUnitFloat() {
    return float(RandomUnit());
}

int FloorDown(double x) {
    if (x >= 0.0)
        return int(std::floor(x));
    return -int(std::floor(-x)) - 1;
}

int RoundHalfUp(double x) {
    return int(std::floor(x + 0.5));
}
