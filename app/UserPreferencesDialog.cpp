/*
 * Fills a modal preferences dialog from a working copy of the settings, keeps number edits and
 * spin buttons in step while the user works, and writes the remaining values back when OK passes
 * its checks. The command handler at the end drives it: construct, test that the resource loaded,
 * hand in the settings, then run, because the controls are filled from the copy during
 * initialisation. Output size, units and undo mode enter the copy as they change, while the other
 * settings are read from the controls on OK. Edit, spin, choice and radio handlers test a shared
 * flag, so events raised during filling do nothing. Typed text goes through one parser and one
 * range lookup, strictly on OK and with clamping where an edit is tidied on losing focus.
 */
#include "app/UserPreferencesDialog.h"

#include "app/AppResources.h"
#include "app/CKalvo3DApp.h"
#include "app/CommandIds.h"
#include "geometry/CFontData.h"
#include "pages/KTColorControls.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTControls.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "pages/KTPreviewControls.h"
#include "pages/KTSpinButtonControl.h"
#include "platform/MessageBox.h"
#include "platform/ResourceModule.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr uint32_t kIdsAppTitle = 0xE000;
constexpr uint32_t kRestartQuestion = 3085;
constexpr int kFirstBevelBitmap = 258;
constexpr const char* kBevelNames[6] = {"Square",      "Beveled",   "Outer Round",
                                        "Inner Round", "Step Down", "Step Up"};

// The output size by units: decimals, spin scale, minimum, maximum.
struct ExtentUnits {
    int decimals;
    double scale;
    double minimum;
    double maximum;
};
// Indexed by the extent's units in the order of the units list: inches, centimetres, pixels. The
// order must match the branches of OnChoice, which convert by the same index.
constexpr ExtentUnits kExtentUnits[3] = {{2, 10.0, 0.05, 20.0}, {1, 10.0, 0.1, 50.0}, {0, 1.0, 10.0, 2000.0}};

// The number edits, in the order OK reads them.
constexpr int kNumberIds[] = {UserPreferencesDialog::kFrameRateId,  UserPreferencesDialog::kWidthId,
                              UserPreferencesDialog::kHeightId,     UserPreferencesDialog::kExtrusionId,
                              UserPreferencesDialog::kBevelDepthId, UserPreferencesDialog::kNudgeId,
                              UserPreferencesDialog::kUndoLimitId};

// These two edits take whole numbers. ReadNumber refuses a fraction in them, while ReadClamped
// rounds it.
bool IsIntegerEdit(int id) {
    return id == UserPreferencesDialog::kFrameRateId || id == UserPreferencesDialog::kUndoLimitId;
}

// The whole text as a finite decimal number (an optional sign, digits, point and exponent).
bool ParseNumber(std::string text, double& value) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return false;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    const bool negative = text[0] == '-';
    // The sign is stepped over by hand because from_chars does not accept a leading plus. The
    // minus is applied to the result at the end.
    const char* begin = text.c_str() + (text[0] == '-' || text[0] == '+' ? 1 : 0);
    const char* end = text.c_str() + text.size();
    // Demanding a digit or point here keeps out "inf" and "nan", which from_chars would otherwise
    // read, and a second sign as in "+-5".
    if (begin == end || !(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '.'))
        return false;
    double parsed = 0.0;
    const auto result = std::from_chars(begin, end, parsed, std::chars_format::general);
    // Three ways to fail: no number or one out of double's range ("." or "1e999"), characters left
    // after it, or a value that is not finite.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed))
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

KTString Text(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

int Box(const KTString& text, unsigned style) {
    return platform::ShowMessageBox(text.GetString(), Text(kIdsAppTitle).GetString(), style);
}

// Gives null both when no window has the id and when the window is of another class, so a null
// test at the call covers a template that lacks the control.
template <typename T> T* Item(const wxWindow* dialog, int id) {
    return dynamic_cast<T*>(dialog->FindWindow(id));
}

// Halves go away from zero: 0.5 gives 1. That puts a width of 0.05 inches, 0.5 spin steps, at
// position 1, the lowest the spin takes.
int Round(double value) {
    return int(std::lround(value));
}

} // namespace

