// The export settings pages in a preview property bar of the test's: edits made with the mouse and keys
// reach the settings, the pages show what the settings hold, and the general page tells the view.

#include "tests/pages/ExportPagesTestSupport.h"

#include "app/AppResources.h"
#include "platform/MessageBox.h"
#include "scene/CNamedObjectList.h"
#include "tests/support/gui/Scripts.h"

#include <wx/radiobut.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>

using namespace exportpages;
using guitest::PumpUntilIdle;

namespace {

// Control ids, unique only within a page: kFormat and kWidth are both 1685. Look them up with
// Control on the page they belong to.
enum : int {
    kFormat = 1685,
    kScale = 307,
    kFlagBit8 = 2118,
    kKlvt = 1876,
    kQuality = 2141,
    kFillMode = 1665,
    kShading = 1674,
    kBandLabel = 1835,
    kEdgeMode = 1672,
    kWidth = 1685,
    kAmount = 2132,
    kFactor = 2133,
    kAngle = 1680,
    kBit20 = 1682,
    kBit22 = 1684,
};

class GeneralPageWithoutQuickTime : public ExportPagesHost {};

// Runs the same host with the test codecs, for what differs when QuickTime is offered.
class GeneralPageWithQuickTime : public ExportPagesHost {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which reads the flag when it sets the application's
        // codec list.
        withQuickTime = true;
        ExportPagesHost::SetUp();
    }
};

TEST_F(GeneralPageWithoutQuickTime, TheScaleSliderStoresPowersOfTenAndShowsTruncatedPositions) {
    auto* slider = Control<wxSlider>(General(), kScale);
    ASSERT_NE(slider, nullptr);
    // Position p stands for a scale of 10^(-p/10). For 0.5 that gives 3.01, which is truncated to
    // 3.
    settings->m_swfScale = 0.5;
    Refill();
    EXPECT_EQ(slider->GetValue(), 3);
    // End moves to the last position, 30, which stores 10^-3. Home below returns to 0 and stores
    // exactly 1.
    Keys(slider, {WXK_END});
    EXPECT_EQ(slider->GetValue(), 30);
    EXPECT_DOUBLE_EQ(settings->m_swfScale, 0.001);
    Keys(slider, {WXK_HOME});
    EXPECT_EQ(settings->m_swfScale, 1.0);
    // Two keys give at least two commands; a lower bound is used because a key may send more than
    // one.
    EXPECT_GE(recorder->Count(CVectorGeneralSettingsPage::kScaleChanged), 2);
    // The sender named in the command is the page and not the slider.
    for (const Command& c : recorder->Commands())
        EXPECT_EQ(c.object, General());
}

TEST_F(GeneralPageWithoutQuickTime, TheFormatListLeavesOutQuickTimeAndMapsTypesAroundIt) {
    auto* format = Control<wxChoice>(General(), kFormat);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetCount(), 8u);
    struct Case {
        int type;
        int index;
    };
    // Without the QuickTime entry, types 9 and 10 both show entry 0, and from 11 on the entry is
    // the type less 10: 11 shows 1 and 17 shows 7, the last of the eight.
    for (const Case c : {Case{9, 0}, Case{10, 0}, Case{11, 1}, Case{12, 2}, Case{13, 3}, Case{14, 4},
                         Case{15, 5}, Case{16, 6}, Case{17, 7}}) {
        settings->m_vectorExportType = c.type;
        Refill();
        EXPECT_EQ(format->GetSelection(), c.index) << c.type;
    }
    // Filling sent nothing; a choice made with the keys stores the type and tells the view once.
    EXPECT_EQ(recorder->Count(CVectorGeneralSettingsPage::kExportTypeChanged), 0);
    // Starts from entry 0, so that one Down lands on entry 1, which must store FLV.
    settings->m_vectorExportType = CExportData::kTypeAVI;
    Refill();
    Keys(format, {WXK_DOWN});
    EXPECT_EQ(format->GetSelection(), 1);
    EXPECT_EQ(settings->m_vectorExportType, CExportData::kTypeFLV);
    // Fatal on purpose: back() on an empty record below would be undefined.
    ASSERT_EQ(recorder->Count(CVectorGeneralSettingsPage::kExportTypeChanged), 1);
    EXPECT_EQ(recorder->Commands().back().object, General());
}

