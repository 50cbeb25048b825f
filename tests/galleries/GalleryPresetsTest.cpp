// The preset galleries: the preset page in a real property sheet, the preset editing dialog and the
// save-preset dialog, driven as the user does, with their files compared after a fresh load of the
// library.

#include "galleries/CAnimationsDialog.h"
#include "galleries/CEditAnimationDialog.h"
#include "galleries/CSaveAnimationDialog.h"

#include "app/CKalvo3DApp.h"
#include "foundation/UndoManager.h"
#include "scene/CAnimationSet.h"
#include "scene/CAnimationSetList.h"
#include "scene/CLightObject.h"
#include "tests/galleries/GalleriesTestSupport.h"

#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/propdlg.h>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace galleriestest;

// FindIndex turns the zero-based index into a list position. The cast gives null for an entry of
// another type, and the tests use the result unchecked, so the index has to name a real category.
CAnimationSetList* CategoryOf(CAnimationSetCategoryList& library, int index) {
    return dynamic_cast<CAnimationSetList*>(library.GetAt(library.FindIndex(index)));
}

// SetValue, unlike ChangeValue, sends a text event, so the dialog's handlers run as if the user
// had typed and can switch OK on or off before the next check. An id without a text control is
// passed over silently.
void SetText(wxWindow& dialog, int id, const char* text) {
    if (auto* edit = Item<wxTextCtrl>(dialog, id))
        edit->SetValue(wxString::FromUTF8(text));
}

// A lighting preset of one light; moving: the light goes somewhere between time 0 and 10.
CLightingSet* NewLighting(const char* name, bool moving) {
    auto* light = new CLightObject;
    light->EnableUndo();
    light->SetName("Key");
    light->SetDescription("Key");
    light->ClearAnimateMode();
    // The two positions are set while animate mode is on, at times 0 and 10, which gives the light
    // two different places to move between. The mode is cleared before the time goes back to 0, so
    // that last step is not made in animate mode.
    if (moving) {
        light->SetAnimateMode();
        light->SetTime(0.0);
        light->SetPosition(CVector(0, 0, 5));
        light->SetTime(10.0);
        light->SetPosition(CVector(5, 2, 5));
        light->ClearAnimateMode();
        light->SetTime(0.0);
    }
    C3DObjectList lights;
    lights.AddTail(light);
    auto* set = Held(new CLightingSet(lights));
    {
        // The suppressor lives just for the emptying of the temporary list and is gone again
        // before the set gets its names.
        KTUndoSuppressor suppress;
        lights.RemoveAllAndFree(false);
    }
    // Description and name start out equal. The description is what control 101 of the dialogs
    // edits and what the tests compare after an edit or a reload.
    set->SetDescription(name);
    set->SetName(name);
    return set;
}

// The caller owns a reference to the result. Category() releases it for presets handed over there;
// a test that keeps the pointer has to call Release itself.
CTransformAnimationSet* NewAnimation(const char* name) {
    auto* set = Held(new CTransformAnimationSet);
    set->SetDescription(name);
    set->SetName(name);
    return set;
}

