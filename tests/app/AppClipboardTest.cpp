// Copy, cut and the clipboard formats: the blocks read back with fresh archives, the X clipboard read
// and offered by another process (xclip), and blocks that other processes offer refused when bad.
#include "app/AppClipboard.h"

#include "foundation/KTException.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationSet.h"
#include "tests/app/EditCommandTestSupport.h"
#include "tests/support/gui/Process.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

using edittest::Bytes;
using edittest::EditTest;
using edittest::SceneBytes;

// The archive cause a read of the block raises; 0 when it reads.
int ReadCause(const std::function<void()>& read) {
    // Returns the archive's cause, or -1 for any other KTException, so a test that expects a given
    // cause cannot take a different error for it. The cause is read before Delete, which ends the
    // exception object.
    try {
        read();
    } catch (KTArchiveException* e) {
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    } catch (KTException* e) {
        e->Delete();
        return -1;
    }
    return 0;
}

int ObjectBlockCause(const Bytes& block) {
    return ReadCause([&] {
        // The list is local to the call, so materials read before a failure never reach the scene
        // under test.
        CMaterialList materials(10);
        C3DObject* object = ReadObjectBlock(block.data(), block.size(), materials);
        delete object;
    });
}

// Adds xclip as a second clipboard client to the edit fixture. ReadWithXclip waits for its process
// to finish, while OfferWithXclip keeps its process running in offers, since an X selection lasts
// only as long as its owner serves it.
class ClipboardTest : public EditTest {
protected:
    void TearDown() override {
        // The processes stop before their input file is removed and before the base class takes
        // the rest of the fixture down.
        for (auto& process : offers)
            process->Stop();
        offers.clear();
        // With an error code the removal does not throw, and in tests that offered nothing there
        // is no file to remove.
        std::error_code ec;
        std::filesystem::remove(OfferFile(), ec);
        EditTest::TearDown();
    }
    static std::filesystem::path OfferFile() {
        // The process id keeps test programs that run at the same time from overwriting each
        // other's offer.
        return std::filesystem::temp_directory_path() / ("kalvo-offer-" + std::to_string(::getpid()));
    }
    // What another client reads from the clipboard under the target.
    std::string ReadWithXclip(const char* target) {
        guitest::Process xclip;
        guitest::ProcessOptions options;
        options.arguments = {"xclip", "-selection", "clipboard", "-t", target, "-o"};
        std::string error;
        EXPECT_TRUE(xclip.Start(options, &error)) << error;
        // The clipboard's owner is this process: it answers while the events are handled.
        guitest::WaitFor([&] { return !xclip.Running(); }, "xclip to read the clipboard");
        return xclip.StandardOutput();
    }
    // Another client offers the bytes under the target until the test ends or someone takes the
    // clipboard.
    void OfferWithXclip(const char* target, const Bytes& bytes) {
        const std::filesystem::path file = OfferFile();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before xclip opens the file.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        offers.push_back(std::make_unique<guitest::Process>());
        guitest::ProcessOptions options;
        // By default xclip moves to the background after taking the selection. With -quiet it
        // stays in the foreground, so the process kept in offers is the one that serves the data
        // and Stop really ends it.
        options.arguments = {"xclip", "-selection", "clipboard", "-t", target, "-i", file.string(), "-quiet"};
        std::string error;
        ASSERT_TRUE(offers.back()->Start(options, &error)) << error;
        // Until the other client owns the clipboard, what it offers is still this process's own.
        const wxDataFormat format(target);
        guitest::WaitFor(
            [&] {
                // Another client may hold the clipboard for a moment; this pass then counts as not
                // ready and the wait tries again.
                if (!wxTheClipboard->Open())
                    return false;
                wxCustomDataObject data(format);
                // The bytes are compared as well as the format, because an earlier owner may have
                // offered the same format with other data. The size test comes before std::equal,
                // which would otherwise read past a shorter block.
                const bool offered =
                    wxTheClipboard->IsSupported(format) && wxTheClipboard->GetData(data) &&
                    data.GetSize() == bytes.size() &&
                    std::equal(bytes.begin(), bytes.end(), static_cast<const uint8_t*>(data.GetData()));
                // Closed on each pass, matched or not, so that the next pass and the test itself
                // can open it again.
                wxTheClipboard->Close();
                return offered;
            },
            std::string("the clipboard to offer ") + target);
    }

