/*
 * Converts fontconfig patterns into face records and FreeType outlines into byte records.
 * EnumerateFontFaces opens each listed face briefly through a library of its own, while
 * FontFace::Open keeps recent faces in a list, newest first, and shares them through shared_ptr. A
 * glyph passes from ReadGlyphOutline to WriteContour, once per contour, and on to NativeWriter,
 * which appends to the caller's buffer and patches sizes and counts once they are known. One mutex
 * guards the list of open faces, and each face has another for its glyph loads.
 */
#include "platform/FontFaces.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// Owns one FreeType instance. The pointer stays null when initialisation fails, so users test it
// before they open a face. Copying is deleted because two owners would release the same instance
// twice.
struct Library {
    FT_Library library = nullptr;
    Library() {
        if (FT_Init_FreeType(&library) != 0)
            library = nullptr;
    }
    ~Library() {
        if (library)
            FT_Done_FreeType(library);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
};

std::string PatternString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    // The string belongs to the pattern, so it is copied before the caller destroys the pattern.
    // Index 0 takes the first value when there are several.
    if (FcPatternGetString(pattern, object, 0, &value) == FcResultMatch && value)
        return reinterpret_cast<const char*>(value);
    return {};
}

int PatternInteger(FcPattern* pattern, const char* object, int fallback) {
    int value = fallback;
    if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch)
        return fallback;
    return value;
}

bool PatternBool(FcPattern* pattern, const char* object) {
    FcBool value = FcFalse;
    return FcPatternGetBool(pattern, object, 0, &value) == FcResultMatch && value;
}

// Of several full names the first that starts with the family name (others are often the PostScript
// name), else the first.
std::string FullName(FcPattern* pattern, const std::string& family) {
    std::string first;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FULLNAME, i, &value) == FcResultMatch; ++i) {
        const std::string name = value ? reinterpret_cast<const char*>(value) : "";
        if (i == 0)
            first = name;
        // A name shorter than the family compares unequal. For the family "Some Sans" and the
        // names "SomeSans-Bold" and "Some Sans Bold", the second is returned.
        if (name.compare(0, family.size(), family) == 0)
            return name;
    }
    return first;
}

bool IsRegularStyle(const std::string& style) {
    return style.empty() || style == "Regular" || style == "Book" || style == "Roman" || style == "Normal";
}

// The metrics records of an open face, in font units as an em-sized enumeration reports them.
void FillMetrics(FT_Face face, const std::string& format, int32_t weight, bool italic, bool mono,
                 NewTextMetricRecord& out) {
    TextMetricRecord& tm = out.metrics;
    const int32_t em = int32_t(face->units_per_EM);
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    int32_t ascent = int32_t(face->ascender);
    // FreeType gives the descender as a negative number below the baseline; the record wants a
    // positive distance, so -200 becomes 200.
    int32_t descent = -int32_t(face->descender);
    int32_t average = int32_t(face->max_advance_width) / 2;
    // FreeType marks an absent OS/2 table with version 0xFFFF. The Windows ascent and descent
    // replace the general ones as a pair, so height is never the sum of values from two sources.
    if (os2 && os2->version != 0xFFFF) {
        if (os2->usWinAscent || os2->usWinDescent) {
            ascent = int32_t(os2->usWinAscent);
            descent = int32_t(os2->usWinDescent);
        }
        if (os2->xAvgCharWidth > 0)
            average = int32_t(os2->xAvgCharWidth);
    }
    tm.height = ascent + descent;
    tm.ascent = ascent;
    tm.descent = descent;
    // With an em of 1000, ascent 950 and descent 250, the height is 1200 and the internal leading
    // 200. A cell smaller than the em gives 0, not a negative leading.
    tm.internalLeading = std::max(0, tm.height - em);
    tm.externalLeading =
        std::max(0, int32_t(face->height) - (int32_t(face->ascender) - int32_t(face->descender)));
    tm.aveCharWidth = average;
    tm.maxCharWidth = int32_t(face->max_advance_width);
    tm.weight = weight;
    tm.digitizedAspectX = 96;
    tm.digitizedAspectY = 96;
    tm.firstChar = 0x20;
    tm.lastChar = 0xFF;
    tm.defaultChar = 0x1F;
    tm.breakChar = 0x20;
    tm.italic = italic ? 0xFF : 0;
    tm.pitchAndFamily = uint8_t((mono ? 0 : TextMetricRecord::kVariablePitchBit) | TextMetricRecord::kVector |
                                (format == "TrueType" ? TextMetricRecord::kTrueType : 0));
    out.flags =
        (italic ? NewTextMetricRecord::kItalic : 0) | (weight >= 600 ? NewTextMetricRecord::kBold : 0);
    // This test must come before the outline bits are added, since they would make the flags
    // nonzero and a plain face would lose its regular bit.
    if (out.flags == 0)
        out.flags = NewTextMetricRecord::kRegular;
    if (format == "TrueType")
        out.flags |= NewTextMetricRecord::kTrueTypeOutlines;
    else if (format == "CFF")
        out.flags |= NewTextMetricRecord::kPostScriptOutlines;
    out.sizeEM = uint32_t(em);
    out.cellHeight = uint32_t(tm.height);
    out.avgWidth = uint32_t(average);
}

