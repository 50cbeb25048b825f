/*
 * Turns a movie's frames into a XAML document, one drawing group per frame, in one of two dialects
 * chosen by m_target: 0 gives Canvas and Path elements plus an HTML page that hosts them, 1 gives
 * DrawingGroup elements with numbered brushes and pens in a resource section. BeginExport writes
 * the head, then each frame needs BeginFrame followed by EndFrame, which walks the display list
 * and draws, and EndExport closes the elements and saves. The shape tracer calls back into
 * FillPath and StrokePath, whose result depends on the shared state set just before: the colour
 * transform in m_styles, the mask matrix in m_clip and the indent in m_drawIndent. The markup
 * gathers in m_text and the pictures in m_pictures, and both go to disk in EndExport.
 */
#include "export/KTRenderXAMLFilter.h"

#include "export/KTGradientAxis.h"
#include "export/KTTextEscape.h"
#include "geometry/KTPathVertex.h"
#include "movie/KTFillStyle.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <typeinfo>
#include <cmath>
#include <cstring>

namespace {

const char kPresentation[] = "http://schemas.microsoft.com/winfx/2006/xaml/presentation";
const char kLanguage[] = "http://schemas.microsoft.com/winfx/2006/xaml";
const char kDesigner[] = "http://schemas.microsoft.com/expression/blend/2008";
const char kCompatibility[] = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// The attribute lets the compiler check the arguments against the format text, as it does for
// printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Longer results are cut at 1023 characters without notice, so text of open length, such as
    // path data, is joined on with + by the callers and not passed through here.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// XAML puts alpha first: red 255 with alpha 128 gives #80FF0000.
std::string Argb(const KTColorRGBA& c) {
    return Format("#%02X%02X%02X%02X", c.alpha, c.red, c.green, c.blue);
}

} // namespace

// Writes hours:minutes:seconds with the fraction kept in the seconds. 3661.5 gives whole = 3661,
// so 1 hour, 61 / 60 = 1 minute and fmod 1.5, which reads "1:1:1.5".
std::string KTRenderXAMLFilter::TimeValue(double seconds) {
    const int whole = int(seconds);
    return Format("%d:%d:%g", whole / 3600, whole % 3600 / 60, std::fmod(seconds, 60.0));
}

// A negative indent counts as 0; cast straight to size_t it would ask for a huge run of tabs.
void KTRenderXAMLFilter::Line(int indent, const std::string& text) {
    m_text.append(size_t(std::max(indent, 0)), '\t');
    m_text += text;
    m_text += '\n';
}

// Pushes the points of one closed loop outwards in place. The arrays hold count points of which
// the last is taken to repeat the first, so n = count - 1 points are distinct. With fewer than two
// distinct points the loop is left as it is.
void KTRenderXAMLFilter::WidenLoop(float* x, float* y, int count) {
    const int n = count - 1;
    if (n < 2)
        return;
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // Twice the signed area of the loop. The square (0,0) (1,0) (1,1) (0,1) gives 2, so its order
    // is reversed; the edge from (0,1) to (1,1) then has the left normal (0,1), which points away
    // from the square.
    double s = 0;
    for (int i = 0; i < n; ++i) {
        // Adding n before the modulo keeps the index in range for i = 0, whose predecessor is the
        // last distinct point.
        const int p = (i + n - 1) % n;
        s += double(x[p]) * y[i] - double(y[p]) * x[i];
    }
    // Left normals point outwards on a loop whose sum is not positive.
    if (s > 0)
        std::reverse(order.begin(), order.end());
    // Unit left normal of an edge. Two equal points have no direction, so the edge takes the
    // fallback and nothing is divided by zero.
    auto normal = [&](int from, int to, const CVector& fallback) {
        CVector d(double(x[to]) - x[from], double(y[to]) - y[from], 0);
        const double length = std::hypot(d.x, d.y);
        return length > 0 ? CVector(-d.y / length, d.x / length, 0) : fallback;
    };
    std::vector<KTPathVertex> vertices(static_cast<size_t>(n));
    // The first vertex is entered by the closing edge, from the last point in the order back to
    // the first. No earlier normal is known here, so a zero-length closing edge starts with the
    // zero vector.
    CVector incoming = normal(order[size_t(n - 1)], order[0], CVector(0, 0, 0));
    for (int k = 0; k < n; ++k) {
        const int i = order[size_t(k)], next = order[size_t((k + 1) % n)];
        // A zero-length edge inherits the normal of the edge before it, so repeated points do not
        // disturb the corner.
        const CVector outgoing = normal(i, next, incoming);
        KTPathVertex& v = vertices[size_t(k)];
        v.SetPosition(CVector(x[i], y[i], 0));
        v.SetNormal(incoming, KTPathVertex::kIncoming);
        v.SetNormal(outgoing, KTPathVertex::kOutgoing);
        v.ComputeCorner();
        incoming = outgoing;
    }
    // The points move in a second pass because the first one still reads x and y of the
    // neighbours; moving them there would bend the normals of the following edges.
    for (int k = 0; k < n; ++k) {
        const int i = order[size_t(k)];
        const CVector offset = vertices[size_t(k)].GetOffset(0.5, 2);
        x[i] = float(x[i] + offset.x), y[i] = float(y[i] + offset.y);
    }
    // The closing point is not in the order, so it is copied from the moved first point to keep
    // the loop closed.
    x[n] = x[0], y[n] = y[0];
}

