// The stored scene object: every record version laid out byte by byte, the round trip of a tree, child
// lists that would close a loop, name a wrong class or give an object two parents, files cut short,
// and object files.
#include "scene/C3DObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "foundation/UndoManager.h"
#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObjectList.h"
#include "scene/CPreviewObject.h"
#include "tests/support/ArchiveBytes.h"

using namespace kalvotest;
using namespace scenetest;

namespace {

// A stand-in for the modeler's state record: a flag word, set when the state was saved.
class TestModelerState : public KTObject {
public:
    static KTRuntimeClass s_class;
    static KTObject* Create() { return new TestModelerState; }
    KTRuntimeClass* GetRuntimeClass() const override { return &s_class; }
    void Serialize(KTArchive& ar) override {
        if (ar.IsStoring())
            ar.WriteDWord(flags);
        else
            flags = ar.ReadDWord();
    }
    uint32_t flags = 0;
};
KTRuntimeClass TestModelerState::s_class = {"KTModelerState", uint32_t(sizeof(TestModelerState)), 1,
                                            &TestModelerState::Create, &KTObject::s_runtimeClass};
const KTClassRegistration s_modelerStateRegistration(&TestModelerState::s_class);

bool StateIsSaved(const KTObject* state) {
    return static_cast<const TestModelerState*>(state)->flags != 0;
}

C3DObject* NewObject(const char* name) {
    auto* object = new C3DObject;
    object->EnableUndo();
    object->SetName(name);
    return object;
}

std::string Shape(const C3DObject* object) {
    std::string out = object->GetName().GetString();
    if (object->GetChildCount() == 0)
        return out;
    out += "(";
    for (int i = 0; i < object->GetChildCount(); ++i) {
        const C3DObject* child = object->GetChildAt(i);
        out += (i ? " " : "") + Shape(child) + (child->GetParent() == object ? "" : "!");
    }
    return out + ")";
}

// The parts every version shares, stored by the classes that own them.
Bytes PreviewPart() {
    CPreviewObject preview;
    preview.SetName("stored");
    return Store([&](KTArchive& ar) { preview.Serialize(ar); });
}

Bytes TransformPart() {
    CTransform t;
    t.ClearAnimateMode();
    t.SetPathPosition({1, 2, 3});
    return Store([&](KTArchive& ar) { t.Serialize(ar); });
}

// Version, preview part, flags, null reference: the opening of every version.
ByteWriter Opening(uint32_t version, uint32_t flags) {
    ByteWriter w;
    w.U32(version);
    const Bytes preview = PreviewPart();
    w.Raw(preview.data(), preview.size());
    w.U32(flags).U16(0);
    return w;
}

// Surfaces (none), the transform, children (none).
void Middle(ByteWriter& w) {
    const Bytes transform = TransformPart();
    w.U16(0).Raw(transform.data(), transform.size()).U16(0);
}

Bytes Version(uint32_t version) {
    ByteWriter w = Opening(version, 0x205);
    if (version == 1)
        w.F64(2.5).U16(0).U16(0).F64(0.5).F64(3.0).F64(2.0).F64(1.33);
    Middle(w);
    if (version >= 3)
        w.U32(77);
    if (version >= 4)
        w.F64(1.4);
    if (version == 5)
        w.U32(1); // the modeler state inline
    if (version >= 6)
        w.U16(0); // no modeler state
    if (version == 7) {
        w.U8(3).Raw("b.p", 3);
        w.U32(1).F64(4).F64(5).U32(1).F64(2).F64(3).F64(0.75).U32(0);
    }
    w.U32(0xC0DE); // what follows the record
    return w.bytes();
}

class C3DObjectRecordTest : public UndoTest {
protected:
    void SetUp() override {
        UndoTest::SetUp();
        C3DObject::SetModelerStateCheck(&StateIsSaved);
    }
    void TearDown() override {
        C3DObject::SetModelerStateCheck(nullptr);
        UndoTest::TearDown();
    }

