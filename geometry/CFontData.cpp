// CFontData: the font record, its archive record, the global font list and the matching of a stored
// record to an installed entry.

#include "geometry/CFontData.h"

#include <cctype>
#include <cstring>
#include <future>
#include <mutex>

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"

KT_IMPLEMENT_SERIAL(CFontData, CNamedObject, KT_VERSIONABLE_SCHEMA | CFontData::kArchiveVersion)

CFontData::CFontData(const platform::EnumLogFontRecord* description,
                     const platform::NewTextMetricRecord* metrics, int16_t) {
    if (description && metrics) {
        m_fontDescription = *description;
        m_metrics = *metrics;
    }
    const KTString fullName(m_fontDescription.GetFullName().c_str());
    SetDescription(fullName);
    SetName(fullName);
}

CFontData::CFontData(const CFontData& other)
    : CNamedObject(other), m_fontDescription(other.m_fontDescription), m_reserved(other.m_reserved),
      m_metrics(other.m_metrics), m_location(other.m_location) {}

CFontData& CFontData::operator=(const CFontData& other) {
    if (this == &other)
        return *this;
    CNamedObject::operator=(other);
    m_fontDescription = other.m_fontDescription;
    m_reserved = other.m_reserved;
    m_metrics = other.m_metrics;
    m_location = other.m_location;
    return *this;
}

CFontData::~CFontData() = default;

CAnimatedObject* CFontData::Clone() const {
    return KTNewManagedCopy(*this);
}

std::shared_ptr<platform::FontFace> CFontData::OpenFace() const {
    if (m_location.file.empty())
        return nullptr;
    return platform::FontFace::Open(m_location);
}

void CFontData::Serialize(KTArchive& ar) {
    uint8_t description[platform::EnumLogFontRecord::kSize];
    uint8_t metrics[platform::NewTextMetricRecord::kSize];
    if (ar.IsStoring()) {
        ar.WriteDWord(kArchiveVersion);
        CNamedObject::Serialize(ar);
        m_fontDescription.Write(description);
        ar.Write(description, sizeof description);
        ar.WriteDWord(uint32_t(m_reserved));
        m_metrics.Write(metrics);
        ar.Write(metrics, sizeof metrics);
        return;
    }
    if (ar.ReadDWord() != kArchiveVersion)
        ThrowArchiveException(KTArchiveException::badSchema, ar.m_strFileName);
    CNamedObject::Serialize(ar);
    if (ar.Read(description, sizeof description) != sizeof description)
        ThrowArchiveException(KTArchiveException::endOfFile, ar.m_strFileName);
    const int32_t reserved = int32_t(ar.ReadDWord());
    if (ar.Read(metrics, sizeof metrics) != sizeof metrics)
        ThrowArchiveException(KTArchiveException::endOfFile, ar.m_strFileName);
    m_fontDescription.Read(description);
    m_reserved = reserved;
    m_metrics.Read(metrics);
    m_location = platform::FontFaceLocation();
    if (GetName().IsEmpty()) {
        KTUndoSuppressor suppress;
        SetName(GetDescription());
    }
}

// --- The global list

CFontDataList::~CFontDataList() {
    RemoveAllAndFree(false);
}

