// Reads arbitrary bytes through the import framework's streams: the content probe with the file-type
// registry running, text lines through the buffered window, and length-prefixed strings.
//
// The first byte picks the window size and the line buffer size; the rest is the file.
// KALVO_FRAMEWORK_WRITE_SEEDS=<folder> writes seed inputs into the folder and exits.

#include "import/framework/FrameworkUtil.h"
#include "import/framework/TFileType.h"
#include "import/framework/TStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A stream over the fuzzer's bytes.
class BytesStream : public TStream {
public:
    BytesStream(const uint8_t* data, size_t size) : m_data(data), m_size(int64_t(size)) {}
    int64_t Tell() override { return m_position; }
    int64_t Size() override { return m_size; }
    // Origin 1 counts from the current position, 2 from the end, other values from the start. The
    // end itself is a valid target. A refused target leaves the position alone; an accepted one
    // also clears the error, so rewinding revives a stream that ran short.
    int64_t Seek(int64_t offset, int origin) override {
        int64_t target = origin == 1 ? m_position + offset : origin == 2 ? m_size + offset : offset;
        if (target < 0 || target > m_size) {
            Error(2);
            return -1;
        }
        m_position = target;
        error = 0;
        return target;
    }
    // Past the end, the missing part of the buffer is zeroed and the shortage flagged: with 3
    // bytes left and a count of 4, it copies 3, clears 1 and returns 3.
    int32_t Read(void* buffer, int32_t count) override {
        if (count <= 0)
            return 0;
        int64_t left = m_size - m_position;
        int32_t n = left < count ? int32_t(left) : count;
        std::memcpy(buffer, m_data + m_position, size_t(n));
        std::memset(static_cast<uint8_t*>(buffer) + n, 0, size_t(count - n));
        m_position += n;
        if (n < count)
            error = kShortTransfer;
        return n;
    }

private:
    const uint8_t* m_data;
    int64_t m_size;
    int64_t m_position = 0;
};

void WriteSeeds(const std::string& folder) {
    // Each seed starts with its selector byte. Some literals are split after a hex escape because
    // a following hex digit would join it, turning \x05 and a into \x05a. The lengths 7 and 15
    // keep the zero bytes in those literals.
    const std::vector<std::string> seeds = {
        std::string("\x10MM\x20\x00\x00\x00", 7) + std::string(25, ' '),
        std::string("\x21GIF89a") + std::string(20, 'x'),
        std::string("\x33\x89PNG\r\n\x1A\n") + std::string(10, 0),
        std::string("\x05"
                    "a\r\n\r\nb\nline two\n\n\nend"),
        std::string("\x07"
                    "0123456789\r\nnext line without end"),
        std::string("\x02\x03\x00"
                    "abc\x05\x00hello\x00\x00",
                    15),
        std::string("\x40"
                    "FORM\x10\x00\x00\x00ILBM") +
            std::string(30, 0),
    };
    for (size_t i = 0; i < seeds.size(); ++i)
        std::ofstream(folder + "/seed" + std::to_string(i), std::ios::binary) << seeds[i];
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("KALVO_FRAMEWORK_WRITE_SEEDS")) {
        WriteSeeds(folder);
        std::exit(0);
    }
    StartFramework();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    // The low six bits give a window of 2 to 4034 bytes, the top two a line limit of 1, 41, 81 or
    // 121. Selector 0x47 gives 2 + 7 * 64 = 450 and 41.
    int32_t window = 2 + (data[0] & 0x3F) * 64;
    int32_t lineSize = 1 + (data[0] >> 6) * 40;
    BytesStream stream(data + 1, size - 1);

    ProbeContent(stream, data[0] & 1 ? 117 : 0);

    stream.Seek(0, 0);
    TBUFStream buffered(&stream, window);
    std::vector<char> line(size_t(lineSize) + 1);
    for (int n = 0; n < 10000 && buffered.ReadLine(line.data(), lineSize) > 0; ++n) {
    }
    for (int64_t at = 0; at < buffered.Size(); at += 997) {
        buffered.Seek(at, 0);
        char bytes[300];
        buffered.Read(bytes, int32_t(sizeof(bytes)));
    }

    stream.Seek(0, 0);
    stream.error = 0;
    // A read at the end comes up short and sets the error, which ends the loop; the cap bounds
    // inputs holding many tiny strings.
    for (int n = 0; n < 1000 && !stream.error; ++n) {
        char* text = stream.ReadString();
        FreeText(text);
        char small[5];
        stream.ReadStringInto(small, sizeof(small));
    }
    return 0;
}
