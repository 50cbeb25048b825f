// The stored scene: a round trip with every field compared, every older version laid out field by field,
// and files that are cut short, hostile or of an unknown version.
#include "scene/CSceneObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "foundation/KTArchive.h"
#include "foundation/KTUndoMapStringToUndoObject.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/CLightObject.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace scenetest;

namespace {

// A surface as the oldest files store it: the material itself rather than only its identity.
class EmbeddedMaterialSurface : public KTObject {
public:
    // The description goes into the record through `named`; the material is a plain pointer, so
    // the caller must keep it alive until the surface has been written.
    explicit EmbeddedMaterialSurface(CMaterial* m) : material(m) { named.SetDescription("old surface"); }
    // Names the class of a real surface, so the reader builds a CSurfaceMaterial from bytes that
    // this stand-alone writer laid out.
    KTRuntimeClass* GetRuntimeClass() const override { return KT_RUNTIME_CLASS(CSurfaceMaterial); }
    // The whole material is written ahead of its identity. A version-3 scene has no material list
    // in front, so this is the place where its reader gets the material from.
    void Serialize(KTArchive& ar) override {
        ar.WriteDWord(2);
        named.Serialize(ar);
        ar.WriteObject(material);
        material->id.Serialize(ar);
        ar.WriteDWord(0);
    }
    CNamedObject named;
    CMaterial* material;
};

// A child whose version-4 record holds one surface of that kind.
class OldChild : public KTObject {
public:
    // Both names are "child", as on the ordinary child in OldFile, so one set of checks after
    // loading serves the embedded and the listed form.
    explicit OldChild(CMaterial* m) : surface(m) {
        preview.SetName("child");
        preview.SetDescription("child");
    }
    KTRuntimeClass* GetRuntimeClass() const override { return KT_RUNTIME_CLASS(C3DObject); }
    // The fields follow the same order as OldFile::WriteObjectPart: version, preview part, flags,
    // a null object, surfaces, transform, children and two closing values. Here there is one
    // surface and no child, there no surface and one child.
    void Serialize(KTArchive& ar) override {
        ar.WriteDWord(4);
        preview.Serialize(ar);
        ar.WriteDWord(0);
        ar.WriteObject(nullptr);
        ar.WriteCount(1);
        ar.WriteObject(&surface);
        CTransform transform;
        transform.Serialize(ar);
        ar.WriteCount(0);
        ar.WriteDWord(0);
        ar.WriteDouble(1.5);
    }
    CPreviewObject preview;
    EmbeddedMaterialSurface surface;
};

// The fields every reader of an old version shares, and what the loaded scene must show.
struct OldFile {
    // Declared before `holdMaterial`, which is initialised from it; members are built in
    // declaration order, so swapping the two would hand the holder an unset pointer.
    CMaterial* material = NewMaterial("brass", 0.35f);
    Held<CMaterial> holdMaterial{material};
    Held<C3DObject> child{NewObject("child")};
    // The five parts differ, so a mixed-up field shows. After loading, the test looks for 0.1 in
    // red, 0.4 in the extra part and 0.25 in transparency, the last only from version 4 on.
    CColor background{0.1f, 0.2f, 0.3f, 0.4f, 0.25f};
    CColor ambient{0.6f, 0.5f, 0.4f, 0.0f, 0.0f};
    Held<CEnvironment> environment{new CEnvironment};
    // This bit lies apart from those the reader adds, so the test can tell stored flags from added
    // ones: 0x4 with 0x1 gives 0x5.
    static constexpr uint32_t kStoredFlags = 0x4;
    // Differs from 20, the depth expected of versions 1 to 3, so a reader that wrongly kept or
    // wrongly replaced the stored depth is noticed.
    static constexpr uint32_t kStoredDepth = 7;

    // Gives the ordinary child one surface bound to the brass material. It is the child written
    // for the versions that store a material list, where the surface finds its material by
    // identity.
    OldFile() {
        environment->SetDescription("sky");
        CSurfaceMaterial* surface = new CSurfaceMaterial("face", material);
        surface->EnableUndo();
        child->GetSurfaces()->SetAtGrow(0, surface);
    }

