/*
 * Keeps an object's texts and file link, and moves the object between memory and a file. SaveAs
 * and LoadFromFile handle the bare record through the virtual Serialize, while SaveToFile and
 * LoadObjectFile put a class tag in front, so a file must be read by the partner of the method
 * that wrote it. SetFilePath only links a file; EnsureLoaded reads it later, steered by
 * kContentLoaded in the file flags. SetName and SetDescription record the old text before changing
 * it, and undo of these texts comes back through the same setters.
 */
#include "scene/CNamedObject.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "foundation/SafeSaveFile.h"
#include "foundation/UndoManager.h"

namespace {

constexpr uint32_t kOpenRead = KTFile::typeBinary | KTFile::modeRead;     // 0x8000
constexpr uint32_t kOpenCreate = KTFile::typeBinary | KTFile::modeCreate; // 0x8100
constexpr uint32_t kArchiveLoad = KTArchive::load | KTArchive::bNoFlushOnDelete;
constexpr uint32_t kArchiveStore = KTArchive::store | KTArchive::bNoFlushOnDelete;
constexpr int kArchiveBuffer = 4096;

// Used when the resource library offers no set of its own.
constexpr const char* kDefaultFileUnsafeCharacters = "\\/:*?\"<>|";

// Writes one archive into a temporary file beside path that replaces path only when everything was
// written. An archive failure gives false; other failures pass to the caller. Either way the temporary
// is removed and path is as it was.
template <class Writer> bool WriteFileSafely(const KTString& path, Writer write) {
    SafeSaveFile file;
    if (!file.Open(path, kOpenCreate))
        return false;
    try {
        KTArchive ar(&file, kArchiveStore, kArchiveBuffer);
        write(ar);
        // The archive buffers its output, so it is closed first to hand its last bytes to the
        // file; only then may file.Close finish the replacement.
        ar.Close();
        file.Close();
    } catch (KTArchiveException* e) {
        file.Abort();
        e->Delete();
        return false;
    }
    return true;
}

} // namespace

KT_IMPLEMENT_SERIAL(CNamedObject, CAnimatedObject, KT_VERSIONABLE_SCHEMA | 1)

CNamedObject::CNamedObject() {
    KTUndoSuppressor suppress;
}

CNamedObject::CNamedObject(const CNamedObject& other)
    : CAnimatedObject(other), m_name(other.m_name), m_filePath(other.m_filePath),
      m_description(other.m_description), m_fileFlags(other.m_fileFlags) {
    KTUndoSuppressor suppress;
}

// Assigns the fields directly instead of through SetName and SetDescription, so the new texts are
// neither recorded nor notified here. The identifier name of the target stays as it was.
CNamedObject& CNamedObject::operator=(const CNamedObject& other) {
    if (this != &other) {
        CAnimatedObject::operator=(other);
        m_name = other.m_name;
        m_description = other.m_description;
        m_filePath = other.m_filePath;
        m_fileFlags = other.m_fileFlags;
    }
    return *this;
}

CNamedObject::~CNamedObject() {
    KTUndoSuppressor suppress;
}

void CNamedObject::Serialize(KTArchive& ar) {
    if (ar.IsStoring()) {
        ar << uint32_t(1);
        CAnimatedObject::Serialize(ar);
        ar << m_name << m_description << m_fileFlags;
        return;
    }
    // The version comes before the base part, in the order in which it was stored. Any value but 1
    // throws, which ReadBody and LoadObjectFile turn into a failed read.
    if (ar.ReadDWord() != 1)
        ThrowArchiveException(KTArchiveException::badSchema);
    CAnimatedObject::Serialize(ar);
    ar >> m_name >> m_description >> m_fileFlags;
}

// One routine serves both directions because a record just holds the text to put back. The setter
// passes the text being replaced to RecordString before it assigns, which is what the opposite
// step needs.
void CNamedObject::ApplyNamedRecord(KTUndoData* record) {
    if (!record)
        return;
    if (record->GetChangeCode() == changeDescription)
        SetDescription(KTString(record->GetString()));
    else if (record->GetChangeCode() == changeName)
        SetName(KTString(record->GetString()));
    else
        CAnimatedObject::ApplyUndo(record);
}