// Loads the window and binds the handlers but fills nothing, as the preferences are not set yet.
// If the resource does not load, no handler is bound and IsLoaded stays false, so the caller must
// test it before DoModal.
UserPreferencesDialog::UserPreferencesDialog(wxWindow* parent) {
    // The corner styles: bitmaps 258 to 263 with their names.
    bevelStyles.resize(6);
    for (int i = 0; i < 6; ++i) {
        bevelStyles[size_t(i)].picture = KTLoadSysColorBitmap(std::to_string(kFirstBevelBitmap + i).c_str());
        bevelStyles[size_t(i)].name = kBevelNames[i];
    }
    // The list belongs to the application and is only borrowed. It stays null without an
    // application, and the font box is then left unfilled.
    if (CKalvo3DApp* app = GetKalvoApp())
        fontList = app->GetFontList();
    // Comes before the load because wx consults its registered resource handlers while it builds
    // the windows from the resource.
    RegisterOwnerDrawnHandlers();
    m_loaded = LoadXrcResource(kTemplateId) &&
               wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
    if (!m_loaded)
        return;
    // ShowModal raises this event, which is why SetPreferences has to come before DoModal.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) { OnInitDialog(); });
    Bind(KT_EVT_NOTIFY, &UserPreferencesDialog::OnNotify, this);
    Bind(wxEVT_SPIN, &UserPreferencesDialog::OnSpin, this);
    Bind(wxEVT_CHECKBOX, &UserPreferencesDialog::OnCheck, this, kAccelerationId);
    Bind(wxEVT_CHOICE, &UserPreferencesDialog::OnChoice, this, kUnitsId);
    Bind(wxEVT_COMBOBOX, &UserPreferencesDialog::OnChoice, this, kBevelStyleId);
    for (int id : {kUndoOffId, kUndoUnlimitedId, kUndoLimitedId})
        Bind(wxEVT_RADIOBUTTON, &UserPreferencesDialog::OnRadio, this, id);
    Bind(wxEVT_COMBOBOX_DROPDOWN, &UserPreferencesDialog::OnFontDropDown, this, kFontId);
    Bind(wxEVT_COMBOBOX_CLOSEUP, &UserPreferencesDialog::OnFontCloseUp, this, kFontId);
    Bind(wxEVT_BUTTON, &UserPreferencesDialog::OnOK, this, kOkId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CANCEL); }, kCancelId);
    // The buttons have ids of their own instead of wxID_OK and wxID_CANCEL, so wx has to be told
    // which one Escape stands for and which one accepts.
    SetEscapeId(kCancelId);
    SetAffirmativeId(kOkId);
}

