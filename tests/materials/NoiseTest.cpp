#include "materials/patterns/Noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "movie/RandomNumbers.h"
#include "render/CVectorArray.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The gradient record of the lattice point (i, j, k), from the hash chain as the lattice set-up
// describes it: the coordinate shifted by 10000, each stage masked to twelve bits, the last to eight.
int RecordAt(int i, int j, int k) {
    const uint16_t* h = NoiseHashTable;
    return h[h[h[(i + 10000) & 0xFFF] ^ ((j + 10000) & 0xFFF)] ^ ((k + 10000) & 0xFFF)] & 0xFF;
}

std::vector<CVector> AwkwardPoints() {
    return {{0, 0, 0},        {0.5, 0.25, 0.75}, {-3.3, 7.1, -0.01},     {1e17, -1e17, 1e17},
            {kNaN, 0, 0},     {kInf, -kInf, 2},  {-9999.5, 0, 0},        {-10000.0, 0, 0},
            {-25000.7, 1, 1}, {1e30, 1e-30, 5},  {123.456, -78.9, 0.001}};
}

} // namespace

TEST(NoiseTables, HashIsAPermutationAndTablesRebuildIdentically) {
    ASSERT_TRUE(NoiseTablesBuilt());
    std::set<int> seen(NoiseHashTable, NoiseHashTable + 4096);
    EXPECT_EQ(seen.size(), 4096u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 4095);

    std::vector<uint16_t> hash(NoiseHashTable, NoiseHashTable + 4096);
    std::vector<CVector> sources(WaveSourceTable->GetData(), WaveSourceTable->GetData() + WaveCount);
    std::vector<double> frequencies(WaveFrequencyTable, WaveFrequencyTable + WaveCount);
    const int after = RandomNext();
    SetRandomSeed(12345);
    InitNoiseTables();
    EXPECT_EQ(std::vector<uint16_t>(NoiseHashTable, NoiseHashTable + 4096), hash);
    EXPECT_EQ(std::vector<double>(WaveFrequencyTable, WaveFrequencyTable + WaveCount), frequencies);
    ASSERT_EQ(WaveSourceTable->GetSize(), WaveCount);
    for (int w = 0; w < WaveCount; ++w) {
        EXPECT_EQ((*WaveSourceTable)[w], sources[size_t(w)]) << w;
        EXPECT_NEAR((*WaveSourceTable)[w].Length(), 1.0, 1e-12) << w;
        EXPECT_EQ(GetWaveSource(w), (*WaveSourceTable)[w]);
        EXPECT_GE(WaveFrequencyTable[w], 0.01);
        EXPECT_LE(WaveFrequencyTable[w], 1.01);
    }
    // The shared generator continues from seed 0 through 4096 + 10 draws.
    EXPECT_EQ(RandomNext(), after);

    EXPECT_EQ(SineTable[0], 0.0);
    EXPECT_EQ(SineTable[250], 1.0);
    EXPECT_DOUBLE_EQ(SineTable[125], std::sin(0.25 * M_PI));
    EXPECT_FLOAT_EQ(NoiseGradientTable[0], -1.0f);
    EXPECT_FLOAT_EQ(NoiseGradientTable[11], -0.84622f);
    EXPECT_FLOAT_EQ(NoiseGradientTable[266], 0.566186f);
    for (float g : NoiseGradientTable) {
        EXPECT_GE(g, -1.0f);
        EXPECT_LE(g, 1.0f);
    }
}

TEST(NoiseTables, FreeingTwiceOrBeforeBuildingDoesNothing) {
    FreeNoiseTables();
    EXPECT_FALSE(NoiseTablesBuilt());
    EXPECT_EQ(NoiseHashTable, nullptr);
    EXPECT_EQ(WaveSourceTable, nullptr);
    FreeNoiseTables();
    InitNoiseTables();
    EXPECT_TRUE(NoiseTablesBuilt());
    EXPECT_NE(WaveSourceTable, nullptr);
}

TEST(Noise, LatticePointsGiveTheirGradientRecord) {
    // At a lattice point every offset is 0 and only the lower corner weighs: the value is half the
    // record's first float plus 0.5, and the vector form gives half the first float of the records
    // 0, 4 and 8 floats further.
    for (int i = -3; i <= 3; ++i) {
        for (int j = -2; j <= 2; ++j) {
            for (int k : {-7, 0, 5, 4095}) {
                const int r = RecordAt(i, j, k);
                const CVector p(i, j, k);
                EXPECT_EQ(Noise(p), double(0.5f * NoiseGradientTable[r] + 0.5f)) << i << j << k;
                const CVector v = NoiseVector(p);
                EXPECT_EQ(v.x, double(0.5f * NoiseGradientTable[r]));
                EXPECT_EQ(v.y, double(0.5f * NoiseGradientTable[r + 4]));
                EXPECT_EQ(v.z, double(0.5f * NoiseGradientTable[r + 8]));
            }
        }
    }
}

