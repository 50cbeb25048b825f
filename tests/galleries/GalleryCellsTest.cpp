// The gallery cells: the bytes each format's drag carries, the drag's end and the frame animation,
// drops of good and hostile blocks, the drag feedback, double-clicks, and items whose files cannot be
// read shown broken.

#include "galleries/CAnimationPreviewWindow.h"
#include "galleries/CEditEnvironment.h"
#include "galleries/CEditMaterial.h"
#include "galleries/CEnvironmentPreviewWindow.h"
#include "galleries/CMaterialPreviewWindow.h"
#include "galleries/GalleryDropOptions.h"

#include "materials/patterns/ProceduralPatterns.h"
#include "pages/KTControls.h"
#include "scene/CAnimationSet.h"
#include "scene/C3DObject.h"
#include "tests/galleries/GalleriesTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/tooltip.h>

#include <cstring>
#include <deque>
#include <memory>

namespace {

using namespace galleriestest;

// A material whose preview has several frames, so that its cell animates.
class FramedMaterial : public CMaterial {
public:
    uint32_t GetPreviewFrameCount() override { return 4; }
    // Each call allocates a new image and keeps no pointer to it, so its release is left to the
    // caller.
    KTMemoryDIB* GetCurrentPreviewImage(uint32_t n) override { return Frame(n); }
    static KTMemoryDIB* Frame(uint32_t n) {
        auto* image = new KTMemoryDIB;
        image->Create(8, 8, 24);
        // Fills every byte with 40 * n + 20, so frames 0 to 3 are flat greys of 20, 60, 100 and
        // 140 and no two of them look alike. The value fits a byte up to n = 5.
        std::memset(image->GetBits(), int(40 * n + 20), image->GetImageSize());
        return image;
    }
};

// The animation set's counterpart, with three frames. It borrows the material's images, so its
// frames are the greys 20, 60 and 100.
class FramedSet : public CAnimationSet {
public:
    uint32_t GetPreviewFrameCount() override { return 3; }
    KTMemoryDIB* GetCurrentPreviewImage(uint32_t n) override { return FramedMaterial::Frame(n); }
};

// Records each drag's bytes (and what its set token resolves to while it runs) and answers it.
class DragRecorder {
public:
    // Puts its own handler in place of the platform's and keeps the earlier one for the
    // destructor. The handler captures this, so the recorder must stay where it is while drags can
    // start, and nested recorders must end in reverse order.
    DragRecorder() {
        m_previous = platform::SetDragHandler([this](unsigned allowed, void* data, void*) {
            auto* object = static_cast<wxDataObject*>(data);
            Drag drag;
            drag.allowed = allowed;
            drag.format = object->GetPreferredFormat();
            // The buffer is sized before GetDataHere, which writes straight into it.
            drag.bytes.resize(object->GetDataSize(drag.format));
            object->GetDataHere(drag.format, drag.bytes.data());
            // Eight bytes are taken for a set block: the option word, then the token at offset 4.
            // The token has to be resolved here, inside the drag, because the tests expect it to
            // name nothing once the drag has ended.
            if (drag.bytes.size() == 8) {
                uint32_t token = 0;
                std::memcpy(&token, drag.bytes.data() + 4, 4);
                drag.resolved = ResolveDragSet(token, KT_RUNTIME_CLASS(CAnimationSet));
                drag.token = token;
            }
            drags.push_back(drag);
            // Each drag uses up one queued answer, first in, first out. With none queued the drag
            // ends as kDragNone, so a test that doesn't care about the effect can leave the queue
            // empty.
            const unsigned effect = effects.empty() ? unsigned(platform::kDragNone) : effects.front();
            if (!effects.empty())
                effects.pop_front();
            return effect;
        });
    }
    // Gives the earlier handler back, so that no later drag calls into a destroyed recorder.
    ~DragRecorder() { platform::SetDragHandler(std::move(m_previous)); }

