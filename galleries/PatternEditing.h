#pragma once
// What the material and environment edit dialogs share: the pattern list (indices 0 to 23, texts
// 810 to 833), the slider positions of values, the transform and noise control pairs of a map's
// pattern, and loading an image into an image pattern through the import file prompt.

#include <wx/window.h>

#include <cstdint>

class CMapObject;
class KTString;
class CPattern;
class CImagePattern;
class CTransformModulator;
class KTImageDisplayButton;
class wxChoice;

inline constexpr int kPatternCount = 24;
inline constexpr int kImagePatternIndex = 23;
inline constexpr uint32_t kPatternNameFirst = 810;

// Empties the list and fills it with the 24 pattern names.
void FillPatternList(wxChoice* list);
// The index whose class name is exactly the pattern's runtime class name; 0 for none.
int PatternIndexOf(const CPattern* pattern);
// A new default pattern of the index; null for 0 and for an index out of range.
CPattern* CreatePatternOfIndex(int index);

// value × factor truncated toward zero and kept within lo .. hi; lo for a value that is not a number.
int SliderPosition(double value, double factor, int lo, int hi);
// 10 × log10 (scale x) truncated within -20 .. 20; -20 for a scale that is not positive or a number.
int ScaleSliderPosition(const CTransformModulator* modulator);
// 10^(position / 10).
double ScaleOfPosition(int position);

// The ids of a pair: the check, the slider and its label (0 for none).
struct ModulatorPairIds {
    int check;
    int slider;
    int label;
};
// The check enabled only while the map has a pattern; with a modulator of the kind the slider
// enabled at its position, the label showing its value and the check set; without, the slider at its
// lowest position, disabled, the label empty and the check cleared.
void RefreshTransformPair(wxWindow* dialog, const CMapObject* map, const ModulatorPairIds& ids);
void RefreshNoisePair(wxWindow* dialog, const CMapObject* map, const ModulatorPairIds& ids);
// The check command of a pair: a set check adds a default modulator of the kind when the pattern has
// none (a transform at the head, noise at the tail); a cleared one removes and deletes it. True when a
// modulator was added or removed.
bool ToggleModulator(CMapObject* map, bool transform, bool on);
// The scale (s, s, s) of the slider's position into the transform modulator, the octave count into the
// noise modulator, each only while its check is set and its modulator exists.
void ApplyModulatorPairs(wxWindow* dialog, CMapObject* map, const ModulatorPairIds& transform,
                         const ModulatorPairIds& noise);

// The import prompt for an image (extension 455, filter 152 with the sixth selected); the chosen
// folder becomes the remembered import folder. A readable image goes into the pattern and the
// display; an unreadable one shows warning 521 (the image library's code and reason, or 522). False
// when cancelled or unreadable.
bool LoadPatternImage(CImagePattern* pattern, wxWindow* dialog, KTImageDisplayButton* display);

// The control of that id below the dialog as T; null when missing or of another kind.
template <class T> T* DialogItem(wxWindow* dialog, int id) {
    return dialog != nullptr ? dynamic_cast<T*>(dialog->FindWindow(id)) : nullptr;
}
// The text of string id (empty when missing).
KTString DialogText(uint32_t id);
// A box with OK and the icon (platform::MessageBoxStyle) under the program's title.
void ShowDialogMessage(const KTString& text, unsigned icon);
void ShowDialogItem(wxWindow* dialog, int id, bool show);
void SetDialogItemText(wxWindow* dialog, int id, const wxString& text);
