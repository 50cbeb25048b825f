/*
 * Assembles a stream of bytes, cut at arbitrary places, into painted paths. Feed gathers the bytes
 * into m_line across calls and hands each complete line to Line, a small state machine: P opens a
 * record, the path lines add points through AddPoint, and a matching E passes the path to the
 * sink. A bad line inside a record goes to Drop, which leaves the machine waiting for the next P.
 * The path and subpath state belong to one record, while the totals and m_limitReached last as
 * long as the reader. Finish belongs after the last Feed.
 */
#include "platform/PostScriptRecords.h"

#include <cstring>
#include <limits>

namespace platform {

namespace {

// Splits the line at spaces into at most max fields; false when there are more.
bool Fields(const char* text, size_t length, const char* fields[], size_t sizes[], int max, int& count) {
    // The fields point into text and are not terminated, so each must be read with its size. A run
    // of spaces separates once, and a blank line gives count 0 and true.
    count = 0;
    size_t i = 0;
    while (i < length) {
        while (i < length && text[i] == ' ')
            ++i;
        if (i >= length)
            break;
        const size_t start = i;
        while (i < length && text[i] != ' ')
            ++i;
        // Tested before the store, so that a field too many is refused instead of written past the
        // caller's arrays.
        if (count == max)
            return false;
        fields[count] = text + start;
        sizes[count] = i - start;
        ++count;
    }
    return true;
}

// A decimal integer within [minimum, maximum], nothing else.
bool Integer(const char* text, size_t size, int64_t minimum, int64_t maximum, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < size && text[i] == '-')
        negative = true, ++i;
    // Eighteen digits stay below 10^18, so v cannot overflow before the range is checked. An empty
    // field or a lone "-" fails here as well.
    if (i == size || size - i > 18)
        return false;
    int64_t v = 0;
    for (; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    value = negative ? -v : v;
    return value >= minimum && value <= maximum;
}

// Coordinates are held to this range while parsing, so the narrowing casts in AddPoint lose
// nothing.
constexpr int64_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int64_t kMax32 = std::numeric_limits<int32_t>::max();

} // namespace

PostScriptRecordReader::PostScriptRecordReader(const PostScriptLimits& limits) : m_limits(limits) {
    m_line.reserve(kMaxLineLength);
}

bool PostScriptRecordReader::Feed(const char* data, size_t size, const Sink& sink) {
    // The whole chunk is counted before any of it is parsed: a chunk that crosses the limit is
    // ignored entirely, even records that end early in it. Reaching the limit exactly is still
    // allowed.
    m_totalBytes += size;
    if (m_totalBytes > m_limits.recordBytes)
        m_limitReached = true;
    for (size_t i = 0; i < size && !m_limitReached; ++i) {
        const char c = data[i];
        if (c == '\n') {
            if (m_lineTooLong) {
                // A line no record has: whatever record is open is broken.
                if (m_open)
                    Drop();
            } else {
                if (!m_line.empty() && m_line.back() == '\r')
                    m_line.pop_back();
                Line(m_line.data(), m_line.size(), sink);
            }
            m_line.clear();
            m_lineTooLong = false;
        } else if (!m_lineTooLong) {
            // A line of 256 bytes is kept; the 257th byte marks it too long, and the rest is
            // skipped up to the newline.
            if (m_line.size() >= kMaxLineLength)
                m_lineTooLong = true, m_line.clear();
            else
                m_line.push_back(c);
        }
    }
    return !m_limitReached;
}

void PostScriptRecordReader::Finish() {
    if (m_open)
        Drop();
    m_line.clear();
    m_lineTooLong = false;
}

// The totals are not rolled back, so points of dropped records still count towards the limit.
void PostScriptRecordReader::Drop() {
    m_open = false;
    m_path.Clear();
    ++m_dropped;
}

bool PostScriptRecordReader::AddPoint(int64_t x, int64_t y, uint8_t operation) {
    // Closing points and repeated moves count too. On false the record is already dropped and
    // m_path empty, so a caller must stop using it.
    if (++m_totalPoints > m_limits.points) {
        m_limitReached = true;
        Drop();
        return false;
    }
    m_path.points.push_back(int32_t(x));
    m_path.points.push_back(int32_t(y));
    m_path.operations.push_back(operation);
    return true;
}

void PostScriptRecordReader::Line(const char* text, size_t length, const Sink& sink) {
    const char* f[8];
    size_t n[8];
    int count = 0;
    // The longest valid line, c with six numbers, has seven fields. More than eight, or a first
    // field longer than one character, gives kind 0, which breaks an open record in the default
    // case.
    const bool fits = Fields(text, length, f, n, 8, count);
    const char kind = fits && count > 0 && n[0] == 1 ? f[0][0] : 0;
    if (kind == 'P') {
        // A P inside an open record means its E never came: the old record is dropped and this
        // line still starts a new one.
        if (m_open)
            Drop();
        int64_t type, r, g, b;
        if (count != 5 || !Integer(f[1], n[1], 5, 6, type) || !Integer(f[2], n[2], 0, 255, r) ||
            !Integer(f[3], n[3], 0, 255, g) || !Integer(f[4], n[4], 0, 255, b)) {
            ++m_dropped;
            return;
        }
        m_path.Clear();
        m_path.color[0] = uint16_t(r), m_path.color[1] = uint16_t(g), m_path.color[2] = uint16_t(b);
        m_type = int(type);
        m_segments = 0;
        m_subpathStart = -1;
        m_subpathClosed = false;
        m_open = true;
        return;
    }
    if (!m_open)
        return; // the document's own output
    int64_t v[6];
    // Fills v from v[0] and demands the exact field count, so trailing extras make the line bad.
    const auto numbers = [&](int wanted, int64_t minimum, int64_t maximum) {
        if (count != wanted + 1)
            return false;
        for (int k = 0; k < wanted; ++k)
            if (!Integer(f[k + 1], n[k + 1], minimum, maximum, v[k]))
                return false;
        return true;
    };
    // A segment after a close starts again from the subpath's first point, as PostScript does.
    const auto continueSubpath = [&]() {
        if (m_subpathStart < 0)
            return false;
        // After m 0 0, l 10 0, l 10 10, h, a line l 5 5 first adds a move to 0 0. That move is
        // left out of m_segments, because E counts only the lines written.
        if (m_subpathClosed) {
            const size_t s = size_t(m_subpathStart) * 2;
            const int32_t x = m_path.points[s], y = m_path.points[s + 1];
            m_subpathStart = m_path.GetCount();
            m_subpathClosed = false;
            return AddPoint(x, y, 0);
        }
        return true;
    };
    // The outline of a stroke is an area: each of its subpaths ends closed, as a fill would close it.
    const auto closeStrokeSubpath = [&]() {
        if (m_type != 5 || m_subpathStart < 0 || m_subpathClosed)
            return true;
        m_subpathClosed = true;
        // s and e index the x of the subpath's first and last point. For a stroke of 0 0, 10 0, 10
        // 10 they differ and a line to 0 0 is added; a lone move has s equal to e and gets
        // nothing.
        const size_t s = size_t(m_subpathStart) * 2, e = m_path.points.size() - 2;
        if (m_path.points[s] == m_path.points[e] && m_path.points[s + 1] == m_path.points[e + 1])
            return true;
        return AddPoint(m_path.points[s], m_path.points[s + 1], 1);
    };
    switch (kind) {
    case 'm':
        // The previous subpath has to be closed before m_subpathStart moves on, since closing
        // reads its first point.
        if (!numbers(2, kMin32, kMax32) || !closeStrokeSubpath())
            break;
        m_subpathStart = m_path.GetCount();
        m_subpathClosed = false;
        ++m_segments;
        AddPoint(v[0], v[1], 0);
        return;
    case 'l':
        if (!numbers(2, kMin32, kMax32) || !continueSubpath())
            break;
        ++m_segments;
        AddPoint(v[0], v[1], 1);
        return;
    case 'c':
        if (!numbers(6, kMin32, kMax32) || !continueSubpath())
            break;
        ++m_segments;
        for (int k = 0; k < 3; ++k)
            if (!AddPoint(v[2 * k], v[2 * k + 1], 2))
                return;
        return;
    case 'h': {
        if (count != 1 || m_subpathStart < 0)
            break;
        ++m_segments;
        // A second h in a row counts as a segment but adds no point.
        if (!m_subpathClosed) {
            const size_t s = size_t(m_subpathStart) * 2, e = m_path.points.size() - 2;
            if (m_path.points[s] != m_path.points[e] || m_path.points[s + 1] != m_path.points[e + 1])
                if (!AddPoint(m_path.points[s], m_path.points[s + 1], 1))
                    return;
        }
        m_subpathClosed = true;
        return;
    }
    case 'E': {
        // The count covers m, l, c and h lines: m, l, l, h must end with E 4, whether or not h
        // added a point. The minimum of -1 lets an unknown file position through.
        if (!numbers(2, -1, std::numeric_limits<int64_t>::max() / 2) || v[0] != m_segments ||
            !closeStrokeSubpath())
            break;
        m_open = false;
        // Paths without points count as well, and the path that passes the limit is not delivered.
        if (++m_totalPaths > m_limits.paths) {
            m_limitReached = true;
            m_path.Clear();
            return;
        }
        m_filePosition = v[1];
        if (m_path.GetCount() > 0 && sink)
            sink(m_type, m_path);
        // The sink may have swapped another buffer in, so whatever it left is emptied here.
        m_path.Clear();
        return;
    }
    default:
        break;
    }
    // AddPoint may have dropped the record already on reaching a limit; the test keeps it from
    // being counted twice.
    if (m_open)
        Drop();
}

} // namespace platform