void CNamedObject::ApplyUndo(KTUndoData* record) {
    ApplyNamedRecord(record);
}
void CNamedObject::ApplyRedo(KTUndoData* record) {
    ApplyNamedRecord(record);
}

// CPreviewObject repeats this body so that *this has its own type there; a further subclass needs
// the same override to be copied whole.
CAnimatedObject* CNamedObject::Clone() const {
    return KTNewManagedCopy(*this);
}

void CNamedObject::ReleasePreview() {
    m_filePath.Empty();
    m_description.Empty();
    m_fileFlags = 0;
}

// The result of the read is dropped, so callers go on with whatever the object holds. An object
// without a path costs nothing here, since LoadFromFile refuses an empty path at once. A file that
// cannot be opened leaves kContentLoaded clear, and the next call tries again.
void CNamedObject::EnsureLoaded() {
    if (!(m_fileFlags & kContentLoaded))
        LoadFromFile(m_filePath);
}

bool CNamedObject::SetFilePath(const KTString& path) {
    // Both flags fall before anything is checked: content read from an earlier file does not count
    // as loaded for the new one.
    m_fileFlags &= ~(kFilePathValid | kContentLoaded);
    if (path.IsEmpty())
        return false;
    m_filePath = path;
    // Stored names split at either slash, else at a drive colon.
    int folderEnd = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
    if (folderEnd < 0)
        folderEnd = path.ReverseFind(':');
    // With no separator folderEnd is -1 and Mid(0) takes the whole text. Only the last dot cuts:
    // "C:\lib\Red.Gold.q3o" gives "Red.Gold", while "C:\lib\.q3o" gives an empty base and is
    // refused.
    KTString base = path.Mid(folderEnd + 1);
    const int dot = base.ReverseFind('.');
    if (dot >= 0)
        base = base.Left(dot);
    if (!base.IsEmpty()) {
        SetDescription(base);
        m_fileFlags |= kFilePathValid;
        return true;
    }
    m_filePath.Empty();
    return false;
}

void CNamedObject::SetDescription(const KTString& description) {
    RecordString(m_description.GetString(), changeDescription, nullptr, false);
    m_description = description;
    NotifyChange(changeDescription, nullptr);
}

void CNamedObject::SetName(const KTString& name) {
    RecordString(m_name.GetString(), changeName, nullptr, false);
    m_name = name;
    NotifyChange(changeName, nullptr);
}

void CNamedObject::NamedHook() {}

// Replaces one character by one, so the length stays: with the default set and c = '_', "a/b:c"
// becomes "a_b_c". c itself is not checked against the set.
KTString CNamedObject::GetFileSafeDescription(char c) const {
    KTString unsafe;
    if (!unsafe.LoadString(kFileUnsafeCharactersId) || unsafe.IsEmpty())
        unsafe = kDefaultFileUnsafeCharacters;
    KTString safe = m_description;
    for (int i = 0; i < safe.GetLength(); ++i)
        if (unsafe.Find(safe[i]) >= 0)
            safe.SetAt(i, c);
    return safe;
}

KTString CNamedObject::SanitizeDescription(char c) {
    m_description = GetFileSafeDescription(c);
    return m_description;
}

bool CNamedObject::ReadBody(const KTString& path) {
    KTFile file;
    if (!file.Open(path, kOpenRead))
        return false;
    try {
        KTArchive ar(&file, kArchiveLoad, kArchiveBuffer);
        // The record goes straight into this object without a class tag to check, so the object
        // must already be of the class that wrote the file.
        Serialize(ar);
        ar.Close();
        file.Close();
    } catch (KTArchiveException* e) {
        file.Abort();
        e->Delete();
        return false;
    }
    return true;
}

bool CNamedObject::WriteBody(const KTString& path) {
    return WriteFileSafely(path, [this](KTArchive& ar) { Serialize(ar); });
}

bool CNamedObject::LoadFromFile(const KTString& path) {
    if (path.IsEmpty())
        return false;
    if (ReadBody(path)) {
        m_filePath = path;
        // Set after the read, because Serialize overwrites m_fileFlags with the stored value.
        m_fileFlags |= kFilePathValid | kContentLoaded;
        return true;
    }
    m_fileFlags &= ~kFilePathValid;
    return false;
}

