// Replacing a file only when it was written whole, and a file that cannot close as written after a
// failed write.

#include "foundation/SafeSaveFile.h"

#include "foundation/KTArchive.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using kalvotest::FileBytes;
using kalvotest::FolderNames;

namespace {

constexpr uint32_t kBinaryCreate = KTFile::typeBinary | KTFile::modeCreate;

class SafeSaveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder =
            (fs::temp_directory_path() / ("kalvo-safe-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_target = m_folder + "/target.bin";
        std::ofstream(m_target, std::ios::binary) << "old";
        ::chmod(m_target.c_str(), 0640);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string m_folder;
    std::string m_target;
};

// Caught and deleted; the cause, or -1 when nothing was thrown.
template <class F> int FileCause(F f) {
    try {
        f();
    } catch (KTFileException* e) {
        const int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

} // namespace

TEST_F(SafeSaveFileTest, ReplacesTheTargetOnlyWhenClosed) {
    const std::vector<std::string> onlyTarget = {"target.bin"};
    {
        SafeSaveFile file(m_target.c_str(), kBinaryCreate);
        file.Write("new", 3);
        EXPECT_EQ(FolderNames(m_folder).size(), 2u); // the temporary beside the target
        EXPECT_EQ(FileBytes(m_target), "old");
        file.Close();
    }
    EXPECT_EQ(FileBytes(m_target), "new");
    EXPECT_EQ(FolderNames(m_folder), onlyTarget);
    struct stat info;
    ASSERT_EQ(::stat(m_target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Abort, and a destructor reached without Close, leave the target and remove the temporary.
    {
        SafeSaveFile file(m_target.c_str(), kBinaryCreate);
        file.Write("lost", 4);
        file.Flush();
    }
    SafeSaveFile aborted(m_target.c_str(), kBinaryCreate);
    aborted.Write("lost", 4);
    aborted.Abort();
    EXPECT_EQ(FileBytes(m_target), "new");
    EXPECT_EQ(FolderNames(m_folder), onlyTarget);
}

TEST_F(SafeSaveFileTest, TargetsThatCannotBeWritten) {
    SafeSaveFile file;
    KTFileException error;
    EXPECT_FALSE(file.Open(m_folder.c_str(), kBinaryCreate, &error));
    EXPECT_NE(error.m_cause, KTFileException::none);
    EXPECT_FALSE(file.Open((m_folder + "/no such folder/x.bin").c_str(), kBinaryCreate, &error));
    EXPECT_EQ(error.m_cause, KTFileException::fileNotFound);
    EXPECT_FALSE(file.Open("", kBinaryCreate, &error));
    EXPECT_EQ(file.Close(), nullptr); // nothing open: nothing to do
    EXPECT_EQ(FolderNames(m_folder), std::vector<std::string>{"target.bin"});
}

// An archive that flushes in its destructor swallows a failed write; the file still reports it when
// it is closed, so such a save can never be taken as written.
TEST_F(SafeSaveFileTest, CloseReportsAWriteThatFailedEarlier) {
    KTFile file;
    ASSERT_TRUE(file.Open(m_target.c_str(), KTFile::typeBinary | KTFile::modeRead));
    {
        KTArchive ar(&file, KTArchive::store);
        ar << uint32_t(7);
    }
    EXPECT_EQ(FileCause([&] { file.Close(); }), KTFileException::diskFull);
    EXPECT_EQ(FileBytes(m_target), "old");

    // A new Open starts clean.
    ASSERT_TRUE(file.Open(m_target.c_str(), KTFile::typeBinary | KTFile::modeRead));
    EXPECT_EQ(FileCause([&] { file.Close(); }), -1);
}