    // Comes ahead of the object part in the record, so the materials are already read when the
    // surfaces that name them by identity arrive.
    void WriteMaterials(KTArchive& ar) {
        ar.WriteCount(1);
        ar.WriteObject(material);
    }
    // The object part of a version-4 object record: the scene's own surfaces, transform and one child.
    void WriteObjectPart(KTArchive& ar, bool embeddedMaterial) {
        ar.WriteDWord(4);
        CPreviewObject preview;
        // This name must not survive loading: the tests expect the scene to carry resource text
        // 21520 instead.
        preview.SetName("stored name");
        preview.Serialize(ar);
        ar.WriteDWord(C3DObject::kSceneRoot);
        ar.WriteObject(nullptr);
        ar.WriteCount(0);
        CTransform transform;
        transform.Serialize(ar);
        ar.WriteCount(1);
        // Version 3 needs the child that carries its material with it; in the other versions the
        // real child is stored and relies on the list written earlier.
        if (embeddedMaterial) {
            OldChild oldChild(material);
            ar.WriteObject(&oldChild);
        } else {
            ar.WriteObject(child.get());
        }
        ar.WriteDWord(0);
        ar.WriteDouble(1.0);
    }
    // Depth comes before flags, and the camera list before the light list. Both are plain numbers
    // or counts with nothing to mark them, so a changed order would be read as wrong values.
    void WriteTail(KTArchive& ar) {
        ar.WriteDWord(kStoredDepth);
        ar.WriteDWord(kStoredFlags);
        ar.WriteCount(0); // view cameras
        ar.WriteCount(0); // system lights
    }
};

// Builds a whole scene record in the layout of the given version, 1 to 6. Version 3 leaves out the
// material list, version 6 adds a string map after it, version 1 adds an object after the
// threshold, and versions from 4 on store an environment between the two colours. The rest is
// common to all six.
Bytes OldVersion(OldFile& f, uint32_t version) {
    return Store([&](KTArchive& ar) {
        ar.WriteDWord(version);
        if (version != 3)
            f.WriteMaterials(ar);
        // The map is empty, but its own record still takes up bytes that a version-6 reader
        // expects before the object part.
        if (version == 6) {
            KTUndoMapStringToUndoObject sources;
            sources.Serialize(ar);
        }
        f.WriteObjectPart(ar, version == 3);
        ar.WriteDouble(0.5); // trace threshold, replaced on reading
        // A slot found in version 1 alone. A colour is put here and a null object in
        // WithUnusedMaterial, so the reader has to accept both.
        if (version == 1) {
            CColor dropped(1, 1, 1);
            ar.WriteObject(&dropped);
        }
        f.background.Serialize(ar);
        // Versions 1 to 3 have no environment field, not even a null one; writing it there would
        // shift the ambient colour and everything after it.
        if (version >= 4)
            ar.WriteObject(f.environment.get());
        f.ambient.Serialize(ar);
        f.WriteTail(ar);
    });
}

class SceneRecordTest : public UndoTest {
protected:
    WithResources resources;
};

TEST_F(SceneRecordTest, ASceneRoundTripsWithEveryField) {
    Held<CSceneObject> scene;
    Held<C3DObject> group{NewObject("group")};
    Held<C3DObject> leaf{NewObject("leaf")};
    scene->AddChild(group.get());
    // The leaf sits two levels below the scene, so the round trip also covers children of children
    // and their parent links.
    group->AddChild(leaf.get());
    Held<CMaterial> gold{NewMaterial("gold", 0.2f)};
    Held<CMaterial> jade{NewMaterial("jade", 0.8f)};
    leaf->AddSurface("top", gold.get());
    leaf->AddSurface("side", jade.get());
    group->AddSurface("all", nullptr);
    // The group's surface, added without a material, now shares the leaf's first one. After
    // loading, the two must again point to one object, not to two equal copies.
    group->SetSurfaceMaterial(0, leaf->GetSurfaceMaterial(0), false, true);
    group->SetPosition(CVector(1, 2, 3));
    scene->SetBackgroundColor(CColor(0.1f, 0.2f, 0.3f, 0.4f, 0.5f));
    scene->SetAmbientColor(CColor(0.7f, 0.6f, 0.5f, 0.25f, 0.125f));
    CEnvironment* sky = new CEnvironment;
    sky->EnableUndo();
    sky->SetDescription("sky");
    scene->SetEnvironment(sky);
    scene->SetSceneFlagBits(CSceneObject::kLightsInBounds);

    // Stored at time 5: the record holds the state at 0, and the scene is back at 5 afterwards.
    leaf->SetAnimateMode();
    // The move is made at time 5 in animate mode, so the leaf stands at (9, 9, 9) there and still
    // at the origin at time 0. Without that difference the test could not tell which time was
    // stored.
    leaf->SetTime(5.0);
    leaf->SetPosition(CVector(9, 9, 9));
    leaf->ClearAnimateMode();
    scene->SetTime(5.0);
    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(scene.get()); });
    EXPECT_DOUBLE_EQ(scene->GetTime(), 5.0);
    EXPECT_DOUBLE_EQ(leaf->GetPosition().x, 9.0);

    CSceneObject* loaded = nullptr;
    // Load gives 0 when reading succeeded and the cause of the archive exception otherwise.
    // Stopping here keeps the checks below from using a null scene.
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CSceneObject>(); }), 0);
    ASSERT_NE(loaded, nullptr);
    Held<CSceneObject> hold{loaded};

    EXPECT_STREQ(loaded->GetName().GetString(), Text(21520).GetString());
    ASSERT_EQ(loaded->GetChildCount(), 1);
    C3DObject* loadedGroup = loaded->GetChildAt(0);
    ASSERT_EQ(loadedGroup->GetChildCount(), 1);
    C3DObject* loadedLeaf = loadedGroup->GetChildAt(0);
    EXPECT_STREQ(loadedGroup->GetName().GetString(), "group");
    EXPECT_STREQ(loadedLeaf->GetName().GetString(), "leaf");
    EXPECT_EQ(loadedLeaf->GetParent(), loadedGroup);
    EXPECT_EQ(loadedGroup->GetPosition(), CVector(1, 2, 3));
    EXPECT_EQ(loadedLeaf->GetPosition(), CVector(0, 0, 0)) << "the leaf's state at time 0";

    // Materials: the same identities and finishes, bound by identity to the loaded list's materials.
    ASSERT_EQ(loaded->GetMaterialList()->GetList().GetCount(),
              scene->GetMaterialList()->GetList().GetCount());
    // Surfaces are compared by index, so their order has to survive as well as their materials.
    for (int i = 0; i < leaf->GetSurfaceCount(); ++i) {
        SCOPED_TRACE(i);
        CMaterial* before = leaf->GetSurfaceMaterial(i);
        CMaterial* after = loadedLeaf->GetSurfaceMaterial(i);
        ASSERT_NE(after, nullptr);
        // Equal identity but a different address: the loaded scene must have materials of its own
        // rather than share those of the scene still open.
        EXPECT_NE(after, before);
        EXPECT_TRUE(after->id == before->id);
        EXPECT_STREQ(after->GetDescription().GetString(), before->GetDescription().GetString());
        EXPECT_FLOAT_EQ(after->finish.diffuse, before->finish.diffuse);
        EXPECT_EQ(loaded->FindMaterialById(after->id, true), after);
        EXPECT_STREQ(loadedLeaf->GetSurface(i)->GetDescription().GetString(),
                     leaf->GetSurface(i)->GetDescription().GetString());
    }
    EXPECT_EQ(loadedGroup->GetSurfaceMaterial(0), loadedLeaf->GetSurfaceMaterial(0)) << "still shared";

    const CColor background = loaded->GetBackgroundColor();
    const CColor ambient = loaded->GetAmbientColor();
    EXPECT_TRUE(background == scene->GetBackgroundColor());
    EXPECT_TRUE(ambient == scene->GetAmbientColor());
    ASSERT_NE(loaded->GetEnvironment(), nullptr);
    EXPECT_TRUE(loaded->GetEnvironment()->id == sky->id);
    EXPECT_STREQ(loaded->GetEnvironment()->GetDescription().GetString(), "sky");
    EXPECT_EQ(loaded->GetMaximumTraceDepth(), scene->GetMaximumTraceDepth());
    EXPECT_EQ(loaded->GetSceneFlags(), scene->GetSceneFlags());
    // The threshold is not taken from the record; the reader sets it to 1/255, which the older
    // versions, stored with 0.5, check too.
    EXPECT_DOUBLE_EQ(loaded->GetTraceThreshold(), 1.0 / 255.0);
    EXPECT_EQ(loaded->GetSurfaceCount(), 1);
    EXPECT_EQ(loaded->GetSystemLightList()->GetCount(), scene->GetSystemLightList()->GetCount());
    EXPECT_EQ(loaded->GetViewCameraList()->GetCount(), 0);
}

