/*
 * Exercises KTFile on real files in a scratch folder and KTMemoryFile on blocks of memory. The
 * fixture creates one folder per test and removes it afterwards. Its Put and Contents helpers use
 * standard streams, so what KTFile reads or writes is checked independently of KTFile. FileError
 * turns a thrown KTFileException into a cause and file name pair that can be compared directly.
 * The memory file tests touch no disk and do without the fixture.
 */
#include "foundation/KTFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class KTFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test programs running at the same time out of each
        // other's folders.
        m_dir = std::filesystem::temp_directory_path() /
                ("kalvo_file_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string PathOf(const char* name) const { return (m_dir / name).string(); }
    std::string Contents(const char* name) const {
        // Binary mode, so that line ends and non-ASCII bytes are compared exactly as stored.
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Put(const char* name, const std::string& bytes) const {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
    }

    std::filesystem::path m_dir;
};

// Runs body and returns the KTFileException it throws (cause -1 when none).
template <class Body> std::pair<int, std::string> FileError(Body body) {
    try {
        body();
    } catch (KTFileException* e) {
        // The name is copied into a std::string before Delete, because the exception owns the
        // original text.
        std::pair<int, std::string> result{e->m_cause, e->m_fileName.GetString()};
        e->Delete();
        return result;
    }
    return {-1, ""};
}

} // namespace

TEST(KTFileMode, FlagsGiveTheRuntimeMode) {
    struct Case {
        uint32_t flags;
        const char* mode;
    };
    // The rows show how flags combine: 0x8000 adds the b, and 0x0200 on top of 0x0101 turns w into
    // a, so existing content is kept. 0x2100 also opens in binary, although the file converts its
    // text.
    for (const Case& c : {Case{0x0001, "a"}, Case{0x0101, "w"}, Case{0x0102, "w+"}, Case{0x0301, "a"},
                          Case{0x0002, "r+"}, Case{0x0000, "r"}, Case{0x8100, "w+b"}, Case{0x8101, "wb"},
                          Case{0x8000, "rb"}, Case{0x2100, "w+b"}, Case{0x0302, "a+"}}) {
        EXPECT_EQ(KTFile::OpenModeText(c.flags), c.mode) << std::hex << c.flags;
    }
}

TEST_F(KTFileTest, WriteReadSeekAndAppend) {
    const std::string name = PathOf("data.bin");
    {
        KTFile file(name.c_str(), 0x8101);
        file.Write("hello world", 11);
        EXPECT_EQ(file.GetPosition(), 11);
        file.Close();
    }
    KTFile file(name.c_str(), 0x8000);
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsBinary());
    EXPECT_EQ(file.GetLength(), 11);
    // Zeroed so that the five bytes read later end in a null for the string comparison.
    char buffer[32] = {};
    EXPECT_EQ(file.Seek(6, KTFile::begin), 6);
    EXPECT_EQ(file.Read(buffer, 32), 5u); // short at the end: no error
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    // Five back from the length of 11 gives 6, and one forward from there gives 7.
    EXPECT_EQ(file.Seek(-5, KTFile::end), 6);
    EXPECT_EQ(file.Seek(1, KTFile::current), 7);
    file.Close();
    EXPECT_FALSE(file.IsOpen());

    // Write-only without create appends to the existing file.
    KTFile append(name.c_str(), 0x8001);
    append.Write("!", 1);
    append.Close();
    EXPECT_EQ(Contents("data.bin"), "hello world!");
}

