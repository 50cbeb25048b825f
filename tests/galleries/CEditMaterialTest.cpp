// The material edit dialog, modal under the harness: every control set through its events or the
// mouse, OK pressed, and the finish the material's current key then holds compared with the values
// the control table gives for the positions set; the preview against a frame rendered here; image
// loading; the name checks; Cancel.

#include "galleries/CEditMaterial.h"

#include "app/AppResources.h"
#include "app/CKalvo3DApp.h"
#include "materials/LibraryItemFile.h"
#include "materials/patterns/CImagePattern.h"
#include "materials/patterns/CTransformModulator.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "scene/C3DObject.h"
#include "scene/C3DObjectSurfaces.h"
#include "scene/CSceneObject.h"
#include "tests/galleries/GalleriesTestSupport.h"
#include "tests/support/gui/ColourDialog.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/colordlg.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using namespace galleriestest;
using guitest::ModalDialogScript;
using M = CEditMaterial;

// Fixture for tests that edit a material in the dialog. A test builds a material, passes Run the
// steps to carry out while the dialog is up, and then checks what the material's keys hold.
// Because Run returns the dialog's answer, a test can tell a stored edit from a cancelled one
// before it looks at the values.
class EditMaterialTest : public ::testing::Test {
protected:
    // Repeating this for each test costs nothing: the helper does its work in the initialiser of a
    // function static, so only the first call in the process adds the resources.
    void SetUp() override { AddProgramResources(); }

    // Runs the dialog on the material; the steps run while it is up (after them it ends as Cancel
    // unless they ended it); after runs with the dialog before it goes.
    int Run(CMaterial* material, CSceneObject* scene, const std::function<void(CEditMaterial&)>& steps,
            const std::function<void(CEditMaterial&)>& after = {}) {
        // The script has to be in place before DoModal, which blocks until the dialog ends; the
        // steps therefore run from inside that call. A failed ASSERT in the steps leaves only
        // their lambda, and the dialog then ends as Cancel, so a test can't hang on it.
        ModalDialogScript dialogs;
        CEditMaterial dialog(material, scene, -1, nullptr);
        EXPECT_TRUE(dialog.IsLoaded());
        dialogs.Expect([&](wxDialog&) { steps(dialog); }, wxID_CANCEL);
        const int answer = dialog.DoModal();
        // The modal loop is over but the dialog object still exists. This is the last chance to
        // copy what it owns, such as the preview image, before it is destroyed on return.
        if (after)
            after(dialog);
        return answer;
    }
};

// A swatch set as the user sets it: a double-click and the colour dialog.
void SetSwatch(wxDialog& dialog, int id, unsigned char r, unsigned char g, unsigned char b) {
    // This script is nested in the one Run holds: the edit dialog stays modal while the colour
    // dialog opens on top of it and is answered here.
    ModalDialogScript colours;
    colours.Expect(
        [&](wxDialog& chooser) {
            // GdkRGBA takes fractions from 0 to 1, so 0x40 goes in as 64 / 255, about 0.251. The
            // tests expect the same quotient back in the finish.
            guitest::ChooseInColourDialog(chooser, GdkRGBA{r / 255.0, g / 255.0, b / 255.0, 1.0});
        },
        wxID_OK);
    wxWindow* swatch = dialog.FindWindow(id);
    // ASSERT returns from this helper only. The calling test goes on, with the failure recorded.
    ASSERT_NE(swatch, nullptr);
    guitest::MoveMouse(swatch, wxPoint(1, 1));
    // The wait is longer than GTK's default double-click time of 400 ms, so clicks made on an
    // earlier swatch can't be counted together with the two that follow.
    guitest::PumpFor(std::chrono::milliseconds(600));
    guitest::DoubleClick(swatch, wxPoint(swatch->GetClientSize().x / 2, swatch->GetClientSize().y / 2));
    guitest::PumpUntilIdle();
    EXPECT_EQ(colours.Shown().size(), 1u) << "the colour dialog of swatch " << id;
}

// Gives the map two stops that differ in red and blue: (0, 0.5, 1) at position 0 and (1, 0.5, 0)
// at position 1. InsertSorted is handed each new stop, and nothing here frees them.
void AddStops(CColorMap& map) {
    for (float position : {0.0f, 1.0f}) {
        auto* stop = new CColorMap;
        stop->SetPosition(position);
        stop->baseColor = CColor(position, 0.5f, 1.0f - position);
        map.InsertSorted(stop);
    }
}