    struct Drag {
        unsigned allowed = 0;
        wxDataFormat format;
        std::vector<uint8_t> bytes;
        // A borrowed pointer, good for comparing with a set the test still holds. It stays null
        // when the block isn't eight bytes long.
        KTObject* resolved = nullptr;
        uint32_t token = 0;
    };
    std::vector<Drag> drags;
    // The effects to answer with, pushed before the drag that is to receive them.
    std::deque<unsigned> effects;

private:
    platform::DragHandler m_previous;
};

// Appends the word with its low byte first: word 2 adds 02 00 00 00. The vector is taken by value,
// so the caller's block is unchanged and calls can be nested to build several words.
std::vector<uint8_t> WithWord(std::vector<uint8_t> bytes, uint32_t word) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(word >> (8 * i)));
    return bytes;
}

// Gives each test a shown frame with a panel that stands in for the cells' page. Make puts cells
// on the panel, and the codes they send to it gather in codes in the order of arrival.
class CellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddProgramResources();
        // The formats have to be registered before Make and Block ask for them through
        // GetClipboardFormat.
        RegisterGalleryClipboardFormats();
        m_frame = new wxFrame(nullptr, wxID_ANY, "Cells", wxPoint(50, 50), wxSize(420, 200));
        m_panel = new wxPanel(m_frame);
        // The integer of the event is the notification code. Every one is kept, so a test can
        // check the order as well as the absence of notifications.
        m_panel->Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& event) { codes.push_back(event.GetInt()); });
        m_frame->Show();
        guitest::WaitUntilShown(m_frame);
        // The client size is read once the frame is on the screen, so that the panel covers the
        // area the cells are placed in.
        m_panel->SetSize(m_frame->GetClientSize());
    }
    void TearDown() override {
        m_frame->Destroy();
        // A top-level window is deleted in idle time after Destroy, so the events are pumped here
        // to have the frame and its cells gone before the next test.
        guitest::PumpUntilIdle();
        // The drop options outlive a test. They go back to 2 for materials and 1 for sets, the
        // values that the first drags of the layout test count on without setting them.
        SetMaterialDropOption(2);
        SetSetDropOption(1);
    }
    // Creates a 64 pixel cell in the given column. Columns are 70 pixels apart, so column 2 starts
    // at x = 150 and a gap of 6 separates neighbours. The identifier grows with the column too.
    // kFormatCount means that no drag format is set. The panel owns the cell as its child window.
    template <class Cell> Cell* Make(int column, AppClipboardFormat format, int id = 7100) {
        auto* cell = new Cell;
        EXPECT_TRUE(cell->Create(nullptr, 0, wxRect(10 + 70 * column, 10, 64, 64), m_panel, id + column));
        if (format != kFormatCount)
            cell->SetDragFormat(GetClipboardFormat(format));
        guitest::PumpUntilIdle();
        return cell;
    }

    wxFrame* m_frame = nullptr;
    wxPanel* m_panel = nullptr;
    std::vector<int> codes;
};

