/*
 * Checks the modulators, which move a point before a pattern is evaluated there: first each kind
 * alone, then chained in a list, then through the archive. Expected points are worked out by hand
 * or rebuilt from the same noise and hash functions, and Moved compares the double and float forms
 * on the way. A list owns its modulators and also remembers one noise and one transform modulator
 * by pointer. The archive keeps those two as indices at the end of the record, so adding,
 * removing, copying and loading must all keep them in step with the elements. The damaged records
 * are good ones with words changed or bytes cut off, or are written by hand, and most must raise a
 * particular cause.
 */
#include "materials/patterns/CModulatorList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "materials/patterns/CTransformModulator.h"
#include "materials/patterns/Noise.h"
#include "movie/RandomNumbers.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

void ExpectNear(const CVector& a, const CVector& b, double tolerance = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Returns the double result after checking the float one against it. The tolerance grows with the
// coordinate, since a float keeps only about seven digits: 1e-4 near 0, about 0.006 at 60.
CVector Moved(const CModulator& m, const CVector& p) {
    CVector out;
    m.Transform(out, p);
    CSVector f;
    m.TransformF(f, CSVector(float(p.x), float(p.y), float(p.z)));
    // The float form follows the same formulas.
    EXPECT_NEAR(f.x, out.x, 1e-4 * (1 + std::fabs(out.x)));
    EXPECT_NEAR(f.y, out.y, 1e-4 * (1 + std::fabs(out.y)));
    EXPECT_NEAR(f.z, out.z, 1e-4 * (1 + std::fabs(out.z)));
    return out;
}

} // namespace

TEST(RepeatModulator, TilesFlipsAndOffsetsAlongItsAxis) {
    CRepeatModulator repeat;
    // Tiles are numbered by rounding down, so x = -1 lies in tile -1 and not in tile 0, and the
    // remainder -1 + 2 = 1 stays within the width.
    repeat.width = 2.0f;
    repeat.flip.Set(1, -1, 0.5);
    // The offset does not act along the tiled axis itself: x = 5 becomes 5 - 2 x 2 = 1 although
    // the x offset is 10.
    repeat.offset.Set(10, 20, 30);
    // x = 5: tile 2 (even), no flip, two offsets.
    ExpectNear(Moved(repeat, {5, 1, 2}), {1, 1 + 40, 2 + 60});
    // x = -1: tile -1 (odd): flipped, one offset subtracted, x back in 0..2.
    ExpectNear(Moved(repeat, {-1, 1, 2}), {1, -1 - 20, 1 - 30});
    // Along z only the remainder 6.5 - 3 x 2 = 0.5 is left; neither the z flip of 0.5 nor the z
    // offset of 30 touches it.
    repeat.axis = 2;
    // z = 6.5: tile 3 (odd), flipped, three offsets.
    ExpectNear(Moved(repeat, {0.5, 0.5, 6.5}), {0.5 + 30, -0.5 + 60, 0.5});

    // Width 0 and an axis beyond z leave the point unchanged.
    CRepeatModulator unset;
    // The flips are negative so that any tiling done in spite of the zero width would show in the
    // result.
    unset.flip.Set(-1, -1, -1);
    ExpectNear(Moved(unset, {3.5, -2, 7}), {3.5, -2, 7});
    // The width, flips and offsets are still set, so the axis alone must switch the modulator off.
    repeat.axis = 7;
    ExpectNear(Moved(repeat, {3.5, -2, 7}), {3.5, -2, 7});
}

