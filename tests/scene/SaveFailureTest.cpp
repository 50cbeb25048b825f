// Every kind of save under failing file systems: a write failure at every cut point (the file size
// limited to each byte count short of the whole file), a full disk and a read-only file system. Each
// save reports failure, leaves the previous file byte for byte as it was and leaves no temporary.

#include "foundation/KTArchive.h"
#include "foundation/KTException.h"
#include "foundation/SafeSaveFile.h"
#include "movie/KTExportData.h"
#include "movie/KTMemoryDIB.h"
#include "scene/CPreviewObject.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace kalvotest;

namespace {

const char kSaved[] = "saved";
const char kFailed[] = "failed";

// What a save reports: kSaved, kFailed (false or an exception), or what went wrong besides.
using Save = std::function<std::string(const std::string& path)>;

std::string Attempt(const std::function<bool()>& save) {
    try {
        return save() ? kSaved : kFailed;
    } catch (KTException* e) {
        e->Delete();
        return kFailed;
    }
}

struct SaveKind {
    const char* name;
    const char* file; // the target's name
    Save save;
};

// What is saved: an object whose record is longer than the archive's buffer (so the save passes through
// buffer flushes and a direct write) and a picture.
struct Samples {
    CPreviewObject object;
    KTMemoryDIB image;
    Samples() {
        std::vector<uint8_t> movie(4500);
        for (size_t i = 0; i < movie.size(); ++i)
            movie[i] = uint8_t(i * 7 + i / 251);
        object.SetPreviewMovie(movie.data(), uint32_t(movie.size()));
        object.SetName("Sample");
        image.Create(12, 8, 24);
        for (int y = 0; y < 8; ++y) {
            uint8_t* row = image.GetScanLine(y);
            for (int x = 0; x < 12 * 3; ++x)
                row[x] = uint8_t((x * 31 + y * 17) ^ (x * y));
        }
    }
};

std::vector<SaveKind> SaveKinds(Samples& samples) {
    return {
        {"object file", "object.q3o",
         [&samples](const std::string& path) {
             CPreviewObject& object = samples.object;
             const KTString before = object.GetFilePath();
             const std::string result = Attempt([&] { return object.SaveAs(path.c_str()); });
             if (result != kSaved && before != object.GetFilePath())
                 return std::string("the failed save left the object's path at ") +
                        object.GetFilePath().GetString();
             return result;
         }},
        {"class-tagged object file", "tagged.q3o",
         [&samples](const std::string& path) {
             return Attempt([&] { return samples.object.SaveToFile(path.c_str()); });
         }},
        {"archive over a file, flushed by its destructor", "archive.bin",
         [](const std::string& path) {
             return Attempt([&] {
                 SafeSaveFile file(path.c_str(), KTFile::typeBinary | KTFile::modeCreate);
                 {
                     KTArchive ar(&file, KTArchive::store);
                     for (uint32_t i = 0; i < 1100; ++i)
                         ar << i;
                 }
                 file.Close();
                 return true;
             });
         }},
        {"image file", "picture.png",
         [&samples](const std::string& path) {
             return Attempt(
                 [&] { return KTMemoryDIB::WriteImageFile(samples.image, path.c_str(), "PNG", false, 90); });
         }},
        {"export text", "movie.xaml",
         [](const std::string& path) {
             return Attempt([&] {
                 KTXAMLExportData data;
                 data.OpenOutputPath(path.c_str());
                 data.WriteLine("<Canvas Name=\"%s\">\n", 1, data.m_identifier.GetString());
                 for (int i = 0; i < 30; ++i)
                     data.WriteLine("<Path Data=\"M %d,%d L %d,%d\"/>\n", 0, i, i * 2, i * 3, i * 5);
                 data.WriteLine("</Canvas>\n", -1);
                 data.CloseOutput();
                 return true;
             });
         }},
    };
}

const std::string kPrevious = "The previous file, which a failed save must leave as it was.\n";

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class SaveFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder =
            (fs::temp_directory_path() / ("kalvo-save-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string m_folder;
};

} // namespace

TEST_F(SaveFailureTest, WriteFailureAtEveryCutPoint) {
    Samples samples;
    for (const SaveKind& kind : SaveKinds(samples)) {
        SCOPED_TRACE(kind.name);
        // The whole file, written where nothing fails.
        const std::string probeFolder = m_folder + "/probe";
        fs::create_directories(probeFolder);
        // Twice: the first save of an object file marks the object as loaded, which its record holds.
        ASSERT_EQ(kind.save(probeFolder + "/" + kind.file), kSaved);
        ASSERT_EQ(kind.save(probeFolder + "/" + kind.file), kSaved);
        const std::string whole = FileBytes(probeFolder + "/" + kind.file);
        ASSERT_GT(whole.size(), 0u);
        fs::remove_all(probeFolder);

        const std::string target = m_folder + "/" + kind.file;
        const std::vector<std::string> onlyTarget = {kind.file};
        WriteText(target, kPrevious);
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            std::string result;
            {
                FileSizeLimit limit(cut);
                result = kind.save(target);
            }
            ASSERT_EQ(result, kFailed) << "cut after " << cut << " of " << whole.size() << " bytes";
            ASSERT_TRUE(FileBytes(target) == kPrevious) << "the previous file changed, cut after " << cut;
            ASSERT_EQ(FolderNames(m_folder), onlyTarget) << "cut after " << cut;
        }
        // With room for exactly the whole file the save succeeds and replaces the previous file.
        {
            FileSizeLimit limit(whole.size());
            ASSERT_EQ(kind.save(target), kSaved);
        }
        EXPECT_TRUE(FileBytes(target) == whole) << "the saved file differs from the one saved without limit";
        EXPECT_EQ(FolderNames(m_folder), onlyTarget);
        fs::remove(target);
    }
}

TEST_F(SaveFailureTest, FullAndReadOnlyFileSystems) {
    const std::string mount = m_folder + "/mnt";
    fs::create_directories(mount);
    Samples samples;
    const auto writePrevious = [&] {
        for (const SaveKind& kind : SaveKinds(samples))
            WriteText(mount + "/" + kind.file, kPrevious);
    };
    const auto saveEveryKind = [&] {
        std::string problems;
        for (const SaveKind& kind : SaveKinds(samples)) {
            const std::vector<std::string> before = FolderNames(mount);
            const std::string target = mount + "/" + kind.file;
            const std::string result = kind.save(target);
            if (result != kFailed)
                problems += std::string(kind.name) + ": " + result + "; ";
            if (FileBytes(target) != kPrevious)
                problems += std::string(kind.name) + ": the previous file changed; ";
            if (FolderNames(mount) != before)
                problems += std::string(kind.name) + ": a temporary file was left; ";
        }
        return problems;
    };
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        std::optional<std::string> problems = RunOnSmallFileSystem(
            mount, 256 * 1024, readOnly,
            [&] {
                writePrevious();
                if (!readOnly)
                    FillFileSystem(mount, "filler");
            },
            saveEveryKind);
        if (!problems && readOnly && ::geteuid() != 0) {
            // No file system of our own here: a folder that cannot be written stands in for it.
            writePrevious();
            fs::permissions(mount, fs::perms::owner_read | fs::perms::owner_exec);
            problems = saveEveryKind();
            fs::permissions(mount, fs::perms::owner_all);
        }
        if (!problems) {
            std::printf("skipped: this machine cannot mount a small file system (neither root nor a user "
                        "namespace may)\n");
            continue;
        }
        EXPECT_EQ(*problems, "");
    }
}
