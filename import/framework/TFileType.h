#pragma once
// The framework's process-wide file-type registry with its built-in table, the default palette and
// settings with their overrides, content probing, and the framework's start and stop.

#include "import/framework/TCollection.h"
#include "import/framework/TStream.h"
#include "import/framework/e3_interfaces.h"

#include <cstdint>

class E3_API;

// Flag bits of a file type.
constexpr int32_t kFileTypeOpenable = 0x1;
constexpr int32_t kFileTypeBuiltIn = 0x2;
constexpr int32_t kFileTypeImage = 0x4;
constexpr int32_t kFileTypeModel = 0x8;

// One registry entry.
struct TFileType {
    // Without the dot, compared without case.
    char extension[20];
    // Heap copy, or the caller's static text with kFileTypeBuiltIn.
    char* description;
    int32_t group;
    int32_t typeId;
    int32_t flags;
    E3_READER reader;
    intptr_t readerData;
};

// 22 colours (COLORREF).
struct PALETTE3D {
    COLORREF3D colors[22];
};

// The settings a new scene takes; the framework's own are all zero.
struct SETTINGS3D {
    int32_t flags;
    int32_t displayMode;
    int32_t smoothingEnabled;
    float smoothingAngle;
    float shininess;
    float specularLevel;
    int32_t param213;
    float viewAngleX;
    float viewAngleY;
    int32_t defaultMaterials;
    int32_t lightingScheme;
    // Scene codes 16, 17, 18 and 20.
    int32_t reserved[4];
    // The camera's framing of the scene: the distance is the diagonal x 1.9 / the factor (0.1 to 10).
    float framingFactor;
    // The view's depth range also takes in lights and other cameras.
    int32_t includeLightsAndCameras;
    // How far out an infinite light's box sits in the view's depth range.
    float lightDistanceFactor;
    int32_t reserved2[14];
};

// Type identifier that ProbeContent answers for a file a plug-in knows but cannot read.
constexpr int32_t kUnreadableTypeId = kE3UnreadableType;

// Null when already started; otherwise fills the default palette, builds the registry, makes the
// service object, registers the built-in reader plug-in and answers the service object.
E3_API* StartFramework();
// 1 when it stopped the framework, 0 when it was not started.
int32_t StopFramework();
bool FrameworkStarted();
// Reader plug-ins registered by every later start, after the built-in one (a second entry of the same
// function is not added); removing one takes effect at the next start.
void AddStartupPlugIn(E3_ENTRY entry, const char* name);
void RemoveStartupPlugIn(E3_ENTRY entry);

// The 22 default colours into the palette (the default palette for null).
void ResetPalette(PALETTE3D* palette);
void BuildFileTypeTable();
// Null for a duplicate (same extension without case, identifier and flags).
TFileType* RegisterFileType(const char* extension, const char* description, int32_t group, int32_t typeId,
                            int32_t flags);
int32_t FindTypeByExtension(const char* extension);
TFileType* FindTypeById(int32_t typeId);
// The type of the text after the last dot, lowercased; 0 without one.
int32_t TypeIdOfPath(const char* path);
// By content when the file opens and is recognised, else by extension.
TFileType* FindFileType(const char* path);
// A type identifier from the first bytes, 0 or kUnreadableTypeId; the stream comes back where it was.
int32_t ProbeContent(TStream& stream, int32_t hint);

// Null while stopped.
TCollection* FileTypeRegistry();
// The identifier the next registration with identifier 0 takes (200 at program start).
int32_t NextFreeTypeId();
int32_t TakeNextFreeTypeId();

PALETTE3D& DefaultPalette();
SETTINGS3D& DefaultSettings();
// A new scene uses an override when one is set.
void SetSettingsOverride(SETTINGS3D* settings);
void SetPaletteOverride(PALETTE3D* palette);
SETTINGS3D* SettingsOverride();
PALETTE3D* PaletteOverride();
SETTINGS3D& CurrentSettings();
PALETTE3D& CurrentPalette();