// Resets the state of an earlier export, opens the output and writes everything up to the first
// frame. Fails with the reason when there is no movie, the path is null or empty, or a file cannot
// be created.
bool KTRenderXAMLFilter::BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) {
    m_frameCounter = 0;
    m_movie = movie;
    if (!movie)
        return Fail(kExportNoMovie);
    if (!path || !*path)
        return Fail(kExportCannotCreate, "", std::strerror(ENOENT));
    m_outputPath = path;
    const std::string p = path;
    // "out/clip.xaml" gives the folder "out/", the base name "clip" and the file name "clip.xaml";
    // "out/clip" has no extension and gets ".xaml". The pictures and the page are named after the
    // base name.
    const size_t slash = p.find_last_of('/');
    m_folder = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string file = p.substr(slash == std::string::npos ? 0 : slash + 1);
    const size_t dot = file.find_last_of('.');
    m_baseName = dot == std::string::npos ? file : file.substr(0, dot);
    m_fileName = dot == std::string::npos ? file + ".xaml" : file;
    const std::string target = m_folder + m_fileName;
    // The HTML page belongs to target 0 alone. EndExport relies on this: it writes the page only
    // if this file is open.
    if (m_target == 0) {
        KTFileException error;
        const std::string page = m_folder + m_baseName + ".html";
        if (!m_pageFile.Open(page.c_str(), KTFile::modeWrite | KTFile::typeBinary, &error))
            return Fail(kExportCannotCreate, page.c_str(),
                        std::strerror(error.m_osError > 0 ? error.m_osError : ENOENT));
    }
    // The page may already be open by now, so it is given up together with the document.
    if (!OpenOutputFile(target.c_str())) {
        m_pageFile.Abort();
        return false;
    }
    // Must be set before the head is written, since BeginMovie, called at the end of this method,
    // writes nothing while it is false.
    m_open = true;

    const KTIntRect& r = movie->GetMovieRect();
    // The movie's rectangle is in twentieths of a pixel. Each edge is cut to whole pixels before
    // the subtraction: xmin 10 and xmax 11010 give a left of 0 and a width of 550.
    m_left = r.xmin / 20, m_top = r.ymin / 20;
    m_width = r.xmax / 20 - m_left, m_height = r.ymax / 20 - m_top;
    movie->GetDictionary().ClearWrittenFlags();
    m_frameCount = frameCount;
    m_frameRate = double(movie->GetFrameRate());
    m_displayList.Clear();
    // A style's index in these lists is its resource number, so both must start empty for
    // WriteResources to number from 0. They hold pointers, not copies, so the styles must stay
    // alive during the export.
    m_brushes.clear(), m_pens.clear();
    m_styles.Clear();
    m_pictures.clear();
    m_pictureIndex.clear();
    m_pictureFiles.Discard();
    m_clip = nullptr;
    m_text.clear();
    m_text.reserve(8192);
    // The UTF-8 byte order mark, which has to be the very first bytes of the document.
    m_text += "\xEF\xBB\xBF";
    const std::string root = EscapeXml(m_rootName.GetString());
    const std::string rootName = "Kalvo3D" + root;
    // A frame rate of 0 gives a duration of 0 and avoids the division.
    const double duration = m_frameRate > 0 ? 1 / m_frameRate : 0;
    if (m_target == 0) {
        m_drawIndent = 2;
        Line(0, Format("<%s Width=\"%d\" Height=\"%d\" xmlns=\"%s\" xmlns:x=\"%s\" x:Name=\"%s\">",
                       root.c_str(), m_width, m_height, kPresentation, kLanguage, rootName.c_str()));
        if (Several()) {
            Line(1, "<" + root + ".Triggers>");
            Line(2, "<EventTrigger RoutedEvent=\"" + root + ".Loaded\">");
            Line(3, "<BeginStoryboard>");
            Line(4, std::string("<Storyboard FillBehavior=\"HoldEnd\" BeginTime=\"0:0:0\"") +
                        (m_loop ? " RepeatBehavior=\"Forever\"" : "") + ">");
            // Every frame's canvas has an animation that holds its opacity at 1 for its own time
            // slot and then stops. BeginFrame writes the canvases with opacity 0, so a frame shows
            // only during its slot: at 10 frames a second frame 3 starts at 0.3 s. The target
            // name, root plus n, must match the name BeginFrame forms from m_frameCounter.
            double begin = 0;
            for (int32_t n = 0; n < m_frameCount; ++n) {
                Line(5, Format("<DoubleAnimation Storyboard.TargetName=\"%s%d\" "
                               "Storyboard.TargetProperty=\"Opacity\" "
                               "From=\"1\" To=\"1\" BeginTime=\"%s\" Duration=\"%s\" FillBehavior=\"Stop\"/>",
                               root.c_str(), int(n), TimeValue(begin).c_str(), TimeValue(duration).c_str()));
                begin += duration;
            }
            Line(4, "</Storyboard>");
            Line(3, "</BeginStoryboard>");
            Line(2, "</EventTrigger>");
            Line(1, "</" + root + ".Triggers>");
        }
        return true;
    }
    // One level below the DrawingGroup that BeginFrame opens, which stands at 9 inside a key frame
    // and at 7 in a single image.
    m_drawIndent = Several() ? 10 : 8;
    Line(0,
         Format(
             "<%s x:Name=\"%s\" ClipToBounds=\"true\" Width=\"%d\" Height=\"%d\" xmlns=\"%s\" xmlns:x=\"%s\" "
             "xmlns:d=\"%s\" xmlns:c=\"%s\" c:Ignorable=\"d\">",
             root.c_str(), rootName.c_str(), m_width, m_height, kPresentation, kLanguage, kDesigner,
             kCompatibility));
    // Red, green and blue are the upper three bytes and the lowest is not used: 0x336699FF gives
    // #336699.
    const uint32_t bg = movie->GetBackgroundColor();
    Line(1, "<" + root + ".Background>");
    Line(2, Format("<SolidColorBrush Color=\"#%02X%02X%02X\" Opacity=\"1\"/>", bg >> 24, (bg >> 16) & 0xFF,
                   (bg >> 8) & 0xFF));
    Line(1, "</" + root + ".Background>");
    // Must come before any frame is drawn, because FillPath and StrokePath refer to the numbers
    // given out here.
    WriteResources();
    Line(1, Format("<ContentControl x:Name=\"Kalvo3DContentControl\" ClipToBounds=\"true\" Width=\"%d\" "
                   "Height=\"%d\">",
                   m_width, m_height));
    // With several frames the drawings become key frames of a storyboard, and the image they
    // animate is written by EndExport. A single frame goes straight into the image opened here,
    // which EndExport closes.
    if (Several()) {
        BeginMovie();
    } else {
        Line(2, "<ContentControl.Content>");
        Line(3, "<Image>");
        Line(4, "<Image.Source>");
        Line(5, "<DrawingImage x:Name=\"Kalvo3DDrawingImage\">");
        Line(6, "<DrawingImage.Drawing>");
    }
    return true;
}

