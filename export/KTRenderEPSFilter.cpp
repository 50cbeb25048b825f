/*
 * Draws the display list of each exported frame as one PostScript document. BeginFrame creates
 * m_writer, the base walk then updates m_displayList, and EndFrame traces the shapes into the
 * writer and saves its text under a staged name. A traced outline passes through PathBuilder,
 * which turns it into cubic curves, and Mapper, which places it in document points, before a sink
 * hands it to the writer. Without an output path no writer exists and the frame calls do nothing.
 * EndExport commits or discards the staged files.
 */
#include "export/KTRenderEPSFilter.h"

#include "export/KTEPSWriter.h"
#include "export/KTGradientAxis.h"
#include "export/KTShapeOutline.h"
#include "foundation/SafeSaveFile.h"
#include "movie/KTFillStyle.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// 256 colours evenly spaced along the axis, resampled from the stops at their ratios.
std::vector<uint32_t> Resampled(const KTFillStyleGradient& g) {
    std::vector<uint32_t> out(256);
    const int n = std::min<int>(g.m_count, KTFillStyleGradient::kMaxPoints);
    for (int i = 0; i < 256; ++i) {
        // Positions before the first stop keep its colour; a gradient without stops gives the
        // default colour throughout.
        KTColorRGBA c = n > 0 ? g.m_colors[0] : KTColorRGBA();
        if (n > 0 && i >= g.m_ratios[n - 1]) {
            c = g.m_colors[n - 1];
        } else {
            for (int k = 1; k < n; ++k) {
                if (i <= g.m_ratios[k] && i >= g.m_ratios[k - 1]) {
                    // Example: between ratios 0 and 200, position 50 gives t = 0.25, and a red
                    // going from 0 to 255 becomes 64. A span of zero would divide by zero, so it
                    // takes the later stop.
                    const int span = g.m_ratios[k] - g.m_ratios[k - 1];
                    const double t = span > 0 ? double(i - g.m_ratios[k - 1]) / span : 1.0;
                    const KTColorRGBA& a = g.m_colors[k - 1];
                    const KTColorRGBA& b = g.m_colors[k];
                    c.red = uint8_t(std::lround(a.red + (b.red - a.red) * t));
                    c.green = uint8_t(std::lround(a.green + (b.green - a.green) * t));
                    c.blue = uint8_t(std::lround(a.blue + (b.blue - a.blue) * t));
                    break;
                }
            }
        }
        out[size_t(i)] = uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
    }
    return out;
}

// Twips of a shape through its place matrix to document points.
struct Mapper {
    KTFixedMatrix m;
    double scale, left, top, height;
    // The place matrix gives movie twips, which become pixels relative to the movie's corner. y is
    // turned over because PostScript counts it upwards: with height 400, top 0 and scale 1, 2000
    // twips down lands at 300.
    void Map(double x, double y, double& ox, double& oy) const {
        const double tx = (m.m_a * x + m.m_c * y) / 65536.0 + m.m_tx;
        const double ty = (m.m_b * x + m.m_d * y) / 65536.0 + m.m_ty;
        ox = scale * (tx / 20.0 - left);
        oy = scale * (height - (ty / 20.0 - top));
    }
    void Map(double x, double y, float& ox, float& oy) const {
        double dx, dy;
        Map(x, y, dx, dy);
        ox = float(dx), oy = float(dy);
    }
    // The square root of the determinant is the mean scale of the matrix, so one line width serves
    // an uneven scale: 2 across and 8 down gives 4.
    double Length(double l) const {
        const double det = std::fabs(double(m.m_a) * m.m_d - double(m.m_b) * m.m_c) / (65536.0 * 65536.0);
        return l * std::sqrt(det) * scale;
    }
};

// The tracer's outlines (pixels, quadratic curves) as document paths (points, cubic curves).
class PathBuilder {
public:
    explicit PathBuilder(const Mapper& map) : m_map(map) {}