TEST_F(SceneRecordTest, EveryOlderVersionLoads) {
    struct Case {
        uint32_t version;
        int32_t depth;
        float transparency;
        uint32_t addedFlags;
        bool environment;
    };
    // Versions 1 to 3 lose the stored depth and transparency and get 20 and 1.0. Versions 1 to 4
    // also gain the flag 0x20000000, and all six gain 0x1. With the stored 0x4, version 4 ends at
    // 0x20000005 and version 5 at 0x5.
    const Case cases[] = {
        {1, 20, 1.0f, 0x20000001, false}, {2, 20, 1.0f, 0x20000001, false}, {3, 20, 1.0f, 0x20000001, false},
        {4, 7, 0.25f, 0x20000001, true},  {5, 7, 0.25f, 0x1, true},         {6, 7, 0.25f, 0x1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        OldFile file;
        const Bytes bytes = OldVersion(file, c.version);
        Held<CSceneObject> scene;
        // The scene's Serialize is called directly, as these bytes begin with the version number
        // and not with the class header that WriteObject puts before an object.
        ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { scene->Serialize(ar); }), 0);

        EXPECT_STREQ(scene->GetName().GetString(), Text(21520).GetString());
        EXPECT_STREQ(scene->GetDescription().GetString(), Text(21520).GetString());
        EXPECT_EQ(scene->GetMaximumTraceDepth(), c.depth);
        EXPECT_DOUBLE_EQ(scene->GetTraceThreshold(), 1.0 / 255.0);
        EXPECT_EQ(scene->GetSceneFlags(), OldFile::kStoredFlags | c.addedFlags);
        const CColor background = scene->GetBackgroundColor();
        EXPECT_FLOAT_EQ(background.m_red, 0.1f);
        EXPECT_FLOAT_EQ(background.m_extra, 0.4f);
        EXPECT_FLOAT_EQ(background.m_transparency, c.transparency);
        EXPECT_TRUE(scene->GetAmbientColor() == file.ambient);
        if (c.environment) {
            ASSERT_NE(scene->GetEnvironment(), nullptr);
            EXPECT_STREQ(scene->GetEnvironment()->GetDescription().GetString(), "sky");
        } else {
            EXPECT_EQ(scene->GetEnvironment(), nullptr) << "left as it was";
        }

        // The child with its surface bound to the scene's material of the stored identity (version 3:
        // taken from the surface itself).
        ASSERT_EQ(scene->GetChildCount(), 1);
        C3DObject* child = scene->GetChildAt(0);
        EXPECT_STREQ(child->GetName().GetString(), "child");
        ASSERT_EQ(child->GetSurfaceCount(), 1);
        CMaterial* bound = child->GetSurfaceMaterial(0);
        ASSERT_NE(bound, nullptr);
        EXPECT_TRUE(bound->id == file.material->id);
        EXPECT_FLOAT_EQ(bound->finish.diffuse, 0.35f);
        // One material in each case. For version 3 this shows that the surface's own material was
        // entered in the scene's list, as the record held no list.
        EXPECT_EQ(scene->GetMaterialList()->GetList().GetCount(), 1);
        EXPECT_EQ(scene->FindMaterialById(file.material->id, true), bound);
    }
}