    std::vector<std::unique_ptr<guitest::Process>> offers;
};

TEST_F(ClipboardTest, ACopyHoldsTheObjectAndTheWholeMaterialListAndChangesNothing) {
    C3DObject* cube = PutCube("copied");
    {
        // Adding the materials must not record undo steps, since the test later expects a step
        // count of 0.
        KTUndoSuppressor suppress;
        for (const char* name : {"unused one", "unused two"}) {
            auto* material = new CMaterial;
            material->EnableUndo();
            material->SetName(name);
            scene->AddMaterial(material);
        }
    }
    const int materials = scene->GetMaterialList()->GetList().GetCount();
    // The two materials that no object uses must be in the list; otherwise the count compared
    // below would not show that the whole list is copied rather than just the cube's part.
    ASSERT_GE(materials, 2);
    Select(cube);
    const Bytes before = SceneBytes(scene);
    ASSERT_TRUE(Send(cmd::kEditCopy));
    // Comparing the serialized scene catches changes that single getters would miss, such as a
    // placement moved for the copy and not put back.
    EXPECT_EQ(SceneBytes(scene), before);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 0);
    EXPECT_TRUE(Query(cmd::kEditPaste).enabled);

    Bytes block;
    ASSERT_TRUE(GetBlockFromClipboard(kFormatObject, block));
    // Building the block again from the same cube and list must give the same bytes, so the copy
    // command adds nothing of its own.
    EXPECT_EQ(block, BuildObjectBlock(cube, scene->GetMaterialList()));
    CMaterialList read(10);
    C3DObject* object = nullptr;
    ASSERT_EQ(ReadCause([&] { object = ReadObjectBlock(block.data(), block.size(), read); }), 0);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(KT_RUNTIME_CLASS(CCubeObject)));
    EXPECT_STREQ(object->GetName().GetString(), "copied");
    // The cube had a place in the scene, but the object read back must come without a parent.
    EXPECT_EQ(object->GetParent(), nullptr);
    EXPECT_EQ(read.GetList().GetCount(), materials);
    delete object;

    // Another client reads the same bytes.
    const std::string seen = ReadWithXclip(ClipboardFormatName(kFormatObject));
    EXPECT_EQ(Bytes(seen.begin(), seen.end()), block);
}

TEST_F(ClipboardTest, AChildOfARotatedMovingGroupIsStoredInWorldPlacementAtEveryKeyTime) {
    auto* group = new C3DObject;
    group->EnableUndo();
    group->SetName("group");
    Put(group);
    C3DObject* child = PutCube("child", group);
    {
        KTUndoSuppressor suppress;
        // The child sits away from the group's origin, so the group's rotation and its uneven
        // scale both show in the child's world placement. At the origin they would not move it.
        child->SetPathPosition(CVector(1.5, 0.5, 0));
        group->RotateAboutWorldAxis(30, CVector(0, 0, 1));
        group->SetScale(CVector(1, 2, 1));
        scene->SetAnimateMode();
        // Group and child each get a key at the same three times. At t = 1 the group is at (1, 2,
        // -1) and the child at (1.5, 1.5, 0), so neither motion alone gives the right result.
        for (double t : {0.0, 1.0, 2.0}) {
            scene->SetTime(t);
            group->SetPathPosition(CVector(t, 2 * t, -t));
            child->SetPathPosition(CVector(1.5, 0.5 + t, 0));
        }
        scene->ClearAnimateMode();
        // Back at the start before the copy, so that the command has to visit the later key times
        // itself.
        scene->SetTime(0);
    }
    Select(child);
    const Bytes before = SceneBytes(scene);
    ASSERT_TRUE(Send(cmd::kEditCopy));
    EXPECT_EQ(SceneBytes(scene), before);
    // The child is stored as if it stood alone in the world, yet in the scene it must still belong
    // to its group.
    EXPECT_EQ(child->GetParent(), group);

    Bytes block;
    ASSERT_TRUE(GetBlockFromClipboard(kFormatObject, block));
    CMaterialList read(10);
    C3DObject* stored = ReadObjectBlock(block.data(), block.size(), read);
    ASSERT_NE(stored, nullptr);
    for (double t : {0.0, 1.0, 2.0}) {
        scene->SetTime(t);
        // The world matrix is the group's placement after the child's own.
        const CMatrix expected = child->GetTransform()->matrix * group->GetTransform()->matrix;
        // The stored object is not part of the scene, so the scene's SetTime does not reach it and
        // it needs its own.
        stored->SetTime(t);
        const CMatrix got = stored->GetWorldMatrix(true);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(got.m[r][k], expected.m[r][k], 1e-6) << "t " << t << " " << r << k;
    }
    scene->SetTime(0);
    delete stored;
}