// --- Native outline records from a FreeType outline

class NativeWriter {
public:
    // Positions in the vector are kept as offsets, because appending may move its storage. The
    // vector must outlive the writer.
    explicit NativeWriter(std::vector<uint8_t>& out) : m_out(out) {}

    // Writes the 16-byte header with a byte count of 0 that EndPolygon fills in. SIZE_MAX means
    // that no curve record is open, so the first Line starts one.
    void BeginPolygon(double x, double y) {
        m_polygonStart = m_out.size();
        PutU32(0);
        PutU32(NativeOutline::kPolygonType);
        PutPoint(x, y);
        m_curveStart = SIZE_MAX;
    }
    // The byte count includes the header: a polygon with one record of two line points has 16 + 4
    // + 2 * 8 = 36 bytes.
    void EndPolygon() {
        EndCurve();
        SetU32(m_polygonStart, uint32_t(m_out.size() - m_polygonStart));
    }
    // Consecutive lines share one record. A new one starts after a spline or when the record holds
    // 65535 points, the most its 16-bit count can express.
    void Line(double x, double y) {
        if (m_curveStart == SIZE_MAX || m_curveType != NativeOutline::kLine || m_curveCount == 0xFFFF)
            BeginCurve(NativeOutline::kLine);
        AddPoint(x, y);
    }
    // One quadratic record: the off-curve points, then the on-curve end point.
    void QSpline(const std::vector<FT_Vector>& controls, double ex, double ey) {
        BeginCurve(NativeOutline::kQSpline);
        for (const FT_Vector& c : controls)
            AddPoint(double(c.x), double(c.y));
        AddPoint(ex, ey);
        EndCurve();
    }
    // The single-control form, used for converted cubics; each arc becomes a closed record with a
    // count of 2.
    void QSpline(double cx, double cy, double ex, double ey) {
        BeginCurve(NativeOutline::kQSpline);
        AddPoint(cx, cy);
        AddPoint(ex, ey);
        EndCurve();
    }

private:
    void BeginCurve(uint16_t type) {
        EndCurve();
        m_curveStart = m_out.size();
        m_curveType = type;
        m_curveCount = 0;
        PutU16(type);
        PutU16(0);
    }
    void EndCurve() {
        if (m_curveStart == SIZE_MAX)
            return;
        // The count follows the two type bytes, low byte first: 300 points are stored as 0x2C,
        // 0x01.
        m_out[m_curveStart + 2] = uint8_t(m_curveCount);
        m_out[m_curveStart + 3] = uint8_t(m_curveCount >> 8);
        m_curveStart = SIZE_MAX;
    }
    void AddPoint(double x, double y) {
        PutPoint(x, y);
        ++m_curveCount;
    }
    // Converts to 16.16 fixed point: 1.5 becomes 98304. The clamp comes before the cast because
    // converting a double outside the int32_t range is undefined; 40000 therefore saturates at the
    // largest value.
    static int32_t Fixed(double v) {
        const double f = std::round(v * 65536.0);
        return int32_t(std::clamp(f, -2147483648.0, 2147483647.0));
    }
    void PutPoint(double x, double y) {
        PutU32(uint32_t(Fixed(x)));
        PutU32(uint32_t(Fixed(y)));
    }
    void PutU16(uint16_t v) {
        m_out.push_back(uint8_t(v));
        m_out.push_back(uint8_t(v >> 8));
    }
    void PutU32(uint32_t v) {
        // Shifting bytes out, low byte first, makes the layout independent of the host's byte
        // order.
        for (int i = 0; i < 4; ++i)
            m_out.push_back(uint8_t(v >> (8 * i)));
    }
    void SetU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            m_out[at + size_t(i)] = uint8_t(v >> (8 * i));
    }

    std::vector<uint8_t>& m_out;
    size_t m_polygonStart = 0;
    size_t m_curveStart = SIZE_MAX;
    uint16_t m_curveType = 0;
    uint32_t m_curveCount = 0;
};

