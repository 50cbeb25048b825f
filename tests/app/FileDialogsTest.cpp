// The export and import file prompts: what each export type's prompt offers and starts with, how a
// chosen path is taken apart, the filter change, and the import prompt's preselected filter and accept
// button, through the scripted prompts and once through the desktop's own chooser.

#include "app/CFileExportVector.h"
#include "app/CFileImport.h"
#include "app/CKalvo3DApp.h"
#include "app/CommandIds.h"
#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Scripts.h"
#include "tests/support/gui/StartedProgram.h"

#include <wx/defs.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Expected titles, filters and button texts are read from the program's own string table by id, so
// these tests check which string a prompt picks, not its wording.
std::string Resource(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text.GetString();
}

// Builds export settings for one type number. Types up to kTypeFLV go into the raster field and
// higher ones into the vector field, with m_rasterOutput telling which of the two counts; the
// field not chosen keeps its default.
CExportData SettingsOf(int32_t type, int32_t svgOptionA = 0) {
    CExportData settings;
    if (type <= CExportData::kTypeFLV) {
        settings.m_rasterOutput = 1;
        settings.m_rasterExportType = type;
    } else {
        settings.m_rasterOutput = 0;
        settings.m_vectorExportType = type;
    }
    // Matters to the table below for type 16: 0 expects the svg filter and extension, 1 the svgz
    // ones.
    settings.m_svgOptionA = svgOptionA;
    // The upper-case extension is deliberate: the jpg type must keep "movie.JPG", while another
    // type such as swf must turn it into "movie.swf".
    settings.m_outputFileName = "movie.JPG";
    settings.m_outputFolder = "/tmp/exports";
    return settings;
}

class FileDialogsTest : public guitest::StartedProgram {};

TEST_F(FileDialogsTest, EachExportTypeOffersItsFilterExtensionTitleAndName) {
    // One row per type, with type 16 listed twice for its two option values. A filter of 0 means
    // the request must carry an empty filter string, as for types 0 to 3.
    const struct {
        int32_t type;
        int32_t svgOptionA;
        unsigned filter; // 0: none
        const char* extension;
    } kTypes[] = {
        {0, 0, 0, "bmp"},      {1, 0, 0, "png"},     {2, 0, 0, "tif"},    {3, 0, 0, "tga"},
        {4, 0, 278, "gif"},    {5, 0, 270, "ppm"},   {6, 0, 272, "jpg"},  {7, 0, 274, "webp"},
        {8, 0, 276, "psd"},    {9, 0, 282, "avi"},   {10, 0, 284, "mov"}, {11, 0, 286, "flv"},
        {12, 0, 260, "swf"},   {13, 0, 280, "klvt"}, {14, 0, 262, "eps"}, {15, 0, 264, "ai"},
        {16, 0, 268, "svg"},   {16, 1, 266, "svgz"}, {17, 0, 269, "xaml"},
    };
    for (const auto& row : kTypes) {
        const CExportData settings = SettingsOf(row.type, row.svgOptionA);
        CFileExportVector dialog(settings, true, nullptr);
        const FilePromptRequest request = dialog.BuildRequest();
        const std::string label = "type " + std::to_string(row.type) + " svg " + std::to_string(row.svgOptionA);
        EXPECT_EQ(request.filter, row.filter != 0 ? Resource(row.filter) : std::string()) << label;
        EXPECT_EQ(request.defaultExtension, row.extension) << label;
        // The title depends only on the raster or vector choice, not on the single type.
        EXPECT_EQ(request.title, Resource(settings.m_rasterOutput ? 154 : 155)) << label;
        // The stored extension stays when it is the type's in other letter case.
        EXPECT_EQ(request.fileName, row.type == 6 ? std::string("movie.JPG") : std::string("movie.") + row.extension)
            << label;
        EXPECT_EQ(request.initialFolder, "/tmp/exports") << label;
        EXPECT_EQ(request.kind, FilePromptKind::kSave) << label;
    }
    // A name without a dot gets the dot and the extension; a matching one stays.
    EXPECT_EQ(CFileExportVector::InitialName("movie", "swf"), "movie.swf");
    EXPECT_EQ(CFileExportVector::InitialName("movie.SWF", "swf"), "movie.SWF");
    // A stored name longer than any buffer is kept whole.
    const std::string longName(300, 'n');
    CExportData settings = SettingsOf(CExportData::kTypeSWF);
    settings.m_outputFileName = longName.c_str();
    EXPECT_EQ(CFileExportVector(settings, true, nullptr).BuildRequest().fileName, longName + ".swf");
}

