// The raster export settings page in a preview property bar of the test's, in the raster mode: the
// controls show the settings record, edits made with the mouse and keys reach it, and typed values that
// are no numbers store nothing.

#include "tests/pages/ExportPagesTestSupport.h"

#include "app/AppResources.h"
#include "pages/CBitmapGeneralSettingsPage.h"
#include "tests/support/gui/Scripts.h"

#include <wx/radiobut.h>

#include <string>

using namespace exportpages;
using guitest::PumpUntilIdle;

namespace {

// Puts a settings record behind the raster page and checks both directions: record values shown in
// the controls, and input written back to the record. The numbers are the ids of the page's
// controls. SetUp switches the record to raster output before the bar gets it; later Show changes
// the type and refills the page, since the type decides which groups can be seen. The bar works on
// the record it was given and not on a copy, so the tests read settings directly and an attached
// record has to stay alive.
enum : int {
    kType = 1685,
    kDepth = 1193,
    kSampling = 1198,
    kList = 1654,
    kJpegQuality = 307,
    kQuality = 308,
    kCodec = 1655,
    kFixed = 2152,
    kQuantizer = 2153,
    kTarget = 2156,
    kBitRateSpin = 2157,
    kBitRate = 2158,
    kKeyFramesSpin = 2160,
    kKeyFrames = 2161,
};

class RasterPage : public ExportPagesHost {
protected:
    void SetUp() override {
        ExportPagesHost::SetUp();
        if (HasFatalFailure())
            return;
        // Output and type are in the record before it is attached, so that the bar comes up in the
        // raster mode.
        settings->m_rasterOutput = 1;
        settings->m_rasterExportType = CExportData::kTypeSWF;
        ASSERT_TRUE(bar->AttachExportData(settings.get(), document->GetScene()));
        ShowPage(0);
        ASSERT_TRUE(Page()->IsShown());
    }
    CBitmapGeneralSettingsPage* Page() const { return bar->GetBitmapPage(); }
    wxWindow* At(int id) const { return Control(Page(), id); }
    template <class T> T* At(int id) const { return Control<T>(Page(), id); }
    // Shows the record's type again, as the bar does when it attaches settings.
    void Show(int type) {
        // The type is written straight into the record, which tests the list as a display and not
        // as an input.
        settings->m_rasterExportType = type;
        Refill();
    }
    // Chooses the list's entry with the keys: Home, then Down as often as the index says.
    void Choose(int id, int index) {
        // Home makes the start independent of the current selection, so index 2 is Home, Down,
        // Down. The index counts list entries, which are not the type numbers.
        Keys(At(id), {WXK_HOME});
        for (int i = 0; i < index; ++i)
            Keys(At(id), {WXK_DOWN});
    }
};

class RasterPageWithQuickTime : public RasterPage {
protected:
    void SetUp() override {
        // Set before the base SetUp, which brings up the bar and its page; afterwards it would
        // come too late for their lists.
        withQuickTime = true;
        RasterPage::SetUp();
    }
};

// Entries 0 to 5 are types 4 to 9. Type 10 has no entry, so the distance grows by one from there:
// entry 6 is type 11 and entry 7 is type 12.
TEST_F(RasterPage, WithoutQuickTimeTheTypeListSkipsItsEntry) {
    auto* types = At<wxChoice>(kType);
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->GetCount(), 8u);
    EXPECT_EQ(types->GetString(5), LoadStringText(479));
    EXPECT_EQ(types->GetString(6), LoadStringText(481));
    for (const auto& [index, type] : {std::pair{0, 4}, {4, 8}, {5, 9}, {6, 11}, {7, 12}}) {
        Choose(kType, index);
        EXPECT_EQ(settings->m_rasterExportType, type) << index;
        EXPECT_EQ(types->GetSelection(), index);
    }
    // Stored types show at their entries; a stored QuickTime type has none of its own.
    for (const auto& [type, index] : {std::pair{4, 0}, {9, 5}, {11, 6}, {12, 7}, {3, -1}, {13, -1}}) {
        // Types 3 and 13 lie just outside the listed range and select nothing, -1 being
        // wxNOT_FOUND.
        Show(type);
        EXPECT_EQ(types->GetSelection(), index) << type;
    }
}

