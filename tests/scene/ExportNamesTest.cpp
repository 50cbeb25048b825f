// Export names of a scene's objects, system lights and materials: trimmed, stripped, shortened and made
// unique across the scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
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

// One scene to name: names and expected run in parallel by index, and forbidden is a set of single
// characters to take out, not a substring.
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
    // Worked through: Supercalifragilistic has 20 letters, so limit 10 keeps the first 5 and the
    // last 5. Box5 taken gives the stem Box and the counter 5, hence Box05. Lantern under limit 6
    // becomes Lan and ern; the clash then keeps 6 - 2 = 4 letters, Lane, and adds 00. Under limit
    // 2 nothing is left for the stem, so the two digits stand alone.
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
            // group is the object made just before, so object 1 goes under object 0 and object 3
            // under object 2. A walk that takes a parent before its children then meets them in
            // index order, which the expected numbers depend on.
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
        // Had the names of the first run counted as taken, a lone Box would have clashed with
        // itself and come back as Box00.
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
        // Nothing is left of #.# after stripping, so the name is built from Obj: 3 letters and 7
        // digits fill the limit of 10.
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
    // The object was named first and keeps the plain name; the lights, whose own names lead to
    // TrackBall too, have to count on from 00.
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
    // Red Paint and Red.Paint both strip to RedPaint, so the second one is numbered; the empty
    // name gets a random one that starts with Mat.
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
    // Base 00 is taken, and so are the counted names after it; Object101 belongs to holder, so the
    // count goes on to Object102. The last resort heeds neither the limit of 2 nor the forbidden
    // digits.
    EXPECT_STREQ(scene->MakeUniqueExportName("00", 2, "0123456789", false).GetString(), "Object102");
}