// Points the two shared libraries at scratch folders for the length of one test, fills them
// through the gallery operations, and holds at most one open property sheet.
class GalleryPresetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        AddProgramResources();
        // The counter is static because GoogleTest builds a new fixture object for each test. The
        // first test gets presets-animations-1 and presets-lighting-1, the second gets the pair
        // ending in 2.
        const std::string n = std::to_string(++s_count);
        m_animations = guitest::HomeFolder() / ("presets-animations-" + n);
        m_lighting = guitest::HomeFolder() / ("presets-lighting-" + n);
        for (const fs::path& root : {m_animations, m_lighting}) {
            // The count starts again at 1 in each run of the program, so a folder of the same name
            // may be left from an earlier run and must be emptied first.
            fs::remove_all(root);
            fs::create_directories(root);
        }
        // The folder settings are globals that outlive the fixture, so the old values are kept for
        // TearDown to put back.
        m_savedRoots[0] = g_AnimationsFolder;
        m_savedRoots[1] = g_LightingFolder;
        g_AnimationsFolder = KTString(m_animations.string().c_str());
        g_LightingFolder = KTString(m_lighting.string().c_str());
    }
    void TearDown() override {
        // The sheet goes first because its page works on the library by reference; after that the
        // presets can be freed. The old folders come back last.
        CloseSheet();
        KTUndoSuppressor suppress;
        AnimationGallery().RemoveAllAndFree(false);
        LightingSetGallery().RemoveAllAndFree(false);
        g_AnimationsFolder = m_savedRoots[0];
        g_LightingFolder = m_savedRoots[1];
    }

    // A category of the library with presets saved into it through the operations.
    CAnimationSetList* Category(GalleryKind kind, const char* name, std::vector<CAnimationSet*> presets) {
        CAnimationSetCategoryList& library = kind == GalleryKind::kLighting ? LightingSetGallery() : AnimationGallery();
        GalleryOperations ops(kind, library);
        CNamedNamedObjectList* category = nullptr;
        // Any result but a refusal is accepted here; the category itself comes back through the
        // reference argument.
        EXPECT_NE(ops.CreateCategory(KTString(name), category), GalleryOperations::kCreateRefused);
        for (CAnimationSet* preset : presets) {
            EXPECT_TRUE(ops.AddNewItem(category, preset));
            // Drops the reference from NewAnimation or NewLighting. From here the library keeps
            // the preset alive, so a test may use its pointer only as long as the preset stays in
            // the library.
            preset->Release();
        }
        return dynamic_cast<CAnimationSetList*>(category);
    }

    // Destroy on a top-level window is deferred to idle time in wxWidgets, hence the pumping
    // before returning. With no sheet open this is harmless, so a test can close the sheet itself
    // and TearDown can call it again. A page reference from Page() is dead afterwards.
    void CloseSheet() {
        if (m_sheet != nullptr)
            m_sheet->Destroy();
        m_sheet = nullptr;
        guitest::PumpUntilIdle();
    }

    // Builds a fresh sheet around one preset page and shows it without a modal loop, so the test
    // goes on running and can press its controls. An earlier sheet is closed first, which ends the
    // life of the page returned before.
    CAnimationsDialog& Page(bool lighting) {
        CloseSheet();
        m_sheet = new wxPropertySheetDialog(nullptr, wxID_ANY, "Gallery Manager");
        m_sheet->CreateButtons(wxOK | wxCANCEL);
        auto* page = lighting ? new CAnimationsDialog(LightingSetGallery(), 4127, 4124, g_LightingFolder, 4106, 1)
                              : new CAnimationsDialog(AnimationGallery(), 4126, 4123, g_AnimationsFolder, 4104, 0);
        // The page must be a child of the book control before AddPage can take it, and it is added
        // before LayoutDialog so that the sheet is sized with it.
        EXPECT_TRUE(page->Create(m_sheet->GetBookCtrl()));
        m_sheet->GetBookCtrl()->AddPage(page, "Presets");
        m_sheet->LayoutDialog();
        m_sheet->Show();
        guitest::PumpUntilIdle();
        return *page;
    }

    // The library read again from its folder, as the program reads it at start.
    static CAnimationSetCategoryList& Reload(bool lighting) {
        // Freeing before loading makes the result come from the files and not from objects still
        // in memory. Category and preset pointers taken earlier must not be used after this call.
        if (lighting) {
            CKalvo3DApp::FreeLightingSets();
            CKalvo3DApp::LoadLightingSets();
            return LightingSetGallery();
        }
        CKalvo3DApp::FreeAnimations();
        CKalvo3DApp::LoadAnimations();
        return AnimationGallery();
    }

    static inline int s_count = 0;
    fs::path m_animations, m_lighting;
    KTString m_savedRoots[2];
    wxPropertySheetDialog* m_sheet = nullptr;
};