    // Appends the outline.
    void Convert(const KTOutline& o) {
        double lastX = 0, lastY = 0;
        const int n = o.GetCount();
        for (int i = 0; i < n; ++i) {
            const double x = o.x[size_t(i)], y = o.y[size_t(i)];
            const uint8_t kind = o.kinds[size_t(i)];
            // A curve entry is a control point followed by the end point, so it uses up two
            // entries. One with no entry after it is added as a line.
            if (kind == KTOutline::kCurve && i + 1 < n) {
                const double ex = o.x[size_t(i + 1)], ey = o.y[size_t(i + 1)];
                // Raises the quadratic curve to the same cubic: start 0, control 30 and end 60
                // give the cubic controls 20 and 40.
                Add((2 * x + lastX) / 3, (2 * y + lastY) / 3, 2);
                Add((2 * x + ex) / 3, (2 * y + ey) / 3, 2);
                Add(ex, ey, 2);
                lastX = ex, lastY = ey;
                ++i;
                continue;
            }
            Add(x, y, kind == KTOutline::kMoveTo ? 0 : 1);
            lastX = x, lastY = y;
        }
    }
    void Clear() { m_points.clear(), m_types.clear(); }
    int Count() const { return int(m_types.size()); }
    const float* Points() const { return m_points.data(); }
    const uint8_t* Types() const { return m_types.data(); }

protected:
    // Held by reference, so the mapper must outlive the builder.
    const Mapper& m_map;

private:
    void Add(double px, double py, uint8_t type) {
        float x, y;
        // The tracer's pixels go back to twips, the unit Mapper takes.
        m_map.Map(px * 20.0, py * 20.0, x, y);
        m_points.push_back(x), m_points.push_back(y), m_types.push_back(type);
    }

    std::vector<float> m_points;
    std::vector<uint8_t> m_types;
};

// The fill area of a mask: every fill loop in one path.
class ClipSink : public KTOutlineSink, public PathBuilder {
public:
    using PathBuilder::PathBuilder;
    // Unlike Sink this does not clear first, so the loops of successive calls gather in one path.
    void FillPath(const KTOutline& o, const KTFillStyle&) override { Convert(o); }
    void StrokePath(const KTOutline&, const KTLineStyle&) override {}
};

// Sends each traced path to the writer at once, so the point buffers hold one path at a time. It
// keeps references to the writer, mapper and styles, which must stay alive for the whole trace.
class Sink : public KTOutlineSink, public PathBuilder {
public:
    Sink(KTEPSWriter& writer, const Mapper& map, KTExportStyles& styles)
        : PathBuilder(map), m_writer(writer), m_styles(styles) {}