// The dialog's initialisation runs once the working copy is set, before the dialog shows.
bool UserPreferencesDialog::OnInitDialog() {
    // A second initialisation event finds the wrappers in place and returns, so the windows are
    // not wrapped twice and the user's entries are not overwritten.
    if (!m_controls.empty())
        return true;
    // Held false until the end of this method, so change notifications caused by setting values
    // here cannot write back into the copy or open a message.
    initialised = false;
    auto add = [this](auto* control) {
        m_controls.emplace_back(control);
        return control;
    };
    CKalvo3DApp* app = GetKalvoApp();
    // Asked once and kept, because the lists filled below and the index conversion in OnOK must
    // agree on whether the QuickTime entry is there.
    m_quickTime = app != nullptr && app->EnsureQuickTime() != nullptr;
    add(new KTComboBox(this, kVectorTypeId, 0, 0));
    add(new KTComboBox(this, kAlternateTypeId, 0, 0));
    // Each list covers nine consecutive export types, 9 to 17 for the vector list and 4 to 12 for
    // the alternate one. Both ranges contain type 10, QuickTime, which is left out when it is not
    // available.
    const struct {
        int id;
        int first;
        int32_t type;
    } lists[2] = {{kVectorTypeId, 9, preferences.vectorExportType},
                  {kAlternateTypeId, 4, preferences.alternateExportType}};
    for (const auto& list : lists) {
        auto* choice = Item<wxChoice>(this, list.id);
        if (choice == nullptr)
            continue;
        choice->Clear();
        for (int t = list.first; t <= list.first + 8; ++t)
            if (t != kQuickTimeType || m_quickTime)
                choice->Append(wxString::FromUTF8(Text(uint32_t(kPrefsExportTypeNameFirst + t)).GetString()));
        // With QuickTime missing, a stored type 10 selects the entry before it: in the alternate
        // list 10 - 4 - 1 = 5, which is type 9. OK then stores 9 unless the user picks another
        // entry.
        choice->SetSelection(TypeToIndex(list.type, list.first, m_quickTime));
    }
    add(new KTComboBox(this, kLayoutId, 0, 0));
    if (auto* layout = Item<wxChoice>(this, kLayoutId))
        layout->SetSelection(preferences.viewportLayout);
    m_colour = add(new KTColorButton(this, kBackgroundId, g_CustomColors, 1));
    m_colour->SetColor(preferences.backgroundColor);
    if (wxWindow* window = m_colour->GetWindow())
        window->Refresh();
    add(new KTComboBox(this, kUnitsId, 0, 0));
    if (auto* units = Item<wxChoice>(this, kUnitsId))
        units->SetSelection(preferences.outputExtent.GetUnits());
    m_width = add(new KTFloatKeyStrokeEdit(this, kWidthId, 0));
    m_spins[0] = add(new KTSpinButtonControl(this, kWidthSpinId));
    m_height = add(new KTFloatKeyStrokeEdit(this, kHeightId, 0));
    m_spins[1] = add(new KTSpinButtonControl(this, kHeightSpinId));
    // The upper limit is provisional, since ShowExtent sets it again for the current units.
    for (int i = 0; i < 2; ++i) {
        m_spins[i]->SetBase(10);
        m_spins[i]->SetRange(1, 2000);
    }
    // 9. before the size shows, so that the units convert at the screen's resolution.
    {
        wxClientDC dc(this);
        const wxSize ppi = dc.IsOk() ? dc.GetPPI() : wxSize(96, 96);
        preferences.outputExtent.SetDPI(ppi.x, ppi.y);
    }
    ShowExtent();
    m_font = add(new KTFontComboBox(this, kFontId, nullptr));
    if (KTOwnerDrawnCombo* combo = m_font->GetCombo(); combo != nullptr && fontList != nullptr) {
        // Takes the first font whose name equals the stored one exactly, case included. If none
        // matches, the first entry is selected, so OK will store that font's name.
        int selected = -1;
        for (KTPosition pos = fontList->GetHeadPosition(); pos != nullptr;) {
            CFontData* font = fontList->GetFont(pos);
            // The font is fetched before this call because GetNext moves the position on.
            fontList->GetNext(pos);
            // The font pointer travels as the entry's client data, and OnOK reads the chosen name
            // through it. The fonts must therefore outlive the dialog's use of the list.
            const int index = combo->Append(wxString::FromUTF8(font->GetName().GetString()), font);
            if (selected < 0 &&
                std::strcmp(font->GetName().GetString(), preferences.textFontName.GetString()) == 0)
                selected = index;
        }
        if (combo->GetCount() > 0)
            combo->SetSelection(selected >= 0 ? selected : 0);
    }
    m_corners = add(new KTCornerStylesComboBox(this, kBevelStyleId));
    if (KTOwnerDrawnCombo* combo = m_corners->GetCombo()) {
        for (int i = 0; i < 5; ++i)
            combo->Append(bevelStyles[size_t(i)].name, &bevelStyles[size_t(i)]);
        // Rows are as tall as the first corner picture plus 6 pixels, or 22 in all when that
        // picture did not load.
        const int height = bevelStyles[0].picture.IsOk() ? bevelStyles[0].picture.GetHeight() : 16;
        combo->SetItemMeasurer([height](size_t) { return height + 6; });
        combo->SetSelection(std::clamp(preferences.bevelStyle, 0, 4));
    }
    if (auto* check = Item<wxCheckBox>(this, kFrameCountId))
        check->SetValue(preferences.lengthIsFrameCount != 0);
    m_frameRate = add(new KTIntegerKeyStrokeEdit(this, kFrameRateId, 0));
    m_spins[2] = add(new KTSpinButtonControl(this, kFrameRateSpinId));
    if (auto* text = Item<wxTextCtrl>(this, kFrameRateId))
        text->SetMaxLength(2);
    // Two characters and a top of 99 belong together, and RangeOf gives the same limits for the
    // check on OK. Change all three at once.
    m_spins[2]->SetRange(1, 99);
    m_frameRate->SetValue(preferences.frameRate);
    m_spins[2]->SetPos(preferences.frameRate);
    m_extrusion = add(new KTFloatKeyStrokeEdit(this, kExtrusionId, 0));
    m_spins[3] = add(new KTSpinButtonControl(this, kExtrusionSpinId));
    m_bevelDepth = add(new KTFloatKeyStrokeEdit(this, kBevelDepthId, 0));
    m_spins[4] = add(new KTSpinButtonControl(this, kBevelDepthSpinId));
    m_extrusion->SetValue(preferences.extrusionDepth, 3);
    m_bevelDepth->SetValue(preferences.bevelDepth, 3);
    // No depth of 0: the spin stops at the smallest depth the edit takes.
    m_spins[3]->SetRange(1, 10000);
    m_spins[4]->SetRange(0, 10000);
    m_spins[3]->SetPos(Round(preferences.extrusionDepth * 100.0));
    m_spins[4]->SetPos(Round(preferences.bevelDepth * 100.0));
    // Remembered so that OnOK can tell a real change from a box switched on and off again.
    m_initialAcceleration = preferences.hardwareAcceleration;
    if (auto* check = Item<wxCheckBox>(this, kAccelerationId))
        check->SetValue(preferences.hardwareAcceleration != 0);
    if (auto* check = Item<wxCheckBox>(this, kModelerNoticeId))
        check->SetValue(preferences.showModelerNotice != 0);
    if (auto* check = Item<wxCheckBox>(this, kBankLockId))
        check->SetValue(preferences.cameraBankLock != 0);
    for (int id : {kAccelerationId, kModelerNoticeId, kBankLockId, kFrameCountId})
        add(new KTCheckBox(this, id, 0));
    // The order is that of the indexes ShowUndoState passes to SelectInGroup: 0 for off, 1 for
    // unlimited, 2 for limited.
    const int undoIds[3] = {kUndoOffId, kUndoUnlimitedId, kUndoLimitedId};
    for (int i = 0; i < 3; ++i)
        m_undoGroup[i] = add(new KTRadioButton(this, undoIds[i], 0, m_undoGroup));
    m_undoLimit = add(new KTIntegerKeyStrokeEdit(this, kUndoLimitId, 0));
    m_spins[5] = add(new KTSpinButtonControl(this, kUndoLimitSpinId));
    if (auto* text = Item<wxTextCtrl>(this, kUndoLimitId))
        text->SetMaxLength(3);
    m_spins[5]->SetRange(1, 999);
    // Needs the radio group, the limit edit and its spin, so it comes after all of them exist.
    ShowUndoState();
    m_nudge = add(new KTFloatKeyStrokeEdit(this, kNudgeId, 0));
    m_spins[6] = add(new KTSpinButtonControl(this, kNudgeSpinId));
    m_nudge->SetValue(preferences.nudgeStep, 2);
    m_spins[6]->SetRange(1, 1000);
    m_spins[6]->SetPos(Round(preferences.nudgeStep * 100.0));
    // From here on the handlers react. Anything that sets a control without meaning a user's
    // change belongs above this line.
    initialised = true;
    restartNoticeShown = false;
    accelerationChanged = false;
    return true;
}

