#pragma once
// The records of a scene document file around its scene and view states: the header (magic, version,
// format word) and the document's settings, in the order each stored version keeps them. Free of the
// window library, so that the fuzz target reads them as the document does.

#include <cstdint>

#include "foundation/KTString.h"

class CAnimationParameters;
class CExportData;
class CExtentObject;
class KTArchive;

namespace scenefile {

// "Q3DF" as the first four bytes, read little-endian.
inline constexpr uint32_t kMagic = 0x46443351;
// The one version written: the document class's schema 0x80000008 without its versionable bit.
inline constexpr uint32_t kVersion = 8;
inline constexpr uint32_t kFormatWord = 0x00060000;

inline bool IsKnownVersion(uint32_t version) {
    return version >= 1 && version <= kVersion;
}

// The document's values the file carries besides the scene and the view states. The three records are
// read and written in place.
struct Settings {
    CAnimationParameters* animation = nullptr;
    CExportData* exportData = nullptr;
    CExtentObject* extent = nullptr;
    uint32_t flags = 0;
    double nudgeStep = 0.0;
    double openingTime = 0.0;
    uint32_t viewOptions = 0;
    uint32_t viewLayout = 0;
    int32_t maximizedView = -1;
    // Versions 1 to 4: the camera names of views 0 and 1.
    KTString cameraNames[2];
};

// The magic and version 8, then the format word.
void WriteHeader(KTArchive& ar, uint32_t formatWord);
// The version (after the magic, or the first four bytes themselves when they are not the magic) and
// the format word. Any version is returned; the caller refuses the unknown ones. The first four bytes
// go to firstWord as soon as they are read (it keeps its value when the file ends before them).
uint32_t ReadHeader(KTArchive& ar, uint32_t* formatWord, uint32_t* firstWord = nullptr);

// Version 8: every setting, in the order they precede the scene.
void WriteSettings(KTArchive& ar, const Settings& settings);
// The settings of a version in its order: versions 1 to 4 and 7, 8 the part before the scene (1 to 4
// up to the two camera names, before the view states), versions 5 and 6 the part after it. The
// version-5 layout rule is applied. Another version raises archive cause 8.
void ReadSettings(KTArchive& ar, uint32_t version, Settings& settings);

} // namespace scenefile
