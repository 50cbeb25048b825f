/*
 * Moves the preference record between its fields and the text values of one wxConfig group.
 * PreferenceValues resolves the group and value names from string resources and does the raw
 * reading and writing, while small helpers narrow a parsed double to a field's type and range.
 * Load hands the results to the fields only when they are present, so a bad value costs just its
 * own field. The modeler state travels separately, as a serialized block with its length beside
 * it, written by SaveModelerState and checked by Load. Callers must test IsOpen or Exists before
 * using the other methods of PreferenceValues.
 */
#include "app/CUserPreferences.h"

#include "foundation/CVector.h"
#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/KTFile.h"
#include "movie/CColor.h"
#include "platform/TextConvert.h"

#include <wx/buffer.h>
#include <wx/config.h>
#include <wx/string.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace {

// A font name must fit a buffer of this many bytes with its terminating zero.
constexpr int kFontNameBuffer = 1024;
// A double holds this value exactly, so the range tests below are exact as well.
constexpr double kUnsigned32Max = 4294967295.0;

wxString FromNarrow(const KTString& text) {
    return wxString::FromUTF8(platform::NarrowToUtf8(text.GetString()));
}

// Number text: the shortest text that reads back to the same double, whatever the locale.
wxString NumberText(double value) {
    // The shortest form of a double needs far fewer characters than this, so the error code is not
    // examined.
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return wxString::FromAscii(text, size_t(result.ptr - text));
}

// Whole numbers of a field's range, truncated toward zero.
std::optional<int32_t> Truncated(std::optional<double> value, double lowest, double highest) {
    if (!value)
        return std::nullopt;
    // Truncation precedes the range test: with a range of 9 to 17, 17.9 becomes 17 and is
    // accepted, while 8.9 becomes 8 and is refused. The callers' ranges lie within int32_t, which
    // the final cast relies on.
    const double whole = std::trunc(*value);
    if (!(whole >= lowest && whole <= highest))
        return std::nullopt;
    return int32_t(int64_t(whole));
}

// A signed field written as an unsigned 32-bit number (-1 as 4294967295): its low 32 bits.
std::optional<int32_t> Low32(std::optional<double> value) {
    if (!value)
        return std::nullopt;
    const double whole = std::trunc(*value);
    // The lower bound also admits a plain negative number, so both "-1" and "4294967295" give -1.
    if (!(whole >= -2147483648.0 && whole <= kUnsigned32Max))
        return std::nullopt;
    // The step through int64_t is needed because converting a negative double directly to an
    // unsigned type is undefined; from the integer it wraps modulo 2^32.
    return int32_t(uint32_t(int64_t(whole)));
}

std::optional<uint32_t> Unsigned32(std::optional<double> value) {
    if (!value)
        return std::nullopt;
    // -0.5 truncates to zero and passes; -1 is refused, not wrapped as in Low32.
    const double whole = std::trunc(*value);
    if (!(whole >= 0.0 && whole <= kUnsigned32Max))
        return std::nullopt;
    return uint32_t(whole);
}

