/*
 * Turns scene objects, materials, environments, paths, bevels and set references into byte blocks
 * and back, and moves those blocks through the clipboard, drags and drops. Builders run a storing
 * archive over a memory file through BuildBlock, and readers open the finished bytes with
 * BlockReader, so each reader must take fields in the order its builder wrote them. Sets are not
 * serialized: their block carries a token that is looked up in a table of live pointers shared by
 * the whole process. Formats are also shared, in a table filled on demand, and callers get
 * references into it.
 */
#include "app/AppClipboard.h"

#include "geometry/CBezierPath.h"

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/UndoManager.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterial.h"
#include "platform/MessageBox.h"
#include "scene/C3DObject.h"
#include "scene/CMaterialList.h"
#include "scene/CTransform.h"
#include "scene/KTCloneObject.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dnd.h>

#include <map>
#include <memory>
#include <random>

namespace {

// Indexed by AppClipboardFormat, so the names must stay in the enum's order. The two public
// registration functions also rely on that order, as each registers a contiguous range of it.
constexpr const char* kFormatNames[kFormatCount] = {
    "Kalvo3D V3 Object",      "Kalvo3D V4 Path",           "Kalvo3D V3 Lighting",
    "Kalvo3D V3 Animation",   "Kalvo3D V3 Animation List", "XAML",
    "Kalvo 3D Animation Set", "Kalvo 3D Bevel Set",        "Kalvo 3D Environment",
    "Kalvo 3D Lighting Set",  "Kalvo 3D Material",         "Kalvo 3D Model Set",
};

// The registered formats; each made once and kept for the process.
std::unique_ptr<wxDataFormat> g_formats[kFormatCount];

// Both ends are inclusive. A slot that is already filled is left alone, so references handed out
// by GetClipboardFormat stay valid when a range is registered again.
void Register(int first, int last) {
    for (int i = first; i <= last; ++i)
        if (!g_formats[i])
            g_formats[i] = std::make_unique<wxDataFormat>(wxString::FromUTF8(kFormatNames[i]));
}

// Grow-by steps and the buffer of the archives over the blocks.
constexpr size_t kObjectGrowBy = 4096;
constexpr size_t kSmallGrowBy = 1024;
constexpr int kArchiveBuffer = 4096;
constexpr uint32_t kStoreMode = KTArchive::store | KTArchive::bNoFlushOnDelete;
constexpr uint32_t kLoadMode = KTArchive::load | KTArchive::bNoFlushOnDelete;
// Two u32 values, the option and the token: 4 + 4 = 8 bytes.
constexpr size_t kSetBlockSize = 8;

// Writes through a storing archive into a memory file and answers exactly the bytes written.
template <class Write> std::vector<uint8_t> BuildBlock(size_t growBy, Write write) {
    // Declared outside the inner scope so that it outlives the archive writing to it.
    KTMemoryFile file(growBy);
    std::vector<uint8_t> bytes;
    {
        KTArchive ar(&file, kStoreMode, kArchiveBuffer);
        write(ar);
        // Bytes may still sit in the archive's own buffer. Without this flush the length and data
        // read next could miss the end of the block.
        ar.Flush();
        const uint8_t* data = file.GetData();
        bytes.assign(data, data + size_t(file.GetLength()));
        ar.Close();
    }
    return bytes;
}

// A loading archive over the block: the memory file is the block, no byte more.
struct BlockReader {
    // An empty block may come with a null pointer, as an empty vector's data() can, so the file is
    // then given the address of a member byte with length 0. The first read then finds no data
    // instead of following null.
    BlockReader(const uint8_t* data, size_t size)
        : file(const_cast<uint8_t*>(size != 0 ? data : &empty), size, 0),
          ar(&file, kLoadMode, kArchiveBuffer) {}
    // Members are built in this order: the byte must exist before the file that may point at it,
    // and the file before the archive that reads it.
    uint8_t empty = 0;
    KTMemoryFile file;
    KTArchive ar;
};

// The object stored for a copy: a clone stands for its source.
struct StoredObject {
    C3DObject* object = nullptr;
    C3DObject* source = nullptr; // the clone's source, with its own parent and transform kept below
    C3DObject* sourceParent = nullptr;
    std::unique_ptr<CTransform> sourceTransform;
};

// The drag-set table.
struct DragSets {
    // Plain pointers that the table does not own. Whoever registers a set must keep it alive until
    // its token is withdrawn.
    std::map<uint32_t, KTObject*> sets;
    uint32_t next;
    DragSets() {
        // Tokens of another process are unlikely to be live here: the numbers start anywhere.
        std::random_device random;
        // Setting the lowest bit keeps the start from being 0, which stands for no set. A random
        // 6, for example, becomes 7.
        next = random() | 1u;
    }
};
DragSets& Sets() {
    static DragSets sets;
    return sets;
}

} // namespace