// Five drags are made, some by a real click and some by BeginDrag, and their blocks are compared
// byte for byte with the records built by the test support.
TEST_F(CellsTest, EachFormatsDragCarriesTheLayoutOfItsBlock) {
    CMaterial* material = NewMaterial("Brass");
    FirstFinish(material).colorMap.SetPattern(new CAgatePattern);
    material->SetTime(0.0);
    CEnvironment* environment = NewEnvironment("Haze");
    auto* set = Held(new FramedSet);
    auto* materials = Make<CMaterialPreviewWindow>(0, kFormatMaterial);
    auto* environments = Make<CEnvironmentPreviewWindow>(1, kFormatEnvironment);
    auto* presets = Make<CAnimationPreviewWindow>(2, kFormatLightingSet);
    materials->SetMaterial(material, nullptr);
    environments->SetObject(environment, false);
    presets->SetObject(set, false);

    DragRecorder recorder;
    {
        const guitest::BeepCounter beeps;
        // A press on a cell with a drag format starts a drag. This one runs under the starting
        // option, 2, and must not beep.
        guitest::Click(materials, wxPoint(30, 30));
        EXPECT_EQ(beeps.Count(), 0);
    }
    // The option is changed between two drags of the same material, so their blocks may differ in
    // the last word alone.
    SetMaterialDropOption(1);
    materials->BeginDrag(0, 0);
    guitest::Click(environments, wxPoint(30, 30));
    guitest::Click(presets, wxPoint(30, 30));
    SetSetDropOption(2);
    presets->BeginDrag(0, 0);
    // An assertion, since the checks below index drags 0 to 4: two of the material, one of the
    // environment and two of the set.
    ASSERT_EQ(recorder.drags.size(), 5u);

    const unsigned all = platform::kDragCopy | platform::kDragMove | platform::kDragLink;
    for (const auto& drag : recorder.drags)
        EXPECT_EQ(drag.allowed, all);
    EXPECT_EQ(recorder.drags[0].format, GetClipboardFormat(kFormatMaterial));
    EXPECT_EQ(recorder.drags[0].bytes, WithWord(RecordOf(material), 2)) << "the record, then drop option 2";
    EXPECT_EQ(recorder.drags[1].bytes, WithWord(RecordOf(material), 1));
    EXPECT_EQ(recorder.drags[2].format, GetClipboardFormat(kFormatEnvironment));
    EXPECT_EQ(recorder.drags[2].bytes, RecordOf(environment)) << "the record alone";
    for (size_t i : {3u, 4u}) {
        const auto& drag = recorder.drags[i];
        EXPECT_EQ(drag.format, GetClipboardFormat(kFormatLightingSet));
        ASSERT_EQ(drag.bytes.size(), 8u);
        // The token's value can't be known beforehand, so it is taken from the block itself. What
        // this line really checks is the option word in front of it: 1 for drag 3, 2 for drag 4.
        EXPECT_EQ(drag.bytes, WithWord(WithWord({}, i == 3 ? 1 : 2), drag.token));
        EXPECT_EQ(drag.resolved, set) << "the token names the set while the drag runs";
        EXPECT_EQ(ResolveDragSet(drag.token, KT_RUNTIME_CLASS(CAnimationSet)), nullptr)
            << "withdrawn after it";
    }
    // The mark that makes a cell refuse its own drag must be gone once the drag is over.
    EXPECT_FALSE(materials->IsDragging());
    material->Release();
    environment->Release();
    set->Release();
}

// Runs every effect against both kinds of cell. A material cell stops for a copy alone, while an
// animation cell stops for a copy, a move or a link. A refused drag leaves both running.
TEST_F(CellsTest, TheEndOfADragStopsTheSourcesAnimationByTheEffect) {
    auto* material = Held(new FramedMaterial);
    auto* set = Held(new FramedSet);
    auto* materials = Make<CMaterialPreviewWindow>(0, kFormatMaterial);
    auto* presets = Make<CAnimationPreviewWindow>(1, kFormatAnimationSet);
    materials->SetMaterial(material, nullptr);
    presets->SetObject(set, false);

    const struct {
        unsigned effect;
        bool materialRuns;
        bool presetRuns;
    } cases[] = {{platform::kDragCopy, false, false},
                 {platform::kDragMove, true, false},
                 {platform::kDragLink, true, false},
                 {platform::kDragNone, true, true}};
    DragRecorder recorder;
    for (const auto& c : cases) {
        for (CPreviewWindow* cell :
             {static_cast<CPreviewWindow*>(materials), static_cast<CPreviewWindow*>(presets)}) {
            cell->StartAnimation();
            ASSERT_TRUE(cell->IsAnimating());
            // Queued before BeginDrag, because the handler takes the answer while the drag runs.
            // BeginDrag returns when the drag has ended, so the state can be checked straight
            // after the loop.
            recorder.effects.push_back(c.effect);
            cell->BeginDrag(0, 0);
        }
        EXPECT_EQ(materials->IsAnimating(), c.materialRuns) << c.effect;
        EXPECT_EQ(presets->IsAnimating(), c.presetRuns) << c.effect;
        // Some cases leave an animation running. Stopping both lets the next case start from a
        // cell at rest.
        materials->StopAnimation();
        presets->StopAnimation();
    }
    material->Release();
    set->Release();
}

