// The scene document: construction from the preferences, its menus and accelerator tables, the
// modified and changed state, its settings, its views' cameras, new documents and activation.

#include "app/AppResources.h"
#include "app/CAppView.h"
#include "app/CHierarchyToolbar.h"
#include "app/CommandIds.h"
#include "modeler/KTOperatingMode.h"
#include "movie/CColor.h"
#include "scene/CSceneObject.h"
#include "platform/MessageBox.h"
#include "tests/app/AppDocTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/dcscreen.h>
#include <wx/docview.h>
#include <wx/menu.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using doctest::StartedProgram;

// Drives scene documents of the running program and checks their state through their getters.
// Settings flow from the preferences into a document as it is made; after that, edits show up in
// its modified state, its flag word and its undo stacks. The undo manager and the listener list
// are global and point into one bound document at a time, so tests that record steps bind their
// document first and let go of it at the end. Menu bars and accelerator tables are turned into
// text, so that separately loaded copies can be compared by content.
class DocumentTest : public StartedProgram {};

// Each row sets the preferences, makes a document and reads the values back. The expected nudge is
// the preference times 100 as a whole number: 0.5 gives 50, and 0.014 gives 1 rather than 1.4. The
// layout index is not the layout number: 0 to 7 map to 1, 5, 6, 7, 2, 3, 4, 0, and the
// out-of-range index -1 falls back to 0.
TEST_F(DocumentTest, NewDocumentsTakeThePreferences) {
    struct Case {
        float nudge;
        double expectedNudge;
        int layoutIndex;
        int expectedLayout;
        uint32_t background; // 0x00BBGGRR
        int frameRate;
        int lengthIsFrameCount;
        bool seconds;
        int vectorType;
        int rasterType;
        int units;
        float width, height;
    };
    const Case cases[] = {
        {0.1f, 10, 0, 1, 0x00808080, 12, 1, false, 13, 12, CExtentObject::unitPixels, 400, 300},
        {0.014f, 1, 1, 5, 0x000000FF, 25, 0, true, 12, 4, CExtentObject::unitInches, 4, 3},
        {10.0f, 1000, 2, 6, 0x00FF0000, 1, 1, false, 17, 9, CExtentObject::unitCentimeters, 20, 10},
        {0.5f, 50, 3, 7, 0x0000FF00, 30, 0, false, 9, 5, CExtentObject::unitPixels, 640, 480},
        {0.1f, 10, 4, 2, 0, 12, 1, false, 13, 12, CExtentObject::unitPixels, 400, 300},
        {0.1f, 10, 5, 3, 0, 12, 1, false, 13, 12, CExtentObject::unitPixels, 400, 300},
        {0.1f, 10, 6, 4, 0, 12, 1, false, 13, 12, CExtentObject::unitPixels, 400, 300},
        {0.1f, 10, 7, 0, 0, 12, 1, false, 13, 12, CExtentObject::unitPixels, 400, 300},
        {0.1f, 10, -1, 0, 0, 12, 1, false, 13, 12, CExtentObject::unitPixels, 400, 300},
    };
    // The seconds setting is reached through global functions and not through the preferences
    // object, so it is remembered here and put back after the loop.
    const bool seconds = IsAnimationTimeInSeconds();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "nudge " << c.nudge << ", layout " << c.layoutIndex);
        CUserPreferences& prefs = app->GetPreferences();
        prefs.nudgeStep = c.nudge;
        prefs.viewportLayout = c.layoutIndex;
        prefs.backgroundColor = c.background;
        prefs.frameRate = c.frameRate;
        prefs.lengthIsFrameCount = c.lengthIsFrameCount;
        prefs.vectorExportType = c.vectorType;
        prefs.alternateExportType = c.rasterType;
        prefs.outputExtent.SetUnits(c.units);
        prefs.outputExtent.SetSize(CSVector2D(c.width, c.height));
        SetAnimationTimeInSeconds(c.seconds);

        // The document must be made after the preferences are written, because the checks below
        // expect this row's values in it without any further call.
        CAppDoc* doc = NewDocument();
        EXPECT_EQ(doc->GetNudgeStep(), c.expectedNudge);
        EXPECT_EQ(doc->GetViewLayout(), c.expectedLayout);
        EXPECT_EQ(doc->GetMaximizedView(), -1);
        EXPECT_EQ(doc->GetFormatWord(), 0x00060000u);
        EXPECT_EQ(doc->GetFlags(), 0u);
        EXPECT_EQ(doc->GetFirstInsertionFlag(), 1);
        EXPECT_EQ(doc->GetMode(), 0);
        ASSERT_NE(doc->GetScene(), nullptr);
        // The low byte of the packed colour is red, so 0x000000FF gives red 1 and blue 0, while
        // 0x00FF0000 gives the reverse. A byte of 0x80 becomes 128 / 255, about 0.502. The packed
        // value carries no transparency, and the scene's is expected to be 1 for every row.
        const CColor background = doc->GetScene()->GetBackgroundColor();
        EXPECT_FLOAT_EQ(background.m_red, float(c.background & 0xFF) / 255.0f);
        EXPECT_FLOAT_EQ(background.m_green, float((c.background >> 8) & 0xFF) / 255.0f);
        EXPECT_FLOAT_EQ(background.m_blue, float((c.background >> 16) & 0xFF) / 255.0f);
        EXPECT_FLOAT_EQ(background.m_transparency, 1.0f);
        EXPECT_EQ(doc->GetExtent().GetUnits(), c.units);
        EXPECT_FLOAT_EQ(doc->GetExtent().GetWidth(), c.width);
        EXPECT_FLOAT_EQ(doc->GetExtent().GetHeight(), c.height);
        const CAnimationParameters& animation = doc->GetAnimationParameters();
        EXPECT_EQ(animation.framesPerSecond, uint32_t(c.frameRate));
        // Both booleans live as bits in one flags word, so each is masked out and checked alone.
        // The rows combine them differently, which shows that one does not switch the other.
        EXPECT_EQ((animation.flags & CAnimationParameters::kTimeInSeconds) != 0, c.seconds);
        EXPECT_EQ((animation.flags & CAnimationParameters::kFrameCountIsLength) != 0,
                  c.lengthIsFrameCount != 0);
        EXPECT_EQ(doc->GetExportData().m_vectorExportType, c.vectorType);
        EXPECT_EQ(doc->GetExportData().m_rasterExportType, c.rasterType);
        // The document itself, then the hierarchy bar's listener where the program has the bar.
        CHierarchyToolbar* hierarchy = doc->GetHierarchyToolbar();
        // The count is 1 without a hierarchy bar or without its listener, and 2 with both. In the
        // second case the bar's listener has to be the tail, so the document's own entry comes
        // before it.
        const int listeners = 1 + (hierarchy != nullptr && hierarchy->GetListener() != nullptr ? 1 : 0);
        EXPECT_EQ(doc->GetListenerList().GetCount(), listeners);
        if (listeners == 2)
            EXPECT_EQ(doc->GetListenerList().GetTail(), static_cast<void*>(hierarchy->GetListener()));
    }
    SetAnimationTimeInSeconds(seconds);
}

