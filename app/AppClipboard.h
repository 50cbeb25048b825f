#pragma once
// The program's clipboard and drag formats and the blocks they carry. Every block is the bytes a
// storing KTArchive writes into a memory file, little-endian, exactly as long as what was written:
//
//   object block      the object (archive object reference, stored as a child of the scene root, so in
//                     world placement), then the scene's whole material list (its list part)
//   material block    the material (object reference), then a u32 drop option (1 or 2)
//   environment block the environment (object reference)
//   bevel block       the bevel name (archive string), the bevel index (u32), a u32 that is always 1
//   set blocks        a u32 drop option (1 or 2), then a u32 token of the drag-set table below
//   path block        one bezier path as it serializes itself (no object reference)
//
// Readers attach the block with grow-by 0, so its length is the block's size, and read it with a
// loading archive: a block offered by another program is read like a file, and a bad one raises the
// archive's exception (what the reading created is freed by the archive), so that the caller refuses it.
// A set block names its set by a token that is only valid in this process while the drag that
// registered it runs; an unknown or withdrawn token, or a set of another class, reads as no set.
//
// Threads: the interface thread.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/KTString.h"

class C3DObject;
class CBezierPath;
class CEnvironment;
class CMaterial;
class CMaterialList;
class KTObject;
struct KTRuntimeClass;
class wxDataFormat;
class wxDataObject;
class wxDropTarget;

// The formats in the order they are registered.
enum AppClipboardFormat : int {
    // The document's.
    kFormatObject,        // "Kalvo3D V3 Object"
    kFormatPath,          // "Kalvo3D V4 Path"
    kFormatLighting,      // "Kalvo3D V3 Lighting" (reserved)
    kFormatAnimation,     // "Kalvo3D V3 Animation" (reserved)
    kFormatAnimationList, // "Kalvo3D V3 Animation List" (reserved)
    kFormatXaml,          // "XAML" (reserved)
    // The gallery tool bar's.
    kFormatAnimationSet, // "Kalvo 3D Animation Set"
    kFormatBevelSet,     // "Kalvo 3D Bevel Set"
    kFormatEnvironment,  // "Kalvo 3D Environment"
    kFormatLightingSet,  // "Kalvo 3D Lighting Set"
    kFormatMaterial,     // "Kalvo 3D Material"
    kFormatModelSet,     // "Kalvo 3D Model Set"
    kFormatCount
};

// The format's name.
const char* ClipboardFormatName(AppClipboardFormat format);
// Registers the document's six formats, or the gallery's six, once per process: a second call keeps the
// formats the first made.
void RegisterDocumentClipboardFormats();
void RegisterGalleryClipboardFormats();
// The format (registered on first use).
const wxDataFormat& GetClipboardFormat(AppClipboardFormat format);

// --- Blocks. Builders answer the bytes; readers raise the archive's exception for a bad block.
// The object (a clone: its source with the clone's transform) in world placement, then the scene's
// materials. The scene is left exactly as it was.
std::vector<uint8_t> BuildObjectBlock(C3DObject* object, CMaterialList* sceneMaterials);
// The object (owned by the caller) and the materials, appended to the list (the caller's).
C3DObject* ReadObjectBlock(const uint8_t* data, size_t size, CMaterialList& materials);
std::vector<uint8_t> BuildMaterialBlock(const CMaterial* material, uint32_t option);
// The material (a reference of the caller's) and the option.
CMaterial* ReadMaterialBlock(const uint8_t* data, size_t size, uint32_t& option);
std::vector<uint8_t> BuildEnvironmentBlock(const CEnvironment* environment);
CEnvironment* ReadEnvironmentBlock(const uint8_t* data, size_t size);
std::vector<uint8_t> BuildBevelBlock(const KTString& name, uint32_t index);
void ReadBevelBlock(const uint8_t* data, size_t size, KTString& name, uint32_t& index, uint32_t& word);
std::vector<uint8_t> BuildSetBlock(uint32_t option, uint32_t token);
// The set the token names when it is of the class (or derives from it), else null; raises for a
// block of the wrong length.
KTObject* ReadSetBlock(const uint8_t* data, size_t size, const KTRuntimeClass* setClass, uint32_t& option);

// The path (its own Serialize). The reader answers a new path (the caller's, its own reference count
// 0) or raises; what it read so far is freed first.
std::vector<uint8_t> BuildPathBlock(CBezierPath* path);
CBezierPath* ReadPathBlock(const uint8_t* data, size_t size);
// The path the clipboard offers, read whole; null when it offers none or the block is bad.
CBezierPath* ReadPathFromClipboard();

// --- The drag-set table: a drag source registers its set for the length of its drag.
uint32_t RegisterDragSet(KTObject* set);
void WithdrawDragSet(uint32_t token);
// The set under the token when it is of the class; null otherwise.
KTObject* ResolveDragSet(uint32_t token, const KTRuntimeClass* setClass);

// A token registered for the life of the object.
class KTDragSetToken {
public:
    explicit KTDragSetToken(KTObject* set) : m_token(RegisterDragSet(set)) {}
    ~KTDragSetToken() { WithdrawDragSet(m_token); }
    KTDragSetToken(const KTDragSetToken&) = delete;
    KTDragSetToken& operator=(const KTDragSetToken&) = delete;
    uint32_t Get() const { return m_token; }

private:
    uint32_t m_token;
};

// --- The clipboard.
// Puts the block on the clipboard under the format and flushes it (a desktop clipboard manager keeps
// it after the program ends); false, with the clipboard as it was, when it could not be placed.
bool PutBlockOnClipboard(AppClipboardFormat format, const std::vector<uint8_t>& block);
// The bytes the clipboard offers under the format; false when it offers none.
bool GetBlockFromClipboard(AppClipboardFormat format, std::vector<uint8_t>& block);
bool IsObjectFormatOnClipboard();
// Starts a drag of the block under the format with copy, move and link allowed; the effect it ended
// with (platform::DragEffect).
unsigned StartBlockDrag(AppClipboardFormat format, const std::vector<uint8_t>& block, void* sourceWindow);

// --- Drop targets. A drop reads its block as a file is read: the caller refuses what the readers raise.
// The most a dropped block may hold.
constexpr size_t kMaxDroppedBlockSize = size_t(1) << 30;
// The first of the formats, in the order given, that the data object offers; kFormatCount for none. A
// drop target's own data object holds nothing before the drop: for it (target given), the format the
// dragged data offers that the target takes first, or once dropped the format it received.
AppClipboardFormat FindOfferedFormat(wxDataObject* data, wxDropTarget* target, bool dropped,
                                     const AppClipboardFormat* formats, size_t count);
// The bytes the data object holds under the format; false when it holds none or more than a block may.
bool GetOfferedBlock(wxDataObject* data, AppClipboardFormat format, std::vector<uint8_t>& block);