TEST_F(CellsTest, ClickingAPlayingCellStopsItAtItsRestingFrameAndAgainRestartsIt) {
    auto* set = Held(new FramedSet);
    // The cell is given no drag format, so the clicks below are there to toggle the animation and
    // not to start a drag.
    auto* cell = Make<CAnimationPreviewWindow>(0, kFormatCount);
    cell->SetObject(set, false);
    int ticks = 0;
    // Counts the timer events from outside the cell. Skip passes each one on. Without it the event
    // would end here and the cell's own handler would not step the frame.
    cell->Bind(wxEVT_TIMER, [&](wxTimerEvent& event) {
        ++ticks;
        event.Skip();
    });
    guitest::Click(cell, wxPoint(30, 30));
    ASSERT_TRUE(cell->IsAnimating());
    // Waiting for two ticks shows that the timer repeats and gives the animation time to leave its
    // first frame.
    guitest::WaitFor([&] { return ticks >= 2; }, "frames stepped");
    // Past the double-click time: a second press within it is a double-click.
    guitest::PumpFor(std::chrono::milliseconds(700));
    guitest::Click(cell, wxPoint(30, 30));
    EXPECT_FALSE(cell->IsAnimating());
    EXPECT_EQ(cell->GetCurrentFrame(), cell->GetStartFrame()) << "back at its resting frame";
    const int stopped = ticks;
    // The wait gives a timer that was left running the time to fire and raise the count.
    guitest::PumpFor(std::chrono::milliseconds(1500));
    EXPECT_EQ(ticks, stopped) << "no timer while stopped";
    guitest::Click(cell, wxPoint(30, 30));
    EXPECT_TRUE(cell->IsAnimating());
    guitest::WaitFor([&] { return ticks > stopped; }, "stepping again");
    cell->StopAnimation();
    set->Release();
}

// Wraps bytes as drag data of the given format. The caller owns the result. For an empty vector
// SetData is left out, so the object has the format but holds no data.
wxCustomDataObject* Block(AppClipboardFormat format, const std::vector<uint8_t>& bytes) {
    auto* data = new wxCustomDataObject(GetClipboardFormat(format));
    if (!bytes.empty())
        data->SetData(bytes.size(), bytes.data());
    return data;
}