// Any value outside the enum's real formats, kFormatCount included, gives an empty string and not
// null.
const char* ClipboardFormatName(AppClipboardFormat format) {
    return format >= 0 && format < kFormatCount ? kFormatNames[format] : "";
}

void RegisterDocumentClipboardFormats() {
    Register(kFormatObject, kFormatXaml);
}

void RegisterGalleryClipboardFormats() {
    Register(kFormatAnimationSet, kFormatModelSet);
}

// The index is not checked, so the format must be below kFormatCount. A kFormatCount answer from
// FindOfferedFormat has to be handled before coming here.
const wxDataFormat& GetClipboardFormat(AppClipboardFormat format) {
    if (!g_formats[format])
        Register(format, format);
    return *g_formats[format];
}

// ---------------------------------------------------------------------------------------------
// Blocks

std::vector<uint8_t> BuildObjectBlock(C3DObject* object, CMaterialList* sceneMaterials) {
    if (object == nullptr)
        return {};
    // A copy changes nothing in the scene and records nothing.
    KTUndoSuppressor suppress;
    StoredObject stored;
    stored.object = object;
    if (object->IsClone())
        if (auto* clone = dynamic_cast<KTCloneObject*>(object))
            if (C3DObject* source = clone->GetSource(true)) {
                // The source is about to be altered in place, so its parent and transform are
                // saved before the clone's transform and parent are put on it. If the clone has no
                // source, the clone itself is stored.
                stored.source = source;
                stored.sourceParent = source->GetParent();
                stored.sourceTransform = std::make_unique<CTransform>(*source->GetTransform());
                clone->CopyTransformToSource();
                source->SetParent(clone->GetParent());
                stored.object = source;
            }
    C3DObject* o = stored.object;
    C3DObject* root = o->GetScene();
    C3DObject* oldParent = o->GetParent();
    // Only an object nested below another one has to move. One already under the root, or without
    // a scene or parent, is written where it stands.
    const bool moved = root != nullptr && oldParent != nullptr && oldParent != root;
    std::unique_ptr<CTransform> placement;
    if (moved) {
        placement = std::make_unique<CTransform>(*o->GetTransform());
        o->ReparentKeepingAnimation(root, nullptr, true, true);
    }
    // Undoes the steps in reverse: first back under the parent it had before the move, which for a
    // clone's source is the clone's parent, then the source's own parent and transform. The undo
    // suppressor is still alive here, so these changes go unrecorded as well.
    auto restore = [&] {
        if (moved) {
            o->ReparentKeepingAnimation(oldParent, nullptr, true, true);
            // The saved transform is put back explicitly, so the result does not depend on what
            // two reparentings made of it.
            o->SetTransform(*placement);
        }
        if (stored.source != nullptr) {
            stored.source->SetParent(stored.sourceParent);
            stored.source->SetTransform(*stored.sourceTransform);
        }
    };
    std::vector<uint8_t> block;
    try {
        block = BuildBlock(kObjectGrowBy, [&](KTArchive& ar) {
            ar.WriteObject(o);
            if (sceneMaterials != nullptr) {
                sceneMaterials->Serialize(ar);
            } else {
                // The reader expects a material list after the object, so an empty one is written
                // to keep the layout.
                CMaterialList none(10);
                none.Serialize(ar);
            }
        });
    } catch (...) {
        // A failed write must also leave the scene restored before the exception goes on to the
        // caller.
        restore();
        throw;
    }
    restore();
    return block;
}

C3DObject* ReadObjectBlock(const uint8_t* data, size_t size, CMaterialList& materials) {
    BlockReader reader(data, size);
    // The materials join the caller's list only once the block is known to hold an object.
    CMaterialList read(10);
    KTObject* object = C3DObject::ReadObjectFileBody(reader.ar, &read);
    auto* result = dynamic_cast<C3DObject*>(object);
    // Covers both a null object and one of another class. Only the latter exists and has to be
    // discarded before raising.
    if (result == nullptr) {
        if (object != nullptr)
            reader.ar.DiscardLoadedObject(object);
        ThrowArchiveException(KTArchiveException::badClass);
    }
    CNamedObjectList& from = read.GetList();
    for (KTPosition pos = from.GetHeadPosition(); pos;)
        materials.GetList().AddTail(from.GetNext(pos));
    return result;
}

std::vector<uint8_t> BuildMaterialBlock(const CMaterial* material, uint32_t option) {
    return BuildBlock(kObjectGrowBy, [&](KTArchive& ar) {
        ar.WriteObject(material);
        ar.WriteDWord(option);
    });
}