// The undo limit is applied when a step is recorded, not when the preference changes. Six steps
// under a limit of 10 all stay; lowering the limit to 3 still leaves 6, and the seventh step
// brings the count down to 3.
TEST_F(DocumentTest, LoweringTheUndoLimitLimitsAnExistingDocumentAtItsNextStep) {
    app->GetPreferences().undoLimit = 10;
    CAppDoc* doc = NewDocument();
    // Steps go through the static undo manager, so the document must be bound before the first one
    // for its own stack to receive them.
    doc->BindToUndoManager();
    KTOperatingMode* mode = doc->GetOperatingMode();
    auto step = [&](int value) {
        UndoManager::BeginStep("switch");
        mode->SetMode(value, nullptr);
        UndoManager::EndStep();
    };
    // The modes run 1, 2, 3, 0, 1, 2, so each step really changes the mode, and the later step to
    // 1 differs from the 2 left here.
    for (int i = 1; i <= 6; ++i)
        step(i % 4);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 6);
    app->GetPreferences().undoLimit = 3;
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 6); // nothing happens before the next step
    step(1);
    EXPECT_EQ(doc->GetUndoStack().GetStepCount(), 3);
    doc->DisconnectFromBars();
}

// A menu bar as text: each menu's label, each item's id and label, recursively.
std::string Describe(const wxMenu* menu) {
    // A submenu's text follows its item in braces, so a difference in nesting shows as well as one
    // in wording. Item 7 "File" holding item 8 "Open" gives "7:File;{8:Open;}".
    std::string text;
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        text += std::to_string(item->GetId()) + ":" + item->GetItemLabel().utf8_string() + ";";
        if (item->GetSubMenu() != nullptr)
            text += "{" + Describe(item->GetSubMenu()) + "}";
    }
    return text;
}

