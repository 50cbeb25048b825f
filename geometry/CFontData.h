#pragma once
// CFontData: one installed outline font — its enumerated description (logical font, full name,
// style) and text metrics in their stored layouts, named by its full name — and CFontDataList, the
// program-wide list of them in ascending byte order of the full names. Text objects point into the
// list and carry a copy of their font's record in their archive record, so that the font is found
// again by name when a scene is loaded; a record whose face this machine lacks is matched through
// fontconfig to the closest installed face.

#include <cstdint>

#include "platform/FontFaces.h"
#include "platform/FontRecords.h"
#include "scene/CNamedObject.h"
#include "scene/CNamedObjectList.h"

class CFontData : public CNamedObject {
    KT_DECLARE_SERIAL(CFontData)
public:
    static constexpr uint32_t kArchiveVersion = 1;

    CFontData() = default;
    // From an enumeration: copies both records when both are given, then takes the full name as name
    // and description. The third argument has no effect.
    CFontData(const platform::EnumLogFontRecord* description, const platform::NewTextMetricRecord* metrics,
              int16_t unused);
    CFontData(const CFontData& other);
    CFontData& operator=(const CFontData& other);
    ~CFontData() override;

    // Version 1, the named-object record, the 156-byte description, the reserved integer, the 72-byte
    // metrics. A record read without a name takes its description as name.
    void Serialize(KTArchive& ar) override;
    // A managed copy of the whole record.
    CAnimatedObject* Clone() const override;

    const platform::EnumLogFontRecord& GetFontDescription() const { return m_fontDescription; }
    const platform::LogFontRecord& GetLogFont() const { return m_fontDescription.logFont; }
    const platform::NewTextMetricRecord& GetTextMetrics() const { return m_metrics; }
    int32_t GetReserved() const { return m_reserved; }

    // Where the face lies on this machine (set for the entries of the installed list; empty for a
    // record read from a file). Not stored.
    const platform::FontFaceLocation& GetFaceLocation() const { return m_location; }
    void SetFaceLocation(const platform::FontFaceLocation& location) { m_location = location; }
    // The open face of an installed entry; null when it has no location or FreeType cannot open it.
    std::shared_ptr<platform::FontFace> OpenFace() const;

private:
    platform::EnumLogFontRecord m_fontDescription;
    int32_t m_reserved = 0;
    platform::NewTextMetricRecord m_metrics;
    platform::FontFaceLocation m_location;
};

class CFontDataList : public CNamedObjectList {
public:
    explicit CFontDataList(int blockSize = 10) : CNamedObjectList(blockSize) {}
    // Removes and releases every entry.
    ~CFontDataList() override;

    CFontData* GetFont(KTPosition pos) const { return static_cast<CFontData*>(GetAt(pos)); }
};

// Enumerates the installed outline faces into the global list, skipping names it holds already and
// faces without an outline for the capital A; 1. After StartInstalledFontSearch it takes that search's
// faces instead, waiting for it when it runs.
int LoadInstalledFonts();
// Starts the enumeration and outline test of LoadInstalledFonts on a worker thread (once until the list
// is freed); the global list takes its faces the first time it is asked for.
void StartInstalledFontSearch();
// The program-wide font list, holding a started search's faces.
CFontDataList* GetGlobalFontList();
// Removes and releases every entry of the global list without recording, once a started search has
// ended; 1.
int FreeFontList();

// How a stored font record found its installed entry.
enum class FontMatch : int {
    none = 0,    // the list is empty
    exact = 1,   // an entry with the record's description (or name)
    closest = 2, // fontconfig's closest installed face
    first = 3,   // fontconfig knew nothing in the list: the first entry
};

// The entry of the global list for a stored font record: the entry named like the record, else the
// installed face fontconfig ranks closest to the record's logical font, else the first entry. Null
// when the list is empty.
CFontData* FindInstalledFont(const CFontData& record, FontMatch* how = nullptr);