UserPreferencesDialog::~UserPreferencesDialog() {
    // The sample is still there if the dialog goes while the font list is open, since normally
    // OnFontCloseUp has destroyed it and cleared the pointer.
    if (fontSample != nullptr) {
        fontSample->Destroy();
        fontSample = nullptr;
    }
    // The bindings go before the windows.
    m_controls.clear();
    initialised = false;
}

// Without QuickTime the types from 10 up move down by one. In the vector list type 11 gives 11 - 9
// - 1 = 1, the second entry after type 9.
int UserPreferencesDialog::TypeToIndex(int type, int first, bool quickTime) {
    int index = type - first;
    if (!quickTime && type >= kQuickTimeType)
        --index;
    return index;
}

// The inverse for entries that are in the list. Without QuickTime, index 1 of the vector list
// gives 10, which is raised to 11, while index 0 stays 9.
int UserPreferencesDialog::IndexToType(int index, int first, bool quickTime) {
    int type = index + first;
    if (!quickTime && type > 9)
        ++type;
    return type;
}

// Only for the two size edits: an id other than kWidthId gives the height edit.
KTFloatKeyStrokeEdit* UserPreferencesDialog::FloatEdit(int id) const {
    return id == kWidthId ? m_width : m_height;
}

// Brings the limits, decimals and spin steps into line with the copy's units, then shows both
// sizes. It must follow each change of units, because RangeOf, OnNotify and OnSpin work with the
// limits stored here. A width of 8.5 inches shows with two decimals, its spin running to 200 and
// standing at 85.
void UserPreferencesDialog::ShowExtent() {
    const int units = std::clamp(preferences.outputExtent.GetUnits(), 0, 2);
    const ExtentUnits& row = kExtentUnits[units];
    extentDecimals = row.decimals;
    extentScale = row.scale;
    extentMinimum = row.minimum;
    extentMaximum = row.maximum;
    const double values[2] = {preferences.outputExtent.GetWidth(), preferences.outputExtent.GetHeight()};
    KTFloatKeyStrokeEdit* edits[2] = {m_width, m_height};
    for (int i = 0; i < 2; ++i) {
        edits[i]->SetValue(float(values[i]), unsigned(extentDecimals));
        m_spins[i]->SetRange(1, Round(extentMaximum * extentScale));
        m_spins[i]->SetPos(Round(values[i] * extentScale));
    }
}

