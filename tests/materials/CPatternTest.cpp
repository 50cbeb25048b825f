/*
 * Checks how a CPattern turns a point into a value and how it is placed, copied and stored.
 * Evaluation runs in a fixed order: the modulator list changes the point, ValueAt gives a raw
 * value from it, then frequency, phase, wrap and wave shaper act on that number. A small pattern
 * with a known raw value lets the tests see each step alone, in the double and the float form.
 * Modulators made with new are handed to a pattern's list and are not deleted here.
 */
#include "materials/patterns/CPattern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "materials/patterns/CTransformModulator.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "movie/CColor.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;

namespace {

// A pattern whose raw value is fixed, or the x coordinate it is handed.
class ProbePattern : public CPattern {
public:
    // With followX set, Evaluate shows the x coordinate that is left after the modulators, so a
    // transform's effect can be read straight from the result.
    explicit ProbePattern(double v = 0, bool followX = false) : raw(v), followX(followX) {}
    double ValueAt(const CVector& p) const override { return followX ? p.x : raw; }
    float ValueAtF(const CSVector& p) const override { return followX ? p.x : float(raw); }
    double raw;
    bool followX;
};

} // namespace

TEST(PatternPipeline, FrequencyPhaseWrapAndWaveShapers) {
    // Each row runs raw * frequency + phase through the wrap and then the shaper. The last row
    // gives 2.5 * 1 + 0.25 = 2.75, and taking off two divisors of 1.00001 leaves 0.74998.
    const struct {
        double raw;
        float frequency, phase;
        uint32_t wave;
        double expected;
    } cases[] = {
        {0.25, 2.0f, 0.6f, 0, std::fmod(0.5 + double(0.6f), 1.00001)}, // 0.09999: the divisor is 1.00001
        {-0.3, 0.0f, 0.9f, 0, 0.7},  // frequency 0: phase ignored, negative values wrapped
        {-0.3, 1.0f, 0.0f, 0, 0.7},  // fmod keeps the sign, then the wrap
        {1.3, 0.0f, 0.0f, 0, 1.3},   // not clamped
        {0.25, 0.0f, 0.0f, 1, 1.0},  // sine
        {0.75, 0.0f, 0.0f, 1, 0.0},  //
        {0.25, 0.0f, 0.0f, 2, 0.5},  // triangle
        {0.5, 0.0f, 0.0f, 2, 1.0},   //
        {0.5, 0.0f, 0.0f, 3, 1.0},   // half-sine
        {1.0, 0.0f, 0.0f, 3, 0.0},   //
        {0.25, 0.0f, 0.0f, 7, 0.25}, // unknown shapers act as ramp
        {2.5, 1.0f, 0.25f, 0, std::fmod(2.5 + 0.25, 1.00001)},
    };
    for (const auto& c : cases) {
        ProbePattern p(c.raw);
        p.frequency = c.frequency;
        p.phase = c.phase;
        p.waveType = c.wave;
        EXPECT_NEAR(p.Evaluate({0, 0, 0}), c.expected, 1e-9) << c.raw << " " << c.wave;
        // The float form gets a wider tolerance because single precision loses digits in the
        // product, the sum and the remainder.
        EXPECT_NEAR(p.EvaluateF({0, 0, 0}), c.expected, 2e-6) << c.raw << " " << c.wave;
    }
    EXPECT_NEAR(std::fmod(1.1, 1.00001), 0.09999, 1e-12);
}

TEST(PatternPipeline, ModulatorsRunBeforeTheRawValue) {
    ProbePattern p(0, true);
    // Frequency 0 leaves out the scaling and the remainder, and a value above 1 is not clamped, so
    // the x the modulators produced comes back as it is.
    p.frequency = 0;
    auto* repeat = new CRepeatModulator;
    repeat->width = 2;
    p.modulators.AddModulator(repeat);
    // The repeat folds x into a cell 2 wide: 5.5 - 2 * 2 = 1.5.
    EXPECT_DOUBLE_EQ(p.Evaluate({5.5, 0, 0}), 1.5);
    EXPECT_FLOAT_EQ(p.EvaluateF({5.5f, 0, 0}), 1.5f);
    // The list bounds coordinates before the raw value sees them.
    ProbePattern q(0, true);
    q.frequency = 0;
    // The limit is 1e17, so a coordinate of 1e30 reaches ValueAt as 1e17.
    EXPECT_EQ(q.Evaluate({1e30, 0, 0}), 1e17);
}

