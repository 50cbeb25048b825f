// Loads arbitrary bytes through the archive with the registered classes.
//
// The input is a sequence of operations: one byte selects what is read next (an object of any class or
// of a required class, a string, a count, a value array, a text line), then the archive reads it. The
// run ends at the first exception. Every object the archive created is freed afterwards, exactly once.
//
// KALVO_ARCHIVE_WRITE_SEEDS=<folder> writes the seed streams into the folder and exits.

#include "foundation/KTArchive.h"
#include "foundation/KTArray.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/KTNamedObject.h"
#include "foundation/KTObArray.h"
#include "foundation/KTObList.h"
#include "foundation/KTObject.h"
#include "foundation/KTStringList.h"
#include "foundation/KTUndoMapStringToUndoObject.h"
#include "foundation/KTUndoObject.h"
#include "foundation/KTUndoObjectUndoArray.h"
#include "foundation/KTUndoObjectUndoList.h"
#include "foundation/UndoManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A versionable node with references to other objects (not owned), so that streams can hold cycles,
// shared objects and schema differences.
class FuzzNode : public KTObject {
    KT_DECLARE_SERIAL(FuzzNode)
    int32_t value = 0;
    KTString name;
    std::vector<KTObject*> links;
    FuzzNode* typed = nullptr;

    void Serialize(KTArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteDWord(2);
            ar << value << name;
            ar.WriteCount(uint32_t(links.size()));
            for (KTObject* link : links)
                ar.WriteObject(link);
            ar.WriteObject(typed);
            return;
        }
        uint32_t version = ar.ReadDWord();
        if (version != 1 && version != 2)
            ThrowArchiveException(KTArchiveException::badSchema);
        ar >> value >> name;
        const uint32_t count = ar.ReadCount();
        for (uint32_t i = 0; i < count; ++i)
            links.push_back(ar.ReadObject(nullptr));
        if (version == 2)
            typed = ar.ReadObjectOf<FuzzNode>();
    }
};
KT_IMPLEMENT_SERIAL(FuzzNode, KTObject, KT_VERSIONABLE_SCHEMA | 2)

enum Op : uint8_t { anyObject, nodeObject, namedObject, listObject, text, count, valueArray, line, opCount };

void ReadOne(KTArchive& ar, uint8_t op) {
    switch (op % opCount) {
    case anyObject:
        ar.ReadObject(nullptr);
        break;
    case nodeObject:
        ar.ReadObjectOf<FuzzNode>();
        break;
    case namedObject:
        ar.ReadObjectOf<KTNamedObject>();
        break;
    case listObject: {
        const KTRuntimeClass* containers[] = {&KTObList::s_runtimeClass, &KTStringList::s_runtimeClass,
                                              &KTObArray::s_runtimeClass};
        ar.ReadObject(containers[ar.ReadByte() % 3]);
        break;
    }
    case text: {
        KTString s;
        ar.ReadString(s);
        break;
    }
    case count:
        ar.ReadCount();
        break;
    case valueArray: {
        KTArray<int, int> array;
        array.Serialize(ar);
        break;
    }
    case line: {
        KTString s;
        ar.ReadLine(s);
        break;
    }
    }
}

// Frees what a load created. The archive frees what no caller received when it is aborted; what was
// received is this harness's, since the foundation's plain classes own nothing: undo objects among it
// are held first (so that the archive's clean-up, which lets containers go, cannot delete them), then
// the archive cleans up, the plain objects go, the undoable containers let go of their elements
// (hostile streams can make them hold each other in a cycle) and each held object is released.
void FreeLoaded(KTArchive& ar) {
    std::vector<KTObject*> plain;
    std::vector<KTUndoObject*> counted;
    for (uint32_t i = 1; i < ar.GetEntryCount(); ++i) {
        if (!ar.IsLoadedObjectReceived(i))
            continue;
        KTObject* object = ar.GetLoadedObject(i);
        if (auto* undoObject = dynamic_cast<KTUndoObject*>(object)) {
            undoObject->AddRef();
            counted.push_back(undoObject);
        } else if (object) {
            plain.push_back(object);
        }
    }
    ar.Abort();
    for (KTObject* object : plain)
        delete object;
    {
        KTUndoSuppressor suppress;
        for (KTUndoObject* object : counted) {
            if (auto* list = dynamic_cast<KTUndoObjectUndoList*>(object))
                list->RemoveAllAndFree(false);
            else if (auto* array = dynamic_cast<KTUndoObjectUndoArray*>(object))
                array->RemoveAll(false);
            else if (auto* map = dynamic_cast<KTUndoMapStringToUndoObject*>(object))
                map->RemoveAll();
        }
    }
    for (KTUndoObject* object : counted)
        object->Release();
}