// The steps build on each other: Spin in Moves is renamed Twirl, then moved to Spare, and the
// reload at the end has to find Slide alone in Moves and Glide with Twirl in Spare. List indexes
// in later steps depend on the earlier ones.
TEST_F(GalleryPresetsTest, ThePresetPageListsEditsMovesAndDeletes) {
    Category(GalleryKind::kAnimations, "Moves", {NewAnimation("Slide"), NewAnimation("Spin")});
    Category(GalleryKind::kAnimations, "Spare", {NewAnimation("Glide")});
    Category(GalleryKind::kAnimations, "Zero", {});
    CAnimationsDialog& page = Page(false);
    EXPECT_EQ(Lines(page, 101), (std::vector<std::string>{"Moves", "Spare", "Zero"}));
    EXPECT_EQ(Lines(page, 103), (std::vector<std::string>{"Slide", "Spin"}));
    EXPECT_EQ(Item<wxStaticText>(page, 102)->GetLabel().utf8_string(), TextOf(4126));
    for (int id : {105, 106, 107})
        EXPECT_TRUE(IsEnabled(page, id)) << id;
    SelectLine(page, 101, 2);
    for (int id : {105, 106, 107})
        EXPECT_FALSE(IsEnabled(page, id)) << id;
    SelectLine(page, 101, 0);
    SelectLine(page, 103, 1);

    // Edit: the frame buttons are off on the animation page; the name of a preset in another category
    // of the library is refused, then a new name is filed.
    {
        // Both scripts must be in place before button 106 is pressed, because the press runs the
        // modal dialog and returns only after it has ended.
        guitest::ModalDialogScript dialogs;
        guitest::MessageBoxScript boxes;
        boxes.Expect(TextOf(3042), platform::kMessageIconWarning, platform::kAnswerOk);
        dialogs.Expect(
            [](wxDialog& d) {
                for (int id : {1112, 1340, 1477})
                    EXPECT_FALSE(IsEnabled(d, id)) << id;
                // Two kinds of bad name are told apart: an empty one switches OK off at once,
                // while a name already taken leaves OK on and is refused only when OK is pressed.
                // Glide belongs to Spare and the edited preset to Moves, so the check spans
                // categories.
                SetText(d, 101, "");
                EXPECT_FALSE(IsEnabled(d, wxID_OK));
                SetText(d, 101, "Glide");
                EXPECT_TRUE(IsEnabled(d, wxID_OK));
                Press(d, wxID_OK);
                EXPECT_TRUE(d.IsModal()) << "refused with 3042";
                SetText(d, 101, "Twirl");
                SetText(d, 121, "Twirl");
                Press(d, wxID_OK);
            },
            wxID_CANCEL);
        Press(page, 106);
    }
    EXPECT_EQ(Lines(page, 103), (std::vector<std::string>{"Slide", "Twirl"}));
    // The file follows the new name, and the one under the old name must be gone, or a reload
    // would bring Spin back.
    EXPECT_TRUE(fs::exists(m_animations / "Moves/Twirl.q3a"));
    EXPECT_FALSE(fs::exists(m_animations / "Moves/Spin.q3a"));
    // The button keeps the id wxID_CANCEL but reads Close once an edit has been written to disk.
    EXPECT_EQ(Item<wxButton>(*m_sheet, wxID_CANCEL)->GetLabelText().utf8_string(), "Close");

    // Move to the other category.
    SelectLine(page, 103, 1);
    {
        guitest::ModalDialogScript dialogs;
        dialogs.Expect([](wxDialog& d) { SelectLine(d, 101, 1); }, wxID_OK);
        Press(page, 105);
    }
    // The page follows the preset into its new category, so the list checked next is that of
    // Spare.
    EXPECT_EQ(page.GetCategoryIndex(), 1);
    EXPECT_EQ(Lines(page, 103), (std::vector<std::string>{"Glide", "Twirl"}));
    EXPECT_TRUE(fs::exists(m_animations / "Spare/Twirl.q3a"));
    EXPECT_FALSE(fs::exists(m_animations / "Moves/Twirl.q3a"));

    // A preset without a file: delete does nothing, even after Yes.
    CAnimationSetList* spare = CategoryOf(AnimationGallery(), 1);
    CTransformAnimationSet* unfiled = NewAnimation("Unfiled");
    spare->GetList().InsertSorted(unfiled);
    unfiled->Release();
    page.FillItems();
    SelectLine(page, 103, 2);
    ASSERT_EQ(std::string(page.GetSelectedItem()->GetDescription().GetString()), "Unfiled");
    {
        guitest::MessageBoxScript boxes;
        boxes.Expect(TextOf(3043), platform::kMessageYesNo | platform::kMessageIconQuestion, platform::kAnswerYes);
        Press(page, 107);
    }
    EXPECT_EQ(Lines(page, 103), (std::vector<std::string>{"Glide", "Twirl", "Unfiled"}));
    {
        KTUndoSuppressor suppress;
        spare->GetList().RemoveAt(spare->GetList().Find(unfiled));
    }
    guitest::SavePicture(guitest::ScreenShot(m_sheet), "galleries/presets-page.png");
    // The page shows presets that Reload is about to free, so the sheet has to be closed first.
    CloseSheet();

    CAnimationSetCategoryList& again = Reload(false);
    // The count of 3 includes Zero: a category without presets survives a reload too.
    ASSERT_EQ(again.GetCount(), 3);
    EXPECT_EQ(Names(CategoryOf(again, 0)->GetList()), std::vector<std::string>{"Slide"});
    EXPECT_EQ(Names(CategoryOf(again, 1)->GetList()), (std::vector<std::string>{"Glide", "Twirl"}));
}

