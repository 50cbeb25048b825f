/*
 * Runs a batch test on the GUI thread and shares the dialog's state between the run and the button
 * handlers. Run empties both logs, CollectFiles gathers paths into m_files, and TestFiles takes
 * them one by one through opening, optional export and optional reload. Pump dispatches waiting
 * events between the steps, so OnStop can set m_stopRequested while Run is still on the stack; the
 * loops test that flag and unwind. m_initialised is set only once the controls were found, and the
 * settings and the run depend on it.
 */
#include "app/CTestHarnessDialog.h"

#include "app/AppResources.h"
#include "app/CAppDoc.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "app/Prompts.h"
#include "export/KTTextEscape.h"
#include "platform/MessageBox.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/fileconf.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>

namespace {

// The leading slash makes the path absolute, so the profile's current group does not matter. The
// trailing one lets the value names be appended directly.
constexpr char kSection[] = "/Settings/Test Harness/";
constexpr char kLogName[] = "TestHarnessOutputLog.txt";

std::string Utf8(const wxString& text) {
    return text.utf8_string();
}

// Text that is not valid UTF-8 comes out as an empty string.
wxString Wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

// Null when there is no application object. LoadSettings then shows empty and zero values, and
// SaveSettings does nothing.
wxFileConfig* Profile() {
    CKalvo3DApp* app = GetKalvoApp();
    return app != nullptr ? app->GetProfile() : nullptr;
}

// ASCII extensions such as "3DS" become "3ds", which TestFiles compares against. The cast to
// unsigned char is needed because tolower is undefined for negative char values.
std::string LowerCase(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// An early return leaves m_initialised false, which IsLoaded reports and which turns LoadSettings,
// SaveSettings and Run into no-ops. The XRC dialog is looked up by its number written as text,
// "844".
CTestHarnessDialog::CTestHarnessDialog(wxWindow* parent) {
    if (!LoadXrcResource(kTemplateId) ||
        !wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId)))
        return;
    m_inputFolder = dynamic_cast<wxTextCtrl*>(FindWindow(kInputFolderId));
    m_outputFolder = dynamic_cast<wxTextCtrl*>(FindWindow(kOutputFolderId));
    m_browseInput = dynamic_cast<wxButton*>(FindWindow(kBrowseInputId));
    m_browseOutput = dynamic_cast<wxButton*>(FindWindow(kBrowseOutputId));
    m_output3DS = dynamic_cast<wxCheckBox*>(FindWindow(kOutput3DSId));
    m_reload3DS = dynamic_cast<wxCheckBox*>(FindWindow(kReload3DSId));
    // The three radio buttons must keep consecutive ids, since the index is both the offset from
    // kFirstTypeId and the stored file type.
    for (int i = 0; i < 3; ++i)
        m_fileTypeButtons[i] = dynamic_cast<wxRadioButton*>(FindWindow(kFirstTypeId + i));
    m_log = dynamic_cast<wxTextCtrl*>(FindWindow(kLogId));
    m_start = dynamic_cast<wxButton*>(FindWindow(kStartId));
    m_stop = dynamic_cast<wxButton*>(FindWindow(kStopId));
    m_close = dynamic_cast<wxButton*>(FindWindow(kCloseId));
    // The handlers use these pointers without testing them, so one missing control, or one of the
    // wrong class (the cast gives null), stops the set-up before anything is bound.
    if (!m_inputFolder || !m_outputFolder || !m_browseInput || !m_browseOutput || !m_output3DS ||
        !m_reload3DS || !m_fileTypeButtons[0] || !m_fileTypeButtons[1] || !m_fileTypeButtons[2] || !m_log ||
        !m_start || !m_stop || !m_close)
        return;
    Bind(wxEVT_BUTTON, &CTestHarnessDialog::OnStart, this, kStartId);
    Bind(wxEVT_BUTTON, &CTestHarnessDialog::OnStop, this, kStopId);
    Bind(wxEVT_BUTTON, &CTestHarnessDialog::OnClose, this, kCloseId);
    Bind(wxEVT_BUTTON, &CTestHarnessDialog::OnBrowse, this, kBrowseInputId);
    Bind(wxEVT_BUTTON, &CTestHarnessDialog::OnBrowse, this, kBrowseOutputId);
    Bind(wxEVT_CHECKBOX, &CTestHarnessDialog::OnOutput3DS, this, kOutput3DSId);
    Bind(wxEVT_CHECKBOX, &CTestHarnessDialog::OnSettingChanged, this, kReload3DSId);
    for (int i = 0; i < 3; ++i)
        Bind(wxEVT_RADIOBUTTON, &CTestHarnessDialog::OnSettingChanged, this, kFirstTypeId + i);
    // The dialog's first state, then the stored settings.
    m_output3DS->SetValue(true);
    m_fileTypeButtons[0]->SetValue(true);
    // Must come before LoadSettings, which returns at once while the flag is false.
    m_initialised = true;
    LoadSettings();
}