TEST(DensityModulator, PushesPullsAndRepeatsAroundItsCentre) {
    // By default the radius is 1 and the weight falls as (1 - L)^2. At distance 0.5 it is 0.25, so
    // the point moves by a quarter of its offset from the centre: 0.5 + 0.25 x 0.5 = 0.625.
    CDensityModulator density;
    ExpectNear(Moved(density, {0.5, 0, 0}), {0.625, 0, 0});
    ExpectNear(Moved(density, {2, 0, 0}), {2, 0, 0});
    // Inverting turns the push into a pull of the same size: 0.5 - 0.125 = 0.375.
    density.invert = 1;
    ExpectNear(Moved(density, {0.5, 0, 0}), {0.375, 0, 0});
    density.invert = 0;
    // The result is now the offset from the centre, without any push: 0.5 - 0.25 = 0.25.
    density.offsetOnly = 1;
    density.center.Set(0.25, 0, 0);
    ExpectNear(Moved(density, {0.5, 0, 0}), {0.25, 0, 0});
    // A strong push is limited to the full offset.
    density.offsetOnly = 0;
    density.center.Set(0, 0, 0);
    density.strength = 100;
    // The weight stops at 1 whatever the strength, which gives 0.5 + 1 x 0.5.
    ExpectNear(Moved(density, {0.5, 0, 0}), {1.0, 0, 0});

    // Repeated on a grid of 4 along x: x = 9 is measured from the centre moved to 8.
    CDensityModulator grid;
    grid.repeat = 1;
    // The centre of cell 2 is 2 x 4 = 8, so 8.5 is again 0.5 away and moves by 0.125. A spacing of
    // 0 leaves y and z unrepeated.
    grid.spacing.Set(4, 0, 0);
    ExpectNear(Moved(grid, {8.5, 0, 0}), {8.625, 0, 0});
    ExpectNear(Moved(grid, {9, 0, 0}), {9, 0, 0}); // L = 1: on the radius, unchanged
    // Jitter moves the centre by the cell's random numbers times the jitter amounts.
    grid.jitterOn = 1;
    grid.jitter.Set(0.5, 0, 0);
    float u[3];
    // The random numbers are seeded from the cell's indices, so a cell keeps the same centre for
    // every point and the test can draw the same numbers.
    CellRandomTriple(uint32_t(Hash3(2, 0, 0)), u);
    const double cx = 8 + u[0] * 0.5;
    // The point is placed relative to the jittered centre, which keeps the distance at 0.5
    // whatever number the cell draws.
    const double px = cx + 0.5;
    const double l = 0.5, m = (1 - l) * (1 - l);
    ExpectNear(Moved(grid, {px, 0, 0}), {px + m * 0.5, 0, 0}, 1e-9);
    // A cell index far beyond 32 bits and a not-a-number point stay defined.
    CVector out;
    // The cell index would be 4e15 / 4 = 1e15. Converting such a value straight to a 32-bit
    // integer is undefined in C++.
    grid.Transform(out, {4e15, 0, 0});
    EXPECT_TRUE(std::isfinite(out.x));
    // Nothing is asked of this result; the call only has to return.
    grid.Transform(out, {kNaN, 0, 0});
}

TEST(NoiseModulator, TurbulenceSumsOctavesAndItsTransformIsTheScaledVector) {
    CNoiseModulator noise;
    noise.octaves = 1;
    // The scale applies to the transform alone. Turbulence below still equals the plain noise at
    // the point.
    noise.scale.Set(2, 3, 4);
    const CVector p(0.3, 1.7, -2.2);
    const CVector v = NoiseVector(p);
    // The scaled noise vector replaces the point; it is not added to it.
    ExpectNear(Moved(noise, p), {v.x * 2, v.y * 3, v.z * 4});
    EXPECT_EQ(noise.Turbulence(p), Noise(p));

    // Each further octave multiplies the point by lambda and the weight by omega, so the three
    // octaves are taken at p, 2p and 4p with weights 1, 0.5 and 0.25.
    noise.octaves = 3;
    noise.lambda = 2.0f;
    noise.omega = 0.5f;
    EXPECT_NEAR(noise.Turbulence(p), Noise(p) + 0.5 * Noise(p * 2.0) + 0.25 * Noise(p * 4.0), 1e-12);
    const CVector v2 = NoiseVector(p * 2.0), v4 = NoiseVector(p * 4.0);
    ExpectNear(Moved(noise, p), {(v.x + 0.5 * v2.x + 0.25 * v4.x) * 2, (v.y + 0.5 * v2.y + 0.25 * v4.y) * 3,
                                 (v.z + 0.5 * v2.z + 0.25 * v4.z) * 4});
    // A stored octave count of two thousand million is evaluated up to the limit, not forever.
    noise.octaves = 0x7FFFFFFF;
    EXPECT_TRUE(std::isfinite(noise.Turbulence(p)));
}