// All nine types are listed here, so the entry is the type less 4, for example type 10 at entry 6.
// A type shows at most one of the three groups.
TEST_F(RasterPageWithQuickTime, TheGroupsAndTheDepthListFollowTheType) {
    ASSERT_EQ(At<wxChoice>(kType)->GetCount(), 9u);
    EXPECT_EQ(At<wxChoice>(kCodec)->GetCount(), 2u);
    struct Case {
        int type;
        bool jpeg, quickTime, flv;
        bool depthEnabled;
        int depthIndex;
    };
    // Depth entry 0 is 24 bits and entry 1 is 32. With 32 stored, type 6 shows entry 0 and locks
    // the list, type 9 locks it at entry 1, and the other cases leave it free.
    settings->m_bitDepth = 32;
    for (const Case c : {Case{4, false, false, false, true, 1}, Case{6, true, false, false, false, 0},
                         Case{7, true, false, false, true, 1}, Case{9, false, false, false, false, 1},
                         Case{10, false, true, false, true, 1}, Case{11, false, false, true, true, 1},
                         Case{12, true, false, false, true, 1}}) {
        Show(c.type);
        EXPECT_EQ(At<wxChoice>(kType)->GetSelection(), c.type - 4);
        EXPECT_EQ(At(kJpegQuality)->IsShown(), c.jpeg) << c.type;
        // Each group is checked by its input and by one more of its controls, so a group shown
        // only in part is noticed.
        EXPECT_EQ(At(1562)->IsShown(), c.jpeg) << c.type;
        EXPECT_EQ(At(kCodec)->IsShown(), c.quickTime) << c.type;
        EXPECT_EQ(At(1568)->IsShown(), c.quickTime) << c.type;
        EXPECT_EQ(At(kBitRate)->IsShown(), c.flv) << c.type;
        EXPECT_EQ(At(2159)->IsShown(), c.flv) << c.type;
        EXPECT_FALSE(At(kList)->IsShown());
        EXPECT_FALSE(At(1686)->IsShown());
        EXPECT_EQ(At(kDepth)->IsEnabled(), c.depthEnabled) << c.type;
        EXPECT_EQ(At<wxChoice>(kDepth)->GetSelection(), c.depthIndex) << c.type;
    }
    // The stored depth is only shown: JPEG's 24 bits leave the record's 32.
    EXPECT_EQ(settings->m_bitDepth, 32);
}