TEST_F(GeneralPageWithQuickTime, TheFormatListOffersQuickTimeAndTheQualityShowsItsNearestPosition) {
    auto* format = Control<wxChoice>(General(), kFormat);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetCount(), 9u);
    settings->m_vectorExportType = CExportData::kTypeQuickTime;
    auto* quality = Control<wxSlider>(General(), kQuality);
    ASSERT_NE(quality, nullptr);
    struct Case {
        int stored;
        int position;
    };
    // The stored value shows as the closest of the positions, whose values are 0, 256, 512, 768,
    // 1023 and 1024. So 600 goes to position 2, being 88 away from 512 and 168 away from 768. The
    // last two values differ by one but keep positions of their own.
    for (const Case c : {Case{0, 0}, Case{256, 1}, Case{512, 2}, Case{600, 2}, Case{768, 3}, Case{1023, 4},
                         Case{1024, 5}}) {
        settings->m_vectorCodecs.qtSpatialQuality = c.stored;
        Refill();
        EXPECT_EQ(format->GetSelection(), 1);
        EXPECT_EQ(quality->GetValue(), c.position) << c.stored;
    }
    // A quality of 600 stays until the slider moves.
    EXPECT_EQ(settings->m_vectorCodecs.qtSpatialQuality, 1024);
    // Filling the page shows 600 at position 2 but must not write that position's 512 back. Only a
    // move of the slider stores a value, as the Home key does below.
    settings->m_vectorCodecs.qtSpatialQuality = 600;
    Refill();
    EXPECT_EQ(settings->m_vectorCodecs.qtSpatialQuality, 600);
    Keys(quality, {WXK_HOME});
    EXPECT_EQ(settings->m_vectorCodecs.qtSpatialQuality, 0);
}

TEST_F(GeneralPageWithoutQuickTime, TheOptionBoxChangesBitEightOnlyAndTheKlvtBoxTellsTheView) {
    // Bits 0 and 2 are set beforehand to prove that they survive: the first click gives 0x5 |
    // 0x100 = 0x105 and the second gives 0x5 again.
    settings->m_engineValueC = 0x5;
    // Box 1876 is hidden and disabled for formats such as SWF, the host's default, so the type is
    // changed before it is clicked.
    settings->m_vectorExportType = CExportData::kTypeKLVT;
    Refill();
    ClickCheck(Control(General(), kFlagBit8));
    EXPECT_EQ(settings->m_engineValueC, 0x105);
    ClickCheck(Control(General(), kFlagBit8));
    EXPECT_EQ(settings->m_engineValueC, 0x5);
    // The option box must stay silent, so that the single command counted below can only come from
    // the other box.
    EXPECT_EQ(recorder->Count(CVectorGeneralSettingsPage::kKlvtOptionChanged), 0);
    ClickCheck(Control(General(), kKlvt));
    // One click has to bring the option to 0, so the test relies on a new record starting with it
    // set.
    EXPECT_EQ(settings->m_klvtOption, 0);
    ASSERT_EQ(recorder->Count(CVectorGeneralSettingsPage::kKlvtOptionChanged), 1);
    EXPECT_EQ(recorder->Commands().back().object, General());
}

TEST_F(GeneralPageWithoutQuickTime, TheScaleSliderTellsTheViewOnEveryMoveAndOnRelease) {
    auto* slider = Control<wxSlider>(General(), kScale);
    ASSERT_NE(slider, nullptr);
    const wxSize size = slider->GetClientSize();
    // Where the slider ends up after a click at three quarters of its width depends on the
    // platform, so the checks only ask that it moved.
    guitest::Click(slider, wxPoint(size.x * 3 / 4, size.y / 2));
    PumpUntilIdle();
    EXPECT_GT(slider->GetValue(), 0);
    // The page's own conversion gives the expected scale for whatever position was reached, so an
    // exact comparison of the doubles holds.
    EXPECT_EQ(settings->m_swfScale, CVectorGeneralSettingsPage::ScaleOfPosition(slider->GetValue()));
    // At least one move and the release.
    EXPECT_GE(recorder->Count(CVectorGeneralSettingsPage::kScaleChanged), 2);
}