TEST_F(ClipboardTest, ACloneIsCopiedAsItsSourceWithTheClonesPlacementAndCutRemovesTheClone) {
    C3DObject* source = edittest::NewCube("source");
    {
        KTUndoSuppressor suppress;
        source->SetPathPosition(CVector(-3, 0, 0));
    }
    KTCloneObject* clone = PutClone(source);
    // The source's transform is kept as bytes, so the check after the copy covers all that it
    // serializes and not just the position.
    const Bytes sourceBefore = [&] {
        KTMemoryFile file(1024);
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
        source->GetTransform()->Serialize(ar);
        // The archive buffers what it writes; without the flush the file could still be empty when
        // its bytes are taken on the next line.
        ar.Flush();
        Bytes bytes(file.GetData(), file.GetData() + file.GetLength());
        ar.Close();
        return bytes;
    }();
    C3DObject* parentBefore = source->GetParent();
    // Read before the copy, so that a clone moved by the command could not bring the expected
    // value along with it.
    const CVector clonePlace = clone->GetWorldOrigin();
    Select(clone);
    const Bytes sceneBefore = SceneBytes(scene);
    ASSERT_TRUE(Send(cmd::kEditCopy));
    EXPECT_EQ(SceneBytes(scene), sceneBefore);
    EXPECT_EQ(source->GetParent(), parentBefore);
    {
        KTMemoryFile file(1024);
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
        // The block carries the source's content at the clone's place, so this checks that the
        // source itself has not been left standing there.
        source->GetTransform()->Serialize(ar);
        ar.Flush();
        EXPECT_EQ(Bytes(file.GetData(), file.GetData() + file.GetLength()), sourceBefore);
        ar.Close();
    }
    Bytes block;
    ASSERT_TRUE(GetBlockFromClipboard(kFormatObject, block));
    CMaterialList read(10);
    C3DObject* stored = ReadObjectBlock(block.data(), block.size(), read);
    ASSERT_NE(stored, nullptr);
    // The block holds a plain object under the source's name, not a clone that would need its
    // source at hand when pasted.
    EXPECT_STREQ(stored->GetName().GetString(), "source");
    EXPECT_FALSE(stored->IsClone());
    EXPECT_NEAR((stored->GetWorldOrigin() - clonePlace).Length(), 0.0, 1e-9);
    delete stored;

    ASSERT_TRUE(Send(cmd::kEditCut));
    EXPECT_EQ(clone->GetParent(), nullptr);
    EXPECT_EQ(scene->GetChildCount(), 0);
}

TEST_F(ClipboardTest, CutLeavesTheObjectWhileTheClipboardIsHeld) {
    C3DObject* cube = PutCube();
    Select(cube);
    // While this test holds the clipboard, the copying half of the cut cannot store its block.
    // Removing the object anyway would lose it, so cube, selection and undo stack must stay as
    // they were.
    ASSERT_TRUE(wxTheClipboard->Open());
    Send(cmd::kEditCut);
    wxTheClipboard->Close();
    EXPECT_EQ(cube->GetParent(), scene);
    EXPECT_EQ(doc->GetSelectedObject(), cube);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 0);
}