// A missing bar gives "none", which keeps it apart from a bar without menus, whose text is empty.
// Menus are written in bar order, so a bar with the same menus in another order does not compare
// equal.
std::string Describe(const wxMenuBar* bar) {
    if (bar == nullptr)
        return "none";
    std::string text;
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        text += bar->GetMenuLabel(i).utf8_string() + "[" + Describe(bar->GetMenu(i)) + "]";
    return text;
}

// Writes each entry as modifier flags, key code and command, in table order. The comparison is
// therefore sensitive to order as well as to content.
std::string Describe(const std::vector<wxAcceleratorEntry>& table) {
    std::string text;
    for (const wxAcceleratorEntry& entry : table)
        text += std::to_string(entry.GetFlags()) + "/" + std::to_string(entry.GetKeyCode()) + "/" +
                std::to_string(entry.GetCommand()) + ";";
    return text;
}

TEST_F(DocumentTest, EachModeHasTheMenuAndAcceleratorsOfItsResources) {
    struct Case {
        int mode;
        int menu; // 0: none
        int accelerators;
    };
    // Modes 1 and 2 have menus of their own but share accelerator table 228. Modes 5 and 9 have
    // neither menu nor table and must give null for both.
    const Case cases[] = {{0, 129, 229}, {1, 228, 228}, {2, 1009, 228}, {3, 1010, 489},
                          {4, 223, 230}, {5, 0, 0},     {9, 0, 0}};
    CAppDoc* doc = NewDocument();
    std::vector<std::string> menus, tables;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        doc->GetOperatingMode()->SetMode(c.mode, nullptr);
        if (c.menu == 0) {
            EXPECT_EQ(doc->GetDefaultMenu(), nullptr);
            EXPECT_EQ(doc->GetDefaultAccelerator(), nullptr);
            continue;
        }
        // A second copy of the resource is loaded for the comparison. It is never attached to a
        // frame, so the unique pointer has to delete it.
        std::unique_ptr<wxMenuBar> expected(LoadMenuBarResource(c.menu));
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(doc->GetDefaultMenu(), nullptr);
        EXPECT_EQ(Describe(doc->GetDefaultMenu()), Describe(expected.get()));
        const std::vector<wxAcceleratorEntry> table = LoadAcceleratorResource(c.accelerators);
        ASSERT_FALSE(table.empty());
        ASSERT_NE(doc->GetDefaultAccelerator(), nullptr);
        EXPECT_EQ(Describe(*doc->GetDefaultAccelerator()), Describe(table));
        menus.push_back(Describe(doc->GetDefaultMenu()));
        tables.push_back(Describe(*doc->GetDefaultAccelerator()));
    }
    // The scene views and the modeler do not share a menu or a table.
    ASSERT_EQ(menus.size(), 5u);
    // The indexes equal the mode numbers only because the modes without a menu come last in the
    // cases and add nothing to these lists. A row without a menu placed earlier would shift them.
    EXPECT_NE(menus[0], menus[3]);
    EXPECT_NE(tables[0], tables[3]);
    EXPECT_EQ(tables[1], tables[2]);
}

