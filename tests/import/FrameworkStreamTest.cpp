// The framework's streams: line reading, the buffered window against direct reads, the file stream's
// errors and temporary files, byte order, strings and copies.

#include "import/framework/FrameworkUtil.h"
#include "import/framework/TStream.h"

#include "tests/import/FrameworkTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A file stream that counts the bytes it reads.
class CountingStream : public TDOSStream {
public:
    using TDOSStream::TDOSStream;
    // Adds what the base call answered, not what was asked for, so a short read at the end of the
    // file counts only the bytes delivered.
    int32_t Read(void* buffer, int32_t count) override {
        int32_t got = TDOSStream::Read(buffer, count);
        bytesRead += got;
        return got;
    }
    int64_t bytesRead = 0;
};

// The C++ standard fixes the output of mt19937, so the same size and seed give the same bytes in
// every run and a failing position can be reproduced. The low 8 bits of each 32-bit draw become
// one byte.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = char(engine() & 0xFF);
    return bytes;
}

// Runs each case twice, reading the file stream directly and then through a TBUFStream on top of
// it, because both must split lines in the same way.
TEST(FrameworkStream, ReadLineSplitsAtEveryKindOfLineEnd) {
    struct Case {
        std::string bytes;
        // Handed to ReadLine as the room available, terminator included. It may not exceed 64, the
        // size of the local buffers below.
        int32_t bufferSize;
        std::vector<std::string> lines;
    };
    // The pair \r\n ends one line, so \r\n\r\n leaves an empty line between its neighbours, while
    // three \n in a row end one line and leave none. With room for 4 bytes, "abcdefgh" arrives as
    // "abc", "def" and "gh": the part of a line that does not fit is kept for the next call.
    const Case cases[] = {
        {"a\r\n\r\nb", 64, {"a", "", "b"}},
        {"a\n\n\nb", 64, {"a", "b"}},
        {"a\r\rb\n\r\n\rc", 64, {"a", "b", "", "c"}},
        {"no line end", 64, {"no line end"}},
        {"0123456789\r\nnext", 64, {"0123456789", "next"}},
        {"abcdefgh\n", 4, {"abc", "def", "gh"}},
        {"", 64, {}},
    };
    FrameworkTestFolder folder("readline");
    for (const Case& c : cases) {
        // Overwrites the file of the previous case, whose streams have gone out of scope by now.
        std::string path = folder.Write("lines.txt", c.bytes);
        for (bool buffered : {false, true}) {
            SCOPED_TRACE(c.bytes + (buffered ? " (buffered)" : ""));
            TDOSStream file(path.c_str(), TDOSStream::kRead);
            // Declared after the file stream and so destroyed before it, since the window is built
            // on a pointer to that stream.
            std::unique_ptr<TBUFStream> window;
            TStream* stream = &file;
            if (buffered) {
                window = std::make_unique<TBUFStream>(&file, 4096);
                stream = window.get();
            }
            for (const std::string& line : c.lines) {
                char buffer[64];
                EXPECT_EQ(stream->ReadLine(buffer, c.bufferSize), int32_t(line.size()));
                EXPECT_EQ(std::string(buffer), line);
            }
            // Starts out non-empty, so the empty text expected below has to come from ReadLine
            // itself.
            char buffer[64] = "x";
            EXPECT_EQ(stream->ReadLine(buffer, c.bufferSize), 0);
            EXPECT_STREQ(buffer, "");
            // An empty line answers 0 as well, so the count alone cannot mark the end of the data;
            // the error does.
            EXPECT_NE(stream->error, 0);
        }
    }
    // The line end is taken whole: the next read starts on the next line's first byte.
    std::string path = folder.Write("ten.txt", "0123456789\r\nnext");
    TDOSStream stream(path.c_str(), TDOSStream::kRead);
    char buffer[64];
    EXPECT_EQ(stream.ReadLine(buffer, 64), 10);
    // Ten characters and the two bytes of \r\n.
    EXPECT_EQ(stream.Tell(), 12);
    EXPECT_EQ(stream.error, 0);
}