TEST_F(ClipboardTest, BadObjectBlocksFromAnotherProcessAreRefused) {
    C3DObject* cube = PutCube("good");
    // With no materials the block is short enough to be cut at every length, and it ends right
    // after the object and an empty list.
    CMaterialList none(10);
    const Bytes good = BuildObjectBlock(cube, &none);
    ASSERT_EQ(ObjectBlockCause(good), 0);
    // Empty, and cut at every byte.
    EXPECT_NE(ObjectBlockCause({}), 0);
    // The lengths run from 0 to one byte less than the whole, and the whole block was shown to
    // read above, so each failure comes from the cut alone.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_NE(ObjectBlockCause(Bytes(good.begin(), good.begin() + long(n))), 0) << n;
    // A material count far beyond the block.
    Bytes huge(good.begin(), good.end() - 2);
    // These six bytes take the place of the last two of the good block, leaving the object before
    // them intact, so the reader gets as far as the materials before it meets the false count.
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})
        huge.push_back(b);
    EXPECT_NE(ObjectBlockCause(huge), 0);
    // A class this program does not know.
    Bytes unknown = good;
    const std::string name = "CCubeObject";
    // Only the last letter of the name is replaced, so its length still fits and the read fails on
    // looking up the class rather than on a shifted record.
    auto at = std::search(unknown.begin(), unknown.end(), name.begin(), name.end());
    ASSERT_NE(at, unknown.end());
    *(at + long(name.size()) - 1) = 'X';
    EXPECT_EQ(ObjectBlockCause(unknown), KTArchiveException::badClass);

    // Offered by another client, the paste is enabled and the block read from the clipboard refused.
    OfferWithXclip(ClipboardFormatName(kFormatObject), unknown);
    // Whether paste is enabled depends on the offered format alone; the content is judged only
    // when the block is read.
    EXPECT_TRUE(Query(cmd::kEditPaste).enabled);
    Bytes offered;
    ASSERT_TRUE(GetBlockFromClipboard(kFormatObject, offered));
    EXPECT_EQ(offered, unknown);
    EXPECT_EQ(ObjectBlockCause(offered), KTArchiveException::badClass);
    // Text alone is no object.
    OfferWithXclip("UTF8_STRING", Bytes{'h', 'i'});
    // The new offer takes the clipboard from the previous client, so the object format is gone
    // along with it.
    EXPECT_FALSE(Query(cmd::kEditPaste).enabled);
}