// The order of the conditions matters: validity and equal sizes are established before memcmp
// reads GetImageSize() bytes from both buffers. Two invalid images count as different, so a
// preview that was never made can't pass as a match.
bool SameImage(const KTMemoryDIB& a, const KTMemoryDIB& b) {
    return a.IsValid() && b.IsValid() && a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
           a.GetImageSize() == b.GetImageSize() &&
           std::memcmp(a.GetBits(), b.GetBits(), a.GetImageSize()) == 0;
}

// The frame a preview renderer of the dialog's kind draws of the finish.
std::unique_ptr<KTMemoryDIB> RenderHere(const CFinish& finish) {
    // Builds a throwaway material around the finish and renders one frame of it, giving a
    // reference that doesn't depend on the dialog. Comparisons with it are byte for byte, so the
    // renderer's arguments must stay those of the dialog's preview.
    CPreviewSceneRenderer renderer(1, 0);
    auto* material = Held(new CMaterial);
    material->SetFinish(finish, nullptr);
    material->SetTime(0.0);
    renderer.ApplyMaterial(material);
    EXPECT_EQ(renderer.RenderFrame(), 1);
    // The frame is copied because the renderer is a local and is gone when the function returns.
    auto image = std::make_unique<KTMemoryDIB>(*renderer.GetOutputImage());
    material->Release();
    return image;
}

