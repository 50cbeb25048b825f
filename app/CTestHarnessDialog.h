#pragma once
// CTestHarnessDialog: the batch test dialog the scene views open on their hidden key sequence. It walks an
// input folder and its subfolders for scene documents and 3DS files, opens each in the application,
// optionally exports it as a 3DS file into an output folder and loads that file back, and logs every step
// in the dialog and in "TestHarnessOutputLog.txt" in the program folder. Its settings live in the profile
// under "Settings/Test Harness".

#include <string>
#include <vector>

#include <wx/dialog.h>

#include "foundation/KTString.h"

class wxButton;
class wxCheckBox;
class wxRadioButton;
class wxTextCtrl;

class CTestHarnessDialog : public wxDialog {
public:
    static constexpr int kTemplateId = 844;
    static constexpr int kInputFolderId = 2192;
    static constexpr int kBrowseInputId = 2199;
    static constexpr int kOutputFolderId = 2193;
    static constexpr int kBrowseOutputId = 2194;
    static constexpr int kOutput3DSId = 1891;
    static constexpr int kReload3DSId = 2207;
    static constexpr int kFirstTypeId = 2195; // 2195 native documents, 2196 3DS files, 2197 both
    static constexpr int kLogId = 2205;
    static constexpr int kStartId = 2200;
    static constexpr int kStopId = 2206;
    static constexpr int kCloseId = 2203;

    explicit CTestHarnessDialog(wxWindow* parent);
    // Shows the dialog modally; the button that closed it.
    virtual int DoModal();
    // The dialog shown now; null when none.
    static CTestHarnessDialog* GetShown() { return s_shown; }
    // False when the layout could not be loaded.
    bool IsLoaded() const { return m_initialised; }

    void LoadSettings();
    void SaveSettings();
    // Appends a line to the log file and the text to the log edit (on a new line unless sameLine).
    void WriteLogMessage(const std::string& text, bool sameLine);
    // The files below folder with the extension, by name; false when stopped or none was found.
    bool CollectFiles(const KTString& folder, const char* extension);
    // The start command's run.
    void Run();
    // True when every file was tried.
    bool TestFiles();
    // The log file's path.
    static std::string LogFilePath();

    const std::vector<KTString>& GetFiles() const { return m_files; }
    bool IsStopRequested() const { return m_stopRequested; }

private:
    void OnStart(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnOutput3DS(wxCommandEvent& event);
    void OnSettingChanged(wxCommandEvent& event);
    void UpdateOutputControls();
    void EnableControls(bool enable);
    int CheckedType() const;
    void Pump();

    static inline CTestHarnessDialog* s_shown = nullptr;
    bool m_initialised = false;
    wxTextCtrl* m_inputFolder = nullptr;
    wxTextCtrl* m_outputFolder = nullptr;
    wxButton* m_browseInput = nullptr;
    wxButton* m_browseOutput = nullptr;
    wxCheckBox* m_output3DS = nullptr;
    wxCheckBox* m_reload3DS = nullptr;
    wxRadioButton* m_fileTypeButtons[3] = {};
    wxTextCtrl* m_log = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_stop = nullptr;
    wxButton* m_close = nullptr;
    std::vector<KTString> m_files;
    bool m_stopRequested = false;
};