bool CNamedObject::SaveAs(const KTString& path) {
    const KTString oldPath = m_filePath;
    // The new path is in place while Serialize runs, so every way out without a written file,
    // exceptions included, has to put the old one back.
    m_filePath = path;
    bool written = false;
    try {
        written = !path.IsEmpty() && WriteBody(path);
    } catch (...) {
        m_filePath = oldPath;
        throw;
    }
    if (!written) {
        m_filePath = oldPath;
        return false;
    }
    m_fileFlags |= kContentLoaded;
    return true;
}

// Unlike SaveAs, leaves the object's own path and flags alone, so it suits exporting a copy.
bool CNamedObject::SaveToFile(const KTString& path) {
    if (path.IsEmpty())
        return false;
    return WriteFileSafely(path, [this](KTArchive& ar) { ar.WriteObject(this); });
}

KTObject* CNamedObject::LoadObjectFile(const KTString& path) {
    if (path.IsEmpty())
        return nullptr;
    KTFile file;
    if (!file.Open(path, kOpenRead))
        return nullptr;
    KTObject* object = nullptr;
    try {
        KTArchive ar(&file, kArchiveLoad, kArchiveBuffer);
        object = ar.ReadObject(nullptr);
        ar.Close();
        file.Close();
    } catch (KTArchiveException* e) {
        file.Abort();
        e->Delete();
        return nullptr;
    }
    // Objects of other classes are returned too, but without a path, so the caller must check the
    // class before casting.
    if (object && object->IsKindOf(KT_RUNTIME_CLASS(CNamedObject)))
        static_cast<CNamedObject*>(object)->m_filePath = path;
    return object;
}

KTString CNamedObject::StripCharacters(const KTString& text, const KTString& characters) {
    if (characters.IsEmpty())
        return text;
    bool removed[256] = {};
    // Indexing goes through unsigned char because a plain char may be negative for codes above
    // 127.
    for (int i = 0; i < characters.GetLength(); ++i)
        removed[static_cast<unsigned char>(characters[i])] = true;
    const int length = text.GetLength();
    char local[64];
    std::vector<char> heap;
    char* kept = local;
    if (length > int(sizeof local)) {
        heap.resize(size_t(length));
        kept = heap.data();
    }
    int count = 0;
    for (int i = 0; i < length; ++i)
        if (!removed[static_cast<unsigned char>(text[i])])
            kept[count++] = text[i];
    return count == length ? text : KTString(kept, count);
}

KTString CNamedObject::MakeRandomName(const KTString& text, int maximumLength, const KTString& remove) {
    KTString base = text;
    // Five places are reserved because the number has up to five digits. With maximumLength 10,
    // "Material" is cut to "Mater" and 123 gives "Mater00123"; "Box" stays whole and gives
    // "Box0000123".
    const int keep = maximumLength - 5;
    if (base.GetLength() > keep)
        base = base.Left(keep > 0 ? keep : 0);
    const int digits = maximumLength - base.GetLength();
    // The C runtime's rand of the original range, 0 to 32767.
    const int number = std::rand() & 0x7FFF;
    int numberDigits = 1;
    for (int rest = number / 10; rest > 0; rest /= 10)
        ++numberDigits;
    // The number is never cut: with maximumLength 3 the text is dropped, yet 12345 still takes
    // five places, so the result can exceed the maximum.
    const int width = std::max(digits, numberDigits);
    const int head = base.GetLength();
    char name[128];
    if (digits < 1 || head + width > int(sizeof name)) {
        KTString format;
        format.Format("%s%dd", "%s%.", digits);
        KTString formatted;
        formatted.Format(format.GetString(), base.GetString(), number);
        return StripCharacters(formatted, remove);
    }
    // "%.<digits>d": the number padded with zeros to the digits.
    std::memcpy(name, base.GetString(), size_t(head));
    std::memset(name + head, '0', size_t(width));
    // Fills digits from the right over the zeros; the number 0 skips the loop and leaves only
    // zeros.
    for (int at = head + width - 1, rest = number; rest > 0; --at, rest /= 10)
        name[at] = char('0' + rest % 10);
    return StripCharacters(KTString(name, head + width), remove);
}