// One pass through nearly the whole dialog: the positions on opening, then an edit of each kind, a
// preview and OK. The colour pattern starts with both modulators and the bump pattern with none,
// so both changing an existing modulator and creating one are covered.
TEST_F(EditMaterialTest, AProceduralFinishEditedControlByControlIsStoredAsTheControlTableGives) {
    CMaterial* material = NewMaterial("Lacquer");
    // This is a reference into the first key, so the changes below build the stored finish
    // directly.
    CFinish& start = FirstFinish(material);
    start.colorMap.SetPattern(new CCheckerPattern);
    AddStops(start.colorMap);
    auto* transform = new CTransformModulator;
    transform->GetTransform().SetScale(CVector(2, 2, 2));
    start.colorMap.GetPattern()->GetModulators().AddTransformModulator(transform);
    auto* noise = new CNoiseModulator;
    noise->octaves = 3;
    start.colorMap.GetPattern()->GetModulators().AddNoiseModulator(noise);
    start.normalMap.SetPattern(new CBumpsPattern);
    material->SetTime(0.0);
    const CUniqueID oldId = material->id;

    // Filled by the second callback, since the dialog and its own image no longer exist when the
    // comparisons at the end are made.
    std::unique_ptr<KTMemoryDIB> shownPreview;
    const int answer = Run(
        material, nullptr,
        [&](CEditMaterial& d) {
            // As opened: the pattern, the pairs and the shading terms.
            EXPECT_EQ(Selection(d, M::kColorListId), 4);
            EXPECT_EQ(Selection(d, M::kBumpListId), 3);
            EXPECT_EQ(Position(d, M::kColorScaleId), 3) << "10 log10 2, truncated";
            // On opening, the label shows the stored scale itself and not the value of the
            // truncated position, which would be 10^0.3, about 1.995.
            EXPECT_EQ(Label(d, M::kColorScaleLabelId), "2.0");
            EXPECT_EQ(Position(d, M::kColorOctavesId), 3);
            EXPECT_EQ(Label(d, M::kColorOctavesLabelId), "3");
            // The bump pattern has no transform modulator yet, so its scale slider is disabled and
            // rests at the low end of its range.
            EXPECT_FALSE(IsEnabled(d, M::kBumpScaleId));
            EXPECT_EQ(Position(d, M::kBumpScaleId), -20);
            EXPECT_EQ(Position(d, M::kBumpOctavesId), 1);
            EXPECT_EQ(Position(d, M::kDiffuseId), 60);
            EXPECT_EQ(Position(d, M::kPhongId), 100);
            // The slider runs on negative values, position = -10 × size, so -200 is a size of 20.
            // The label shows (30 - 20) / 30 = 0.33.
            EXPECT_EQ(Position(d, M::kPhongSizeId), -200);
            EXPECT_EQ(Label(d, M::kPhongSizeLabelId), "0.33");
            EXPECT_FALSE(IsShown(d, M::kRepeatXId)) << "no image mode";

            Slide(d, M::kColorScaleId, 7);
            // 10^(7 / 10) is 5.0119, shown with two decimals. The label follows the slider event
            // alone, with no OK or preview needed.
            EXPECT_EQ(Label(d, M::kColorScaleLabelId), "5.01") << "while scrolling";
            Slide(d, M::kColorOctavesId, 4);
            Slide(d, M::kTransparencyId, 30);
            EXPECT_EQ(Label(d, M::kTransparencyLabelId), "0.30");
            Slide(d, M::kBumpAmountId, 120);
            // Ticking the check is what gives the bump pattern a transform modulator, so it comes
            // before the scale slide that writes to it. The noise check and the octaves slide
            // below follow the same order.
            Check(d, M::kBumpTransformId, true);
            Slide(d, M::kBumpScaleId, -5);
            Check(d, M::kBumpNoiseId, true);
            Slide(d, M::kBumpOctavesId, 5);
            Slide(d, M::kDiffuseId, 150);
            Slide(d, M::kPhongId, 35);
            Slide(d, M::kPhongSizeId, -120);
            // -120 means a size of 12, and (30 - 12) / 30 = 0.60.
            EXPECT_EQ(Label(d, M::kPhongSizeLabelId), "0.60");
            SetSwatch(d, M::kAmbientId, 0x40, 0x80, 0xC0);
            SetSwatch(d, M::kSecondColorId, 0x11, 0x22, 0x33);
            Press(d, M::kRenderPreviewId);
            EXPECT_EQ(Label(d, M::kStatusId), LoadStringText(1758).utf8_string());
            EXPECT_FALSE(IsShown(d, M::kStatusId)) << "shown only while rendering";
            EXPECT_FALSE(IsShown(d, M::kProgressId));
            // The mask picks out two flags and expects exactly one of them: the finish has been
            // previewed and no further preview is pending. An edit after the press would spoil
            // this, so all the edits come first.
            EXPECT_EQ(d.GetStateFlags() & (M::kPreviewPending | M::kFinishPreviewed), M::kFinishPreviewed);
            guitest::SavePicture(guitest::ScreenShot(&d), "galleries/edit-material-dialog.png");
            Press(d, wxID_OK);
        },
        [&](CEditMaterial& d) {
            // A missing image leaves shownPreview null, which the ASSERT_NE further down reports
            // as a failure instead of crashing here.
            if (d.GetPreviewImage() != nullptr)
                shownPreview = std::make_unique<KTMemoryDIB>(*d.GetPreviewImage());
        });
    ASSERT_EQ(answer, wxID_OK);

    const CFinish& f = FirstFinish(material);
    CPattern* colour = f.colorMap.GetPattern();
    ASSERT_NE(dynamic_cast<CCheckerPattern*>(colour), nullptr);
    const CVector scale = colour->GetModulators().GetTransformModulator()->GetTransform().GetScale();
    // The one slider sets all three axes alike: position 7 gives 10^0.7 on x, y and z.
    for (double s : {scale.x, scale.y, scale.z})
        EXPECT_NEAR(s, std::pow(10.0, 7 / 10.0), 1e-9);
    EXPECT_EQ(colour->GetModulators().GetNoiseModulator()->octaves, 4);
    ASSERT_EQ(f.colorMap.GetStopCount(), 2);
    // The stops are kept sorted by position, so the head is the one at 0. It is also the stop
    // selected on opening, which is why the transparency slide reached it and not the map's own
    // colour.
    auto* first = static_cast<CColorMap*>(f.colorMap.GetStops().GetHead());
    EXPECT_FLOAT_EQ(first->baseColor.m_transparency, 30 / 100.0f) << "the selected stop's";
    EXPECT_FLOAT_EQ(f.normalMap.amount, 120 / 100.0f);
    CPattern* bump = f.normalMap.GetPattern();
    ASSERT_NE(dynamic_cast<CBumpsPattern*>(bump), nullptr);
    ASSERT_NE(bump->GetModulators().GetTransformModulator(), nullptr);
    // Position -5 gives 10^-0.5, about 0.316, in the modulator that the check created.
    EXPECT_NEAR(bump->GetModulators().GetTransformModulator()->GetTransform().GetScale().x,
                std::pow(10.0, -0.5), 1e-9);
    EXPECT_EQ(bump->GetModulators().GetNoiseModulator()->octaves, 5);
    EXPECT_FLOAT_EQ(f.diffuse, 150 / 100.0f);
    EXPECT_FLOAT_EQ(f.phong, 35 / 100.0f);
    EXPECT_FLOAT_EQ(f.phongSize, -120 / -10.0f);
    EXPECT_FLOAT_EQ(f.ambient.m_red, 0x40 / 255.0f);
    EXPECT_FLOAT_EQ(f.ambient.m_green, 0x80 / 255.0f);
    EXPECT_FLOAT_EQ(f.ambient.m_blue, 0xC0 / 255.0f);
    // The second colour swatch is stored as the finish's reflection.
    EXPECT_FLOAT_EQ(f.reflection.m_red, 0x11 / 255.0f);
    EXPECT_FLOAT_EQ(f.reflection.m_blue, 0x33 / 255.0f);
    EXPECT_TRUE(f.texture.IsValid()) << "the texture was baked";
    EXPECT_EQ(f.texture.GetWidth(), CFinish::kTextureSize);
    EXPECT_STREQ(material->GetName().GetString(), "Lacquer");
    EXPECT_FALSE(material->id == oldId) << "a new id";

    // The preview is the frame of the stored finish, and the key's thumbnail is that preview.
    ASSERT_NE(shownPreview, nullptr);
    // The stored finish carries a baked texture. The copy drops it, so that the frame is rendered
    // from the pattern itself and can match the preview byte for byte, while the stored finish
    // stays as it is.
    CFinish unbaked = f;
    unbaked.texture.FreeImage();
    EXPECT_TRUE(SameImage(*RenderHere(unbaked), *shownPreview));
    EXPECT_TRUE(SameImage(material->GetKeys()->GetFinishKey(0)->preview, *shownPreview));
    guitest::SavePicture(ImageOf(*shownPreview), "galleries/edit-material-preview.png");
    material->Release();
}

