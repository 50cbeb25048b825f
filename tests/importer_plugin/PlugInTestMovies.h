#pragma once
// Movies for the plug-in tests, built through the movie's build interface and written as KLVT files by
// the export's SWF writer; and what the conversion must make of them, computed here from the movie's
// own tags and definitions.

#include "export/KTRenderSWFFilter.h"
#include "movie/KTFillStyle.h"
#include "movie/KTRenderControlTag.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderEdge.h"
#include "movie/KTRenderer.h"
#include "tests/export/ExportTestMovies.h"
#include "tests/importer_plugin/PlugInTestSupport.h"
#include "tests/importer_plugin/RecordingHost.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace plugintest {

using exporttest::Gradient;
using exporttest::Translate;

// Writes the movie as a KLVT file; the writer's error text when it fails. With KALVO_KLVT_SEEDS set,
// the file is also copied there (the fuzz target's seeds).
inline std::string WriteKlvt(KTRenderer& movie, const std::filesystem::path& path) {
    KTRenderSWFFilter filter;
    filter.m_options = KTRenderExportFilter::kOptionKLVT;
    if (!filter.ExportMovie(&movie, path.c_str()))
        return std::string(filter.GetErrorText());
    if (const char* seeds = std::getenv("KALVO_KLVT_SEEDS")) {
        std::error_code ignored;
        std::filesystem::copy_file(path, std::filesystem::path(seeds) / path.filename(),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    return "";
}

// A closed outline of straight edges (curved where a control point is given) with the current styles.
inline void Outline(KTRenderer& movie, const std::vector<KTIntPoint>& points,
                    const std::vector<int> controls = {}) {
    const int first = movie.AddShapePoints(points.data(), int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(first + int(i));
        e.m_end = uint32_t(first + int((i + 1) % points.size()));
        if (i < controls.size() && controls[i] >= 0) {
            const KTIntPoint& a = points[i];
            const KTIntPoint& b = points[(i + 1) % points.size()];
            e.m_control =
                movie.AddShapePoint(KTIntPoint((a.x + b.x) / 2 + controls[i], (a.y + b.y) / 2 - controls[i]));
        }
        movie.AddShapeStyledEdge(e);
    }
}

inline std::vector<KTIntPoint> Box(int x, int y, int w, int h) {
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
}

// The shapes of the round trip, under ids 1 to 6.
inline void RoundTripShapes(KTRenderer& movie) {
    // 1: a solid square with a thin line.
    movie.BeginShape(1, KTIntRect(0, 0, 400, 400));
    movie.AddShapeFillStyle(1, KTFillStyleColor(0xFF0000FF));
    movie.AddShapeLineStyle(1, KTLineStyle(0x000000FF, 20));
    movie.SelectShapeFillStyle(1, 1, false);
    movie.SelectShapeLineStyle(1, false);
    Outline(movie, Box(0, 0, 400, 400));
    movie.EndShape();

    // 2: a triangle with a linear gradient of eight points and a wide translucent line.
    KTFillStyleGradient eight =
        Gradient(KTFillStyleGradient::kLinear, KTFixedMatrix(0x2000, 0x100, -0x100, 0x2000, 300, 200),
                 {{0, 0xFF0000FF},
                  {36, 0xFF8000FF},
                  {72, 0xFFFF00FF},
                  {108, 0x00FF00FF},
                  {144, 0x00FFFF80},
                  {180, 0x0000FFFF},
                  {216, 0x8000FFFF},
                  {255, 0xFF00FF40}});
    eight.UpdateTransparency();
    movie.BeginShape(2, KTIntRect(0, 0, 600, 500));
    movie.AddShapeFillStyle(1, eight);
    movie.AddShapeLineStyle(1, KTLineStyle(0x10204080, 60));
    movie.SelectShapeFillStyle(0, 1, false);
    movie.SelectShapeLineStyle(1, false);
    Outline(movie, {{0, 500}, {300, 0}, {600, 500}});
    movie.EndShape();

    // 3: a peak with curved sides and a radial gradient of three points, no line.
    movie.BeginShape(3, KTIntRect(0, 0, 800, 700));
    movie.AddShapeFillStyle(1, Gradient(KTFillStyleGradient::kRadial,
                                        KTFixedMatrix(0x4000, 0, 0, 0x3000, 400, 350),
                                        {{0, 0xFFFFFFFF}, {128, 0x808080FF}, {255, 0x000000FF}}));
    movie.SelectShapeFillStyle(1, 1, false);
    Outline(movie, {{0, 700}, {400, 0}, {800, 700}}, {60, 60, 80});
    movie.EndShape();

    // 4: three style groups, from two new-styles records.
    movie.BeginShape(4, KTIntRect(0, 0, 1500, 500));
    movie.AddShapeFillStyle(1, KTFillStyleColor(0x00FF00FF));
    movie.SelectShapeFillStyle(1, 1, false);
    Outline(movie, Box(0, 0, 400, 400));
    movie.AddShapeFillStyle(1, KTFillStyleColor(0x0000FFFF));
    movie.AddShapeLineStyle(1, KTLineStyle(0xFFFF00FF, 100));
    movie.SelectShapeFillStyle(1, 1, false);
    movie.SelectShapeLineStyle(1, false);
    Outline(movie, Box(500, 0, 400, 400));
    movie.AddShapeFillStyle(1, Gradient(KTFillStyleGradient::kLinear,
                                        KTFixedMatrix(0x1000, 0, 0, 0x1000, 1200, 200),
                                        {{0, 0x202020FF}, {255, 0xE0E0E0FF}}));
    movie.SelectShapeFillStyle(1, 1, false);
    movie.SelectShapeLineStyle(0, false);
    Outline(movie, Box(1000, 0, 500, 500), {-1, 90, -1, 90});
    movie.EndShape();

    // 5: lines only, of two widths.
    movie.BeginShape(5, KTIntRect(0, 0, 900, 300));
    movie.AddShapeLineStyle(1, KTLineStyle(0x336699FF, 10));
    movie.AddShapeLineStyle(2, KTLineStyle(0x993366FF, 240));
    movie.SelectShapeLineStyle(1, false);
    {
        const KTIntPoint p[4] = {{0, 0}, {300, 300}, {600, 0}, {900, 300}};
        const int k = movie.AddShapePoints(p, 4);
        for (int i = 0; i < 3; ++i) {
            if (i == 2)
                movie.SelectShapeLineStyle(2, false);
            KTRenderEdge e;
            e.m_start = uint32_t(k + i), e.m_end = uint32_t(k + i + 1);
            movie.AddShapeStyledEdge(e);
        }
    }
    movie.EndShape();

    // 6: two squares sharing the edge between their fills.
    exporttest::TwinSquares(movie, 6, 300, 0xC0C000FF, 0x00C0C0FF);
}

// Placements over ten frames at depths 1 to 12 and 13: spans removed later, in the placing frame and
// never; a depth used again after a gap; scaled and rotated matrices.
inline void RoundTripMovie(KTRenderer& movie) {
    movie.SetMovieRect(KTIntRect(0, 0, 11000, 8000));
    movie.SetFrameCount(10);
    movie.SetBackgroundColor(0x102030FF);
    RoundTripShapes(movie);
    using exporttest::Place;
    using exporttest::Remove;
    Place(movie, 0, 1, 1, Translate(6000, 5000));
    Place(movie, 0, 2, 2, Translate(1000, 1000));
    Place(movie, 0, 3, 3, KTFixedMatrix(0x18000, 0x4000, -0x4000, 0xC000, 2500, 3000));
    Place(movie, 0, 4, 4, Translate(100, 7000)); // never removed
    Place(movie, 0, 5, 13, Translate(0, 0));     // no layer
    Place(movie, 1, 6, 5, Translate(8000, 400));
    Place(movie, 1, 1, 6, Translate(9000, 6000));
    Place(movie, 2, 2, 12, Translate(4000, 4000));
    Remove(movie, 2, 1);
    Remove(movie, 3, 2);
    Place(movie, 3, 3, 2, Translate(1500, 1500));
    Place(movie, 3, 5, 7, Translate(3000, 300)); // placed and removed in one frame
    Remove(movie, 3, 7);
    Place(movie, 4, 1, 1, Translate(6100, 5100)); // depth 1 again after a gap
    Remove(movie, 5, 3);
    Place(movie, 5, 3, 8, Translate(700, 7700));
    Place(movie, 5, 6, 3, Translate(5000, 2000));
    Place(movie, 6, 5, 9, KTFixedMatrix(0x10000, 0, 0, -0x10000, 200, 7900));
    Remove(movie, 7, 1);
    Remove(movie, 7, 6);
    Place(movie, 8, 6, 10, Translate(10000, 100));
    Remove(movie, 8, 5);
    Place(movie, 9, 1, 11, Translate(300, 300));
    Remove(movie, 9, 12);
}

// ---- what the conversion must make of a movie ----

inline std::string FillText(const KTFillStyle* style) {
    klvthost::Paint p;
    if (!style) {
        return p.Text();
    } else if (style->IsGradient()) {
        const auto* g = static_cast<const KTFillStyleGradient*>(style);
        p.kind =
            g->m_type == KTFillStyleGradient::kLinear ? klvthost::Paint::kLinear : klvthost::Paint::kRadial;
        p.points.count = uint8_t(std::min<int>(g->m_count, 8));
        for (int i = 0; i < p.points.count; ++i) {
            p.points.ratios[i] = g->m_ratios[i];
            p.points.colors[i] =
                MFIColor{g->m_colors[i].red, g->m_colors[i].green, g->m_colors[i].blue, g->m_colors[i].alpha};
        }
        p.matrix = MFIMatrix{g->m_matrix.m_a, g->m_matrix.m_b,  g->m_matrix.m_c,
                             g->m_matrix.m_d, g->m_matrix.m_tx, g->m_matrix.m_ty};
    } else if (style->IsSolid()) {
        const KTColorRGBA c = style->GetColor();
        p.kind = klvthost::Paint::kSolid;
        p.color = MFIColor{c.red, c.green, c.blue, c.alpha};
    }
    return p.Text();
}

inline std::string StrokeText(const KTLineStyle* line) {
    klvthost::Paint p;
    p.kind = klvthost::Paint::kStroke;
    if (line) {
        p.color = MFIColor{line->m_color.red, line->m_color.green, line->m_color.blue, line->m_color.alpha};
        p.width = line->m_width;
    }
    return p.Text();
}

// An edge as text, the same whichever way it runs (the fills swap sides with the direction).
inline std::string EdgeText(MFIPoint a, MFIPoint b, bool straight, MFIPoint c, std::string fill0,
                            std::string fill1, const std::string& stroke) {
    if (std::tie(b.x, b.y) < std::tie(a.x, a.y)) {
        std::swap(a, b);
        std::swap(fill0, fill1);
    }
    char text[160];
    if (straight)
        std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d) ", a.x, a.y, b.x, b.y);
    else
        std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d) c(%d,%d) ", a.x, a.y, b.x, b.y, c.x, c.y);
    return text + fill0 + " | " + fill1 + " | " + stroke;
}