TEST_F(SceneRecordTest, UnknownVersionsAreRefused) {
    // The values just below and just above the readable range of 1 to 6, and the largest one,
    // which a signed comparison would take for -1.
    for (uint32_t version : {0u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(version);
        Held<CSceneObject> scene;
        // Nothing follows the version, so the refusal has to come from the number itself; a reader
        // that went on would run out of bytes and report another cause.
        const Bytes bytes = ByteWriter().U32(version).bytes();
        EXPECT_EQ(Load(bytes, [&](KTArchive& ar) { scene->Serialize(ar); }), KTArchiveException::badSchema);
    }
}

TEST_F(SceneRecordTest, AFileCutShortAnywhereGivesAnErrorAndLeavesTheOpenSceneAlone) {
    Held<CSceneObject> open;
    Held<C3DObject> child{NewObject("child")};
    open->AddChild(child.get());
    Held<CMaterial> gold{NewMaterial("gold", 0.2f)};
    child->AddSurface("s", gold.get());
    auto* environment = new CEnvironment;
    environment->EnableUndo(); // freed by its last release
    open->SetEnvironment(environment);
    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(open.get()); });
    const CColor background = open->GetBackgroundColor();

    // Tries each length from the empty file to one byte short of the whole. The full length is
    // left out because it would load without error.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes part(bytes.begin(), bytes.begin() + long(cut));
        const int cause = Load(part, [&](KTArchive& ar) { ar.ReadObjectOf<CSceneObject>(); });
        // Even a single missing byte at the end must be reported. The assertion stops at the first
        // length that loads, and the trace names it.
        ASSERT_NE(cause, 0);
    }
    EXPECT_EQ(open->GetChildCount(), 1);
    EXPECT_EQ(child->GetParent(), open.get());
    EXPECT_TRUE(open->GetBackgroundColor() == background);
    EXPECT_EQ(open->GetMaterialList()->GetList().GetCount(), 1);
}