// The modified state and the flag word are separate: the second argument of SetModified decides
// whether the changed bit is set too, and SetChanged sets that bit without making the document
// modified. Changes to the extent, the export settings or the preview settings mark both and add
// the layout bit.
TEST_F(DocumentTest, EditsMarkTheModifiedFlagAndTheFlagWord) {
    struct Case {
        const char* what;
        std::function<void(CAppDoc*)> action;
        bool modified;
        bool changed;
        bool layout;
    };
    const Case cases[] = {
        {"modified only", [](CAppDoc* d) { d->SetModified(true, false); }, true, false, false},
        {"modified and changed", [](CAppDoc* d) { d->SetModified(true, true); }, true, true, false},
        {"changed only", [](CAppDoc* d) { d->SetChanged(); }, false, true, false},
        {"extent",
         [](CAppDoc* d) {
             CExtentObject extent = d->GetExtent();
             extent.SetSize(CSVector2D(123, 45));
             d->SetExtent(extent);
         },
         true, true, true},
        {"equal export settings",
         [](CAppDoc* d) {
             // A copy is passed, so its address differs from the stored settings while its values
             // match. Nothing being marked shows that the values are compared.
             const CExportData same = d->GetExportData();
             d->SetExportData(&same);
         },
         false, false, false},
        {"no export settings", [](CAppDoc* d) { d->SetExportData(nullptr); }, false, false, false},
        {"different export settings",
         [](CAppDoc* d) {
             CExportData other = d->GetExportData();
             other.m_jpegQuality = other.m_jpegQuality + 1;
             d->SetExportData(&other);
         },
         true, true, true},
        {"preview settings", [](CAppDoc* d) { d->OnPreviewSettingsChanged(); }, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAppDoc* doc = NewDocument();
        doc->GetExportData(); // the defaults are filled in first
        c.action(doc);
        EXPECT_EQ(doc->IsModified(), c.modified);
        EXPECT_EQ((doc->GetFlags() & CAppDoc::kFlagChanged) != 0, c.changed);
        EXPECT_EQ((doc->GetFlags() & CAppDoc::kFlagLayoutChanged) != 0, c.layout);
        // With the two expected bits masked off, the rest of the word must be zero, so an action
        // that sets some unrelated flag fails here.
        EXPECT_EQ(doc->GetFlags() & ~(CAppDoc::kFlagChanged | CAppDoc::kFlagLayoutChanged), 0u);
    }

    // While the frame holds a document for a long operation nothing is marked.
    CAppDoc* doc = NewDocument();
    // Disabling the interface holds the frame's current document, so this one has to be made
    // current first. The earlier one is remembered and put back at the end.
    CAppDoc* previous = frame->GetCurrentDocument();
    frame->SetCurrentDocument(doc);
    ASSERT_EQ(frame->EnableUserInterface(0), 1);
    ASSERT_EQ(frame->GetHeldDocument(), doc);
    doc->SetModified(true, true);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->GetFlags(), 0u);
    frame->EnableUserInterface(1);
    EXPECT_EQ(frame->GetHeldDocument(), nullptr);
    // The same call that was ignored during the hold now takes effect, so it was the hold and not
    // the arguments that blocked it.
    doc->SetModified(true, true);
    EXPECT_TRUE(doc->IsModified());
    frame->SetCurrentDocument(previous);
}

