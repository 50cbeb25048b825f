#pragma once
// CAboutDlg: the about box (dialog 100): the version, the build, the edition, the physical memory and
// the free space of the file system of the current folder, in the fonts of strings 90, 92 and 93.

#include <cstdint>
#include <string>

#include <wx/dialog.h>
#include <wx/font.h>

class CAboutDlg : public wxDialog {
public:
    static constexpr int kTemplateId = 100;
    static constexpr int kVersionId = 1179;
    static constexpr int kBuildId = 1012;
    static constexpr int kEditionId = 1017;
    static constexpr int kMemoryId = 1000;
    static constexpr int kDiskId = 1001;
    static constexpr int kTextIds[3] = {1010, 1007, 1008};
    static constexpr int kImageIds[2] = {1191, 1182};
    static constexpr int kImageResources[2] = {324, 323};

    explicit CAboutDlg(wxWindow* parent);
    bool IsLoaded() const { return m_loaded; }
    int DoModal() { return ShowModal(); }

    // "%.2f GB" above 1 073 741 824 bytes, else "%lu MB" of the whole megabytes.
    static std::string FreeSpaceText(double bytes);
    // The total physical memory in bytes (0 when it cannot be read).
    static uint64_t PhysicalMemory();
    // The memory line of the total in bytes.
    static std::string MemoryText(uint64_t bytes);

private:
    void OnInitDialog();

    bool m_loaded = false;
    wxFont m_titleFont;
    wxFont m_textFont;
    wxFont m_thinFont;
};