namespace {

CFontDataList& FontListStorage() {
    static CFontDataList list(10);
    return list;
}

// The outline test of an enumerated face: a name that starts with punctuation (vertical-writing
// variants) is refused, and so is a face that gives no outline for the capital A.
bool PassesOutlineTest(const platform::InstalledFontFace& face) {
    const std::string name = face.description.GetFullName();
    if (name.empty() || std::ispunct(static_cast<unsigned char>(name[0])))
        return false;
    // The enumeration read the outline while it had the face open.
    return face.capitalAOutline;
}

// The installed faces that pass the outline test, in enumeration order. Touches no list, so that it
// may run on a worker.
std::vector<platform::InstalledFontFace> FindOutlineFaces() {
    std::vector<platform::InstalledFontFace> faces;
    for (platform::InstalledFontFace& face : platform::EnumerateFontFaces())
        if (face.description.logFont.outPrecision == platform::LogFontRecord::kOutStrokePrecision &&
            PassesOutlineTest(face))
            faces.push_back(std::move(face));
    return faces;
}

// Sorted insert by byte order of the names; false (nothing inserted) for a name the list holds.
bool InsertSorted(CFontDataList& list, CFontData* font) {
    const KTString name = font->GetName();
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        const KTPosition at = pos;
        const CFontData* entry = static_cast<CFontData*>(list.GetNext(pos));
        const int order = std::strcmp(entry->GetName().GetString(), name.GetString());
        if (order == 0)
            return false;
        if (order > 0) {
            list.InsertBefore(at, font);
            return true;
        }
    }
    list.AddTail(font);
    return true;
}

void AddFaces(CFontDataList& list, const std::vector<platform::InstalledFontFace>& faces) {
    KTUndoSuppressor suppress;
    for (const platform::InstalledFontFace& face : faces) {
        CFontData* font = new CFontData(&face.description, &face.metrics, -1);
        font->EnableUndo();
        font->SetFaceLocation(face.location);
        if (!InsertSorted(list, font))
            delete font;
    }
}

// The search started on a worker; the list takes its result when it is first asked for.
enum class Search { none, pending, taken };
struct FontSearch {
    std::mutex mutex;
    Search state = Search::none;
    std::future<std::vector<platform::InstalledFontFace>> result;
};

FontSearch& TheSearch() {
    static FontSearch search;
    return search;
}

// Waits for a pending search and puts its faces into the list; the state after.
Search TakeSearch(bool keep) {
    FontSearch& search = TheSearch();
    std::lock_guard<std::mutex> lock(search.mutex);
    if (search.state == Search::pending) {
        std::vector<platform::InstalledFontFace> faces = search.result.get();
        if (keep)
            AddFaces(FontListStorage(), faces);
        search.state = Search::taken;
    }
    return search.state;
}

} // namespace

CFontDataList* GetGlobalFontList() {
    TakeSearch(true);
    return &FontListStorage();
}

void StartInstalledFontSearch() {
    FontSearch& search = TheSearch();
    std::lock_guard<std::mutex> lock(search.mutex);
    if (search.state != Search::none)
        return;
    search.result = std::async(std::launch::async, FindOutlineFaces);
    search.state = Search::pending;
}

int LoadInstalledFonts() {
    if (TakeSearch(true) == Search::none)
        AddFaces(FontListStorage(), FindOutlineFaces());
    return 1;
}

int FreeFontList() {
    TakeSearch(false);
    FontListStorage().RemoveAllAndFree(false);
    platform::FontFace::CloseCachedFaces();
    std::lock_guard<std::mutex> lock(TheSearch().mutex);
    TheSearch().state = Search::none;
    return 1;
}

CFontData* FindInstalledFont(const CFontData& record, FontMatch* how) {
    CFontDataList& list = *GetGlobalFontList();
    auto report = [how](FontMatch match) {
        if (how)
            *how = match;
    };
    if (list.IsEmpty()) {
        report(FontMatch::none);
        return nullptr;
    }
    if (KTPosition pos = list.FindByName(record.GetDescription().GetString(), false)) {
        report(FontMatch::exact);
        return list.GetFont(pos);
    }
    for (const platform::FontFaceLocation& location : platform::RankFontFaces(record.GetLogFont())) {
        for (KTPosition pos = list.GetHeadPosition(); pos;) {
            CFontData* entry = static_cast<CFontData*>(list.GetNext(pos));
            if (entry->GetFaceLocation() == location) {
                report(FontMatch::closest);
                return entry;
            }
        }
    }
    report(FontMatch::first);
    return list.GetFont(list.GetHeadPosition());
}