TEST(TransformModulator, UndoesItsTransformOnThePoint) {
    CTransform t;
    t.SetMatrixTranslation({1, 2, 3});
    // The inverse is applied: a pattern placed at (1, 2, 3) must be looked up at its own origin
    // for a point there.
    CTransformModulator move(t);
    ExpectNear(Moved(move, {1, 2, 3}), {0, 0, 0});
    CTransform s;
    s.SetMatrixScale({2, 4, 0.5});
    CTransformModulator scale(s);
    ExpectNear(Moved(scale, {2, 4, 0.5}), {1, 1, 1});
    CTransform r;
    r.SetMatrixEuler(0, 0, 90);
    CTransformModulator turn(r);
    // The point is first turned by the matrix itself, so the check holds whichever way a positive
    // angle turns.
    const CVector back = Moved(turn, r.matrix.TransformPoint({1, 0, 0}));
    ExpectNear(back, {1, 0, 0}, 1e-12);
}

TEST(ModulatorList, AppliesInOrderAndBoundsCoordinates) {
    CModulatorList list;
    CVector out;
    // The list is empty, so the bound of 1e17 in both directions comes from Apply itself and not
    // from a modulator.
    ExpectNear(list.Apply(out, {1e18, -1e20, 5}), {1e17, -1e17, 5});
    // The bounds must let a not-a-number coordinate through rather than turn it into one of the
    // limits.
    list.Apply(out, {kNaN, 0, 0});
    EXPECT_TRUE(std::isnan(out.x));
    CSVector f;
    list.ApplyF(f, {3e20f, -3e20f, 1});
    EXPECT_EQ(f.x, 1e17f);
    EXPECT_EQ(f.y, -1e17f);

    auto* repeat = new CRepeatModulator;
    repeat->width = 1.0f;
    repeat->offset.Set(0, 100, 0);
    auto* density = new CDensityModulator;
    list.AddModulator(repeat);
    list.AddModulator(density);
    // Repeat first (x = 2.5 -> 0.5, y += 200), then the density push around the origin (no effect at
    // y = 200).
    ExpectNear(list.Apply(out, {2.5, 0, 0}), {0.5, 200, 0});
    // RemoveModulator gives the object back without freeing it, hence the delete at the end. With
    // the repeat gone, 0.5 lies within the density radius and moves by 0.125.
    list.RemoveModulator(repeat);
    ExpectNear(list.Apply(out, {0.5, 0, 0}), {0.625, 0, 0});
    delete repeat;
}