// Opens the storyboard that takes the frames as key frames. Does nothing and succeeds for a single
// frame, for the other target or before the export is open.
bool KTRenderXAMLFilter::BeginMovie() {
    if (!m_open || m_target != 1 || !Several())
        return true;
    Line(2, "<ContentControl.Triggers>");
    Line(3, "<EventTrigger RoutedEvent=\"ContentControl.Loaded\">");
    Line(4, "<BeginStoryboard>");
    Line(5,
         "<Storyboard FillBehavior=\"HoldEnd\" BeginTime=\"0:0:0\" d:StoryboardName=\"Kalvo3DStoryboard\">");
    // The running time is the frame count over the rate: 24 frames at 12 a second give "0:0:2".
    Line(6, Format("<ObjectAnimationUsingKeyFrames%s BeginTime=\"0:0:0\" Duration=\"%s\" "
                   "Storyboard.TargetName=\"Kalvo3DDrawingImage\" Storyboard.TargetProperty=\"Drawing\">",
                   m_loop ? " RepeatBehavior=\"Forever\"" : "",
                   TimeValue(m_frameRate > 0 ? m_frameCount / m_frameRate : 0).c_str()));
    return true;
}

// Closes, innermost first, what BeginMovie opened, under the same conditions. EndExport calls it
// while m_open is still true; later it would write nothing.
bool KTRenderXAMLFilter::EndMovie() {
    if (!m_open || m_target != 1 || !Several())
        return true;
    Line(6, "</ObjectAnimationUsingKeyFrames>");
    Line(5, "</Storyboard>");
    Line(4, "</BeginStoryboard>");
    Line(3, "</EventTrigger>");
    Line(2, "</ContentControl.Triggers>");
    return true;
}

// Writes a keyed brush or pen for each different style of the movie's shape definitions and leaves
// m_brushes and m_pens filled, so that the frames can find a style's number again.
void KTRenderXAMLFilter::WriteResources() {
    // Static because m_brushes keeps its address after this method returns. It takes number 0,
    // which EndFrame uses for the frame's bounds.
    static const KTFillStyleColor transparent(0x00000000);
    m_brushes.push_back(&transparent);
    const size_t start = m_text.size();
    Line(1, "<Canvas.Resources>");
    Line(2, "<SolidColorBrush x:Key=\"Brush0\" Color=\"#000000\" Opacity=\"0\"/>");
    KTRenderDictionary& dictionary = m_movie->GetDictionary();
    bool any = false;
    std::vector<std::pair<int32_t, KTRenderDefinition*>> definitions;
    for (KTPosition at = dictionary.GetStartPosition(); at;) {
        int32_t id = 0;
        KTRenderDefinition* def = dictionary.GetNextDefinition(at, id);
        if (KTExportDisplayList::IsShape(def))
            definitions.emplace_back(id, def);
    }
    // Sorting by id makes the numbering independent of the order in which the dictionary is
    // walked.
    std::sort(definitions.begin(), definitions.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [id, def] : definitions) {
        any = true;
        auto* shape = static_cast<KTRenderShapeDef*>(def);
        for (int i = 0; i < shape->m_fillStyles.GetSize(); ++i) {
            const KTFillStyle* style = shape->m_fillStyles.GetStyle(i);
            if (!style)
                continue;
            // BrushNumber answers the old size of the list only if it has just appended the style.
            // With 3 brushes known, 3 means a new one to write, while 1 means an equal style
            // already has its resource.
            const size_t known = m_brushes.size();
            const int number = BrushNumber(*style);
            if (size_t(number) != known)
                continue;
            // A clipped bitmap fill's picture covers the whole shape.
            KTTexelRect cover;
            bool covered = false;
            if (style->IsBitmap() && shape->m_points.GetCount() > 0) {
                std::vector<float> x, y;
                for (int k = 0; k < shape->m_points.GetCount(); ++k)
                    x.push_back(float(shape->m_points.GetData()[k].x)),
                        y.push_back(float(shape->m_points.GetData()[k].y));
                // The definition's points go in with factor 1.0, whereas FillPath passes 20.0
                // because a traced outline is in pixels.
                covered = KTExportStyles::CoveringRect(static_cast<const KTFillStyleBitmap&>(*style),
                                                       x.data(), y.data(), int(x.size()), 1.0, cover);
            }
            m_text += Brush(*style, Format(" x:Key=\"Brush%d\"", number), 2, covered ? &cover : nullptr);
        }
        for (int i = 0; i < shape->m_lineStyles.GetSize(); ++i) {
            const KTLineStyle* style = shape->m_lineStyles.GetStyle(i);
            if (!style)
                continue;
            // The same test as for the brushes: a number equal to the old size marks a pen not yet
            // written. Widths are in twentieths of a pixel, so 20 becomes a thickness of 1 at
            // scale 1.
            const size_t known = m_pens.size();
            const int number = PenNumber(*style);
            if (size_t(number) == known)
                Line(2,
                     Format("<Pen x:Key=\"Pen%d\" Thickness=\"%g\" Brush=\"%s\" StartLineCap=\"Round\" "
                            "EndLineCap=\"Round\" LineJoin=\"Round\" />",
                            number, style->m_width * 0.05 * m_outputScale, Argb(style->GetColor()).c_str()));
        }
    }
    Line(1, "</Canvas.Resources>");
    if (!any)
        m_text.resize(start);
}