// Derives the three-way choice from one number: 0 is no undo, -1 is unlimited, and other values
// are the limit itself. The edit is emptied and disabled for the first two, and CheckNumbers skips
// disabled edits, so the empty text does not block OK.
void UserPreferencesDialog::ShowUndoState() {
    const int32_t limit = preferences.undoLimit;
    wxWindow* edit = m_undoLimit->GetWindow();
    wxWindow* spin = m_spins[5]->GetWindow();
    if (limit == 0 || limit == -1) {
        m_undoGroup[0]->SelectInGroup(limit == 0 ? 0 : 1);
        m_undoLimit->Clear();
        if (edit != nullptr)
            edit->Enable(false);
        if (spin != nullptr)
            spin->Enable(false);
        return;
    }
    m_undoGroup[0]->SelectInGroup(2);
    if (edit != nullptr)
        edit->Enable(true);
    if (spin != nullptr)
        spin->Enable(true);
    m_undoLimit->SetValue(limit);
    m_spins[5]->SetPos(limit);
}

void UserPreferencesDialog::WidthOrHeightLeft(int editId, int spinId, bool width) {
    KTFloatKeyStrokeEdit* edit = FloatEdit(editId);
    KTSpinButtonControl* spin = spinId == kWidthSpinId ? m_spins[0] : m_spins[1];
    // A number is held to the range; text that is no number stays as typed and OK refuses it.
    double value = 0.0;
    if (!ReadClamped(editId, value))
        return;
    edit->SetValue(float(value), unsigned(extentDecimals));
    spin->SetPos(Round(value * extentScale));
    CExtentObject& extent = preferences.outputExtent;
    const double stored = width ? extent.GetWidth() : extent.GetHeight();
    // The copy holds floats, so 2.35 comes back as about 2.3499999. The tolerance stops such a
    // difference from counting as an edit and setting the size again when the user merely passes
    // through the field.
    if (std::fabs(value - stored) > 0.00001)
        extent.SetSize(width ? CSVector2D(float(value), extent.GetHeight())
                             : CSVector2D(extent.GetWidth(), float(value)));
}

// While the user types, only the spin follows, so the text is not rewritten under the caret. When
// the focus leaves, most cases also replace the text with its clamped value.
void UserPreferencesDialog::OnNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    if (code == KTN_RETURN && initialised) {
        // Enter in an edit is the default button's click.
        wxCommandEvent ok(wxEVT_BUTTON, kOkId);
        OnOK(ok);
        return;
    }
    const bool left = code == KT_EN_KILLFOCUS;
    if (!left && code != KT_EN_CHANGE) {
        event.Skip();
        return;
    }
    // Covers the notifications that OnInitDialog sets off by filling the edits.
    if (!initialised)
        return;
    switch (event.GetId()) {
    case kWidthId:
    case kHeightId: {
        const bool width = event.GetId() == kWidthId;
        if (left) {
            WidthOrHeightLeft(event.GetId(), width ? kWidthSpinId : kHeightSpinId, width);
        } else {
            // The number is clamped for the spin alone: typing "5" on the way to "500" pixels puts
            // the spin at 10 and leaves the text as it is.
            const double value =
                std::clamp(double(FloatEdit(event.GetId())->GetValue()), extentMinimum, extentMaximum);
            m_spins[width ? 0 : 1]->SetPos(Round(value * extentScale));
        }
        break;
    }
    case kFrameRateId: {
        double typed = 0.0;
        if (left && ReadClamped(kFrameRateId, typed))
            m_frameRate->SetValue(int(typed));
        m_spins[2]->SetPos(std::clamp(m_frameRate->GetValue(), 1, 99));
        break;
    }
    case kExtrusionId:
    case kBevelDepthId: {
        const bool extrusion = event.GetId() == kExtrusionId;
        KTFloatKeyStrokeEdit* edit = extrusion ? m_extrusion : m_bevelDepth;
        // Read before the text is rewritten, yet both end at the same limit: 150 typed as a depth
        // becomes 100 in the edit, and its 15000 hundredths are clamped to 10000 on the spin.
        const float value = edit->GetValue();
        double typed = 0.0;
        if (left && ReadClamped(event.GetId(), typed))
            edit->SetValue(float(typed), extrusion ? 2 : 3);
        m_spins[extrusion ? 3 : 4]->SetPos(std::clamp(Round(value * 100.0), extrusion ? 1 : 0, 10000));
        break;
    }
    case kUndoLimitId:
        m_spins[5]->SetPos(std::clamp(m_undoLimit->GetValue(), 1, 999));
        break;
    case kNudgeId:
        if (double typed = 0.0; left && ReadClamped(kNudgeId, typed)) {
            // Rounds to whole hundredths, so edit and spin show the same step: 0.256 becomes 26,
            // which is 0.26. OnOK rounds in the same way.
            const int hundredths = std::clamp(Round(typed * 100.0), 1, 1000);
            m_nudge->SetValue(float(hundredths / 100.0), 2);
            m_spins[6]->SetPos(hundredths);
        }
        break;
    default:
        event.Skip();
        break;
    }
}