// s_shown is set only while ShowModal runs, so GetShown never returns a dialog whose modal loop
// has ended. The Close button makes the result wxID_OK.
int CTestHarnessDialog::DoModal() {
    s_shown = this;
    const int result = ShowModal();
    s_shown = nullptr;
    return result;
}

// Nothing is put between folder and name, so GetProgramFolder has to end with a separator.
std::string CTestHarnessDialog::LogFilePath() {
    return std::string(GetProgramFolder().GetString()) + kLogName;
}

// --- Settings.

void CTestHarnessDialog::LoadSettings() {
    if (!m_initialised)
        return;
    wxString input, output;
    // These values stand when there is no profile; the defaults given to Read say the same for a
    // single missing value.
    long output3DS = 0, reload3DS = 0, type = 0;
    if (wxFileConfig* profile = Profile()) {
        const wxString section = kSection;
        profile->Read(section + "Input Folder", &input, wxString());
        profile->Read(section + "Output Folder", &output, wxString());
        profile->Read(section + "Output 3DS", &output3DS, 0L);
        profile->Read(section + "Reload 3DS", &reload3DS, 0L);
        profile->Read(section + "Load File Type", &type, 0L);
    }
    // ChangeValue sends no text event, unlike SetValue.
    m_inputFolder->ChangeValue(input);
    m_outputFolder->ChangeValue(output);
    m_output3DS->SetValue(output3DS != 0);
    m_reload3DS->SetValue(reload3DS != 0);
    // A stored number outside 0 to 2 selects no button, and CheckedType answers 0 when none is
    // set.
    for (int i = 0; i < 3; ++i)
        m_fileTypeButtons[i]->SetValue(i == type);
    UpdateOutputControls();
}

// The edits have no change handler, so a typed folder is stored only when another control, the
// folder prompt or Close leads here.
void CTestHarnessDialog::SaveSettings() {
    if (!m_initialised)
        return;
    wxFileConfig* profile = Profile();
    if (profile == nullptr)
        return;
    const wxString section = kSection;
    profile->Write(section + "Input Folder", m_inputFolder->GetValue());
    profile->Write(section + "Output Folder", m_outputFolder->GetValue());
    profile->Write(section + "Output 3DS", long(m_output3DS->GetValue() ? 1 : 0));
    profile->Write(section + "Reload 3DS", long(m_reload3DS->GetValue() ? 1 : 0));
    profile->Write(section + "Load File Type", long(CheckedType()));
    profile->Flush();
}

int CTestHarnessDialog::CheckedType() const {
    for (int i = 0; i < 3; ++i)
        if (m_fileTypeButtons[i]->GetValue())
            return i;
    return 0;
}

// Reloading needs an exported file, so switching the export off also clears the reload box and
// disables the output folder's controls. LoadSettings and EnableControls rely on this to bring the
// controls into line with the export box.
void CTestHarnessDialog::UpdateOutputControls() {
    const bool output = m_output3DS->GetValue();
    if (!output)
        m_reload3DS->SetValue(false);
    m_reload3DS->Enable(output);
    m_outputFolder->Enable(output);
    m_browseOutput->Enable(output);
}

// Saving comes first, so the profile keeps the reload choice as it was before UpdateOutputControls
// clears the box. On the next load the same method clears the box again if the export is off.
void CTestHarnessDialog::OnOutput3DS(wxCommandEvent&) {
    SaveSettings();
    UpdateOutputControls();
}

void CTestHarnessDialog::OnSettingChanged(wxCommandEvent&) {
    SaveSettings();
}

void CTestHarnessDialog::OnBrowse(wxCommandEvent& event) {
    // One handler serves both browse buttons; the id of the sender selects the edit that gives the
    // starting folder and receives the answer.
    wxTextCtrl* edit = event.GetId() == kBrowseInputId ? m_inputFolder : m_outputFolder;
    FolderPromptRequest request;
    request.title = "Select a Folder";
    request.initialFolder = Utf8(edit->GetValue());
    request.parent = this;
    const PromptAnswer answer = PromptForFolder(request);
    std::string path = answer.ok && !answer.paths.empty() ? answer.paths.front() : std::string();
    if (path.empty())
        platform::ShowMessageBox("Invalid folder selected", Utf8(GetTitle()), platform::kMessageOk);
    edit->ChangeValue(Wx(path));
    SaveSettings();
}

void CTestHarnessDialog::OnClose(wxCommandEvent&) {
    SaveSettings();
    EndModal(wxID_OK);
}

