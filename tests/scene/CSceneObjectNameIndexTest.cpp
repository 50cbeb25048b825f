// Names made unique through the index of the scene's names: the same names, in the same order, as the
// former naming that walked the tree for every candidate, on scenes of several sizes with nested groups,
// clones of groups, names held twice and names held apart from descriptions.
#include "scene/CSceneObjectNameIndex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SceneObjectTestSupport.h"
#include "SceneTestSupport.h"
#include "scene/CNamedObjectList.h"
#include "scene/CSceneObject.h"
#include "scene/KTCloneObject.h"

using namespace scenetest;

namespace {

// The former naming, kept as the reference: each candidate is looked for with FindChild.
namespace former {

KTString Numbered(const KTString& base, unsigned counter) {
    KTString name;
    name.Format("%s%.2u", base.GetString(), counter);
    return name;
}

KTString MakeUniqueName(CSceneObject* scene, const KTString& base, const C3DObject* exclude) {
    const KTString numbered = Text(CSceneObject::kNumberedObjectNameId);
    if (!numbered.IsEmpty() && base == numbered) {
        for (unsigned counter = 1;; ++counter) {
            KTString name = Numbered(base, counter);
            if (!scene->FindChild(name.GetString(), false))
                return name;
        }
    }
    const C3DObject* found = scene->FindChild(base.GetString(), false);
    if (!found || found == exclude)
        return base;
    for (unsigned counter = 1;; ++counter) {
        KTString name = Numbered(base, counter);
        found = scene->FindChild(name.GetString(), false);
        if (!found || found == exclude)
            return name;
    }
}

void MakeNamesUnique(C3DObject* object, CSceneObject* scene) {
    auto* clone = dynamic_cast<KTCloneObject*>(object);
    C3DObject* source = clone ? clone->GetSource(false) : nullptr;
    const KTString base = source ? source->GetDescription() : object->GetDescription();
    const KTString name = MakeUniqueName(scene, base, object);
    object->SetDescription(name);
    object->SetName(name);
    for (int i = 0; i < object->GetChildCount(); ++i)
        MakeNamesUnique(object->GetChildAt(i), scene);
}

bool EnsureDefaultName(C3DObject* object, CSceneObject* scene) {
    bool changed = false;
    if (object != scene) {
        KTString name = object->GetName();
        if (name.IsEmpty())
            name.LoadString(object->GetDefaultNameId());
        if (!name.IsEmpty()) {
            const KTString unique = MakeUniqueName(scene, name, object);
            if (!(unique == object->GetName())) {
                object->SetDescription(unique);
                object->SetName(unique);
                changed = true;
            }
        }
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        changed = EnsureDefaultName(object->GetChildAt(i), scene) || changed;
    return changed;
}

} // namespace former

C3DObject* Named(const char* description, const char* name) {
    C3DObject* object = NewObject(description);
    object->SetName(name);
    return object;
}

// A scene of n groups of four, the groups nested three deep, with names that collide: "Cube" and some
// of its numbered names held at several depths, a name held apart from its description and "Object"
// names with a gap.
std::unique_ptr<CSceneObject> MakeScene(int n) {
    auto scene = std::make_unique<CSceneObject>();
    scene->EnableUndo();
    scene->AddChild(NewObject("Cube"));
    C3DObject* outer = nullptr;
    for (int i = 0; i < n; ++i) {
        if (i % 3 == 0) {
            outer = NewObject("Group");
            scene->AddChild(outer);
        }
        C3DObject* group = NewObject("Group");
        outer->AddChild(group);
        KTString numbered;
        numbered.Format("Cube%.2u", unsigned(3 * i + 2));
        group->AddChild(NewObject(numbered.GetString()));
        group->AddChild(NewObject("Cube"));
        numbered.Format("Object%.2u", unsigned(2 * i + 1));
        group->AddChild(NewObject(numbered.GetString()));
        numbered.Format("Cube%.2u", unsigned(5 * i + 4));
        group->AddChild(Named("Sphere", numbered.GetString()));
    }
    return scene;
}

// Every object's description and name, in the order of a walk from the scene.
void Collect(const C3DObject* node, std::vector<std::pair<std::string, std::string>>& out) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
        const C3DObject* child = node->GetChildAt(i);
        out.emplace_back(child->GetDescription().GetString(), child->GetName().GetString());
        Collect(child, out);
    }
}

std::vector<std::pair<std::string, std::string>> Names(const C3DObject* scene) {
    std::vector<std::pair<std::string, std::string>> names;
    Collect(scene, names);
    return names;
}

// Adds to the scene a group of clones: `copies` of its first object, one of its first group (a clone
// tree) and one "Object".
C3DObject* AddClones(CSceneObject* scene, int copies) {
    C3DObject* group = NewObject("Array");
    scene->AddChild(group);
    C3DObject* cube = scene->GetChildAt(0);
    for (int i = 0; i < copies; ++i)
        group->AddChild(KTCloneObject::MakeClone(cube, scene));
    if (scene->GetChildCount() > 2)
        group->AddChild(KTCloneObject::MakeClone(scene->GetChildAt(1), scene));
    group->AddChild(NewObject("Object"));
    return group;
}

class NameIndexTest : public UndoTest {
protected:
    WithResources resources;
};

