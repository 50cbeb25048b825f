#pragma once
// UserPreferencesDialog: the modal dialog (template 9641) in which the user edits a copy of the
// preferences record. Nothing outside the copy changes; after OK the caller takes the copy back with
// GetPreferences and reads accelerationChanged.

#include "app/CUserPreferences.h"

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include <memory>
#include <utility>
#include <vector>

class CFontDataList;
class CFontDisplayWindow;
class KTBoundControl;
class KTColorButton;
class KTCornerStylesComboBox;
class KTFloatKeyStrokeEdit;
class KTFontComboBox;
class KTIntegerKeyStrokeEdit;
class KTRadioButton;
class KTSpinButtonControl;
struct KTCornerStyleItem;
class wxKeyEvent;
class wxSpinEvent;

class UserPreferencesDialog : public wxDialog {
public:
    static constexpr int kTemplateId = 9641;
    static constexpr int kAccelerationId = 2063;
    static constexpr int kVectorTypeId = 1882;
    static constexpr int kAlternateTypeId = 112;
    static constexpr int kUnitsId = 1518;
    static constexpr int kWidthId = 1521;
    static constexpr int kWidthSpinId = 1527;
    static constexpr int kHeightId = 1523;
    static constexpr int kHeightSpinId = 1526;
    static constexpr int kFontId = 101;
    static constexpr int kBevelStyleId = 1383;
    static constexpr int kExtrusionId = 118;
    static constexpr int kExtrusionSpinId = 1889;
    static constexpr int kBevelDepthId = 107;
    static constexpr int kBevelDepthSpinId = 120;
    static constexpr int kFrameCountId = 1881;
    static constexpr int kFrameRateId = 103;
    static constexpr int kFrameRateSpinId = 115;
    static constexpr int kModelerNoticeId = 2062;
    static constexpr int kUndoOffId = 2233;
    static constexpr int kUndoUnlimitedId = 2117;
    static constexpr int kUndoLimitedId = 2234;
    static constexpr int kUndoLimitId = 104;
    static constexpr int kUndoLimitSpinId = 116;
    static constexpr int kBankLockId = 2064;
    static constexpr int kNudgeId = 1828;
    static constexpr int kNudgeSpinId = 1829;
    static constexpr int kLayoutId = 2284;
    static constexpr int kBackgroundId = 113;
    static constexpr int kOkId = 1112;
    static constexpr int kCancelId = 1340;
    static constexpr int kQuickTimeType = 10;
    static constexpr int kRestartNoticeString = 3084;
    static constexpr int kNotANumberString = 9642;
    static constexpr int kRangeString = 9643;

    explicit UserPreferencesDialog(wxWindow* parent);
    ~UserPreferencesDialog() override;

    bool IsLoaded() const { return m_loaded; }
    int DoModal() { return ShowModal(); }
    // The assignment of the record: the copy keeps its own modeler state.
    void SetPreferences(const CUserPreferences& prefs) { preferences = prefs; }
    CUserPreferences GetPreferences() const { return preferences; }

    // The list index of an export type and back, with or without the QuickTime entry; first is 9 for
    // the vector list and 4 for the alternate list.
    static int TypeToIndex(int type, int first, bool quickTime);
    static int IndexToType(int index, int first, bool quickTime);

    std::vector<KTCornerStyleItem> bevelStyles;
    CFontDisplayWindow* fontSample = nullptr;
    CUserPreferences preferences;
    CFontDataList* fontList = nullptr;
    // How the output size shows in the current units.
    int32_t extentDecimals = 0;
    double extentScale = 1.0;
    double extentMinimum = 10.0;
    double extentMaximum = 2000.0;
    bool initialised = false;
    bool restartNoticeShown = false;
    bool accelerationChanged = false;

private:
    bool OnInitDialog();
    void ShowExtent();
    void ShowUndoState();
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnCheck(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnRadio(wxCommandEvent& event);
    void OnFontDropDown(wxCommandEvent& event);
    void OnFontCloseUp(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    // A number edit's range and how many decimals its bounds show with.
    struct NumberRange {
        double minimum;
        double maximum;
        int decimals;
    };
    NumberRange RangeOf(int id) const;
    // The edit's text as a number within its range: false for empty text, text that is no number or
    // a number outside the range.
    bool ReadNumber(int id, double& value) const;
    // The edit's number held to its range; false for text that is no number.
    bool ReadClamped(int id, double& value) const;
    // Tells that the edit takes numbers of its range only and gives it the focus again, with all its
    // text selected when asked.
    void RefuseNumber(int id, bool selectAll);
    // Whether every enabled number edit holds a number of its range; else the first that does not is
    // refused.
    bool CheckNumbers();
    KTFloatKeyStrokeEdit* FloatEdit(int id) const;
    KTSpinButtonControl* Spin(int id) const;
    void WidthOrHeightLeft(int editId, int spinId, bool width);

    std::vector<std::unique_ptr<KTBoundControl>> m_controls;
    KTFloatKeyStrokeEdit* m_width = nullptr;
    KTFloatKeyStrokeEdit* m_height = nullptr;
    KTFloatKeyStrokeEdit* m_extrusion = nullptr;
    KTFloatKeyStrokeEdit* m_bevelDepth = nullptr;
    KTFloatKeyStrokeEdit* m_nudge = nullptr;
    KTIntegerKeyStrokeEdit* m_frameRate = nullptr;
    KTIntegerKeyStrokeEdit* m_undoLimit = nullptr;
    KTSpinButtonControl* m_spins[7] = {};
    KTRadioButton* m_undoGroup[4] = {};
    KTFontComboBox* m_font = nullptr;
    KTCornerStylesComboBox* m_corners = nullptr;
    KTColorButton* m_colour = nullptr;
    bool m_quickTime = false;
    int32_t m_initialAcceleration = 0;
    bool m_loaded = false;
};
