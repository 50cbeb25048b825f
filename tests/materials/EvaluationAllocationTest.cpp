// Pattern, modulator and map evaluation runs per shaded point: it must not allocate. This binary
// counts every allocation through the global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "materials/patterns/CMapObject.h"
#include "materials/patterns/CTransformModulator.h"
#include "materials/patterns/ProceduralPatterns.h"

namespace {
// Initialised at compile time, so allocations made while other static objects are constructed are
// already counted correctly.
std::atomic<long> g_allocations{0};
} // namespace

// The sanitizers bring their own allocator; the count is taken in the plain build.
#ifndef __SANITIZE_ADDRESS__
#define KALVO_COUNT_ALLOCATIONS 1

void* operator new(std::size_t size) {
    // Relaxed order is enough: only the total matters, and no other data is published through the
    // counter.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for lack of memory here, so a request for 0
    // bytes asks for 1.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    // Forwards to the single-object form, so an array allocation is counted once.
    return ::operator new(size);
}
// Memory now comes from malloc, so each matching delete form, sized or not, has to hand it to
// free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
#endif

// Builds the objects first, notes the count, then evaluates them at 50 points and expects the
// count unchanged. All set-up has to stay above the first reading, since it allocates freely.
TEST(EvaluationAllocation, PatternsModulatorsAndMapsAllocateNothing) {
#ifndef KALVO_COUNT_ALLOCATIONS
    // The skip also returns from the test, so the check for a count above zero is not reached in a
    // build where nothing is counted.
    GTEST_SKIP() << "allocations are counted in the build without sanitizers";
#endif
    const char* kinds[] = {"CAgatePattern",
                           "CBrickPattern",
                           "CBumpsPattern",
                           "CCheckerPattern",
                           "CConcentricSpherePattern",
                           "CDentPattern",
                           "CFracturePattern",
                           "CGradientPattern",
                           "CGranitePattern",
                           "CHexagonPattern",
                           "CMandelbrotPattern",
                           "CMarblePattern",
                           "CQuiltPattern",
                           "CRadialPattern",
                           "CRipplePattern",
                           "CSmoothRandomPattern",
                           "CSpiralPattern",
                           "CSpottedPattern",
                           "CTriangularWaveSpiralPattern",
                           "CWavePattern",
                           "CWoodPattern",
                           "CWrinklePattern"};
    std::vector<std::unique_ptr<CPattern>> patterns;
    for (const char* name : kinds) {
        CPattern* p = static_cast<CPattern*>(FindRuntimeClass(name)->CreateObject());
        // Each pattern carries noise, repeat, density and transform modulators, so the whole
        // modulator chain runs for every kind of pattern.
        p->modulators.AddNoiseModulator(new CNoiseModulator);
        p->modulators.AddModulator(new CRepeatModulator);
        auto* density = new CDensityModulator;
        // Both switches are turned on so that the repeating and jittering work of the density
        // modulator is evaluated as well.
        density->repeat = density->jitterOn = 1;
        density->spacing.Set(2, 2, 2);
        p->modulators.AddModulator(density);
        p->SetTransformRotation(10, 20, 30);
        patterns.emplace_back(p);
    }
    CColorMap colours;
    colours.SetPattern(new CMarblePattern);
    // Three stops at 0, 0.5 and 1 make the colour map choose between neighbours instead of
    // returning one fixed colour.
    for (float position : {0.0f, 0.5f, 1.0f}) {
        auto* stop = new CColorMap;
        stop->m_position = position;
        colours.InsertSorted(stop);
    }
    CNormalMap normals;
    normals.SetPattern(new CWrinklePattern);
    // The stops of the normal map have patterns of their own, so evaluation goes through nested
    // maps and not just the outer pattern.
    auto* slopeStop = new CNormalMap;
    slopeStop->SetPattern(new CCheckerPattern);
    normals.InsertSorted(slopeStop);
    auto* bumpStop = new CNormalMap;
    bumpStop->m_position = 1;
    bumpStop->SetPattern(new CBumpsPattern);
    normals.InsertSorted(bumpStop);

    const long before = g_allocations.load();
    // Also proves that the counting operator new is the one in use; without it, a difference of 0
    // at the end would mean nothing.
    ASSERT_GT(before, 0); // the set-up above was counted
    // Collects the results so that the compiler cannot drop the evaluations as unused.
    double sink = 0;
    for (int i = 0; i < 50; ++i) {
        // The points run from (-9, 0, 3) to about (9.13, 5.39, -6.8), so x and z take both signs.
        const CVector p(i * 0.37 - 9, i * 0.11, 3 - i * 0.2);
        const CSVector f(float(p.x), float(p.y), float(p.z));
        for (auto& pattern : patterns) {
            sink += pattern->Evaluate(p) + pattern->EvaluateF(f);
            // The normal is passed in and changed in place, so each pattern starts again from a
            // fresh (0, 0, 1).
            CVector n(0, 0, 1);
            CSVector nf(0, 0, 1);
            pattern->NormalAt(nullptr, p, 0.5, n);
            pattern->NormalAtF(nullptr, f, 0.5f, nf);
            sink += n.x + nf.x;
        }
        CColor c;
        colours.ColorAt(nullptr, p, c);
        colours.ColorAtF(nullptr, f, c);
        CVector n(0, 0, 1);
        CSVector nf(0, 0, 1);
        normals.NormalAt(nullptr, p, 0.5, n);
        normals.NormalAtF(nullptr, f, 0.5f, nf);
        sink += c.m_red + n.y + nf.y;
    }
    EXPECT_EQ(g_allocations.load() - before, 0);
    // True for every value, not-a-number included: it only makes use of the sum and does not judge
    // the results.
    EXPECT_TRUE(sink == sink || sink != sink);
}