TEST_F(GeneralPageWithoutQuickTime, WithoutSettingsNoHandlerChangesAnythingOrTellsTheView) {
    bar->DetachExportData();
    EXPECT_FALSE(Control(General(), kFormat)->IsEnabled());
    // Taken after the detach, so that the comparison covers just the input sent below.
    const kalvotest::Bytes bytes = RecordBytes(*settings);
    // The pages are disabled: enable them as a stale window might be, then use them.
    General()->EnableControls(true);
    Keys(Control(General(), kScale), {WXK_END});
    Keys(Control(General(), kFormat), {WXK_DOWN});
    ClickCheck(Control(General(), kFlagBit8));
    EXPECT_EQ(RecordBytes(*settings), bytes);
    // The recorder has run since SetUp, so this also shows that the detach sent no command.
    EXPECT_TRUE(recorder->Commands().empty());
}

TEST_F(GeneralPageWithoutQuickTime, TheVideoSpinsStoreTheirPositionAndMarkTheDocument) {
    settings->m_vectorExportType = CExportData::kTypeFLV;
    // With a new record the FLV controls 1691 and 1692 are disabled, as the picture test checks,
    // so the rate control is set before they are used.
    settings->m_vectorCodecs.flvRateControl = 1;
    Refill();
    auto* edit = Control<wxTextCtrl>(General(), 1691);
    wxWindow* spin = Control(General(), 1692);
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(edit->GetValue(), "15");
    // Clears the mark so that the IsModified check below can only be met by the spin's step.
    document->Modify(false);
    // A press on the upper arrow steps up by one.
    guitest::Click(spin, wxPoint(spin->GetClientSize().x / 2, 3));
    PumpUntilIdle();
    EXPECT_EQ(settings->m_vectorCodecs.flvBitRate, 16);
    EXPECT_EQ(edit->GetValue(), "16");
    EXPECT_TRUE(document->IsModified());
    // Typed values are truncated; text that is no number keeps the stored value.
    TypeAndLeave(edit, "40.9");
    EXPECT_EQ(settings->m_vectorCodecs.flvBitRate, 40);
    TypeAndLeave(Control(General(), 1693), "12");
    EXPECT_EQ(settings->m_vectorCodecs.flvKeyFrameInterval, 12);
    TypeAndLeave(edit, "");
    EXPECT_EQ(settings->m_vectorCodecs.flvBitRate, 40);
    EXPECT_EQ(edit->GetValue(), "40");
}

// ---- Fill page ----

TEST_F(GeneralPageWithoutQuickTime, TheFillListFollowsTheTypeAndTheFinalRuleEnablesShadingWithoutLights) {
    // The test is about a scene without lights. System lights are removed here; the scene's other
    // list is not cleared, so the assertion on both counts confirms the precondition.
    document->GetScene()->RemoveAllSystemLights();
    CSceneObject* scene = document->GetScene();
    ASSERT_EQ(scene->GetLightList()->GetCount() + scene->GetSystemLightList()->GetCount(), 0);
    ShowPage(1);
    auto* modes = Control<wxChoice>(Fill(), kFillMode);
    ASSERT_NE(modes, nullptr);
    settings->m_vectorExportType = CExportData::kTypeIllustratorEPS;
    // Mode 5 has no entry in the list of six for this type, so nothing is selected and the stored
    // mode is not replaced by a near one.
    settings->m_defaultStyles.SetFillMode(5);
    Refill();
    EXPECT_EQ(modes->GetCount(), 6u);
    EXPECT_EQ(modes->GetSelection(), wxNOT_FOUND);
    settings->m_vectorExportType = CExportData::kTypeSWF;
    // Entry and mode number differ: mode 1 is entry 2 in the list of eight. Tests should therefore
    // not use one for the other.
    settings->m_defaultStyles.SetFillMode(1);
    settings->m_engineFlagBit14 = 0;
    Refill();
    EXPECT_EQ(modes->GetCount(), 8u);
    EXPECT_EQ(modes->GetSelection(), 2);
    EXPECT_TRUE(Control(Fill(), kShading)->IsEnabled());
    EXPECT_FALSE(Control(Fill(), kBandLabel)->IsEnabled());
    // The list chosen with the keys: none.
    Keys(modes, {WXK_HOME});
    EXPECT_FALSE(settings->m_defaultStyles.HasFill());
    EXPECT_FALSE(Control(Fill(), kShading)->IsEnabled());
}