TEST(Noise, StaysInRangeIsContinuousAndMatchesTheFloatForm) {
    uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    for (int n = 0; n < 2000; ++n) {
        const CVector p((next() - 0.5) * 200, (next() - 0.5) * 200, (next() - 0.5) * 200);
        const double v = Noise(p);
        ASSERT_GE(v, 0.0);
        ASSERT_LE(v, 1.0);
        const CSVector f(float(p.x), float(p.y), float(p.z));
        ASSERT_EQ(v, double(NoiseF(f)));
        const CVector nv = NoiseVector(p);
        const CSVector nf = NoiseVectorF(f);
        ASSERT_EQ(nv.x, double(nf.x));
        ASSERT_EQ(nv.z, double(nf.z));
    }
    for (const CVector& p : AwkwardPoints()) {
        const double v = Noise(p);
        EXPECT_TRUE(v >= 0.0 && v <= 1.0) << p.x << " " << p.y << " " << p.z;
    }
    // Across a cell boundary the value and the vector change only a little.
    for (double x : {0.0, 1.0, 17.0, -4.0}) {
        const CVector below(x - 1e-4, 0.3, 0.6), above(x + 1e-4, 0.3, 0.6);
        EXPECT_NEAR(Noise(below), Noise(above), 2e-3) << x;
        EXPECT_NEAR(NoiseVector(below).y, NoiseVector(above).y, 2e-3) << x;
    }
}

TEST(Noise, HugeAndNotANumberCoordinatesUseDefinedCells) {
    // 2288 + 10000 = 3 x 4096: the cell a not-a-number coordinate goes to, with offset 0.
    EXPECT_EQ(Noise({kNaN, kNaN, kNaN}), Noise({2288, 2288, 2288}));
    EXPECT_EQ(Noise({kNaN, 1.0, 2.0}), Noise({2288, 1.0, 2.0}));
    // Beyond 2^24 single-precision coordinates are whole: the value is that of a lattice point, the
    // index reduced modulo 4096 as a 32-bit truncation would be.
    const double big = 1e17;
    const float s = float(big) + 10000.0f;
    const int cell = int(std::fmod(double(s), 4096.0));
    const int r =
        NoiseHashTable[NoiseHashTable[NoiseHashTable[cell] ^ (10000 & 0xFFF)] ^ (10000 & 0xFFF)] & 0xFF;
    EXPECT_EQ(Noise({big, 0, 0}), double(0.5f * NoiseGradientTable[r] + 0.5f));
}

TEST(Noise, LatticeIndexTruncatesAndReducesLikeThirtyTwoBits) {
    const struct {
        double v;
        int expected;
    } cases[] = {{0, 0},
                 {4095.9, 4095},
                 {4096, 0},
                 {-1, 4095},
                 {-0.5, 0},
                 {-4097, 4095},
                 {123456, 123456 & 0xFFF},
                 {-123456.7, (-123456) & 0xFFF},
                 {2147483647.0, 2147483647 & 0xFFF},
                 {-2147483648.0, 0},
                 {1099511627781.0, 5},
                 {kNaN, 0},
                 {kInf, 0},
                 {-kInf, 0},
                 {1e300, int(std::fmod(1e300, 4096.0))}};
    for (const auto& c : cases)
        EXPECT_EQ(LatticeIndex(c.v), c.expected) << c.v;
}

TEST(Noise, CellPointIsFixedPerCellAndLeavesTheSharedGeneratorAlone) {
    SetRandomSeed(99);
    const int expected = RandomNext();
    SetRandomSeed(99);
    CVector a, b;
    const int h = CellPoint({2.25, -0.5, 7.75}, a);
    EXPECT_EQ(CellPoint({2.9, -0.01, 7.0001}, b), h);
    EXPECT_EQ(a, b);
    EXPECT_EQ(RandomNext(), expected);
    EXPECT_EQ(h, Hash3(2, -1, 7));
    EXPECT_GE(a.x, 2.0);
    EXPECT_LE(a.x, 3.0);
    EXPECT_GE(a.y, -1.0);
    EXPECT_LE(a.y, 0.0);
    // A whole coordinate belongs to the cell below (the floor of x - 1e-10).
    CVector c;
    EXPECT_EQ(CellPoint({3.0, 0.5, 0.5}, c), Hash3(2, 0, 0));
    // The three numbers come from the hash as a seed, stepped like the shared generator.
    SetRandomSeed(uint32_t(h));
    EXPECT_DOUBLE_EQ(a.x, 2.0 + double(float(RandomNext() / 32767.0)));
    EXPECT_DOUBLE_EQ(a.y, -1.0 + double(float(RandomNext() / 32767.0)));
    CSVector f;
    EXPECT_EQ(CellPointF({2.25f, -0.5f, 7.75f}, f), h);
    EXPECT_FLOAT_EQ(f.x, float(a.x));

    CVector huge, nan;
    CellPoint({1e17, -1e17, 3}, huge);
    EXPECT_GE(huge.x, 1e17 - 1);
    CellPoint({kNaN, 0, 0}, nan);
    EXPECT_EQ(nan.y == nan.y, true);
}

TEST(Noise, WaveShapers) {
    const struct {
        double x, sine, triangle;
    } cases[] = {{0.0, 0.0, 0.0},  {0.25, 1.0, 0.5}, {-0.25, -1.0, 0.5}, {0.5, 0.0, 1.0},   {0.75, -1.0, 0.5},
                 {1.25, 1.0, 0.5}, {-1.0, 0.0, 0.0}, {2.5, 0.0, 1.0},    {-0.75, 1.0, 0.5}, {1e17, 0.0, 0.0}};
    for (const auto& c : cases) {
        EXPECT_NEAR(SineCycle(c.x), c.sine, 1e-12) << c.x;
        EXPECT_NEAR(TriangleWave(c.x), c.triangle, 1e-12) << c.x;
    }
    // The table index never reaches 1000, and a not-a-number reads entry 0.
    EXPECT_EQ(SineCycle(std::nextafter(1.0, 0.0)), SineTable[999]);
    EXPECT_EQ(SineCycle(-std::nextafter(1.0, 0.0)), -SineTable[999]);
    EXPECT_EQ(SineCycle(kNaN), 0.0);
    EXPECT_EQ(SineCycle(0.1234), SineTable[123]);
}