// Frame buttons need both a caller that allows choosing and a preset with animation. The second
// half checks that the choice reaches the preset only through OK.
TEST_F(GalleryPresetsTest, TheEditingDialogChoosesFramesOnlyForAnimatedPresetsAndCancelKeepsThem) {
    CLightingSet* moving = NewLighting("Sunrise", true);
    CLightingSet* still = NewLighting("Studio", false);
    ASSERT_TRUE(moving->HasAnimation());
    // The test steps two frames on, so a start at frame 0 needs at least three frames for frame 2
    // to exist.
    ASSERT_GT(moving->GetPreviewFrameCount(), 2u);
    Category(GalleryKind::kLighting, "Outdoor", {moving, still});
    Category(GalleryKind::kAnimations, "Moves", {NewAnimation("Evening")});
    struct Case {
        CAnimationSet* preset;
        bool choosesFrame;
        bool enabled;
    };
    // Of the three cases only the first has both conditions: the still preset fails for want of
    // animation, the last one because choosing is not allowed. The dialogs are never run; the
    // button states must be right after construction.
    for (const Case& c : {Case{moving, true, true}, Case{still, true, false}, Case{moving, false, false}}) {
        CEditAnimationDialog dialog(c.preset, LightingSetGallery(), KTString("Edit"), nullptr, c.choosesFrame);
        for (int id : {1112, 1340, 1477})
            EXPECT_EQ(IsEnabled(dialog, id), c.enabled) << c.preset->GetDescription().GetString() << " " << id;
    }

    // A frame chosen and then cancelled leaves the preview frame; chosen and OK keeps it.
    const uint32_t before = moving->GetPreviewHandle();
    // Cancel has to come first. It leaves the preview frame at its old value, so the OK round
    // starts from the same frame and also ends at before + 2; the other way round the second round
    // would start two frames later.
    for (int answer : {wxID_CANCEL, wxID_OK}) {
        CEditAnimationDialog dialog(moving, LightingSetGallery(), KTString("Edit"), nullptr, true);
        guitest::ModalDialogScript dialogs;
        dialogs.Expect(
            [&](wxDialog& d) {
                Press(d, 1112);
                Press(d, 1112);
                Press(d, 1477);
                // The name of a preset in another library is no clash.
                SetText(d, 101, "Evening");
                // When OK is not pressed, the dialog is still open at the end of the callback and
                // the script closes it with wxID_CANCEL.
                if (answer == wxID_OK)
                    Press(d, wxID_OK);
            },
            wxID_CANCEL);
        EXPECT_EQ(dialog.DoModal(), answer);
        // The dialog reports the chosen frame in both rounds, even after Cancel; only the preset's
        // own preview frame tells whether the choice was taken over.
        EXPECT_EQ(dialog.GetChosenFrame(), before + 2);
        EXPECT_EQ(moving->GetPreviewHandle(), answer == wxID_OK ? before + 2 : before);
    }
    EXPECT_STREQ(moving->GetDescription().GetString(), "Evening");
}

