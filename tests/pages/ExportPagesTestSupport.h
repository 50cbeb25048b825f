/*
 * Puts a live preview property bar into a plain frame and connects it to a CExportData that the
 * test owns, so that tests can work from either end. They write a setting and call Refill to see
 * it in the controls, or send real mouse and key input and read the setting back. SetUp opens the
 * document first, because attaching the settings needs its scene, and starts the command recorder
 * last before showing page 0. TearDown goes the other way: recorder, settings, frame, document.
 * The input helpers pump the event loop before they return, so a test can check the outcome at
 * once.
 */
#pragma once
// The export pages' tests share: the started program with a scene document (its page document), a frame
// of the test's with a fresh preview property bar over settings of the test's, a record of the commands
// that reach the frame, and input helpers.

#include "app/CAppDoc.h"
#include "app/CAppDocTemplate.h"
#include "app/CEditPropertyBar.h"
#include "app/CKalvo3DApp.h"
#include "export/CExportData.h"
#include "foundation/KTArchive.h"
#include "foundation/KTFile.h"
#include "pages/CPreviewPropertyBar.h"
#include "pages/CVectorEdgeSettingsPage.h"
#include "pages/CVectorFillSettingsPage.h"
#include "pages/CVectorGeneralSettingsPage.h"
#include "scene/CSceneObject.h"
#include "tests/support/ArchiveBytes.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/StartedProgram.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <memory>
#include <vector>

namespace exportpages {

// A copy of the parts of a command event that the tests compare. The object pointer is borrowed
// and serves to identify the sender.
struct Command {
    int id = 0;
    int code = 0;
    wxObject* object = nullptr;
};

// The settings record as stored (the styles included), for byte-for-byte comparisons.
inline kalvotest::Bytes RecordBytes(CExportData& settings) {
    // Goes through the record's own Serialize, so a change to a field that Serialize does not
    // write stays unseen in these comparisons.
    return kalvotest::Store([&](KTArchive& ar) { settings.Serialize(ar); });
}

// Records the commands with the ids that reach a window.
class CommandRecorder {
public:
    // The window is not owned and must outlive the recorder, whose destructor still calls it.
    CommandRecorder(wxWindow* window, std::vector<int> ids) : m_window(window), m_ids(std::move(ids)) {
        for (int id : m_ids)
            m_window->Bind(wxEVT_MENU, &CommandRecorder::OnCommand, this, id);
    }
    // Unbinds with the same event type, handler and ids as the constructor used, which wxWidgets
    // needs to find the bindings. It has to run before the window is destroyed.
    ~CommandRecorder() {
        for (int id : m_ids)
            m_window->Unbind(wxEVT_MENU, &CommandRecorder::OnCommand, this, id);
    }
    const std::vector<Command>& Commands() const { return m_commands; }
    int Count(int id) const {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise; an id that was never recorded gives
        // 0.
        for (const Command& c : m_commands)
            n += c.id == id;
        return n;
    }
    void Clear() { m_commands.clear(); }

private:
    // The event is not skipped, so its handling ends here and the command goes no further up from
    // the window.
    void OnCommand(wxCommandEvent& event) { m_commands.push_back({event.GetId(), event.GetInt(), event.GetEventObject()}); }
    wxWindow* m_window;
    std::vector<int> m_ids;
    std::vector<Command> m_commands;
};

// QuickTime's compressors as the tests offer them.
inline std::unique_ptr<KTCodecNameList> TestCodecs() {
    // The caller owns the list; SetUp hands it on to the application when withQuickTime is set.
    auto list = std::make_unique<KTCodecNameList>();
    list->entries.push_back({0x6A706567, KTString("Photo - JPEG")});
    list->entries.push_back({0x706E6720, KTString("PNG")});
    return list;
}

// Base of the page tests. A fixture that overrides SetUp or TearDown must call the version here,
// since the members below are filled and released there.
class ExportPagesHost : public guitest::StartedProgram {
protected:
    // Whether the format list offers QuickTime; set before SetUp.
    bool withQuickTime = false;