// Only raises the flag. The run sees it at its next test, so a file that is being opened, exported
// or reloaded is finished first. Run clears the flag when it starts.
void CTestHarnessDialog::OnStop(wxCommandEvent&) {
    m_stopRequested = true;
    WriteLogMessage("Stopping test...", false);
}

// --- The log.

void CTestHarnessDialog::WriteLogMessage(const std::string& text, bool sameLine) {
    // Null when the layout did not load; the log file is then left alone too.
    if (m_log == nullptr)
        return;
    // sameLine affects only the edit. "Searching..." followed by " Done" is one line there but two
    // lines in the file, where a newline ends each message.
    wxString shown = m_log->GetValue();
    if (!shown.empty() && !sameLine)
        shown += "\n";
    {
        // Opened and closed again for each message, so the file already holds what was logged if a
        // later step brings the program down.
        std::ofstream file(LogFilePath(), std::ios::binary | std::ios::app);
        file << text << '\n';
    }
    shown += Wx(text);
    m_log->ChangeValue(shown);
    m_log->ShowPosition(m_log->GetLastPosition());
}

// --- The run.

void CTestHarnessDialog::Pump() {
    // The true argument makes a nested call return quietly when a yield is already in progress.
    // Handlers can run in here, so callers must expect the stop flag, the main frame and the
    // current document to have changed.
    if (wxTheApp != nullptr)
        wxTheApp->Yield(true);
}

// Appends to m_files without clearing it, so a run over both types has the .q3d files first and
// the .3ds files after them. On a stop the paths added so far remain until the next Run clears the
// list.
bool CTestHarnessDialog::CollectFiles(const KTString& folder, const char* extension) {
    std::vector<KTString> found;
    CKalvo3DApp::ListFiles(folder, KTString(), extension, found, true, false);
    // Plain byte order, so upper case sorts before lower case: "Zoo" comes before "apple". It
    // keeps the order of a run independent of how the folder was listed.
    std::sort(found.begin(), found.end(), [](const KTString& a, const KTString& b) {
        return std::string(a.GetString()) < b.GetString();
    });
    // ListFiles' names are joined to the folder here. A slash is added only where it is lacking,
    // and an empty folder gets none.
    std::string root = folder.GetString();
    if (!root.empty() && root.back() != '/')
        root += '/';
    for (const KTString& name : found) {
        Pump();
        if (m_stopRequested)
            return false;
        m_files.push_back(KTString((root + name.GetString()).c_str()));
    }
    return !found.empty();
}

// Start stays disabled for the whole run because Pump dispatches clicks, and a second one would
// enter Run again and clear m_files while TestFiles is reading it.
void CTestHarnessDialog::OnStart(wxCommandEvent&) {
    m_start->Enable(false);
    Run();
    m_start->Enable(true);
}

// Stop is deliberately not touched here, since it must stay usable during a run. On enabling, the
// reload box and the output folder follow the export box instead of being switched on outright.
void CTestHarnessDialog::EnableControls(bool enable) {
    for (wxWindow* window : {static_cast<wxWindow*>(m_inputFolder), static_cast<wxWindow*>(m_browseInput),
                             static_cast<wxWindow*>(m_output3DS), static_cast<wxWindow*>(m_close)})
        window->Enable(enable);
    for (wxRadioButton* button : m_fileTypeButtons)
        button->Enable(enable);
    if (enable) {
        UpdateOutputControls();
    } else {
        m_reload3DS->Enable(false);
        m_outputFolder->Enable(false);
        m_browseOutput->Enable(false);
    }
}

void CTestHarnessDialog::Run() {
    if (!m_initialised)
        return;
    // Reset before the first search, because CollectFiles already tests it.
    m_stopRequested = false;
    EnableControls(false);
    m_files.clear();
    m_log->ChangeValue(wxString());
    // Empties the file of the previous run; WriteLogMessage only appends.
    std::ofstream(LogFilePath(), std::ios::binary | std::ios::trunc).close();
    const KTString input(Utf8(m_inputFolder->GetValue()).c_str());
    const int type = CheckedType();
    bool collected = false;
    // Type 0 searches .q3d, 1 searches .3ds and 2 both. For type 2 one successful search is
    // enough: with .q3d files but no .3ds files the run goes on.
    if (type == 0 || type == 2) {
        WriteLogMessage("Searching Input Folder for .q3d files...", false);
        if (CollectFiles(input, "q3d")) {
            WriteLogMessage(" Done", true);
            collected = true;
        }
    }
    if (!m_stopRequested && (type == 1 || type == 2)) {
        WriteLogMessage("Searching Input Folder for .3ds files...", false);
        if (CollectFiles(input, "3ds")) {
            WriteLogMessage(" Done", true);
            collected = true;
        }
    }
    // The stop is tested first because CollectFiles also returns false for it, which would
    // otherwise read as an empty list. TestFiles in turn returns false for a stop or a missing
    // application, so the flag is asked again to choose the text.
    if (m_stopRequested)
        WriteLogMessage("Test stopped", false);
    else if (!collected)
        WriteLogMessage("Unable to prepare input file list", false);
    else if (TestFiles())
        WriteLogMessage("Test completed successfully", false);
    else
        WriteLogMessage(m_stopRequested ? "Test stopped" : "Test did not finish", false);
    EnableControls(true);
}