TEST_F(NameIndexTest, FindAnswersAsTheTreeWalkDoes) {
    auto scene = MakeScene(12);
    CSceneObjectNameIndex index(scene.get());
    for (const char* name : {"Cube", "Cube02", "Cube04", "Cube05", "Cube09", "Sphere", "Group", "Object03",
                             "Object04", "Cube59", "nothing", ""})
        EXPECT_EQ(index.Find(name), scene->FindChild(name, false)) << name;
}

TEST_F(NameIndexTest, ClonesGetTheFormerNamesInTheFormerOrder) {
    for (const int n : {0, 1, 4, 30}) {
        for (const int copies : {1, 7, 120}) {
            SCOPED_TRACE(testing::Message() << n << " groups, " << copies << " copies");
            auto mine = MakeScene(n), theirs = MakeScene(n);
            C3DObject* made = AddClones(mine.get(), copies);
            C3DObject* reference = AddClones(theirs.get(), copies);
            KTCloneObject::MakeNamesUnique(made, mine.get());
            former::MakeNamesUnique(reference, theirs.get());
            ASSERT_EQ(Names(mine.get()), Names(theirs.get()));
            // Named again, each object may keep a name it holds first; a freed name is given again.
            made->GetChildAt(0)->SetDescription("Free");
            made->GetChildAt(0)->SetName("Free");
            reference->GetChildAt(0)->SetDescription("Free");
            reference->GetChildAt(0)->SetName("Free");
            KTCloneObject::MakeNamesUnique(made, mine.get());
            former::MakeNamesUnique(reference, theirs.get());
            ASSERT_EQ(Names(mine.get()), Names(theirs.get()));
            // A subtree named alone, the rest of the scene holding names below and above its own.
            KTCloneObject::MakeNamesUnique(mine->GetChildAt(mine->GetChildCount() > 2 ? 1 : 0), mine.get());
            former::MakeNamesUnique(theirs->GetChildAt(theirs->GetChildCount() > 2 ? 1 : 0), theirs.get());
            ASSERT_EQ(Names(mine.get()), Names(theirs.get()));
            // Default names for the group (an unnamed member among them), then for the whole scene.
            made->AddChild(Named("", ""));
            reference->AddChild(Named("", ""));
            EXPECT_EQ(made->EnsureDefaultName(true), former::EnsureDefaultName(reference, theirs.get()));
            ASSERT_EQ(Names(mine.get()), Names(theirs.get()));
            EXPECT_EQ(mine->EnsureDefaultName(true), former::EnsureDefaultName(theirs.get(), theirs.get()));
            ASSERT_EQ(Names(mine.get()), Names(theirs.get()));
        }
    }
}

TEST_F(NameIndexTest, ANameHeldFirstByAnotherObjectIsNotKept) {
    // "Cube03" is held by an object the walk finds before the one being named, which holds it too.
    auto scene = std::make_unique<CSceneObject>();
    scene->EnableUndo();
    C3DObject* group = NewObject("Group");
    scene->AddChild(group);
    group->AddChild(NewObject("Cube03"));
    for (const char* name : {"Cube", "Cube01", "Cube02"})
        scene->AddChild(NewObject(name));
    C3DObject* late = NewObject("Cube03");
    scene->AddChild(late);
    CSceneObjectNameIndex index(scene.get());
    // The counters below the third are learnt taken; the late object cannot keep its name.
    EXPECT_STREQ(scene->MakeUniqueName("Cube", nullptr, index).GetString(), "Cube04");
    EXPECT_STREQ(scene->MakeUniqueName("Cube", late, index).GetString(), "Cube04");
    EXPECT_STREQ(scene->MakeUniqueName("Cube", group->GetChildAt(0), index).GetString(), "Cube03");
    // A name given up is free again for its base.
    index.Rename(scene->GetChildAt(2), "Other");
    EXPECT_STREQ(scene->MakeUniqueName("Cube", nullptr, index).GetString(), "Cube01");
    EXPECT_EQ(index.Find("Cube01"), nullptr);
    EXPECT_EQ(index.Find("Other"), scene->GetChildAt(2));
}

TEST_F(NameIndexTest, DefaultNamesLeaveNamedObjectsTheNamesTheyHoldFirst) {
    auto scene = std::make_unique<CSceneObject>();
    scene->EnableUndo();
    C3DObject* cube = NewObject("Cube05");
    C3DObject* first = NewObject("Twin");
    C3DObject* second = NewObject("Twin");
    C3DObject* group = NewObject("Group");
    C3DObject* unnamed = Named("", "");
    for (C3DObject* object : {cube, first, second, group})
        scene->AddChild(object);
    group->AddChild(unnamed);
    EXPECT_FALSE(cube->EnsureDefaultName(false)) << "an object is not renamed past its own name";
    EXPECT_STREQ(cube->GetName().GetString(), "Cube05");
    EXPECT_TRUE(scene->EnsureDefaultName(true));
    EXPECT_STREQ(cube->GetName().GetString(), "Cube05");
    EXPECT_STREQ(first->GetName().GetString(), "Twin");
    EXPECT_STREQ(second->GetName().GetString(), "Twin01") << "the name is held first by the other";
    EXPECT_STREQ(group->GetName().GetString(), "Group");
    EXPECT_FALSE(unnamed->GetName().IsEmpty());
    EXPECT_FALSE(scene->EnsureDefaultName(true)) << "named once, nothing changes the second time";
}

} // namespace