TEST_F(SceneRecordTest, SceneListsOfTheWrongKindAreRefused) {
    // A view-camera list and a system-light list that hold a plain object.
    for (int list = 0; list < 2; ++list) {
        SCOPED_TRACE(list);
        OldFile file;
        Held<C3DObject> stranger{NewObject("stranger")};
        const Bytes bytes = Store([&](KTArchive& ar) {
            // Version 5 has a material list and an environment field, here null, but no string
            // map, so the lists are reached with the fewest extra fields.
            ar.WriteDWord(5);
            file.WriteMaterials(ar);
            file.WriteObjectPart(ar, false);
            ar.WriteDouble(0.5);
            file.background.Serialize(ar);
            ar.WriteObject(nullptr);
            file.ambient.Serialize(ar);
            ar.WriteDWord(7);
            ar.WriteDWord(0);
            if (list == 1)
                ar.WriteCount(0);
            ar.WriteCount(1);
            ar.WriteObject(stranger.get());
            if (list == 0)
                ar.WriteCount(0);
        });
        Held<CSceneObject> scene;
        EXPECT_EQ(Load(bytes, [&](KTArchive& ar) { scene->Serialize(ar); }), KTArchiveException::badClass);
    }
}

// A system light whose object part refers back to a key of a material the scene drops as unused; the
// record ends there.
class LightNamingAKey : public KTObject {
public:
    explicit LightNamingAKey(const KTObject* k) : key(k) {}
    // Passing for a light lets the object through the class check of the system-light list, so the
    // refusal comes from the key inside it.
    KTRuntimeClass* GetRuntimeClass() const override { return KT_RUNTIME_CLASS(CLightObject); }
    void Serialize(KTArchive& ar) override {
        ar.WriteDWord(2);
        ar.WriteDWord(4);
        CPreviewObject preview;
        preview.Serialize(ar);
        ar.WriteDWord(0);
        // This slot holds a null object in the other object records of these tests. The key was
        // already written with its material, so the archive stores a reference back to it here.
        ar.WriteObject(key);
    }
    const KTObject* key;
};