// Two runs on the same material: OK with nothing touched must leave the key alone, and OK after a
// single slide must store the value and renew the thumbnail.
TEST_F(EditMaterialTest, ASliderAloneIsStoredAndOkWithoutAChangeStoresOnlyTheNameAndANewId) {
    CMaterial* material = NewMaterial("Plain");
    KTMemoryDIB thumbnail;
    // The 4 × 4 size serves as a marker. It differs from the preview's size, so the width alone
    // tells whether the thumbnail was kept or replaced.
    thumbnail.Create(4, 4, 24);
    material->GetKeys()->GetFinishKey(0)->preview = thumbnail;
    const std::vector<uint8_t> finishBefore = RecordOf(&FirstFinish(material));

    // Nothing changed: the finish and the thumbnail stay, the name is stored, the id is new.
    CUniqueID id = material->id;
    ASSERT_EQ(Run(material, nullptr,
                  [&](CEditMaterial& d) {
                      // Apart from the flag for created controls, no state flag may be set yet:
                      // filling the controls on opening must not count as an edit, or OK would
                      // store a finish that nobody changed.
                      EXPECT_EQ(d.GetStateFlags() & ~M::kControlsCreated, 0u);
                      Press(d, wxID_OK);
                  }),
              wxID_OK);
    EXPECT_EQ(RecordOf(&FirstFinish(material)), finishBefore);
    EXPECT_EQ(material->GetKeys()->GetFinishKey(0)->preview.GetWidth(), 4);
    EXPECT_FALSE(material->id == id);

    // Only the diffuse slider: stored, with a new thumbnail.
    id = material->id;
    ASSERT_EQ(Run(material, nullptr,
                  [&](CEditMaterial& d) {
                      // No preview is requested here, so the new thumbnail checked below comes
                      // from OK itself.
                      Slide(d, M::kDiffuseId, 25);
                      Press(d, wxID_OK);
                  }),
              wxID_OK);
    EXPECT_FLOAT_EQ(FirstFinish(material).diffuse, 0.25f);
    EXPECT_EQ(material->GetKeys()->GetFinishKey(0)->preview.GetWidth(), GetPreviewWidth());
    EXPECT_FLOAT_EQ(material->finish.diffuse, 0.25f) << "the material shows its edited key";
    material->Release();
}

