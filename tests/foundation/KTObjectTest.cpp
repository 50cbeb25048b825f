/*
 * Checks the class records behind objects: name, size, schema, base class and the optional
 * function that creates an instance. Three small classes supply the cases: a serialisable base, a
 * class derived from it, and an unrelated class that can be identified but not created. Kind tests
 * follow the base links of these records, and lookup by name goes through a registry in which a
 * later entry hides an earlier one. Registry and creation hook are global, so the last test puts
 * both back.
 */
#include "foundation/KTObject.h"
#include "foundation/KTObList.h"
#include "foundation/KTPtrList.h"

#include <gtest/gtest.h>

class TestShape : public KTObject {
    KT_DECLARE_SERIAL(TestShape)
};
class TestBox : public TestShape {
    KT_DECLARE_SERIAL(TestBox)
};
class TestSibling : public KTObject {
    KT_DECLARE_DYNAMIC(TestSibling)
};

KT_IMPLEMENT_SERIAL(TestShape, KTObject, KT_VERSIONABLE_SCHEMA | 2)
KT_IMPLEMENT_SERIAL(TestBox, TestShape, 1)
KT_IMPLEMENT_DYNAMIC(TestSibling, KTObject)

TEST(KTRuntimeClass, RecordsAndKindTests) {
    TestBox box;
    EXPECT_EQ(box.GetRuntimeClass(), KT_RUNTIME_CLASS(TestBox));
    EXPECT_STREQ(box.GetRuntimeClass()->m_className, "TestBox");
    EXPECT_EQ(box.GetRuntimeClass()->m_objectSize, sizeof(TestBox));
    // The versionable flag is kept in the stored schema alongside the version number 2.
    EXPECT_EQ(KT_RUNTIME_CLASS(TestShape)->m_schema, KT_VERSIONABLE_SCHEMA | 2);
    EXPECT_EQ(KT_RUNTIME_CLASS(TestSibling)->m_schema, KT_SCHEMA_NOT_SERIAL);

    EXPECT_TRUE(box.IsKindOf(KT_RUNTIME_CLASS(TestBox)));
    EXPECT_TRUE(box.IsKindOf(KT_RUNTIME_CLASS(TestShape)));
    EXPECT_TRUE(box.IsKindOf(KT_RUNTIME_CLASS(KTObject)));
    EXPECT_FALSE(box.IsKindOf(KT_RUNTIME_CLASS(TestSibling)));
    TestShape shape;
    // Kind tests go from a class towards its bases, so a base object is not of the derived kind.
    EXPECT_FALSE(shape.IsKindOf(KT_RUNTIME_CLASS(TestBox)));
    KTObject plain;
    EXPECT_TRUE(plain.IsKindOf(KT_RUNTIME_CLASS(KTObject)));
}

TEST(KTRuntimeClass, RuntimeClassWordReplacesTheClass) {
    TestBox box;
    // Replaces the record the object reports while its C++ type stays TestBox. The kind tests
    // below therefore follow TestSibling's bases and no longer reach TestShape.
    box.SetRuntimeClassWord(KT_RUNTIME_CLASS(TestSibling));
    EXPECT_EQ(box.GetRuntimeClass(), KT_RUNTIME_CLASS(TestSibling));
    EXPECT_TRUE(box.IsKindOf(KT_RUNTIME_CLASS(TestSibling)));
    EXPECT_FALSE(box.IsKindOf(KT_RUNTIME_CLASS(TestShape)));
}

TEST(KTRuntimeClass, CreateObjectByName) {
    KTRuntimeClass* cls = FindRuntimeClass("TestBox");
    ASSERT_EQ(cls, KT_RUNTIME_CLASS(TestBox));
    KTObject* object = cls->CreateObject();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRuntimeClass(), KT_RUNTIME_CLASS(TestBox));
    delete object;

    // Names are case-sensitive; classes without a create function give null.
    EXPECT_EQ(FindRuntimeClass("testbox"), nullptr);
    EXPECT_EQ(FindRuntimeClass("NoSuchClass"), nullptr);
    EXPECT_EQ(KT_RUNTIME_CLASS(TestSibling)->CreateObject(), nullptr);

    // The container classes register themselves with their block sizes.
    KTObject* list = FindRuntimeClass("KTObList")->CreateObject();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->IsKindOf(KT_RUNTIME_CLASS(KTObList)));
    delete list;
}

TEST(KTRuntimeClass, NewestRegistrationWinsAndHookSeesCreatedObjects) {
    // Static because the registry keeps a pointer to the record. It repeats the name of an
    // existing class to make the lookup ambiguous.
    static KTRuntimeClass second = {"TestBox", sizeof(TestBox), 1, &TestBox::CreateObjectOf,
                                    KT_RUNTIME_CLASS(TestShape)};
    RegisterRuntimeClass(&second);
    EXPECT_EQ(FindRuntimeClass("TestBox"), &second);
    // Taking the newer entry out makes the older one visible again, and keeps later name lookups
    // unaffected.
    GetClassRegistry()->RemoveAt(GetClassRegistry()->Find(&second));
    EXPECT_EQ(FindRuntimeClass("TestBox"), KT_RUNTIME_CLASS(TestBox));

    // Static so that the lambda can write to it without a capture. It is cleared separately
    // because the initial value applies only once if the test is repeated.
    static KTObject* seen;
    seen = nullptr;
    KTCreateObjectHook old = GetCreateObjectHook();
    SetCreateObjectHook([](KTObject* o) { seen = o; });
    KTObject* object = KT_RUNTIME_CLASS(TestShape)->CreateObject();
    EXPECT_EQ(seen, object);
    // The old hook goes back before the object is deleted, so later creations no longer write to
    // this test's variable.
    SetCreateObjectHook(old);
    delete object;
}