// A version-1, -2, -4, -5 or -6 record with a second material that no surface uses, and optionally that
// system light.
Bytes WithUnusedMaterial(OldFile& f, CMaterial* unused, uint32_t version, bool lightNamingItsKey) {
    // Version 3 is not catered for, since the material list is written whatever the version. The
    // fields otherwise follow OldVersion, with null for the optional objects.
    return Store([&](KTArchive& ar) {
        ar.WriteDWord(version);
        ar.WriteCount(2);
        ar.WriteObject(f.material);
        ar.WriteObject(unused);
        if (version == 6) {
            KTUndoMapStringToUndoObject sources;
            sources.Serialize(ar);
        }
        f.WriteObjectPart(ar, false);
        ar.WriteDouble(0.5);
        if (version == 1)
            ar.WriteObject(nullptr);
        f.background.Serialize(ar);
        if (version >= 4)
            ar.WriteObject(nullptr);
        f.ambient.Serialize(ar);
        ar.WriteDWord(7);
        ar.WriteDWord(0);
        ar.WriteCount(0);
        if (lightNamingItsKey) {
            // The key must belong to the unused material written above; a key not yet stored would
            // be written out in full instead of as a reference back.
            LightNamingAKey light(unused->GetKeys()->KeyAtTime(0));
            ar.WriteCount(1);
            ar.WriteObject(&light);
        } else {
            ar.WriteCount(0);
        }
    });
}

TEST_F(SceneRecordTest, UnusedMaterialsGoOnlyOnceTheWholeRecordIsRead) {
    for (uint32_t version : {1u, 2u, 4u, 5u, 6u}) {
        SCOPED_TRACE(version);
        // Well formed: the unused material is dropped as before.
        {
            OldFile file;
            Held<CMaterial> unused{NewMaterial("unused", 0.8f)};
            const Bytes bytes = WithUnusedMaterial(file, unused.get(), version, false);
            Held<CSceneObject> scene;
            ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { scene->Serialize(ar); }), 0);
            // Two materials were stored but only brass is on a surface, so one remains: brass is
            // still found by its identity and the other is not.
            EXPECT_EQ(scene->GetMaterialList()->GetList().GetCount(), 1);
            EXPECT_NE(scene->FindMaterialById(file.material->id, true), nullptr);
            EXPECT_EQ(scene->FindMaterialById(unused->id, true), nullptr);
        }
        // A later reference to a key of that material reads a live object of the wrong class.
        OldFile file;
        Held<CMaterial> unused{NewMaterial("unused", 0.8f)};
        // With no key at time 0 the light would store a null object, and the load below would have
        // nothing of the wrong class to refuse.
        ASSERT_NE(unused->GetKeys()->KeyAtTime(0), nullptr);
        const Bytes bytes = WithUnusedMaterial(file, unused.get(), version, true);
        Held<CSceneObject> scene;
        // Dropping unused materials has to wait until the lights are read, because the archive can
        // still hand out the key by reference. Dropped earlier, the key would be gone when its
        // class is checked.
        EXPECT_EQ(Load(bytes, [&](KTArchive& ar) { scene->Serialize(ar); }), KTArchiveException::badClass);
        if (version == 4) {
            // The scene file fuzz target's seed: a plain version-8 document around this record.
            const std::filesystem::path out =
                std::filesystem::path(KALVO_BINARY_DIR) / "test-output" / "scene";
            std::filesystem::create_directories(out);
            // The stream is a temporary that closes at the end of the statement, so the file is
            // complete by then. Truncating it lets repeated runs replace the earlier one.
            std::ofstream(out / "freed-material-key.record", std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
}

} // namespace