CMaterial* ReadMaterialBlock(const uint8_t* data, size_t size, uint32_t& option) {
    BlockReader reader(data, size);
    KTObject* object = reader.ar.ReadObject(KT_RUNTIME_CLASS(CMaterial));
    auto* material = static_cast<CMaterial*>(object);
    try {
        // The material is already loaded but the caller does not have it yet, so a failure here
        // must discard it or it would be lost.
        option = reader.ar.ReadDWord();
    } catch (...) {
        if (object != nullptr)
            reader.ar.DiscardLoadedObject(object);
        throw;
    }
    if (material == nullptr)
        ThrowArchiveException(KTArchiveException::badClass);
    return material;
}

std::vector<uint8_t> BuildEnvironmentBlock(const CEnvironment* environment) {
    return BuildBlock(kObjectGrowBy, [&](KTArchive& ar) { ar.WriteObject(environment); });
}

CEnvironment* ReadEnvironmentBlock(const uint8_t* data, size_t size) {
    BlockReader reader(data, size);
    auto* environment = static_cast<CEnvironment*>(reader.ar.ReadObject(KT_RUNTIME_CLASS(CEnvironment)));
    if (environment == nullptr)
        ThrowArchiveException(KTArchiveException::badClass);
    return environment;
}

std::vector<uint8_t> BuildPathBlock(CBezierPath* path) {
    return BuildBlock(kObjectGrowBy, [&](KTArchive& ar) { path->Serialize(ar); });
}

CBezierPath* ReadPathBlock(const uint8_t* data, size_t size) {
    BlockReader reader(data, size);
    // Starts with a reference count of 0, and the caller gets it that way.
    auto* path = new CBezierPath;
    try {
        KTUndoSuppressor suppress;
        path->Serialize(reader.ar);
    } catch (...) {
        // The suppressor in the try block ended when the exception left it, so freeing the path
        // needs its own.
        KTUndoSuppressor suppress;
        // Raising the count from 0 to 1 lets Release bring it back to 0 and free the path by the
        // normal route.
        path->AddRef();
        path->Release();
        throw;
    }
    return path;
}