// Each bad block must be refused, leave the shown item in place and send no code. Good blocks
// follow on the same cells, which shows that the refusals did them no harm. The set tokens are
// tried last.
TEST_F(CellsTest, DropsOfHostileBlocksChangeNotifyAndBreakNothing) {
    CMaterial* shown = NewMaterial("Shown");
    CEnvironment* sky = NewEnvironment("Sky");
    CMaterial* other = NewMaterial("Dropped");
    const std::vector<uint8_t> materialBlock = BuildMaterialBlock(other, 2);
    const std::vector<uint8_t> environmentBlock = BuildEnvironmentBlock(sky);
    auto* materials = Make<CMaterialPreviewWindow>(0, kFormatMaterial);
    auto* environments = Make<CEnvironmentPreviewWindow>(1, kFormatEnvironment);
    // Drops have to be turned on for these cells. Otherwise the refusals below would say nothing
    // about the blocks.
    materials->AcceptDrops();
    environments->AcceptDrops();
    materials->SetMaterial(shown, nullptr);
    CEnvironment* kept = NewEnvironment("Kept");
    environments->SetObject(kept, false);

    // 300 bytes from a fixed formula, 11, 48, 85 and so on, wrapped at 256, so that a failure can
    // be repeated.
    std::vector<uint8_t> garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = uint8_t(i * 37 + 11);
    // A new class record whose name runs past the block's end.
    const std::vector<uint8_t> pastTheEnd = {0xFF, 0xFF, 0x01, 0x00, 0xC8, 0x00, 'C', 'M', 'a', 't'};
    // One row holds a block for each kind of cell. In the row with another class's record the two
    // kinds are swapped, and the environment's record gets an option word so that it has the outer
    // layout of a material block.
    const struct {
        const char* what;
        std::vector<uint8_t> forMaterial;
        std::vector<uint8_t> forEnvironment;
    } cases[] = {
        {"empty", {}, {}},
        {"cut short",
         std::vector<uint8_t>(materialBlock.begin(), materialBlock.begin() + materialBlock.size() / 2),
         std::vector<uint8_t>(environmentBlock.begin(),
                              environmentBlock.begin() + environmentBlock.size() / 2)},
        {"another class's record", WithWord(environmentBlock, 2), materialBlock},
        {"counts past the end", pastTheEnd, pastTheEnd},
        {"garbage", garbage, garbage},
        {"a set block", BuildSetBlock(1, 12345), BuildSetBlock(1, 12345)},
    };
    for (const auto& c : cases) {
        std::unique_ptr<wxDataObject> toMaterial(Block(kFormatMaterial, c.forMaterial));
        std::unique_ptr<wxDataObject> toEnvironment(Block(kFormatEnvironment, c.forEnvironment));
        EXPECT_FALSE(materials->OnDrop(toMaterial.get(), wxDragCopy, wxPoint(5, 5))) << c.what;
        EXPECT_FALSE(environments->OnDrop(toEnvironment.get(), wxDragCopy, wxPoint(5, 5))) << c.what;
        // Comparing pointers proves that the very same object is still shown, not an equal one
        // rebuilt from the block.
        EXPECT_EQ(materials->GetObject(), shown) << c.what;
        EXPECT_EQ(environments->GetObject(), kept) << c.what;
    }
    // Checked once after the loop, as a code sent in any of the cases would still be in the list.
    EXPECT_TRUE(codes.empty()) << "no notification";

    // Good blocks are shown and notified.
    std::unique_ptr<wxDataObject> good(Block(kFormatMaterial, materialBlock));
    EXPECT_TRUE(materials->OnDrop(good.get(), wxDragCopy, wxPoint(5, 5)));
    ASSERT_NE(materials->GetMaterial(), nullptr);
    // Compared by name, because the block carries a record and not a pointer: the cell shows a
    // material read from the bytes, not the object named other.
    EXPECT_STREQ(materials->GetMaterial()->GetDescription().GetString(), "Dropped");
    std::unique_ptr<wxDataObject> goodSky(Block(kFormatEnvironment, environmentBlock));
    EXPECT_TRUE(environments->OnDrop(goodSky.get(), wxDragCopy, wxPoint(5, 5)));
    EXPECT_STREQ(environments->GetObject()->GetDescription().GetString(), "Sky");
    // 1065 comes from the material cell and 1085 from the environment cell, in the order of the
    // drops. Edits send other codes, 1064 and 1084.
    EXPECT_EQ(codes, (std::vector<int>{1065, 1085}));

    // Set tokens: one never issued, one withdrawn and one of another class resolve to nothing.
    uint32_t option = 0;
    for (uint32_t token : {0u, 0xFFFFFFFFu, 77777u})
        EXPECT_EQ(ReadSetBlock(BuildSetBlock(1, token).data(), 8, KT_RUNTIME_CLASS(CAnimationSet), option),
                  nullptr);
    auto* set = Held(new FramedSet);
    uint32_t token = 0;
    {
        // The token names the set for as long as this object lives. The number is copied to the
        // outer variable so that it can be tried again after the block has ended.
        const KTDragSetToken registered(set);
        token = registered.Get();
        EXPECT_EQ(ReadSetBlock(BuildSetBlock(2, token).data(), 8, KT_RUNTIME_CLASS(CAnimationSet), option),
                  set);
        // The option word comes back through the last argument, apart from the set.
        EXPECT_EQ(option, 2u);
        // The token is valid here, but the set isn't a material, so the class asked for decides.
        EXPECT_EQ(ReadSetBlock(BuildSetBlock(2, token).data(), 8, KT_RUNTIME_CLASS(CMaterial), option),
                  nullptr);
    }
    // The same number as before, now withdrawn, must no longer lead to the set even though the set
    // still exists.
    EXPECT_EQ(ReadSetBlock(BuildSetBlock(2, token).data(), 8, KT_RUNTIME_CLASS(CAnimationSet), option),
              nullptr);
    set->Release();
    shown->Release();
    sky->Release();
    other->Release();
    kept->Release();
}