// The way back from spin to edit: the position is divided by the scale that was used to set it.
// Only the size is stored in the copy at once, while the other numbers stay in their edits until
// OK reads them.
void UserPreferencesDialog::OnSpin(wxSpinEvent& event) {
    if (!initialised)
        return;
    const int position = event.GetPosition();
    auto focus = [this](int id) {
        if (auto* text = Item<wxTextCtrl>(this, id)) {
            text->SetFocus();
            text->SelectAll();
        }
    };
    switch (event.GetId()) {
    case kWidthSpinId:
    case kHeightSpinId: {
        const bool width = event.GetId() == kWidthSpinId;
        // The spin starts at 1 in all units, which can lie below the minimum: in pixels, positions
        // 1 to 9 all give 10. In inches position 85 gives 8.5.
        const double value = std::clamp(position / extentScale, extentMinimum, extentMaximum);
        (width ? m_width : m_height)->SetValue(float(value), unsigned(extentDecimals));
        CExtentObject& extent = preferences.outputExtent;
        extent.SetSize(width ? CSVector2D(float(value), extent.GetHeight())
                             : CSVector2D(extent.GetWidth(), float(value)));
        focus(width ? kWidthId : kHeightId);
        break;
    }
    case kFrameRateSpinId:
        m_frameRate->SetValue(std::clamp(position, 1, 99));
        focus(kFrameRateId);
        break;
    case kExtrusionSpinId:
        m_extrusion->SetValue(float(std::clamp(position, 1, 10000) / 100.0), 3);
        break;
    case kBevelDepthSpinId:
        m_bevelDepth->SetValue(float(std::clamp(position, 0, 10000) / 100.0), 3);
        break;
    case kUndoLimitSpinId:
        m_undoLimit->SetValue(position);
        break;
    case kNudgeSpinId:
        m_nudge->SetValue(float(position / 100.0), 2);
        break;
    default:
        event.Skip();
        break;
    }
}

// Bound to the acceleration box alone. The notice appears at the first click and not again while
// this dialog is open, even if the box is switched back.
void UserPreferencesDialog::OnCheck(wxCommandEvent& event) {
    event.Skip();
    if (!initialised || restartNoticeShown)
        return;
    restartNoticeShown = true;
    Box(Text(kRestartNoticeString), platform::kMessageOk | platform::kMessageIconInformation);
}

void UserPreferencesDialog::OnChoice(wxCommandEvent& event) {
    if (!initialised)
        return;
    if (event.GetId() == kBevelStyleId) {
        const int index = event.GetSelection();
        if ((index < 0 || index > 5) && m_corners->GetCombo() != nullptr)
            m_corners->GetCombo()->SetSelection(0);
        // The corner style needs no more here, since OnOK reads it from the list.
        return;
    }
    // The size is converted in the copy and not from the text, so ShowExtent then replaces
    // whatever stands in the edits. Typed text reaches the copy beforehand when its edit loses the
    // focus.
    CExtentObject& extent = preferences.outputExtent;
    const int index = event.GetSelection();
    if (index == 0)
        extent.ConvertToInches();
    else if (index == 1)
        extent.ConvertToCentimeters();
    else
        extent.ConvertToPixels();
    ShowExtent();
}

void UserPreferencesDialog::OnRadio(wxCommandEvent& event) {
    if (!initialised)
        return;
    const int id = event.GetId();
    // The mode itself overwrites the number, so an earlier limit is lost on choosing off or
    // unlimited. Going back to limited starts at 100.
    preferences.undoLimit = id == kUndoOffId ? 0 : id == kUndoUnlimitedId ? -1 : 100;
    ShowUndoState();
}

// Opens a sample window beside the dropped list and hands it to the font box. It lives only while
// the list is open: OnFontCloseUp destroys it, and the next drop makes a new one.
void UserPreferencesDialog::OnFontDropDown(wxCommandEvent& event) {
    event.Skip();
    KTOwnerDrawnCombo* combo = m_font != nullptr ? m_font->GetCombo() : nullptr;
    if (combo == nullptr)
        return;
    if (fontSample == nullptr) {
        // Below the dropped list, as wide as the box and 56 pixels high.
        const wxRect box = combo->GetScreenRect();
        int bottom = box.GetBottom();
        // The list may not be showing yet, in which case the sample starts directly below the box.
        if (wxWindow* popup = combo->GetPopupWindow(); popup != nullptr && popup->IsShown())
            bottom = popup->GetScreenRect().GetBottom();
        fontSample = new CFontDisplayWindow;
        fontSample->CreatePopup(this, wxRect(box.x, bottom + 1, box.width, 56));
    }
    if (combo->GetSelection() >= 0)
        fontSample->SetFontFace(combo->GetString(unsigned(combo->GetSelection())));
    fontSample->Show();
    fontSample->Raise();
    m_font->SetDisplayWindow(fontSample);
    // The list drops after this notification: the sample moves below it once it is shown.
    CallAfter([this] {
        KTOwnerDrawnCombo* box = m_font != nullptr ? m_font->GetCombo() : nullptr;
        wxWindow* popup = box != nullptr ? box->GetPopupWindow() : nullptr;
        if (fontSample != nullptr && popup != nullptr && popup->IsShown()) {
            const wxRect list = popup->GetScreenRect();
            fontSample->Move(list.x, list.GetBottom() + 1);
            fontSample->Raise();
        }
    });
}