CBezierPath* ReadPathFromClipboard() {
    std::vector<uint8_t> block;
    if (!GetBlockFromClipboard(kFormatPath, block))
        return nullptr;
    try {
        return ReadPathBlock(block.data(), block.size());
    } catch (KTException* e) {
        // Archive exceptions are thrown as pointers, so the handler must delete them. They and a
        // failed allocation both end as null.
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return nullptr;
}

std::vector<uint8_t> BuildBevelBlock(const KTString& name, uint32_t index) {
    return BuildBlock(kSmallGrowBy, [&](KTArchive& ar) {
        ar.WriteString(name);
        ar.WriteDWord(index);
        ar.WriteDWord(1);
    });
}

void ReadBevelBlock(const uint8_t* data, size_t size, KTString& name, uint32_t& index, uint32_t& word) {
    BlockReader reader(data, size);
    // Results are stored as they are read. If a later read raises, the earlier outputs have
    // already changed.
    reader.ar.ReadString(name);
    index = reader.ar.ReadDWord();
    word = reader.ar.ReadDWord();
}

std::vector<uint8_t> BuildSetBlock(uint32_t option, uint32_t token) {
    // Option 2 with token 7 gives the bytes 02 00 00 00 07 00 00 00.
    return BuildBlock(kSmallGrowBy, [&](KTArchive& ar) {
        ar.WriteDWord(option);
        ar.WriteDWord(token);
    });
}

KTObject* ReadSetBlock(const uint8_t* data, size_t size, const KTRuntimeClass* setClass, uint32_t& option) {
    // Longer blocks are refused as well as shorter ones, before anything is read and with option
    // untouched.
    if (size != kSetBlockSize)
        ThrowArchiveException(KTArchiveException::endOfFile);
    BlockReader reader(data, size);
    option = reader.ar.ReadDWord();
    const uint32_t token = reader.ar.ReadDWord();
    // A null result is not an error of the block: the option has been set by then, and the caller
    // must check the set.
    return ResolveDragSet(token, setClass);
}

// ---------------------------------------------------------------------------------------------
// The drag-set table

uint32_t RegisterDragSet(KTObject* set) {
    if (set == nullptr)
        return 0;
    DragSets& table = Sets();
    uint32_t token = table.next;
    // Skips 0 after the counter wraps and any number still in use. After 0xFFFFFFFF is given out
    // next becomes 0, so the following set gets 1 if that is free.
    while (token == 0 || table.sets.count(token) != 0)
        ++token;
    table.next = token + 1;
    table.sets[token] = set;
    return token;
}

void WithdrawDragSet(uint32_t token) {
    // Erasing an unknown token does nothing, so the 0 given for a null set can be withdrawn like
    // any other.
    Sets().sets.erase(token);
}

KTObject* ResolveDragSet(uint32_t token, const KTRuntimeClass* setClass) {
    const auto found = Sets().sets.find(token);
    if (found == Sets().sets.end())
        return nullptr;
    KTObject* set = found->second;
    // A null class accepts a set of any kind.
    if (setClass != nullptr && !set->IsKindOf(setClass))
        return nullptr;
    return set;
}

// ---------------------------------------------------------------------------------------------
// The clipboard and drags

bool PutBlockOnClipboard(AppClipboardFormat format, const std::vector<uint8_t>& block) {
    wxClipboard* clipboard = wxTheClipboard;
    // A clipboard already open in this program belongs to another operation, so the call gives up
    // instead of closing it under that code.
    if (clipboard == nullptr || block.empty() || clipboard->IsOpened() || !clipboard->Open())
        return false;
    auto* data = new wxCustomDataObject(GetClipboardFormat(format));
    // Copies the bytes, so the caller's block need not outlive this call.
    data->SetData(block.size(), block.data());
    // The clipboard takes the data object, placed or not.
    const bool placed = clipboard->SetData(data);
    if (placed)
        clipboard->Flush();
    clipboard->Close();
    return placed;
}

bool GetBlockFromClipboard(AppClipboardFormat format, std::vector<uint8_t>& block) {
    block.clear();
    wxClipboard* clipboard = wxTheClipboard;
    if (clipboard == nullptr || clipboard->IsOpened() || !clipboard->Open())
        return false;
    wxCustomDataObject data(GetClipboardFormat(format));
    const bool got = clipboard->IsSupported(data.GetFormat()) && clipboard->GetData(data);
    clipboard->Close();
    if (!got)
        return false;
    // The bytes are in the local data object, so they can be read after the clipboard is closed.
    // An offer without bytes still counts as success, with an empty block.
    const auto* bytes = static_cast<const uint8_t*>(data.GetData());
    block.assign(bytes, bytes + data.GetSize());
    return true;
}

// A clipboard that cannot be opened also answers false, so false does not prove that the format is
// absent.
bool IsObjectFormatOnClipboard() {
    wxClipboard* clipboard = wxTheClipboard;
    if (clipboard == nullptr || clipboard->IsOpened() || !clipboard->Open())
        return false;
    const bool offered = clipboard->IsSupported(GetClipboardFormat(kFormatObject));
    clipboard->Close();
    return offered;
}

unsigned StartBlockDrag(AppClipboardFormat format, const std::vector<uint8_t>& block, void* sourceWindow) {
    if (block.empty())
        return platform::kDragNone;
    wxCustomDataObject data(GetClipboardFormat(format));
    data.SetData(block.size(), block.data());
    return platform::StartDrag(platform::kDragCopy | platform::kDragMove | platform::kDragLink, &data,
                               sourceWindow);
}

// ---------------------------------------------------------------------------------------------
// Drop targets

AppClipboardFormat FindOfferedFormat(wxDataObject* data, wxDropTarget* target, bool dropped,
                                     const AppClipboardFormat* formats, size_t count) {
    if (data == nullptr)
        return kFormatCount;
    if (target != nullptr && data == target->GetDataObject()) {
        auto* composite = dynamic_cast<wxDataObjectComposite*>(data);
        // Before the drop only the matching format is known. Afterwards a composite reports which
        // of its parts was filled, and a simple object has just its preferred format.
        const wxDataFormat offered = !dropped ? target->GetMatchingPair()
                                     : composite != nullptr ? composite->GetReceivedFormat()
                                                            : data->GetPreferredFormat();
        for (size_t i = 0; i < count; ++i)
            if (offered == GetClipboardFormat(formats[i]))
                return formats[i];
        return kFormatCount;
    }
    for (size_t i = 0; i < count; ++i)
        if (data->IsSupported(GetClipboardFormat(formats[i]), wxDataObject::Get))
            return formats[i];
    return kFormatCount;
}

bool GetOfferedBlock(wxDataObject* data, AppClipboardFormat format, std::vector<uint8_t>& block) {
    block.clear();
    const wxDataFormat& id = GetClipboardFormat(format);
    if (data == nullptr || !data->IsSupported(id, wxDataObject::Get))
        return false;
    const size_t size = data->GetDataSize(id);
    // Checked before the resize, because the size comes from the data's provider and would
    // otherwise decide the allocation. Exactly 1073741824 bytes pass, one more is refused.
    if (size == 0 || size == size_t(-1) || size > kMaxDroppedBlockSize)
        return false;
    block.resize(size);
    if (!data->GetDataHere(id, block.data())) {
        block.clear();
        return false;
    }
    return true;
}
