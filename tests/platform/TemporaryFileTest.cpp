/*
 * Checks that a file written through a temporary neighbour replaces its target only when
 * committed. Each round opens the temporary file for the same target and writes to its stream;
 * leaving the scope without Commit drops the text, while Commit puts it in the target's place. The
 * end covers a folder that does not exist, for both the class and WriteWholeFile.
 */
#include "platform/TemporaryFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(TemporaryFile, ReplacesTheTargetOnlyOnCommit) {
    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir = std::filesystem::temp_directory_path() / ("kalvo-tmpfile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto target = dir / "out.bin";
    ASSERT_TRUE(platform::WriteWholeFile(target.string(), "old", 3));
    {
        platform::TemporaryFile file;
        ASSERT_TRUE(file.Open(target.string()));
        EXPECT_EQ(std::filesystem::path(file.Path()).parent_path(), dir);
        std::fputs("abandoned", file.Stream());
    } // discarded
    EXPECT_EQ(Read(target), "old");
    {
        platform::TemporaryFile file;
        ASSERT_TRUE(file.Open(target.string()));
        std::fputs("new", file.Stream());
        ASSERT_TRUE(file.Commit());
        EXPECT_FALSE(file.Commit()); // nothing left to commit
    }
    EXPECT_EQ(Read(target), "new");
    // Only the target is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()),
              1);

    platform::TemporaryFile missing;
    EXPECT_FALSE(missing.Open((dir / "no-folder" / "x").string()));
    // The missing folder is reported as an errno value.
    EXPECT_EQ(missing.Error(), ENOENT);
    int error = 0;
    EXPECT_FALSE(platform::WriteWholeFile((dir / "no-folder" / "x").string(), "a", 1, &error));
    EXPECT_EQ(error, ENOENT);
    std::filesystem::remove_all(dir);
}