struct Point2 {
    double x, y;
};

Point2 Lerp(Point2 a, Point2 b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Quadratic arcs for the cubic p0 c1 c2 p3: enough pieces that each piece's mid-point quadratic stays
// within the tolerance (font units) of the cubic.
void CubicToQuadratics(NativeWriter& w, Point2 p0, Point2 c1, Point2 c2, Point2 p3, double tolerance) {
    // This difference is zero when the cubic is really a quadratic, and its length measures how
    // far the curve is from one.
    const double dx = p3.x - 3 * c2.x + 3 * c1.x - p0.x;
    const double dy = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
    const double error = std::sqrt(3.0) / 36.0 * std::hypot(dx, dy);
    // Cutting a cubic into n equal pieces divides the error by n cubed, hence the cube root. A
    // difference of length 1000 gives an error of about 48.1; divided by 0.25 that is 192.5, whose
    // cube root 5.77 rounds up to 6 pieces.
    int pieces = int(std::ceil(std::cbrt(error / tolerance)));
    // An exact quadratic computes 0 pieces and still needs one arc. The upper limit bounds the
    // records written for one cubic.
    pieces = std::clamp(pieces, 1, 32);
    for (int i = 0; i < pieces; ++i) {
        const double t0 = double(i) / pieces, t1 = double(i + 1) / pieces;
        // The piece t0..t1 of the cubic by two de Casteljau splits.
        auto split = [](Point2 a, Point2 b, Point2 c, Point2 d, double t, Point2 out[4]) {
            const Point2 ab = Lerp(a, b, t), bc = Lerp(b, c, t), cd = Lerp(c, d, t);
            const Point2 abc = Lerp(ab, bc, t), bcd = Lerp(bc, cd, t);
            const Point2 m = Lerp(abc, bcd, t);
            out[0] = m, out[1] = bcd, out[2] = cd, out[3] = d; // the part after t
        };
        Point2 tail[4];
        split(p0, c1, c2, p3, t0, tail);
        Point2 q0 = tail[0], q1 = tail[1], q2 = tail[2], q3 = tail[3];
        // The tail runs from t0 to 1, so t1 has to be rescaled to it. For the second of four
        // pieces, t0 = 0.25 and t1 = 0.5 give u = 0.25 / 0.75 = 1/3. A single piece is already the
        // whole cubic and skips this.
        if (t0 > 0.0 || t1 < 1.0) {
            // The head of the tail up to t1, in the tail's own parameter.
            const double u = t0 < 1.0 ? (t1 - t0) / (1.0 - t0) : 1.0;
            const Point2 ab = Lerp(q0, q1, u), bc = Lerp(q1, q2, u), cd = Lerp(q2, q3, u);
            const Point2 abc = Lerp(ab, bc, u), bcd = Lerp(bc, cd, u);
            const Point2 m = Lerp(abc, bcd, u);
            q1 = ab, q2 = abc, q3 = m;
        }
        // Averages the control points implied by the two ends of the piece. On one axis, 0, 20,
        // 40, 60 gives (3 * 60 - 0 - 60) / 4 = 30, the exact control of the quadratic 0, 30, 60.
        const Point2 control{(3 * (q1.x + q2.x) - q0.x - q3.x) / 4, (3 * (q1.y + q2.y) - q0.y - q3.y) / 4};
        // The last arc ends on the given point itself, so rounding in the splits cannot leave a
        // gap before the next segment.
        const Point2 end = i + 1 == pieces ? p3 : q3;
        w.QSpline(control.x, control.y, end.x, end.y);
    }
}

// One contour of the outline as a polygon. False for a malformed contour.
bool WriteContour(NativeWriter& w, const FT_Outline& outline, int first, int last) {
    const int n = last - first + 1;
    if (n <= 0)
        return true;
    // Indices wrap round the contour, so the walk can run past its last point. With first = 4 and
    // n = 5, index 6 reads outline point 5. The tag macro drops the flag bits that do not describe
    // the point's kind.
    auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[first + (i % n)]); };
    auto point = [&](int i) { return outline.points[first + (i % n)]; };
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (tag(i) == FT_CURVE_TAG_ON) {
            start = i;
            break;
        }
    Point2 startPoint;
    std::vector<FT_Vector> controls;
    int from;
    // An implied on-curve point exists only between two conic neighbours, so other kinds are
    // refused here. A last point (0, 0) and a first point (10, 20) give the start (5, 10).
    if (start < 0) {
        // All points off-curve: start at the implied point between the last and the first.
        if (tag(0) != FT_CURVE_TAG_CONIC || tag(n - 1) != FT_CURVE_TAG_CONIC)
            return false;
        startPoint = {(double(point(n - 1).x) + double(point(0).x)) / 2,
                      (double(point(n - 1).y) + double(point(0).y)) / 2};
        from = 0;
    } else {
        startPoint = {double(point(start).x), double(point(start).y)};
        from = start + 1;
    }
    w.BeginPolygon(startPoint.x, startPoint.y);
    Point2 pen = startPoint;
    // With n = 4 and the first on-curve point at 1, the walk visits 2, 3, 4 and 5, where 5 wraps
    // to the start. Without an on-curve point it visits 0 to n, and n stands for the implied
    // start.
    const int end = start < 0 ? n : start + n; // the walk closes at the start
    for (int i = from; i <= end; ++i) {
        const bool closing = i == end;
        // With an implied start, index n would wrap to the off-curve point 0, so the closing step
        // is declared on-curve to flush the pending controls.
        const int t = closing && start < 0 ? FT_CURVE_TAG_ON : tag(i);
        const Point2 p = closing ? startPoint : Point2{double(point(i).x), double(point(i).y)};
        if (t == FT_CURVE_TAG_ON) {
            // Conic points collect until an on-curve point ends them, and the whole run becomes
            // one record. A straight closing edge is not written, since the polygon closes to its
            // start point by itself.
            if (!controls.empty()) {
                w.QSpline(controls, p.x, p.y);
                controls.clear();
            } else if (!closing) {
                w.Line(p.x, p.y);
            }
            pen = p;
        } else if (t == FT_CURVE_TAG_CONIC) {
            controls.push_back(point(i));
        } else {
            // A cubic: two cubic controls, then an on-curve end (or the start).
            if (!controls.empty() || i + 1 >= end + 1 || tag(i + 1) != FT_CURVE_TAG_CUBIC)
                return false;
            const Point2 c1{double(point(i).x), double(point(i).y)};
            const Point2 c2{double(point(i + 1).x), double(point(i + 1).y)};
            Point2 e;
            // When the cubic is the last segment, its end is the contour's start. With six points
            // and start 0, a cubic at index 4 finds 4 + 2 = 6 = end.
            if (i + 2 >= end) {
                e = startPoint;
            } else {
                if (tag(i + 2) != FT_CURVE_TAG_ON)
                    return false;
                e = {double(point(i + 2).x), double(point(i + 2).y)};
            }
            CubicToQuadratics(w, pen, c1, c2, e, 0.25);
            pen = e;
            // Skips the second control and the end point together with the loop's own increment.
            // After a cubic that ends at the start, i passes end and no closing step runs.
            i += 2;
        }
    }
    // The early false returns leave the polygon's byte count at 0, so the caller must discard the
    // buffer after a failure.
    w.EndPolygon();
    return true;
}

