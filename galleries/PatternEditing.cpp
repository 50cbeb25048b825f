/*
 * Connects the pattern choice list and the modulator controls of a dialog to the pattern held by a
 * map object. A list index selects a row of one table, which serves both to create a pattern and
 * to recognise an existing one. The refresh functions carry modulator values from the pattern to
 * the controls, and ApplyModulatorPairs carries them back. Applying changes only modulators that
 * already exist, so ToggleModulator has to add one before its slider can take effect. Image
 * patterns get their bitmap from a file prompt.
 */
#include "galleries/PatternEditing.h"

#include "app/CFileImport.h"
#include "app/CKalvo3DApp.h"
#include "foundation/KTString.h"
#include "materials/patterns/CImagePattern.h"
#include "materials/patterns/CMapObject.h"
#include "materials/patterns/CTransformModulator.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "pages/KTImageButtons.h"
#include "platform/MessageBox.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

// Gives every pattern class a plain function of the same signature, so that its address can stand
// in the table.
template <class T> CPattern* Make() {
    return new T;
}

// One row of the table. The row number is also the list index and the offset of the name string,
// so the rows, the strings and kPatternCount must change together. Row 0 stands for no pattern and
// holds nulls, which the lookups must not touch.
struct PatternKind {
    const char* className;
    CPattern* (*create)();
};

// The list's order: 19 is the wave and 20 the triangular-wave spiral.
const PatternKind kPatterns[kPatternCount] = {
    {nullptr, nullptr},
    {"CAgatePattern", Make<CAgatePattern>},
    {"CBrickPattern", Make<CBrickPattern>},
    {"CBumpsPattern", Make<CBumpsPattern>},
    {"CCheckerPattern", Make<CCheckerPattern>},
    {"CConcentricSpherePattern", Make<CConcentricSpherePattern>},
    {"CDentPattern", Make<CDentPattern>},
    {"CFracturePattern", Make<CFracturePattern>},
    {"CGradientPattern", Make<CGradientPattern>},
    {"CGranitePattern", Make<CGranitePattern>},
    {"CHexagonPattern", Make<CHexagonPattern>},
    {"CMandelbrotPattern", Make<CMandelbrotPattern>},
    {"CMarblePattern", Make<CMarblePattern>},
    {"CQuiltPattern", Make<CQuiltPattern>},
    {"CRadialPattern", Make<CRadialPattern>},
    {"CRipplePattern", Make<CRipplePattern>},
    {"CSmoothRandomPattern", Make<CSmoothRandomPattern>},
    {"CSpiralPattern", Make<CSpiralPattern>},
    {"CSpottedPattern", Make<CSpottedPattern>},
    {"CWavePattern", Make<CWavePattern>},
    {"CTriangularWaveSpiralPattern", Make<CTriangularWaveSpiralPattern>},
    {"CWoodPattern", Make<CWoodPattern>},
    {"CWrinklePattern", Make<CWrinklePattern>},
    {"CImagePattern", Make<CImagePattern>},
};

constexpr uint32_t kImageExtensionId = 455;
constexpr uint32_t kImageFilterId = 152;
constexpr uint32_t kImageFilterIndex = 6;
constexpr uint32_t kUnreadableImageId = 521;
constexpr uint32_t kNoReasonId = 522;
constexpr uint32_t kAppTitleId = 0xE000;

// Treats a null map and a map without a pattern alike, so callers need a single null test.
CPattern* PatternOf(const CMapObject* map) {
    return map != nullptr ? map->GetPattern() : nullptr;
}

// The check box is usable whenever there is a pattern, since it is what adds the modulator. The
// slider and label depend on the modulator itself: without one the slider rests disabled at its
// minimum and the label is blank.
void SetPair(wxWindow* dialog, const ModulatorPairIds& ids, bool hasPattern, bool present, int position,
             const wxString& label) {
    if (auto* check = DialogItem<wxCheckBox>(dialog, ids.check)) {
        check->Enable(hasPattern);
        check->SetValue(present);
    }
    if (auto* slider = DialogItem<wxSlider>(dialog, ids.slider)) {
        slider->SetValue(present ? position : slider->GetMin());
        slider->Enable(present);
    }
    SetDialogItemText(dialog, ids.label, present ? label : wxString());
}

