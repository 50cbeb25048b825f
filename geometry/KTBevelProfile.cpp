/*
 * Sets z levels mirrored about zero: depth 10 with bevel 1 puts zB3 at -4 and zF3 at 4.
 */
#include "geometry/KTBevelProfile.h"

void KTBevelProfile::ComputeLevels() {
    const float h = depth * 0.5f;
    const float b = bevelWidth;
    zB0 = -h;
    zB1 = -h + kVersin45 * b;
    zB2 = -h + kSin45 * b;
    zB3 = -h + b;
    zF0 = h;
    zF1 = h - kVersin45 * b;
    zF2 = h - kSin45 * b;
    zF3 = h - b;
}