// Finds a style by address or by equal content, and appends it when it is new, so a lookup can
// change the list. The types are compared first, so IsEqual is asked only between two styles of
// the same class.
int KTRenderXAMLFilter::BrushNumber(const KTFillStyle& style) {
    for (size_t i = 0; i < m_brushes.size(); ++i)
        if (m_brushes[i] == &style ||
            (typeid(*m_brushes[i]) == typeid(style) && m_brushes[i]->IsEqual(style)))
            return int(i);
    m_brushes.push_back(&style);
    return int(m_brushes.size() - 1);
}

// Works as BrushNumber does, with == as the test of content.
int KTRenderXAMLFilter::PenNumber(const KTLineStyle& style) {
    for (size_t i = 0; i < m_pens.size(); ++i)
        if (m_pens[i] == &style || *m_pens[i] == style)
            return int(i);
    m_pens.push_back(&style);
    return int(m_pens.size() - 1);
}

// Answers the file name of the PNG for this part of the bitmap, making the picture on first use.
// The bytes stay in memory until EndExport. An empty name means that no picture could be made.
std::string KTRenderXAMLFilter::PictureFile(const KTFillStyleBitmap& fill, const KTTexelRect& rect) {
    const KTColorTransform* cx = m_styles.GetColorTransform();
    // The colour transform in force is part of the key, since it is set around the drawing of a
    // shape: one bitmap drawn with two transforms needs two files, while a repeat in a later frame
    // reuses the first.
    const std::string key =
        Format("%p %d %d %d %d ", static_cast<const void*>(fill.m_bitmap), rect.x0, rect.y0, rect.x1,
               rect.y1) +
        (cx ? Format("%d %d %d %d %d %d %d %d", cx->m_alphaMultiply, cx->m_alphaAdd, cx->m_redMultiply,
                     cx->m_redAdd, cx->m_greenMultiply, cx->m_greenAdd, cx->m_blueMultiply, cx->m_blueAdd)
            : std::string());
    auto it = m_pictureIndex.find(key);
    if (it != m_pictureIndex.end())
        return m_pictures[it->second].name;
    std::string bytes = m_styles.PicturePng(fill, rect);
    if (bytes.empty())
        return {};
    // Numbered from 1 in order of first use: base name "clip" gives "clip-bitmap1.png", then
    // "clip-bitmap2.png".
    m_pictures.push_back(
        {m_baseName + "-bitmap" + std::to_string(m_pictures.size() + 1) + ".png", std::move(bytes)});
    m_pictureIndex[key] = m_pictures.size() - 1;
    return m_pictures.back().name;
}