// Every reader refuses what another process may offer under its format: cut blocks, huge counts and
// lengths, classes it does not take, blocks of the other formats. The error is the archive's, with a
// cause the document has a message for, and neither the document nor the list read into changes.
TEST_F(ClipboardTest, HostileBlocksOfEveryFormatRaiseTheArchiveErrorAndChangeNothing) {
    C3DObject* cube = PutCube("good");
    auto* material = new CMaterial;
    material->EnableUndo();
    material->SetName("offered");
    const Bytes object = BuildObjectBlock(cube, scene->GetMaterialList());
    const Bytes materialBlock = BuildMaterialBlock(material, 1);
    // The block holds bytes of its own, so the material can go before the cases run.
    delete material;
    const Bytes bevel = BuildBevelBlock("Round", 3);
    const Bytes set = BuildSetBlock(1, 0x1234);
    CEnvironment environment;
    const Bytes environmentBlock = BuildEnvironmentBlock(&environment);
    auto cut = [](const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + long(n)); };
    // Flipping 0x20 changes the case of an ASCII letter: CCubeObject becomes CCubeObjecT, a name
    // of the same length that no class has. The block comes in by value, so the good one stays
    // usable for the other cases.
    auto renamed = [](Bytes b, const std::string& name) {
        auto at = std::search(b.begin(), b.end(), name.begin(), name.end());
        EXPECT_NE(at, b.end()) << name;
        // EXPECT_NE does not end the function, so this guard keeps a name that was not found from
        // being written past the end.
        if (at != b.end())
            *(at + long(name.size()) - 1) ^= 0x20;
        return b;
    };
    // A string length prefix of 0xFFFFFFFE (the 7-byte form) over a few bytes.
    const Bytes hugeName = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c'};
    // A new class record whose name length says 0xFFFF.
    const Bytes hugeClassName = {0xFF, 0xFF, 0x01, 0x00, 0xFF, 0xFF, 'C', 'X'};
    // A reference to an object never read.
    const Bytes danglingIndex = {0x05, 0x00};
    enum Reader { kObject, kMaterial, kEnvironment, kBevel, kSet };
    // The cuts fall in different parts of a block. A set block is 8 bytes, so 7 leaves its second
    // word one byte short, and a material block without its last 4 loses just the option.
    const struct {
        const char* name;
        Reader reader;
        Bytes block;
    } cases[] = {
        {"empty object", kObject, {}},
        {"object cut in the object", kObject, cut(object, object.size() / 3)},
        {"object cut in the materials", kObject, cut(object, object.size() - 3)},
        {"object of an unknown class", kObject, renamed(object, "CCubeObject")},
        {"object class name too long", kObject, hugeClassName},
        {"object reference never read", kObject, danglingIndex},
        {"material block as object", kObject, materialBlock},
        {"environment block as object", kObject, environmentBlock},
        {"bevel block as object", kObject, bevel},
        {"set block as object", kObject, set},
        {"empty material", kMaterial, {}},
        {"material without its option", kMaterial, cut(materialBlock, materialBlock.size() - 4)},
        {"material of an unknown class", kMaterial, renamed(materialBlock, "CMaterial")},
        {"object block as material", kMaterial, object},
        {"environment block as material", kMaterial, environmentBlock},
        {"bevel block as material", kMaterial, bevel},
        {"empty environment", kEnvironment, {}},
        {"environment cut", kEnvironment, cut(environmentBlock, environmentBlock.size() / 2)},
        {"object block as environment", kEnvironment, object},
        {"material block as environment", kEnvironment, materialBlock},
        {"set block as environment", kEnvironment, set},
        {"empty bevel", kBevel, {}},
        {"bevel without its words", kBevel, cut(bevel, bevel.size() - 5)},
        {"bevel name longer than the block", kBevel, hugeName},
        {"set block as bevel", kBevel, set},
        {"empty set", kSet, {}},
        {"set cut", kSet, cut(set, 7)},
        {"bevel block as set", kSet, bevel},
        {"object block as set", kSet, object},
    };
    const Bytes before = SceneBytes(scene);
    const int materialsBefore = scene->GetMaterialList()->GetList().GetCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays 0 when a reader returns without an error, and that is to fail the check of the
        // causes below.
        int cause = 0;
        try {
            uint32_t option = 0, index = 0, word = 0;
            KTString name;
            switch (c.reader) {
            case kObject:
                // Reads into the scene's own list on purpose, so that materials left over from a
                // broken block would show in the count after each case. The delete matters only if
                // a block is wrongly accepted.
                delete ReadObjectBlock(c.block.data(), c.block.size(), *scene->GetMaterialList());
                break;
            case kMaterial:
                delete ReadMaterialBlock(c.block.data(), c.block.size(), option);
                break;
            case kEnvironment:
                delete ReadEnvironmentBlock(c.block.data(), c.block.size());
                break;
            case kBevel:
                ReadBevelBlock(c.block.data(), c.block.size(), name, index, word);
                break;
            case kSet:
                // No class is asked for, so the error has to come from the block's form and not
                // from a set of the wrong kind.
                ReadSetBlock(c.block.data(), c.block.size(), nullptr, option);
                break;
            }
        } catch (KTArchiveException* e) {
            cause = e->m_cause;
            e->Delete();
        }
        // One of the causes the document's messages name.
        EXPECT_TRUE(cause == KTArchiveException::endOfFile || cause == KTArchiveException::badIndex ||
                    cause == KTArchiveException::badClass || cause == KTArchiveException::badSchema)
            << cause;
        EXPECT_EQ(scene->GetMaterialList()->GetList().GetCount(), materialsBefore);
    }
    EXPECT_EQ(SceneBytes(scene), before);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 0);
}