TEST_F(KTFileTest, FailuresCarryCauseAndFileName) {
    const std::string missing = PathOf("missing.q3d");
    KTFileException error;
    KTFile file;
    // Open reports failure by returning false and filling in the exception passed to it. The
    // constructor has no return value and throws the same cause and name.
    EXPECT_FALSE(file.Open(missing.c_str(), 0x8000, &error));
    EXPECT_EQ(error.m_cause, KTFileException::fileNotFound);
    EXPECT_EQ(error.m_osError, ENOENT);
    EXPECT_EQ(error.m_fileName, missing.c_str());
    EXPECT_EQ(FileError([&] { KTFile f(missing.c_str(), 0x8000); }),
              std::make_pair(int(KTFileException::fileNotFound), missing));

    // A folder is not a file.
    EXPECT_EQ(FileError([&] { KTFile f(m_dir.string().c_str(), 0x8000); }).first,
              KTFileException::accessDenied);
    // The system answers ENOENT for a missing folder too, so the cause is file not found, not the
    // 3 that ENOTDIR maps to.
    const std::string inMissingFolder = PathOf("nofolder/x.txt");
    EXPECT_EQ(FileError([&] { KTFile f(inMissingFolder.c_str(), 0x8101); }).first,
              KTFileException::fileNotFound);

    // Reading a file opened for writing, and writing one opened for reading.
    const std::string name = PathOf("modes.bin");
    KTFile writer(name.c_str(), 0x8101);
    char byte;
    EXPECT_EQ(FileError([&] { writer.Read(&byte, 1); }), std::make_pair(1, name));
    writer.Close();
    KTFile reader(name.c_str(), 0x8000);
    // Write and Flush share one body, so the refusal may come at either call: at once, or when
    // buffered bytes are pushed out.
    EXPECT_EQ(FileError([&] {
                  reader.Write("x", 1);
                  reader.Flush();
              }),
              std::make_pair(1, name));
    KTString line;
    // The writer created this file without putting anything in it, so the first line read already
    // meets the end.
    EXPECT_FALSE(reader.ReadString(line));
}

TEST_F(KTFileTest, TextLines) {
    const std::string longLine(300, 'x');
    // The three lines end in CR LF, in LF and in nothing. Text reading must drop either ending,
    // return the long line whole and still deliver the unterminated last one.
    Put("lines.txt", "first\r\n" + longLine + "\nlast");
    KTFile file(PathOf("lines.txt").c_str(), 0);
    KTString line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, "first");
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line.GetLength(), 300);
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, "last");
    EXPECT_FALSE(file.ReadString(line));
    EXPECT_TRUE(line.IsEmpty());

    // A binary stream keeps the CR; the buffer form stops at the buffer size.
    Put("crlf.bin", "ab\r\ncd");
    KTFile binary(PathOf("crlf.bin").c_str(), 0x8000);
    ASSERT_TRUE(binary.ReadString(line));
    EXPECT_EQ(line, "ab\r");
    // Holds two characters and the null, exactly what "cd" needs. The next call finds the end and
    // returns null.
    char small[3];
    EXPECT_STREQ(binary.ReadString(small, sizeof small), "cd");
    EXPECT_EQ(binary.ReadString(small, sizeof small), nullptr);
}

TEST_F(KTFileTest, TextOutputIsUtf8) {
    {
        // The inner block destroys the file object before Contents reads the file, so no text is
        // still waiting in a buffer.
        KTFile text(PathOf("text.txt").c_str(), 0x0101);
        text.WriteString("caf\xE9 ");      // Windows-1252 byte
        text.WriteString("caf\xC3\xA9\n"); // already UTF-8
        text.PrintfIndented(2, "%d%s", 7, "\xB0");
    }
    // The lone E9 became C3 A9, while the bytes that were already UTF-8 were not encoded a second
    // time. The indent of 2 became two tabs.
    EXPECT_EQ(Contents("text.txt"), "caf\xC3\xA9 caf\xC3\xA9\n\t\t7\xC2\xB0");
    {
        KTFile raw(PathOf("raw.bin").c_str(), 0x8101);
        raw.Printf("%s", "\xE9");
        KTFile utf8(PathOf("utf8.txt").c_str(), 0x2100);
        utf8.Printf("%s", "\xE9");
    }
    // A file opened as plain binary passes the byte through; the 0x2100 file converts it.
    EXPECT_EQ(Contents("raw.bin"), "\xE9");
    EXPECT_EQ(Contents("utf8.txt"), "\xC3\xA9");
}

