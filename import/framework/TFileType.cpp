/*
 * Finds out which file type a path or stream has, and owns the table of types behind the answer.
 * StartFramework fills the default palette and the table, starts the plug-ins and only then sets
 * the started flag; StopFramework stops the plug-ins before it frees the table. A path is judged
 * by its content first, with the type of its extension as a hint and as the fallback. The
 * functions share g_state, whose registry is null until the table is built and again after a stop;
 * registering and looking up then answer null or 0.
 */
#include "import/framework/TFileType.h"

#include "import/framework/E3_API.h"
#include "import/framework/FrameworkUtil.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// StopFramework itself resets only started and registry. The type counter, the default settings
// and both override pointers carry over into the next start.
struct FrameworkState {
    bool started = false;
    TCollection* registry = nullptr;
    PALETTE3D defaultPalette = {};
    SETTINGS3D defaultSettings = {};
    SETTINGS3D* settingsOverride = nullptr;
    PALETTE3D* paletteOverride = nullptr;
    int32_t nextFreeTypeId = 200;
};

struct StartupPlugIn {
    E3_ENTRY entry;
    std::string name;
};
// Kept outside g_state and not cleared by a stop, so the same entries are registered again at the
// next start. Each entry holds its own copy of the name.
std::vector<StartupPlugIn> g_startupPlugIns;

FrameworkState g_state;

const COLORREF3D kDefaultPalette[22] = {0x0A0A0A, 0x32B432, 0xFFFFFF, 0xC0C0C0, 0x7FC0FF, 0xFFFFFF,
                                        0xCCCCCC, 0x8C8282, 0xCC6464, 0x8C5050, 0xFFFFFF, 0xC0C0C0,
                                        0x1E1E1E, 0xC0C0C0, 0x00FF00, 0xFF0000, 0x0000FF, 0xC0C0C0,
                                        0xFF8080, 0xFFFFFF, 0xFFFFFF, 0x000000};

struct BuiltInType {
    const char* extension;
    const char* description;
    int32_t group;
    int32_t typeId;
    int32_t flags;
};

// Row order matters: FindTypeById answers the first match, so 1000 gives the "bmp" row and not
// "dib". Flags 0x2B and 0x0B contain the built-in bit 0x2, while 0x25 and 0x05 do not, so the
// image rows get heap copies of their descriptions.
const BuiltInType kBuiltInTypes[] = {
    {"raw", "RAW file format", 1, 122, 0x2B},
    {"geo", "AOFF (geo) File Format", 11, 120, 0x0B},
    {"3ds", "3D Studio Mesh", 7, 100, 0x2B},
    {"mdl", "Quake model", 4, 104, 0x0B},
    {"md2", "Quake 2 model", 5, 105, 0x0B},
    {"off", "Object File Format", 14, 112, 0x2B},
    {"asc", "3D Studio ASC file", 13, 113, 0x2B},
    {"x", "Direct X model", 6, 115, 0x2B},
    {"prj", "3D Studio Project", 7, 116, 0x0B},
    {"obj", "Wavefront .obj file", 9, 117, 0x2B},
    {"objf", "Stripe .objf file", 0, 124, 0x0B},
    {"bmp", "Windows Bitmap", 12, 1000, 0x25},
    {"dib", "Windows Bitmap", 12, 1000, 0x05},
    {"rle", "Windows Rle Bitmap", 12, 1001, 0x05},
    {"jpeg", "JPEG image", 12, 1002, 0x25},
    {"jpg", "JPEG image", 12, 1002, 0x25},
    {"gif", "Compuserve GIF", 12, 1003, 0x05},
    {"tga", "TARGA Image", 12, 1004, 0x25},
    {"png", "PNG Image", 12, 1005, 0x05},
    {"pcx", "PCX Image", 12, 1006, 0x05},
    {"tiff", "Tiff Image", 12, 1007, 0x05},
    {"tif", "Tiff Image", 12, 1007, 0x05},
    {"ppm", "PPM Image", 12, 1009, 0x25},
    {"iff", "IFF Image", 12, 1010, 0x05},
    {"cel", "Autodesk CEL file", 12, 1011, 0x05},
    {"fli", "Autodesk FLI/FLC file", 12, 1012, 0x05},
    {"flc", "Autodesk FLI/FLC file", 12, 1012, 0x05},
    {"rgb", "SGI image", 12, 1013, 0x05},
    {"int", "SGI image", 12, 1013, 0x05},
    {"pic", "SOFTIMAGE PIC", 12, 1015, 0x05},
    // Three carriage returns, which no file name has: only reserves type 99.
    {"\r\r\r", "FOLDER", 10, 99, 0x00},
    {"psd", "Photoshop Document", 12, 1014, 0x05},
};