    // Reads the record into object and the word after it; the archive cause.
    int Read(const Bytes& bytes, C3DObject& object, uint32_t* after = nullptr) {
        return Load(bytes, [&](KTArchive& ar) {
            object.Serialize(ar);
            if (after)
                *after = ar.ReadDWord();
        });
    }
};

TEST_F(C3DObjectRecordTest, EveryVersionLoadsFromItsBytes) {
    for (uint32_t version = 1; version <= 7; ++version) {
        SCOPED_TRACE(version);
        Held<C3DObject> object;
        uint32_t after = 0;
        ASSERT_EQ(Read(Version(version), *object, &after), 0);
        EXPECT_EQ(after, 0xC0DEu);
        EXPECT_STREQ(object->GetName().GetString(), "stored");
        // The flag word as stored, low bits and all.
        EXPECT_EQ(object->GetObjectFlags(), 0x205u);
        EXPECT_EQ(object->GetTransform()->pathPosition, CVector(1, 2, 3));
        EXPECT_DOUBLE_EQ(object->GetShadingExponent(), version == 1 ? 2.5 : 0.0);
        EXPECT_DOUBLE_EQ(object->GetRefractionFactor(), version == 1 ? 0.5 : 1.0);
        EXPECT_DOUBLE_EQ(object->GetAttenuationRange(), version == 1 ? 3.0 : 0.0);
        EXPECT_DOUBLE_EQ(object->GetAttenuationExponent(), version == 1 ? 2.0 : 0.0);
        EXPECT_DOUBLE_EQ(object->GetRefractionIndex(), version == 1 ? 1.33 : version >= 4 ? 1.4 : 1.035);
        EXPECT_EQ(object->GetArchivedWord(), version >= 3 ? 77u : 0u);
        EXPECT_EQ(object->GetModelerState() != nullptr, version == 5);
        EXPECT_STREQ(object->GetEditorImageName().GetString(), version == 7 ? "b.p" : "");
        EXPECT_EQ(object->GetBackgroundImageOffset().x, version == 7 ? 4.0 : 0.0);
        EXPECT_EQ(object->GetBackgroundImageScale().y, version == 7 ? 3.0 : 1.0);
        EXPECT_EQ(object->GetBackgroundImageLevel(), version == 7 ? 0.75 : 0.5);
        EXPECT_FALSE(object->HasBackgroundImage());
    }
}

TEST_F(C3DObjectRecordTest, ModelerStates) {
    // Version 5: a state not marked as saved is dropped.
    Bytes unsaved = Version(5);
    PutWord(unsaved, unsaved.size() - 8, 0);
    Held<C3DObject> object;
    ASSERT_EQ(Read(unsaved, *object), 0);
    EXPECT_EQ(object->GetModelerState(), nullptr);

    // Version 6 with a state: an owned object of the state's class.
    ByteWriter w = Opening(6, 0);
    Middle(w);
    w.U32(0).F64(1.1).NewClass("KTModelerState", 1).U32(5);
    Held<C3DObject> withState;
    ASSERT_EQ(Read(w.bytes(), *withState), 0);
    ASSERT_NE(withState->GetModelerState(), nullptr);
    EXPECT_EQ(static_cast<TestModelerState*>(withState->GetModelerState())->flags, 5u);

    // Another class where the state belongs is refused.
    ByteWriter bad = Opening(6, 0);
    Middle(bad);
    bad.U32(0).F64(1.1).NewClass("C3DObject", 0x8007);
    Held<C3DObject> refused;
    EXPECT_EQ(Read(bad.bytes(), *refused), KTArchiveException::badClass);
}

TEST_F(C3DObjectRecordTest, OtherVersionsAreABadSchema) {
    for (uint32_t version : {0u, 8u, 0xFFFFFFFFu}) {
        Bytes bytes = Version(7);
        PutWord(bytes, 0, version);
        Held<C3DObject> object;
        EXPECT_EQ(Read(bytes, *object), KTArchiveException::badSchema) << version;
    }
}

TEST_F(C3DObjectRecordTest, RoundTripOfATree) {
    Held<C3DObject> root;
    root->SetName("R");
    C3DObject* a = NewObject("A");
    C3DObject* b = NewObject("B");
    root->AddChild(a);
    root->AddChild(b);
    a->AddChild(NewObject("C"));
    a->Select(0);
    a->SetObjectFlagBits(C3DObject::kUserObject | C3DObject::kCastsNoShadow | 0x6);
    a->SetRefractionIndex(1.25);
    b->SetBackgroundImageLevel(0.25);
    for (int i = 0; i < 2; ++i) {
        auto* surface = new CSurfaceMaterial;
        surface->EnableUndo();
        b->GetSurfaces()->SetAtGrow(i, surface);
    }

    const Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(root.get()); });
    C3DObject* loaded = nullptr;
    ASSERT_EQ(Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<C3DObject>(); }), 0);
    ASSERT_NE(loaded, nullptr);
    Held<C3DObject> back(loaded);
    EXPECT_EQ(Shape(loaded), "R(A(C) B)");
    const C3DObject* la = loaded->GetChildAt(0);
    // Saved selected, loaded unselected; bits 1 and 2 are never stored either.
    EXPECT_EQ(la->GetObjectFlags(), C3DObject::kUserObject | C3DObject::kCastsNoShadow);
    EXPECT_DOUBLE_EQ(la->GetRefractionIndex(), 1.25);
    const C3DObject* lb = loaded->GetChildAt(1);
    EXPECT_EQ(lb->GetBackgroundImageLevel(), 0.25);
    EXPECT_EQ(lb->GetSurfaceCount(), 2);
    EXPECT_NE(lb->GetSurface(1), nullptr);
}