TEST_F(ClipboardTest, AnObjectBlockNestedBeyondTheArchiveDepthIsRefused) {
    // Groups inside one another, deeper than a loading archive reads.
    auto* top = new C3DObject;
    top->EnableUndo();
    {
        KTUndoSuppressor suppress;
        C3DObject* inner = top;
        // The depth must stay above the limit of a loading archive. If that limit is raised beyond
        // 2100, this block would read and the test would have to go deeper.
        for (int depth = 0; depth < 2100; ++depth) {
            auto* child = new C3DObject;
            child->EnableUndo();
            inner->AddChild(child);
            inner = child;
        }
    }
    CMaterialList none(10);
    const Bytes deep = BuildObjectBlock(top, &none);
    delete top;
    // The nesting has to end as an ordinary archive error that a caller can catch, instead of
    // using up the stack.
    EXPECT_EQ(ObjectBlockCause(deep), KTArchiveException::badIndex);
}

TEST_F(ClipboardTest, SetBlocksNameTheirSetByATokenOnlyWhileItIsRegistered) {
    auto* models = new KTModelSet;
    auto* lighting = new CLightingSet;
    uint32_t option = 0;
    {
        // The inner scope bounds the life of this token, so it is gone before the set it names is
        // deleted at the end of the test.
        KTDragSetToken token(models);
        const Bytes block = BuildSetBlock(2, token.Get());
        // Two words of four bytes each, the option and the token. The set itself is not in the
        // block, so it means something only to the process that registered the token.
        ASSERT_EQ(block.size(), 8u);
        EXPECT_EQ(ReadSetBlock(block.data(), block.size(), KT_RUNTIME_CLASS(KTModelSet), option), models);
        EXPECT_EQ(option, 2u);
        // Another class under the token is no set of this kind.
        EXPECT_EQ(ReadSetBlock(block.data(), block.size(), KT_RUNTIME_CLASS(CLightingSet), option), nullptr);
        // A forged token, and the token offered back by another client.
        const Bytes forged = BuildSetBlock(1, token.Get() ^ 0x5A5A0000u);
        EXPECT_EQ(ReadSetBlock(forged.data(), forged.size(), nullptr, option), nullptr);
        OfferWithXclip(ClipboardFormatName(kFormatModelSet), forged);
        Bytes offered;
        ASSERT_TRUE(GetBlockFromClipboard(kFormatModelSet, offered));
        EXPECT_EQ(ReadSetBlock(offered.data(), offered.size(), KT_RUNTIME_CLASS(KTModelSet), option),
                  nullptr);
        // Six bytes end in the middle of the second word. Unlike an unknown token, a block of the
        // wrong size raises an error.
        const Bytes cut(block.begin(), block.begin() + 6);
        EXPECT_NE(ReadCause([&] { ReadSetBlock(cut.data(), cut.size(), nullptr, option); }), 0);
    }
    KTDragSetToken other(lighting);
    EXPECT_EQ(ResolveDragSet(other.Get(), KT_RUNTIME_CLASS(CLightingSet)), lighting);
    EXPECT_EQ(ResolveDragSet(other.Get() + 1, nullptr), nullptr);
    // Withdrawn while the token object is still in scope, because the set is deleted below before
    // that object goes; a token that still resolved would lead to a deleted set.
    WithdrawDragSet(other.Get());
    EXPECT_EQ(ResolveDragSet(other.Get(), nullptr), nullptr);
    delete models;
    delete lighting;
}