TEST_F(RasterPageWithQuickTime, ListsAndSlidersStoreTheirMappedValues) {
    settings->m_jpegQuality = 55;
    settings->m_rasterSampleLevel = 2;
    Show(6);
    EXPECT_EQ(At<wxSlider>(kJpegQuality)->GetValue(), 55);
    EXPECT_EQ(At<wxChoice>(kSampling)->GetSelection(), 2);
    Keys(At(kJpegQuality), {WXK_END});
    EXPECT_EQ(settings->m_jpegQuality, 100);
    Keys(At(kJpegQuality), {WXK_HOME});
    // The slider runs from 2 to 100, so Home does not give 0.
    EXPECT_EQ(settings->m_jpegQuality, 2);
    Choose(kSampling, 3);
    EXPECT_EQ(settings->m_rasterSampleLevel, 3);
    // Type 6 keeps the depth list disabled, so a type with a free depth is shown before one is
    // chosen.
    Show(4);
    Choose(kDepth, 0);
    EXPECT_EQ(settings->m_bitDepth, 24);
    Choose(kDepth, 1);
    EXPECT_EQ(settings->m_bitDepth, 32);

    // QuickTime: the compressor by its type, the quality by its six positions.
    settings->m_rasterCodecs.qtCodecType = 0x706E6720;
    // 300 lies between the values of position 1 (256) and position 2 (512) and shows at the upper
    // one. Showing must not round the record: it holds 300 until the slider itself is moved, even
    // when the compressor changes.
    settings->m_rasterCodecs.qtSpatialQuality = 300;
    Show(10);
    EXPECT_EQ(At<wxChoice>(kCodec)->GetSelection(), 1);
    EXPECT_EQ(At<wxSlider>(kQuality)->GetValue(), 2);
    EXPECT_EQ(settings->m_rasterCodecs.qtSpatialQuality, 300);
    Choose(kCodec, 0);
    EXPECT_EQ(settings->m_rasterCodecs.qtCodecType, 0x6A706567u);
    EXPECT_EQ(settings->m_rasterCodecs.qtSpatialQuality, 300);
    // These are not even steps: the last two values are only one apart, so multiplying the
    // position by 256 would go wrong from position 4 on.
    const int qualities[] = {0, 256, 512, 768, 1023, 1024};
    Keys(At(kQuality), {WXK_HOME});
    EXPECT_EQ(settings->m_rasterCodecs.qtSpatialQuality, 0);
    for (int position = 1; position < 6; ++position) {
        Keys(At(kQuality), {WXK_RIGHT});
        EXPECT_EQ(settings->m_rasterCodecs.qtSpatialQuality, qualities[position]) << position;
    }
    // The way back: each exact value has to land on its own position.
    for (int position = 0; position < 6; ++position) {
        settings->m_rasterCodecs.qtSpatialQuality = qualities[position];
        Refill();
        EXPECT_EQ(At<wxSlider>(kQuality)->GetValue(), position);
    }
    // An unknown compressor shows the first entry and is kept.
    settings->m_rasterCodecs.qtCodecType = 0x12345678;
    Refill();
    EXPECT_EQ(At<wxChoice>(kCodec)->GetSelection(), 0);
    EXPECT_EQ(settings->m_rasterCodecs.qtCodecType, 0x12345678u);
}

TEST_F(RasterPage, TheRateControlEnablesTheQuantiserOrTheBitRate) {
    struct Case {
        int rateControl;
        bool quantizer, bitRate;
    };
    // The slider runs against the quantiser: 31 - 6 = 25. That is why End stores 1 and Home stores
    // 31 further down.
    settings->m_rasterCodecs.flvQuantizer = 6;
    // 0 frees the quantiser, 1 the bit rate and 2 both. The radios are read only for the two
    // values that have one.
    for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
        settings->m_rasterCodecs.flvRateControl = c.rateControl;
        Show(CExportData::kTypeFLV);
        EXPECT_EQ(At(kQuantizer)->IsEnabled(), c.quantizer) << c.rateControl;
        EXPECT_EQ(At(2154)->IsEnabled(), c.quantizer) << c.rateControl;
        EXPECT_EQ(At(kBitRate)->IsEnabled(), c.bitRate) << c.rateControl;
        EXPECT_EQ(At(kBitRateSpin)->IsEnabled(), c.bitRate) << c.rateControl;
        // A radio group always keeps one mark: another value leaves the last one.
        if (c.rateControl < 2) {
            EXPECT_EQ(At<wxRadioButton>(kFixed)->GetValue(), c.rateControl == 0);
            EXPECT_EQ(At<wxRadioButton>(kTarget)->GetValue(), c.rateControl == 1);
        }
        EXPECT_EQ(At<wxSlider>(kQuantizer)->GetValue(), 25);
    }
    // The record goes back to the fixed quantiser, so that the click on the other radio is a real
    // change.
    settings->m_rasterCodecs.flvRateControl = 0;
    Refill();
    ClickCheck(At(kTarget));
    EXPECT_EQ(settings->m_rasterCodecs.flvRateControl, 1);
    EXPECT_FALSE(At(kQuantizer)->IsEnabled());
    EXPECT_TRUE(At(kBitRate)->IsEnabled());
    ClickCheck(At(kFixed));
    EXPECT_EQ(settings->m_rasterCodecs.flvRateControl, 0);
    EXPECT_TRUE(At(kQuantizer)->IsEnabled());
    Keys(At(kQuantizer), {WXK_END});
    EXPECT_EQ(settings->m_rasterCodecs.flvQuantizer, 1);
    Keys(At(kQuantizer), {WXK_HOME});
    EXPECT_EQ(settings->m_rasterCodecs.flvQuantizer, 31);
}