// The folder of a chosen path, up to its last separator.
KTString FolderOf(const std::string& path) {
    // The separator is kept: "C:\maps\wood.png" gives "C:\maps\" and "C:wood.png" gives "C:". A
    // bare file name gives an empty folder.
    size_t end = path.find_last_of("/\\");
    if (end == std::string::npos)
        end = path.find(':');
    return KTString(end == std::string::npos ? "" : path.substr(0, end + 1).c_str());
}

} // namespace

void FillPatternList(wxChoice* list) {
    if (list == nullptr)
        return;
    // Clearing first lets the list be filled again without doubling its entries.
    list->Clear();
    for (int i = 0; i < kPatternCount; ++i)
        list->Append(wxString::FromUTF8(DialogText(kPatternNameFirst + uint32_t(i)).GetString()));
}

int PatternIndexOf(const CPattern* pattern) {
    if (pattern == nullptr)
        return 0;
    // The class name must match exactly, so a class that is not in the table gives 0, just as null
    // does. The search starts at 1 because row 0 has no name to compare.
    const char* name = pattern->GetRuntimeClass()->m_className;
    for (int i = 1; i < kPatternCount; ++i)
        if (std::strcmp(kPatterns[i].className, name) == 0)
            return i;
    return 0;
}

CPattern* CreatePatternOfIndex(int index) {
    // Index 0 is refused along with those out of range, because its create pointer is null.
    if (index <= 0 || index >= kPatternCount)
        return nullptr;
    return kPatterns[index].create();
}

int SliderPosition(double value, double factor, int lo, int hi) {
    // Truncation goes towards zero, so 2.57 with a factor of 10 gives 25 and -2.57 gives -25.
    const double position = std::trunc(value * factor);
    // Clamping would let NaN through, and converting it to int is undefined. The clamp is likewise
    // done in double, before the conversion, so that huge or infinite values end at a limit.
    if (std::isnan(position))
        return lo;
    return int(std::clamp(position, double(lo), double(hi)));
}

int ScaleSliderPosition(const CTransformModulator* modulator) {
    if (modulator == nullptr)
        return -20;
    const double scale = modulator->GetTransform().GetScale().x;
    // Written as a negation so that NaN is caught together with zero and negative scales, which
    // have no usable logarithm.
    if (!(scale > 0.0))
        return -20;
    // Ten steps make one power of ten: a scale of 2 has the logarithm 0.301, which gives 3.01 and
    // so position 3.
    return SliderPosition(std::log10(scale), 10.0, -20, 20);
}

double ScaleOfPosition(int position) {
    // Positions -20 to 20 span scales from 0.01 to 100, and 0 means 1. Position 3 gives about
    // 1.995.
    return std::pow(10.0, position / 10.0);
}

void RefreshTransformPair(wxWindow* dialog, const CMapObject* map, const ModulatorPairIds& ids) {
    CPattern* pattern = PatternOf(map);
    CTransformModulator* modulator = pattern ? pattern->GetModulators().GetTransformModulator() : nullptr;
    // Only the x scale is shown. The label has the real value while the slider stops at its end: a
    // scale of 1000 reads "1000.0" with the slider at 20.
    const double scale = modulator ? modulator->GetTransform().GetScale().x : 0.0;
    SetPair(dialog, ids, pattern != nullptr, modulator != nullptr, ScaleSliderPosition(modulator),
            wxString::Format("%.1f", scale));
}

void RefreshNoisePair(wxWindow* dialog, const CMapObject* map, const ModulatorPairIds& ids) {
    CPattern* pattern = PatternOf(map);
    CNoiseModulator* modulator = pattern ? pattern->GetModulators().GetNoiseModulator() : nullptr;
    const int octaves = modulator ? modulator->octaves : 1;
    // The slider is limited to 1 to 5 but the label is not, so 8 octaves show as "8" with the
    // slider at 5.
    SetPair(dialog, ids, pattern != nullptr, modulator != nullptr, std::clamp(octaves, 1, 5),
            wxString::Format("%d", octaves));
}