void LoadAll(const uint8_t* data, size_t size) {
    KTMemoryFile file(const_cast<uint8_t*>(data), uint32_t(size), 0);
    KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete, 128 + int(size % 4) * 1000);
    try {
        for (;;)
            ReadOne(ar, ar.ReadByte());
    } catch (KTException* e) {
        e->Delete();
    }
    FreeLoaded(ar);
}

// ---- seeds ----

std::vector<uint8_t> Store(void (*write)(KTArchive&)) {
    KTMemoryFile file(1024);
    {
        KTArchive ar(&file, KTArchive::store | KTArchive::bNoFlushOnDelete);
        write(ar);
        ar.Close();
    }
    const int64_t size = file.Seek(0, KTFile::end);
    auto* bytes = static_cast<uint8_t*>(file.Detach());
    std::vector<uint8_t> out(bytes, bytes + size);
    std::free(bytes);
    return out;
}

void WriteGraph(KTArchive& ar) {
    static FuzzNode root, child, other;
    static KTNamedObject named;
    static KTObList list;
    root.name = "root";
    child.links = {&root, &named, nullptr};
    other.links = {&child, &other};
    other.typed = &root;
    root.links = {&child, &other, &list};
    named.m_firstText = "first";
    named.m_secondText = "second";
    list.RemoveAll();
    list.AddTail(&named);
    list.AddTail(&child);
    ar.WriteByte(nodeObject);
    ar.WriteObject(&root);
    ar.WriteByte(anyObject);
    ar.WriteObject(&other);
    ar.WriteByte(namedObject);
    ar.WriteObject(&named);
}

void WriteValues(KTArchive& ar) {
    ar.WriteByte(text);
    ar.WriteString(KTString(std::string(300, 's').c_str()));
    ar.WriteByte(count);
    ar.WriteCount(70000);
    ar.WriteByte(valueArray);
    KTArray<int, int> array;
    for (int i = 0; i < 40; ++i)
        array.Add(i * i);
    array.Serialize(ar);
    ar.WriteByte(line);
    ar.WriteText("a line\r\n");
}

void WriteLists(KTArchive& ar) {
    static KTStringList strings;
    static KTObArray array;
    static KTObList list;
    static FuzzNode node;
    strings.RemoveAll();
    strings.AddTail("one");
    strings.AddTail("two");
    list.RemoveAll();
    list.AddTail(&node);
    list.AddTail(&array);
    array.SetSize(0);
    array.Add(&node);
    array.Add(nullptr);
    array.Add(&strings);
    ar.WriteByte(listObject);
    ar.WriteByte(1);
    ar.WriteObject(&strings);
    ar.WriteByte(listObject);
    ar.WriteByte(0);
    ar.WriteObject(&list);
    ar.WriteByte(listObject);
    ar.WriteByte(2);
    ar.WriteObject(&array);
}

void WriteSeeds(const char* folder) {
    struct Seed {
        const char* name;
        void (*write)(KTArchive&);
    };
    const Seed seeds[] = {{"graph", WriteGraph}, {"values", WriteValues}, {"lists", WriteLists}};
    for (const Seed& seed : seeds) {
        std::vector<uint8_t> bytes = Store(seed.write);
        std::string path = std::string(folder) + "/" + seed.name;
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("KALVO_ARCHIVE_WRITE_SEEDS")) {
        WriteSeeds(folder);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadAll(data, size);
    return 0;
}