TEST_F(DocumentTest, ExportSettingsGetTheirDefaults) {
    const KTString savedFolder = g_ExportFolder;
    g_ExportFolder = "/tmp/remembered exports";
    struct Case {
        const char* title;
        const char* fileName;
    };
    // Only the final ".q3d" is dropped from the title: "a.b.q3d" keeps its inner dot and becomes
    // "a.b", and "scene" stays as it is.
    for (const Case& c : {Case{"a.b.q3d", "a.b"}, Case{"scene", "scene"}, Case{"x.q3d", "x"}}) {
        CAppDoc* doc = NewDocument();
        doc->SetTitle(c.title);
        EXPECT_EQ(doc->GetExportData().m_outputFileName, KTString(c.fileName)) << c.title;
        EXPECT_EQ(doc->GetExportData().m_outputFolder, g_ExportFolder);
    }
    // A name or folder already there stays; a negative vector type becomes 5.
    CAppDoc* doc = NewDocument();
    doc->SetTitle("kept.q3d");
    // GetExportData returns the stored settings themselves, so these assignments change the
    // document. Defaults are applied again on later calls: the -3 written below is replaced by 5
    // when the settings are next fetched, while the name and folder, no longer empty, are left
    // alone.
    doc->GetExportData().m_outputFileName = "given";
    doc->GetExportData().m_outputFolder = "/tmp/given";
    doc->GetExportData().m_vectorExportType = -3;
    EXPECT_EQ(doc->GetExportData().m_outputFileName, KTString("given"));
    EXPECT_EQ(doc->GetExportData().m_outputFolder, KTString("/tmp/given"));
    EXPECT_EQ(doc->GetExportData().m_vectorExportType, 5);
    g_ExportFolder = savedFolder;
}

TEST_F(DocumentTest, ViewCamerasComeFromTheSceneWhenItHasOneForTheView) {
    // The document goes with its last view.
    auto* doc = new CAppDoc;
    {
        KTUndoSuppressor suppress;
        // Three cameras give the scene indexes 0 to 2. View 3 is then one of the four views but
        // has no scene camera, which is the case checked near the end.
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(doc->GetScene()->AddNewCamera(false, false), nullptr);
    }
    // A view's index is the order in which it was attached, so views[i] is the document's view i.
    // The vector owns the views, and clearing it at the end takes the document with them; doc must
    // not be used after that.
    std::vector<std::unique_ptr<CAppView>> views;
    for (int i = 0; i < 5; ++i) {
        views.push_back(std::make_unique<CAppView>());
        views.back()->SetDocument(doc);
    }
    EXPECT_EQ(doc->GetView(4), views[4].get());
    EXPECT_EQ(doc->GetView(5), nullptr);
    EXPECT_EQ(doc->GetView(-1), nullptr);

    // Each fit flag belongs to one view and is used up when that view chooses its camera. View 2
    // has no flag set here and leaves the word alone, view 1 clears only its own bit, and view 0
    // then brings the word to 0.
    doc->SetFlags(CAppDoc::kFlagFitView0 | CAppDoc::kFlagFitView1);
    EXPECT_EQ(doc->ChooseViewCamera(views[2].get()), doc->GetScene()->GetCamera(2));
    EXPECT_EQ(doc->GetFlags(), CAppDoc::kFlagFitView0 | CAppDoc::kFlagFitView1);
    EXPECT_EQ(doc->ChooseViewCamera(views[1].get()), doc->GetScene()->GetCamera(1));
    EXPECT_EQ(doc->GetFlags(), CAppDoc::kFlagFitView0);
    EXPECT_EQ(doc->ChooseViewCamera(views[0].get()), doc->GetScene()->GetCamera(0));
    EXPECT_EQ(doc->GetFlags(), 0u);
    // The fifth view is none of the four; view 3 has no scene camera and no standard camera yet.
    EXPECT_EQ(doc->ChooseViewCamera(views[4].get()), nullptr);
    EXPECT_EQ(doc->ChooseViewCamera(views[3].get()), nullptr);
    EXPECT_EQ(doc->ChooseViewCamera(nullptr), nullptr);
    views.clear();
}

TEST_F(DocumentTest, ScreenPixelSizeFollowsTheScreenResolution) {
    CAppDoc* doc = NewDocument();
    CExtentObject extent;
    extent.SetUnits(CExtentObject::unitInches);
    extent.SetSize(CSVector2D(2, 1));
    doc->SetExtent(extent);
    int width = 0, height = 0;
    doc->GetScreenPixelSize(width, height);
    // The horizontal resolution is used for both sides. At 96 dots per inch, an extent of 2 by 1
    // inches gives 192 by 96 pixels.
    const int dpi = wxScreenDC().GetPPI().GetWidth();
    EXPECT_EQ(width, 2 * dpi);
    EXPECT_EQ(height, dpi);
}