// Makes 3000 reads at mixed positions and compares each with the same bytes read straight from the
// file.
TEST(FrameworkStream, BufferedReadsMatchDirectReadsAtEveryPosition) {
    FrameworkTestFolder folder("buffered");
    // The first size spans several 4096-byte windows; the second also has positions above 65535,
    // which no longer fit in 16 bits.
    for (size_t size : {size_t(10000), size_t(70001)}) {
        std::string bytes = RandomBytes(size, unsigned(size));
        std::string path = folder.Write("data.bin", bytes);
        TDOSStream direct(path.c_str(), TDOSStream::kRead);
        // A second stream on the same file, because the window moves its source's position and the
        // comparison needs a position of its own.
        TDOSStream source(path.c_str(), TDOSStream::kRead);
        TBUFStream buffered(&source, 4096);
        ASSERT_EQ(buffered.Size(), int64_t(size));
        std::mt19937 engine(11);
        for (int n = 0; n < 3000; ++n) {
            int64_t at = int64_t(engine() % size);
            // Every third read may ask for up to 6000 bytes, more than the whole window; the
            // others ask for at most 300.
            int32_t want = int32_t(1 + engine() % (n % 3 == 0 ? 6000 : 300));
            if (n % 4 != 0) // most reads go on from where the last one ended
                at = buffered.Tell() < int64_t(size) ? buffered.Tell() : 0;
            ASSERT_EQ(buffered.Seek(at, 0), at);
            std::vector<char> got(static_cast<size_t>(want)), expected(static_cast<size_t>(want));
            // A buffered read may deliver less than asked. Only the bytes it reports are compared,
            // and the next sequential read goes on after them.
            int32_t count = buffered.Read(got.data(), want);
            ASSERT_GE(count, 1);
            ASSERT_LE(count, want);
            direct.Seek(at, 0);
            direct.Read(expected.data(), count);
            ASSERT_EQ(std::memcmp(got.data(), expected.data(), size_t(count)), 0) << "at " << at;
            ASSERT_EQ(buffered.Tell(), at + count);
            // A count below the request is no error here, whereas the file stream sets 0xFF for a
            // short read.
            ASSERT_EQ(buffered.error, 0);
        }
        // Seeks outside the data keep the position; the end itself is a valid position.
        buffered.Seek(100, 0);
        EXPECT_EQ(buffered.Seek(-1, 0), 100);
        EXPECT_EQ(buffered.Seek(int64_t(size) + 1, 0), 100);
        // Origin 2 measures from the end of the data, origin 0 from its start.
        EXPECT_EQ(buffered.Seek(0, 2), int64_t(size));
        char byte;
        EXPECT_EQ(buffered.Read(&byte, 1), 0);
        EXPECT_EQ(buffered.AtEnd(), 1);
        // The window is for reading: a write through it answers 0 bytes.
        EXPECT_EQ(buffered.Write("x", 1), 0);
        EXPECT_STREQ(buffered.GetName(), path.c_str());
    }
}

TEST(FrameworkStream, BufferedWindowSlidesByHalfABuffer) {
    FrameworkTestFolder folder("window");
    std::string bytes = RandomBytes(10000, 5);
    std::string path = folder.Write("data.bin", bytes);
    CountingStream source(path.c_str(), TDOSStream::kRead);
    TBUFStream stream(&source, 4096);
    // The window already covers the first 4096 bytes before anything has been read through the
    // stream.
    EXPECT_EQ(stream.windowStart, 0);
    EXPECT_EQ(stream.windowLength, 4096);
    stream.Seek(5000, 0);
    char byte;
    stream.Read(&byte, 1);
    EXPECT_EQ(byte, bytes[5000]);
    // Position 5000 lies outside 0 to 4095. One step of half a buffer, 2048 bytes, gives 2048 to
    // 6143, which contains it.
    EXPECT_EQ(stream.windowStart, 2048);
    EXPECT_EQ(stream.windowStart + stream.windowLength - 1, 6143);
    stream.Seek(100, 0);
    // Checked before the read, so the seek by itself has to bring the window back.
    EXPECT_EQ(stream.windowStart, 0);
    stream.Read(&byte, 1);
    EXPECT_EQ(byte, bytes[100]);

    // Sequential reading reads every byte of the source about once.
    stream.Seek(0, 0);
    // Cleared after the seek, so that loads caused by the jumps above do not count.
    source.bytesRead = 0;
    std::string all;
    char chunk[100];
    // The loop relies on a read at the end of the data answering 0.
    while (int32_t n = stream.Read(chunk, sizeof(chunk)))
        all.append(chunk, size_t(n));
    EXPECT_EQ(all, bytes);
    // The limit is 14096: the file's 10000 bytes once, plus at most one buffer's worth read again.
    EXPECT_LE(source.bytesRead, 10000 + 4096);
}