// ---- Edge page ----

class EdgePage : public ExportPagesHost {
protected:
    void SetUp() override {
        ExportPagesHost::SetUp();
        // Stops here if the host could not be built, because settings may then still be null.
        if (HasFatalFailure())
            return;
        // Mode 2 gives the pen strokes whose nib controls the tests below use. The record is
        // changed first and refilled before the page is shown, so the page opens with these
        // values.
        settings->m_defaultStyles.SetEdgeMode(2);
        settings->m_engineFlagBit11 = 1;
        Refill();
        ShowPage(2);
    }
    // Reads the stored width, not the text in the edit, so that the tests can compare the two.
    double Width() const { return settings->m_defaultStyles.GetLineWidth(); }
};

TEST_F(EdgePage, TypedWidthsAreRoundedToHundredthsAndHeldToTheirRange) {
    auto* width = Control<wxTextCtrl>(Edge(), kWidth);
    ASSERT_NE(width, nullptr);
    struct Case {
        const char* typed;
        double stored;
        const char* shown;
    };
    // The width is rounded to two decimals and held between 0 and 10: 1.234 becomes 1.23, 12
    // becomes 10 and -5 becomes 0. The text is then rewritten from the stored value with two
    // decimals. The last case leaves 2.5 behind, which the refused entries below must keep.
    for (const Case c : {Case{"1.234", 1.23, "1.23"}, Case{"12", 10.0, "10.00"}, Case{"-5", 0.0, "0.00"},
                         Case{"2.5", 2.5, "2.50"}}) {
        TypeAndLeave(width, c.typed);
        EXPECT_DOUBLE_EQ(Width(), c.stored) << c.typed;
        EXPECT_EQ(width->GetValue(), c.shown) << c.typed;
    }
    // Text that is no number stores nothing and shows the stored width again.
    guitest::BeepCounter beeps;
    // A hundred thousand digits exceed what a double can hold. Such a text must be refused like
    // letters, not limited to 10 as the 12 above was.
    const std::string paste(100000, '7');
    for (const char* typed : {"", "abc"}) {
        TypeAndLeave(width, typed);
        EXPECT_DOUBLE_EQ(Width(), 2.5) << typed;
        EXPECT_EQ(width->GetValue(), "2.50") << typed;
    }
    // Set directly, since typing so many keys would take too long. The focus and Tab that follow
    // make the page read it as it would a typed value.
    width->SetValue(wxString(paste));
    ASSERT_TRUE(guitest::FocusWindow(width));
    guitest::PressKey(WXK_TAB);
    PumpUntilIdle();
    EXPECT_DOUBLE_EQ(Width(), 2.5);
    EXPECT_EQ(width->GetValue(), "2.50");
    // Every refused commit beeps (the key filter beeps at the letters too).
    EXPECT_GE(beeps.Count(), 3);
}

TEST_F(EdgePage, TheNibControlsMapTheirValues) {
    auto* amount = Control<wxTextCtrl>(Edge(), kAmount);
    auto* factor = Control<wxSlider>(Edge(), kFactor);
    ASSERT_NE(amount, nullptr);
    ASSERT_NE(factor, nullptr);
    // The nib controls depend on the edge mode set in SetUp; hidden ones could not take the input
    // below.
    ASSERT_TRUE(amount->IsShown());
    TypeAndLeave(amount, "-5");
    EXPECT_EQ(settings->m_defaultStyles.GetAmount(), 0.0);
    EXPECT_EQ(amount->GetValue(), "0");
    TypeAndLeave(amount, "35");
    EXPECT_EQ(settings->m_defaultStyles.GetAmount(), 35.0);
    // The factor slider: page steps of 10 from the left end (5), then single steps.
    Keys(factor, {WXK_HOME, WXK_PAGEDOWN, WXK_PAGEDOWN, WXK_PAGEDOWN, WXK_PAGEDOWN, WXK_RIGHT, WXK_RIGHT,
                  WXK_RIGHT, WXK_RIGHT, WXK_RIGHT});
    // From 5, four page steps and five single steps give 5 + 40 + 5 = 50. The assertion is fatal
    // because the factor checked next means nothing at another position.
    ASSERT_EQ(factor->GetValue(), 50);
    EXPECT_EQ(settings->m_defaultStyles.GetFactor(), 1.0);
    // The scale has two parts that meet at position 50 for factor 1. Below it the position is 50
    // times the factor, so 0.5 gives 25; above it the position is 45 plus 5 times the factor, so 2
    // gives 55 and 10 gives 95.
    for (const auto& [stored, position] : {std::pair{0.5, 25}, {2.0, 55}, {0.1, 5}, {10.0, 95}}) {
        settings->m_defaultStyles.SetFactor(stored);
        Refill();
        EXPECT_EQ(factor->GetValue(), position) << stored;
    }
}

