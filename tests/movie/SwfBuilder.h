/*
 * Values are appended to one growing byte vector through a cursor that remembers how far its last
 * byte is filled. Bit writers continue inside that byte, whereas byte writers first move to a
 * fresh one, so records of both kinds can be mixed in one chain of calls. Finished byte vectors
 * then nest: a body is wrapped by Tag, several tags are concatenated by Join, and File puts the
 * header in front of the result.
 */
#pragma once
// Lays out SWF and KLVT bytes for the reader tests: bit-packed values most significant bit first, tags
// with short and long headers, the file header with its length, and zlib bodies for "CWS".

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace movietest {

class SwfBits {
public:
    std::vector<uint8_t> bytes;

    // A new byte starts as zero and only set bits are written, so unused low bits remain zero
    // padding. On an empty buffer Bits(5, 3) gives 0xA0.
    void Bits(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            if (m_used == 0)
                bytes.push_back(0);
            if ((value >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> m_used);
            m_used = (m_used + 1) % 8;
        }
    }
    // Keeps the low n bits of the two's complement value: -2 in 5 bits becomes 30 (11110). Width
    // 32 has its own mask because shifting a 32-bit value by 32 is undefined.
    void Signed(int32_t value, int n) { Bits(uint32_t(value) & (n == 32 ? 0xFFFFFFFFu : (1u << n) - 1), n); }
    void Align() { m_used = 0; }
    SwfBits& U8(uint32_t v) {
        Align();
        bytes.push_back(uint8_t(v));
        return *this;
    }
    SwfBits& U16(uint32_t v) { return U8(v & 0xFF).U8(v >> 8 & 0xFF); }
    SwfBits& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    SwfBits& Raw(const std::vector<uint8_t>& b) {
        Align();
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    SwfBits& Text(const std::string& s) {
        for (char c : s)
            U8(uint8_t(c));
        return U8(0);
    }
    SwfBits& Rgb(uint32_t rgba, bool alpha) {
        U8(rgba >> 24).U8(rgba >> 16 & 0xFF).U8(rgba >> 8 & 0xFF);
        if (alpha)
            U8(rgba & 0xFF);
        return *this;
    }
    // Field widths of 16 bits hold every value the tests use.
    SwfBits& Rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        Align();
        Bits(16, 5);
        Signed(x0, 16), Signed(x1, 16), Signed(y0, 16), Signed(y1, 16);
        Align();
        return *this;
    }
    // a, d scale; b, c skew; tx, ty twips.
    SwfBits& Matrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx, int32_t ty) {
        // Unit scale and zero skew are left out, each leaving just a 0 flag bit. Scale and skew
        // must fit 31 signed bits, the translation 17 (-65536 to 65535).
        Align();
        const bool scale = a != 0x10000 || d != 0x10000;
        Bits(scale, 1);
        if (scale)
            Bits(31, 5), Signed(a, 31), Signed(d, 31);
        const bool rotate = b != 0 || c != 0;
        Bits(rotate, 1);
        if (rotate)
            Bits(31, 5), Signed(b, 31), Signed(c, 31);
        Bits(17, 5), Signed(tx, 17), Signed(ty, 17);
        Align();
        return *this;
    }
    SwfBits& Identity() { return Matrix(0x10000, 0, 0, 0x10000, 0, 0); }

private:
    int m_used = 0;
};

inline std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<uint8_t> Tag(int code, const std::vector<uint8_t>& body, bool longHeader = false) {
    SwfBits t;
    // A low six-bit value of 63 announces the 32-bit length, so a body of exactly 63 bytes already
    // needs the long form. Code 9 with 3 bytes gives 0x0243, stored as 43 02.
    if (longHeader || body.size() >= 63) {
        t.U16(uint32_t(code) << 6 | 63).U32(uint32_t(body.size()));
    } else {
        t.U16(uint32_t(code) << 6 | uint32_t(body.size()));
    }
    return t.Raw(body).bytes;
}

// A whole file: signature, version, length, frame rectangle, rate 8.8, count, then the tags.
inline std::vector<uint8_t> File(const char* signature, const std::vector<uint8_t>& tags, int frames,
                                 uint16_t rate = 0x0C00, int32_t width = 800, int32_t height = 800) {
    SwfBits body;
    body.Rect(0, 0, width, height).U16(rate).U16(uint32_t(frames)).Raw(tags);
    std::vector<uint8_t> out = {uint8_t(signature[0]), uint8_t(signature[1]), uint8_t(signature[2]), 10};
    // Counts the 8 header bytes plus the body before compression, also when the body is packed
    // below.
    const uint32_t length = uint32_t(body.bytes.size() + 8);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(length >> (8 * i)));
    if (signature[0] == 'C') {
        // Starts as the capacity for the worst case; compress replaces it with the packed size, to
        // which the buffer is then cut.
        uLongf size = compressBound(uLong(body.bytes.size()));
        std::vector<uint8_t> packed(size);
        compress(packed.data(), &size, body.bytes.data(), uLong(body.bytes.size()));
        packed.resize(size);
        out.insert(out.end(), packed.begin(), packed.end());
    } else {
        out.insert(out.end(), body.bytes.begin(), body.bytes.end());
    }
    return out;
}

} // namespace movietest
