// Export names of a scene's objects, system lights and materials: trimmed, stripped, shortened and made
// unique across the scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "scene/CMaterialList.h"
#include "scene/CSceneObject.h"

using namespace scenetest;

namespace {

class ExportNamesTest : public UndoTest {
protected:
    WithResources resources;
};

struct NamingCase {
    const char* what;
    int limit;
    const char* forbidden;
    std::vector<const char*> names;
    std::vector<const char*> expected;
};

bool IsForbiddenFree(const std::string& name, const char* forbidden) {
    return name.find_first_of(forbidden) == std::string::npos;
}

} // namespace

TEST_F(ExportNamesTest, ObjectNamesFollowTheCharacterRulesAndNeverClash) {
    const std::vector<NamingCase> cases = {
        {"blanks trimmed", 10, "", {"  Box  "}, {"Box"}},
        {"zeros after letters dropped first", 10, "", {"Cylinder001"}, {"Cylinder01"}},
        {"then the middle", 10, "", {"Supercalifragilistic"}, {"Superistic"}},
        {"trailing digits count on", 10, "", {"Box5", "Box5"}, {"Box5", "Box05"}},
        {"numbered from 00", 10, "", {"Sphere", "Sphere", "Sphere"}, {"Sphere", "Sphere00", "Sphere01"}},
        {"punctuation removed", 16, " .-#", {"Big Box.1", "Big-Box#1"}, {"BigBox1", "BigBox01"}},
        {"no stem under limit 2", 2, "", {"ab", "ab", "ab"}, {"ab", "00", "01"}},
        {"a numbered clash counts on", 10, "", {"Cone", "Cone00", "Cone"}, {"Cone", "Cone00", "Cone01"}},
        {"a shortened clash", 6, "", {"Lantern", "Lantern"}, {"Lanern", "Lane00"}},
    };
    for (const NamingCase& c : cases) {
        SCOPED_TRACE(c.what);
        Held<CSceneObject> scene;
        std::vector<C3DObject*> objects;
        // Every second object sits one level down, so the walk order is tested too.
        C3DObject* group = nullptr;
        for (size_t i = 0; i < c.names.size(); ++i) {
            C3DObject* object = NewObject(c.names[i]);
            if (i % 2 == 1 && group)
                group->AddChild(object);
            else
                scene->AddChild(object);
            group = object;
            objects.push_back(object);
        }
        scene->MakeExportNames(c.limit, c.forbidden, nullptr);
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_STREQ(objects[i]->GetIdentifierName().GetString(), c.expected[i]) << "object " << i;
        // Named again, the names stay as they are.
        scene->MakeExportNames(c.limit, c.forbidden, nullptr);
        for (size_t i = 0; i < objects.size(); ++i)
            EXPECT_STREQ(objects[i]->GetIdentifierName().GetString(), c.expected[i]) << "again " << i;
        scene->ClearExportNames(nullptr);
        for (C3DObject* object : objects)
            EXPECT_TRUE(object->GetIdentifierName().IsEmpty());
    }
}

TEST_F(ExportNamesTest, ANameOfForbiddenCharactersOnlyGetsARandomNameWithinTheLimit) {
    Held<CSceneObject> scene;
    C3DObject* first = NewObject("#.#");
    C3DObject* second = NewObject("#.#");
    scene->AddChild(first);
    scene->AddChild(second);
    scene->MakeExportNames(10, "#.", nullptr);
    for (C3DObject* object : {first, second}) {
        const std::string name = object->GetIdentifierName().GetString();
        ASSERT_EQ(name.substr(0, 3), "Obj");
        EXPECT_EQ(name.size(), 10u);
        EXPECT_EQ(name.find_first_not_of("0123456789", 3), std::string::npos) << name;
    }
    EXPECT_NE(first->GetIdentifierName(), second->GetIdentifierName());
}

TEST_F(ExportNamesTest, SystemLightsAndObjectsShareOneNameSpace) {
    Held<CSceneObject> scene;
    ASSERT_EQ(scene->GetSystemLightList()->GetCount(), 2);
    C3DObject* object = NewObject("TrackBall");
    scene->AddChild(object);
    scene->MakeExportNames(16, "", nullptr);
    scene->NameSystemLightsForExport(16, "");
    EXPECT_STREQ(object->GetIdentifierName().GetString(), "TrackBall");
    EXPECT_STREQ(scene->GetSystemLight(0)->GetIdentifierName().GetString(), "TrackBall00");
    EXPECT_STREQ(scene->GetSystemLight(1)->GetIdentifierName().GetString(), "TrackBall01");
    // Naming them again gives the same names.
    scene->NameSystemLightsForExport(16, "");
    EXPECT_STREQ(scene->GetSystemLight(0)->GetIdentifierName().GetString(), "TrackBall00");
    scene->ClearSystemLightExportNames();
    EXPECT_TRUE(scene->GetSystemLight(1)->GetIdentifierName().IsEmpty());
}

TEST_F(ExportNamesTest, MaterialsInUseGetUniqueNames) {
    Held<CSceneObject> scene;
    const char* names[] = {"Red Paint", "Red.Paint", ""};
    std::vector<CMaterial*> materials;
    for (const char* name : names) {
        C3DObject* object = NewObject("Thing");
        scene->AddChild(object);
        CMaterial* material = NewMaterial(name);
        object->AddSurface("Surface", material);
        materials.push_back(object->GetSurfaceMaterial(0));
    }
    scene->MakeMaterialExportNames(16, " .");
    EXPECT_STREQ(materials[0]->GetIdentifierName().GetString(), "RedPaint");
    EXPECT_STREQ(materials[1]->GetIdentifierName().GetString(), "RedPaint00");
    const std::string random = materials[2]->GetIdentifierName().GetString();
    EXPECT_EQ(random.substr(0, 3), "Mat");
    EXPECT_TRUE(IsForbiddenFree(random, " ."));
}

TEST_F(ExportNamesTest, TheLastResortKeepsCountingUntilTheNameIsFree) {
    Held<CSceneObject> scene;
    // Every numbered name is taken, and random names lose all their digits to the forbidden set (the
    // empty name is taken by the unnamed system lights), so only the last resort is left.
    for (int i = 0; i < 100; ++i) {
        C3DObject* object = NewObject("x");
        KTString name;
        name.Format("%.2d", i);
        object->SetIdentifierName(name);
        scene->AddChild(object);
    }
    C3DObject* holder = NewObject("holder");
    holder->SetIdentifierName("Object101");
    scene->AddChild(holder);
    EXPECT_STREQ(scene->MakeUniqueExportName("00", 2, "0123456789", false).GetString(), "Object102");
}