TEST_F(EdgePage, PenStrokesClearBitTwentyAndBitTwentyTwoClearsIt) {
    auto* bit20 = Control<wxCheckBox>(Edge(), kBit20);
    ASSERT_NE(bit20, nullptr);
    // Bit 20 needs a state that allows it: a mode other than pen strokes, and bit 22 clear.
    settings->m_defaultStyles.SetEdgeMode(0);
    settings->m_defaultStyles.ClearBit22();
    settings->m_defaultStyles.SetBit20();
    Refill();
    EXPECT_TRUE(bit20->IsEnabled());
    EXPECT_TRUE(bit20->GetValue());
    // Edge mode 2 (the last entry) chosen with the keys.
    Keys(Control(Edge(), kEdgeMode), {WXK_END});
    // Choosing the mode changes the flags as well as the box: bit 14 comes on and bit 20 goes off.
    EXPECT_TRUE(settings->m_defaultStyles.TestBit14());
    EXPECT_FALSE(settings->m_defaultStyles.TestBit20());
    EXPECT_FALSE(bit20->IsEnabled());
    // Back to mode 0, bit 20 ticked, then 1684.
    Keys(Control(Edge(), kEdgeMode), {WXK_HOME, WXK_DOWN});
    // A click toggles, so this sets bit 20 only because the change to pen strokes cleared it.
    ClickCheck(bit20);
    EXPECT_TRUE(settings->m_defaultStyles.TestBit20());
    EXPECT_FALSE(settings->m_defaultStyles.TestBit22());
    ClickCheck(Control(Edge(), kBit22));
    EXPECT_TRUE(settings->m_defaultStyles.TestBit22());
    EXPECT_FALSE(settings->m_defaultStyles.TestBit20());
    // The box must follow the cleared flag without a Refill, or it would show a tick that the
    // settings no longer hold.
    EXPECT_FALSE(bit20->GetValue());
}

TEST_F(EdgePage, ShowingTheAngleRoundsOnlyTheTextAndTypingStoresIt) {
    auto* angle = Control<wxTextCtrl>(Edge(), kAngle);
    ASSERT_NE(angle, nullptr);
    // The half shows whether filling writes back: the edit rounds 45.5 to 46, and the stored 45.5
    // must stay until something is typed.
    settings->m_engineValueD = 45.5;
    Refill();
    EXPECT_EQ(angle->GetValue(), "46");
    EXPECT_EQ(settings->m_engineValueD, 45.5);
    ASSERT_TRUE(angle->IsEnabled());
    TypeAndLeave(angle, "30");
    EXPECT_EQ(settings->m_engineValueD, 30.0);
}