// Returns true only when the modulator list changed; asking for the state it already has, or
// having no pattern, gives false.
bool ToggleModulator(CMapObject* map, bool transform, bool on) {
    CPattern* pattern = PatternOf(map);
    if (pattern == nullptr)
        return false;
    CModulatorList& list = pattern->GetModulators();
    CModulator* present = transform ? static_cast<CModulator*>(list.GetTransformModulator())
                                    : static_cast<CModulator*>(list.GetNoiseModulator());
    if (on && present == nullptr) {
        if (transform)
            list.AddTransformModulator(new CTransformModulator);
        else
            list.AddNoiseModulator(new CNoiseModulator);
        return true;
    }
    if (!on && present != nullptr)
        return list.DeleteModulator(present);
    return false;
}

// Writes the slider values into the modulators that are both present and checked; the others keep
// their values. The scale is set to the same number on all three axes.
void ApplyModulatorPairs(wxWindow* dialog, CMapObject* map, const ModulatorPairIds& transform,
                         const ModulatorPairIds& noise) {
    CPattern* pattern = PatternOf(map);
    if (pattern == nullptr)
        return;
    // A missing check box counts as unchecked, which leaves its modulator alone.
    auto checked = [dialog](int id) {
        auto* check = DialogItem<wxCheckBox>(dialog, id);
        return check != nullptr && check->GetValue();
    };
    // The fallback stands in for a missing slider: position 0, a scale of 1, for the transform,
    // and the present octaves for the noise.
    auto position = [dialog](int id, int fallback) {
        auto* slider = DialogItem<wxSlider>(dialog, id);
        return slider != nullptr ? slider->GetValue() : fallback;
    };
    CModulatorList& list = pattern->GetModulators();
    if (CTransformModulator* modulator = list.GetTransformModulator();
        modulator && checked(transform.check)) {
        const double s = ScaleOfPosition(position(transform.slider, 0));
        modulator->GetTransform().SetScale(CVector(s, s, s));
    }
    if (CNoiseModulator* modulator = list.GetNoiseModulator(); modulator && checked(noise.check))
        modulator->octaves = position(noise.slider, modulator->octaves);
}

// True only when the pattern has received a new image. A cancelled prompt or an unreadable file
// leaves its bitmap as it was, because the file is read into a local image first.
bool LoadPatternImage(CImagePattern* pattern, wxWindow* dialog, KTImageDisplayButton* display) {
    if (pattern == nullptr)
        return false;
    CFileImport prompt(true, DialogText(kImageExtensionId).GetString(), nullptr,
                       kOfnFileMustExist | kOfnHideReadOnly, DialogText(kImageFilterId).GetString(), dialog);
    prompt.SetFilterIndex(kImageFilterIndex);
    if (prompt.DoModal() != wxID_OK)
        return false;
    const std::string chosen = prompt.GetPathName().GetString();
    // Remembered before the file is read, so the folder is kept even when the image turns out
    // unreadable.
    g_ImportFolder = FolderOf(chosen);
    // The whole path, so that a name beginning with '|' or '@' is read as the file it names.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(chosen, error);
    // The error_code form reports failure without throwing; the path is then used as it was
    // chosen.
    const std::string path = error ? chosen : absolute.string();
    KTMemoryDIB image;
    int severity = 0;
    KTString reason, description;
    if (!image.ReadImageFile(path.c_str(), severity, reason, description) || !image.IsValid()) {
        KTString message;
        // The message always has a reason to show, since string 522 replaces an empty one.
        const KTString shown = reason.IsEmpty() ? DialogText(kNoReasonId) : reason;
        message.Format(DialogText(kUnreadableImageId).GetString(), severity, shown.GetString());
        ShowDialogMessage(message, platform::kMessageIconWarning);
        return false;
    }
    pattern->image.bitmap = image;
    // The display gets the address of the pattern's bitmap, not of the local image, which is gone
    // after the return.
    if (display != nullptr)
        display->SetImage(&pattern->image.bitmap);
    return true;
}

KTString DialogText(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

void ShowDialogMessage(const KTString& text, unsigned icon) {
    platform::ShowMessageBox(text.GetString(), DialogText(kAppTitleId).GetString(),
                             platform::kMessageOk | icon);
}

void ShowDialogItem(wxWindow* dialog, int id, bool show) {
    if (wxWindow* item = DialogItem<wxWindow>(dialog, id))
        item->Show(show);
}

void SetDialogItemText(wxWindow* dialog, int id, const wxString& text) {
    if (auto* label = DialogItem<wxStaticText>(dialog, id))
        label->SetLabel(text);
}
