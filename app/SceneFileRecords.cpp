/*
 * Reads and writes the header and settings of a scene file through KTArchive. Values carry no tags
 * or lengths here, so the order of the calls is the format: a read that is moved, added or left
 * out shifts everything after it. Writing knows one layout, while ReadSettings picks the layout by
 * the version that ReadHeader returned.
 */
#include "app/SceneFileRecords.h"

#include "export/CExportData.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "scene/CAnimationParameters.h"
#include "scene/CExtentObject.h"

namespace scenefile {

void WriteHeader(KTArchive& ar, uint32_t formatWord) {
    // Written byte by byte, these are 51 33 44 46 in hex, which ReadDWord gives back as
    // 0x46443351, kMagic.
    ar.WriteByte('Q');
    ar.WriteByte('3');
    ar.WriteByte('D');
    ar.WriteByte('F');
    ar.WriteDWord(kVersion);
    ar.WriteDWord(formatWord);
}

uint32_t ReadHeader(KTArchive& ar, uint32_t* formatWord, uint32_t* firstWord) {
    const uint32_t first = ar.ReadDWord();
    if (firstWord != nullptr)
        *firstWord = first;
    // Without the magic, the first word is itself the version: a file starting with 3 is version
    // 3, and its next word is the format.
    const uint32_t version = first == kMagic ? ar.ReadDWord() : first;
    const uint32_t format = ar.ReadDWord();
    if (formatWord != nullptr)
        *formatWord = format;
    return version;
}

void WriteSettings(KTArchive& ar, const Settings& s) {
    // The three record pointers are used unchecked, here and when reading, so the caller must set
    // them first.
    s.animation->Serialize(ar);
    s.exportData->Serialize(ar);
    s.extent->Serialize(ar);
    ar.WriteDWord(s.flags);
    ar.WriteDouble(s.nudgeStep);
    ar.WriteDouble(s.openingTime);
    ar.WriteDWord(s.viewOptions);
    ar.WriteDWord(s.viewLayout);
    ar.WriteDWord(uint32_t(s.maximizedView));
}

namespace {

// The part common to all versions; its order must match the start of WriteSettings.
void ReadRecordsAndTimes(KTArchive& ar, Settings& s) {
    s.animation->Serialize(ar);
    s.exportData->Serialize(ar);
    s.extent->Serialize(ar);
    s.flags = ar.ReadDWord();
    s.nudgeStep = ar.ReadDouble();
    s.openingTime = ar.ReadDouble();
}

void ReadViewWords(KTArchive& ar, Settings& s) {
    s.viewOptions = ar.ReadDWord();
    s.viewLayout = ar.ReadDWord();
    s.maximizedView = int32_t(ar.ReadDWord());
}

} // namespace

void ReadSettings(KTArchive& ar, uint32_t version, Settings& s) {
    switch (version) {
    case 1:
    case 2:
    case 3:
    case 4:
        ReadRecordsAndTimes(ar, s);
        // Versions 1 and 2 hold four more words here. They are read and dropped to reach
        // viewOptions.
        if (version <= 2)
            for (int i = 0; i < 4; ++i)
                ar.ReadDWord();
        s.viewOptions = ar.ReadDWord();
        ar.ReadString(s.cameraNames[0]);
        ar.ReadString(s.cameraNames[1]);
        return;
    case 5:
    case 6:
        ReadRecordsAndTimes(ar, s);
        ReadViewWords(ar, s);
        // In version 5, a layout of 0 becomes 1 and keeps the maximized view just read; any other
        // layout stays and has its maximized view reset to -1.
        if (version == 5) {
            if (s.viewLayout == 0)
                s.viewLayout = 1;
            else
                s.maximizedView = -1;
        }
        return;
    case 7:
    case 8:
        ReadRecordsAndTimes(ar, s);
        ReadViewWords(ar, s);
        return;
    default:
        // Thrown before anything is read, so the settings are still as the caller passed them.
        ThrowArchiveException(KTArchiveException::badSchema);
    }
}

} // namespace scenefile
