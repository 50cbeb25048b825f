/*
 * Compares MD5 digests with known values and checks the streaming interface. A digest takes one
 * Init, any number of Updates and one Final, which writes 16 bytes and wipes the context.
 * Splitting the input differently must not change the result, since the context carries a partly
 * filled block from one Update to the next.
 */
#include "foundation/KTMD5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

std::string Hex(const uint8_t digest[16]) {
    std::string out;
    // Two hex digits plus the terminator that snprintf writes.
    char two[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        out += two;
    }
    return out;
}

// The piece size must be above zero or the loop would not advance. Empty text skips Update
// altogether, so Final works on a freshly initialized context.
std::string DigestInPieces(const std::string& text, size_t piece) {
    KTMD5Context context;
    KTMD5Init(&context);
    for (size_t at = 0; at < text.size(); at += piece)
        KTMD5Update(&context, text.data() + at, std::min(piece, text.size() - at));
    uint8_t digest[16];
    KTMD5Final(digest, &context);
    return Hex(digest);
}

} // namespace

// The test suite of RFC 1321, fed whole and in pieces that straddle the 64-byte blocks.
TEST(KTMD5Test, MatchesTheRfcTestSuiteHoweverTheInputIsSplit) {
    struct Case {
        const char* input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        // 1000 exceeds every input and gives a single Update, 64 ends exactly on a block, and 63
        // stops one byte short, so the next piece crosses the boundary.
        for (size_t piece : {size_t(1000), size_t(1), size_t(7), size_t(63), size_t(64)})
            EXPECT_EQ(DigestInPieces(c.input, piece), c.digest)
                << '"' << c.input << "\" in pieces of " << piece;
    }
}

// Lengths around the padding boundary (55, 56, 64 bytes) need one or two final blocks.
TEST(KTMD5Test, PaddingBoundaries) {
    // Padding adds one marker byte and an eight-byte length: 55 + 9 = 64 fills one block, 56 + 9 =
    // 65 spills into a second, and 64 bytes of data leave a block of padding alone.
    EXPECT_EQ(DigestInPieces(std::string(55, 'a'), 100), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(DigestInPieces(std::string(56, 'a'), 100), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(DigestInPieces(std::string(64, 'a'), 100), "014842d480b571495a4a0363793f7367");
}

TEST(KTMD5Test, FinishZeroesTheContext) {
    KTMD5Context context;
    KTMD5Init(&context);
    KTMD5Update(&context, "abc", 3);
    uint8_t digest[16];
    KTMD5Final(digest, &context);
    // Reading the context as raw bytes covers all of it, whatever its fields are. A wiped context
    // needs Init before it is used again.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&context);
    for (size_t i = 0; i < sizeof context; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}