    void FillPath(const KTOutline& o, const KTFillStyle& shapeStyle) override {
        const KTFillStyle& style = m_styles.Fill(shapeStyle);
        Clear();
        Convert(o);
        // A bitmap fill draws the converted path itself and must not reach the plain FillPath at
        // the end.
        if (style.IsBitmap()) {
            FillWithBitmap(o, static_cast<const KTFillStyleBitmap&>(style));
            return;
        }
        if (style.IsGradient()) {
            const auto& g = static_cast<const KTFillStyleGradient&>(style);
            double x1, y1, x2, y2;
            GradientAxis(g, x1, y1, x2, y2);
            KTEPSGradient e;
            float a[2], b[2];
            m_map.Map(x1, y1, a[0], a[1]);
            m_map.Map(x2, y2, b[0], b[1]);
            if (g.m_type == KTFillStyleGradient::kRadial) {
                e.kind = 2;
                // The radius is measured after mapping: a centre at (100, 100) with the axis end
                // at (130, 140) gives 50.
                const float r = float(std::hypot(b[0] - a[0], b[1] - a[1]));
                const float c[6] = {a[0], a[1], 0, a[0], a[1], r};
                std::copy(c, c + 6, e.coords);
            } else {
                const float c[4] = {a[0], a[1], b[0], b[1]};
                std::copy(c, c + 4, e.coords);
            }
            // The transform applies to the resampled colours, as the movie applies it to its ramp.
            e.colours = Resampled(g);
            if (m_styles.GetColorTransform())
                for (uint32_t& c : e.colours) {
                    const KTColorRGBA t =
                        m_styles.Color(KTColorRGBA(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255));
                    c = uint32_t(t.red) << 16 | uint32_t(t.green) << 8 | t.blue;
                }
            m_writer.SetFillGradient(e);
        } else if (style.IsSolid()) {
            const KTColorRGBA c = style.GetColor();
            m_writer.SetFillColor(c.red, c.green, c.blue);
        }
        m_writer.FillPath(Count(), Points(), Types());
    }
    void StrokePath(const KTOutline& o, const KTLineStyle& shapeStyle) override {
        const KTLineStyle& style = m_styles.Line(shapeStyle);
        m_writer.SetLineJoin(1);
        m_writer.SetLineCap(1);
        // The width is in twips: 40 becomes 2 pixels, and a placement at double size makes that 4
        // points at output scale 1.
        m_writer.SetLineWidth(m_map.Length(style.m_width / 20.0));
        const KTColorRGBA c = style.GetColor();
        m_writer.SetStrokeColor(c.red, c.green, c.blue);
        Clear();
        Convert(o);
        m_writer.StrokePath(Count(), Points(), Types());
    }

private:
    // The texels under the path (repeated or edge-extended as the fill has it) as one image clipped to
    // the path; PostScript has no transparency, so the texels' alpha is not shown.
    void FillWithBitmap(const KTOutline& o, const KTFillStyleBitmap& fill) {
        KTTexelRect rect;
        if (!KTExportStyles::CoveringRect(fill, o.x.data(), o.y.data(), o.GetCount(), 20.0, rect))
            return;
        // The limited rectangle replaces the covering one from here on, since the picture, the
        // image size and the matrix must describe the same texels.
        rect = KTExportStyles::Limited(fill, rect);
        KTMemoryDIB picture;
        if (!m_styles.Picture(fill, rect, picture))
            return;
        KTEPSImage image;
        image.width = rect.Width(), image.height = rect.Height();
        image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
        // Four bytes per pixel in blue, green, red order become three in red, green, blue order,
        // without row padding.
        for (int row = 0; row < image.height; ++row) {
            const uint8_t* in = picture.GetRowAddress(row);
            uint8_t* out = &image.rgb[size_t(row) * size_t(image.width) * 3];
            for (int col = 0; col < image.width; ++col, in += 4, out += 3)
                out[0] = in[2], out[1] = in[1], out[2] = in[0];
        }
        // Image coordinates (u, v) are texels (x0 + u, y0 + v), through the fill's matrix to twips, then
        // to the document.
        const KTFixedMatrix& m = fill.m_matrix;
        auto corner = [&](double u, double v, double& x, double& y) {
            const double tu = rect.x0 + u, tv = rect.y0 + v;
            m_map.Map((m.m_a * tu + m.m_c * tv) / 65536.0 + m.m_tx,
                      (m.m_b * tu + m.m_d * tv) / 65536.0 + m.m_ty, x, y);
        };
        double x0, y0, x1, y1, x2, y2;
        corner(0, 0, x0, y0);
        corner(1, 0, x1, y1);
        corner(0, 1, x2, y2);
        // Three mapped corners fix the whole affine map: the first two pairs are the steps for one
        // texel across and down, the last is the origin. Corners (10, 90), (12, 90) and (10, 88)
        // give 2, 0, 0, -2, 10, 90.
        const double matrix[6] = {x1 - x0, y1 - y0, x2 - x0, y2 - y0, x0, y0};
        std::copy(matrix, matrix + 6, image.matrix);
        m_writer.FillPathWithImage(Count(), Points(), Types(), image);
    }

    KTEPSWriter& m_writer;
    KTExportStyles& m_styles;
};

} // namespace

// Defined here because destroying m_writer needs the complete KTEPSWriter type.
KTRenderEPSFilter::KTRenderEPSFilter() = default;
KTRenderEPSFilter::~KTRenderEPSFilter() = default;

bool KTRenderEPSFilter::BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) {
    m_movie = movie;
    if (!movie)
        return Fail(kExportNoMovie);
    movie->GetDictionary().ClearWrittenFlags();
    BeginMovie();
    m_frameCount = frameCount;
    m_displayList.Clear();
    m_writer.reset();
    // An empty path is accepted: BeginFrame then makes no writer, EndFrame returns early and the
    // walk runs without writing.
    if (!path || !*path) {
        m_outputPath.Empty();
        return true;
    }
    m_outputPath = path;
    m_files.Begin(path, frameCount);
    m_frameNumber = 1;
    return true;
}