void UserPreferencesDialog::OnFontCloseUp(wxCommandEvent& event) {
    event.Skip();
    // The font box lets go of the sample before it is destroyed, so it is not left holding a
    // pointer to a dead window.
    if (m_font != nullptr)
        m_font->SetDisplayWindow(nullptr);
    if (fontSample != nullptr) {
        fontSample->Hide();
        fontSample->Destroy();
        fontSample = nullptr;
    }
}

// Serves the strict check, the clamping and the error message, so the three cannot disagree. The
// size limits follow the current units, the others are fixed. The spin ranges in OnInitDialog are
// written separately and have to be changed along with these.
UserPreferencesDialog::NumberRange UserPreferencesDialog::RangeOf(int id) const {
    switch (id) {
    case kWidthId:
    case kHeightId:
        return {extentMinimum, extentMaximum, extentDecimals};
    case kFrameRateId:
        return {1.0, 99.0, 0};
    case kUndoLimitId:
        return {1.0, 999.0, 0};
    case kExtrusionId:
        // A depth of 0 makes flat objects: the smallest depth the edit shows.
        return {0.01, 100.0, 2};
    case kBevelDepthId:
        return {0.0, 100.0, 3};
    case kNudgeId:
        return {0.01, 10.0, 2};
    default:
        return {0.0, 0.0, 0};
    }
}

bool UserPreferencesDialog::ReadNumber(int id, double& value) const {
    auto* text = Item<wxTextCtrl>(this, id);
    double number = 0.0;
    if (text == nullptr || !ParseNumber(text->GetValue().utf8_string(), number))
        return false;
    // A frame rate of 24.5 is refused here, while ReadClamped would make it 25.
    if (IsIntegerEdit(id) && number != std::floor(number))
        return false;
    const NumberRange range = RangeOf(id);
    // The tolerance grows with the upper limit, so a rounding difference at a bound does not
    // refuse a number: at 2000 it is 0.000002.
    const double slack = 1e-9 * std::max(1.0, range.maximum);
    if (number < range.minimum - slack || number > range.maximum + slack)
        return false;
    value = number;
    return true;
}

bool UserPreferencesDialog::ReadClamped(int id, double& value) const {
    auto* text = Item<wxTextCtrl>(this, id);
    double number = 0.0;
    if (text == nullptr || !ParseNumber(text->GetValue().utf8_string(), number))
        return false;
    const NumberRange range = RangeOf(id);
    // Clamping comes before rounding. As the whole-number edits have whole bounds, the rounded
    // value cannot leave the range.
    value = std::clamp(number, range.minimum, range.maximum);
    if (IsIntegerEdit(id))
        value = std::round(value);
    return true;
}

void UserPreferencesDialog::RefuseNumber(int id, bool selectAll) {
    const NumberRange range = RangeOf(id);
    char minimum[64], maximum[64];
    // The bounds are written with the edit's own decimals, so inches read 0.05 and 20.00. Both go
    // in as text, so the range string must have two string placeholders, minimum first.
    std::snprintf(minimum, sizeof minimum, "%.*f", range.decimals, range.minimum);
    std::snprintf(maximum, sizeof maximum, "%.*f", range.decimals, range.maximum);
    KTString bounds;
    bounds.Format(Text(kRangeString).GetString(), minimum, maximum);
    KTString text = Text(kNotANumberString);
    text += "\n";
    text += bounds;
    Box(text, platform::kMessageOk | platform::kMessageIconError);
    if (auto* edit = Item<wxTextCtrl>(this, id)) {
        edit->SetFocus();
        if (selectAll)
            edit->SelectAll();
    }
}

bool UserPreferencesDialog::CheckNumbers() {
    for (int id : kNumberIds) {
        auto* text = Item<wxTextCtrl>(this, id);
        double value = 0.0;
        // A disabled edit is passed over as well as a missing one. That is the undo limit's case
        // when undo is off or unlimited, as its text is then empty.
        if (text == nullptr || !text->IsEnabled() || ReadNumber(id, value))
            continue;
        RefuseNumber(id, true);
        return false;
    }
    return true;
}