// Child lists made by editing the lists directly, as no tree operation would.
class HostileChildrenTest : public C3DObjectRecordTest {
protected:
    void SetUp() override {
        C3DObjectRecordTest::SetUp();
        KTUndoSuppressor suppress;
        root->SetName("R");
        a = NewObject("A");
        b = NewObject("B");
        c = NewObject("C");
        root->AddChild(a);
        root->AddChild(b);
        a->AddChild(c);
    }
    // Stores the tree with extra put into list's end, then takes it out again.
    Bytes StoreWith(C3DObject* owner, KTUndoObject* extra, int times = 1) {
        KTUndoSuppressor suppress;
        for (int i = 0; i < times; ++i)
            owner->GetChildren()->AddTail(extra);
        Bytes bytes = Store([&](KTArchive& ar) { ar.WriteObject(root.get()); });
        for (int i = 0; i < times; ++i)
            owner->GetChildren()->RemoveTail();
        return bytes;
    }
    // What a failed read made the archive frees; a tree read whole is the caller's.
    int LoadTree(const Bytes& bytes, std::string* shape = nullptr) {
        C3DObject* loaded = nullptr;
        const int cause = Load(bytes, [&](KTArchive& ar) { loaded = ar.ReadObjectOf<C3DObject>(); });
        if (cause == 0 && loaded) {
            Held<C3DObject> held(loaded);
            if (shape)
                *shape = Shape(loaded);
        }
        return cause;
    }

    Held<C3DObject> root;
    C3DObject *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(HostileChildrenTest, LoopsWrongClassesAndSecondParentsAreRefused) {
    EXPECT_EQ(LoadTree(StoreWith(a, a)), KTArchiveException::badIndex);          // its own child
    EXPECT_EQ(LoadTree(StoreWith(c, a)), KTArchiveException::badIndex);          // a child of its child
    EXPECT_EQ(LoadTree(StoreWith(c, root.get())), KTArchiveException::badIndex); // the root below
    EXPECT_EQ(LoadTree(StoreWith(b, c)), KTArchiveException::badIndex);          // a second parent
    CNamedObject* named = new CNamedObject;
    named->EnableUndo();
    EXPECT_EQ(LoadTree(StoreWith(b, named)), KTArchiveException::badClass);
    EXPECT_EQ(Shape(root.get()), "R(A(C) B)");
}

TEST_F(HostileChildrenTest, AChildNamedTwiceIsKeptOnce) {
    C3DObject* e = NewObject("E");
    Held<C3DObject> held(e);
    std::string shape;
    EXPECT_EQ(LoadTree(StoreWith(b, e, 2), &shape), 0);
    EXPECT_EQ(shape, "R(A(C) B(E))");
}

// An object file with its materials; cut short anywhere, it gives an error and leaves the caller's
// material list as it was.
TEST_F(HostileChildrenTest, ObjectFilesCutShort) {
    const Bytes body = Store([&](KTArchive& ar) { a->WriteObjectFile(ar); });
    CMaterialList materials(10);
    {
        KTUndoSuppressor suppress;
        auto* m = new CMaterial;
        m->EnableUndo();
        materials.GetList().AddTail(m);
    }
    KTObject* read = nullptr;
    ASSERT_EQ(Load(body, [&](KTArchive& ar) { read = C3DObject::ReadObjectFileBody(ar, &materials); }), 0);
    ASSERT_NE(read, nullptr);
    {
        Held<C3DObject> held(static_cast<C3DObject*>(read));
        EXPECT_EQ(Shape(held.get()), "A(C)");
    }
    EXPECT_EQ(materials.GetList().GetCount(), 1);
    for (size_t cut = 0; cut < body.size(); ++cut) {
        const Bytes part(body.begin(), body.begin() + long(cut));
        const int cause = Load(part, [&](KTArchive& ar) { C3DObject::ReadObjectFileBody(ar, &materials); });
        // Cut inside a class name, the class is not known: the archive's class cause.
        EXPECT_TRUE(cause == KTArchiveException::endOfFile || cause == KTArchiveException::badClass) << cut;
        EXPECT_EQ(materials.GetList().GetCount(), 1) << cut;
    }
}

TEST_F(HostileChildrenTest, SaveToFileWritesTheSubtreeAndReadsBack) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(KALVO_BINARY_DIR) / "test-output" / "objectfiles";
    fs::create_directories(folder);
    const fs::path file = folder / "group.q3o";
    fs::remove(file);
    ASSERT_TRUE(a->SaveToFile(file.string().c_str()));

    KTFile in;
    ASSERT_TRUE(in.Open(file.string().c_str(), KTFile::typeBinary | KTFile::modeRead));
    KTObject* object = nullptr;
    {
        KTArchive ar(&in, KTArchive::load | KTArchive::bNoFlushOnDelete);
        CMaterialList materials(10);
        object = C3DObject::ReadObjectFileBody(ar, &materials);
        ar.Close();
    }
    in.Close();
    ASSERT_NE(object, nullptr);
    Held<C3DObject> back(static_cast<C3DObject*>(object));
    EXPECT_EQ(Shape(back.get()), "A(C)");
    EXPECT_EQ(back->GetParent(), nullptr);
    // The object went back under its parent.
    EXPECT_EQ(a->GetParent(), root.get());

    // A folder that does not exist: false, nothing written.
    EXPECT_FALSE(a->SaveToFile((folder / "missing" / "x.q3o").string().c_str()));
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

} // namespace