// Lowest byte first on any host: the bytes 49 49 2A 00 give 0x002A4949.
uint32_t Dword(const uint8_t* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

bool Starts(const uint8_t* bytes, const char* text) {
    return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

// The built-in flag decides who owns the description, so it must not change after registration:
// heap text would leak, or static text would be freed.
void FreeFileType(TFileType* type) {
    if (!(type->flags & kFileTypeBuiltIn))
        FreeText(type->description);
    delete type;
}

} // namespace

bool FrameworkStarted() {
    return g_state.started;
}
TCollection* FileTypeRegistry() {
    return g_state.registry;
}
int32_t NextFreeTypeId() {
    return g_state.nextFreeTypeId;
}
int32_t TakeNextFreeTypeId() {
    return g_state.nextFreeTypeId++;
}
PALETTE3D& DefaultPalette() {
    return g_state.defaultPalette;
}
SETTINGS3D& DefaultSettings() {
    return g_state.defaultSettings;
}
void SetSettingsOverride(SETTINGS3D* settings) {
    g_state.settingsOverride = settings;
}
void SetPaletteOverride(PALETTE3D* palette) {
    g_state.paletteOverride = palette;
}
SETTINGS3D* SettingsOverride() {
    return g_state.settingsOverride;
}
PALETTE3D* PaletteOverride() {
    return g_state.paletteOverride;
}
// The answer is a reference into the override itself, not a copy. The override must outlive its
// use here, and a write through the reference changes it.
SETTINGS3D& CurrentSettings() {
    return g_state.settingsOverride ? *g_state.settingsOverride : g_state.defaultSettings;
}
PALETTE3D& CurrentPalette() {
    return g_state.paletteOverride ? *g_state.paletteOverride : g_state.defaultPalette;
}

void ResetPalette(PALETTE3D* palette) {
    std::memcpy((palette ? palette : &g_state.defaultPalette)->colors, kDefaultPalette,
                sizeof(kDefaultPalette));
}

E3_API* StartFramework() {
    if (g_state.started)
        return nullptr;
    ResetPalette(nullptr);
    // The table must exist before the plug-ins start, because RegisterFileType answers null
    // without a registry.
    BuildFileTypeTable();
    StartPlugins();
    for (const StartupPlugIn& plugIn : g_startupPlugIns)
        RegisterPlugIn(plugIn.entry, plugIn.name.c_str());
    g_state.started = true;
    return FrameworkServices();
}

void AddStartupPlugIn(E3_ENTRY entry, const char* name) {
    if (entry == nullptr)
        return;
    for (const StartupPlugIn& plugIn : g_startupPlugIns)
        if (plugIn.entry == entry)
            return;
    g_startupPlugIns.push_back({entry, name != nullptr ? name : ""});
}

void RemoveStartupPlugIn(E3_ENTRY entry) {
    for (auto it = g_startupPlugIns.begin(); it != g_startupPlugIns.end(); ++it)
        if (it->entry == entry) {
            // Erasing invalidates the iterator, so the loop ends here. One match is enough, since
            // AddStartupPlugIn refuses a second entry of the same function.
            g_startupPlugIns.erase(it);
            return;
        }
}

int32_t StopFramework() {
    if (!g_state.started)
        return 0;
    StopPlugins();
    if (TCollection* registry = g_state.registry) {
        for (int32_t i = 0; i < registry->count; ++i)
            FreeFileType(static_cast<TFileType*>(registry->items[i]));
        // The entries were freed just above, so the count is cleared before the collection's
        // destructor runs and no stale pointer is left in range.
        registry->count = 0;
        delete registry;
        g_state.registry = nullptr;
    }
    g_state.started = false;
    return 1;
}

// A second call adds nothing: the registry is reused and each row is refused as a duplicate.
void BuildFileTypeTable() {
    if (!g_state.registry)
        g_state.registry = new (std::nothrow) TCollection(10, 10);
    for (const BuiltInType& type : kBuiltInTypes)
        RegisterFileType(type.extension, type.description, type.group, type.typeId, type.flags);
}

TFileType* RegisterFileType(const char* extension, const char* description, int32_t group, int32_t typeId,
                            int32_t flags) {
    TCollection* registry = g_state.registry;
    if (!registry || !extension)
        return nullptr;
    char stored[20];
    // Duplicates are judged in the 20-byte form that the entry will hold, not in the caller's
    // text.
    CopyTextInto(stored, sizeof(stored), extension);
    for (int32_t i = 0; i < registry->count; ++i) {
        TFileType* type = static_cast<TFileType*>(registry->items[i]);
        // All three must agree. "jpeg" and "jpg" share type 1002 and flags 0x25, yet both are kept
        // because their extensions differ.
        if (type->typeId == typeId && type->flags == flags && EqualIgnoringCase(type->extension, stored))
            return nullptr;
    }
    // The parentheses zero the whole entry, so reader and readerData start out empty.
    TFileType* type = new (std::nothrow) TFileType();
    if (!type)
        return nullptr;
    std::memcpy(type->extension, stored, sizeof(stored));
    // With the built-in flag only the pointer is stored, so that text must live as long as the
    // entry.
    type->description = (flags & kFileTypeBuiltIn) ? const_cast<char*>(description) : CopyText(description);
    type->group = group;
    type->typeId = typeId;
    type->flags = flags;
    if (registry->Insert(type) < 0) {
        FreeFileType(type);
        return nullptr;
    }
    return type;
}

int32_t FindTypeByExtension(const char* extension) {
    TCollection* registry = g_state.registry;
    if (!registry || !extension)
        return 0;
    for (int32_t i = 0; i < registry->count; ++i) {
        TFileType* type = static_cast<TFileType*>(registry->items[i]);
        if (EqualIgnoringCase(type->extension, extension))
            return type->typeId;
    }
    return 0;
}

TFileType* FindTypeById(int32_t typeId) {
    TCollection* registry = g_state.registry;
    if (!registry)
        return nullptr;
    for (int32_t i = 0; i < registry->count; ++i) {
        TFileType* type = static_cast<TFileType*>(registry->items[i]);
        if (type->typeId == typeId)
            return type;
    }
    return nullptr;
}

int32_t TypeIdOfPath(const char* path) {
    if (!path)
        return 0;
    // The dot of the file name itself, not of a folder.
    const char* name = path;
    // After the last slash of either kind the file name begins. For "old.v2/readme" the name is
    // "readme", which has no dot, so the answer is 0 and not the type of "v2/readme".
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return 0;
    std::string extension(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return FindTypeByExtension(extension.c_str());
}

// Content beats the extension: a file "a.jpg" that starts with "GIF89" gives type 1003. An
// unreadable file gives null and does not fall back to its extension.
TFileType* FindFileType(const char* path) {
    int32_t typeId = TypeIdOfPath(path);
    if (path) {
        TDOSStream stream(path, TDOSStream::kRead | TDOSStream::kSilent);
        if (!stream.error) {
            int32_t probed = ProbeContent(stream, typeId);
            stream.Close();
            if (probed)
                return probed == kUnreadableTypeId ? nullptr : FindTypeById(probed);
        }
    }
    return FindTypeById(typeId);
}

int32_t ProbeContent(TStream& stream, int32_t hint) {
    if (stream.error)
        return 0;
    int64_t start = stream.Tell();
    int32_t plugins = IdentifyByPlugins(stream, hint);
    // Plug-ins may have moved the stream, and the signature tests below need the same first bytes.
    stream.Seek(start, 0);
    if (plugins != 0 && plugins != kUnreadableTypeId)
        return plugins;

    // The first 32 bytes; what the file lacks reads as zeros.
    uint8_t head[32] = {};
    int64_t size = stream.Size();
    stream.Read(head, sizeof(head));
    stream.Seek(start, 0);
    uint32_t d = Dword(head), w = d & 0xFFFF;
    // The switch and the tests after it form one chain: a case that breaks goes on to the later
    // tests, and the first return decides.
    auto result = [&]() -> int32_t {
        switch (w) {
        // Two formats begin with 4D 4D. If the four bytes from offset 2 equal the stream size it
        // is type 100; if they begin with 00 2A, which reads as 0x2A00, it is type 1007.
        case 0x4D4D: {
            uint32_t at2 = Dword(head + 2);
            if (int64_t(at2) == size)
                return 100;
            if ((at2 & 0xFFFF) == 0x2A00)
                return 1007;
            break;
        }
        case 0x4949:
            return 1007;
        case 0x3D3D:
            if (int64_t(Dword(head + 2)) == size)
                return 100;
            break;
        case 0x9119:
            return 1011;
        case 0xC23D:
            return 116;
        case 0xDA01:
            return 1013;
        default:
            break;
        }
        if (head[0] == 'P' && head[1] == '6' && head[2] == '\n')
            return 1009;
        if (Starts(head, "IDPO"))
            return 104;
        if (Starts(head, "IDP2"))
            return 105;
        if (Starts(head, "8BPS"))
            return 1014;
        if (Starts(head, "xof "))
            return 115;
        if (head[0] == 0x53 && head[1] == 0x80 && head[2] == 0xF6 && head[3] == 0x34)
            return 1015;
        if (Starts(head, "GIF87") || Starts(head, "GIF89"))
            return 1003;
        static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
        if (std::memcmp(head, png, 8) == 0)
            return 1005;
        if (Starts(head, "OFF"))
            return 112;
        if (Starts(head, "FORM") && Starts(head + 8, "ILBM"))
            return 1010;
        uint32_t at4 = uint32_t(head[4]) | (uint32_t(head[5]) << 8);
        // Here the first four bytes are a length that must equal the stream size, so a chance
        // 0xAF11 or 0xAF12 at offset 4 is not enough.
        if ((at4 == 0xAF11 || at4 == 0xAF12) && int64_t(d) == size)
            return 1012;
        if (head[0] == 'B' && head[1] == 'M')
            return 1000;
        // With hint 117 a zero third byte answers 0 even if a plug-in said unreadable, so
        // FindFileType goes back to the extension.
        if (hint == 117 && head[2] == 0)
            return 0;
        // No signature matched, so this is 0 or kUnreadableTypeId, the two plug-in answers that
        // did not return early.
        return plugins;
    }();
    return result;
}