std::string KTRenderEPSFilter::FramePath(int number) const {
    return m_files.FramePath(number);
}

bool KTRenderEPSFilter::BeginFrame() {
    if (m_outputPath.IsEmpty() || !m_movie)
        return true;
    const KTIntRect& r = m_movie->GetMovieRect();
    // Each edge is cut to whole pixels before subtracting, and DrawShape and BeginClip do the
    // same, so box and drawing share one origin.
    const int frame[4] = {r.xmin / 20, r.ymin / 20, r.xmax / 20, r.ymax / 20};
    // The origin goes to the bounding box's lower left corner.
    m_box[0] = 0, m_box[1] = 0;
    m_box[2] = int((frame[2] - frame[0]) * m_outputScale);
    m_box[3] = int((frame[3] - frame[1]) * m_outputScale);
    m_writer = std::make_unique<KTEPSWriter>(72, m_illustrator, m_box);
    return true;
}

void KTRenderEPSFilter::DrawShape(KTRenderShapeDef& shape, const KTFixedMatrix& matrix,
                                  const KTColorTransform& colorTransform) {
    const KTIntRect& r = m_movie->GetMovieRect();
    const Mapper map{matrix, m_outputScale, double(r.xmin / 20), double(r.ymin / 20),
                     double(r.ymax / 20 - r.ymin / 20)};
    // The pointer is set for this one shape and cleared at the end, so that later drawing does not
    // use a stale transform.
    m_styles.SetColorTransform(&colorTransform);
    Sink sink(*m_writer, map, m_styles);
    // Fills go first so that the lines lie on top of them.
    if (shape.m_fillStyles.GetSize() > 0)
        TraceFills(shape, sink);
    if (shape.m_lineStyles.GetSize() > 0)
        TraceStrokes(shape, sink);
    m_styles.SetColorTransform(nullptr);
}

void KTRenderEPSFilter::BeginClip(KTRenderShapeDef* shape, const KTFixedMatrix& matrix) {
    const KTIntRect& r = m_movie->GetMovieRect();
    const Mapper map{matrix, m_outputScale, double(r.xmin / 20), double(r.ymin / 20),
                     double(r.ymax / 20 - r.ymin / 20)};
    ClipSink sink(map);
    if (shape && shape->m_fillStyles.GetSize() > 0)
        TraceFills(*shape, sink);
    // A mask without fills still opens a clip, with an empty path, so that the later EndClip has
    // its partner.
    m_writer->BeginClip(sink.Count(), sink.Points(), sink.Types());
}

bool KTRenderEPSFilter::EndFrame() {
    if (!m_writer)
        return true;
    m_displayList.ForEachDrawnShape(
        m_movie, m_frameIndex,
        [&](int, const KTExportDisplayList::Item& mask, KTRenderShapeDef& clip) {
            BeginClip(&clip, mask.matrix);
        },
        [&] { m_writer->EndClip(); },
        [&](const KTExportDisplayList::Item& item, KTRenderShapeDef& shape) {
            DrawShape(shape, item.matrix, item.colorTransform);
        });
    m_writer->Close();
    const std::string path = FramePath(m_frameNumber);
    // The text is held by reference, so the writer stays alive until CommitFile has returned.
    const std::string& text = m_writer->GetText();
    SafeSaveFile file;
    KTFileException error;
    if (!file.Open(m_files.Stage(path).c_str(), KTFile::modeWrite | KTFile::typeBinary, &error)) {
        m_writer.reset();
        return Fail(kExportCannotCreate, path.c_str(),
                    std::strerror(error.m_osError > 0 ? error.m_osError : ENOENT));
    }
    const bool ok = CommitFile(file, text, path.c_str());
    file.Abort();
    m_writer.reset();
    if (!ok)
        return false;
    ++m_frameNumber;
    return true;
}

bool KTRenderEPSFilter::EndExport() {
    EndMovie();
    // A walk that stopped inside a frame leaves its writer behind.
    m_writer.reset();
    m_displayList.Clear();
    m_styles.Clear();
    return FinishFrameFiles(m_files);
}