inline std::vector<std::string> RecordedEdges(const klvthost::Shape& shape) {
    std::vector<std::string> out;
    for (const klvthost::Edge& e : shape.edges)
        out.push_back(EdgeText(e.start, e.end, e.straight, e.control, e.fill0, e.fill1, e.stroke));
    std::sort(out.begin(), out.end());
    return out;
}

// The edges of one style group of a definition that draw something, as the host must get them.
inline std::vector<std::string> DefinitionEdges(const KTRenderShapeDef& shape, int group) {
    std::vector<std::string> out;
    const KTIntPoint* p = shape.m_points.GetData();
    for (const KTRenderEdgeList::Node* n = shape.m_edges.GetHead(); n; n = n->m_next) {
        const KTRenderEdge& e = n->m_edge;
        if (e.m_styleGroup != group || (e.m_fillStyle0 == e.m_fillStyle1 && e.m_lineStyle < 0))
            continue;
        auto point = [&](int32_t i) { return MFIPoint{p[i].x, p[i].y}; };
        const MFIPoint c = e.IsCurved() ? point(e.m_control) : MFIPoint{};
        out.push_back(EdgeText(point(int32_t(e.m_start)), point(int32_t(e.m_end)), !e.IsCurved(), c,
                               FillText(shape.m_fillStyles.GetStyle(e.m_fillStyle0)),
                               FillText(shape.m_fillStyles.GetStyle(e.m_fillStyle1)),
                               StrokeText(shape.m_lineStyles.GetStyle(e.m_lineStyle))));
    }
    std::sort(out.begin(), out.end());
    return out;
}

