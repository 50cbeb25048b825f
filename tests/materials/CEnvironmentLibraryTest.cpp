/*
 * Checks environments and materials from three sides: the colour an environment gives over time
 * and along a ray, items that load their content from a file on first use, and name lookups across
 * category lists. The file test saves items, lists them by path and then loads them, and repeats
 * the load with damaged files. The lookup test builds its own libraries, and touches the shared
 * ones only to see that they are single and separate from these.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/KTException.h"
#include "materials/CEnvironment.h"
#include "materials/CEnvironmentList.h"
#include "materials/CMaterial.h"
#include "materials/CMaterialCategoryList.h"
#include "scene/CMaterialList.h"
#include "tests/scene/SceneTestSupport.h"

using scenetest::Held;

namespace {

class EnvironmentLibraryTest : public scenetest::UndoTest {};

// A map with nothing but a base colour, so that the expected results can be worked out from these
// five numbers.
CColorMap Plain(float r, float g, float b, float extra = 0, float transparency = 0) {
    CColorMap map;
    map.baseColor.Set(r, g, b, extra, transparency);
    return map;
}

// A new undo-managed object, so that the list that takes it frees it on its last release.
template <class T, class... A> T* NewOwned(A... args) {
    auto* object = new T(args...);
    object->EnableUndo();
    return object;
}

TEST_F(EnvironmentLibraryTest, ColourMapKeysBlendFromFirstStartToSecondEnd) {
    Held<CEnvironment> e;
    ASSERT_EQ(e->GetKeys().GetKeyCount(), 1);
    const CColorMap a = Plain(0, 0, 0), b = Plain(1, 0.5f, 0);
    e->SetColorMap(&a, nullptr);
    e->GetKeys().GetKey(0)->SetStartAndEnd(0, 2);
    // The time is moved before the second map is set, so that it becomes a key of its own at 4 and
    // does not replace the first.
    e->SetTime(4);
    e->SetColorMap(&b, nullptr);
    e->GetKeys().GetKey(1)->SetStartAndEnd(4, 6);
    EXPECT_TRUE(e->HasAnimation());
    struct Case {
        double t, red;
    };
    // Factor (t - 0) / (6 - 0) between the keys, unclamped and not eased; a's hold and b's alone.
    for (const Case c : {Case{1, 0}, Case{2, 1.0 / 3}, Case{3, 0.5}, Case{5, 1}, Case{7, 1}, Case{-1, 0}}) {
        e->SetTime(c.t);
        CColor out;
        ASSERT_EQ(e->GetColorAt(nullptr, CVector(0, 0, 1), out), 1);
        EXPECT_NEAR(out.m_red, c.red, 1e-6) << c.t;
        CColor single;
        e->GetColorAt(nullptr, CSVector(0, 0, 1), single);
        // The overload taking a CSVector has to agree with the one taking a CVector.
        EXPECT_NEAR(single.m_red, out.m_red, 1e-6);
    }
    EXPECT_EQ(e->GetBracketColorMap(0), &e->GetKeys().GetColorMapKey(0)->colorMap);

    // Keys whose span is below epsilon give the first key's colour, not a division by almost 0.
    e->GetKeys().GetKey(0)->SetStartAndEnd(0, 0);
    e->GetKeys().GetKey(1)->SetStartAndEnd(1e-12, 1e-12);
    // This time lies between the two starts, 0 and 1e-12. The assertion after it makes sure that
    // two different keys are in play, since with one key nothing would be blended.
    e->SetTime(1e-13);
    ASSERT_NE(e->keyA, e->keyB);
    CColor out;
    e->GetColorAt(nullptr, CVector(0, 0, 1), out);
    EXPECT_EQ(out.m_red, 0.0f);
}

TEST_F(EnvironmentLibraryTest, ColourAlongARayLaysTheEnvironmentOverTheRay) {
    Held<CEnvironment> e;
    const CColorMap map = Plain(0.8f, 0.4f, 0.2f, 0.2f, 0.3f);
    e->SetColorMap(&map, nullptr);
    CColor result(0.5f, 0.5f, 0.5f, 1.0f, 1.0f);
    e->ColorAlongRay(nullptr, CVector(0, 0, 1), result);
    // Red is 0.4 + 0.1 + 0.3 = 0.8 and blue is 0.1 + 0.1 + 0.3 = 0.5. The first equals the map's
    // own red and the second the ray's own blue, so keep both checks: only together do they tell
    // the sum from a plain copy of either side.
    EXPECT_NEAR(result.m_red, 0.8 * 0.5 + 0.5 * 0.2 + 0.3, 1e-6);
    EXPECT_NEAR(result.m_blue, 0.2 * 0.5 + 0.5 * 0.2 + 0.3, 1e-6);
    EXPECT_NEAR(result.m_extra, 0.2, 1e-6);
    EXPECT_NEAR(result.m_transparency, 0.3, 1e-6);
    // Without keys the environment is the zero colour.
    e->ReleasePreview();
    CColor black(0.5f, 0.5f, 0.5f, 1, 1);
    e->ColorAlongRay(nullptr, CSVector(0, 0, 1), black);
    EXPECT_EQ(black, CColor(0, 0, 0, 0, 0));
}

// Removes its file when the scope ends, also when a failed assertion leaves the test early. The
// directory is shared, so each file needs a name of its own.
struct TempFile {
    explicit TempFile(const char* name) : path(std::string(KALVO_BINARY_DIR) + "/" + name) {}
    ~TempFile() { std::remove(path.c_str()); }
    std::vector<char> Read() const {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::vector<char>& bytes) const {
        // Opening for output empties the file first, so shorter content leaves no old bytes at its
        // end.
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string path;
};

TEST_F(EnvironmentLibraryTest, ItemsAreReadFromTheirFilesOnFirstUse) {
    // Declared before the items, so the files are removed only after the items that refer to them
    // are gone.
    TempFile materialFile("library_item.q3m"), environmentFile("library_item.q3e");
    Held<CMaterial> saved;
    saved->SetDescription(KTString("Copper"));
    CFinish finish;
    finish.diffuse = 0.42f;
    finish.metallic = 0.7f;
    saved->SetFinishAtTime(finish, nullptr);
    saved->SetTime(3);
    finish.diffuse = 0.9f;
    // A second key at time 3 with another diffuse value. The loaded item must give 0.9 there and
    // not the 0.42 of the first key.
    saved->SetFinishAtTime(finish, nullptr);
    ASSERT_TRUE(saved->SaveAs(KTString(materialFile.path.c_str())));
    Held<CEnvironment> savedEnvironment;
    const CColorMap sky = Plain(0.1f, 0.2f, 0.9f);
    savedEnvironment->SetColorMap(&sky, nullptr);
    ASSERT_TRUE(savedEnvironment->SaveAs(KTString(environmentFile.path.c_str())));

    Held<CMaterial> item;
    const CUniqueID before = item->id;
    ASSERT_TRUE(item->SetFilePath(KTString(materialFile.path.c_str())));
    EXPECT_TRUE(item->id == before); // listing reads nothing
    item->EnsureLoaded();
    EXPECT_TRUE(item->id == saved->id);
    EXPECT_EQ(item->GetDescription(), KTString("Copper"));
    ASSERT_EQ(item->GetKeys()->GetKeyCount(), 2);
    item->SetTime(3);
    EXPECT_FLOAT_EQ(item->finish.diffuse, 0.9f);
    EXPECT_FLOAT_EQ(item->finish.metallic, 0.7f);
    EXPECT_EQ(item->GetKeys()->GetKey(1)->GetStartTime(), 3.0);

    Held<CEnvironment> environment;
    ASSERT_TRUE(environment->SetFilePath(KTString(environmentFile.path.c_str())));
    environment->EnsureLoaded();
    EXPECT_TRUE(environment->id == savedEnvironment->id);
    ASSERT_NE(environment->GetBracketColorMap(0), nullptr);
    EXPECT_FLOAT_EQ(environment->GetBracketColorMap(0)->baseColor.m_blue, 0.9f);

    // Cut short, another class's record, or garbage: an error on first use, the item unchanged.
    const std::vector<char> whole = materialFile.Read();
    std::vector<char> garbage(whole.size());
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919u + 13u) >> 3);
    for (const std::vector<char>& damaged :
         {std::vector<char>(whole.begin(), whole.begin() + whole.size() / 2), environmentFile.Read(), garbage}) {
        materialFile.Write(damaged);
        Held<CMaterial> broken;
        broken->SetDescription(KTString("Listed"));
        const CUniqueID id = broken->id;
        ASSERT_TRUE(broken->SetFilePath(KTString(materialFile.path.c_str())));
        int cause = 0;
        try {
            broken->EnsureLoaded();
        } catch (KTArchiveException* e) {
            // The exception arrives as a pointer and has to be deleted here, so its cause is
            // copied out first. If nothing is thrown, cause stays 0 and the check below fails.
            cause = e->m_cause;
            e->Delete();
        }
        EXPECT_NE(cause, 0);
        EXPECT_TRUE(broken->id == id);
        // A new material has one key and the saved one has two, so a count of 1 shows that no keys
        // were taken over from the file.
        EXPECT_EQ(broken->GetKeys()->GetKeyCount(), 1);
        EXPECT_EQ(broken->GetFileFlags() & CNamedObject::kContentLoaded, 0u);
    }
}

TEST_F(EnvironmentLibraryTest, LookupsOverCategoriesAndCopies) {
    CMaterialCategoryList library;
    EXPECT_EQ(library.FindMaterial("Gold"), nullptr);
    auto* metals = NewOwned<CMaterialList>(10);
    auto* more = NewOwned<CMaterialList>(10);
    metals->SetDescription(KTString("Metals"));
    more->SetDescription(KTString("More"));
    auto* gold = NewOwned<CMaterial>();
    gold->SetDescription(KTString("Gold"));
    auto* secondGold = NewOwned<CMaterial>();
    // The same name in two categories: a lookup by name must give the one in the category added
    // first, while a lookup by object must find the category that really holds it.
    secondGold->SetDescription(KTString("Gold"));
    auto* wood = NewOwned<CMaterial>();
    wood->SetDescription(KTString("Wood"));
    metals->GetList().AddTail(gold);
    more->GetList().AddTail(secondGold);
    more->GetList().AddTail(wood);
    library.AddTail(metals);
    library.AddTail(more);
    EXPECT_EQ(library.FindMaterial("Gold"), gold);
    EXPECT_EQ(library.FindMaterial("Wood"), wood);
    EXPECT_EQ(library.FindMaterial("Glass"), nullptr);
    EXPECT_EQ(library.FindCategoryOfMaterial(secondGold), more);
    EXPECT_EQ(library.FindCategoryOfMaterialName("Wood"), more);
    EXPECT_EQ(library.FindCategoryOfMaterialName("Gold"), metals);
    EXPECT_EQ(library.FindCategoryOfMaterial(nullptr), nullptr);

    // A local object that no list takes over, so it is not made with NewOwned.
    CMaterialList copy(10);
    copy.CopyCategory(*more);
    // Copying a category onto itself must leave it whole; the count of 2 below would show lost or
    // doubled items.
    copy.CopyCategory(copy);
    EXPECT_EQ(copy.GetDescription(), KTString("More"));
    ASSERT_EQ(copy.GetList().GetCount(), 2);
    auto* copiedWood =
        static_cast<CMaterial*>(copy.GetList().GetObjectAt(copy.GetList().FindByName("Wood", false)));
    EXPECT_NE(copiedWood, wood);
    // Renaming the copy shows that the items were duplicated and not shared: the library must not
    // know "Oak" and must still find its own "Wood".
    copiedWood->SetDescription(KTString("Oak"));
    EXPECT_EQ(library.FindMaterial("Oak"), nullptr);
    EXPECT_EQ(library.FindMaterial("Wood"), wood);

    CEnvironmentCategoryList environments;
    auto* skies = NewOwned<CEnvironmentList>(10);
    auto* sky = NewOwned<CEnvironment>();
    sky->SetDescription(KTString("Sky"));
    skies->GetList().AddTail(sky);
    environments.AddTail(skies);
    EXPECT_EQ(environments.FindEnvironment("Sky"), sky);
    EXPECT_EQ(environments.FindCategoryOfEnvironment(sky), skies);
    // Both calls must give the same object. The next line checks that the local "Sky" did not end
    // up in the shared environment library.
    EXPECT_EQ(&GetMaterialLibrary(), &GetMaterialLibrary());
    EXPECT_EQ(GetEnvironmentLibrary().FindEnvironment("Sky"), nullptr);
}

} // namespace