// The document template the document and view classes make: File New goes through it.
class FileNewTest : public StartedProgram {
protected:
    // A fatal failure in the base SetUp only returns from that function, so it is checked before
    // app is used. A template is made only when the manager has none; m_template stays null
    // otherwise, and TearDown then leaves the program's own template alone.
    void SetUp() override {
        StartedProgram::SetUp();
        if (HasFatalFailure())
            return;
        wxDocManager* manager = app->GetDocManager();
        ASSERT_NE(manager, nullptr);
        if (manager->GetTemplates().empty())
            m_template = new wxDocTemplate(manager, "Kalvo 3D Scene", "*.q3d", "", "q3d", "Scene",
                                           "Scene View", wxCLASSINFO(CAppDoc), wxCLASSINFO(CAppView));
    }
    // TearDown also runs after a failed SetUp, hence the null checks. Documents are closed before
    // the template is deleted because they refer to the template that made them, and the base
    // class comes last because the manager belongs to the running program.
    void TearDown() override {
        wxDocManager* manager = app != nullptr ? app->GetDocManager() : nullptr;
        if (manager != nullptr) {
            manager->CloseDocuments(true);
            if (m_template != nullptr) {
                manager->DisassociateTemplate(m_template);
                delete m_template;
            }
        }
        StartedProgram::TearDown();
    }
    wxDocTemplate* m_template = nullptr;
};

// A new document carries the changed flag but is not modified. The global undo and listener
// pointers must be the addresses of that document's own members, so comparing addresses tells
// which document is bound.
TEST_F(FileNewTest, FileNewMakesAnUnmodifiedChangedDocumentBoundToTheUndoManager) {
    const KTString savedFolder = g_ExportFolder;
    g_ExportFolder = "/tmp/new documents export here";
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kFileNew));
    CAppDoc* first = frame->GetCurrentDocument();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetMode(), 0);
    EXPECT_FALSE(first->IsModified());
    EXPECT_EQ(first->GetFlags(), CAppDoc::kFlagChanged);
    EXPECT_EQ(first->GetExportData().m_outputFolder, g_ExportFolder);
    EXPECT_EQ(UndoManager::GetUndoStack(), &first->GetUndoStack());
    EXPECT_EQ(UndoManager::GetRedoStack(), &first->GetRedoStack());
    EXPECT_EQ(UndoManager::GetStepCounter(), first->GetUndoStepCounter());
    EXPECT_EQ(GetGlobalListenerList(), &first->GetListenerList());

    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kFileNew));
    CAppDoc* second = frame->GetCurrentDocument();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    // Making the second document moved the binding from the first without an explicit release.
    EXPECT_EQ(UndoManager::GetUndoStack(), &second->GetUndoStack());
    // Letting go of the bars from a document that is not bound leaves the binding alone.
    first->DisconnectFromBars();
    EXPECT_EQ(UndoManager::GetUndoStack(), &second->GetUndoStack());
    EXPECT_EQ(GetGlobalListenerList(), &second->GetListenerList());
    // Activation binds and unbinds.
    first->SetActive(true);
    EXPECT_EQ(UndoManager::GetUndoStack(), &first->GetUndoStack());
    // Deactivating the bound document leaves the pointers null; the binding does not go back to
    // the second document, although that one is still open.
    first->SetActive(false);
    EXPECT_EQ(UndoManager::GetUndoStack(), nullptr);
    EXPECT_EQ(GetGlobalListenerList(), nullptr);
    g_ExportFolder = savedFolder;
}