TEST_F(EdgePage, EditedSettingsSurviveTheSceneFileAndTheRefilledPagesShowThem) {
    TypeAndLeave(Control(Edge(), kWidth), "1.234");
    TypeAndLeave(Control(Edge(), kAmount), "35");
    TypeAndLeave(Control(Edge(), kAngle), "30");
    // Mouse and key input needs a visible page, so the general page is brought up before its
    // controls are used.
    ShowPage(0);
    ClickCheck(Control(General(), kFlagBit8));
    Keys(Control(General(), kScale), {WXK_END});
    // By now the width has already been rounded to 1.23, so the comparison after loading is not
    // disturbed by lost decimals.
    kalvotest::Bytes stored = RecordBytes(*settings);
    CExportData loaded;
    ASSERT_EQ(kalvotest::Load(stored, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    EXPECT_FALSE(CExportDataDiffers(*settings, loaded));
    // The style flags are compared on their own in addition to the record comparison above.
    EXPECT_EQ(loaded.m_defaultStyles.GetFlags(), settings->m_defaultStyles.GetFlags());
    // Read before the other record is attached, because the attach fills the same controls anew.
    const wxString width = Control<wxTextCtrl>(Edge(), kWidth)->GetValue();
    const int scale = Control<wxSlider>(General(), kScale)->GetValue();
    ASSERT_TRUE(bar->AttachExportData(&loaded, document->GetScene()));
    PumpUntilIdle();
    EXPECT_EQ(Control<wxTextCtrl>(Edge(), kWidth)->GetValue(), width);
    EXPECT_EQ(Control<wxTextCtrl>(Edge(), kAmount)->GetValue(), "35");
    EXPECT_EQ(Control<wxTextCtrl>(Edge(), kAngle)->GetValue(), "30");
    EXPECT_EQ(Control<wxSlider>(General(), kScale)->GetValue(), scale);
    EXPECT_TRUE(Control<wxCheckBox>(General(), kFlagBit8)->GetValue());
    // The bar must give up the local record before it goes out of scope at the end of the test;
    // TearDown detaches only afterwards.
    bar->AttachExportData(settings.get(), document->GetScene());
}

// ---- Profiles ----

class Profiles : public ExportPagesHost {
protected:
    // The process id keeps test runs at the same time apart. Creating an existing folder does
    // nothing, so the method can be called wherever the path is needed.
    std::filesystem::path Folder() {
        auto dir = std::filesystem::temp_directory_path() / ("kalvo-pages-profiles-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }
    void TearDown() override {
        // With an error code, remove_all reports a failure instead of throwing, so the base
        // TearDown still runs.
        std::error_code ec;
        std::filesystem::remove_all(Folder(), ec);
        ExportPagesHost::TearDown();
    }
    // Expected texts are read from the program's resources by id, so a change of wording does not
    // break the tests.
    static std::string Text(unsigned id) { return LoadStringText(id).utf8_string(); }
    void Press(int id) { ClickCentre(Control(General(), id)); }
};

TEST_F(Profiles, SavingAsksForTheProfileNameAndLoadingAHostileFileChangesNothing) {
    const auto good = Folder() / "good.kep";
    {
        // The scope ends this script before the loading part sets up its own. Button 2163 saves a
        // profile and 2162 loads one.
        guitest::PromptScript prompts;
        prompts.AnswerFile({good.string()});
        Press(2163);
        ASSERT_EQ(prompts.FileRequests().size(), 1u);
        const FilePromptRequest& request = prompts.FileRequests().front();
        EXPECT_EQ(request.kind, FilePromptKind::kSave);
        EXPECT_EQ(request.fileName, "Profile." + Text(4108));
        EXPECT_EQ(request.defaultExtension, Text(4108));
        // The resource text may end in separator bars that the request does not carry, so they are
        // removed first: "a|b||" becomes "a|b".
        std::string filter = Text(441);
        while (!filter.empty() && filter.back() == '|')
            filter.pop_back();
        EXPECT_EQ(request.filter, filter);
        EXPECT_TRUE(request.initialFolder.empty());
    }
    std::ifstream in(good, std::ios::binary);
    const kalvotest::Bytes valid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The offsets patched below belong to a file of exactly this length; when the format changes,
    // they have to be checked again.
    ASSERT_EQ(valid.size(), 136u);

    // Copies the valid file and overwrites some bytes, leaving the original for the next case.
    // Offset plus size must stay within the file, as memcpy does not check, and the size must
    // match the field: 8 for the double, 4 for the others.
    auto patched = [&](size_t offset, const void* value, size_t size) {
        kalvotest::Bytes b = valid;
        std::memcpy(b.data() + offset, value, size);
        return b;
    };
    const int32_t five = 5, zero = 0, forty = 40, million = 1000000;
    const double nan = std::nan("");
    const float infinity = INFINITY;
    std::vector<std::pair<std::string, kalvotest::Bytes>> hostile;
    // Cuts the file at each length from 0 to 135, so reading is broken off inside each field as
    // well as between fields. The complete file is left out, since it would load.
    for (size_t cut = 0; cut < valid.size(); ++cut)
        hostile.push_back({"cut at " + std::to_string(cut), kalvotest::Bytes(valid.begin(), valid.begin() + long(cut))});
    hostile.push_back({"version 5", patched(0, &five, 4)});
    hostile.push_back({"version 0", patched(0, &zero, 4)});
    hostile.push_back({"fill mode 40", patched(12, &forty, 4)});
    hostile.push_back({"count of a million", patched(80, &million, 4)});
    hostile.push_back({"NaN line width", patched(36, &nan, 8)});
    hostile.push_back({"infinite edge angle", patched(72, &infinity, 4)});

    // Changed after the save, so a load that takes over these fields before it fails shows in the
    // byte comparison.
    settings->m_detailLevel = 77;
    settings->m_defaultStyles.SetEdgeMode(1);
    const kalvotest::Bytes before = RecordBytes(*settings);
    const auto path = Folder() / "hostile.kep";
    for (const auto& [what, bytes] : hostile) {
        {
            // The inner scope closes the stream, so the bytes are on file before the button reads
            // them.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        guitest::PromptScript prompts;
        prompts.AnswerFile({path.string()});
        guitest::MessageBoxScript boxes;
        // The error box is expected with its text, OK button and icon, and the script answers it;
        // otherwise the test would wait for a user.
        boxes.Expect(Text(3087), platform::kMessageOk | platform::kMessageIconError, wxID_OK);
        Press(2162);
        EXPECT_EQ(RecordBytes(*settings), before) << what;
        ASSERT_EQ(prompts.FileRequests().size(), 1u) << what;
        EXPECT_EQ(prompts.FileRequests().front().kind, FilePromptKind::kOpen);
    }
    // A folder in place of the file.
    guitest::PromptScript prompts;
    // A path that exists but cannot be read as a file has to end in the same error box and an
    // unchanged record.
    prompts.AnswerFile({Folder().string()});
    guitest::MessageBoxScript boxes;
    boxes.Expect(Text(3087), platform::kMessageOk | platform::kMessageIconError, wxID_OK);
    Press(2162);
    EXPECT_EQ(RecordBytes(*settings), before);
}

TEST_F(Profiles, AnUnwritableTargetShowsTheSaveBoxAndLeavesNoFile) {
    // The parent folder is left uncreated, so the file cannot be opened for writing.
    const auto target = Folder() / "missing-folder" / "p.kep";
    guitest::PromptScript prompts;
    prompts.AnswerFile({target.string()});
    guitest::MessageBoxScript boxes;
    boxes.Expect(Text(3088), platform::kMessageOk | platform::kMessageIconError, wxID_OK);
    Press(2163);
    EXPECT_FALSE(std::filesystem::exists(target));
    // Saving must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(target.parent_path()));
}

TEST_F(Profiles, AProfileLoadedThroughTheButtonFillsThePage) {
    CExportData source;
    source.m_detailLevel = 64;
    source.m_stepCount = 8;
    // With the automatic count off, the step slider 2110 is expected to be enabled and to show the
    // 8.
    source.m_stepCountAuto = 0;
    const auto path = Folder() / "source.kep";
    // Saved without the page, so a failure further down points to loading.
    ASSERT_TRUE(source.SaveProfile(path.c_str()));
    guitest::PromptScript prompts;
    prompts.AnswerFile({path.string()});
    Press(2162);
    EXPECT_EQ(settings->m_detailLevel, 64);
    // No Refill comes before these checks: the load button itself has to bring the controls up to
    // date with the new settings.
    EXPECT_EQ(Control<wxSlider>(General(), 1127)->GetValue(), 64);
    EXPECT_EQ(Control<wxSlider>(General(), 2110)->GetValue(), 8);
    EXPECT_TRUE(Control(General(), 2110)->IsEnabled());
}

} // namespace