// A file that fails to open, export or reload is only logged and does not change the result.
bool CTestHarnessDialog::TestFiles() {
    CKalvo3DApp* app = GetKalvoApp();
    if (app == nullptr)
        return false;
    // Closes the current document by sending the File Close command to the main frame, so its
    // normal handler does the work before ProcessEvent returns. The frame is fetched anew each
    // time because events handled by Pump may have changed it.
    const auto closeActive = [&] {
        if (CMainFrame* frame = app->GetMainFrame()) {
            if (frame->GetCurrentDocument() != nullptr) {
                wxCommandEvent close(wxEVT_MENU, cmd::kFileClose);
                close.SetEventObject(frame);
                frame->GetEventHandler()->ProcessEvent(close);
            }
        }
        Pump();
    };
    // An import or an open: true when a document resulted.
    const auto open = [&](const std::string& path, const std::string& title, bool threeDS) {
        // An import must also leave a current document behind; title is used only on this route.
        if (threeDS)
            return app->NewDocumentFromImport(KTString(path.c_str()), KTString(title.c_str()), 1, false) &&
                   app->GetMainFrame() != nullptr && app->GetMainFrame()->GetCurrentDocument() != nullptr;
        return app->OpenDocumentFile(KTString(path.c_str())) != nullptr;
    };
    std::string input = Utf8(m_inputFolder->GetValue());
    const size_t count = m_files.size();
    for (size_t i = 0; i < count; ++i) {
        if (CMainFrame* frame = app->GetMainFrame())
            frame->Refresh();
        Pump();
        if (m_stopRequested)
            return false;
        // Removes the document of the previous file, which could otherwise pass for the result of
        // this import. No close follows the loop, so the last document stays open.
        closeActive();
        const std::string path = m_files[i].GetString();
        WriteLogMessage(FormatText("Opening File %zu of %zu: %s", i + 1, count, path.c_str()), false);
        const std::filesystem::path file(path);
        const std::string folder = file.parent_path().string();
        const std::string title = file.stem().string();
        std::string extension = file.extension().string();
        // extension() includes the dot, which is cut off. The empty case is kept apart because
        // substr(1) on an empty string throws.
        extension = LowerCase(extension.empty() ? extension : extension.substr(1));
        // The folder below the input folder. With input "/in" and file "/in/cars/old/x.q3d" the
        // rest is "/cars/old", which becomes "cars/old/" below. When the input ends in a slash, a
        // file directly in it has a shorter folder than the input, hence the size test.
        std::string relative = folder.size() >= input.size() ? folder.substr(input.size()) : std::string();
        if (!relative.empty() && relative.front() == '/')
            relative.erase(0, 1);
        if (relative.size() > 1 && relative.back() != '/')
            relative += '/';
        if (!open(path, title, extension == "3ds")) {
            WriteLogMessage("Error opening file: " + path, false);
            continue;
        }
        if (!m_output3DS->GetValue())
            continue;
        std::string output = Utf8(m_outputFolder->GetValue());
        if (output.empty() || output.back() != '/')
            output += '/';
        // Exports go side by side into one folder, with the subfolders folded into the name:
        // "cars/old/" and "x" give "cars_old_x.3ds". No subfolder has to be created.
        std::replace(relative.begin(), relative.end(), '/', '_');
        output += relative + title + ".3ds";
        WriteLogMessage("Exporting 3DS file: " + output, false);
        CMainFrame* frame = app->GetMainFrame();
        CAppDoc* current = frame != nullptr ? frame->GetCurrentDocument() : nullptr;
        if (current != nullptr) {
            KTString warnings;
            // Error and warnings are separate texts, and one export can log both.
            const KTString error = current->Export3DS(KTString(output.c_str()), warnings, nullptr, nullptr);
            if (!error.IsEmpty())
                WriteLogMessage(error.GetString(), false);
            if (!warnings.IsEmpty())
                WriteLogMessage(warnings.GetString(), false);
        }
        if (!m_reload3DS->GetValue())
            continue;
        Pump();
        // The exported document has to go first, as open() judges an import partly by whether a
        // current document exists.
        closeActive();
        WriteLogMessage("Reloading exported 3DS file: " + output, false);
        if (!open(output, title, true))
            WriteLogMessage("Error reloading file: " + output, false);
    }
    return true;
}
