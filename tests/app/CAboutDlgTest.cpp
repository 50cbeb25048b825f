// The about box through its command: the version and build of string 4, the memory against the system's
// own count, the free-space text, and a picture of it.
#include "app/CAboutDlg.h"

#include "app/CommandIds.h"
#include "tests/app/AppDocTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

std::string Label(wxDialog& dialog, int id) {
    auto* item = dynamic_cast<wxStaticText*>(dialog.FindWindow(id));
    return item != nullptr ? item->GetLabel().utf8_string() : std::string();
}

// MemTotal of /proc/meminfo in bytes.
uint64_t MemTotal() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kilobytes = 0;
    std::string unit;
    while (in >> key >> kilobytes >> unit)
        if (key == "MemTotal:")
            return kilobytes * 1024;
    return 0;
}

TEST(AboutText, FreeSpaceIsInMegabytesUpToOneGigabyteAndInGigabytesAbove) {
    const struct {
        double bytes;
        const char* text;
    } cases[] = {{1073741824.0, "1024 MB"},
                 {1610612736.0, "1.50 GB"},
                 {1048575.0, "0 MB"},
                 {3221225472.0, "3.00 GB"},
                 {5.5 * 1048576.0, "5 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(CAboutDlg::FreeSpaceText(c.bytes), c.text) << c.bytes;
}

class AboutTest : public doctest::StartedProgram {};

TEST_F(AboutTest, TheAboutCommandShowsVersionBuildMemoryAndDisk) {
    guitest::ModalDialogScript script;
    std::string version, build, edition, memory, disk;
    script.Expect(
        [&](wxDialog& dialog) {
            version = Label(dialog, CAboutDlg::kVersionId);
            build = Label(dialog, CAboutDlg::kBuildId);
            edition = Label(dialog, CAboutDlg::kEditionId);
            memory = Label(dialog, CAboutDlg::kMemoryId);
            disk = Label(dialog, CAboutDlg::kDiskId);
            guitest::WaitUntilShown(&dialog);
            guitest::SavePicture(guitest::ScreenShot(&dialog), "dialogs/about.png");
        },
        wxID_OK);
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kAppAbout));
    ASSERT_EQ(script.Shown().size(), 1u);
    // String 4 is "1.0.001": the label before the build's dot, the build its last three digits.
    EXPECT_EQ(version, "Version 1.0");
    EXPECT_EQ(build, "Build : 001");
    EXPECT_EQ(edition, "Standard Edition");
    char expected[128];
    std::snprintf(expected, sizeof expected, "Physical memory: %.0f MB", double(MemTotal()) / 1048576.0);
    EXPECT_EQ(memory, expected);
    EXPECT_NE(disk.find(std::filesystem::current_path().string()), std::string::npos) << disk;
    EXPECT_EQ(disk.rfind("Free space: ", 0), 0u) << disk;
    // Memory above 2 GB in megabytes, read unsigned.
    EXPECT_EQ(CAboutDlg::MemoryText(uint64_t(3) << 30), "Physical memory: 3072 MB");
}

} // namespace
