#pragma once
// MD5 message digest (RFC 1321): initialise a context, feed it data, finish it into 16 bytes.

#include <cstddef>
#include <cstdint>

struct KTMD5Context {
    uint32_t state[4];  // A, B, C, D
    uint32_t count[2];  // bits fed so far, low word first
    uint8_t buffer[64]; // input not yet transformed
};

void KTMD5Init(KTMD5Context* context);
void KTMD5Update(KTMD5Context* context, const void* data, size_t length);
// Pads, appends the bit count, writes the digest and zeroes the context.
void KTMD5Final(uint8_t digest[16], KTMD5Context* context);