// Keys at 0 and 10 with the time set to 5 leave the material between them, with keyA the earlier
// and keyB the later. The edit has to land in keyA alone.
TEST_F(EditMaterialTest, AnAnimatedMaterialStoresIntoTheKeyAtOrBeforeItsTime) {
    CMaterial* material = NewMaterial("Fade");
    CFinishKeyFrameList* keys = material->GetKeys();
    auto* later = static_cast<CFinishKeyFrame*>(keys->CreateKeyAt(keys->GetFinishKey(0), 10.0));
    ASSERT_NE(later, nullptr);
    // Makes the two keys tell apart in the dialog: the first would show diffuse 60, this one 90,
    // and an even blend of both 75.
    later->finish.diffuse = 0.9f;
    material->SetTime(5.0);
    ASSERT_EQ(material->keyA, keys->GetFinishKey(0));
    ASSERT_EQ(material->keyB, later);
    const std::vector<uint8_t> laterBefore = RecordOf(&later->finish);

    ASSERT_EQ(Run(material, nullptr,
                  [&](CEditMaterial& d) {
                      EXPECT_EQ(Position(d, M::kDiffuseId), 60) << "the key at or before the time";
                      Slide(d, M::kPhongId, 150);
                      Press(d, wxID_OK);
                  }),
              wxID_OK);
    EXPECT_FLOAT_EQ(keys->GetFinishKey(0)->finish.phong, 1.5f);
    EXPECT_EQ(RecordOf(&later->finish), laterBefore) << "the later key untouched";
    material->Release();
}

// Runs the dialog twice on the same image pattern, first cancelled and then accepted, so the same
// two checks show both that the working copy is separate and that OK stores it.
TEST_F(EditMaterialTest, AnImagePatternOpensInImageModeAndTheRepeatChecksAreStored) {
    CMaterial* material = NewMaterial("Photo");
    auto* image = new CImagePattern;
    image->image.bitmap.Create(8, 8, 24);
    // The two flags start out different, so a mix-up of the X and Y checks would show on opening
    // as well as after storing.
    image->image.tileX = 1;
    image->image.tileY = 0;
    FirstFinish(material).colorMap.SetPattern(image);
    material->SetTime(0.0);

    ASSERT_EQ(Run(material, nullptr,
                  [&](CEditMaterial& d) {
                      EXPECT_EQ(Selection(d, M::kColorListId), 23);
                      for (int id : {1850, 1849, 1851, 2187, 1845, 1846, 2185, 1847, 1848, 2186})
                          EXPECT_FALSE(IsShown(d, id)) << id;
                      for (int id : {2090, 2091, 2093, 1112, 2001})
                          EXPECT_TRUE(IsShown(d, id)) << id;
                      EXPECT_TRUE(Item<wxCheckBox>(d, M::kRepeatXId)->GetValue());
                      EXPECT_FALSE(Item<wxCheckBox>(d, M::kRepeatYId)->GetValue());
                      Check(d, M::kRepeatXId, false);
                      Check(d, M::kRepeatYId, true);
                      // Leaving image mode shows the pattern controls again; index 0 disables the
                      // modulator checks.
                      Choose(d, M::kColorListId, 0);
                      EXPECT_TRUE(IsShown(d, 1849));
                      EXPECT_FALSE(IsShown(d, 2090));
                      EXPECT_FALSE(IsEnabled(d, M::kColorTransformId));
                      EXPECT_FALSE(IsEnabled(d, M::kColorNoiseId));
                      // Index 0 stands for no pattern: the working finish drops its image pattern,
                      // while the material's own key keeps it.
                      EXPECT_EQ(d.GetWorkingFinish().colorMap.GetPattern(), nullptr);
                      d.EndModal(wxID_CANCEL);
                  }),
              wxID_CANCEL);
    // Cancel: the repeat flags changed on the working copy only.
    EXPECT_EQ(image->image.tileX, 1);

    ASSERT_EQ(Run(material, nullptr,
                  [&](CEditMaterial& d) {
                      Check(d, M::kRepeatXId, false);
                      Check(d, M::kRepeatYId, true);
                      Press(d, wxID_OK);
                  }),
              wxID_OK);
    // The pattern is looked up again in the key and not read through image, because OK may have
    // put another object in its place.
    auto* stored = dynamic_cast<CImagePattern*>(FirstFinish(material).colorMap.GetPattern());
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->image.tileX, 0);
    EXPECT_EQ(stored->image.tileY, 1);
    material->Release();
}

