// Every procedural pattern drawn over a plane through its default colour map, into one sheet under the
// build folder (pictures/patterns.png), with a check that no tile is flat or broken.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "materials/patterns/CMapObject.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "movie/KTMemoryDIB.h"
#include "tests/support/PicturePath.h"

namespace {

// One cell of the sheet. It holds a factory rather than a pattern, so a pattern exists only once
// the loop reaches its tile and can be given its modulator first.
struct Tile {
    std::function<CPattern*()> make;
    double extent; // half the side of the square of the plane shown
    CVector centre;
    bool turbulence; // given a noise modulator
};

template <class T> CPattern* Make() {
    return new T;
}

// A colour map over the pattern with the stops an editor would give it.
CColorMap DefaultMap(CPattern* pattern) {
    CColorMap map;
    int count = 0;
    const CColor* stops = pattern->GetDefaultStops(count);
    for (int i = 0; i < count; ++i) {
        auto* stop = new CColorMap;
        // The stop's position is copied on its own because baseColor is a separate member; the
        // sorted insertion then works from m_position.
        stop->m_position = stops[i].m_position;
        stop->baseColor = stops[i];
        map.InsertSorted(stop);
    }
    map.SetPattern(pattern);
    return map;
}

} // namespace

TEST(PatternSheet, EveryKindDrawsAVariedPicture) {
    const std::vector<Tile> tiles = {
        {Make<CAgatePattern>, 3, {}, true},
        {Make<CBrickPattern>, 12, {}, false},
        {Make<CBumpsPattern>, 4, {}, false},
        {Make<CCheckerPattern>, 3, {0.1, 0.1, 0.1}, false},
        {Make<CConcentricSpherePattern>, 3, {}, false},
        {Make<CDentPattern>, 4, {}, false},
        {Make<CFracturePattern>, 3, {}, false},
        {Make<CGradientPattern>, 2, {}, false},
        {Make<CGranitePattern>, 2, {}, false},
        {Make<CHexagonPattern>, 6, {}, false},
        {[] {
             // With a centre of -0.6 and an extent of 1.5, x runs from about -2.1 to 0.9, and the
             // tilt below leaves y within 0.9 of zero.
             auto* m = new CMandelbrotPattern;
             m->iterations = 100;
             return m;
         },
         1.5,
         {-0.6, 0, 0},
         false},
        {Make<CMarblePattern>, 3, {}, true},
        {[] { return new CQuiltPattern(0.2f, 0.9f); }, 2, {}, false},
        {Make<CRadialPattern>, 2, {}, false},
        {Make<CRipplePattern>, 6, {}, false},
        {Make<CSmoothRandomPattern>, 4, {}, false},
        {Make<CSpiralPattern>, 3, {}, true},
        {Make<CSpottedPattern>, 8, {}, false},
        {Make<CTriangularWaveSpiralPattern>, 3, {}, true},
        {Make<CWavePattern>, 6, {}, false},
        {Make<CWoodPattern>, 4, {}, true},
        {Make<CWrinklePattern>, 2, {}, false},
    };
    // Adding columns - 1 rounds the row count up: 22 tiles give 27 / 6 = 4 rows, so the sheet is
    // 576 by 384 pixels.
    const int side = 96, columns = 6, rows = int(tiles.size() + columns - 1) / columns;
    KTMemoryDIB sheet;
    ASSERT_TRUE(sheet.Create(columns * side, rows * side, 24));
    // White is laid down first because 22 tiles leave the last two of the 24 cells undrawn.
    for (int row = 0; row < rows * side; ++row)
        for (int column = 0; column < columns * side; ++column)
            sheet.SetPixelColor(row, column, CColor(1, 1, 1));

    for (size_t index = 0; index < tiles.size(); ++index) {
        const Tile& tile = tiles[index];
        CPattern* pattern = tile.make();
        const std::string name = pattern->GetRuntimeClass()->m_className;
        if (tile.turbulence) {
            // Marble and agate give a constant 0 without noise, which would fail the variance
            // check below.
            auto* noise = new CNoiseModulator;
            noise->octaves = 4;
            noise->lambda = 2;
            noise->omega = 0.5f;
            noise->scale.Set(2, 2, 2);
            pattern->modulators.AddNoiseModulator(noise);
        }
        CColorMap map = DefaultMap(pattern);
        double sum = 0, sumSquares = 0;
        bool finite = true;
        // Tile 8 falls in column 2 of row 1, so its corner is at left 192, top 96.
        const int left = int(index % columns) * side, top = int(index / columns) * side;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // A plane tilted about x, so that patterns of x and z and of x and y both show.
                const double u = (2.0 * (x + 0.5) / side - 1) * tile.extent;
                // Row 0 is the top of the tile, hence the flipped sign. The steps 0.6 and 0.8 form
                // a unit vector (0.36 + 0.64 = 1), so the tilt does not stretch the picture.
                const double v = (1 - 2.0 * (y + 0.5) / side) * tile.extent;
                const CVector p = tile.centre + CVector(u, 0.6 * v, 0.8 * v);
                CColor c(0, 0, 0);
                map.ColorAt(nullptr, p, c);
                const double luminance = 0.3 * c.m_red + 0.59 * c.m_green + 0.11 * c.m_blue;
                // This has to come before Clamp, which would hide a colour out of range. The
                // weights add up to 1, and the extra 0.0001 leaves room for float rounding on
                // white.
                finite = finite && std::isfinite(luminance) && luminance >= 0 && luminance <= 1.0001;
                sum += luminance;
                sumSquares += luminance * luminance;
                c.Clamp();
                sheet.SetPixelColor(top + y, left + x, c);
            }
        }
        const double n = double(side) * side;
        // Mean of the squares less the square of the mean. A tile half black and half white gives
        // 0.25; the limit of 0.001 is a standard deviation of about 0.03. A not-a-number fails the
        // comparison too.
        const double variance = sumSquares / n - (sum / n) * (sum / n);
        EXPECT_TRUE(finite) << name;
        EXPECT_GT(variance, 1e-3) << name << " is flat";
    }
    // The checks in the loop do not stop the test, so the sheet is written even when a tile has
    // failed and can be looked at.
    EXPECT_TRUE(KTMemoryDIB::WriteImageFile(sheet, kalvotest::PicturePath("patterns.png").c_str(), "png", true, 90));
}