// Three error codes are told apart: 1 for an open or seek that fails, 0xFF for a read that comes
// up short and 0xFE for a failed write. The checks on the short file build on each other, since
// its error state carries over from step to step.
TEST(FrameworkStream, FileStreamErrors) {
    FrameworkTestFolder folder("errors");
    std::string missing = (folder.Path() / "missing.bin").string();
    TDOSStream none(missing.c_str(), TDOSStream::kRead | TDOSStream::kSilent);
    EXPECT_EQ(none.error, 1);
    char buffer[8];
    // The filler makes the zero fill visible; without it, bytes left untouched could pass for
    // cleared ones.
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(none.Read(buffer, 8), 0);
    EXPECT_EQ(buffer[7], 0); // zero filled

    // A folder cannot be opened for writing, and reading one fails.
    std::string directory = folder.Path().string();
    TDOSStream writeFolder(directory.c_str(), TDOSStream::kWrite);
    EXPECT_EQ(writeFolder.error, 1);
    TDOSStream readFolder(directory.c_str(), TDOSStream::kRead);
    // POSIX lets a directory be opened for reading, so the failure only shows at the first read.
    EXPECT_EQ(readFolder.error, 0);
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(readFolder.Read(buffer, 8), 0);
    EXPECT_EQ(readFolder.error, 0xFF);
    EXPECT_EQ(buffer[0], 0);

    // A short read sets 0xFF and zero-fills the rest; a later read while in error reads nothing.
    std::string path = folder.Write("short.bin", "abc");
    TDOSStream shortFile(path.c_str(), TDOSStream::kRead);
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(shortFile.Read(buffer, 8), 3);
    EXPECT_EQ(shortFile.error, 0xFF);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    for (int i = 3; i < 8; ++i)
        EXPECT_EQ(buffer[i], 0);
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(shortFile.Read(buffer, 2), 0);
    // The refused read still clears the bytes that were asked for.
    EXPECT_EQ(buffer[1], 0);
    // Seeking from the start clears the error; a seek that fails answers -1.
    EXPECT_EQ(shortFile.Seek(1, 0), 1);
    EXPECT_EQ(shortFile.error, 0);
    EXPECT_EQ(shortFile.Seek(-5, 0), -1);
    EXPECT_EQ(shortFile.error, 1);
    // Writing to a read-only stream fails without retry.
    shortFile.Seek(0, 0);
    shortFile.Write("zz", 2);
    EXPECT_EQ(shortFile.error, 0xFE);

    // An unreadable file (unless this process may read everything).
    std::string locked = folder.Write("locked.bin", "secret");
    ::chmod(locked.c_str(), 0);
    // Mode 0 does not hinder the cleanup, because deleting a file needs write permission on its
    // folder, not on the file.
    if (::access(locked.c_str(), R_OK) != 0) {
        TDOSStream denied(locked.c_str(), TDOSStream::kRead);
        EXPECT_EQ(denied.error, 1);
    }
}

TEST(FrameworkStream, FileStreamWritesTruncatesAndReopens) {
    FrameworkTestFolder folder("write");
    std::string path = (folder.Path() / "out.bin").string();
    {
        TDOSStream out(path.c_str(), TDOSStream::kCreate);
        ASSERT_EQ(out.error, 0);
        out.WriteDword(0x04030201);
        out.WriteWord(0x0605);
        out.WriteString("name");
        out.WriteLine("line");
        // Until here WriteLine has ended lines with two bytes; from here on it adds the single \n.
        out.lineEnd = '\n';
        out.WriteLine("unix");
        // In order: the dword, the word, the 2-byte length and 4 characters of "name", "line" with
        // a two-byte end, and "unix" with a one-byte end, 23 in all.
        EXPECT_EQ(out.Size(), 4 + 2 + 2 + 4 + 6 + 5);
        EXPECT_EQ(out.Tell(), out.Size());
        out.Seek(6, 0);
        // Reopening must keep the position, here the 6 bytes of the two numbers.
        ASSERT_EQ(out.Reopen(), 1);
        EXPECT_EQ(out.Tell(), 6);
        // 4 + 2 + 6 + 6 = 18 is the end of the first text line. Truncate cuts at the current
        // position, so "unix" and its line end go.
        out.Seek(18, 0);
        EXPECT_EQ(out.Truncate(), 1);
        EXPECT_EQ(out.Size(), 18);
        EXPECT_STREQ(out.GetName(), path.c_str());
        out.Close();
        EXPECT_EQ(out.Tell(), 0);
    }
    TDOSStream in(path.c_str(), TDOSStream::kRead);
    EXPECT_EQ(in.ReadDword(), 0x04030201u);
    EXPECT_EQ(in.ReadWord(), 0x0605u);
    char* name = in.ReadString();
    EXPECT_STREQ(name, "name");
    // The text returned by ReadString belongs to the caller, who releases it with FreeText.
    FreeText(name);
    char line[16];
    EXPECT_EQ(in.ReadLine(line, 16), 4);
    EXPECT_STREQ(line, "line");
    EXPECT_EQ(in.AtEnd(), 1);
    uint8_t byte = 1;
    EXPECT_EQ(in.ReadByte(byte), 0);
    EXPECT_EQ(byte, 0);
    // Reads after the end answer 0 once in error.
    EXPECT_EQ(in.ReadDword(), 0u);
}