namespace {

// The former naming, kept as the reference: every name's test walks the scene's tree and light lists.
namespace former {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Drops zeros before it cuts. text[i - 1] is read from the uncut text, so of a run of zeros after
// a letter just the first goes: Cylinder001 becomes Cylinder01, not Cylinder1. Zeros in the first
// two places stay.
KTString Shortened(const KTString& text, int limit) {
    if (text.GetLength() <= limit)
        return text;
    KTString kept;
    for (int i = 0; i < text.GetLength(); ++i)
        if (!(text[i] == '0' && i >= 2 && !IsDigit(text[i - 1])))
            kept += text[i];
    if (kept.GetLength() <= limit)
        return kept;
    // An odd limit gives the extra character to the tail: limit 5 keeps 2 from the front and 3
    // from the end.
    const int head = limit / 2;
    return kept.Left(head) + kept.Right(limit - head);
}

KTString StripCharacters(const KTString& text, const KTString& characters) {
    KTString result;
    for (int i = 0; i < text.GetLength(); ++i)
        if (characters.Find(text[i]) < 0)
            result += text[i];
    return result;
}

// Keeps the front of the text and fills up to maximumLength with a zero-padded random number.
// Stripping comes last, so forbidden digits can leave the result shorter than the limit, or empty.
KTString MakeRandomName(const KTString& text, int maximumLength, const KTString& remove) {
    KTString base = text;
    // The number goes up to 32767, five digits, so five places are kept free for it.
    const int keep = maximumLength - 5;
    if (base.GetLength() > keep)
        base = base.Left(keep > 0 ? keep : 0);
    // Cube at length 3 leaves no text and 3 places, but %.3d is a minimum: 12345 still prints in
    // full.
    const int digits = maximumLength - base.GetLength();
    KTString format;
    // The format is itself formatted: with 7 digits this gives %s%.7d.
    format.Format("%s%dd", "%s%.", digits);
    KTString name;
    // One rand() call for each name. The comparisons under a shared seed hold just as long as both
    // sides draw equally often.
    name.Format(format.GetString(), base.GetString(), std::rand() & 0x7FFF);
    return StripCharacters(name, remove);
}

bool Taken(CSceneObject* scene, const KTString& name) {
    return scene->FindChild(name.GetString(), true) != nullptr ||
           scene->FindLight(name.GetString(), true) != nullptr;
}

// Tries the base as it is, then a two-digit counter up to 99, then random names, then Object101
// and on. Returns the first free one but does not store it, so the caller must set it before
// asking for the next name.
KTString Unique(CSceneObject* scene, const KTString& base, int limit, const KTString& forbidden) {
    if (!Taken(scene, base))
        return base;
    int runStart = base.GetLength();
    // Stops at 1 so that a name made of digits alone keeps its first character as the stem: 00
    // gives the stem 0 and the counter 0.
    while (runStart > 1 && IsDigit(base[runStart - 1]))
        --runStart;
    KTString stem = base;
    int counter = 0;
    if (runStart < base.GetLength()) {
        counter = std::atoi(base.Mid(runStart).GetString());
        stem = base.Left(runStart);
    }
    const int keep = limit > 2 ? limit - 2 : 0;
    KTString candidate = base;
    // Starts at the number the name already had. From 100 on, as with Box123, the loop is skipped
    // and the random names begin from the base itself.
    for (; counter < 100; ++counter) {
        candidate.Format("%s%.2d", stem.Left(keep).GetString(), counter);
        if (!Taken(scene, candidate))
            return candidate;
    }
    for (int attempt = 0; attempt < 1000; ++attempt) {
        candidate = MakeRandomName(candidate.Left(3), limit, forbidden);
        if (!Taken(scene, candidate))
            return candidate;
    }
    // Has no upper end, but a scene holds finitely many names, so a free number turns up.
    for (int number = 101;; ++number) {
        candidate.Format("Object%d", number);
        if (!Taken(scene, candidate))
            return candidate;
    }
}

void NameTree(CSceneObject* scene, C3DObject* object, int limit, const KTString& forbidden) {
    KTString candidate = object->GetName();
    candidate.TrimLeft();
    candidate.TrimRight();
    candidate = Shortened(StripCharacters(candidate, forbidden), limit);
    if (candidate.IsEmpty())
        candidate = MakeRandomName("Obj", limit, forbidden);
    // Stored before the children are visited, because Taken looks in the scene and must find this
    // name already.
    object->SetIdentifierName(Unique(scene, candidate, limit, forbidden));
    for (KTPosition pos = object->GetChildren() ? object->GetChildren()->GetHeadPosition() : nullptr; pos;)
        if (auto* child = static_cast<C3DObject*>(object->GetChildren()->GetNext(pos)))
            NameTree(scene, child, limit, forbidden);
}

} // namespace former

// Lists the names below the object, parent before children, and leaves out the object's own. Both
// sides of a comparison use this order, so equal lists mean equal names object by object.
void CollectNames(C3DObject* object, std::vector<std::string>& out) {
    for (KTPosition pos = object->GetChildren() ? object->GetChildren()->GetHeadPosition() : nullptr; pos;)
        if (auto* child = static_cast<C3DObject*>(object->GetChildren()->GetNext(pos))) {
            out.push_back(child->GetIdentifierName().GetString());
            CollectNames(child, out);
        }
}

} // namespace