// Returns the markup of one brush instead of writing it. The key is either a whole x:Key attribute
// with its leading space, for a resource, or empty for a brush written in place. The cover matters
// to clipped bitmap fills alone.
std::string KTRenderXAMLFilter::Brush(const KTFillStyle& style, const std::string& key, int indent,
                                      const KTTexelRect* cover) {
    // The brush is built in a text of its own; the document is handed back without a copy.
    std::string saved;
    // Line always writes to m_text, so the document is set aside until the last swap. A return in
    // between would lose it.
    saved.swap(m_text);
    const double s = m_outputScale;
    if (style.IsGradient()) {
        const auto& g = static_cast<const KTFillStyleGradient&>(style);
        double x1, y1, x2, y2;
        GradientAxis(g, x1, y1, x2, y2);
        // From twentieths of a pixel to scaled pixels: 400 becomes 20 at scale 1.
        x1 *= s / 20, y1 *= s / 20, x2 *= s / 20, y2 *= s / 20;
        const bool linear = g.m_type == KTFillStyleGradient::kLinear;
        const bool radial = g.m_type == KTFillStyleGradient::kRadial;
        if (linear || radial) {
            const char* kind = linear ? "LinearGradientBrush" : "RadialGradientBrush";
            // Pad and sRGB interpolation are the brushes' defaults and are left unsaid; the reserved spread
            // value draws as pad.
            const char* spread = g.m_spread == KTFillStyleGradient::kReflect  ? " SpreadMethod=\"Reflect\""
                                 : g.m_spread == KTFillStyleGradient::kRepeat ? " SpreadMethod=\"Repeat\""
                                                                              : "";
            const char* interpolation = g.m_interpolation == KTFillStyleGradient::kInterpolateLinearRGB
                                            ? " ColorInterpolationMode=\"ScRgbLinearInterpolation\""
                                            : "";
            if (linear) {
                Line(indent, Format("<LinearGradientBrush%s MappingMode=\"Absolute\" StartPoint=\"%g,%g\" "
                                    "EndPoint=\"%g,%g\"%s%s>",
                                    key.c_str(), x1, y1, x2, y2, spread, interpolation));
            } else {
                // The axis runs from the centre to the rim, so its length is the radius: (0,0) to
                // (30,40) gives 50.
                const double radius = std::hypot(x2 - x1, y2 - y1);
                Line(indent,
                     Format("<RadialGradientBrush%s MappingMode=\"Absolute\" GradientOrigin=\"%g,%g\" "
                            "Center=\"%g,%g\" RadiusX=\"%g\" RadiusY=\"%g\"%s%s>",
                            key.c_str(), x1, y1, x1, y1, radius, radius, spread, interpolation));
            }
            Line(indent + 1, Format("<%s.GradientStops>", kind));
            for (const KTGradientStop& stop : m_styles.Stops(g))
                Line(indent + 2, Format("<GradientStop Offset=\"%g\" Color=\"%s\"/>", stop.offset,
                                        Argb(stop.color).c_str()));
            Line(indent + 1, Format("</%s.GradientStops>", kind));
            Line(indent, Format("</%s>", kind));
        }
    } else if (style.IsBitmap()) {
        // The picture in the fill's texel space: the bitmap, tiled; for a clipped fill the texels under the
        // shape, the edge texels repeated outside the bitmap.
        const auto& b = static_cast<const KTFillStyleBitmap&>(style);
        // Without a cover, or for a tiled fill, the picture is the bitmap's own rectangle.
        const bool clipped = KTExportStyles::IsClipped(b);
        const KTTexelRect rect =
            clipped && cover ? KTExportStyles::Limited(b, *cover) : KTExportStyles::BitmapRect(b);
        const std::string file = PictureFile(b, rect);
        if (file.empty()) {
            // A bitmap without a picture still gets a brush under its key, fully transparent, so
            // references to that key resolve.
            Line(indent, Format("<SolidColorBrush%s Color=\"#000000\" Opacity=\"0\"/>", key.c_str()));
        } else {
            // The matrix takes texels to twentieths of a pixel, with its linear part in 16.16
            // fixed point. An m_a of 1310720 is 20.0, which times k = 1 / 20 makes one texel one
            // pixel at scale 1. The translation is a plain number and needs k alone.
            const KTFixedMatrix& m = b.m_matrix;
            const double k = s / 20;
            Line(indent,
                 Format("<ImageBrush%s ImageSource=\"%s\" Stretch=\"Fill\" TileMode=\"%s\" "
                        "ViewportUnits=\"Absolute\" Viewport=\"%d,%d,%d,%d\" "
                        "Transform=\"%g,%g,%g,%g,%g,%g\"%s/>",
                        key.c_str(), EscapeXml(EscapeUrl(file)).c_str(), clipped ? "None" : "Tile", rect.x0,
                        rect.y0, rect.Width(), rect.Height(), m.m_a / 65536.0 * k, m.m_b / 65536.0 * k,
                        m.m_c / 65536.0 * k, m.m_d / 65536.0 * k, m.m_tx * k, m.m_ty * k,
                        KTExportStyles::IsSmooth(b)
                            ? ""
                            : " RenderOptions.BitmapScalingMode=\"NearestNeighbor\""));
        }
    } else {
        // Alpha goes into Opacity, not the colour: 128 is written as 0.501961.
        const KTColorRGBA c = style.GetColor();
        Line(indent, Format("<SolidColorBrush%s Color=\"#%02X%02X%02X\" Opacity=\"%g\"/>", key.c_str(), c.red,
                            c.green, c.blue, c.alpha / 255.0));
    }
    std::string out;
    out.swap(m_text);
    m_text.swap(saved);
    return out;
}

// Opens the frame's container; the shapes follow in EndFrame.
bool KTRenderXAMLFilter::BeginFrame() {
    if (!m_open)
        return true;
    if (m_target == 0) {
        const std::string root = EscapeXml(m_rootName.GetString());
        // The name uses the count of frames written so far, not the movie's frame index, to match
        // the animations in the head. A lone frame has no storyboard to reveal it, so it starts
        // opaque.
        Line(1, Format("<%s x:Name=\"%s%d\" Width=\"%d\" Height=\"%d\" Opacity=\"%g\">", root.c_str(),
                       root.c_str(), int(m_frameCounter), m_width, m_height, Several() ? 0.0 : 1.0));
    } else if (Several()) {
        // The time at which this drawing replaces the previous one: frame 6 at 12 a second starts
        // at "0:0:0.5".
        Line(7, "<DiscreteObjectKeyFrame KeyTime=\"" +
                    TimeValue(m_frameRate > 0 ? m_frameCounter / m_frameRate : 0) + "\">");
        Line(8, "<DiscreteObjectKeyFrame.Value>");
        Line(9, "<DrawingGroup>");
    } else {
        Line(7, "<DrawingGroup>");
    }
    return true;
}