TEST(ModulatorList, RemembersOneNoiseAndOneTransformModulator) {
    CModulatorList list;
    auto* first = new CNoiseModulator;
    auto* repeat = new CRepeatModulator;
    auto* second = new CNoiseModulator;
    list.AddNoiseModulator(first);
    list.AddModulator(repeat);
    // The first noise modulator stays the remembered one; a later one is only appended.
    list.AddNoiseModulator(second);
    EXPECT_EQ(list.GetNoiseModulator(), first);
    auto* placement = new CTransformModulator;
    auto* another = new CTransformModulator;
    list.AddTransformModulator(placement);
    // Transform modulators go to the head, so the later one pushes the remembered one to index 1
    // and the order becomes another, placement, first, repeat, second.
    list.AddTransformModulator(another);
    EXPECT_EQ(list.GetTransformModulator(), placement);
    EXPECT_EQ(list.IndexOf(another), 0);
    EXPECT_EQ(list.IndexOf(placement), 1);
    EXPECT_EQ(list.IndexOf(second), 4);

    // A copy maps the remembered ones onto its clones.
    CModulatorList copy(list);
    // The remembered pointers must be carried over by position. Copied as they are, they would
    // point into the source list and dangle once it frees its modulators.
    ASSERT_EQ(copy.GetCount(), 5);
    EXPECT_EQ(copy.IndexOf(copy.GetNoiseModulator()), 2);
    EXPECT_EQ(copy.IndexOf(copy.GetTransformModulator()), 1);
    EXPECT_NE(copy.GetNoiseModulator(), first);

    // Removing the remembered noise modulator hands over to the next one after it.
    EXPECT_TRUE(list.DeleteModulator(first));
    EXPECT_EQ(list.GetNoiseModulator(), second);
    // ... but not to one before it.
    auto* third = new CNoiseModulator;
    // It is added the plain way and still takes over later, because the search for a successor
    // goes by class.
    list.AddModulator(third);
    list.RemoveModulator(repeat);
    list.AddHead(repeat);
    EXPECT_TRUE(list.RemoveModulator(second));
    EXPECT_EQ(list.GetNoiseModulator(), third);
    list.AddHead(second);
    // The order is now second, repeat, another, placement, third. A noise modulator remains, but
    // it stands before the deleted one, so nothing is remembered.
    EXPECT_TRUE(list.DeleteModulator(third));
    EXPECT_EQ(list.GetNoiseModulator(), nullptr);
    // The same rule holds for transform modulators: another stands before placement and does not
    // take over.
    EXPECT_TRUE(list.DeleteModulator(placement));
    EXPECT_EQ(list.GetTransformModulator(), nullptr);
    // It lives on the stack and is in no list, so a delete that freed its argument without finding
    // it first would corrupt memory.
    CNoiseModulator stranger;
    EXPECT_FALSE(list.RemoveModulator(&stranger));
    EXPECT_FALSE(list.DeleteModulator(&stranger));
    EXPECT_EQ(list.IndexOf(&stranger), -1);

    copy = copy; // self-assignment keeps everything
    EXPECT_EQ(copy.GetCount(), 5);
    // The copy was taken before the removals, so its five elements and noise index 2 must replace
    // all that is left here.
    list = copy;
    EXPECT_EQ(list.IndexOf(list.GetNoiseModulator()), 2);
    list.DeleteAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetNoiseModulator(), nullptr);
}