struct ExpectedShape {
    int layer;
    int frame;
    int definition;
    int group;
    MFIMatrix matrix;
};

struct Expected {
    std::vector<std::string> layers;
    std::vector<klvthost::KeyFrame> keyFrames;
    std::vector<ExpectedShape> shapes;
};

// The layer names of the depths 1 to 12.
inline const char* LayerName(int version, int depth) {
    static const char* upTo9[12] = {"Colors (Stationary)",
                                    "Outlines (Stationary)",
                                    "Colors (Motion)",
                                    "Outlines (Motion)",
                                    "Shadows",
                                    "Shadows (Motion)",
                                    "Highlights",
                                    "Highlights (Motion)",
                                    "Reflections",
                                    "Reflections (Motion)",
                                    "Colors (Transparent)",
                                    "Outlines (Transparent)"};
    static const char* ten[12] = {"Colors (Stationary)",  "Outlines (Stationary)",  "Pens (Stationary)",
                                  "Colors (Motion)",      "Shadows (Motion)",       "Highlights (Motion)",
                                  "Reflections (Motion)", "Outlines (Motion)",      "Pens (Motion)",
                                  "Colors (Transparent)", "Outlines (Transparent)", "Pens (Transparent)"};
    return (version <= 9 ? upTo9 : ten)[depth - 1];
}