TEST(PatternPlacement, ComposesIntoOneTransformModulatorAtTheHead) {
    ProbePattern p(0, true);
    p.frequency = 0;
    // The spiral modulator is added first so that the test can tell insertion at the head from
    // appending: the transform must still end up at index 0.
    p.modulators.AddModulator(new CSpiralModulator);
    p.SetTransformTranslation({1, 0, 0});
    ASSERT_EQ(p.modulators.GetCount(), 2);
    EXPECT_EQ(p.modulators.IndexOf(p.modulators.GetTransformModulator()), 0);
    // Moving the pattern by +1 means the point is moved by -1 before the lookup: 4 becomes 3.
    EXPECT_DOUBLE_EQ(p.Evaluate({4, 0, 0}), 3);
    // Moved, then enlarged: a point is shrunk first, then moved back.
    p.SetTransformScale({2, 2, 2});
    ASSERT_EQ(p.modulators.GetCount(), 2);
    // 4 / 2 - 1 = 1. Undoing the two steps in the other order would give (4 - 1) / 2 = 1.5. The
    // count stays 2 because the scale joins the existing transform modulator.
    EXPECT_DOUBLE_EQ(p.Evaluate({4, 0, 0}), 1);
    EXPECT_FLOAT_EQ(p.EvaluateF({4, 0, 0}), 1.0f);
    ProbePattern turned(0, true);
    turned.frequency = 0;
    turned.SetTransformRotation(0, 0, 90);
    CTransform r;
    r.SetMatrixEuler(0, 0, 90);
    // The sample point is turned by the same matrix the pattern was given, so evaluation has to
    // undo the turn and find the original x of 0.5.
    const CVector rotated = r.matrix.TransformPoint({0.5, 0, 0});
    EXPECT_NEAR(turned.Evaluate(rotated), 0.5, 1e-12);
    EXPECT_NEAR(std::fabs(rotated.y), 0.5, 1e-12); // a quarter turn about z
}

TEST(PatternCopies, CloneAndAssignCopyEverythingDeeply) {
    // The fields get values that differ from one another, so a field copied into the wrong place
    // would show.
    CMarblePattern source;
    source.tag = 7;
    source.frequency = 3;
    source.phase = 0.5f;
    source.flags = 9;
    source.waveType = 2;
    source.text1 = "one";
    source.text2 = "two";
    source.lastWord = 11;
    // The raw pointer is kept so that the source's modulator can be compared with the clone's and
    // changed later on.
    auto* noise = new CNoiseModulator;
    noise->octaves = 5;
    source.modulators.AddModulator(new CRepeatModulator);
    source.modulators.AddNoiseModulator(noise);
    std::unique_ptr<CPattern> clone(source.Clone());
    ASSERT_EQ(clone->GetRuntimeClass(), KT_RUNTIME_CLASS(CMarblePattern));
    EXPECT_EQ(clone->tag, 7u);
    EXPECT_EQ(clone->flags, 9u);
    EXPECT_EQ(clone->text2, KTString("two"));
    EXPECT_EQ(clone->lastWord, 11u);
    ASSERT_NE(clone->modulators.GetNoiseModulator(), nullptr);
    EXPECT_NE(clone->modulators.GetNoiseModulator(), noise);
    EXPECT_EQ(clone->modulators.GetNoiseModulator()->octaves, 5);
    // Exact equality is meant: equal parameters and equal modulators must take the same arithmetic
    // path.
    EXPECT_EQ(clone->Evaluate({0.3, 0.4, 0.5}), source.Evaluate({0.3, 0.4, 0.5}));
    noise->octaves = 1; // the clone's modulators are its own
    EXPECT_EQ(clone->modulators.GetNoiseModulator()->octaves, 5);

    CBrickPattern brick;
    brick.brickSize.Set(1, 2, 3);
    CBrickPattern other;
    other.AssignFrom(brick);
    EXPECT_EQ(other.brickSize, CVector(1, 2, 3));
    // Assigning a pattern to itself must not clear its own data before it is read.
    other.AssignFrom(other);
    EXPECT_EQ(other.brickSize, CVector(1, 2, 3));
    // Another kind gives its shared parameters only.
    other.AssignFrom(*clone);
    EXPECT_EQ(other.frequency, 3.0f);
    // The brick had no modulators of its own; the two are the repeat and the noise modulator that
    // came with the marble clone.
    EXPECT_EQ(other.modulators.GetCount(), 2);
    EXPECT_EQ(other.brickSize, CVector(1, 2, 3));
}