// Checks position = 10 log10(scale), truncated and held within -20 to 20. 0.01 gives -20 and 100
// gives 20 exactly, while 1e9 would give 90 and is held at 20. Zero, negative and NaN scales have
// no finite logarithm and go to -20. The label still shows the stored scale, with one decimal, so
// 0.01 reads "0.0".
TEST_F(EditMaterialTest, StoredValuesPlaceTheSlidersAtTheTruncatedClampedPositions) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double scale;
        int position;
        const char* label;
    } scales[] = {{1.0, 0, "1.0"},     {0.01, -20, "0.0"}, {100.0, 20, "100.0"},     {0.0, -20, "0.0"},
                  {-3.0, -20, "-3.0"}, {nan, -20, "nan"},  {1e9, 20, "1000000000.0"}};
    for (const auto& c : scales) {
        CMaterial* material = NewMaterial("Scaled");
        CFinish& finish = FirstFinish(material);
        finish.colorMap.SetPattern(new CMarblePattern);
        auto* transform = new CTransformModulator;
        transform->GetTransform().SetScale(CVector(c.scale, c.scale, c.scale));
        finish.colorMap.GetPattern()->GetModulators().AddTransformModulator(transform);
        // 0.5004 × 100 is 50.04, which truncates to 50. Writing 50 / 100 back would lose the
        // 0.0004, so this value shows whether a scroll to the same place changes the stored one.
        finish.colorMap.baseColor.m_transparency = 0.5004f;
        material->SetTime(0.0);
        const std::vector<uint8_t> before = RecordOf(&FirstFinish(material));
        Run(material, nullptr, [&](CEditMaterial& d) {
            EXPECT_EQ(Position(d, M::kColorScaleId), c.position) << c.scale;
            // The text printed for a NaN can vary between C libraries, for instance in its sign,
            // so only finite scales have their label checked.
            if (std::isfinite(c.scale)) {
                EXPECT_EQ(Label(d, M::kColorScaleLabelId), c.label) << c.scale;
            }
            EXPECT_TRUE(Item<wxCheckBox>(d, M::kColorTransformId)->GetValue());
            // No stop is selected: the slider shows the map's own transparency, and 50 is within
            // 0.001 of 0.5004, so a scroll there keeps it.
            EXPECT_EQ(Position(d, M::kTransparencyId), 50);
            Slide(d, M::kTransparencyId, 50);
            EXPECT_FLOAT_EQ(d.GetWorkingFinish().colorMap.baseColor.m_transparency, 0.5004f);
        });
        // Comparing bytes also works for the NaN scale, which would never equal itself as a
        // number.
        EXPECT_EQ(RecordOf(&FirstFinish(material)), before) << "Cancel leaves the finish's record as it was";
        material->Release();
    }
    // Positions mean 10^(x / 10).
    EXPECT_NEAR(std::pow(10.0, -20 / 10.0), 0.01, 1e-12);
    EXPECT_DOUBLE_EQ(CEditMaterial::PhongSizeLabel(-200), (30.0 - 20.0) / 30.0);
}