TEST_F(GalleryPresetsTest, SavingAPresetNeedsACategoryAndAsksBeforeReplacing) {
    CLightingSet* preset = NewLighting("Dawn", true);
    const KTString extension("q3l");
    // The extension is written out above, so this makes sure it still equals text 4106, the id
    // Page() passes for lighting.
    ASSERT_EQ(TextOf(4106), "q3l");
    {
        CSaveAnimationDialog dialog(preset, LightingSetGallery(), KTString(TextOf(4121).c_str()),
                                    g_LightingFolder, extension, nullptr);
        guitest::ModalDialogScript dialogs;
        dialogs.Expect(
            [&](wxDialog& d) {
                EXPECT_EQ(Item<wxChoice>(d, 111)->GetCount(), 0u);
                EXPECT_FALSE(IsEnabled(d, wxID_OK)) << "no category";
                // Button 112 opens a second modal dialog on top of this one, so its script has to
                // be set up inside the callback, before the press.
                guitest::ModalDialogScript prompts;
                prompts.Expect(TypeName("Sky"), wxID_OK);
                Press(d, 112);
                // The new category is selected without further help, and that alone is enough to
                // switch OK on.
                EXPECT_EQ(Item<wxChoice>(d, 111)->GetSelection(), 0);
                EXPECT_TRUE(IsEnabled(d, wxID_OK));
                SetText(d, 121, "");
                EXPECT_FALSE(IsEnabled(d, wxID_OK));
                SetText(d, 121, "Dawn light");
                // The colon and question mark stay in the preset's name but become spaces in the
                // file name. The colon's space joins the one already there, so the file is "Dawn",
                // two spaces, "early", a space and the extension.
                SetText(d, 101, "Dawn: early?");
                Press(d, 1485);
                Press(d, 1486);
                Press(d, wxID_OK);
            },
            wxID_CANCEL);
        EXPECT_EQ(dialog.DoModal(), wxID_OK);
        EXPECT_EQ(std::string(dialog.GetTitle().utf8_str()), TextOf(4121));
    }
    EXPECT_EQ(preset->GetCurrentFrame(), 1u);
    CAnimationSetList* sky = CategoryOf(LightingSetGallery(), 0);
    EXPECT_EQ(Names(sky->GetList()), std::vector<std::string>{"Dawn: early?"});
    EXPECT_TRUE(fs::exists(m_lighting / "Sky/Dawn  early .q3l"));

    // The same name again: No returns to the text, Yes replaces the entry and the file.
    CLightingSet* second = NewLighting("Dawn: early?", false);
    // A picture of the folder before the second save, to prove that answering No changes nothing
    // on disk.
    const auto tree = Tree(m_lighting);
    // No comes first, while the old entry and file are still there to compare; Yes then replaces
    // them.
    for (int answer : {platform::kAnswerNo, platform::kAnswerYes}) {
        CSaveAnimationDialog dialog(second, LightingSetGallery(), KTString("Save"), g_LightingFolder, extension,
                                    nullptr);
        guitest::ModalDialogScript dialogs;
        guitest::MessageBoxScript boxes;
        boxes.Expect(TextOf(3047), platform::kMessageYesNo | platform::kMessageIconWarning, answer);
        dialogs.Expect(
            [&](wxDialog& d) {
                // Nothing is typed or selected, so this also relies on the dialog opening with a
                // category chosen and the preset's own names filled in.
                Press(d, wxID_OK);
                EXPECT_EQ(d.IsModal(), answer == platform::kAnswerNo);
            },
            wxID_CANCEL);
        EXPECT_EQ(dialog.DoModal(), answer == platform::kAnswerNo ? wxID_CANCEL : wxID_OK);
        if (answer == platform::kAnswerNo)
            EXPECT_EQ(Tree(m_lighting), tree);
    }
    ASSERT_EQ(sky->GetList().GetCount(), 1);
    // The entry must be the saved object itself, and the count of 1 shows that it took the old
    // one's place and was not added beside it.
    EXPECT_EQ(sky->GetList().GetObjectAt(sky->GetList().GetHeadPosition()), second);
    // Read now, because the reload frees the library and the test gives up its own reference on
    // the next line.
    const uint32_t frames = second->GetPreviewFrameCount(), frame = second->GetCurrentFrame();
    second->Release();
    preset->Release();

    // A fresh load gives the replacing preset with its frame count and frame.
    CAnimationSetCategoryList& reloaded = Reload(true);
    ASSERT_EQ(reloaded.GetCount(), 1);
    auto* read = dynamic_cast<CLightingSet*>(CategoryOf(reloaded, 0)->GetList().GetObjectAt(
        CategoryOf(reloaded, 0)->GetList().GetHeadPosition()));
    ASSERT_NE(read, nullptr);
    read->EnsureLoaded();
    EXPECT_STREQ(read->GetDescription().GetString(), "Dawn: early?");
    EXPECT_EQ(read->GetPreviewFrameCount(), frames);
    // Old and new preset share one name, so this is what tells them apart: the replaced one moved,
    // and the one read back must not.
    EXPECT_FALSE(read->HasAnimation());
    EXPECT_EQ(read->GetCurrentFrame(), frame);
    EXPECT_STREQ(read->GetName().GetString(), "Dawn: early?");
}