TEST_F(ExportNamesTest, ManyObjectsGetTheNamesOfTheFormerTreeWalk) {
    // Shared names, numbered names that clash with the counters, names that need the random and the
    // last-resort names, blanks, nesting, and system lights whose names the objects must avoid.
    // The second pool mixes cases, digit runs that overflow the counter, names at the limit and names
    // the forbidden characters empty.
    const std::vector<std::vector<const char*>> pools = {
        {"Box", "Box", "Box07", "Sphere", "  ", "Box", "Cone00", "TrackBall", "Lamp5", "#"},
        {"Box", "box", "Box99", "Box123456789012345", "Cylinder001", "Sphere", "Sphere00", "Obj", "A B#C",
         "BoxBoxBoxBoxBoxBox", "## #"},
    };
    for (const auto& pool : pools)
        for (int n : {20, 150, 1500}) {
            for (int limit : {5, 16}) {
                SCOPED_TRACE(testing::Message()
                             << pool.size() << "-name pool, " << n << " objects, limit " << limit);
                Held<CSceneObject> scene;
                scene->NameSystemLightsForExport(limit, "");
                // The null entry stands for the scene itself. Object 0 finds no other entry and
                // goes to the top level; it is also added first, so parents[1] is object 0 in
                // every run.
                std::vector<C3DObject*> parents{nullptr};
                for (int i = 0; i < n; ++i) {
                    C3DObject* object = NewObject(pool[size_t(i * 7 + i / 3) % pool.size()]);
                    C3DObject* parent = parents[size_t(i * 13 % int(parents.size()))];
                    if (parent)
                        parent->AddChild(object);
                    else
                        scene->AddChild(object);
                    if (i % 4 == 0)
                        parents.push_back(object);
                }
                std::srand(1234);
                scene->ClearExportNames(nullptr);
                for (KTPosition pos = scene->GetChildren()->GetHeadPosition(); pos;)
                    if (auto* child = static_cast<C3DObject*>(scene->GetChildren()->GetNext(pos)))
                        former::NameTree(scene.get(), child, limit, " #");
                std::vector<std::string> expected;
                CollectNames(scene.get(), expected);

                std::srand(1234);
                // The names of the former walk still stand on the objects, so the call has to drop
                // them itself before it tests for clashes.
                scene->MakeExportNames(limit, " #", nullptr);
                std::vector<std::string> got;
                CollectNames(scene.get(), got);
                EXPECT_EQ(got, expected);

                // One subtree named again keeps the other objects' names in the way.
                C3DObject* sub = parents[1];
                std::srand(99);
                expected.clear();
                // Cleared first, as the former code did.
                std::function<void(C3DObject*)> clear = [&](C3DObject* o) {
                    o->SetIdentifierName(KTString());
                    for (KTPosition pos = o->GetChildren() ? o->GetChildren()->GetHeadPosition() : nullptr;
                         pos;)
                        if (auto* child = static_cast<C3DObject*>(o->GetChildren()->GetNext(pos)))
                            clear(child);
                };
                clear(sub);
                former::NameTree(scene.get(), sub, limit, " #");
                CollectNames(scene.get(), expected);
                std::srand(99);
                // sub limits the naming to that object and what lies below it; the remaining names
                // stay and count as taken.
                scene->MakeExportNames(limit, " #", sub);
                got.clear();
                CollectNames(scene.get(), got);
                EXPECT_EQ(got, expected);
            }
        }
}

TEST_F(ExportNamesTest, RandomAndStrippedNamesAreThoseOfTheFormatting) {
    struct Case {
        const char* text;
        int length;
        const char* remove;
    };
    // Short and long texts, limits that leave fewer digits than the number has, none or no text at all,
    // more than the quick path holds, and removals of letters, digits and zeros.
    const Case cases[] = {
        {"Box", 16, ""},
        {"Box", 16, " ."},
        {"Box", 5, ""},
        {"abcdefghij", 8, "-"},
        {"Cube", 3, ""},
        {"Cube", 1, ""},
        {"Cube", 0, ""},
        {"Cube", -2, ""},
        {"", 12, ""},
        {"a-b-c", 12, "-"},
        {"Box", 16, "0"},
        {"Box", 16, "0123456789"},
        {"Obj", 150, ""},
        {"LongerName", 140, "e"},
        {"B\xc3\xa4r", 9, ""},
        {"a long name of more than sixty-four characters, with blanks and stops . . . .", 100, " ."}};
    // abcdefghij at length 8 keeps 8 - 5 = 3 letters and gets five digits; Box at length 5 keeps
    // none.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << ", " << c.length << ", '" << c.remove << "'");
        for (unsigned seed : {1u, 7u, 12345u}) {
            std::srand(seed);
            std::vector<std::string> expected;
            // Forty names in a row from one seed also show that both sides draw from rand()
            // equally often, since a single extra draw would shift the names after it.
            for (int i = 0; i < 40; ++i)
                expected.push_back(former::MakeRandomName(c.text, c.length, c.remove).GetString());
            std::srand(seed);
            for (int i = 0; i < 40; ++i)
                ASSERT_EQ(CNamedObject::MakeRandomName(c.text, c.length, c.remove).GetString(),
                          expected[size_t(i)]);
        }
        const KTString text = c.text;
        EXPECT_STREQ(CNamedObject::StripCharacters(text, c.remove), former::StripCharacters(text, c.remove));
    }
}