TEST_F(RasterPage, TypedRatesAreTruncatedAndHeldToTheSpinsRange) {
    // With 0 here the bit rate edit would be disabled and could take no typing.
    settings->m_rasterCodecs.flvRateControl = 1;
    Show(CExportData::kTypeFLV);
    auto* bitRate = At<wxTextCtrl>(kBitRate);
    auto* keyFrames = At<wxTextCtrl>(kKeyFrames);
    ASSERT_NE(bitRate, nullptr);
    ASSERT_NE(keyFrames, nullptr);
    EXPECT_EQ(bitRate->GetValue(), "15");
    EXPECT_EQ(keyFrames->GetValue(), "50");
    struct Case {
        wxTextCtrl* edit;
        const char* typed;
        int stored;
        const char* shown;
    };
    // Bit rates are held to 5 to 750 and key frame intervals to 1 to 150, and fractions are
    // dropped. So 12.7 becomes 12, 10000 becomes 750 and 2 becomes 5, and the edit is rewritten to
    // what was stored.
    for (const Case c : {Case{bitRate, "12.7", 12, "12"}, Case{bitRate, "10000", 750, "750"},
                         Case{bitRate, "2", 5, "5"}, Case{keyFrames, "99.9", 99, "99"},
                         Case{keyFrames, "151", 150, "150"}, Case{keyFrames, "0", 1, "1"}}) {
        TypeAndLeave(c.edit, c.typed);
        const bool isBitRate = c.edit == bitRate;
        EXPECT_EQ(isBitRate ? settings->m_rasterCodecs.flvBitRate : settings->m_rasterCodecs.flvKeyFrameInterval,
                  c.stored)
            << c.typed;
        EXPECT_EQ(c.edit->GetValue(), c.shown) << c.typed;
    }
    // Return commits too.
    ASSERT_TRUE(guitest::FocusWindow(bitRate));
    bitRate->SelectAll();
    guitest::TypeText("40");
    guitest::PressKey(WXK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(settings->m_rasterCodecs.flvBitRate, 40);
    // Text that is no number stores nothing, beeps and shows the stored value again.
    guitest::BeepCounter beeps;
    for (const char* typed : {"", "abc"}) {
        TypeAndLeave(bitRate, typed);
        EXPECT_EQ(settings->m_rasterCodecs.flvBitRate, 40) << typed;
        EXPECT_EQ(bitRate->GetValue(), "40") << typed;
    }
    // The text is set in one go rather than typed key by key. A number of 100000 digits is not
    // held to 750 as 10000 was; it counts as unreadable, and 40 stays.
    bitRate->SetValue(wxString(std::string(100000, '9')));
    ASSERT_TRUE(guitest::FocusWindow(bitRate));
    guitest::PressKey(WXK_TAB);
    PumpUntilIdle();
    EXPECT_EQ(settings->m_rasterCodecs.flvBitRate, 40);
    EXPECT_EQ(bitRate->GetValue(), "40");
    // At least one beep for each of the three refused texts; more are allowed.
    EXPECT_GE(beeps.Count(), 3);
}

TEST_F(RasterPage, ASpinClickStoresItsValueAndMarksTheDocument) {
    settings->m_rasterCodecs.flvRateControl = 1;
    Show(CExportData::kTypeFLV);
    // The mark is cleared after the page was filled, so a mark found at the end comes from the
    // clicks.
    document->Modify(false);
    for (const auto& [spinId, editId] : {std::pair{kBitRateSpin, kBitRate}, {kKeyFramesSpin, kKeyFrames}}) {
        wxWindow* spin = At(spinId);
        ASSERT_NE(spin, nullptr);
        // The point near the upper edge is on the up arrow: one click takes the bit rate from 15
        // to 16 and the key frames from 50 to 51.
        guitest::Click(spin, wxPoint(spin->GetClientSize().x / 2, 3));
        PumpUntilIdle();
        EXPECT_EQ(At<wxTextCtrl>(editId)->GetValue(), spinId == kBitRateSpin ? "16" : "51");
    }
    EXPECT_EQ(settings->m_rasterCodecs.flvBitRate, 16);
    EXPECT_EQ(settings->m_rasterCodecs.flvKeyFrameInterval, 51);
    EXPECT_TRUE(document->IsModified());
}

TEST_F(RasterPage, WithoutSettingsThePageIsClearedAndIgnoresInput) {
    Show(6);
    bar->DetachExportData();
    PumpUntilIdle();
    for (int id : {kType, kDepth, kSampling, kList})
        EXPECT_EQ(At<wxChoice>(id)->GetSelection(), wxNOT_FOUND) << id;
    // Without a record the slider falls back to its lowest value, 2, which is not a stored
    // quality.
    EXPECT_EQ(At<wxSlider>(kJpegQuality)->GetValue(), 2);
    EXPECT_FALSE(At(kType)->IsEnabled());
    EXPECT_FALSE(Page()->HasContent());
    const kalvotest::Bytes bytes = RecordBytes(*settings);
    // The controls are enabled by force so that the keys can reach them and the page itself has to
    // drop the input for want of a record. Comparing the stored bytes covers the whole saved
    // record and not just the fields behind these two controls.
    Page()->EnableControls(true);
    Keys(At(kJpegQuality), {WXK_END});
    Choose(kType, 2);
    EXPECT_EQ(RecordBytes(*settings), bytes);
    // The bar gets its record back, as SetUp had left it.
    ASSERT_TRUE(bar->AttachExportData(settings.get(), document->GetScene()));
}

TEST_F(RasterPage, EditsMadeThroughThePageSurviveTheRecordsStore) {
    // Without QuickTime, entry 6 is the FLV type, whose group holds the edits used below.
    Choose(kType, 6);
    ASSERT_EQ(settings->m_rasterExportType, CExportData::kTypeFLV);
    // This radio enables the bit rate edit, so it comes before the typing.
    ClickCheck(At(kTarget));
    TypeAndLeave(At(kBitRate), "321");
    TypeAndLeave(At(kKeyFrames), "7");
    Choose(kSampling, 1);
    const kalvotest::Bytes stored = RecordBytes(*settings);
    // A fresh record, so the values checked below come from the loaded bytes and not from the
    // page's own record.
    CExportData loaded;
    ASSERT_EQ(kalvotest::Load(stored, [&](KTArchive& ar) { loaded.Serialize(ar); }), 0);
    EXPECT_FALSE(CExportDataDiffers(*settings, loaded));
    EXPECT_EQ(loaded.m_rasterExportType, CExportData::kTypeFLV);
    EXPECT_EQ(loaded.m_rasterCodecs.flvRateControl, 1);
    EXPECT_EQ(loaded.m_rasterCodecs.flvBitRate, 321);
    EXPECT_EQ(loaded.m_rasterCodecs.flvKeyFrameInterval, 7);
    EXPECT_EQ(loaded.m_rasterSampleLevel, 1);
    ASSERT_TRUE(bar->AttachExportData(&loaded, document->GetScene()));
    PumpUntilIdle();
    EXPECT_EQ(At<wxTextCtrl>(kBitRate)->GetValue(), "321");
    EXPECT_TRUE(At<wxRadioButton>(kTarget)->GetValue());
    // The local record ends with this test body, before TearDown runs. The bar has to be given the
    // fixture's record again, or it would be left with a pointer to a dead object.
    ASSERT_TRUE(bar->AttachExportData(settings.get(), document->GetScene()));
}

// Nothing is compared here; the test only saves one picture for each of four types, to be looked
// at.
TEST_F(RasterPageWithQuickTime, PicturesOfThePageForEachGroup) {
    for (const auto& [type, name] : {std::pair{12, "swf"}, {10, "quicktime"}, {11, "flv"}, {6, "jpeg"}}) {
        Show(type);
        guitest::SavePicture(guitest::ScreenShot(Page()), std::string("pages/raster_page_") + name + ".png");
    }
}

} // namespace