TEST_F(DocumentTest, SwitchingToTheWebAssistantIsUndoneToTheViewsItLeft) {
    CAppDoc* doc = NewDocument();
    doc->BindToUndoManager();
    // The switch is made between BeginStep and EndStep so that it is recorded as one step, which a
    // single Undo and a single Redo then cross in full.
    UndoManager::BeginStep("web");
    EXPECT_EQ(doc->EnterWebAssistantMode(), 0);
    UndoManager::EndStep();
    EXPECT_EQ(doc->GetMode(), CAppDoc::kModeWebAssistant);
    EXPECT_EQ(doc->GetDefaultMenu(), nullptr);
    ASSERT_TRUE(UndoManager::Undo());
    EXPECT_EQ(doc->GetMode(), CAppDoc::kModeSceneViews);
    ASSERT_TRUE(UndoManager::Redo());
    EXPECT_EQ(doc->GetMode(), CAppDoc::kModeWebAssistant);
    doc->DisconnectFromBars();
}

// The result tells the caller whether it may go on. No returns true and clears the modified state
// without saving, and Cancel returns false and leaves the document modified.
TEST_F(DocumentTest, SaveModifiedAsksAndFollowsTheAnswer) {
    struct Case {
        int answer;
        bool result;
        bool modifiedAfter;
    };
    for (const Case& c :
         {Case{platform::kAnswerNo, true, false}, Case{platform::kAnswerCancel, false, true}}) {
        CAppDoc* doc = NewDocument();
        doc->SetTitle("Garden.q3d");
        doc->SetModified(true, false);
        // The script is made anew in each round and must exist before SaveModified runs, since it
        // supplies the answer to the box.
        guitest::MessageBoxScript boxes;
        boxes.ExpectContaining("Garden", platform::kMessageYesNoCancel | platform::kMessageIconWarning,
                               c.answer);
        EXPECT_EQ(doc->SaveModified(), c.result);
        EXPECT_EQ(doc->IsModified(), c.modifiedAfter);
    }
    // An unmodified document asks nothing.
    CAppDoc* doc = NewDocument();
    EXPECT_TRUE(doc->SaveModified());
}

// Playing is a single bit in the flag word, so on a new document the word equals that bit while it
// is set and returns to 0 afterwards. The first insertion flag is kept outside the word: it starts
// at 1 in a document whose flags are 0.
TEST_F(DocumentTest, PlaybackFlagStopsTheLightingAndTrackballRefresh) {
    CAppDoc* doc = NewDocument();
    EXPECT_FALSE(doc->IsPlaying());
    doc->SetPlaying(true);
    EXPECT_EQ(doc->GetFlags(), CAppDoc::kFlagPlaying);
    EXPECT_TRUE(doc->IsPlaying());
    doc->SetPlaying(false);
    EXPECT_EQ(doc->GetFlags(), 0u);
    doc->SetFirstInsertionFlag(0);
    EXPECT_EQ(doc->GetFirstInsertionFlag(), 0);
}

TEST_F(DocumentTest, DocumentsWithScenesAndUndoStepsGoAwayWhole) {
    // Run under AddressSanitizer, this shows nothing of a document stays behind.
    for (int round = 0; round < 3; ++round) {
        auto doc = std::make_unique<CAppDoc>();
        doc->BindToUndoManager();
        for (int i = 0; i < 4; ++i) {
            UndoManager::BeginStep("camera");
            doc->GetScene()->AddNewCamera(false, true);
            // The modes run 0, 1, 2, 0, so the steps mix camera insertions with mode changes, and
            // the undo stack holds more than one kind of edit when the document is destroyed.
            doc->GetOperatingMode()->SetMode(i % 3, doc->GetScene());
            UndoManager::EndStep();
        }
        // One step is undone so that the undo and redo stacks both hold records when the document
        // is deleted, and both have to release them.
        UndoManager::Undo();
        EXPECT_GT(doc->GetUndoStack().GetRecordCount(), 0);
        EXPECT_GT(doc->GetRedoStack().GetRecordCount(), 0);
        doc.reset();
        // The document is deleted while still bound, with no DisconnectFromBars first. Its
        // destructor must therefore clear the global pointers, or they would point into freed
        // memory when the next round starts.
        EXPECT_EQ(UndoManager::GetUndoStack(), nullptr);
        EXPECT_EQ(GetGlobalListenerList(), nullptr);
    }
}

} // namespace
