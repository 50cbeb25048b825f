/*
 * Exercises the base class of undoable objects: when a change makes a record, what the record
 * keeps, and how reference counts govern the life of object and payload. A setter of Thing records
 * the old value before it changes the property, provided a step is open, recording is not
 * suppressed and the object is managed. Step wraps a change in one undo step; Undo and Redo then
 * move whole steps between the fixture's two stacks. The counts are checked throughout, because
 * each record holds a reference to its target.
 */
#include "foundation/KTUndoObject.h"

#include "UndoTestObjects.h"

#include "foundation/KTObject.h"
#include "foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using undotest::kCodeA;
using undotest::kCodeB;
using undotest::Thing;
using undotest::UndoFixture;

namespace {

using UndoObjectTest = UndoFixture;

// The owner's reference of a managed thing, released at the end of the test.
struct Owned {
    // NewManaged returns an object with a count of zero, so the first reference is taken here. The
    // Release in the destructor deletes the thing unless a record still holds it; in that case it
    // goes with the last record.
    Owned() : thing(Thing::NewManaged()) { thing->AddRef(); }
    ~Owned() { thing->Release(); }
    Thing* operator->() const { return thing; }
    Thing* thing;
};

TEST_F(UndoObjectTest, MergedChangesOfOnePropertyRecordOnceAndUndoToTheValueBeforeTheStep) {
    Owned t;
    // Outside any step, so this sets the starting value without leaving a record.
    t->SetA(1);
    Step("edit", [&] {
        t->SetA(2);
        t->SetA(3);
    });
    // The first change recorded the old value 1. The second found the object already recorded in
    // this step and added nothing.
    EXPECT_EQ(undo.GetRecordCount(), 1);
    EXPECT_EQ(t->GetRefCount(), 2); // owner + one record
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(t->a, 1);
    EXPECT_EQ(t->GetRefCount(), 2); // the record moved to the redo stack
    ASSERT_TRUE(UndoManager::Redo());
    // The only record held 1, so the 3 has to come from what undo saved before it restored the old
    // value.
    EXPECT_EQ(t->a, 3);
}

TEST_F(UndoObjectTest, ForceRecordKeepsEveryChange) {
    Owned t;
    Step("edit", [&] {
        // Forcing lasts for the scope of this object. It switches merging off, so the old values 0
        // and 2 both get a record.
        KTUndoForceRecord force;
        t->SetA(2);
        t->SetA(3);
    });
    EXPECT_EQ(undo.GetRecordCount(), 2);
    EXPECT_EQ(UndoManager::GetForceRecordCount(), 0u);
    // One call takes back the whole step, newest record first: 3 to 2, then 2 to 0. Redo runs the
    // other way and ends at 3.
    UndoManager::Undo();
    EXPECT_EQ(t->a, 0);
    UndoManager::Redo();
    EXPECT_EQ(t->a, 3);
}

// Merging looks only at whether the object has a record in the current step, not at which property
// changed. An object that changes two properties in one step therefore gets both back only with
// unmerged or forced records.
TEST_F(UndoObjectTest, MergeTestIsPerObjectNotPerProperty) {
    Owned t, other;
    Step("edit", [&] {
        t->SetA(5);
        t->SetB(6);     // same object, already recorded in this step: dropped
        other->SetB(7); // another object records
    });
    // One record for t and one for the other object.
    EXPECT_EQ(undo.GetRecordCount(), 2);
    UndoManager::Undo();
    EXPECT_EQ(t->a, 0);
    EXPECT_EQ(t->b, 6); // not restored
    EXPECT_EQ(other->b, 0);
}

TEST_F(UndoObjectTest, UnmergedChangesAlwaysRecordAndTheNextStepRecordsAgain) {
    Owned t;
    Step("one", [&] {
        // The false turns merging off for this call, so both changes in the step are recorded.
        t->SetA(1, false);
        t->SetA(2, false);
    });
    // SetA merges by default, but only within a step. The object's last record belongs to step
    // "one", so this change gets its own and the total is three.
    Step("two", [&] { t->SetA(3); });
    EXPECT_EQ(undo.GetRecordCount(), 3);
    UndoManager::Undo();
    EXPECT_EQ(t->a, 2);
    // Takes back both records of step "one", 2 to 1 and 1 to 0.
    UndoManager::Undo();
    EXPECT_EQ(t->a, 0);
}

TEST_F(UndoObjectTest, NothingIsRecordedWhereNoRecordMayBeMade) {
    struct Case {
        const char* name;
        std::function<void(Thing*)> change;
        bool managed;
    };
    // Each row lacks one condition for recording: an open step, recording not suppressed, a
    // managed object. The change itself must still happen.
    Case cases[] = {
        {"outside any step", [](Thing* t) { t->SetA(1); }, true},
        {"suppressed",
         [this](Thing* t) {
             Step("s", [&] {
                 KTUndoSuppressor suppress;
                 KTUndoForceRecord force; // forcing does not lift suppression
                 t->SetA(1);
             });
         },
         true},
        {"not managed", [this](Thing* t) { Step("s", [&] { t->SetA(1); }); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Thing* t = c.managed ? Thing::NewManaged() : new Thing;
        t->AddRef();
        c.change(t);
        EXPECT_EQ(t->a, 1);
        // Only the test's reference is left; a record would have added one.
        EXPECT_EQ(t->GetRefCount(), 1);
        EXPECT_TRUE(undo.IsEmpty());
        t->Release();
        // Release has already deleted a managed thing, so the choice is made from the table row
        // and not from t. An unmanaged one survives a count of zero and needs the delete.
        if (!c.managed)
            delete t;
    }
    // No stacks installed at all.
    UndoManager::Reset();
    Owned t;
    EXPECT_FALSE(t->RecordInt(1, kCodeA, nullptr, false));
    EXPECT_FALSE(UndoManager::BeginStep("x"));
    EXPECT_FALSE(UndoManager::Undo());
    EXPECT_FALSE(UndoManager::Redo());
}

TEST_F(UndoObjectTest, ReleaseDeletesOnlyManagedObjects) {
    Thing* managed = Thing::NewManaged();
    Thing* plain = new Thing;
    // Taken after both objects were made, so any later difference is a deletion.
    int live = Thing::s_live;
    plain->AddRef();
    plain->Release();
    plain->Release(); // never below 0
    EXPECT_EQ(plain->GetRefCount(), 0);
    EXPECT_EQ(Thing::s_live, live);
    managed->AddRef();
    managed->AddRef();
    managed->Release();
    EXPECT_EQ(Thing::s_live, live);
    managed->Release();
    EXPECT_EQ(Thing::s_live, live - 1);
    delete plain;
}

TEST_F(UndoObjectTest, ObjectKeptAliveByItsRecordsGoesWithThem) {
    Thing* t = Thing::NewManaged();
    t->AddRef();
    int live = Thing::s_live;
    Step("edit", [&] { t->SetA(4); });
    t->Release(); // the owner lets go; the record still holds it
    EXPECT_EQ(Thing::s_live, live);
    // Frees the record, and with it the last reference, which deletes the thing.
    UndoManager::DiscardUndoStep();
    EXPECT_EQ(Thing::s_live, live - 1);
}

// Every record operation: the payload type it makes and the payload it keeps.
TEST_F(UndoObjectTest, RecordOperationsStoreTheirPayloads) {
    Owned t;
    // The arrays are longer than the record takes. A payload holds 32 bytes inline, which is 4
    // doubles, 8 ints or 8 floats; what lies beyond is dropped. The nine ints also supply the 33
    // bytes of the heap case.
    const double doubles[6] = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5};
    const int32_t ints[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const float floats[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    int target = 0;
    // One row per operation: the call that makes the record, the payload type it must carry, and a
    // check that reads the value back.
    struct Case {
        const char* name;
        std::function<bool(Thing*)> record;
        int type;
        std::function<void(const KTUndoData&)> check;
    };
    Case cases[] = {
        {"char", [](Thing* x) { return x->RecordChar('q', 1, nullptr, false); }, KT_UNDO_CHAR,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetChar(), 'q'); }},
        {"byte", [](Thing* x) { return x->RecordByte(200, 1, nullptr, false); }, KT_UNDO_BYTE,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetByte(), 200); }},
        {"bool", [](Thing* x) { return x->RecordBool(true, 1, nullptr, false); }, KT_UNDO_BOOL,
         [](const KTUndoData& r) { EXPECT_TRUE(r.GetBool()); }},
        {"double", [](Thing* x) { return x->RecordDouble(-2.25, 1, nullptr, false); }, KT_UNDO_DOUBLE,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetDouble(), -2.25); }},
        {"doubles cut to 4", [&](Thing* x) { return x->RecordDoubles(doubles, 6, 1, nullptr, false); },
         KT_UNDO_DOUBLES,
         [](const KTUndoData& r) {
             // The source values rise by 1 from 1.5, so slot i holds 1.5 + i, up to 4.5 in the
             // last slot kept.
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(r.GetDouble(i), 1.5 + i);
         }},
        {"int", [](Thing* x) { return x->RecordInt(-7, 1, nullptr, false); }, KT_UNDO_INT,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetInt(), -7); }},
        {"ints cut to 8", [&](Thing* x) { return x->RecordInts(ints, 9, 1, nullptr, false); }, KT_UNDO_INTS,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetInt(7), 8); }},
        {"float", [](Thing* x) { return x->RecordFloat(0.5f, 1, nullptr, false); }, KT_UNDO_FLOAT,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetFloat(), 0.5f); }},
        {"floats cut to 8", [&](Thing* x) { return x->RecordFloats(floats, 9, 1, nullptr, false); },
         KT_UNDO_FLOATS, [](const KTUndoData& r) { EXPECT_EQ(r.GetFloat(7), 8.0f); }},
        {"short", [](Thing* x) { return x->RecordShort(-300, 1, nullptr, false); }, KT_UNDO_SHORT,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetShort(), -300); }},
        {"uint", [](Thing* x) { return x->RecordUInt(0xFFFFFFF0u, 1, nullptr, false); }, KT_UNDO_UINT,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetUInt(), 0xFFFFFFF0u); }},
        {"ints2", [&](Thing* x) { return x->RecordInts2(ints, 2, 1, nullptr, false); }, KT_UNDO_INTS2,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetInt(1), 2); }},
        {"int pair", [](Thing* x) { return x->RecordIntPair(3, 4, 1, nullptr, false); }, KT_UNDO_INT_PAIR,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetInt(0) * 10 + r.GetInt(1), 34); }},
        {"int quad", [&](Thing* x) { return x->RecordIntQuad(ints, 1, nullptr, false); }, KT_UNDO_INT_QUAD,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetInt(3), 4); }},
        {"int pair 2", [](Thing* x) { return x->RecordIntPair2(5, 6, 1, nullptr, false); }, KT_UNDO_INT_PAIR2,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetInt(1), 6); }},
        {"pointer", [&](Thing* x) { return x->RecordPointer(&target, 1, nullptr, false); }, KT_UNDO_POINTER,
         [&](const KTUndoData& r) { EXPECT_EQ(r.GetPointer(), &target); }},
        {"string", [](Thing* x) { return x->RecordString("old name", 1, nullptr, false); }, KT_UNDO_STRING,
         [](const KTUndoData& r) { EXPECT_STREQ(r.GetString(), "old name"); }},
        {"32 bytes inline", [&](Thing* x) { return x->RecordBytes(ints, 32, 1, nullptr, false); },
         KT_UNDO_BYTES, [&](const KTUndoData& r) { EXPECT_EQ(std::memcmp(r.GetBytes(), ints, 32), 0); }},
        {"33 bytes on the heap", [&](Thing* x) { return x->RecordBytes(ints, 33, 1, nullptr, false); },
         KT_UNDO_BYTES_HEAP,
         [&](const KTUndoData& r) {
             EXPECT_EQ(r.GetBytesSize(), 33u);
             // GetBytes has to lead to the separate block and not to the inline payload, which is
             // one byte too small.
             EXPECT_NE(r.GetBytes(), r.GetPayload());
             EXPECT_EQ(std::memcmp(r.GetBytes(), ints, 33), 0);
         }},
        {"null object", [](Thing* x) { return x->RecordObject(nullptr, 1, nullptr, false); }, KT_UNDO_OBJECT,
         [](const KTUndoData& r) { EXPECT_EQ(r.GetObject(), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own step, named after the row, so that its record is the first in the
        // step. The description check below relies on that.
        ASSERT_TRUE(UndoManager::BeginStep(c.name));
        ASSERT_TRUE(c.record(t.thing));
        // The newest record is at the head of the stack.
        KTUndoData* record = undo.GetHeadRecord();
        EXPECT_EQ(record->GetPayloadType(), c.type);
        EXPECT_EQ(record->GetTarget(), t.thing);
        EXPECT_EQ(record->GetChangeCode(), 1);
        EXPECT_TRUE(record->IsStepMarker()); // the first record fills the step's marker
        EXPECT_STREQ(record->GetDescription(), c.name);
        c.check(*record);
        UndoManager::EndStep();
        // Dropping the step frees the owned payloads (LeakSanitizer sees any that are not).
        UndoManager::DiscardUndoStep();
        // The dropped record gave back its reference to the target, so the next row starts from
        // the same count.
        EXPECT_EQ(t->GetRefCount(), 1);
    }
}

TEST_F(UndoObjectTest, RecordObjectHoldsAReferenceUntilTheRecordIsFreed) {
    Owned t;
    Thing* payload = Thing::NewManaged();
    int live = Thing::s_live;
    Step("x", [&] { EXPECT_TRUE(t->RecordObject(payload, 1, nullptr, false)); });
    // The payload started at zero, so this one reference belongs to the record.
    EXPECT_EQ(payload->GetRefCount(), 1);
    undo.RemoveAll();
    EXPECT_EQ(Thing::s_live, live - 1); // the record held the only reference
    EXPECT_EQ(t->GetRefCount(), 1);
}

TEST_F(UndoObjectTest, FreeUndoRecordClearsTheRecord) {
    Owned t;
    KTUndoData record;
    Thing* payload = Thing::NewManaged();
    // Stands for the reference that a record owns. FreeUndoRecord gives it back, and as it is the
    // only one, the payload is deleted.
    payload->AddRef();
    record.SetValue<KTUndoObject*>(payload);
    // The payload type tells FreeUndoRecord that the value is an object to be released, so value
    // and type have to be set together.
    record.SetPayloadType(KT_UNDO_OBJECT);
    record.SetChangeCode(5);
    record.SetTarget(t.thing);
    record.SetStepMarker(true);
    record.SetDescription("d");
    int live = Thing::s_live;
    t->FreeUndoRecord(&record);
    EXPECT_EQ(Thing::s_live, live - 1);
    EXPECT_EQ(record.GetTarget(), nullptr);
    EXPECT_EQ(record.GetPayloadType(), 0);
    EXPECT_EQ(record.GetChangeCode(), 0);
    EXPECT_FALSE(record.IsStepMarker());
    EXPECT_TRUE(record.GetDescription().IsEmpty());
}

TEST_F(UndoObjectTest, DescriptionOfARecord) {
    Owned t;
    // Null keeps the step's name in the marker it fills; later records carry no description.
    Step("Move", [&] {
        t->RecordInt(1, 1, nullptr, false);
        t->RecordInt(2, 1, nullptr, false);
    });
    // The tail is the first record, the one that filled the marker of the step; the head is the
    // second.
    EXPECT_STREQ(undo.GetTailRecord()->GetDescription(), "Move");
    EXPECT_TRUE(undo.GetHeadRecord()->GetDescription().IsEmpty());
    // A given text, also an empty one, replaces it; id 0 passes an empty text on.
    Step("Scale", [&] { t->RecordInt(1, 1, "", false); });
    EXPECT_TRUE(undo.GetHeadRecord()->GetDescription().IsEmpty());
    Step("Turn", [&] { t->RecordIntById(1, 1, 0, false); });
    EXPECT_TRUE(undo.GetHeadRecord()->GetDescription().IsEmpty());
    Step("Turn", [&] { t->RecordInt(1, 1, "Spin", false); });
    // The text given with the first record becomes the description of the whole step, in place of
    // "Turn".
    EXPECT_STREQ(*GetUndoStepDescription(&undo), "Spin");
}

TEST_F(UndoObjectTest, CopyIsANewUnmanagedObject) {
    Owned t;
    // Gives the source a record, a raised count and a last step, so that the copy has something it
    // must not take over.
    Step("x", [&] { t->SetA(1); });
    Thing copy(*t.thing);
    // A copied count would stand for references nobody holds to the copy, and a copied last step
    // would make it look already recorded.
    EXPECT_EQ(copy.GetRefCount(), 0);
    EXPECT_FALSE(copy.IsUndoEnabled());
    EXPECT_EQ(copy.GetLastStep(), 0);
}

// A registered undo class, to be created by name.
class NamedThing : public KTUndoObject {
    KT_DECLARE_SERIAL(NamedThing)
public:
    void ApplyUndo(KTUndoData*) override {}
    void ApplyRedo(KTUndoData*) override {}
};
// Registers the class under its name, which is how FindRuntimeClass gets at it below.
KT_IMPLEMENT_SERIAL(NamedThing, KTUndoObject, 1)

class NamedPlain : public KTObject {
    // The counterpart without undo support, to show that creation by name also works for classes
    // outside the undo hierarchy.
    KT_DECLARE_SERIAL(NamedPlain)
};
KT_IMPLEMENT_SERIAL(NamedPlain, KTObject, 1)

TEST(UndoObjectByName, CreatedByNameStartsManaged) {
    KTRuntimeClass* cls = FindRuntimeClass("NamedThing");
    ASSERT_NE(cls, nullptr);
    KTObject* object = cls->CreateObject();
    auto* undoObject = dynamic_cast<KTUndoObject*>(object);
    ASSERT_NE(undoObject, nullptr);
    EXPECT_TRUE(undoObject->IsUndoEnabled());
    undoObject->AddRef();
    undoObject->Release(); // managed: deletes itself

    KTObject* plain = FindRuntimeClass("NamedPlain")->CreateObject();
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->IsKindOf(KT_RUNTIME_CLASS(NamedPlain)));
    // A plain object has no reference count, so the test deletes it directly.
    delete plain;

    EXPECT_FALSE(NamedThing().IsUndoEnabled()); // built by the program: not managed until EnableUndo
}

} // namespace
