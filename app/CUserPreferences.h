#pragma once
// CUserPreferences: the user's preferences, copied into every new document (output size, frame rate,
// background, undo limit, layout, export types) and every new text or outline object (font, extrusion,
// bevel), and the modeler's last view set-up. Stored in the profile (wxConfigBase::Get) in the group
// named by string 10201, one value per field named by its string, numbers as text.

#include <cstdint>

#include "foundation/KTString.h"
#include "modeler/KTModelerState.h"
#include "scene/CExtentObject.h"

class CUserPreferences {
public:
    CUserPreferences();
    // Copies every field, the modeler state included.
    CUserPreferences(const CUserPreferences& other);
    // Copies every field but the modeler state, which keeps its value.
    CUserPreferences& operator=(const CUserPreferences& other);
    ~CUserPreferences();

    // Every field but the modeler state to its default; the units before the size.
    void SetDefaults();
    // Reads the profile's values; a missing value, or one that is not a finite number inside its
    // field's range, leaves its field unchanged. A modeler-state block that does not load leaves the
    // modeler state unchanged. Without a profile nothing changes. True.
    bool Load();
    // Writes every value but the modeler-state block. Without a profile nothing is written. True.
    bool Save() const;
    // Writes the modeler-state block and its length. Without a profile nothing is written. True.
    bool SaveModelerState();

    int32_t hardwareAcceleration;
    int32_t vectorExportType;
    int32_t alternateExportType;
    CExtentObject outputExtent;
    KTString textFontName;
    float extrusionDepth;
    int32_t bevelStyle;
    float bevelDepth;
    int32_t lengthIsFrameCount;
    int32_t frameRate;
    int32_t showModelerNotice;
    int32_t undoLimit; // 0 off, -1 no limit, else the number of steps
    int32_t cameraBankLock;
    float nudgeStep;
    int32_t viewportLayout;
    uint32_t backgroundColor; // 0x00BBGGRR
    int32_t confirmMeshConversion;
    uint32_t navigationButtons;
    KTModelerState modelerState;
};

// String resources of the record: its group, the value names and the texts it gives.
enum KTPreferencesString : uint32_t {
    kPrefsDefaultFontName = 90,
    kPrefsExportTypeNameFirst = 470, // the display name of export type t is 470 + t
    kPrefsModelerNoticeCaption = 3082,
    kPrefsModelerNotice = 3083,
    kPrefsGroup = 10201,
    kPrefsVectorExportType = 10202,
    kPrefsAlternateExportType = 10203,
    kPrefsOutputWidth = 10204,
    kPrefsOutputHeight = 10205,
    kPrefsOutputUnits = 10206,
    kPrefsTextFontName = 10207,
    kPrefsExtrusionDepth = 10208,
    kPrefsBevelStyle = 10209,
    kPrefsBevelDepth = 10210,
    kPrefsLengthIsFrameCount = 10211,
    kPrefsFrameRate = 10212,
    kPrefsConfirmMeshConversion = 10213,
    kPrefsNavigationButtons = 10214,
    kPrefsShowModelerNotice = 10217,
    kPrefsHardwareAcceleration = 10221,
    kPrefsModelerState = 10222,
    kPrefsModelerStateLength = 10223,
    kPrefsUndoLimit = 10225,
    kPrefsCameraBankLock = 10226,
    kPrefsNudgeStep = 10227,
    kPrefsViewportLayout = 10228,
    kPrefsBackgroundColor = 10229,
};