// Compares a palette cell, editable but without AcceptDrops, with a page cell that takes drops,
// and checks both the feedback during the drag and the drop itself.
TEST_F(CellsTest, TheFeedbackRefusesTheSourceAndCellsThatTakeNoDrops) {
    CMaterial* material = NewMaterial("Felt");
    auto* palette = Make<CMaterialPreviewWindow>(0, kFormatMaterial);
    palette->SetEditable();
    auto* page = Make<CMaterialPreviewWindow>(1, kFormatMaterial);
    page->AcceptDrops();
    page->SetMaterial(material, nullptr);
    std::unique_ptr<wxDataObject> block(Block(kFormatMaterial, BuildMaterialBlock(material, 2)));
    wxTextDataObject text("words");

    EXPECT_EQ(palette->OnDragEnter(block.get(), 0, wxPoint(3, 3)), wxDragNone)
        << "a palette cell takes no drops";
    EXPECT_EQ(palette->OnDragOver(block.get(), 0, wxPoint(3, 3)), wxDragNone);
    // The feedback looks at the format and does not promise a drop: foreign data gets the copy
    // cursor even over the palette cell, and OnDrop then refuses it.
    EXPECT_EQ(palette->OnDragOver(&text, 0, wxPoint(3, 3)), wxDragCopy) << "data without the format";
    EXPECT_FALSE(palette->OnDrop(&text, wxDragCopy, wxPoint(3, 3)));
    EXPECT_EQ(page->OnDragOver(block.get(), 0, wxPoint(3, 3)), wxDragCopy);
    // Puts the cell in the state of a drag's source without running a drag. The same block was
    // welcome one line earlier, so the refusal comes from this mark and not from the content.
    page->SetDragging();
    EXPECT_EQ(page->OnDragOver(block.get(), 0, wxPoint(3, 3)), wxDragNone) << "the source refuses itself";
    EXPECT_FALSE(page->OnDrop(block.get(), wxDragCopy, wxPoint(3, 3)));
    page->ClearDragging();
    EXPECT_TRUE(codes.empty());
    material->Release();
}

// Four cells are double-clicked: one that isn't editable, one without an item, and two that open
// their editors. The editors differ in what they change: the material itself, or a new
// environment.
TEST_F(CellsTest, DoubleClicksEditEditableCellsAndBeepOnOthers) {
    CMaterial* material = NewMaterial("Chalk");
    CEnvironment* item = NewEnvironment("Noon");
    // The record is taken before the edit, so that any change to the item's stored state would
    // show.
    const std::vector<uint8_t> itemBefore = RecordOf(item);
    auto* locked = Make<CMaterialPreviewWindow>(0, kFormatMaterial);
    locked->SetMaterial(material, nullptr);
    // Editable but without a material, so it has nothing to edit and has to beep like the locked
    // cell.
    auto* empty = Make<CMaterialPreviewWindow>(1, kFormatMaterial);
    empty->SetEditable();
    auto* editable = Make<CMaterialPreviewWindow>(2, kFormatMaterial);
    editable->SetEditable();
    editable->SetMaterial(material, nullptr);
    auto* environments = Make<CEnvironmentPreviewWindow>(3, kFormatEnvironment);
    environments->SetEditable();
    environments->SetObject(item, false);
    // Each press starts a drag, which ends at once.
    DragRecorder drags;
    {
        guitest::ModalDialogScript dialogs;
        const guitest::BeepCounter beeps;
        guitest::DoubleClick(locked, wxPoint(30, 30));
        guitest::DoubleClick(empty, wxPoint(30, 30));
        EXPECT_EQ(beeps.Count(), 2);
        EXPECT_TRUE(dialogs.Shown().empty());
    }
    {
        guitest::ModalDialogScript dialogs;
        // The scripts are queued in the order in which the dialogs open: the material's first,
        // then the environment's.
        dialogs.Expect(
            [](wxDialog& d) {
                Item<wxTextCtrl>(d, CEditMaterial::kNameId)->SetValue("Chalk2");
                Press(d, wxID_OK);
            },
            wxID_CANCEL);
        dialogs.Expect(
            [](wxDialog& d) {
                Item<wxTextCtrl>(d, CEditEnvironment::kNameId)->SetValue("Noon edited");
                Press(d, wxID_OK);
            },
            wxID_CANCEL);
        guitest::DoubleClick(editable, wxPoint(30, 30));
        guitest::DoubleClick(environments, wxPoint(30, 30));
        EXPECT_EQ(dialogs.Shown().size(), 2u);
    }
    EXPECT_STREQ(material->GetDescription().GetString(), "Chalk2") << "edited in place";
    EXPECT_EQ(RecordOf(item), itemBefore) << "the environment item is untouched";
    // The cell has to show another object now. This is what keeps the item it was given unchanged.
    ASSERT_NE(environments->GetObject(), item);
    EXPECT_STREQ(environments->GetObject()->GetDescription().GetString(), "Noon edited");
    // One code for each finished edit. The two double-clicks that beeped sent none.
    EXPECT_EQ(codes, (std::vector<int>{1064, 1084}));
    material->Release();
    item->Release();
}