// Guards the list returned by Cache(). Open also holds it while FreeType reads the file, so two
// callers asking for the same location get the same face.
std::mutex g_cacheMutex;

} // namespace

// The destructor body closes the face before the library member is destroyed, an order FreeType
// needs because the library owns its faces. The mutex protects the glyph slot, which each load
// overwrites.
struct FontFace::Impl {
    Library library;
    FT_Face face = nullptr;
    mutable std::mutex mutex;
    ~Impl() {
        if (face)
            FT_Done_Face(face);
    }
};

namespace {
std::vector<std::shared_ptr<FontFace>>& Cache() {
    static std::vector<std::shared_ptr<FontFace>> cache;
    return cache;
}
constexpr size_t kCachedFaces = 8;
} // namespace

FontFace::FontFace(std::unique_ptr<Impl> impl, FontFaceLocation location)
    : m_impl(std::move(impl)), m_location(std::move(location)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::Open(const FontFaceLocation& location) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto& cache = Cache();
    for (size_t i = 0; i < cache.size(); ++i)
        if (cache[i]->m_location == location) {
            // The copy keeps the face alive while its entry is erased and put back in front. With
            // A, B, C in the list, asking for C leaves C, A, B.
            std::shared_ptr<FontFace> face = cache[i];
            cache.erase(cache.begin() + std::ptrdiff_t(i));
            cache.insert(cache.begin(), face);
            return face;
        }
    // FreeType treats a negative index as a query about the file, not as a request for a usable
    // face.
    if (location.file.empty() || location.index < 0)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    if (!impl->library.library)
        return nullptr;
    if (FT_New_Face(impl->library.library, location.file.c_str(), FT_Long(location.index), &impl->face) !=
        0) {
        // Null keeps the Impl destructor from closing a face that was never opened.
        impl->face = nullptr;
        return nullptr;
    }
    // Bitmap-only faces have no outlines to read in font units. Returning destroys impl, which
    // closes the face.
    if (!FT_IS_SCALABLE(impl->face) || impl->face->units_per_EM == 0)
        return nullptr;
    std::shared_ptr<FontFace> face(new FontFace(std::move(impl), location));
    cache.insert(cache.begin(), face);
    // The ninth face pushes out the least recently used one. Only the list's reference goes; a
    // caller still holding that face can keep using it.
    if (cache.size() > kCachedFaces)
        cache.pop_back();
    return face;
}