std::optional<float> ToFloat(std::optional<double> value, float lowest, float highest) {
    // Tested before the cast, since converting a double beyond float's range is undefined.
    if (!value || std::fabs(*value) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    const float f = float(*value);
    // Compared after narrowing, so a limit such as 0.01f accepts the text "0.01", which rounds to
    // the same float. Written as a negation, the test would refuse a NaN too.
    if (!(f >= lowest && f <= highest))
        return std::nullopt;
    return f;
}

// An empty value leaves the field alone, which is how Load keeps the present setting for missing
// or unusable entries.
template <class T> void Apply(T& field, std::optional<T> value) {
    if (value)
        field = *value;
}

bool InRange(std::optional<int32_t> value, int32_t lowest, int32_t highest) {
    return value && *value >= lowest && *value <= highest;
}

// The record's group of the profile: values named by their string resources.
class PreferenceValues {
public:
    // config may be null, and the group name may fail to load; in both cases IsOpen stays false.
    // The leading slash makes the path absolute, independent of the config's current group.
    explicit PreferenceValues(wxConfigBase* config) : m_config(config) {
        KTString group;
        if (config && group.LoadString(kPrefsGroup)) {
            m_groupPath = wxS("/") + FromNarrow(group);
            m_group = m_groupPath + wxS("/");
        }
        // Stored texts are taken as they stand: "$NAME" in a font name is no variable.
        if (m_config) {
            // The config object is shared with the rest of the program, so its setting is
            // remembered here and put back by the destructor.
            m_expanding = m_config->IsExpandingEnvVars();
            m_config->SetExpandEnvVars(false);
        }
    }
    ~PreferenceValues() {
        if (m_config)
            m_config->SetExpandEnvVars(m_expanding);
    }
    // Not copyable: a single object is responsible for restoring the expansion setting.
    PreferenceValues(const PreferenceValues&) = delete;
    PreferenceValues& operator=(const PreferenceValues&) = delete;

    // Without a profile or without the group's name there is nothing to read or write.
    bool IsOpen() const { return m_config && !m_group.empty(); }
    // The group is there once the record was saved.
    bool Exists() const { return IsOpen() && m_config->HasGroup(m_groupPath); }

    // False when the value's name has no string resource or the value is absent. m_config is used
    // unchecked, here and in the methods below.
    bool ReadText(uint32_t nameId, wxString* text) const {
        const wxString path = Path(nameId);
        return !path.empty() && m_config->Read(path, text);
    }

    // A finite number whose whole text parses; else nothing.
    std::optional<double> ReadNumber(uint32_t nameId) const {
        wxString text;
        if (!ReadText(nameId, &text))
            return std::nullopt;
        const wxScopedCharBuffer chars = text.utf8_str();
        const char* const begin = chars.data();
        const char* const end = begin + chars.length();
        double value = 0;
        // from_chars ignores the locale, matching NumberText, and skips no leading blanks. "12px",
        // " 12" and "1,5" are refused because the text is not consumed to its end, and "inf"
        // parses but fails the finite test.
        const std::from_chars_result result = std::from_chars(begin, end, value);
        if (result.ec != std::errc() || result.ptr != end || begin == end || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    bool ReadBlock(uint32_t nameId, wxMemoryBuffer* block) const {
        const wxString path = Path(nameId);
        return !path.empty() && m_config->Read(path, block);
    }

    void WriteText(uint32_t nameId, const wxString& text) {
        const wxString path = Path(nameId);
        if (!path.empty())
            m_config->Write(path, text);
    }
    void WriteNumber(uint32_t nameId, double value) { WriteText(nameId, NumberText(value)); }
    // Taking int64_t lets signed and unsigned fields share this method. A value of -1 wraps to
    // 4294967295, which Low32 turns back into -1.
    void WriteUnsigned(uint32_t nameId, int64_t value) { WriteNumber(nameId, double(uint32_t(value))); }
    void WriteBlock(uint32_t nameId, const wxMemoryBuffer& block) {
        const wxString path = Path(nameId);
        if (!path.empty())
            m_config->Write(path, block);
    }

    void Flush() { m_config->Flush(); }

private:
    // An empty result marks a value whose name is not in the resources; readers report it as
    // missing and writers skip it.
    wxString Path(uint32_t nameId) const {
        KTString name;
        if (!name.LoadString(nameId))
            return wxString();
        return m_group + FromNarrow(name);
    }

    // Not owned; null when there is no profile.
    wxConfigBase* m_config;
    wxString m_groupPath; // "/name"
    wxString m_group;     // "/name/"
    // The expansion setting found at construction.
    bool m_expanding = false;
};

} // namespace

// SetDefaults does not touch modelerState, which starts as its own constructor leaves it.
CUserPreferences::CUserPreferences() {
    SetDefaults();
}

CUserPreferences::CUserPreferences(const CUserPreferences& other) = default;

// Written out by hand because the modeler state must be left out. A new field has to be added
// here, and also to SetDefaults, Load and Save; only the defaulted copy constructor picks it up by
// itself.
CUserPreferences& CUserPreferences::operator=(const CUserPreferences& other) {
    if (this == &other)
        return *this;
    hardwareAcceleration = other.hardwareAcceleration;
    vectorExportType = other.vectorExportType;
    alternateExportType = other.alternateExportType;
    outputExtent = other.outputExtent;
    textFontName = other.textFontName;
    extrusionDepth = other.extrusionDepth;
    bevelStyle = other.bevelStyle;
    bevelDepth = other.bevelDepth;
    lengthIsFrameCount = other.lengthIsFrameCount;
    frameRate = other.frameRate;
    showModelerNotice = other.showModelerNotice;
    undoLimit = other.undoLimit;
    cameraBankLock = other.cameraBankLock;
    nudgeStep = other.nudgeStep;
    viewportLayout = other.viewportLayout;
    backgroundColor = other.backgroundColor;
    confirmMeshConversion = other.confirmMeshConversion;
    navigationButtons = other.navigationButtons;
    return *this;
}

CUserPreferences::~CUserPreferences() = default;

void CUserPreferences::SetDefaults() {
    hardwareAcceleration = 0;
    // Both export types lie inside the ranges Load accepts, 9 to 17 here and 4 to 12 for the
    // alternate one, so saved defaults read back.
    vectorExportType = 13;
    alternateExportType = 12;
    outputExtent.SetUnits(CExtentObject::unitPixels);
    outputExtent.SetSize(CSVector2D(400.0f, 300.0f));
    textFontName = "Arial";
    extrusionDepth = 0.2f;
    bevelStyle = 0;
    bevelDepth = 0.05f;
    lengthIsFrameCount = 1;
    frameRate = 12;
    showModelerNotice = 1;
    undoLimit = -1;
    cameraBankLock = 0;
    nudgeStep = 0.1f;
    viewportLayout = 0;
    backgroundColor = CColor(0.5f, 0.5f, 0.5f).GetCOLORREF();
    confirmMeshConversion = 1;
    navigationButtons = 0;
}

bool CUserPreferences::Load() {
    // A first start (no group yet) keeps every field.
    PreferenceValues values(wxConfigBase::Get(false));
    if (!values.Exists())
        return true;

    // As double limits these hold int32_t's bounds exactly.
    constexpr double kIntMin = std::numeric_limits<int32_t>::min();
    constexpr double kIntMax = std::numeric_limits<int32_t>::max();
    constexpr float kFloatMax = std::numeric_limits<float>::max();
    // For the on/off fields any 32-bit whole number is accepted and kept as it is, not reduced to
    // 0 or 1.
    auto flag = [&](uint32_t id) { return Truncated(values.ReadNumber(id), kIntMin, kIntMax); };

    Apply(hardwareAcceleration, flag(kPrefsHardwareAcceleration));
    Apply(vectorExportType, Truncated(values.ReadNumber(kPrefsVectorExportType), 9, 17));
    Apply(alternateExportType, Truncated(values.ReadNumber(kPrefsAlternateExportType), 4, 12));
    // The size only as a pair, the units without converting it.
    const std::optional<float> width =
        ToFloat(values.ReadNumber(kPrefsOutputWidth), std::numeric_limits<float>::denorm_min(), kFloatMax);
    // denorm_min is the smallest positive float, so as a lower limit it means "greater than zero";
    // a size of 0 is refused.
    const std::optional<float> height =
        ToFloat(values.ReadNumber(kPrefsOutputHeight), std::numeric_limits<float>::denorm_min(), kFloatMax);
    // One bad side drops both, so a stored width is never combined with the current height.
    if (width && height)
        outputExtent.SetSize(CSVector2D(*width, *height));
    const std::optional<int32_t> units = Low32(values.ReadNumber(kPrefsOutputUnits));
    if (InRange(units, CExtentObject::unitInches, CExtentObject::unitPixels))
        outputExtent.SetUnits(*units);
    Apply(extrusionDepth, ToFloat(values.ReadNumber(kPrefsExtrusionDepth), -kFloatMax, kFloatMax));
    Apply(bevelStyle, Truncated(values.ReadNumber(kPrefsBevelStyle), 0, 4));
    Apply(bevelDepth, ToFloat(values.ReadNumber(kPrefsBevelDepth), -kFloatMax, kFloatMax));
    Apply(frameRate, Truncated(values.ReadNumber(kPrefsFrameRate), 1, 99));
    Apply(showModelerNotice, flag(kPrefsShowModelerNotice));
    Apply(lengthIsFrameCount, flag(kPrefsLengthIsFrameCount));
    // Save writes this unsigned, so "no limit" arrives as 4294967295 and becomes -1 before the
    // range test. 999 is accepted; 1000 leaves the field unchanged.
    const std::optional<int32_t> undo = Low32(values.ReadNumber(kPrefsUndoLimit));
    if (InRange(undo, -1, 999))
        undoLimit = *undo;
    Apply(cameraBankLock, flag(kPrefsCameraBankLock));
    Apply(nudgeStep, ToFloat(values.ReadNumber(kPrefsNudgeStep), 0.01f, 10.0f));
    Apply(viewportLayout, Truncated(values.ReadNumber(kPrefsViewportLayout), 0, 6));
    Apply(backgroundColor, Unsigned32(values.ReadNumber(kPrefsBackgroundColor)));
    Apply(confirmMeshConversion, flag(kPrefsConfirmMeshConversion));
    Apply(navigationButtons, Unsigned32(values.ReadNumber(kPrefsNavigationButtons)));

    wxString fontName;
    // Unlike the numbers, a missing name does not keep the field but takes the default name from
    // the resources. So does a name of 1024 bytes or more in UTF-8, as 1023 bytes and the zero
    // fill the buffer.
    if (values.ReadText(kPrefsTextFontName, &fontName) &&
        fontName.utf8_str().length() < size_t(kFontNameBuffer)) {
        textFontName = KTString(fontName.utf8_str().data());
    } else {
        textFontName.LoadString(kPrefsDefaultFontName);
    }

    // The block only when its stored length is its own; one that does not load changes nothing.
    const std::optional<double> length = values.ReadNumber(kPrefsModelerStateLength);
    wxMemoryBuffer block;
    // With a stored length of 512 and a block of 500 bytes the block is ignored. The length is
    // checked first, so without a usable one the block is not even read.
    if (length && std::trunc(*length) >= 1.0 && values.ReadBlock(kPrefsModelerState, &block) &&
        std::trunc(*length) == double(block.GetDataLen())) {
        // Serialize works on a copy, so an exception halfway through cannot leave modelerState
        // partly overwritten; the copy is assigned only after the whole block was read.
        KTModelerState loaded(modelerState);
        KTMemoryFile file(static_cast<uint8_t*>(block.GetData()), block.GetDataLen(), 0);
        try {
            KTArchive ar(&file, KTArchive::load | KTArchive::bNoFlushOnDelete, KTArchive::kDefaultBufferSize);
            loaded.Serialize(ar);
            modelerState = loaded;
        } catch (KTException* e) {
            // The exception arrives as a pointer and is disposed of through Delete. Load still
            // returns true, with the other fields already applied.
            e->Delete();
        }
    }
    return true;
}

// The result is true with or without a profile, so it does not tell whether anything was stored.
bool CUserPreferences::Save() const {
    PreferenceValues values(wxConfigBase::Get(false));
    if (!values.IsOpen())
        return true;
    // Numbers pass through double, which holds any 32-bit integer exactly. Floats are widened
    // first: 0.2f is written as 0.20000000298023224, which narrows back to the same float on
    // loading.
    values.WriteNumber(kPrefsHardwareAcceleration, hardwareAcceleration);
    values.WriteNumber(kPrefsVectorExportType, vectorExportType);
    values.WriteNumber(kPrefsAlternateExportType, alternateExportType);
    values.WriteNumber(kPrefsOutputWidth, outputExtent.GetWidth());
    values.WriteNumber(kPrefsOutputHeight, outputExtent.GetHeight());
    values.WriteUnsigned(kPrefsOutputUnits, outputExtent.GetUnits());
    values.WriteText(kPrefsTextFontName, FromNarrow(textFontName));
    values.WriteNumber(kPrefsExtrusionDepth, extrusionDepth);
    values.WriteNumber(kPrefsBevelStyle, bevelStyle);
    values.WriteNumber(kPrefsBevelDepth, bevelDepth);
    values.WriteNumber(kPrefsLengthIsFrameCount, lengthIsFrameCount);
    // Unsigned form: -1 is stored as 4294967295, which Load undoes with Low32.
    values.WriteUnsigned(kPrefsUndoLimit, undoLimit);
    values.WriteNumber(kPrefsCameraBankLock, cameraBankLock);
    values.WriteNumber(kPrefsNudgeStep, nudgeStep);
    values.WriteNumber(kPrefsViewportLayout, viewportLayout);
    values.WriteUnsigned(kPrefsBackgroundColor, backgroundColor);
    values.WriteNumber(kPrefsFrameRate, frameRate);
    values.WriteNumber(kPrefsShowModelerNotice, showModelerNotice);
    values.WriteNumber(kPrefsConfirmMeshConversion, confirmMeshConversion);
    values.WriteUnsigned(kPrefsNavigationButtons, navigationButtons);
    values.Flush();
    return true;
}

// Kept apart from Save, so writing the other preferences leaves a stored modeler state untouched.
bool CUserPreferences::SaveModelerState() {
    PreferenceValues values(wxConfigBase::Get(false));
    if (!values.IsOpen())
        return true;
    KTMemoryFile file(1024);
    try {
        KTArchive ar(&file, KTArchive::store, KTArchive::kDefaultBufferSize);
        modelerState.Serialize(ar);
        // Closed inside the try, so an exception from closing is caught as well, and before the
        // file's length is taken.
        ar.Close();
    } catch (KTException* e) {
        e->Delete();
        // Nothing was written yet, so the block and length stored earlier remain as a matching
        // pair.
        return true;
    }
    const size_t length = size_t(file.GetLength());
    wxMemoryBuffer block(length);
    block.AppendData(file.GetData(), length);
    // Length and block belong together: Load discards a block whose size differs from this number.
    values.WriteNumber(kPrefsModelerStateLength, double(length));
    values.WriteBlock(kPrefsModelerState, block);
    values.Flush();
    return true;
}
