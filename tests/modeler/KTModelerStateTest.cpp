// The modeler's saved state: its records in every version, the reserved byte, and the objects that
// keep a state only when it was saved.
#include "modeler/KTModelerState.h"

#include <gtest/gtest.h>

#include "foundation/KTArchive.h"
#include "geometry/CMeshObject.h"
#include "scene/C3DObject.h"
#include "scene/CPreviewObject.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;

namespace {

// Builds a state whose fields mostly differ from one another and, where the tests on older records
// depend on it, from the values a load fills in: meshEditMode is 0 and activeViewport 2 here,
// while an old record gives 1 and 0. Changing a number here means changing the literals expected
// in the tests below.
KTModelerState Filled() {
    KTModelerState state;
    state.activeViewport = 2;
    state.fullRecompute = 1;
    state.constraintAxes = CVector(1, 0, 1);
    state.selectThrough = 1;
    state.reserved = 9;
    state.meshEditMode = 0;
    state.preHighlight = 1;
    state.nudgeStep = 25;
    state.uniformScale = 1;
    state.weldTolerance = 3;
    state.falloffStrength = 0.5f;
    state.falloffRings = 4;
    state.inflateStep = 0.25f;
    state.viewportLayout = 1;
    state.valid = 1;
    for (int v = 0; v < KTModelerState::kViewports; ++v) {
        // Each viewport gets its own values, so a swap between viewports shows up: viewport 0 has
        // kind 0 and display mode 3, viewport 3 has kind 3 and display mode 0.
        KTModelerViewportState& viewport = state.viewports[v];
        viewport.viewKind = v;
        viewport.displayMode = 3 - v;
        viewport.option10966 = 0;
        viewport.option10800 = 1;
        viewport.valid = 1;
        for (int k = 0; k < KTModelerViewportState::kViewKinds; ++k) {
            // The bases 100, 200 and 10.0 keep the three arrays apart; at index 6 they give 106,
            // 206 and 16.0, which the test of older viewports expects.
            viewport.viewBits[k] = 100 + k;
            viewport.displayBits[k] = 200 + k;
            viewport.viewingDistances[k] = 10.0 + k;
        }
        // Only placement 1 is set, with the viewport's index as x, so it is also the only
        // placement the comparisons look at.
        viewport.cameraPlacements[1].SetPosition(CVector(v, 2, 3));
    }
    return state;
}

// Compares field by field with EXPECT, so one mismatch does not hide the others. A field added to
// the viewport state needs a line here, or the round trip will not notice its loss.
void ExpectSameViewport(const KTModelerViewportState& a, const KTModelerViewportState& b) {
    EXPECT_EQ(a.viewKind, b.viewKind);
    EXPECT_EQ(a.displayMode, b.displayMode);
    EXPECT_EQ(a.option10966, b.option10966);
    EXPECT_EQ(a.option10800, b.option10800);
    EXPECT_EQ(a.valid, b.valid);
    for (int k = 0; k < KTModelerViewportState::kViewKinds; ++k) {
        EXPECT_EQ(a.viewBits[k], b.viewBits[k]);
        EXPECT_EQ(a.displayBits[k], b.displayBits[k]);
        EXPECT_DOUBLE_EQ(a.viewingDistances[k], b.viewingDistances[k]);
    }
    EXPECT_EQ(a.cameraPlacements[1].position, b.cameraPlacements[1].position);
}

// A state record of version 1 or 2: the fields that version stores, in its order.
Bytes OldState(const KTModelerState& s, uint32_t version) {
    return Store([&](KTArchive& ar) {
        ar.WriteDWord(version);
        // Serialize is not const because the same method also loads; the cast lets a const source
        // be stored.
        for (const KTModelerViewportState& viewport : s.viewports)
            const_cast<KTModelerViewportState&>(viewport).Serialize(ar);
        // Neither activeViewport nor meshEditMode is written, so the loader has to supply both.
        ar << s.fullRecompute;
        const_cast<CVector&>(s.constraintAxes).Serialize(ar);
        // Version 1 has one more word here. A loader that did not skip it would read each later
        // field four bytes too early.
        if (version == 1)
            ar.WriteDWord(77);
        // The 5 stands where the reserved byte goes. The cast matters, since a plain int would be
        // written wider and shift what follows.
        ar << s.selectThrough << uint8_t(5) << s.preHighlight << s.moveAlongNormals
           << s.smoothNormalsForMoves;
        ar << s.nudgeStep << s.updateAllViewports << s.uniformScale;
        ar << s.weldTolerance << s.falloffStrength << s.falloffRings << s.falloffWeighting << s.inflateStep
           << s.viewportLayout;
        ar << s.valid;
    });
}

TEST(ModelerState, RoundTripsWithEveryFieldButTheReservedByte) {
    KTModelerState state = Filled();
    const Bytes bytes = Store([&](KTArchive& ar) { state.Serialize(ar); });
    KTModelerState loaded;
    // 4 is neither the 9 in the source nor the 0 in the record, so it survives only if loading
    // leaves the member alone.
    loaded.reserved = 4;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    EXPECT_EQ(loaded.reserved, 4) << "written as 0 and not read";
    EXPECT_EQ(loaded.activeViewport, 2);
    EXPECT_EQ(loaded.meshEditMode, 0);
    EXPECT_EQ(loaded.constraintAxes, CVector(1, 0, 1));
    EXPECT_EQ(loaded.nudgeStep, 25);
    EXPECT_FLOAT_EQ(loaded.falloffStrength, 0.5f);
    EXPECT_FLOAT_EQ(loaded.inflateStep, 0.25f);
    EXPECT_EQ(loaded.falloffRings, 4);
    EXPECT_EQ(loaded.viewportLayout, 1);
    EXPECT_TRUE(loaded.IsValid());
    for (int v = 0; v < KTModelerState::kViewports; ++v)
        ExpectSameViewport(loaded.viewports[v], state.viewports[v]);

    // Copies and assignment carry everything, the reserved byte too.
    KTModelerState copy(state);
    EXPECT_EQ(copy.reserved, 9);
    ExpectSameViewport(copy.viewports[3], state.viewports[3]);
    // Invalidating the state must also clear the valid flag of every viewport, not just its own.
    copy.Invalidate();
    EXPECT_FALSE(copy.IsValid());
    for (const KTModelerViewportState& viewport : copy.viewports)
        EXPECT_EQ(viewport.valid, 0);
}

TEST(ModelerState, AFreshStateIsInvalidThroughout) {
    KTModelerState fresh;
    const Bytes bytes = Store([&](KTArchive& ar) { fresh.Serialize(ar); });
    // The target starts with all valid flags at 1, so the zeros expected below can only come from
    // the loaded record.
    KTModelerState loaded = Filled();
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    EXPECT_FALSE(loaded.IsValid());
    for (const KTModelerViewportState& viewport : loaded.viewports)
        EXPECT_EQ(viewport.valid, 0);
}

TEST(ModelerState, OlderStatesFillInWhatTheyLack) {
    const KTModelerState source = Filled();
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        KTModelerState loaded;
        ASSERT_EQ(Load(OldState(source, version), [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
        // The source holds 0 here and 2 for activeViewport, so 1 and 0 are filled in by the load
        // and not carried over.
        EXPECT_EQ(loaded.meshEditMode, 1);
        EXPECT_EQ(loaded.activeViewport, 0);
        // This field lies behind the extra word of version 1, so a correct 25 also shows that the
        // word was skipped.
        EXPECT_EQ(loaded.nudgeStep, 25);
        EXPECT_EQ(loaded.viewportLayout, 1);
        EXPECT_TRUE(loaded.IsValid());
        // Stored again as version 4, without the unused word of version 1.
        const Bytes again = Store([&](KTArchive& ar) { loaded.Serialize(ar); });
        EXPECT_EQ(Word(again, 0), 4u);
        // The size is measured against version 2, which has no extra word; the five added bytes
        // are the two fields that the older records lack.
        EXPECT_EQ(again.size(), OldState(source, 2).size() + 1 + 4);
    }
    // The versions just outside the range 1 to 4. The record is the version word alone, so that
    // word has to cause the refusal.
    for (uint32_t version : {0u, 5u}) {
        KTModelerState loaded;
        EXPECT_EQ(Load(ByteWriter().U32(version).bytes(), [&](KTArchive& ar) { loaded.Serialize(ar); }),
                  KTArchiveException::badSchema);
    }
}

TEST(ModelerViewportState, OlderViewportsFillInWhatTheyLack) {
    KTModelerViewportState source = Filled().viewports[1];
    const Bytes full = Store([&](KTArchive& ar) { source.Serialize(ar); });
    for (uint32_t version : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(version);
        // The current record with the version's missing tail cut away.
        Bytes bytes = full;
        PutWord(bytes, 0, version);
        // The cuts add up from the end of the record: version 4 loses 1 byte, version 3 loses 29,
        // version 2 loses 85 and version 1 loses 113. This works only while the newer fields stay
        // at the tail in this order.
        size_t drop = 1; // option 10966
        if (version < 4)
            drop += 7 * 4;
        if (version < 3)
            drop += 7 * 8;
        if (version < 2)
            drop += 7 * 4;
        bytes.resize(bytes.size() - drop);
        KTModelerViewportState loaded;
        ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
        EXPECT_EQ(loaded.viewKind, 1);
        // The source has 0, so the 1 is the value filled in for a missing option; the uncut record
        // further down gives 0.
        EXPECT_EQ(loaded.option10966, 1);
        // Index 6 is the last view kind. Version 1 gets the default 0x700, later ones the stored
        // 100 + 6.
        EXPECT_EQ(loaded.viewBits[6], version >= 2 ? 106 : 0x700);
        EXPECT_DOUBLE_EQ(loaded.viewingDistances[6], version >= 3 ? 16.0 : 15.0);
        EXPECT_EQ(loaded.displayBits[6], version >= 4 ? 206 : 0);
        EXPECT_EQ(loaded.cameraPlacements[1].position, CVector(1, 2, 3));
    }
    KTModelerViewportState loaded;
    ASSERT_EQ(Load(full, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    EXPECT_EQ(loaded.option10966, 0);
    EXPECT_EQ(Load(ByteWriter().U32(6).bytes(), [&](KTArchive& ar) { loaded.Serialize(ar); }),
              KTArchiveException::badSchema);
}

// An object record of version 5, whose modeler state follows inline.
Bytes ObjectWithInlineState(const KTModelerState& state) {
    // The words must follow the order of the version 5 object record exactly, as nothing in the
    // stream marks where a field begins.
    return Store([&](KTArchive& ar) {
        ar.WriteDWord(5);
        CPreviewObject preview;
        preview.SetName("edited");
        preview.Serialize(ar);
        ar.WriteDWord(0);
        ar.WriteObject(nullptr);
        ar.WriteCount(0);
        CTransform transform;
        transform.Serialize(ar);
        ar.WriteCount(0);
        ar.WriteDWord(0);
        // Read back as the refraction index. It comes directly before the state, so a correct 1.2
        // shows the loader was still in step there.
        ar.WriteDouble(1.2);
        const_cast<KTModelerState&>(state).Serialize(ar);
    });
}

TEST(ModelerState, OldObjectsKeepOnlyASavedState) {
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        KTModelerState state = Filled();
        // All other fields stay filled in both cases, so the valid flag alone decides whether the
        // object keeps the state.
        state.valid = saved ? 1 : 0;
        C3DObject object;
        ASSERT_EQ(Load(ObjectWithInlineState(state), [&](KTArchive& ar) { object.Serialize(ar); }), 0);
        EXPECT_STREQ(object.GetName().GetString(), "edited");
        EXPECT_DOUBLE_EQ(object.GetRefractionIndex(), 1.2);
        if (!saved) {
            EXPECT_EQ(object.GetModelerState(), nullptr);
            continue;
        }
        auto* kept = dynamic_cast<KTModelerState*>(object.GetModelerState());
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->nudgeStep, 25);

        // The current record stores it as a reference of its class and reads it back.
        const Bytes bytes = Store([&](KTArchive& ar) { object.Serialize(ar); });
        C3DObject again;
        ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { again.Serialize(ar); }), 0);
        auto* read = dynamic_cast<KTModelerState*>(again.GetModelerState());
        ASSERT_NE(read, nullptr);
        // activeViewport is 2 only if the state survived both the inline record and the second
        // trip through the current one.
        EXPECT_EQ(read->activeViewport, 2);
    }
}

// A mesh record of version 3 without geometry: its modeler state follows the surface-name counters.
TEST(ModelerState, OldMeshesKeepOnlyASavedState) {
    for (bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        KTModelerState state = Filled();
        state.valid = saved ? 1 : 0;
        const Bytes bytes = Store([&](KTArchive& ar) {
            ar.WriteDWord(3);
            CMeshObject source;
            // The qualified call writes just the base class part; the virtual one would write a
            // whole mesh record in the current layout.
            source.C3DObject::Serialize(ar);
            ar.WriteDWord(0);
            ar.WriteFloat(30.0f);
            ar.WriteDWord(4);
            ar.WriteDWord(5);
            ar.WriteDWord(6);
            state.Serialize(ar);
        });
        CMeshObject mesh;
        ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { mesh.Serialize(ar); }), 0);
        auto* kept = dynamic_cast<KTModelerState*>(mesh.GetModelerState());
        if (!saved) {
            EXPECT_EQ(kept, nullptr);
            continue;
        }
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->nudgeStep, 25);
    }
}

} // namespace