TEST(KTMemoryFile, GrowsInSteps) {
    KTMemoryFile file(1024);
    file.Write("x", 1);
    EXPECT_EQ(file.GetBufferSize(), 1024u);
    const std::string more(1500, 'y');
    file.Write(more.data(), more.size());
    // 1501 bytes do not fit one step of 1024, so the block has two.
    EXPECT_EQ(file.GetBufferSize(), 2048u);
    EXPECT_EQ(file.GetLength(), 1501);
    // False although the file accepts reads and writes, so IsOpen cannot tell whether a memory
    // file is usable.
    EXPECT_FALSE(file.IsOpen());

    char back[4] = {};
    EXPECT_EQ(file.Seek(0, KTFile::begin), 0);
    EXPECT_EQ(file.Read(back, 3), 3u);
    EXPECT_STREQ(back, "xyy");
    EXPECT_EQ(file.Close(), nullptr); // freed
    EXPECT_EQ(file.GetLength(), 0);
}

// Counts the reallocations and can refuse blocks above a size.
class CountingMemoryFile : public KTMemoryFile {
public:
    using KTMemoryFile::KTMemoryFile;
    uint8_t* Realloc(uint8_t* block, size_t bytes) override {
        // Counted before the size check, so refused requests are included.
        ++reallocs;
        return bytes > refuseAbove ? nullptr : KTMemoryFile::Realloc(block, bytes);
    }
    int reallocs = 0;
    size_t refuseAbove = SIZE_MAX;
};

TEST(KTMemoryFile, GrowsGeometricallyKeepingLengthAndContents) {
    // A megabyte in 7-byte pieces: the block at least doubles, in whole grow-by steps, so it is
    // reallocated about log2(size / grow-by) times; the file holds exactly what was written.
    CountingMemoryFile file(1000);
    std::string expected;
    for (int i = 0; expected.size() < (1u << 20); ++i) {
        char piece[16];
        std::snprintf(piece, sizeof piece, "%07d", i % 10000000);
        // Each piece is a seven-digit number in rising order, so bytes lost or misplaced by a move
        // to a new block would show in the final comparison.
        file.Write(piece, 7);
        expected.append(piece, 7);
    }
    EXPECT_EQ(file.GetLength(), int64_t(expected.size()));
    EXPECT_EQ(file.GetBufferSize() % 1000, 0u);
    EXPECT_LT(file.GetBufferSize(), 2 * expected.size() + 1000);
    // The loop stops at 1048579 bytes. Doubling from 1000 reaches only 1024000 with the eleventh
    // block and 2048000 with the twelfth, which also stays under the size limit checked above.
    EXPECT_LE(file.reallocs, 12);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()), expected.size()), expected);

    // When the doubled block is refused, the fewest steps that hold the bytes are taken instead.
    CountingMemoryFile tight(1000);
    tight.Write(expected.data(), 4000);
    // The next write needs 4500 bytes. Doubling 4000 asks for 8000 and is refused, while five
    // steps of 1000 make exactly 5000, which is still allowed.
    tight.refuseAbove = 5000;
    tight.Write(expected.data(), 500);
    EXPECT_EQ(tight.GetBufferSize(), 5000u);
    EXPECT_EQ(tight.GetLength(), 4500);
}

TEST(KTMemoryFile, SeeksPastTheEndAndRefusesNegative) {
    KTMemoryFile file(16);
    file.Write("abc", 3);
    // Cause 9 is the one ESPIPE maps to, and the name is empty because a memory file has none.
    EXPECT_EQ(FileError([&] { file.Seek(-1, KTFile::begin); }), std::make_pair(9, std::string()));
    // An unknown origin returns -1 instead of throwing. The position is still 3 after both failed
    // seeks.
    EXPECT_EQ(file.Seek(2, 7), -1);
    EXPECT_EQ(file.GetPosition(), 3);
    // Seeking past the end is allowed, and the file does not grow until something is written
    // there: a read at 8 gives nothing.
    EXPECT_EQ(file.Seek(5, KTFile::end), 8);
    char byte = 0;
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    file.Write("z", 1);
    // One byte written at position 8 makes the length 9, and the gap from 3 to 7 is filled with
    // zeros.
    EXPECT_EQ(file.GetLength(), 9);
    std::string all(9, '?');
    file.Seek(0, KTFile::begin);
    EXPECT_EQ(file.Read(all.data(), 100), 9u);
    // The length is given explicitly because the text contains nulls, which would otherwise end it
    // after "abc".
    EXPECT_EQ(all, std::string("abc\0\0\0\0\0z", 9));
}

