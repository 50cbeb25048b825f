/*
 * Fills the about box from the string resources, the application object and the system. The
 * constructor loads the template into this object and, if that works, runs OnInitDialog, which
 * makes the fonts, writes the labels and pictures and finally sizes the window. Since a
 * constructor returns nothing, callers ask IsLoaded before showing the dialog. Controls are looked
 * up by id and skipped when the template has none.
 */
#include "app/CAboutDlg.h"

#include "app/AppResources.h"
#include "app/CKalvo3DApp.h"
#include "app/CMainFrame.h"
#include "pages/KTControlDrawing.h"

#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr unsigned kFaceId = 90;
constexpr unsigned kTextHeightId = 92;
constexpr unsigned kTitleHeightId = 93;
constexpr unsigned kMemoryFormatId = 125;
constexpr unsigned kDiskFormatId = 126;
constexpr unsigned kDiskUnknownId = 127;

std::string Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text.GetString();
}

// A font of the face with the height of a string (a negative height is a character height in pixels).
wxFont MakeFont(const std::string& face, unsigned heightId, wxFontWeight weight) {
    // The sign is dropped because wxFontInfo takes a positive pixel size: "-16" gives 16. Text
    // that is no number gives 0 and falls back to 12.
    int height = std::abs(std::atoi(Text(heightId).c_str()));
    if (height == 0)
        height = 12;
    return wxFont(wxFontInfo(wxSize(0, height)).FaceName(wxString::FromUTF8(face)).Weight(weight));
}

std::string Format(const std::string& format, const char* first, const char* second) {
    char text[512];
    // The format must take two strings in this order. Results over 511 characters, as with a long
    // folder path, are cut off.
    std::snprintf(text, sizeof text, format.c_str(), first, second);
    return text;
}

} // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) {
    m_loaded = LoadXrcResource(kTemplateId) &&
               wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
    if (m_loaded)
        OnInitDialog();
}

std::string CAboutDlg::FreeSpaceText(double bytes) {
    char text[64];
    // Exactly 1073741824 bytes still prints "1024 MB", while 1610612736 prints "1.50 GB". The cast
    // drops fractions, so 1572864 bytes print "1 MB".
    if (bytes > 1073741824.0)
        std::snprintf(text, sizeof text, "%.2f GB", bytes / 1073741824.0);
    else
        std::snprintf(text, sizeof text, "%lu MB", static_cast<unsigned long>(bytes / 1048576.0));
    return text;
}

uint64_t CAboutDlg::PhysicalMemory() {
    struct sysinfo info {};
    if (::sysinfo(&info) != 0)
        return 0;
    // The kernel counts memory in units of mem_unit bytes; both factors are widened first so the
    // product cannot wrap at 32 bits.
    return uint64_t(info.totalram) * uint64_t(info.mem_unit);
}

std::string CAboutDlg::MemoryText(uint64_t bytes) {
    char text[256];
    // The format string must take one double, the size in megabytes: 8589934592 bytes become
    // 8192.0.
    std::snprintf(text, sizeof text, Text(kMemoryFormatId).c_str(), double(bytes) / 1048576.0);
    return text;
}

void CAboutDlg::OnInitDialog() {
    const std::string face = Text(kFaceId);
    m_titleFont = MakeFont(face, kTitleHeightId, wxFONTWEIGHT_BOLD);
    m_textFont = MakeFont(face, kTextHeightId, wxFONTWEIGHT_BOLD);
    m_thinFont = MakeFont(face, kTextHeightId, wxFONTWEIGHT_THIN);
    CKalvo3DApp* app = GetKalvoApp();
    // A null font or an empty text leaves the template's own in place, so a call can set just one
    // of them.
    const auto set = [this](int id, const wxFont* font, const std::string& text) {
        if (auto* item = dynamic_cast<wxStaticText*>(FindWindow(id))) {
            if (font != nullptr)
                item->SetFont(*font);
            if (!text.empty())
                item->SetLabel(wxString::FromUTF8(text));
        }
    };
    set(kVersionId, &m_titleFont, "Version " + std::string(app ? app->m_strVersionLabel.GetString() : ""));
    set(kBuildId, &m_textFont, "Build : " + std::string(app ? app->m_strBuild.GetString() : ""));
    set(kEditionId, &m_textFont, app ? app->m_strEdition.GetString() : "");
    for (int id : kTextIds)
        set(id, &m_textFont, std::string());
    set(kMemoryId, nullptr, MemoryText(PhysicalMemory()));
    // 5. The file system of the current folder, named by the folder's path.
    std::error_code ec;
    // With an error code this call does not throw when the folder is gone; the test below then
    // picks the unknown text.
    const std::string folder = std::filesystem::current_path(ec).string();
    struct statvfs disk {};
    if (ec || ::statvfs(folder.c_str(), &disk) != 0) {
        set(kDiskId, nullptr, Text(kDiskUnknownId));
    } else {
        // Free blocks are counted in units of f_frsize: 1000000 blocks of 4096 bytes show as "3.81
        // GB".
        const double free = double(disk.f_bavail) * double(disk.f_frsize);
        set(kDiskId, nullptr, Format(Text(kDiskFormatId), FreeSpaceText(free).c_str(), folder.c_str()));
    }
    // Controls and pictures pair up by index: 1191 gets resource 324 and 1182 gets 323. A picture
    // that does not load leaves the control unchanged.
    for (int i = 0; i < 2; ++i) {
        auto* item = dynamic_cast<wxStaticBitmap*>(FindWindow(kImageIds[i]));
        if (item == nullptr)
            continue;
        const wxBitmap bitmap = KTLoadSysColorBitmap(std::to_string(kImageResources[i]).c_str());
        if (bitmap.IsOk())
            item->SetBitmap(bitmap);
    }
    // Has to come last, because the labels and pictures set above decide the size needed.
    Fit();
}

void CKalvo3DApp::OnAppAbout(wxCommandEvent&) {
    CAboutDlg dialog(m_mainFrame);
    if (dialog.IsLoaded())
        dialog.DoModal();
}