// Turns an outline into path data in scaled pixels. Widening works on copies of the coordinates,
// so the outline stays as traced. It suits fills only, because WidenLoop overwrites each subpath's
// last point with its first and would close an open line.
std::string KTRenderXAMLFilter::Points(const KTOutline& o, bool widen) const {
    std::vector<float> x(o.x), y(o.y);
    const int n = o.GetCount();
    if (widen) {
        // Each subpath runs from its move to just before the next one and is widened alone, so
        // points of separate loops never count as neighbours.
        for (int start = 0; start < n;) {
            int end = start + 1;
            while (end < n && o.kinds[size_t(end)] != KTOutline::kMoveTo)
                ++end;
            WidenLoop(x.data() + start, y.data() + start, end - start);
            start = end;
        }
    }
    const double s = m_outputScale;
    std::string out;
    out.reserve(size_t(n) * 24);
    for (int i = 0; i < n; ++i) {
        const size_t k = size_t(i);
        if (o.kinds[k] == KTOutline::kMoveTo) {
            out += Format(" M %g,%g", x[k] * s, y[k] * s);
        } else if (o.kinds[k] == KTOutline::kLineTo) {
            out += Format(" L %g,%g", x[k] * s, y[k] * s);
        } else if (i + 1 < n) {
            // A curve takes two entries, the control point and the end point, so the index
            // advances once more. A control point with no entry after it is dropped.
            out += Format(" Q %g,%g %g,%g", x[k] * s, y[k] * s, x[k + 1] * s, y[k + 1] * s);
            ++i;
        }
    }
    return out;
}

// Collects the fills of a mask as one path. While m_clip is set, FillPath appends to m_clipText
// instead of drawing and StrokePath does nothing. F0 selects the even-odd rule, whereas drawn
// shapes use F1, nonzero.
std::string KTRenderXAMLFilter::ClipGeometry(KTRenderShapeDef* shape, const KTFixedMatrix& matrix) {
    m_clipText = "F0";
    if (shape && shape->m_fillStyles.GetSize() > 0) {
        m_clip = &matrix;
        TraceFills(*shape, *this);
        // Must be reset before the next shape is drawn, or its fills would go into the mask text;
        // the pointer also refers to the caller's matrix.
        m_clip = nullptr;
    }
    // An empty mask shows nothing.
    if (m_clipText == "F0")
        m_clipText += " M 0,0 L 0,0";
    return m_clipText;
}

// Called by TraceFills for each filled outline. It either adds to the mask being collected or
// writes a drawing element in the dialect of m_target.
void KTRenderXAMLFilter::FillPath(const KTOutline& outline, const KTFillStyle& shapeStyle) {
    if (m_clip) {
        const KTFixedMatrix& m = *m_clip;
        const double s = m_outputScale;
        // The clip stands on a group outside any shape's transform, so the mask's matrix is
        // applied to the points here. With an identity matrix, m_tx 200, a left edge of 0 and
        // scale 1, x = 5 becomes 100, then 300, then 15. The products are formed in double, so
        // large coordinates do not overflow an integer.
        auto place = [&](size_t k) {
            const double x = outline.x[k] * 20.0, y = outline.y[k] * 20.0;
            return Format("%g,%g", (((m.m_a * x + m.m_c * y) / 65536.0 + m.m_tx) / 20.0 - m_left) * s,
                          (((m.m_b * x + m.m_d * y) / 65536.0 + m.m_ty) / 20.0 - m_top) * s);
        };
        const int n = outline.GetCount();
        for (int i = 0; i < n; ++i) {
            const size_t k = size_t(i);
            if (outline.kinds[k] == KTOutline::kMoveTo) {
                m_clipText += " M " + place(k);
            } else if (outline.kinds[k] == KTOutline::kLineTo) {
                m_clipText += " L " + place(k);
            } else if (i + 1 < n) {
                m_clipText += " Q " + place(k) + " " + place(k + 1);
                ++i;
            }
        }
        return;
    }
    const KTFillStyle& style = m_styles.Fill(shapeStyle);
    const int indent = m_drawIndent + 1;
    KTTexelRect cover;
    const bool covered =
        style.IsBitmap() &&
        KTExportStyles::CoveringRect(static_cast<const KTFillStyleBitmap&>(style), outline.x.data(),
                                     outline.y.data(), outline.GetCount(), 20.0, cover);
    if (m_target == 1) {
        // The shared brush is looked up by the shape's own style, because that is what
        // WriteResources numbered; the style from m_styles is for brushes written in place.
        if (!Inline()) {
            Line(indent, Format("<GeometryDrawing Brush=\"{StaticResource Brush%d}\" Geometry=\"F1",
                                BrushNumber(shapeStyle)) +
                             Points(outline, true) + "\"/>");
            return;
        }
        Line(indent, "<GeometryDrawing Geometry=\"F1" + Points(outline, true) + "\">");
        Line(indent + 1, "<GeometryDrawing.Brush>");
        m_text += Brush(style, "", indent + 2, covered ? &cover : nullptr);
        Line(indent + 1, "</GeometryDrawing.Brush>");
        Line(indent, "</GeometryDrawing>");
        return;
    }
    Line(indent, "<Path Data=\"F1" + Points(outline, true) + "\">");
    Line(indent + 1, "<Path.Fill>");
    m_text += Brush(style, "", indent + 2, covered ? &cover : nullptr);
    Line(indent + 1, "</Path.Fill>");
    Line(indent, "</Path>");
}