// Faces still held by callers stay open until their last shared_ptr goes. A later Open for such a
// location creates a second, separate face.
void FontFace::CloseCachedFaces() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    Cache().clear();
}

// Above 0 for faces from Open, which refuses a zero em size.
int FontFace::GetUnitsPerEm() const {
    return int(m_impl->face->units_per_EM);
}

namespace {

// The glyph's outline as native outline records, read from the open face at its design size.
bool ReadGlyphOutline(FT_Face face, char32_t codePoint, std::vector<uint8_t>& buffer,
                      GlyphOutlineMetrics& metrics) {
    buffer.clear();
    metrics = GlyphOutlineMetrics();
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(codePoint));
    // Without scaling, both the coordinates and the advance arrive in font units, and no pixel
    // size has to be set first.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    const FT_Outline& outline = slot->outline;
    metrics.cellIncX = int32_t(slot->advance.x);
    metrics.cellIncY = int32_t(slot->advance.y);
    // A blank glyph such as a space keeps a zero box but still has its advance.
    if (outline.n_points > 0) {
        FT_BBox box;
        // The control box also encloses off-curve points, so it can be larger than the visible
        // shape. For x from 50 to 650 and y from -10 to 700 the box is 600 by 710 with its origin
        // at (50, 700), the top left corner.
        FT_Outline_Get_CBox(&outline, &box);
        metrics.blackBoxX = uint32_t(box.xMax - box.xMin);
        metrics.blackBoxY = uint32_t(box.yMax - box.yMin);
        metrics.originX = int32_t(box.xMin);
        metrics.originY = int32_t(box.yMax);
    }
    NativeWriter writer(buffer);
    int first = 0;
    for (int c = 0; c < outline.n_contours; ++c) {
        // FreeType stores the index of each contour's last point: ends 3 and 7 mean the points 0
        // to 3 and 4 to 7. An end that runs backwards or past the point array is refused before
        // any point is read; the metrics stay filled although the buffer is emptied.
        const int last = outline.contours[c];
        if (last < first || last >= outline.n_points) {
            buffer.clear();
            return false;
        }
        if (!WriteContour(writer, outline, first, last)) {
            buffer.clear();
            return false;
        }
        first = last + 1;
    }
    return true;
}

} // namespace

bool FontFace::GetGlyphOutline(char32_t codePoint, std::vector<uint8_t>& buffer,
                               GlyphOutlineMetrics& metrics) const {
    // Held through the whole conversion, because the outline lives in the face's single glyph slot
    // until the next load.
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return ReadGlyphOutline(m_impl->face, codePoint, buffer, metrics);
}

// --- fontconfig

