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
        KTColorRGBA c = n > 0 ? g.m_colors[0] : KTColorRGBA();
        if (n > 0 && i >= g.m_ratios[n - 1]) {
            c = g.m_colors[n - 1];
        } else {
            for (int k = 1; k < n; ++k) {
                if (i <= g.m_ratios[k] && i >= g.m_ratios[k - 1]) {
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
    void Map(double x, double y, float& ox, float& oy) const {
        const double tx = (m.m_a * x + m.m_c * y) / 65536.0 + m.m_tx;
        const double ty = (m.m_b * x + m.m_d * y) / 65536.0 + m.m_ty;
        ox = float(scale * (tx / 20.0 - left));
        oy = float(scale * (height - (ty / 20.0 - top)));
    }
    double Length(double l) const {
        const double det = std::fabs(double(m.m_a) * m.m_d - double(m.m_b) * m.m_c) / (65536.0 * 65536.0);
        return l * std::sqrt(det) * scale;
    }
};

// The tracer's outlines (pixels, quadratic curves) as document paths (points, cubic curves).
class Sink : public KTOutlineSink {
public:
    Sink(KTEPSWriter& writer, const Mapper& map) : m_writer(writer), m_map(map) {}

    void FillPath(const KTOutline& o, const KTFillStyle& style) override {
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
                const float r = float(std::hypot(b[0] - a[0], b[1] - a[1]));
                const float c[6] = {a[0], a[1], 0, a[0], a[1], r};
                std::copy(c, c + 6, e.coords);
            } else {
                const float c[4] = {a[0], a[1], b[0], b[1]};
                std::copy(c, c + 4, e.coords);
            }
            e.colours = Resampled(g);
            m_writer.SetFillGradient(e);
        } else if (style.IsSolid()) {
            const KTColorRGBA c = style.GetColor();
            m_writer.SetFillColor(c.red, c.green, c.blue);
        }
        Convert(o);
        m_writer.FillPath(int(m_types.size()), m_points.data(), m_types.data());
    }
    void StrokePath(const KTOutline& o, const KTLineStyle& style) override {
        m_writer.SetLineJoin(1);
        m_writer.SetLineCap(1);
        m_writer.SetLineWidth(m_map.Length(style.m_width / 20.0));
        const KTColorRGBA c = style.GetColor();
        m_writer.SetStrokeColor(c.red, c.green, c.blue);
        Convert(o);
        m_writer.StrokePath(int(m_types.size()), m_points.data(), m_types.data());
    }

private:
    void Add(double px, double py, uint8_t type) {
        float x, y;
        m_map.Map(px * 20.0, py * 20.0, x, y);
        m_points.push_back(x), m_points.push_back(y), m_types.push_back(type);
    }
    void Convert(const KTOutline& o) {
        m_points.clear(), m_types.clear();
        double lastX = 0, lastY = 0;
        const int n = o.GetCount();
        for (int i = 0; i < n; ++i) {
            const double x = o.x[size_t(i)], y = o.y[size_t(i)];
            const uint8_t kind = o.kinds[size_t(i)];
            if (kind == KTOutline::kCurve && i + 1 < n) {
                const double ex = o.x[size_t(i + 1)], ey = o.y[size_t(i + 1)];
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

    KTEPSWriter& m_writer;
    const Mapper& m_map;
    std::vector<float> m_points;
    std::vector<uint8_t> m_types;
};

} // namespace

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
    const int frame[4] = {r.xmin / 20, r.ymin / 20, r.xmax / 20, r.ymax / 20};
    // The origin goes to the bounding box's lower left corner.
    m_box[0] = 0, m_box[1] = 0;
    m_box[2] = int((frame[2] - frame[0]) * m_outputScale);
    m_box[3] = int((frame[3] - frame[1]) * m_outputScale);
    m_writer = std::make_unique<KTEPSWriter>(72, m_illustrator, m_box);
    return true;
}

bool KTRenderEPSFilter::PlaceObject(const KTRenderPlaceObject& tag) {
    m_displayList.Place(tag);
    return true;
}

bool KTRenderEPSFilter::RemoveObject(const KTRenderRemoveObject& tag) {
    m_displayList.Remove(tag.m_depth);
    return true;
}

bool KTRenderEPSFilter::DefineShape(KTRenderShapeDef* shape, const KTRenderPlaceObject*) {
    if (shape)
        shape->m_flags |= KTRenderDefinition::kWritten;
    return true;
}

void KTRenderEPSFilter::DrawShape(KTRenderShapeDef& shape, const KTFixedMatrix& matrix) {
    const KTIntRect& r = m_movie->GetMovieRect();
    const Mapper map{matrix, m_outputScale, double(r.xmin / 20), double(r.ymin / 20),
                     double(r.ymax / 20 - r.ymin / 20)};
    Sink sink(*m_writer, map);
    if (shape.m_fillStyles.GetSize() > 0)
        TraceFills(shape, sink);
    if (shape.m_lineStyles.GetSize() > 0)
        TraceStrokes(shape, sink);
}

bool KTRenderEPSFilter::EndFrame() {
    if (!m_writer)
        return true;
    KTRenderDictionary& dictionary = m_movie->GetDictionary();
    for (const auto& [depth, place] : m_displayList.GetEntries()) {
        KTRenderDefinition* def = dictionary.Lookup(place.m_characterId);
        if (def && (def->m_type == KTRenderDefinition::kShape || def->m_type == 22 || def->m_type == 32))
            DrawShape(*static_cast<KTRenderShapeDef*>(def), place.m_matrix);
    }
    m_writer->Close();
    const std::string path = FramePath(m_frameNumber);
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
    m_writer.reset();
    m_displayList.Clear();
    if (IsAbandoned()) {
        m_files.Discard();
        return true;
    }
    std::string failed;
    int error = 0;
    if (!m_files.Commit(failed, error))
        return Fail(kExportCannotWrite, failed.c_str(), std::strerror(error));
    return true;
}