TEST_F(ClipboardTest, GalleryBlocksReadBackAndFormatsAreRegisteredOnce) {
    const wxDataFormat first = GetClipboardFormat(kFormatObject);
    // Registering again and opening another scene must leave the format with the id it had at the
    // start.
    RegisterDocumentClipboardFormats();
    RegisterGalleryClipboardFormats();
    OpenScene(4);
    EXPECT_EQ(GetClipboardFormat(kFormatObject).GetId(), first.GetId());
    // Compares addresses: repeated calls must return the same stored object and not build a new
    // one.
    EXPECT_EQ(&GetClipboardFormat(kFormatObject), &GetClipboardFormat(kFormatObject));
    for (int f = 0; f < kFormatCount; ++f)
        EXPECT_EQ(GetClipboardFormat(AppClipboardFormat(f)).GetId(),
                  wxString::FromUTF8(ClipboardFormatName(AppClipboardFormat(f))));

    auto* material = new CMaterial;
    material->EnableUndo();
    material->SetName("gallery material");
    const Bytes materialBlock = BuildMaterialBlock(material, 2);
    uint32_t option = 0;
    CMaterial* read = ReadMaterialBlock(materialBlock.data(), materialBlock.size(), option);
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->GetName().GetString(), "gallery material");
    EXPECT_EQ(option, 2u);
    delete read;
    delete material;

    const Bytes bevel = BuildBevelBlock("Round", 7);
    KTString name;
    uint32_t index = 0, word = 0;
    ReadBevelBlock(bevel.data(), bevel.size(), name, index, word);
    EXPECT_STREQ(name.GetString(), "Round");
    EXPECT_EQ(index, 7u);
    // BuildBevelBlock was given only the name and the index, so this word is one that it writes by
    // itself.
    EXPECT_EQ(word, 1u);
    // A material block cut short raises, and the material it began is freed by the archive.
    for (size_t n : {size_t(0), materialBlock.size() / 2, materialBlock.size() - 1})
        EXPECT_NE(ReadCause([&] {
                      // Tried at no bytes, at half and at one byte short of the whole, so the read
                      // breaks off before, inside and at the very end of the record.
                      const Bytes cut(materialBlock.begin(), materialBlock.begin() + long(n));
                      delete ReadMaterialBlock(cut.data(), cut.size(), option);
                  }),
                  0)
            << n;
}

} // namespace

namespace {

TEST_F(ClipboardTest, AGalleryDragOffersItsBlockWithCopyMoveAndLink) {
    const Bytes block = BuildBevelBlock("Round", 3);
    unsigned allowed = 0;
    Bytes dragged;
    wxDataFormat format;
    // The handler stands in for the real drag, which would wait for a mouse. It notes what is
    // offered and returns an effect of its own, which StartBlockDrag must pass on.
    platform::DragHandler kept = platform::SetDragHandler([&](unsigned effects, void* data, void*) {
        allowed = effects;
        auto* object = static_cast<wxCustomDataObject*>(data);
        format = object->GetFormat();
        const auto* bytes = static_cast<const uint8_t*>(object->GetData());
        // The bytes are copied inside the handler, since the data object need not outlive the
        // call.
        dragged.assign(bytes, bytes + object->GetSize());
        return unsigned(platform::kDragCopy);
    });
    EXPECT_EQ(StartBlockDrag(kFormatBevelSet, block, nullptr), unsigned(platform::kDragCopy));
    // Put back before the checks, so that later tests, and the empty drag below, do not run
    // through this lambda and its captured locals.
    platform::SetDragHandler(kept);
    EXPECT_EQ(allowed, unsigned(platform::kDragCopy | platform::kDragMove | platform::kDragLink));
    EXPECT_EQ(dragged, block);
    // The name is spelled out here because other programs find the format by it; a changed name
    // would cut them off.
    EXPECT_EQ(format.GetId(), wxString("Kalvo 3D Bevel Set"));
    // An empty block starts no drag.
    EXPECT_EQ(StartBlockDrag(kFormatBevelSet, {}, nullptr), unsigned(platform::kDragNone));
}

} // namespace