// Fixes the byte layout by offset from both ends, because the modulator list in the middle varies
// in length. In front stand version, tag and frequency, then the list; phase and wave type are the
// last eight bytes.
TEST(PatternArchive, LayoutRoundTripAndVersions) {
    CPattern p;
    p.tag = 0xABCD;
    p.frequency = 2.5f;
    p.phase = 0.125f;
    p.waveType = 3;
    p.flags = 5;
    p.text1 = "not stored";
    auto* noise = new CNoiseModulator;
    noise->omega = 0.75f;
    p.modulators.AddModulator(new CDensityModulator);
    p.modulators.AddNoiseModulator(noise);
    Bytes bytes = Store([&](KTArchive& ar) { p.Serialize(ar); });
    EXPECT_EQ(Word(bytes, 0), 1u);
    EXPECT_EQ(Word(bytes, 4), 0xABCDu);
    float f;
    // memcpy reads the float's bits out of the byte buffer without an aliased or misaligned
    // access.
    std::memcpy(&f, bytes.data() + 8, 4);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(Word(bytes, 12), 1u); // the modulator list's version
    EXPECT_EQ(Word(bytes, bytes.size() - 4), 3u);
    std::memcpy(&f, bytes.data() + bytes.size() - 8, 4);
    EXPECT_EQ(f, 0.125f);

    CPattern back;
    // A modulator already in the target must be replaced by loading, not added to: the count below
    // is 2, not 3.
    back.modulators.AddModulator(new CSpiralModulator);
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    EXPECT_EQ(back.tag, 0xABCDu);
    EXPECT_EQ(back.frequency, 2.5f);
    EXPECT_EQ(back.phase, 0.125f);
    EXPECT_EQ(back.waveType, 3u);
    // The flags were 5 when stored and come back as 1, so a caller cannot rely on them to survive
    // a round trip.
    EXPECT_EQ(back.flags, 1u);
    EXPECT_EQ(back.text1, KTString(""));
    ASSERT_EQ(back.modulators.GetCount(), 2);
    // List order is part of the stored state, since modulators run in sequence: density first,
    // noise second.
    EXPECT_EQ(back.modulators.IndexOf(back.modulators.GetNoiseModulator()), 1);
    EXPECT_EQ(back.modulators.GetNoiseModulator()->omega, 0.75f);
    EXPECT_TRUE(back.modulators.ModulatorAt(back.modulators.GetHeadPosition())
                    ->IsKindOf(KT_RUNTIME_CLASS(CDensityModulator)));

    Bytes bad = bytes;
    // Only the leading version word is changed, so the refusal can come from nothing else in the
    // data.
    PutWord(bad, 0, 2);
    CPattern untouched;
    untouched.tag = 77;
    EXPECT_EQ(Load(bad, [&](KTArchive& ar) { untouched.Serialize(ar); }), KTArchiveException::badSchema);
    EXPECT_EQ(untouched.tag, 77u); // nothing after the version is read
}