// Called by TraceStrokes for each line. The outline is not widened, so open lines stay open and
// keep their position.
void KTRenderXAMLFilter::StrokePath(const KTOutline& outline, const KTLineStyle& shapeStyle) {
    if (m_clip)
        return; // a mask clips by its fills alone
    const KTLineStyle& style = m_styles.Line(shapeStyle);
    const int indent = m_drawIndent + 1;
    if (m_target == 1) {
        if (!Inline()) {
            Line(indent, Format("<GeometryDrawing Pen=\"{StaticResource Pen%d}\" Geometry=\"F1",
                                PenNumber(shapeStyle)) +
                             Points(outline, false) + "\"/>");
            return;
        }
        Line(indent, "<GeometryDrawing Geometry=\"F1" + Points(outline, false) + "\">");
        Line(indent + 1, "<GeometryDrawing.Pen>");
        Line(indent + 2,
             Format("<Pen Thickness=\"%g\" Brush=\"%s\" StartLineCap=\"Round\" EndLineCap=\"Round\" "
                    "LineJoin=\"Round\" />",
                    style.m_width * 0.05 * m_outputScale, Argb(style.GetColor()).c_str()));
        Line(indent + 1, "</GeometryDrawing.Pen>");
        Line(indent, "</GeometryDrawing>");
        return;
    }
    Line(indent, Format("<Path StrokeThickness=\"%g\" Stroke=\"%s\" StrokeStartLineCap=\"Round\" "
                        "StrokeEndLineCap=\"Round\" StrokeLineJoin=\"Round\" Data=\"F1",
                        style.m_width * 0.05 * m_outputScale, Argb(style.GetColor()).c_str()) +
                     Points(outline, false) + "\"/>");
}

// Draws one shape in a group that carries its matrix. Fills come before strokes so that the lines
// lie on top.
void KTRenderXAMLFilter::DrawShape(KTRenderShapeDef& shape, const KTFixedMatrix& m,
                                   const KTColorTransform& colorTransform) {
    const double s = m_outputScale;
    const std::string matrix =
        Format("%g,%g,%g,%g,%g,%g", m.m_a / 65536.0, m.m_b / 65536.0, m.m_c / 65536.0, m.m_d / 65536.0,
               (m.m_tx / 20.0 - m_left) * s, (m.m_ty / 20.0 - m_top) * s);
    if (m_target == 0)
        Line(m_drawIndent, "<Canvas RenderTransform=\"" + matrix + "\">");
    else
        Line(m_drawIndent, "<DrawingGroup Transform=\"" + matrix + "\">");
    // Must be in force before tracing, since the callbacks take colours and picture keys from it.
    m_styles.SetColorTransform(&colorTransform);
    if (shape.m_fillStyles.GetSize() > 0)
        TraceFills(shape, *this);
    if (shape.m_lineStyles.GetSize() > 0)
        TraceStrokes(shape, *this);
    // The transform belongs to the caller's item, so the pointer is not kept beyond this shape.
    m_styles.SetColorTransform(nullptr);
    Line(m_drawIndent, m_target == 0 ? "</Canvas>" : "</DrawingGroup>");
}

// Draws the whole frame from the display list and closes what BeginFrame opened.
bool KTRenderXAMLFilter::EndFrame() {
    if (!m_open)
        return true;
    // A DrawingImage takes its size from the bounds of its drawing. Without this rectangle each
    // frame would be sized by its own content and would shift or stretch during playback.
    if (m_target == 1) {
        // The frame's bounds, drawn transparent.
        Line(m_drawIndent,
             Format("<GeometryDrawing Brush=\"{StaticResource Brush0}\" Geometry=\"F1 M 0,0 L %g,0 "
                    "L %g,%g L 0,%g L 0,0\"/>",
                    m_width * m_outputScale, m_width * m_outputScale, m_height * m_outputScale,
                    m_height * m_outputScale));
    }
    const char* group = m_target == 0 ? "Canvas" : "DrawingGroup";
    // The walk gives three callbacks: a mask begins, a mask ends, a shape is drawn. Each mask
    // opens a clipped group around the shapes that follow until its end, so masks nest as groups.
    m_displayList.ForEachDrawnShape(
        m_movie, m_frameIndex,
        [&](int, const KTExportDisplayList::Item& mask, KTRenderShapeDef& clip) {
            const std::string geometry = ClipGeometry(&clip, mask.matrix);
            Line(m_drawIndent, std::string("<") + group + (m_target == 0 ? " Clip=\"" : " ClipGeometry=\"") +
                                   geometry + "\">");
            // Raised after the opening tag and lowered before the closing one, so both tags of a
            // mask stand at the same depth.
            ++m_drawIndent;
        },
        [&] {
            --m_drawIndent;
            Line(m_drawIndent, std::string("</") + group + ">");
        },
        [&](const KTExportDisplayList::Item& item, KTRenderShapeDef& shape) {
            DrawShape(shape, item.matrix, item.colorTransform);
        });
    if (m_target == 0) {
        Line(1, "</" + EscapeXml(m_rootName.GetString()) + ">");
    } else if (Several()) {
        Line(9, "</DrawingGroup>");
        Line(8, "</DiscreteObjectKeyFrame.Value>");
        Line(7, "</DiscreteObjectKeyFrame>");
    } else {
        Line(7, "</DrawingGroup>");
    }
    // Advanced last, because the container's name and key time in BeginFrame use the number of the
    // current frame.
    ++m_frameCounter;
    return true;
}