// From the movie's tags: one layer per depth 1..12 placed, in depth order; for each placement of a
// shape, the span to the frame of the removal at its depth after the shape's id was met (the last frame
// when none), an empty key frame over a gap since the depth's last span, splits where the layer already
// has frames; one shape per style group in the span's first frame with the placement's matrix less the
// centre offset.
inline Expected ExpectedConversion(KTRenderer& movie, int version, bool centre) {
    Expected x;
    const KTRenderSpriteDef* root = movie.GetRootTimeline();
    const int frames = root->GetFrameCount();
    auto places = [&](int f) {
        std::vector<const KTRenderControlTag*> tags;
        for (int t = 0; t < root->GetFrame(f)->GetTagCount(); ++t)
            tags.push_back(root->GetFrame(f)->GetTag(t));
        return tags;
    };
    std::map<int, int> layerOf;
    for (int f = 0; f < frames; ++f)
        for (const KTRenderControlTag* tag : places(f))
            if (tag->GetCode() == KTRenderControlTag::kPlaceObject) {
                const int d = static_cast<const KTRenderPlaceObject*>(tag)->m_depth;
                if (d >= 1 && d <= 12)
                    layerOf[d] = 0;
            }
    for (auto& [depth, index] : layerOf) {
        index = int(x.layers.size());
        x.layers.push_back(LayerName(version, depth));
    }
    struct LayerState {
        int spanEnd = 0, frames = 0;
        std::set<int> starts;
    };
    std::map<int, LayerState> state;
    const KTIntRect& r = movie.GetMovieRect();
    const int ox = centre ? (r.xmax - r.xmin) / 2 : 0, oy = centre ? (r.ymax - r.ymin) / 2 : 0;
    for (int f = 0; f < frames; ++f)
        for (const KTRenderControlTag* tag : places(f)) {
            if (tag->GetCode() != KTRenderControlTag::kPlaceObject)
                continue;
            const auto* place = static_cast<const KTRenderPlaceObject*>(tag);
            const auto* shape =
                dynamic_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(place->m_characterId));
            if (!shape || !layerOf.count(place->m_depth))
                continue;
            int end = -1;
            bool found = false;
            for (int g = f; g < frames && end < 0; ++g)
                for (const KTRenderControlTag* t : places(g)) {
                    if (t->GetCode() == KTRenderControlTag::kPlaceObject &&
                        static_cast<const KTRenderPlaceObject*>(t)->m_characterId == place->m_characterId)
                        found = true;
                    else if (found && t->GetCode() == KTRenderControlTag::kRemoveObject &&
                             static_cast<const KTRenderRemoveObject*>(t)->m_depth == place->m_depth) {
                        end = g;
                        break;
                    }
                }
            if (end < 0)
                end = frames;
            const int layer = layerOf[place->m_depth];
            LayerState& s = state[layer];
            const bool gap = s.spanEnd < f;
            int first = f;
            if (f < s.frames) {
                if (gap) {
                    x.keyFrames.push_back({layer, f, 0});
                    s.starts.insert(f);
                }
                x.keyFrames.push_back({layer, end, 0});
                if (end < s.frames)
                    s.starts.insert(end);
                first = *std::prev(s.starts.upper_bound(f));
            } else {
                if (gap) {
                    x.keyFrames.push_back({layer, s.spanEnd, f - s.spanEnd});
                    s.starts.insert(s.spanEnd);
                    s.frames = std::max(s.frames, f);
                }
                const int count = end == f ? 1 : end - f;
                x.keyFrames.push_back({layer, f, count});
                s.starts.insert(f);
                if (f + count < s.frames)
                    s.starts.insert(f + count);
                s.frames = std::max(s.frames, f + count);
            }
            s.spanEnd = end;
            MFIMatrix m{place->m_matrix.m_a, place->m_matrix.m_b,       place->m_matrix.m_c,
                        place->m_matrix.m_d, place->m_matrix.m_tx - ox, place->m_matrix.m_ty - oy};
            for (int g = 0; g <= shape->m_styleGroup; ++g)
                x.shapes.push_back({layer, first, place->m_characterId, g, m});
        }
    return x;
}

} // namespace plugintest
