// The service objects handed to plug-ins: memory, point dictionaries, collections, parameters and
// streams, used through their interfaces as a plug-in uses them.

#include "import/framework/E3Services.h"
#include "import/framework/E3_API.h"
#include "import/framework/TFileType.h"
#include "import/framework/TReader.h"

#include "tests/import/FrameworkTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Exercises the service objects through the calls a plug-in makes and checks return codes,
// out-parameters and the state left behind. Memory, point dictionaries, collections and parameters
// come from an E3_API, while the stream and reader tests wrap files written to a test folder.
// Within a test, later expectations build on earlier calls (stored points, list order, key types,
// stream position), so statements can't be reordered freely. The tests share no objects with one
// another.
TEST(FrameworkServices, MemoryAndPointDictionaries) {
    E3_API api;
    e3_MEM* memory = api.CreateMemory(7);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->DuplicateText(""), nullptr);
    EXPECT_EQ(memory->DuplicateText(nullptr), nullptr);
    EXPECT_STREQ(memory->DuplicateText("block"), "block");
    // An oversized or negative request is answered with null, so a plug-in has to check the result
    // before using it.
    EXPECT_EQ(memory->Alloc(65636), nullptr);
    EXPECT_EQ(memory->Alloc(-4), nullptr);
    auto* zeroed = static_cast<unsigned char*>(memory->AllocZeroed(64));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed[63], 0);
    memory->Reset();
    EXPECT_EQ(memory->CanRelease(), 1);
    memory->Release();

    e3_ARRAY3D* points = api.CreateArray3D();
    VECTOR3D a{1.0f, 2.0f, 3.0f}, b{4.0f, 5.0f, 6.0f};
    int32_t index = -1;
    points->AddPoint(&a, &index);
    EXPECT_EQ(index, 0);
    // b takes index 1; adding a again then finds the stored point, so index returns to 0 and the
    // count stays at 2.
    points->AddPoint(&b, &index);
    points->AddPoint(&a, &index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(points->GetCount(), 2);
    EXPECT_EQ(points->SetSearch(0), 1); // the old flag
    // With searching off, an equal point is appended instead of matched: a is now stored at both 0
    // and 2.
    points->AddPoint(&a, &index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(points->SetSearch(1), 0); // always set
    // Three points of three floats are packed in index order, so copied[3] is b.x and copied[8] is
    // the z of the second a.
    float copied[9];
    points->CopyPoints(copied);
    EXPECT_EQ(copied[3], 4.0f);
    EXPECT_EQ(copied[8], 3.0f);
    EXPECT_EQ(points->GetFirst()->next->index, 1);
    points->Release();

    e3_ARRAY2D* uv = api.CreateArray2D();
    EXPECT_EQ(uv->SetSearch(0), 1);
    EXPECT_EQ(uv->SetSearch(1), 0);
    VECTOR2D p{0.5f, 0.25f};
    uv->AddPoint(&p, &index);
    uv->AddPoint(&p, &index);
    EXPECT_EQ(index, 0);
    // This 0 is not the old flag: searching stays on, which the next AddPoint shows by matching
    // index 0 again.
    EXPECT_EQ(uv->SetSearch(0), 0); // refused once it holds a point
    uv->AddPoint(&p, &index);
    EXPECT_EQ(index, 0);
    uv->Release();
}

// Items of a plug-in's own: a name, then an identifier.
struct NamedItem {
    // The collection receives bare item pointers and no accessors, so its lookups depend on the
    // name coming first and the key after it.
    const char* name;
    int32_t key;
};

TEST(FrameworkServices, CollectionsFindItemsByNameAndKey) {
    E3_API api;
    e3_COLLECTION* list = api.CreateCollection();
    ASSERT_NE(list, nullptr);
    NamedItem layer0{"Layer0", 10}, walls{"WALLS", 20}, unnamed{nullptr, 30}, again{"walls", 40};
    list->Insert(&layer0);
    list->Insert(&walls);
    list->Insert(&unnamed);
    list->Insert(&again);
    EXPECT_EQ(list->GetCount(), 4);
    // Case is ignored, so both "WALLS" at 1 and "walls" at 3 match; the earlier one in the list
    // wins.
    EXPECT_EQ(list->FindByName("walls"), &walls);
    EXPECT_EQ(list->FindByName("LAYER0"), &layer0);
    EXPECT_EQ(list->FindByName(""), nullptr);
    EXPECT_EQ(list->FindByName(nullptr), nullptr);
    EXPECT_EQ(list->FindByName("doors"), nullptr);
    EXPECT_EQ(list->FindByKey(30), &unnamed);
    EXPECT_EQ(list->FindByKey(99), nullptr);
    EXPECT_EQ(list->At(4), nullptr);
    EXPECT_EQ(list->IsValidIndex(3), 1);
    EXPECT_EQ(list->IsValidIndex(4), 0);
    // The order becomes again, walls, unnamed, layer0.
    list->Exchange(0, 3);
    EXPECT_EQ(list->At(0), &again);
    EXPECT_EQ(list->GetItems()[3], &layer0);
    // Removing again and unnamed leaves walls, layer0; inserting at 0 gives unnamed, walls,
    // layer0; AtPut then replaces walls, so again ends up at 1.
    list->AtRemove(0);
    list->Remove(&unnamed);
    list->AtInsert(0, &unnamed);
    list->AtPut(1, &again);
    EXPECT_EQ(list->IndexOf(&again), 1);
    list->RemoveAll();
    EXPECT_EQ(list->GetCount(), 0);
    list->Insert(&walls);
    list->Release(); // the items are the plug-in's: never freed here
    EXPECT_STREQ(walls.name, "WALLS");
}

TEST(FrameworkServices, ParametersKeepOneTypePerKey) {
    E3_API api;
    e3_PARAM* params = api.CreateParam();
    EXPECT_EQ(params->SetInt(7, 3), 1);
    // The first set fixed key 7 as an integer, so the float is refused and the 3 survives.
    EXPECT_EQ(params->SetFloat(7, 1.5f), 0);
    int32_t i = 0;
    EXPECT_EQ(params->GetInt(7, &i, -1), 1);
    EXPECT_EQ(i, 3);
    float f = 0.0f;
    // A failed get still writes the default to the out-parameter, here replacing 0 with 2.
    EXPECT_EQ(params->GetFloat(7, &f, 2.0f), 0);
    EXPECT_EQ(f, 2.0f);
    EXPECT_EQ(params->SetFloat(8, 0.25f), 1);
    EXPECT_EQ(params->GetFloat(8, &f, 2.0f), 1);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(params->SetTriple(9, 1, 2, 3), 1);
    int32_t triple[3] = {};
    EXPECT_EQ(params->GetTriple(9, triple), 1);
    EXPECT_EQ(triple[2], 3);
    EXPECT_EQ(params->GetTriple(8, triple), 0);

    // Data blocks: stored as copies, though setting answers 0.
    const char bytes[] = "0123456789";
    // Since the answer is 0 either way, only GetData can tell whether a block was stored.
    EXPECT_EQ(params->SetData(10, 0, bytes), 0);
    EXPECT_EQ(params->GetData(10, 0, nullptr), 0); // nothing was stored
    EXPECT_EQ(params->SetData(10, 10, bytes), 0);
    EXPECT_EQ(params->GetData(10, 0, nullptr), 10);
    char out[16] = {};
    // The size is the room in the buffer: 4 of the 10 bytes are copied. A size of 0 with a null
    // buffer asks for the stored length instead.
    EXPECT_EQ(params->GetData(10, 4, out), 4);
    EXPECT_EQ(std::string(out, 4), "0123");
    // A second block replaces the first entirely, so asking for 16 bytes now yields 3.
    EXPECT_EQ(params->SetData(10, 3, "abc"), 0);
    EXPECT_EQ(params->GetData(10, 16, out), 3);
    EXPECT_EQ(std::string(out, 3), "abc");
    EXPECT_EQ(params->SetData(7, 3, "abc"), 0);
    EXPECT_EQ(params->GetData(7, 0, nullptr), 0); // 7 holds an integer

    // Clearing also forgets the types, which is why key 7 accepts a float afterwards.
    params->Clear();
    EXPECT_EQ(params->GetInt(7, &i, -1), 0);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(params->SetFloat(7, 1.5f), 1);
    params->Release();
}

// A stream without a name that reports its destruction.
class MemoryStream : public TStream {
public:
    explicit MemoryStream(bool* destroyed) : m_destroyed(destroyed) {}
    // Writes through the caller's pointer, so the flag must outlive the stream.
    ~MemoryStream() override { *m_destroyed = true; }

private:
    bool* m_destroyed;
};

TEST(FrameworkServices, StreamsBufferOnceAndCopyBoundedNames) {
    FrameworkTestFolder folder("services-stream");
    std::string data(10000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    std::string path = folder.Write("data.bin", data);
    TDOSStream file(path.c_str(), TDOSStream::kRead);
    {
        E3_STREAM stream(&file, false);
        EXPECT_EQ(stream.IsOwner(), 0);
        stream.Seek(100, 0);
        // The requested 65536 is cut to a 4096-byte window, and a second request answers 0 because
        // the stream is already buffered.
        EXPECT_EQ(stream.Buffer(65536), 1);
        auto* window = dynamic_cast<TBUFStream*>(stream.Stream());
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->bufferSize, 4096);
        EXPECT_EQ(stream.Buffer(100), 0);
        EXPECT_EQ(stream.Tell(), 100); // the window starts where the stream was
        char chunk[50];
        EXPECT_EQ(stream.Read(chunk, 50), 50);
        EXPECT_EQ(std::memcmp(chunk, data.data() + 100, 50), 0);
        // Low byte first, from offsets 150 and 151, since 50 bytes were read from 100.
        EXPECT_EQ(stream.ReadWord(), uint16_t(uint8_t(data[150]) | (uint8_t(data[151]) << 8)));
        EXPECT_EQ(stream.Size(), 10000);
        EXPECT_EQ(stream.GetError(), 0);

        char name[8];
        std::memset(name, 'x', sizeof(name));
        // The size counts the terminator: four characters and a null fill name[0] to name[4], and
        // name[5] is untouched.
        EXPECT_EQ(stream.GetName(name, 5), 1);
        EXPECT_EQ(std::string(name), path.substr(0, 4));
        EXPECT_EQ(name[5], 'x');
        EXPECT_EQ(stream.GetName(name, 0), 0);
        stream.Release(); // not the owner: nothing happens
    }
    // 100 + 50 + 2 = 152: once the wrapper is gone, the file stands where the reads ended, not at
    // the end of the buffered block.
    EXPECT_EQ(file.Tell(), 152); // restored, at the window's position
    EXPECT_EQ(file.error, 0);

    bool destroyed = false;
    auto* owning = new E3_STREAM(new MemoryStream(&destroyed), true);
    char name[8] = "x";
    // A nameless stream answers 0 but still leaves an empty string in the buffer.
    EXPECT_EQ(owning->GetName(name, 8), 0);
    EXPECT_STREQ(name, "");
    owning->Release();
    EXPECT_TRUE(destroyed);

    // A copy from start to the end and a line written.
    std::string copyPath = (folder.Path() / "copy.bin").string();
    TDOSStream target(copyPath.c_str(), TDOSStream::kCreate);
    E3_STREAM from(&file, false), to(&target, false);
    // Copying begins at 9000 whatever the current position, and -1 means up to the end: 10000 -
    // 9000 = 1000 bytes.
    EXPECT_EQ(from.CopyTo(&to, 9000, -1), 1000);
    EXPECT_EQ(to.WriteLine("end"), 1);
    to.WriteDword(0x01020304);
    // The line takes 5 bytes, three letters and a two-byte line ending, and the dword 4.
    EXPECT_EQ(target.Size(), 1000 + 5 + 4);
    // An explicit Close reaches the file even though this wrapper doesn't own it.
    from.Close();
    EXPECT_EQ(file.handle, -1);
}

TEST(FrameworkServices, ReaderKeepsItsStreamAndReadsLittleEndianValues) {
    FrameworkTestFolder folder("reader");
    float values[4] = {1.5f, -2.0f, 0.25f, 8.0f};
    std::string bytes(reinterpret_cast<const char*>(values), sizeof(values));
    bytes.push_back('\x7F');
    std::string path = folder.Write("values.bin", bytes);
    TDOSStream stream(path.c_str(), TDOSStream::kRead);
    TReader reader(&stream);
    // Four floats of 4 bytes and one extra byte.
    EXPECT_EQ(reader.fileSize, 17);
    EXPECT_EQ(reader.ok, 0);
    EXPECT_EQ(reader.ReadFloat(), 1.5f);
    // Takes the next three floats, -2, 0.25 and 8, leaving only the final byte.
    VECTOR3D v = reader.ReadVector();
    EXPECT_EQ(v.x, -2.0f);
    EXPECT_EQ(v.z, 8.0f);
    EXPECT_EQ(reader.ReadByte(), 0x7F);
    EXPECT_EQ(reader.Read(), 0);

    TFileType withReader{};
    withReader.reader = [](e3_STREAM*, e3_SCENE*, intptr_t, int32_t) -> int32_t { return 0; };
    TFileType without{};
    // ok depends on the file type having a reader function; a missing function or a null file type
    // both give 0.
    EXPECT_EQ(TPlugRead(&stream, &withReader).ok, 1);
    EXPECT_EQ(TPlugRead(&stream, &without).ok, 0);
    EXPECT_EQ(TPlugRead(&stream, nullptr).ok, 0);
}

} // namespace