std::vector<InstalledFontFace> EnumerateFontFaces() {
    std::vector<InstalledFontFace> faces;
    if (!FcInit())
        return faces;
    // An empty pattern matches every font. The listed fonts carry only the properties named in the
    // object set, so a property read in the loop below must be named there too.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects =
        FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_SPACING,
                         FC_FONTFORMAT, FC_VARIABLE, FC_SCALABLE, FC_OUTLINE, nullptr);
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    if (!set)
        return faces;
    Library library;
    for (int i = 0; library.library && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        // Fontconfig lists a variable font as a whole and also as its named instances; the entry
        // for the whole is skipped.
        if (!PatternBool(font, FC_SCALABLE) || !PatternBool(font, FC_OUTLINE) ||
            PatternBool(font, FC_VARIABLE))
            continue;
        InstalledFontFace face;
        face.location.file = PatternString(font, FC_FILE);
        // The index goes to FreeType unchanged: its low 16 bits choose the face and the higher
        // bits a named instance, so 0x20000 is instance 2 of face 0.
        face.location.index = PatternInteger(font, FC_INDEX, 0);
        const std::string family = PatternString(font, FC_FAMILY);
        if (face.location.file.empty() || family.empty())
            continue;
        const std::string style = PatternString(font, FC_STYLE);
        std::string fullName = FullName(font, family);
        // Without a stored full name, "Some Sans" with style "Bold" becomes "Some Sans Bold",
        // while style "Regular" leaves the family alone.
        if (fullName.empty())
            fullName = IsRegularStyle(style) ? family : family + " " + style;
        const std::string format = PatternString(font, FC_FONTFORMAT);
        // Fontconfig has its own weight scale, on which bold is 200; the conversion turns that
        // into 700.
        const int32_t weight = std::clamp(
            int32_t(FcWeightToOpenType(PatternInteger(font, FC_WEIGHT, FC_WEIGHT_REGULAR))), 1, 1000);
        // Any slant other than roman counts as italic, oblique included. Character-cell fonts rank
        // above FC_MONO and so count as monospaced; dual-width fonts do not.
        const bool italic = PatternInteger(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN;
        const bool mono = PatternInteger(font, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;

        FT_Face ftFace = nullptr;
        if (FT_New_Face(library.library, face.location.file.c_str(), FT_Long(face.location.index), &ftFace) !=
            0)
            continue;
        const bool usable = FT_IS_SCALABLE(ftFace) && ftFace->units_per_EM > 0;
        if (usable) {
            // Read from the face as opened, before the metrics touch it.
            std::vector<uint8_t> outline;
            GlyphOutlineMetrics outlineMetrics;
            face.capitalAOutline = ReadGlyphOutline(ftFace, U'A', outline, outlineMetrics);
            FillMetrics(ftFace, format, weight, italic, mono, face.metrics);
        }
        // Closed before the usability test, so a skipped face is released too.
        FT_Done_Face(ftFace);
        if (!usable)
            continue;

        LogFontRecord& lf = face.description.logFont;
        // Height and width come from the metrics in font units, so FillMetrics has to run first.
        lf.height = face.metrics.metrics.height;
        lf.width = face.metrics.metrics.aveCharWidth;
        lf.weight = weight;
        lf.italic = italic ? 1 : 0;
        lf.charSet = 0;
        lf.outPrecision = LogFontRecord::kOutStrokePrecision;
        lf.clipPrecision = LogFontRecord::kClipStrokePrecision;
        lf.quality = LogFontRecord::kDraftQuality;
        lf.pitchAndFamily = mono ? LogFontRecord::kFixedPitch : LogFontRecord::kVariablePitch;
        lf.SetFaceName(family);
        face.description.SetFullName(fullName);
        face.description.SetStyle(style);
        faces.push_back(std::move(face));
    }
    FcFontSetDestroy(set);
    return faces;
}

std::vector<FontFaceLocation> RankFontFaces(const LogFontRecord& font) {
    std::vector<FontFaceLocation> ranked;
    if (!FcInit())
        return ranked;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return ranked;
    const std::string family = font.GetFaceName();
    if (!family.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // A weight of 0 or less means no preference and becomes normal; 1200 is cut to 1000 before the
    // conversion to fontconfig's scale.
    const int weight = font.weight <= 0 ? LogFontRecord::kWeightNormal : std::min(font.weight, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    // Fontconfig expects both substitutions before sorting: the configured rules first, then
    // defaults for what is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off, so faces that add no new characters stay in the ranking.
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!set)
        return ranked;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* match = set->fonts[i];
        FontFaceLocation location{PatternString(match, FC_FILE), PatternInteger(match, FC_INDEX, 0)};
        if (!location.file.empty())
            ranked.push_back(std::move(location));
    }
    FcFontSetDestroy(set);
    return ranked;
}

} // namespace platform

namespace platform {

// Index 0 is the missing-glyph shape, so it means that the face has no mapping.
bool FontFace::MapsCodePoint(char32_t codePoint) const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return FT_Get_Char_Index(m_impl->face, FT_ULong(codePoint)) != 0;
}

} // namespace platform
