#pragma once
// The records the outline hook ("pathhook.ps") writes on Ghostscript's standard output, one per painted
// path, and their reader. Everything on that stream is read as hostile input: a document can print
// anything into it. A record is a run of lines:
//
//   P <type> <red> <green> <blue>        type 6 a fill, 5 the outline of a stroke; colour 0..255
//   m x y | l x y | c x1 y1 x2 y2 x3 y3 | h
//   E <segments> <file position>
//
// in device units (integers). Lines outside a record are skipped; a record with a bad line, a bad
// number or a wrong segment count is dropped whole. A closing "h" becomes a line back to the subpath's
// first point unless the path is there already; the subpaths of a stroke's outline (an area to fill)
// are closed so where they end open.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// One painted path: points as (x, y) pairs, one operation per point (0 move, 1 line, 2 curve: the
// point and the next are the controls, the one after them the end) and the colour.
struct PostScriptPath {
    std::vector<int32_t> points;
    std::vector<uint8_t> operations;
    uint16_t color[3] = {0, 0, 0};

    int GetCount() const { return int(operations.size()); }
    void Clear() {
        points.clear();
        operations.clear();
        color[0] = color[1] = color[2] = 0;
    }
};

struct PostScriptLimits {
    double seconds = 60.0;                 // wall-clock time of the whole run
    double idleSeconds = 10.0;             // wall-clock time without a new painted path
    uint64_t cpuSeconds = 60;              // the child's processor time
    uint64_t addressSpace = 1ull << 30;    // the child's address space, bytes
    uint64_t points = 250'000;             // points of all painted paths together
    uint64_t paths = 10'000;                // painted paths
    uint64_t recordBytes = 256ull << 20;   // bytes of path records the child writes
};

class PostScriptRecordReader {
public:
    static constexpr size_t kMaxLineLength = 256;

    // type 5 or 6, the path; the path may be kept (swapped away) by the sink.
    using Sink = std::function<void(int type, PostScriptPath& path)>;

    explicit PostScriptRecordReader(const PostScriptLimits& limits = PostScriptLimits());

    // Reads the bytes; complete records go to the sink. False once a limit was passed (nothing more is
    // read then).
    bool Feed(const char* data, size_t size, const Sink& sink);
    // The end of the stream: a record still open is dropped.
    void Finish();

    bool LimitReached() const { return m_limitReached; }
    uint64_t GetPointCount() const { return m_totalPoints; }
    uint64_t GetPathCount() const { return m_totalPaths; }
    uint64_t GetByteCount() const { return m_totalBytes; }
    uint64_t GetDroppedCount() const { return m_dropped; }
    // The document's read position of the latest record (-1 when unknown).
    int64_t GetFilePosition() const { return m_filePosition; }

private:
    void Line(const char* text, size_t length, const Sink& sink);
    void Drop();
    bool AddPoint(int64_t x, int64_t y, uint8_t operation);

    PostScriptLimits m_limits;
    std::string m_line;
    bool m_lineTooLong = false;
    bool m_open = false;
    int m_type = 0;
    int m_segments = 0;
    int64_t m_subpathStart = -1; // index of the open subpath's first point
    bool m_subpathClosed = false;
    PostScriptPath m_path;
    uint64_t m_totalPoints = 0;
    uint64_t m_totalPaths = 0;
    uint64_t m_totalBytes = 0;
    uint64_t m_dropped = 0;
    int64_t m_filePosition = -1;
    bool m_limitReached = false;
};

} // namespace platform