// Also called directly by OnNotify for Enter, so the event argument goes unused. The checks come
// first and nothing is written until they all pass, after which the controls are read and the
// dialog ends with wxID_OK.
void UserPreferencesDialog::OnOK(wxCommandEvent&) {
    // A text that is no number keeps the dialog open and the copy as it was.
    if (!CheckNumbers())
        return;
    auto* vector = Item<wxChoice>(this, kVectorTypeId);
    auto* alternate = Item<wxChoice>(this, kAlternateTypeId);
    // A list without a selection gives a negative index, and the stored type is then kept.
    if (vector != nullptr && vector->GetSelection() >= 0)
        preferences.vectorExportType = IndexToType(vector->GetSelection(), 9, m_quickTime);
    if (alternate != nullptr && alternate->GetSelection() >= 0)
        preferences.alternateExportType = IndexToType(alternate->GetSelection(), 4, m_quickTime);
    auto checked = [this](int id) {
        auto* check = Item<wxCheckBox>(this, id);
        return check != nullptr && check->GetValue() ? 1 : 0;
    };
    preferences.hardwareAcceleration = checked(kAccelerationId);
    // Both sides are brought to 0 or 1 before they are compared, so a stored value such as 2 does
    // not count as a change.
    accelerationChanged = preferences.hardwareAcceleration != (m_initialAcceleration != 0 ? 1 : 0);
    preferences.showModelerNotice = checked(kModelerNoticeId);
    preferences.lengthIsFrameCount = checked(kFrameCountId);
    preferences.cameraBankLock = checked(kBankLockId);
    // Every number read is one of its edit's range (CheckNumbers).
    auto number = [this](int id) {
        double value = 0.0;
        ReadNumber(id, value);
        return value;
    };
    preferences.frameRate = int(number(kFrameRateId));
    // The units are set before the size because the numbers in the edits are already in those
    // units and must not be converted again.
    if (auto* units = Item<wxChoice>(this, kUnitsId); units != nullptr && units->GetSelection() >= 0)
        preferences.outputExtent.SetUnits(std::min(units->GetSelection(), 2));
    preferences.outputExtent.SetSize(CSVector2D(float(number(kWidthId)), float(number(kHeightId))));
    if (KTOwnerDrawnCombo* combo = m_font->GetCombo(); combo != nullptr && combo->GetSelection() >= 0) {
        const auto* font =
            static_cast<const CFontData*>(combo->GetClientData(unsigned(combo->GetSelection())));
        if (font != nullptr)
            preferences.textFontName = font->GetName();
    }
    preferences.extrusionDepth = float(number(kExtrusionId));
    if (KTOwnerDrawnCombo* combo = m_corners->GetCombo())
        preferences.bevelStyle = std::clamp(combo->GetSelection(), 0, 4);
    preferences.bevelDepth = float(number(kBevelDepthId));
    preferences.nudgeStep = float(std::clamp(Round(number(kNudgeId) * 100.0), 1, 1000) / 100.0);
    if (auto* layout = Item<wxChoice>(this, kLayoutId); layout != nullptr && layout->GetSelection() >= 0)
        preferences.viewportLayout = layout->GetSelection();
    preferences.backgroundColor = m_colour->GetColor();
    // Off and unlimited were stored by OnRadio. Reading the edit for them would replace 0 or -1
    // with the result of parsing an empty text.
    if (preferences.undoLimit != 0 && preferences.undoLimit != -1)
        preferences.undoLimit = int(number(kUndoLimitId));
    EndModal(wxID_OK);
}

// Runs the dialog on a copy of the application's preferences. Cancelling or a failed load leaves
// them unchanged, and OK takes them over and saves them before the restart question, so answering
// no loses nothing.
void CKalvo3DApp::OnPreferences(wxCommandEvent&) {
    UserPreferencesDialog dialog(nullptr);
    if (!dialog.IsLoaded())
        return;
    dialog.SetPreferences(m_prefs);
    if (dialog.DoModal() != wxID_OK)
        return;
    // The assignment keeps the application's modeler state.
    m_prefs = dialog.GetPreferences();
    m_prefs.Save();
    if (dialog.accelerationChanged &&
        Box(Text(kRestartQuestion), platform::kMessageYesNo | platform::kMessageIconQuestion) ==
            platform::kAnswerYes) {
        // The flag is set before the exit command is queued. Queuing lets this handler return and
        // the dialog object be destroyed before the exit runs, and wx takes ownership of the
        // event.
        m_bRelaunch = 1;
        QueueEvent(new wxCommandEvent(wxEVT_MENU, cmd::kAppExit));
    }
}