    void SetUp() override {
        StartedProgram::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here before app is used.
        if (HasFatalFailure())
            return;
        // Both branches set the state, so the format list depends on withQuickTime and not on what
        // the application held before.
        if (withQuickTime)
            app->SetCodecList(TestCodecs());
        else
            app->ClearCodecList();
        // The cast gives null both when opening fails and when the document is of another class;
        // the assertion below catches either.
        document = dynamic_cast<CAppDoc*>(app->GetSceneTemplate()->OpenDocumentFile(wxString(), true));
        ASSERT_NE(document, nullptr);
        guitest::PumpUntilIdle();
        document->BindToUndoManager();
        host = new wxFrame(nullptr, wxID_ANY, "Export pages", wxPoint(40, 40), wxSize(520, 900));
        // A wxFrame stretches a lone child over its whole client area. This tiny second child
        // prevents that, so the bar keeps the size its own layout gives it.
        new wxPanel(host, wxID_ANY, wxPoint(500, 880), wxSize(4, 4));
        bar = new CPreviewPropertyBar(KTString("Export"), host, 0);
        bar->SetHasButton(false);
        bar->SetHasCaption(true);
        bar->SetCaptionText(KTString("Settings"));
        ASSERT_TRUE(bar->Create(host, 0, 59510));
        bar->Move(0, 0);
        bar->Show();
        host->Show();
        guitest::WaitUntilShown(host);
        // The type is set before the attach, so the pages are first filled for a known format.
        settings = std::make_unique<CExportData>();
        settings->m_vectorExportType = CExportData::kTypeSWF;
        // The bar gets a plain pointer while the fixture keeps ownership, so the settings must
        // stay alive until the bar is detached or given others.
        ASSERT_TRUE(bar->AttachExportData(settings.get(), document->GetScene()));
        // Created after the attach, so commands sent during that first filling are not recorded.
        recorder = std::make_unique<CommandRecorder>(
            host, std::vector<int>{CVectorGeneralSettingsPage::kScaleChanged,
                                   CVectorGeneralSettingsPage::kExportTypeChanged,
                                   CVectorGeneralSettingsPage::kKlvtOptionChanged});
        ShowPage(0);
    }
    // The null checks allow for a SetUp that stopped early. The recorder goes first because it
    // unbinds from the frame, and the bar lets go of the settings while both still exist.
    void TearDown() override {
        recorder.reset();
        if (bar != nullptr)
            bar->DetachExportData();
        if (host != nullptr)
            host->Destroy();
        host = nullptr;
        bar = nullptr;
        // Destroying a top-level window is deferred until the event loop is idle, so the loop is
        // pumped before the document is closed.
        guitest::PumpUntilIdle();
        // The pointer is looked up in the manager's list first, since a document that has already
        // been closed must not be touched through it.
        if (document != nullptr && app->GetDocManager()->GetDocuments().Member(document)) {
            document->Modify(false);
            app->GetDocManager()->CloseDocument(document, true);
        }
        guitest::PumpUntilIdle();
        StartedProgram::TearDown();
    }

    // Makes the visible page at the index the active one and lays the bar out.
    void ShowPage(int index) {
        // A failed ASSERT in a helper leaves only the helper. The test itself runs on unless it
        // asks HasFatalFailure.
        ASSERT_TRUE(bar->SetActivePage(index));
        bar->RecalcBarLayout();
        guitest::PumpUntilIdle();
    }
    CVectorGeneralSettingsPage* General() const { return bar->GetGeneralPage(); }
    CVectorFillSettingsPage* Fill() const { return bar->GetFillPage(); }
    CVectorEdgeSettingsPage* Edge() const { return bar->GetEdgePage(); }

    // Searches the page's direct children and takes the first with the id. The page matters,
    // because ids repeat between pages: 1685 is the format list on the general page and the width
    // edit on the edge page. Null means that the id is absent or that the control is not a T.
    template <class T = wxWindow> T* Control(wxWindow* page, int id) const {
        for (wxWindow* child : page->GetChildren())
            if (child->GetId() == id)
                return dynamic_cast<T*>(child);
        return nullptr;
    }
    // Refills every page from the settings.
    void Refill() {
        bar->UpdateAllPages();
        guitest::PumpUntilIdle();
    }

    // Input as a user gives it.
    void ClickCentre(wxWindow* window) {
        ASSERT_NE(window, nullptr);
        const wxSize size = window->GetClientSize();
        guitest::Click(window, wxPoint(size.x / 2, size.y / 2));
        guitest::PumpUntilIdle();
    }
    void ClickCheck(wxWindow* check) {
        ASSERT_NE(check, nullptr);
        // Aims 8 pixels from the left edge, at the box itself; the centre of a wide control may
        // lie beyond its label.
        guitest::Click(check, wxPoint(8, check->GetClientSize().y / 2));
        guitest::PumpUntilIdle();
    }
    void Keys(wxWindow* window, std::initializer_list<int> keys) {
        ASSERT_NE(window, nullptr);
        // Key presses go to whichever window has the focus, so without it they would reach another
        // control.
        ASSERT_TRUE(guitest::FocusWindow(window));
        for (int key : keys) {
            guitest::PressKey(key);
            // Lets the window handle one key before the next is sent, so steps are not merged or
            // lost.
            guitest::PumpUntilIdle();
        }
    }
    // Types the text over the edit's whole text, then leaves the edit with Tab.
    void TypeAndLeave(wxWindow* edit, const char* text) {
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(guitest::FocusWindow(edit));
        // Selecting the old text makes the first typed character replace it; without that, 35
        // would be inserted into the old value.
        if (auto* field = dynamic_cast<wxTextCtrl*>(edit))
            field->SelectAll();
        guitest::PumpUntilIdle();
        // Typing nothing would leave the selected text in place, so an empty text is entered by
        // deleting the selection.
        if (*text == '\0')
            guitest::PressKey(WXK_DELETE);
        else
            guitest::TypeText(text);
        // Moving the focus away makes the page take over the typed value, so callers check the
        // settings only after this.
        guitest::PressKey(WXK_TAB);
        guitest::PumpUntilIdle();
    }

    // The application's document manager holds the document and the frame is released through
    // Destroy, so both are plain pointers that TearDown must not delete. The settings and the
    // recorder belong to the fixture.
    CAppDoc* document = nullptr;
    wxFrame* host = nullptr;
    CPreviewPropertyBar* bar = nullptr;
    std::unique_ptr<CExportData> settings;
    std::unique_ptr<CommandRecorder> recorder;
};

} // namespace exportpages