TEST_F(FileDialogsTest, TheChosenPathIsSplitIntoFolderAndNameAndAFilterChangeFixesTheTypedName) {
    CExportData settings = SettingsOf(CExportData::kTypeSWF);
    {
        // The enclosing braces end this script's life before the cancelling script further down is
        // made.
        guitest::PromptScript prompts;
        // The script changes the filter while "clip.png" is typed, then accepts a path that has no
        // extension. The first step must give back "clip.swf", and the second must gain ".swf"
        // when it is split.
        prompts.AnswerFileAfterFilterChange({"/tmp/out/clip"}, 0, "clip.png");
        CFileExportVector dialog(settings, true, nullptr);
        ASSERT_EQ(dialog.DoModal(), wxID_OK);
        EXPECT_EQ(prompts.FilterChangeNames(), std::vector<std::string>{"clip.swf"});
        EXPECT_EQ(std::string(dialog.GetSettings().m_outputFolder.GetString()), "/tmp/out");
        EXPECT_EQ(std::string(dialog.GetSettings().m_outputFileName.GetString()), "clip.swf");
        EXPECT_EQ(dialog.GetPathName(), "/tmp/out/clip.swf");
        // Accepting the prompt also stores the folder in a global, which outlives the dialog.
        EXPECT_EQ(std::string(g_ExportFolder.GetString()), "/tmp/out");
    }
    // Each row covers a different separator. A colon stays with the folder ("C:"), while the last
    // slash or backslash is dropped. In "/a/b.c/d" the dot belongs to the folder, so "d" counts as
    // having no extension and becomes "d.swf".
    const struct {
        const char* chosen;
        const char* folder;
        const char* name;
    } kPaths[] = {
        {"C:name", "C:", "name.swf"},
        {"C:\\films\\name.swf", "C:\\films", "name.swf"},
        {"/a/b.c/d", "/a/b.c", "d.swf"},
    };
    for (const auto& row : kPaths) {
        CFileExportVector dialog(settings, true, nullptr);
        // Called directly, so the splitting is checked without showing a prompt. The settings
        // start with "/tmp/exports", so a matching folder can only have come from the chosen path.
        dialog.OnFileNameOK(row.chosen);
        EXPECT_EQ(std::string(dialog.GetSettings().m_outputFolder.GetString()), row.folder) << row.chosen;
        EXPECT_EQ(std::string(dialog.GetSettings().m_outputFileName.GetString()), row.name) << row.chosen;
    }
    guitest::PromptScript cancelled;
    cancelled.CancelFile();
    CFileExportVector dialog(settings, true, nullptr);
    EXPECT_EQ(dialog.DoModal(), wxID_CANCEL);
}

TEST_F(FileDialogsTest, TheImportPromptPreselectsTheLastFilterAndNamesItsAcceptButton) {
    guitest::PromptScript prompts;
    prompts.CancelFile();
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kImport3DS));
    guitest::PumpUntilIdle();
    // Must stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(prompts.FileRequests().size(), 1u);
    const FilePromptRequest& request = prompts.FileRequests().front();
    const size_t bars = std::count(request.filter.begin(), request.filter.end(), '|');
    // A filter is label and pattern pairs joined by bars, so n pairs hold 2n - 1 bars. Three pairs
    // give 5 bars, (5 + 1) / 2 = 3, and the last zero-based index is 2.
    EXPECT_EQ(request.filterIndex, int((bars + 1) / 2) - 1);
    EXPECT_EQ(request.okButtonText, Resource(CFileImport::kAcceptTextId));
    EXPECT_EQ(request.initialFolder, std::string(g_ImportFolder.GetString()));

    CFileImport prompt(true, "png", nullptr, 0, "A|*.a|B|*.b|C|*.c|", nullptr);
    // GetFilterIndex counts from one, so the last of three filters is 3, unlike the request's
    // zero-based index above. The closing bar of the given filter adds no fourth entry and is gone
    // from the request.
    EXPECT_EQ(prompt.GetFilterIndex(), 3u);
    EXPECT_EQ(prompt.BuildRequest().filter, "A|*.a|B|*.b|C|*.c");
}

} // namespace