TEST_F(GalleryPresetsTest, AFailedSaveKeepsTheReplacedEntryAndItsFile) {
    CAnimationSetList* moves = Category(GalleryKind::kAnimations, "Moves", {NewAnimation("Slide")});
    const fs::path file = m_animations / "Moves/Slide.q3a";
    // Tests run as root, so a folder stands where the file goes.
    fs::remove(file);
    // The regular file has to be removed before a folder can take its path. Opening that path for
    // writing then fails whatever rights the user has.
    fs::create_directories(file);
    CTransformAnimationSet* preset = NewAnimation("Slide");
    {
        CSaveAnimationDialog dialog(preset, AnimationGallery(), KTString("Save"), g_AnimationsFolder,
                                    KTString(TextOf(4104).c_str()), nullptr);
        guitest::ModalDialogScript dialogs;
        guitest::MessageBoxScript boxes;
        // The order matters: first the question whether to replace, answered Yes, then the message
        // about the failed save.
        boxes.Expect(TextOf(3047), platform::kMessageYesNo | platform::kMessageIconWarning, platform::kAnswerYes);
        boxes.Expect(TextOf(3050), platform::kMessageIconWarning, platform::kAnswerOk);
        dialogs.Expect(
            [&](wxDialog& d) {
                Press(d, wxID_OK);
                // After the failure the dialog stays open, so the user can try again; the script
                // then ends it with wxID_CANCEL.
                EXPECT_TRUE(d.IsModal());
            },
            wxID_CANCEL);
        EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
    }
    EXPECT_EQ(Names(moves->GetList()), std::vector<std::string>{"Slide"});
    // Both presets are called Slide, so the names alone could not show which is in the list; the
    // pointers must be compared.
    EXPECT_NE(moves->GetList().GetObjectAt(moves->GetList().GetHeadPosition()), preset);
    // A preset that was not saved must not keep a path, or it would look as if it had a file.
    EXPECT_TRUE(preset->GetFilePath().IsEmpty());
    EXPECT_TRUE(fs::is_directory(file));
    preset->Release();
}

} // namespace
