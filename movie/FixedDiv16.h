#pragma once
// 16.16 fixed-point division shared by the movie model and the foundation's point code.

#include <cstdint>

// (a × 65536) / b in 64 bits, truncated toward zero; 0 when b is 0. The quotient is
// narrowed to 32 bits as the 16.16 value it stands for.
inline int32_t FixedDiv16(int32_t a, int32_t b) {
    if (b == 0)
        return 0;
    return int32_t((int64_t(a) * 65536) / b);
}
