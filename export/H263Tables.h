#pragma once
// The variable-length code tables of the H.263 macroblock and block layers (ITU-T H.263 tables for
// MCBPC, CBPY, MVD and TCOEF) and the zigzag scan, as code words with their lengths.

#include <cstdint>

struct H263Code {
    uint32_t code = 0;
    int bits = 0; // 0: no code word
};

namespace H263 {

// Intra pictures: index = CBPC (0..3) for type 3, 4 + CBPC for type 4.
const H263Code& IntraMCBPC(int type, int cbpc);
// Inter pictures: types 0..4, CBPC 0..3.
const H263Code& InterMCBPC(int type, int cbpc);
// CBPY of the luma pattern (Y1 the high bit) in the intra sense.
const H263Code& CBPY(int pattern);
// MVD magnitude 0..32 in half pixels (the sign bit follows for non-zero values).
const H263Code& MVDMagnitude(int magnitude);
// TCOEF code word (without the sign bit) for the event, bits 0 when the table has none.
const H263Code& TCOEF(int last, int run, int level);
// The escape code word of TCOEF (0000011).
constexpr H263Code kEscape{0x03, 7};
// Scan position -> natural position (row * 8 + column).
extern const uint8_t kZigzag[64];

} // namespace H263