TEST(ModulatorArchive, EveryKindAndTheListRoundTrip) {
    CModulatorList list;
    auto* noise = new CNoiseModulator;
    noise->lambda = 2.5f;
    noise->octaves = 6;
    noise->omega = 0.25f;
    noise->scale.Set(1, 2, 3);
    auto* repeat = new CRepeatModulator;
    repeat->axis = 1;
    repeat->width = 0.75f;
    repeat->flip.Set(-1, 1, 1);
    repeat->offset.Set(4, 5, 6);
    auto* density = new CDensityModulator;
    density->invert = 1;
    // Nothing here depends on what the reserved fields do. They get different values so that a
    // loss or a swap would show after loading.
    density->reserved1 = 7;
    density->exponent = 3;
    density->radius = 2;
    density->reserved2 = 8;
    density->repeat = 1;
    density->strength = 0.5;
    density->offsetOnly = 1;
    density->jitterOn = 1;
    density->center.Set(1, 1, 1);
    density->spacing.Set(2, 2, 2);
    density->jitter.Set(0.1, 0.2, 0.3);
    auto* spiral = new CSpiralModulator;
    spiral->vector.Set(9, 8, 7);
    spiral->value1 = 0.5f;
    spiral->value2 = 3.0f;
    CTransform t;
    t.SetPathPosition({1, 2, 3}); // stored as keys, so the matrices come back
    auto* placement = new CTransformModulator(t);
    list.AddModulator(repeat);
    list.AddModulator(density);
    list.AddNoiseModulator(noise); // index 2
    list.AddModulator(spiral);
    list.AddTransformModulator(placement); // index 0, pushing the others up
    // The order is now placement, repeat, density, noise, spiral. The noise modulator has moved
    // from 2 to 3, so the indices must be worked out when storing, not when adding.
    Bytes bytes = Store([&](KTArchive& ar) { list.Serialize(ar); });
    EXPECT_EQ(Word(bytes, 0), 1u);
    // The two indices close the record.
    EXPECT_EQ(Word(bytes, bytes.size() - 8), 3u);
    EXPECT_EQ(Word(bytes, bytes.size() - 4), 0u);

    CModulatorList back;
    // If this element survived the load, the count would be 6 and the stored indices would point
    // one place off.
    back.AddModulator(new CModulator); // replaced
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { back.Serialize(ar); }), 0);
    ASSERT_EQ(back.GetCount(), 5);
    EXPECT_EQ(back.IndexOf(back.GetNoiseModulator()), 3);
    EXPECT_EQ(back.IndexOf(back.GetTransformModulator()), 0);
    const CNoiseModulator& n = *back.GetNoiseModulator();
    EXPECT_EQ(n.lambda, 2.5f);
    EXPECT_EQ(n.octaves, 6);
    EXPECT_EQ(n.omega, 0.25f);
    EXPECT_EQ(n.scale, CVector(1, 2, 3));
    // The cast checks nothing by itself, so the class is confirmed before any field is read.
    const auto& r = static_cast<const CRepeatModulator&>(*back.ModulatorAt(back.FindIndex(1)));
    ASSERT_TRUE(r.IsKindOf(KT_RUNTIME_CLASS(CRepeatModulator)));
    EXPECT_EQ(r.axis, 1u);
    EXPECT_EQ(r.width, 0.75f);
    EXPECT_EQ(r.flip, CVector(-1, 1, 1));
    EXPECT_EQ(r.offset, CVector(4, 5, 6));
    const auto& d = static_cast<const CDensityModulator&>(*back.ModulatorAt(back.FindIndex(2)));
    ASSERT_TRUE(d.IsKindOf(KT_RUNTIME_CLASS(CDensityModulator)));
    EXPECT_EQ(d.reserved1, 7);
    EXPECT_EQ(d.reserved2, 8);
    EXPECT_EQ(d.exponent, 3);
    EXPECT_EQ(d.radius, 2);
    EXPECT_EQ(d.strength, 0.5);
    EXPECT_EQ(d.invert + d.repeat + d.offsetOnly + d.jitterOn, 4u);
    EXPECT_EQ(d.jitter, CVector(0.1, 0.2, 0.3));
    const auto& s = static_cast<const CSpiralModulator&>(*back.ModulatorAt(back.FindIndex(4)));
    ASSERT_TRUE(s.IsKindOf(KT_RUNTIME_CLASS(CSpiralModulator)));
    EXPECT_EQ(s.vector, CVector(9, 8, 7));
    EXPECT_EQ(s.value2, 3.0f);
    CVector out;
    // The stored position maps to the origin, which shows that the inverse matrix was rebuilt as
    // well.
    ExpectNear(back.GetTransformModulator()->Transform(out, {1, 2, 3}), {0, 0, 0});

    // Clones carry every field.
    std::unique_ptr<CModulator> clone(d.Clone());
    EXPECT_EQ(static_cast<CDensityModulator&>(*clone).jitter, d.jitter);
    CDensityModulator assigned;
    assigned.AssignFrom(d);
    EXPECT_EQ(assigned.spacing, d.spacing);
}