// Saves one good file and four that can't be read as their items, shows all five in cells, and
// checks each cell's state, its pixels, its mouse handling and the files on the disk.
TEST_F(CellsTest, ItemsWhoseFilesCannotBeReadAreShownBrokenAndTheirNeighboursAsThumbnails) {
    CMaterial* good = NewMaterial("Good");
    // A blue thumbnail.
    KTMemoryDIB& thumbnail = good->GetKeys()->GetFinishKey(0)->preview;
    thumbnail.Create(16, 16, 24);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // A pixel takes three bytes, so pixel 5 starts at byte 15. The bytes are in the order
            // blue, green, red.
            uint8_t* p = thumbnail.GetScanLine(y) + 3 * x;
            p[0] = 230;
            p[1] = 40;
            p[2] = 20;
        }
    const std::string goodPath = (guitest::HomeFolder() / "Good.mat").string();
    ASSERT_TRUE(good->SaveAs(goodPath.c_str()));
    std::vector<uint8_t> goodBytes = ReadFile(goodPath);
    CEnvironment* sky = NewEnvironment("Sky");
    // A whole and valid file, but of an environment. It is given to a material below, so it fails
    // by its class and not by damage.
    const std::string skyPath = (guitest::HomeFolder() / "Sky.mat").string();
    ASSERT_TRUE(sky->SaveAs(skyPath.c_str()));
    const std::string cutPath = WriteFile(
        "Cut.mat", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + goodBytes.size() / 2));
    std::vector<uint8_t> garbage(500, 0x5A);
    const std::string garbagePath = WriteFile("Garbage.mat", garbage);
    const std::string presetPath = WriteFile("Broken.ani", garbage);
    const std::vector<std::string> damaged = {cutPath, skyPath, garbagePath, presetPath};
    // The bytes before the cells touch the files. They are compared at the end to show that a
    // failed read doesn't write anything back.
    std::vector<std::vector<uint8_t>> damagedBefore;
    for (const std::string& path : damaged)
        damagedBefore.push_back(ReadFile(path));

    // Makes room for five cells in a row: the last starts at x = 290 and ends at 354, within 380,
    // and the cells end at y = 74, within 90.
    m_frame->SetClientSize(wxSize(380, 90));
    m_panel->SetSize(m_frame->GetClientSize());
    const std::vector<std::string> paths = {goodPath, cutPath, skyPath, garbagePath};
    std::vector<CGalleryPreviewCell*> cells;
    std::vector<CPreviewObject*> items;
    for (size_t i = 0; i < paths.size(); ++i) {
        auto* material = Held(new CMaterial);
        // The material gets a path and no content, so what its cell can show has to come from the
        // file.
        material->SetFilePath(paths[i].c_str());
        auto* cell = Make<CMaterialPreviewWindow>(int(i), kFormatMaterial);
        cell->SetMaterial(material, nullptr);
        cells.push_back(cell);
        items.push_back(material);
    }
    auto* set = Held(new CAnimationSet);
    set->SetFilePath(presetPath.c_str());
    auto* presetCell = Make<CAnimationPreviewWindow>(4, kFormatAnimationSet);
    presetCell->SetObject(set, false);
    cells.push_back(presetCell);
    items.push_back(set);
    // Parks the pointer right of and below the cells, which end at (354, 74), so that no tooltip
    // covers them in the screenshot.
    guitest::MoveMouse(m_panel, wxPoint(370, 85));
    for (CGalleryPreviewCell* cell : cells) {
        cell->Refresh();
        guitest::WaitFor([cell] { return cell->IsShownOnScreen(); }, "the cell on the screen");
    }
    guitest::PumpFor(std::chrono::milliseconds(300));

    const wxImage shot = guitest::ScreenShot(m_panel);
    guitest::SavePicture(shot, "galleries/broken-items.png");
    // In the order of the cells: the good material, the cut one, the environment's file, the
    // garbage and the preset.
    const std::vector<bool> broken = {false, true, true, true, true};
    for (size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i]->IsBroken(), broken[i]) << i;
        // The picture's red cross runs through the cell's centre.
        const wxPoint centre =
            cells[i]->GetPosition() + wxPoint(cells[i]->GetSize().x / 2, cells[i]->GetSize().y / 2);
        // The limits leave room for small differences in drawing. The good thumbnail, with a red
        // of 20 and a blue of 230, is far outside them.
        const bool red = shot.GetRed(centre.x, centre.y) > 150 && shot.GetGreen(centre.x, centre.y) < 60 &&
                         shot.GetBlue(centre.x, centre.y) < 60;
        EXPECT_EQ(red, broken[i]) << i;
        if (broken[i]) {
            EXPECT_EQ(cells[i]->GetObject(), nullptr) << i;
            EXPECT_NE(cells[i]->GetToolTip(), nullptr) << i;
        }
    }
    EXPECT_EQ(cells[0]->GetObject(), items[0]);
    // The good thumbnail is the material's blue.
    const wxPoint goodCentre = cells[0]->GetPosition() + wxPoint(32, 32);
    // Only the balance of the two colours is compared, so scaling the 16 pixel thumbnail up to the
    // cell can't upset the check.
    EXPECT_GT(shot.GetBlue(goodCentre.x, goodCentre.y), shot.GetRed(goodCentre.x, goodCentre.y));
    ASSERT_NE(cells[1]->GetToolTip(), nullptr);
    // The material was never given a name, so the text can only come from the file name, Cut.mat.
    EXPECT_NE(cells[1]->GetToolTip()->GetTip().Find("Cut"), wxNOT_FOUND) << "the item's description";

    // A broken item starts no drag and opens no dialog.
    {
        DragRecorder recorder;
        const guitest::BeepCounter beeps;
        guitest::ModalDialogScript dialogs;
        // An editable cell would open its editor on a double-click. Without this call the absence
        // of a dialog would prove nothing about broken items.
        static_cast<CMaterialPreviewWindow*>(cells[1])->SetEditable();
        guitest::Click(cells[1], wxPoint(30, 30));
        guitest::DoubleClick(cells[1], wxPoint(30, 30));
        guitest::Click(presetCell, wxPoint(30, 30));
        EXPECT_TRUE(recorder.drags.empty());
        EXPECT_TRUE(dialogs.Shown().empty());
    }
    for (size_t i = 0; i < damaged.size(); ++i)
        EXPECT_EQ(ReadFile(damaged[i]), damagedBefore[i]) << damaged[i];
    for (CPreviewObject* item : items)
        item->Release();
    good->Release();
    sky->Release();
}

} // namespace
