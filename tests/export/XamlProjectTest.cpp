// The Visual Studio project around a XAML 3D export: the folder and its files, the output it points the
// scene at, the project file, and the refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "export/CExportData.h"
#include "export/KTXAML3DExportData.h"

namespace fs = std::filesystem;

namespace {

// Returns an empty folder of its own for one test, deleting what an earlier run left there.
// WriteProject refuses a project folder that already exists, so without the deletion a second run
// of these tests would fail.
fs::path FreshFolder(const char* name) {
    const fs::path folder = fs::path(KALVO_BINARY_DIR) / "test-output" / "xaml-project" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Reads in binary mode so that line endings arrive as stored; the solution check below looks for a
// literal \r\n. A file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lets xmllint parse the file and takes exit status 0 as well-formed. The single quotes keep a
// name with spaces, such as My Scene-1.csproj, together as one shell argument.
bool WellFormed(const fs::path& path) {
    return std::system(("xmllint --noout --nonet '" + path.string() + "' 2>/dev/null").c_str()) == 0;
}

// Sets the folder and file name that WriteProject starts from. The file itself need not exist:
// whether it does decides between a new project folder and writing beside it.
void Choose(CExportData& settings, const fs::path& folder, const char* file) {
    settings.m_outputFolder = folder.c_str();
    settings.m_outputFileName = file;
}

} // namespace

TEST(XamlProject, NewFileMakesTheProjectFolderWithEveryFile) {
    const fs::path work = FreshFolder("new");
    CExportData settings;
    // The space and the hyphen are there on purpose. The folder and file names keep them, while
    // the namespace must turn both into underscores: My_Scene_1.
    Choose(settings, work, "My Scene-1.xaml");
    KTXAML3DExportData data;
    // The fragment is handed over already escaped and must reach the project file unchanged, with
    // A&amp;B still escaped once.
    data.m_resourceItems = "    <Resource Include=\"A&amp;B.png\"/>\n";
    ASSERT_TRUE(data.WriteProject(settings)) << data.m_errorText.GetString();
    const fs::path project = work / "My Scene-1";
    // WriteProject changes the settings it is given: the output folder now points into the new
    // project folder.
    EXPECT_EQ(fs::path(settings.m_outputFolder.GetString()), project);
    EXPECT_STREQ(data.m_projectNamespace.GetString(), "My_Scene_1");
    EXPECT_TRUE(std::regex_match(data.m_projectGuid.GetString(),
                                 std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    // These two names are what the scene must be opened under below, in place of the chosen My
    // Scene-1.xaml.
    EXPECT_STREQ(data.m_fileName.GetString(), "Window1");
    EXPECT_STREQ(data.m_extension.GetString(), "xaml");

    // The scene goes into the project as Window1.xaml.
    ASSERT_TRUE(data.OpenOutput(project.c_str(), data.m_fileName, data.m_extension, true));
    // A single empty element is enough for Window1.xaml to exist and to parse.
    data.Line("", "<Viewport3D xmlns=\"http://schemas.microsoft.com/winfx/2006/xaml/presentation\"/>");
    data.CloseOutput();
    ASSERT_TRUE(data.WriteProjectFile(settings));

    for (const char* file : {"My Scene-1.sln", "App.xaml", "App.xaml.cs", "Window1.xaml.cs", "Window1.xaml",
                             "My Scene-1.csproj"})
        EXPECT_TRUE(fs::exists(project / file)) << file;
    for (const char* file : {"App.xaml", "My Scene-1.csproj", "Window1.xaml"})
        EXPECT_TRUE(WellFormed(project / file)) << file;
    const std::string solution = ReadFile(project / "My Scene-1.sln");
    EXPECT_NE(solution.find("Format Version 9.00\r\n"), std::string::npos);
    // The GUID is stored without braces, so the test adds them here. The solution must carry the
    // same GUID that the export data holds.
    EXPECT_NE(solution.find("\"My Scene-1.csproj\", \"{" + std::string(data.m_projectGuid.GetString()) + "}\""),
              std::string::npos);
    const std::string app = ReadFile(project / "App.xaml");
    EXPECT_NE(app.find("x:Class=\"My_Scene_1.App\""), std::string::npos);
    const std::string csproj = ReadFile(project / "My Scene-1.csproj");
    EXPECT_NE(csproj.find("<RootNamespace>My_Scene_1</RootNamespace>"), std::string::npos);
    EXPECT_NE(csproj.find("<Resource Include=\"A&amp;B.png\"/>"), std::string::npos);
}

TEST(XamlProject, WithoutImagesThereIsNoResourceGroup) {
    const fs::path work = FreshFolder("plain");
    CExportData settings;
    Choose(settings, work, "Plain.xaml");
    KTXAML3DExportData data;
    ASSERT_TRUE(data.WriteProject(settings));
    ASSERT_TRUE(data.WriteProjectFile(settings));
    EXPECT_EQ(ReadFile(work / "Plain" / "Plain.csproj").find("<Resource "), std::string::npos);
}

TEST(XamlProject, AnExistingChosenFileWritesBesideItButNeverOverAnything) {
    const fs::path work = FreshFolder("existing");
    // The temporary stream closes at the end of the statement, so the file is on disk before
    // WriteProject looks for it.
    std::ofstream(work / "Chosen.xaml") << "kept";
    CExportData settings;
    Choose(settings, work, "Chosen.xaml");
    {
        KTXAML3DExportData data;
        ASSERT_TRUE(data.WriteProject(settings));
        EXPECT_FALSE(fs::exists(work / "Chosen"));
        // Appending an empty name gives the path a trailing separator, and path comparison tells
        // the two forms apart, so m_folder must end in one.
        EXPECT_EQ(fs::path(data.m_folder.GetString()), work / "");
    }
    // A Window1 or project file already there is not written over.
    std::ofstream(work / "Window1.xaml") << "mine";
    KTXAML3DExportData data;
    EXPECT_FALSE(data.WriteProject(settings));
    // The refusal has to name the file that is in the way, and both existing files must keep their
    // contents.
    EXPECT_NE(std::string(data.m_errorText.GetString()).find("Window1.xaml"), std::string::npos);
    EXPECT_EQ(ReadFile(work / "Window1.xaml"), "mine");
    EXPECT_EQ(ReadFile(work / "Chosen.xaml"), "kept");
}

TEST(XamlProject, RefusalsNameThePlaceAndLeaveNoPartialProject) {
    const fs::path work = FreshFolder("refused");
    // The project folder exists already.
    fs::create_directories(work / "Taken");
    std::ofstream(work / "Taken" / "mine.txt") << "mine";
    CExportData settings;
    Choose(settings, work, "Taken.xaml");
    KTXAML3DExportData taken;
    EXPECT_FALSE(taken.WriteProject(settings));
    EXPECT_NE(std::string(taken.m_errorText.GetString()).find((work / "Taken").string()), std::string::npos);
    EXPECT_EQ(ReadFile(work / "Taken" / "mine.txt"), "mine");

    // A folder that cannot be made (its parent is a file).
    std::ofstream(work / "file") << "x";
    // The output folder is itself a regular file, so no project folder can be created below it.
    CExportData blocked;
    Choose(blocked, work / "file", "Scene.xaml");
    KTXAML3DExportData unwritable;
    EXPECT_FALSE(unwritable.WriteProject(blocked));
    EXPECT_FALSE(unwritable.m_errorText.IsEmpty());

    // A failed export discards the project folder the writer made, and only that.
    CExportData fresh;
    Choose(fresh, work, "Failed.xaml");
    KTXAML3DExportData failed;
    ASSERT_TRUE(failed.WriteProject(fresh));
    ASSERT_TRUE(fs::exists(work / "Failed" / "App.xaml"));
    // Called after WriteProject has already put files such as App.xaml in the folder, so the
    // discard must remove a folder that is not empty, and leave its neighbour Taken alone.
    failed.DiscardProject();
    EXPECT_FALSE(fs::exists(work / "Failed"));
    EXPECT_TRUE(fs::exists(work / "Taken" / "mine.txt"));
}
