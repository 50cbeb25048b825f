/*
 * Checks how a CSurfaceMaterial binds a material: reference counts, undo records, change notices,
 * links to other surfaces, copying and storage. A surface holds a counted reference to its
 * material and also keeps the material's identity, which is the part that is stored. When surfaces
 * are linked, setting a material or a time on one passes along the chain to its end. The counts
 * expected here include the one reference each Held object keeps, so a material or surface nobody
 * else uses stands at 1.
 */
#include <gtest/gtest.h>

#include "foundation/KTArchive.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using scenetest::Held;

namespace {

// Counts only the material change code, so other notices sent by the surface do not disturb the
// totals.
struct CodeCounter : KTChangeListener {
    void OnChange(KTChangeObject*, int code, void*) override {
        if (code == CSurfaceMaterial::changeMaterial)
            ++count;
    }
    int count = 0;
};

class SurfaceMaterialTest : public scenetest::UndoTest {};

TEST_F(SurfaceMaterialTest, BindingCountsReferencesRecordsAndNotifies) {
    Held<CMaterial> a, b;
    Held<CSurfaceMaterial> surface(KTString("front"), nullptr);
    EXPECT_EQ(surface->GetDescription(), KTString("front"));
    CodeCounter heard;
    surface->AddChangeListener(&heard);

    // The time is set before there is a material; binding has to pass it on, which the check of
    // the material's time below shows.
    surface->SetTime(3.0);
    Step([&] { surface->SetMaterial(a.get()); });
    EXPECT_EQ(surface->material, a.get());
    // One reference from Held and one from the surface.
    EXPECT_EQ(a->GetRefCount(), 2);
    EXPECT_TRUE(surface->materialId == a->id);
    EXPECT_EQ(a->GetTime(), 3.0);
    EXPECT_EQ(heard.count, 1);

    // The same material again: no step, no notice, but the identity follows the material.
    a->id.Generate();
    const int records = m_undo.GetRecordCount();
    Step([&] { surface->SetMaterial(a.get()); });
    EXPECT_EQ(m_undo.GetRecordCount(), records);
    EXPECT_EQ(heard.count, 1);
    EXPECT_TRUE(surface->materialId == a->id);

    Step([&] { surface->SetMaterial(b.get()); });
    EXPECT_EQ(a->GetRefCount(), 2); // the undo record holds the old material
    EXPECT_EQ(b->GetRefCount(), 2);
    // Undo swaps the two materials' holders: the surface takes the old one back and the redo
    // record takes over the reference to the new one, so both counts stay at 2.
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(surface->material, a.get());
    EXPECT_EQ(b->GetRefCount(), 2); // now held by the redo record
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(surface->material, b.get());

    Step([&] { surface->SetMaterial(nullptr); });
    EXPECT_EQ(surface->material, nullptr);
    // A new CUniqueID draws a fresh counter value, so an identity of zeros has to be made with
    // Clear.
    const CUniqueID zero = [] {
        CUniqueID id;
        id.Clear();
        return id;
    }();
    EXPECT_TRUE(surface->materialId == zero);
    EXPECT_FALSE(surface->materialId == CUniqueID());
    // The listener is a local declared after the surface and is destroyed before it, so it must be
    // taken off first or the surface would keep a dangling pointer.
    surface->RemoveChangeListener(&heard);
}

TEST_F(SurfaceMaterialTest, LinksShareTheMaterialAtTheEndOfTheChain) {
    Held<CMaterial> own, shared;
    Held<CSurfaceMaterial> end(KTString("end"), nullptr);
    Held<CSurfaceMaterial> middle(KTString("middle"), nullptr);
    Held<CSurfaceMaterial> start(KTString("start"), own.get());
    ASSERT_EQ(own->GetRefCount(), 2);

    // Builds the chain start -> middle -> end. Each link counts a reference to the surface it
    // points to, so middle stands at 2 once start is linked.
    middle->SetLinkedSurface(end.get());
    start->SetLinkedSurface(middle.get());
    EXPECT_EQ(start->material, nullptr); // the link drops the own material
    // No undo step is open here, so no record keeps the dropped material and its count falls
    // straight back to 1.
    EXPECT_EQ(own->GetRefCount(), 1);
    EXPECT_EQ(middle->GetRefCount(), 2);

    // Setting the material at the start walks to the end of the chain; the surfaces on the way
    // keep a null material and find the shared one through GetEffectiveMaterial.
    start->SetMaterial(shared.get());
    EXPECT_EQ(start->material, nullptr);
    EXPECT_EQ(middle->material, nullptr);
    EXPECT_EQ(end->material, shared.get());
    EXPECT_EQ(start->GetEffectiveMaterial(), shared.get());
    EXPECT_TRUE(start->GetLinkedUniqueID() == shared->id);

    // Time and animation questions follow the link.
    start->SetTime(7.0);
    EXPECT_EQ(shared->GetTime(), 7.0);

    start->SetLinkedSurface(nullptr);
    EXPECT_EQ(middle->GetRefCount(), 1);
    // Unlinking does not bring back the material that was dropped when the link was made.
    EXPECT_EQ(start->GetEffectiveMaterial(), nullptr);
}

TEST_F(SurfaceMaterialTest, ReleasePreviewUnbindsAndUnlinks) {
    Held<CMaterial> material;
    Held<CSurfaceMaterial> other;
    Held<CSurfaceMaterial> surface(KTString("side"), material.get());
    surface->surfaceValue = 5;
    // Binding and linking are tested in turn because setting a link drops the surface's own
    // material, so one surface cannot hold both at once.
    surface->ReleasePreview();
    EXPECT_EQ(surface->material, nullptr);
    EXPECT_EQ(material->GetRefCount(), 1);
    EXPECT_EQ(surface->surfaceValue, 0);
    EXPECT_TRUE(surface->GetDescription().IsEmpty());
    surface->SetLinkedSurface(other.get());
    // A second release on the same object must work too, and must give back the reference held on
    // the linked surface.
    surface->ReleasePreview();
    EXPECT_EQ(surface->linkedSurface, nullptr);
    EXPECT_EQ(other->GetRefCount(), 1);
}

TEST_F(SurfaceMaterialTest, ModelerMarkIsNotTheChangedBit) {
    Held<CSurfaceMaterial> surface;
    surface->SetModelerSelected(true);
    EXPECT_TRUE(surface->IsModelerSelected());
    EXPECT_EQ(surface->GetFlags() & CAnimatedObject::kChangedByEvaluation, 0u);
    surface->SetTime(1.0); // clears the changed bit only
    EXPECT_TRUE(surface->IsModelerSelected());
    surface->SetModelerSelected(false);
    EXPECT_FALSE(surface->IsModelerSelected());
}

TEST_F(SurfaceMaterialTest, CopiedArrayHoldsClones) {
    Held<CMaterial> material, other;
    CSurfaceMaterialArray source;
    source.SetAtGrow(0, new CSurfaceMaterial(KTString("a"), material.get()));
    source.GetSurface(0)->EnableUndo();
    // An empty slot has to stay empty in the copy, neither skipped nor filled with a new surface.
    source.SetAtGrow(1, nullptr);
    CSurfaceMaterialArray copy;
    copy = source;
    ASSERT_EQ(copy.GetSize(), 2);
    ASSERT_NE(copy.GetSurface(0), source.GetSurface(0));
    EXPECT_EQ(copy.GetSurface(1), nullptr);
    EXPECT_EQ(copy.GetSurface(0)->material, material.get());
    EXPECT_EQ(copy.GetSurface(0)->GetDescription(), KTString("a"));
    // The surfaces are cloned but the material is shared: one reference from Held, one from the
    // source's surface and one from its clone.
    EXPECT_EQ(material->GetRefCount(), 3);
    copy.GetSurface(0)->SetMaterial(other.get());
    EXPECT_EQ(source.GetSurface(0)->material, material.get());
    // An index past the end or below zero gives null, so callers can test the result and need no
    // range check of their own.
    EXPECT_EQ(copy.GetSurface(5), nullptr);
    EXPECT_EQ(copy.GetSurface(-1), nullptr);
}

TEST_F(SurfaceMaterialTest, StoredSurfaceKeepsTheIdentityNotTheMaterial) {
    Held<CMaterial> material;
    material->SetDescription(KTString("Gold"));
    Held<CSurfaceMaterial> surface(KTString("rim"), material.get());
    surface->surfaceValue = -4;
    surface->surfaceValue2 = 9;
    const kalvotest::Bytes bytes = kalvotest::Store([&](KTArchive& ar) { surface->Serialize(ar); });
    // The record opens with its version, here 3. The test below writes 4 over this word to get the
    // schema error.
    EXPECT_EQ(kalvotest::Word(bytes, 0), 3u);

    Held<CSurfaceMaterial> read;
    ASSERT_EQ(kalvotest::Load(bytes, [&](KTArchive& ar) { read->Serialize(ar); }), 0);
    // Reading yields the identity without a pointer, so the surface has no material until one is
    // set.
    EXPECT_EQ(read->material, nullptr);
    EXPECT_TRUE(read->materialId == material->id);
    EXPECT_EQ(read->surfaceValue, -4);
    // The second value was 9 when stored and is 0 in the new surface: it does not survive the
    // round trip.
    EXPECT_EQ(read->surfaceValue2, 0);
    EXPECT_EQ(read->GetDescription(), KTString("rim"));

    kalvotest::Bytes bad = bytes;
    kalvotest::PutWord(bad, 0, 4);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { read->Serialize(ar); }),
              KTArchiveException::badSchema);
    // Cut short: the archive's end-of-file cause, never a crash.
    bad.assign(bytes.begin(), bytes.end() - 3);
    EXPECT_EQ(kalvotest::Load(bad, [&](KTArchive& ar) { read->Serialize(ar); }),
              KTArchiveException::endOfFile);
}

} // namespace