TEST(FrameworkStream, TemporaryFileNeverAppearsInTheWorkingFolder) {
    FrameworkTestFolder folder("temporary");
    std::filesystem::path before = std::filesystem::current_path();
    // A temporary file made relative to the working folder would now land in the private folder,
    // where the listing below would show it. The working folder is shared by the whole process, so
    // it is set back before the private folder is removed.
    std::filesystem::current_path(folder.Path());
    // A user's file of the old fixed name stays untouched.
    { std::ofstream("tempfile.tmp") << "keep"; }
    std::string name;
    {
        TDOSStream temporary(nullptr, TDOSStream::kCreate);
        ASSERT_EQ(temporary.error, 0);
        ASSERT_NE(temporary.GetName(), nullptr);
        // Copied into a string, because the name is still needed after the stream is gone.
        name = temporary.GetName();
        EXPECT_EQ(temporary.Write("data", 4), 4);
        EXPECT_TRUE(std::filesystem::exists(name));
        EXPECT_NE(std::filesystem::path(name).parent_path(), folder.Path());
        EXPECT_EQ(temporary.temporary, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(name));
    std::string kept;
    {
        TDOSStream keep(nullptr, TDOSStream::kCreate | TDOSStream::kKeepTemporary);
        kept = keep.GetName();
    }
    EXPECT_TRUE(std::filesystem::exists(kept));
    // The flag leaves the file behind on purpose, so the test has to delete it.
    std::filesystem::remove(kept);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // The iterator's order is unspecified, which does not matter with a single expected entry.
    EXPECT_EQ(names, std::vector<std::string>{"tempfile.tmp"});
    std::ifstream untouched("tempfile.tmp");
    std::string content;
    untouched >> content;
    EXPECT_EQ(content, "keep");
    std::filesystem::current_path(before);
}

TEST(FrameworkStream, ByteOrderStringsAndCopies) {
    EXPECT_EQ(SwapDword(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapWord(0x1122), 0x2211);
    float one = 1.0f;
    uint32_t bits;
    float swapped = SwapFloat(one);
    std::memcpy(&bits, &swapped, 4);
    // 1.0f is 0x3F800000 in IEEE 754, and its bytes reversed give 0x0000803F. The bits are copied
    // out because a plain conversion would change the value, not reinterpret it.
    EXPECT_EQ(bits, 0x0000803Fu);
    EXPECT_EQ(SwapFloat(swapped), 1.0f);

    FrameworkTestFolder folder("strings");
    // Each text follows its 2-byte length, low byte first. The explicit size of 19 is needed
    // because the data starts with zero bytes, where a plain C string would end. The literal is
    // cut into pieces because a, b and c are hex digits that would otherwise be swallowed by the
    // \x00 before them.
    std::string bytes("\x00\x00"
                      "\x03\x00"
                      "abc"
                      "\x05\x00"
                      "hello"
                      "\x02\x00"
                      "xy"
                      "z",
                      19);
    std::string path = folder.Write("strings.bin", bytes);
    TDOSStream in(path.c_str(), TDOSStream::kRead);
    EXPECT_EQ(in.ReadString(), nullptr); // length 0: nothing more is read
    EXPECT_EQ(in.Tell(), 2);
    char* abc = in.ReadString();
    EXPECT_STREQ(abc, "abc");
    FreeText(abc);
    char small[3];
    in.ReadStringInto(small, sizeof(small));
    // Room for 3 bytes holds two characters and the terminator.
    EXPECT_STREQ(small, "he");
    EXPECT_EQ(in.Tell(), 14); // the rest of the text is skipped
    char room[8];
    in.ReadStringInto(room, sizeof(room));
    EXPECT_STREQ(room, "xy");
    uint8_t peeked = 0;
    EXPECT_EQ(in.PeekByte(peeked), 1);
    EXPECT_EQ(peeked, 'z');
    // The peek leaves the position in front of the 'z'.
    EXPECT_EQ(in.Tell(), 18);

    // A copy of more than one chunk, and the source left where it was.
    std::string big = RandomBytes(100000, 9);
    std::string bigPath = folder.Write("big.bin", big);
    TDOSStream source(bigPath.c_str(), TDOSStream::kRead);
    std::string copyPath = (folder.Path() / "copy.bin").string();
    TDOSStream target(copyPath.c_str(), TDOSStream::kCreate);
    source.Seek(77, 0);
    EXPECT_EQ(source.CopyTo(target, 10, 90000), 90000);
    EXPECT_EQ(source.Tell(), 77);
    // Closed first, so that the file is complete when it is opened again for the comparison.
    target.Close();
    std::ifstream copied(copyPath, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string copiedBytes((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
    EXPECT_EQ(copiedBytes, big.substr(10, 90000));
    // Past the end only what is there is copied.
    TDOSStream target2((folder.Path() / "copy2.bin").string().c_str(), TDOSStream::kCreate);
    // The source holds 100000 bytes, so 10 are left from 99990 on.
    EXPECT_EQ(source.CopyTo(target2, 99990, 100), 10);
}

} // namespace