// Builds the page that shows the document in a Silverlight object. It reads the movie, so the
// movie must still exist when EndExport runs.
std::string KTRenderXAMLFilter::HtmlPage() const {
    const uint32_t bg = m_movie->GetBackgroundColor();
    const std::string colour = Format("#%02X%02X%02X", bg >> 24, (bg >> 16) & 0xFF, (bg >> 8) & 0xFF);
    std::string page;
    page.reserve(1024 + m_fileName.size() * 6);
    page += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
            "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\">\n<head>\n"
            "<title>Kalvo 3D Silverlight Content</title>\n</head>\n";
    page += "<body style=\"background: " + colour + "\">\n";
    page +=
        Format("<object type=\"application/x-silverlight\" id=\"Kalvo3DSilverlightPlugin\" width=\"%dpx\" "
               "height=\"%dpx\">\n",
               m_width, m_height);
    // Escaped as a URL first and then as XML: the file name is a link that sits inside an
    // attribute.
    page += "<param name=\"source\" value=\"" + EscapeXml(EscapeUrl(m_fileName)) + "\"/>\n";
    page += Format("<param name=\"maxFramerate\" value=\"%g\"/>\n", m_frameRate);
    page += "<param name=\"background\" value=\"" + colour + "\"/>\n";
    page += "</object>\n</body>\n</html>\n";
    return page;
}

// Closes the document and saves it with its pictures and page, then releases the export's state
// whatever the outcome. An export that never opened or was abandoned skips the saving and answers
// true.
bool KTRenderXAMLFilter::EndExport() {
    bool ok = true;
    if (m_open && !IsAbandoned()) {
        if (m_target == 1) {
            if (Several()) {
                EndMovie();
                Line(2, "<ContentControl.Content>");
                Line(3, "<Image>");
                Line(4, "<Image.Source>");
                // The empty image bears the name that BeginMovie's animation targets; the key
                // frames supply its drawing.
                Line(5, "<DrawingImage x:Name=\"Kalvo3DDrawingImage\"/>");
            } else {
                Line(6, "</DrawingImage.Drawing>");
                Line(5, "</DrawingImage>");
            }
            Line(4, "</Image.Source>");
            Line(3, "</Image>");
            Line(2, "</ContentControl.Content>");
            Line(1, "</ContentControl>");
        }
        Line(0, "</" + EscapeXml(m_rootName.GetString()) + ">");
        // The pictures are written beside their targets first and renamed into place last; the page
        // comes before the document: a document is never left without its page or pictures.
        for (const Picture& picture : m_pictures) {
            // The first failure ends the loop and, through ok, holds back the page, the document
            // and the renames below.
            if (!ok)
                break;
            const std::string target = m_folder + picture.name;
            SafeSaveFile file;
            KTFileException error;
            if (!file.Open(m_pictureFiles.Stage(target).c_str(), KTFile::modeWrite | KTFile::typeBinary,
                           &error))
                ok = Fail(kExportCannotCreate, target.c_str(),
                          std::strerror(error.m_osError > 0 ? error.m_osError : ENOENT));
            else
                ok = CommitFile(file, picture.bytes, target.c_str());
            file.Abort();
        }
        if (ok && m_pageFile.IsOpen())
            ok = CommitFile(m_pageFile, WithCrLf(HtmlPage()));
        if (ok && !CommitFile(m_outputFile, WithCrLf(m_text))) {
            ok = false;
            // The page is already saved at this point, so it is removed again and does not point
            // to a document that was not written.
            if (m_target == 0)
                std::remove((m_folder + m_baseName + ".html").c_str());
        }
        std::string failed;
        int error = 0;
        // If the renames fail, the document and page are already in place and are deleted, so
        // neither refers to absent pictures. The error number was kept by Commit, so the deletions
        // cannot change the reported reason.
        if (ok && !m_pictureFiles.Commit(failed, error)) {
            ok = Fail(kExportCannotWrite, failed.c_str(), std::strerror(error));
            std::remove((m_folder + m_fileName).c_str());
            if (m_target == 0)
                std::remove((m_folder + m_baseName + ".html").c_str());
        }
    }
    // Runs on success, failure and abandonment alike, so staged pictures and open files do not
    // outlive the export.
    m_pictureFiles.Discard();
    m_pictures.clear();
    m_pictureIndex.clear();
    m_styles.Clear();
    m_outputFile.Abort();
    m_pageFile.Abort();
    m_open = false;
    // Assigning a new string gives the memory back, which clear() need not do; the text of a long
    // movie can be large.
    m_text = std::string();
    m_displayList.Clear();
    return ok;
}
