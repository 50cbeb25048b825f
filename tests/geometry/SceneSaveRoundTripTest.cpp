// Scenes saved, loaded and saved again give the same bytes: a new scene (its system lights), one
// with a boolean, a clone array of a sphere and a text, and a table of primitives and plain meshes
// whose first save is also held to the bytes this program has always written (a digest of them).

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "FontTestSupport.h"
#include "MeshTestSupport.h"
#include "foundation/KTArchive.h"
#include "geometry/CBooleanObject.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CTorusObject.h"
#include "geometry/CStringObject.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"
#include "tests/scene/SceneTestSupport.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace scenetest;
using namespace meshtest;

namespace {

class SceneSaveRoundTripTest : public UndoTest {
protected:
    // The bytes of the scene's record, the loaded scene's record, and the first bytes that differ; the
    // first save's bytes.
    Bytes ExpectSecondSaveEqualsFirst(CSceneObject* scene, const char* what) {
        Bytes first = Store([&](KTArchive& ar) { ar.WriteObject(scene); });
        CSceneObject* loaded = nullptr;
        EXPECT_EQ(Load(first, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<CSceneObject>(); }), 0) << what;
        if (loaded == nullptr) {
            ADD_FAILURE() << what << ": not loaded";
            return first;
        }
        Held<CSceneObject> hold{loaded};
        const Bytes second = Store([&](KTArchive& ar) { ar.WriteObject(loaded); });
        size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at])
            ++at;
        EXPECT_EQ(first.size(), second.size()) << what;
        EXPECT_EQ(at, first.size()) << what << ": the saves differ from byte " << at;
        if (first != second) {
            // Both saves, to be compared byte by byte.
            const std::filesystem::path dir =
                std::filesystem::path(KALVO_BINARY_DIR) / "test-output" / "scene-save";
            std::filesystem::create_directories(dir);
            std::ofstream(dir / (std::string(what) + "-first.bin"), std::ios::binary)
                .write(reinterpret_cast<const char*>(first.data()), std::streamsize(first.size()));
            std::ofstream(dir / (std::string(what) + "-second.bin"), std::ios::binary)
                .write(reinterpret_cast<const char*>(second.data()), std::streamsize(second.size()));
        }
        return first;
    }

    WithResources m_resources;
};

TEST_F(SceneSaveRoundTripTest, NewSceneWithItsSystemLights) {
    Held<CSceneObject> scene;
    ASSERT_GT(scene->GetSystemLightList()->GetCount(), 0);
    ExpectSecondSaveEqualsFirst(scene.get(), "new scene");
}

TEST_F(SceneSaveRoundTripTest, SceneWithABooleanACloneArrayAndText) {
    Held<CSceneObject> scene;
    // A boolean of two boxes, made from objects of the scene.
    Held<CBooleanObject> boolean;
    Held<CCubeObject> first, second;
    first->Regenerate();
    second->Regenerate();
    second->SetPosition(CVector(0.5, 0, 0));
    // Objects come in as the document adds them, in the scene's animate mode.
    scene->AddObject(first.get(), false, false, false);
    scene->AddObject(second.get(), false, false, false);
    scene->AddObject(boolean.get(), false, false, false);
    boolean->AddOperand(first.get());
    boolean->AddOperand(second.get());
    // A 4 x 2 array of clones of a sphere that is kept out of the tree.
    Held<CSphereObject> sphere;
    sphere->BuildGeometry();
    // Out of animate mode, as the scene gives every object it takes in its own.
    sphere->ClearAnimateMode();
    auto* clone = static_cast<KTCloneObject*>(KTCloneObject::MakeClone(sphere.get(), scene.get()));
    scene->AddObject(clone, false, false, false);
    clone->SetArrayCountX(3);
    clone->SetArrayCountY(1);
    clone->SetArraySpacingX(2.5);
    clone->SetArraySpacingY(2.5);
    // A text.
    Held<CStringObject> text;
    {
        KTUndoSuppressor suppress;
        text->SetFont(fonttest::FontNamed("DejaVu Sans"));
        text->SetText("Kv");
        text->BuildGeometry();
    }
    scene->AddObject(text.get(), false, false, false);
    ExpectSecondSaveEqualsFirst(scene.get(), "boolean, clones and text");
}

// FNV-1a over the bytes.
uint64_t Digest(const Bytes& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const uint8_t b : bytes)
        h = (h ^ b) * 0x100000001B3ull;
    return h;
}

struct StoredScene {
    const char* what;
    // The objects put into the scene, made and built as the program makes them.
    std::function<std::vector<C3DObject*>()> objects;
    uint64_t digest;
};

TEST_F(SceneSaveRoundTripTest, PrimitivesSaveAsTheyAlwaysHaveAndLoadToTheSameBytes) {
    const StoredScene scenes[] = {
        {"boxes",
         [] {
             auto* plain = new CCubeObject;
             plain->Regenerate();
             auto* split = new CCubeObject;
             split->SetWidthSegments(3);
             split->SetDepthSegments(2);
             split->Regenerate();
             split->SetPosition(CVector(1.5, -2.0, 0.25));
             return std::vector<C3DObject*>{plain, split};
         },
         0x620dc51df2aa8dcfull},
        {"sphere, cone and torus",
         [] {
             auto* sphere = new CSphereObject;
             sphere->SetSegments(24);
             sphere->Regenerate();
             auto* cone = new CConeObject;
             cone->Regenerate();
             cone->SetPosition(CVector(3, 0, 0));
             auto* torus = new CTorusObject;
             torus->SetRingSegments(12);
             torus->SetTubeSegments(7);
             torus->Regenerate();
             return std::vector<C3DObject*>{sphere, cone, torus};
         },
         0x50850e2cc3ee1d13ull},
        {"plain mesh",
         [] {
             // Two squares whose shared edge's points are given twice, 0.00001 apart, and a corner
             // near another.
             auto* mesh = new CMeshObject;
             Fill(*mesh,
                  {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1.00001f, 0, 0}, {2, 0, 0.5f}, {2, 1, 0.5f},
                   {1.00001f, 1, 0}, {0.00001f, 0.00001f, 0}},
                  {{0, 1, 2}, {2, 3, 8}, {4, 5, 6}, {6, 7, 4}});
             mesh->FinishGeometry();
             mesh->UpdateTrianglePlanes();
             return std::vector<C3DObject*>{mesh};
         },
         0x649ed360f034d854ull},
        {"converted sphere",
         [] {
             auto* sphere = new CSphereObject;
             sphere->SetSegments(12);
             sphere->Regenerate();
             sphere->ConvertToMesh(false);
             return std::vector<C3DObject*>{sphere};
         },
         0x04d8ec9f74f4ed2dull},
    };
    for (const StoredScene& stored : scenes) {
        Held<CSceneObject> scene;
        for (C3DObject* object : stored.objects()) {
            object->EnableUndo();
            scene->AddObject(object, false, false, false);
        }
        const Bytes first = ExpectSecondSaveEqualsFirst(scene.get(), stored.what);
        EXPECT_EQ(Digest(first), stored.digest) << stored.what << ": 0x" << std::hex << Digest(first);
    }
}

} // namespace