// Goes through the file prompt in every outcome: cancelled, unreadable, readable, and a reload by
// the button. Each failure must put the list back to index 0 with no pattern, which is also the
// state the next attempt starts from.
TEST_F(EditMaterialTest, ImageFilesFromThePromptAreReadOrRefusedWithTheLibrarysReason) {
    // The leading | and @ must be taken as plain parts of the file name. The images have different
    // widths, 6 and 5, so the width shows which file was loaded.
    const std::string good = WriteFile("|leading bar.png", PngFile(6, 4, 200, 10, 10));
    const std::string at = WriteFile("@at sign.png", PngFile(5, 5, 10, 200, 10));
    const std::string text = WriteFile("notes.png", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'});
    std::vector<uint8_t> cut = PngFile(32, 32, 1, 2, 3);
    // Keeping a third of the bytes leaves a file that begins as a real PNG and ends early, unlike
    // the text file, which is no PNG from its first byte.
    cut.resize(cut.size() / 3);
    const std::string shortened = WriteFile("cut.png", cut);

    CMaterial* material = NewMaterial("Loaded");
    Run(material, nullptr, [&](CEditMaterial& d) {
        {
            guitest::PromptScript prompts;
            prompts.CancelFile();
            // Choosing index 23 opens the file prompt at once, inside the event, so the prompt's
            // answer has to be scripted beforehand.
            Choose(d, M::kColorListId, 23);
            ASSERT_EQ(prompts.FileRequests().size(), 1u);
            const FilePromptRequest& request = prompts.FileRequests()[0];
            EXPECT_EQ(request.filterIndex, 5) << "the sixth filter";
            EXPECT_EQ(request.defaultExtension, LoadStringText(455).utf8_string());
            EXPECT_EQ(request.filter, LoadStringText(152).utf8_string());
            EXPECT_EQ(Selection(d, M::kColorListId), 0) << "cancelled: back to no pattern";
            EXPECT_EQ(d.GetWorkingFinish().colorMap.GetPattern(), nullptr);
        }
        for (const std::string& path : {text, shortened}) {
            guitest::PromptScript prompts;
            guitest::MessageBoxScript boxes;
            prompts.AnswerFile({path});
            // Only the start of the message is matched, since the error number differs with the
            // kind of damage.
            boxes.ExpectContaining("The image could not be read (error ", platform::kMessageIconWarning,
                                   platform::kAnswerOk);
            Choose(d, M::kColorListId, 23);
            EXPECT_EQ(Selection(d, M::kColorListId), 0) << path;
            EXPECT_EQ(d.GetWorkingFinish().colorMap.GetPattern(), nullptr) << path;
            ASSERT_EQ(boxes.Shown().size(), 1u);
            // The library's code and a reason, never an empty one.
            EXPECT_EQ(boxes.Shown()[0].text.find(": )."), std::string::npos) << boxes.Shown()[0].text;
        }
        for (const std::string& path : {good, at}) {
            guitest::PromptScript prompts;
            prompts.AnswerFile({path});
            // On the second pass the list already stands at 23. Choosing it again still prompts
            // and replaces the image.
            Choose(d, M::kColorListId, 23);
            EXPECT_EQ(Selection(d, M::kColorListId), 23) << path;
            auto* pattern = dynamic_cast<CImagePattern*>(d.GetWorkingFinish().colorMap.GetPattern());
            ASSERT_NE(pattern, nullptr) << path;
            EXPECT_EQ(pattern->image.bitmap.GetWidth(), path == good ? 6 : 5);
            EXPECT_TRUE(IsShown(d, M::kRepeatXId));
        }
        EXPECT_STREQ(g_ImportFolder.GetString(),
                     (std::filesystem::path(good).parent_path().string() + "/").c_str());
        // The load button reloads the image of the pattern.
        guitest::PromptScript prompts;
        prompts.AnswerFile({good});
        // The last image loaded was the 5 pixel wide one, so a width of 6 proves that the button
        // replaced it.
        Press(d, M::kLoadColorImageId);
        EXPECT_EQ(
            static_cast<CImagePattern*>(d.GetWorkingFinish().colorMap.GetPattern())->image.bitmap.GetWidth(),
            6);
    });
    material->Release();
}

// Adds a scene of three objects, since name checks depend on which materials the scene uses. Tests
// put materials on the objects with Use and edit the material it returns.
class SceneNamesTest : public EditMaterialTest {
protected:
    void SetUp() override {
        EditMaterialTest::SetUp();
        scene = Held(new CSceneObject);
        for (const char* name : {"a", "b", "c"}) {
            auto* object = new C3DObject;
            object->EnableUndo();
            object->SetName(name);
            scene->AddChild(object);
            // These are plain pointers with no reference of their own; they are good only as long
            // as the scene holds the objects.
            objects.push_back(object);
        }
    }
    void TearDown() override {
        // The default material is shared by the whole program, so it is cleared here to keep one
        // test's material from taking a name in the next. TearDown also runs when an ASSERT has
        // ended the test early.
        SetDefaultMaterial(nullptr);
        scene->Release();
    }
    // The material the object's new surface uses.
    CMaterial* Use(int object, CMaterial* material) {
        objects[size_t(object)]->AddSurface("s", material);
        // The surface just added is the last one, hence count - 1. Its material is returned
        // because it need not be the object passed in.
        return objects[size_t(object)]->GetSurfaceMaterial(objects[size_t(object)]->GetSurfaceCount() - 1);
    }

    CSceneObject* scene = nullptr;
    std::vector<C3DObject*> objects;
};

// Two objects share "Red", so an edit would need a name of its own. "Red01" is in use on the third
// object, and the count moves on to "Red02". The steps only look, so the run ends as Cancel.
TEST_F(SceneNamesTest, AMaterialUsedTwiceOpensUnderTheNextFreeNumberedName) {
    CMaterial* red = NewMaterial("Red");
    CMaterial* used = Use(0, red);
    Use(1, red);
    CMaterial* other = NewMaterial("Red01");
    Use(2, other);
    Run(used, scene, [&](CEditMaterial& d) {
        EXPECT_EQ(Item<wxTextCtrl>(d, M::kNameId)->GetValue(), "Red02") << "01 is taken";
    });
    red->Release();
    other->Release();
}

TEST_F(SceneNamesTest, TakenEmptyAndLongNamesAreCheckedOnOk) {
    CMaterial* goldItem = NewMaterial("Gold");
    CMaterial* silverItem = NewMaterial("Silver");
    CMaterial* gold = Use(0, goldItem);
    Use(1, silverItem);
    CMaterial* fallback = NewMaterial("Default");
    // The default material is on no object, yet its name must count as taken just like "Silver",
    // which the scene uses.
    SetDefaultMaterial(fallback);

    for (const char* taken : {"Silver", "Default"}) {
        Run(gold, scene, [&](CEditMaterial& d) {
            guitest::MessageBoxScript boxes;
            boxes.Expect(LoadStringText(3021).utf8_string(), platform::kMessageIconInformation,
                         platform::kAnswerOk);
            Item<wxTextCtrl>(d, M::kNameId)->SetValue(taken);
            // The message box opens and is answered within this press. When it returns, the dialog
            // must still be modal, with the name edit back at the old name.
            Press(d, wxID_OK);
            EXPECT_TRUE(d.IsModal()) << "the dialog stays";
            EXPECT_EQ(Item<wxTextCtrl>(d, M::kNameId)->GetValue(), "Gold") << "the edit is reset";
        });
    }
    Run(gold, scene, [&](CEditMaterial& d) {
        guitest::MessageBoxScript boxes;
        boxes.Expect(LoadStringText(3020).utf8_string(), platform::kMessageIconInformation,
                     platform::kAnswerOk);
        Item<wxTextCtrl>(d, M::kNameId)->SetValue("");
        Press(d, wxID_OK);
        EXPECT_TRUE(d.IsModal());
        // Focus may arrive some events after the press has returned, so the test waits for it
        // instead of checking once.
        guitest::WaitFor([&] { return wxWindow::FindFocus() == d.FindWindow(M::kNameId); },
                         "the name edit's focus");
    });
    EXPECT_STREQ(gold->GetDescription().GetString(), "Gold");

    // Its own name is kept; a long one is stored whole and survives a save.
    const std::string longName(10000, 'n');
    ASSERT_EQ(Run(gold, scene,
                  [&](CEditMaterial& d) {
                      Item<wxTextCtrl>(d, M::kNameId)->SetValue(wxString::FromUTF8(longName));
                      Press(d, wxID_OK);
                  }),
              wxID_OK);
    EXPECT_EQ(std::string(gold->GetDescription().GetString()), longName);
    EXPECT_EQ(std::string(gold->GetName().GetString()), longName);
    const std::string path = (guitest::HomeFolder() / "long.mat").string();
    ASSERT_TRUE(gold->SaveAs(path.c_str()));
    CMaterial* read = ReadLibraryItemFile<CMaterial>(path.c_str());
    EXPECT_EQ(std::string(read->GetDescription().GetString()), longName);
    // The material read from the file was never given a reference here, so it is deleted directly
    // and not released like the others.
    delete read;
    fallback->Release();
    goldItem->Release();
    silverItem->Release();
}

// Compares the record of the whole material and not just its finish, so a changed name would show
// as well as a changed pattern or slider value.
TEST_F(EditMaterialTest, CancelLeavesTheMaterialsRecordByteForByte) {
    CMaterial* material = NewMaterial("Kept");
    FirstFinish(material).colorMap.SetPattern(new CWoodPattern);
    material->SetTime(0.0);
    const std::vector<uint8_t> before = RecordOf(material);
    Run(material, nullptr, [&](CEditMaterial& d) {
        Choose(d, M::kColorListId, 19);
        Check(d, M::kColorTransformId, true);
        Slide(d, M::kDiffuseId, 5);
        Item<wxTextCtrl>(d, M::kNameId)->SetValue("Changed");
        Press(d, M::kRenderPreviewId);
        // Makes sure the edits did reach the working finish; without this, an unchanged record
        // could simply mean that the controls had done nothing.
        EXPECT_NE(dynamic_cast<CWavePattern*>(d.GetWorkingFinish().colorMap.GetPattern()), nullptr)
            << "19 is the wave";
    });
    EXPECT_EQ(RecordOf(material), before);
    material->Release();
}

} // namespace