TEST(ModulatorArchive, HostileRecordsRaiseClearCauses) {
    CModulatorList list;
    auto* noise = new CNoiseModulator;
    // The noise modulator has index 0 and the repeat index 1; the index cases at the end rely on
    // this order.
    list.AddNoiseModulator(noise);
    auto* repeat = new CRepeatModulator;
    list.AddModulator(repeat);
    const Bytes good = Store([&](KTArchive& ar) { list.Serialize(ar); });

    // Each version word: the list's, then the first modulator's own and its base record's.
    for (size_t at : {size_t(0)}) {
        Bytes bad = good;
        PutWord(bad, at, 2);
        CModulatorList back;
        EXPECT_EQ(Load(bad, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badSchema);
    }
    // Level 0 changes the modulator's own version at byte 0, level 1 that of its base record at
    // byte 4.
    for (int level = 0; level < 2; ++level) {
        Bytes record = Store([&](KTArchive& ar) { noise->Serialize(ar); });
        PutWord(record, size_t(level) * 4, 9);
        CNoiseModulator back;
        EXPECT_EQ(Load(record, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badSchema);
    }
    // Cut short anywhere: the end of the data (or a class name cut short).
    for (size_t cut = 1; cut < good.size(); ++cut) {
        // Even the longest piece, one byte short, must fail, because the two closing indices are
        // required.
        Bytes shortened(good.begin(), good.begin() + long(cut));
        CModulatorList back;
        const int cause = Load(shortened, [&](KTArchive& ar) { back.Serialize(ar); });
        EXPECT_TRUE(cause == KTArchiveException::endOfFile || cause == KTArchiveException::badClass)
            << cut << " " << cause;
    }
    // An axis beyond z.
    repeat->axis = 3;
    // Storing accepts the axis; the range is checked when reading, where 3 is the first value
    // refused.
    Bytes axis = Store([&](KTArchive& ar) { repeat->Serialize(ar); });
    CRepeatModulator backRepeat;
    EXPECT_EQ(Load(axis, [&](KTArchive& ar) { backRepeat.Serialize(ar); }), KTArchiveException::badIndex);

    // An element that is not a modulator, a missing one, and one stored twice.
    KTObList foreign;
    Bytes wrongClass = Store([&](KTArchive& ar) {
        ar.WriteDWord(1);
        ar.WriteCount(1);
        ar.WriteObject(&foreign);
        // As an index, -1 names no element, so neither kind is remembered.
        ar.WriteDWord(uint32_t(-1));
        ar.WriteDWord(uint32_t(-1));
    });
    CModulatorList back;
    EXPECT_EQ(Load(wrongClass, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badClass);
    Bytes missing = Store([&](KTArchive& ar) {
        ar.WriteDWord(1);
        ar.WriteCount(1);
        // The record can stop here, since the missing object is refused before the indices are
        // read.
        ar.WriteObject(nullptr);
    });
    EXPECT_EQ(Load(missing, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badIndex);
    EXPECT_EQ(back.GetCount(), 0);
    CSpiralModulator twice;
    // Both entries load as one object. A list that took it twice would also free it twice.
    Bytes doubled = Store([&](KTArchive& ar) {
        ar.WriteDWord(1);
        ar.WriteCount(2);
        ar.WriteObject(&twice);
        ar.WriteObject(&twice);
    });
    EXPECT_EQ(Load(doubled, [&](KTArchive& ar) { back.Serialize(ar); }), KTArchiveException::badIndex);
    EXPECT_EQ(back.GetCount(), 1); // the first copy is owned by the list and freed with it

    // Indices beyond the list, or naming a modulator of another kind, remember nothing.
    for (auto [noiseIndex, transformIndex] : {std::pair{5, 7}, std::pair{1, 0}}) {
        // The first pair lies beyond the two elements. The second pair is in range but crossed: 1
        // is the repeat and 0 the noise modulator. Neither fails the load, and the elements are
        // kept.
        Bytes indices = good;
        PutWord(indices, indices.size() - 8, uint32_t(noiseIndex));
        PutWord(indices, indices.size() - 4, uint32_t(transformIndex));
        CModulatorList again;
        ASSERT_EQ(Load(indices, [&](KTArchive& ar) { again.Serialize(ar); }), 0);
        EXPECT_EQ(again.GetCount(), 2);
        EXPECT_EQ(again.GetNoiseModulator(), nullptr);
        EXPECT_EQ(again.GetTransformModulator(), nullptr);
    }
}
