// The environment edit dialog: OK always previews and stores key 0's map and thumbnail, the pattern
// list and the modulator checks on the working map, and the notifications it ignores.

#include "galleries/CEditEnvironment.h"

#include "app/AppResources.h"
#include "materials/patterns/CTransformModulator.h"
#include "materials/patterns/ProceduralPatterns.h"
#include "pages/KTColorControls.h"
#include "pages/KTControls.h"
#include "tests/galleries/GalleriesTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace galleriestest;
using guitest::ModalDialogScript;
using E = CEditEnvironment;

// Runs the dialog on an environment and lets a test act on it while it is modal. DoModal does not
// return until the dialog ends, so the steps are registered with the script beforehand and run
// from inside that call.
class EditEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override { AddProgramResources(); }

    int Run(CEnvironment* environment, const std::function<void(CEditEnvironment&)>& steps) {
        ModalDialogScript dialogs;
        CEditEnvironment dialog(environment, -1, nullptr);
        EXPECT_TRUE(dialog.IsLoaded());
        dialogs.Expect([&](wxDialog&) { steps(dialog); }, wxID_CANCEL);
        return dialog.DoModal();
    }
};

// Sends the dialog the event a control would send, with the code as its integer value.
// ProcessEvent handles it before returning, so a test can compare the working map right
// afterwards.
void SendNotify(wxWindow& dialog, int id, int code) {
    wxCommandEvent event(KT_EVT_NOTIFY, id);
    event.SetInt(code);
    event.SetEventObject(dialog.FindWindow(id));
    dialog.GetEventHandler()->ProcessEvent(event);
}

TEST_F(EditEnvironmentTest, OkStoresTheMapAndANewThumbnailEvenWithoutAChange) {
    CEnvironment* environment = NewEnvironment("Dusk");
    CColorMapKeyFrame* key = environment->keyA;
    ASSERT_NE(key, nullptr);
    // With the old picture gone, a preview of the right width after OK can only come from the
    // dialog.
    key->preview.FreeImage();
    // The dialog recomputes the map's cached plainness; the rest of its record stays.
    key->colorMap.cacheValid = 0;
    // Called for its effect of filling the cache again, so that the bytes saved next match those
    // the dialog leaves behind.
    key->colorMap.IsPlain();
    const std::vector<uint8_t> mapBefore = RecordOf(&key->colorMap);
    const CUniqueID id = environment->id;
    ASSERT_EQ(Run(environment, [&](CEditEnvironment& d) { Press(d, wxID_OK); }), wxID_OK);
    EXPECT_EQ(RecordOf(&environment->keyA->colorMap), mapBefore);
    EXPECT_EQ(environment->keyA->preview.GetWidth(), GetPreviewWidth()) << "the preview became the thumbnail";
    // OK gives the environment a new id even though the map's record is byte for byte the same.
    EXPECT_FALSE(environment->id == id);
    guitest::SavePicture(ImageOf(environment->keyA->preview), "galleries/edit-environment-thumbnail.png");

    // An empty name keeps the dialog open after the preview.
    Run(environment, [&](CEditEnvironment& d) {
        guitest::MessageBoxScript boxes;
        boxes.Expect(LoadStringText(3020).utf8_string(), platform::kMessageIconInformation,
                     platform::kAnswerOk);
        Item<wxTextCtrl>(d, E::kNameId)->SetValue("");
        Press(d, wxID_OK);
        EXPECT_TRUE(d.IsModal());
    });
    // The refused OK wrote nothing back, so the emptied name never reached the environment.
    EXPECT_STREQ(environment->GetDescription().GetString(), "Dusk");
    environment->Release();
}

TEST_F(EditEnvironmentTest, IndexZeroDropsThePatternWithItsModulatorsAndTheStopEditorChangesNothing) {
    CEnvironment* environment = NewEnvironment("Sky");
    // A copy is edited and handed back through SetBracketKey, so the environment starts with a
    // gradient pattern that carries one noise modulator.
    CColorMap map = *environment->GetBracketColorMap(0);
    map.SetPattern(new CGradientPattern);
    map.GetPattern()->GetModulators().AddNoiseModulator(new CNoiseModulator);
    environment->SetBracketKey(0, map, nullptr);
    const std::vector<uint8_t> before = RecordOf(environment);

    ASSERT_EQ(Run(environment,
                  [&](CEditEnvironment& d) {
                      // Entry 8 is the gradient pattern set above; the choices below show that
                      // entry 0 means no pattern and entry 9 granite.
                      EXPECT_EQ(Selection(d, E::kListId), 8);
                      EXPECT_TRUE(Item<wxCheckBox>(d, E::kNoiseId)->GetValue());
                      EXPECT_EQ(d.FindWindow(E::kTransparencyId), nullptr) << "no transparency slider";
                      const std::vector<uint8_t> working = RecordOf(&d.GetWorkingMap());
                      SendNotify(d, E::kBlenderId, KTN_COLORKEYCHANGED);
                      // The dialog has no such slider, so the event is made by hand and given
                      // straight to the dialog under that id.
                      wxCommandEvent scroll(wxEVT_SLIDER, E::kTransparencyId);
                      scroll.SetInt(70);
                      d.GetEventHandler()->ProcessEvent(scroll);
                      EXPECT_EQ(RecordOf(&d.GetWorkingMap()), working) << "1094 and 1851 change nothing";

                      // Adds a second modulator beside the noise one, so that dropping the pattern
                      // has both kinds to take away.
                      Check(d, E::kTransformId, true);
                      EXPECT_NE(d.GetWorkingMap().GetPattern()->GetModulators().GetTransformModulator(),
                                nullptr);
                      // The modulators belong to the pattern. Without one there is nothing to
                      // attach them to, so both check boxes are disabled.
                      Choose(d, E::kListId, 0);
                      EXPECT_EQ(d.GetWorkingMap().GetPattern(), nullptr);
                      EXPECT_FALSE(IsEnabled(d, E::kTransformId));
                      EXPECT_FALSE(IsEnabled(d, E::kNoiseId));
                      Choose(d, E::kListId, 9);
                      // A failed ASSERT leaves only this lambda, before OK is pressed; the checks
                      // after Run are outside its reach.
                      ASSERT_NE(dynamic_cast<CGranitePattern*>(d.GetWorkingMap().GetPattern()), nullptr);
                      EXPECT_EQ(d.GetWorkingMap().GetPattern()->GetModulators().GetCount(), 0)
                          << "a new pattern starts without modulators";
                      EXPECT_FALSE(Item<wxCheckBox>(d, E::kTransformId)->GetValue());
                      // The noise modulator has to exist before the octaves slider has something
                      // to set.
                      Check(d, E::kNoiseId, true);
                      Slide(d, E::kOctavesId, 4);
                      // All edits so far went to the working map; the environment's record is
                      // still the one taken before the dialog opened.
                      EXPECT_EQ(RecordOf(environment), before) << "untouched before OK";
                      Press(d, wxID_OK);
                  }),
              wxID_OK);
    // Fetched again after OK, to look at what was stored rather than at the copy made at the
    // start. The 4 set on the slider must have travelled through the working map into this one.
    CColorMap* stored = environment->GetBracketColorMap(0);
    ASSERT_NE(dynamic_cast<CGranitePattern*>(stored->GetPattern()), nullptr);
    EXPECT_EQ(stored->GetPattern()->GetModulators().GetNoiseModulator()->octaves, 4);
    environment->Release();
}

} // namespace