TEST(KTMemoryFile, CallersBlock) {
    uint8_t block[4] = {'d', 'a', 't', 'a'};
    // Without a grow-by value, the block's four bytes count as existing content and the file
    // cannot become larger.
    KTMemoryFile fixed(block, sizeof block);
    char text[8] = {};
    EXPECT_EQ(fixed.Read(text, sizeof text), 4u);
    EXPECT_STREQ(text, "data");
    fixed.Seek(0, KTFile::begin);
    fixed.Write("DA", 2);
    EXPECT_EQ(block[0], 'D');
    bool memory = false;
    try {
        // The position is 2, so five more bytes would need 7 in a block of 4. The failure is a
        // memory exception, not a file exception.
        fixed.Write("12345", 5);
    } catch (KTException* e) {
        memory = e->IsKindOf(KT_RUNTIME_CLASS(KTMemoryException));
        e->Delete();
    }
    EXPECT_TRUE(memory);
    EXPECT_EQ(fixed.Detach(), block);
    EXPECT_EQ(fixed.GetLength(), 0);
    fixed.Attach(block, sizeof block);
    EXPECT_EQ(fixed.Close(), block); // a caller's block is handed back, not freed

    // A growable file over a caller's block starts empty and moves to its own block when it grows.
    uint8_t small[2] = {};
    KTMemoryFile growing(small, sizeof small, 8);
    EXPECT_EQ(growing.GetLength(), 0);
    growing.Write("abc", 3);
    EXPECT_NE(growing.GetData(), small);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(growing.GetData()), 3), "abc");
}

TEST(KTMemoryFile, DirectBufferAccess) {
    KTMemoryFile file(8);
    void* start = nullptr;
    void* end = nullptr;
    EXPECT_EQ(file.GetBufferPtr(KTFile::bufferCheck, 0, nullptr, nullptr), 1u);
    EXPECT_EQ(file.GetBufferPtr(KTFile::bufferWrite, 5, &start, &end), 5u);
    // The caller fills the returned range itself; the commit that follows makes those bytes part
    // of the file.
    std::memcpy(start, "12345", 5);
    EXPECT_EQ(file.GetBufferPtr(KTFile::bufferCommit, 5, nullptr, nullptr), 0u);
    EXPECT_EQ(file.GetLength(), 5);
    // A commit never reaches past the block.
    file.GetBufferPtr(KTFile::bufferCommit, 1000, nullptr, nullptr);
    EXPECT_EQ(file.GetLength(), 8);
    // Cuts the three bytes added by the oversized commit, so the content is "12345" again.
    file.SetLength(5);
    file.Seek(1, KTFile::begin);
    // Only four bytes lie between position 1 and the length of 5, so the request for 100 is cut to
    // 4. Reading this way moves the position at once, without a commit.
    EXPECT_EQ(file.GetBufferPtr(KTFile::bufferRead, 100, &start, &end), 4u);
    EXPECT_EQ(std::string(static_cast<char*>(start), static_cast<char*>(end)), "2345");
    EXPECT_EQ(file.GetPosition(), 5);
    // Text output goes in as UTF-8; memory files read no lines.
    file.WriteString("\xE9");
    // The single byte E9 becomes two, written at position 5, which gives 7.
    EXPECT_EQ(file.GetLength(), 7);
    KTString line;
    EXPECT_FALSE(file.ReadString(line));
}
