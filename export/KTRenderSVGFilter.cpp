/*
 * Builds a whole SVG document in memory, with one group per exported frame, and writes it to disk
 * in EndExport, gzip-compressed when m_noCompression is 0. Shapes are traced back into FillPath
 * and StrokePath, which append to the string m_out points at: m_defs for reusable definitions, or
 * a clip path in progress. EndFrame moves the definitions, the frame's opening tags and its body
 * into m_document in that order, so a reference comes after what it names. Frames are played by
 * chained SVG animations or by a script, and the script form also gets an HTML page.
 */
#include "export/KTRenderSVGFilter.h"

#include "export/KTGradientAxis.h"
#include "export/KTTextEscape.h"
#include "movie/KTFillStyle.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <zlib.h>

namespace {

std::string Int(long long v) {
    return std::to_string(v);
}

// Gives six decimals and no exponent, where Real uses the shorter %g form: 0.5 is "0.500000" here
// and "0.5" there.
std::string Fixed(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return buffer;
}

std::string Real(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

std::string Rgb(const KTColorRGBA& c) {
    return "rgb(" + Int(c.red) + "," + Int(c.green) + "," + Int(c.blue) + ")";
}

const char kDtd[] = "http://www.w3.org/TR/2000/03/WD-SVG-20000303/DTD/svg-20000303-stylable.dtd";

// Ends inside the body of on_load. BeginExport adds the setInterval line, which depends on the
// frame rate, and kScriptSecond then opens with the brace that closes the function.
const char kScriptFirst[] =
    "\tvar current_frame = -1;\n"
    "\tvar direction = 1;\n"
    "\tvar svgdoc = null;\n"
    "\tfunction safecall_suppress_errors() {\n"
    "\t\treturn true;\n"
    "\t}\n"
    "\tfunction safecall(stmt) {\n"
    "\t\tvar old = window.onerror;\n"
    "\t\twindow.onerror = safecall_suppress_errors;\n"
    "\t\ttry {\n"
    "\t\t\teval(stmt);\n"
    "\t\t} catch (e) {\n"
    "\t\t}\n"
    "\t\twindow.onerror = old;\n"
    "\t}\n"
    "\tfunction on_load(evt) {\n"
    "\t\twindow.safecall = safecall;\n"
    "\t\tvar node = evt.getCurrentNode ? evt.getCurrentNode() : evt.currentTarget;\n"
    "\t\tsvgdoc = node.getOwnerDocument ? node.getOwnerDocument() : node.ownerDocument;\n";

// The counter starts at -1, so the first tick shows frame 0, and running past the last frame
// returns to 0. The new frame is shown before the previous one is hidden, which avoids a blank
// moment, and a movie of one frame is not hidden by its own tick.
const char kScriptSecond[] = "\t}\n"
                             "\tfunction show(frame, value) {\n"
                             "\t\tvar element = svgdoc.getElementById(\"FRAME_\" + frame);\n"
                             "\t\tif (element)\n"
                             "\t\t\t(element.getStyle ? element.getStyle() : "
                             "element.style).setProperty(\"visibility\", value, \"\");\n"
                             "\t}\n"
                             "\tfunction next_frame() {\n"
                             "\t\tvar previous = current_frame;\n"
                             "\t\tcurrent_frame += direction;\n"
                             "\t\tif (current_frame >= nframes || current_frame < 0) {\n"
                             "\t\t\tcurrent_frame = 0;\n"
                             "\t\t\tdirection = 1;\n"
                             "\t\t}\n"
                             "\t\tshow(current_frame, \"visible\");\n"
                             "\t\tif (previous >= 0 && previous != current_frame)\n"
                             "\t\t\tshow(previous, \"hidden\");\n"
                             "\t}\n";

} // namespace

std::string KTRenderSVGFilter::HtmlPagePath(const std::string& svgPath) {
    const size_t slash = svgPath.find_last_of('/');
    const size_t dot = svgPath.find_last_of('.');
    std::string base = svgPath;
    // The dot counts only when it lies after the last slash. "a/film.svgz" gives "a/film.html",
    // "a.b/film" gives "a.b/film.html", and another extension is kept, so "film.xml" gives
    // "film.xml.html".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string extension = svgPath.substr(dot + 1);
        if (extension == "svg" || extension == "svgz")
            base = svgPath.substr(0, dot);
    }
    return base + ".html";
}

std::string KTRenderSVGFilter::HtmlPage(const std::string& svgPath) const {
    const size_t slash = svgPath.find_last_of('/');
    // The page lies in the same directory as the SVG, so it refers to it by file name alone.
    const std::string name = slash == std::string::npos ? svgPath : svgPath.substr(slash + 1);
    std::string page;
    page.reserve(1024 + name.size() * 6);
    page += "<HTML>\n<HEAD>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">\n"
            "<TITLE>Example - Frame-Based Animation</TITLE>\n</HEAD>\n"
            "<BODY BGCOLOR=\"#ffffff\" LINK=\"#0033cc\" VLINK=\"#800080\" ALINK=\"#ff0000\">\n";
    page += "    <EMBED SRC=\"" + EscapeXml(EscapeUrl(name)) + "\"" + " name=\"SVGEmbed\"" + " height=\"" +
            Int(m_bottom - m_top) + "\"" + " width=\"" + Int(m_right - m_left) + "\"" +
            " type=\"image/svg+xml\"" + " PLUGINSPAGE=\"https://www.w3.org/Graphics/SVG/\">\n";
    page += "  </BODY>\n</HTML>\n";
    return page;
}

bool KTRenderSVGFilter::WriteHtmlPage(const char* svgPath) {
    if (!svgPath || !*svgPath)
        return Fail(kExportNoMovie);
    const std::string page = HtmlPagePath(svgPath);
    // During a script-animated export BeginExport has already opened the page file; it is opened
    // here only when the page is written on its own.
    if (!m_pageFile.IsOpen()) {
        KTFileException error;
        if (!m_pageFile.Open(page.c_str(), KTFile::modeWrite | KTFile::typeBinary, &error))
            return Fail(kExportCannotCreate, page.c_str(),
                        std::strerror(error.m_osError > 0 ? error.m_osError : ENOENT));
    }
    return CommitFile(m_pageFile, WithCrLf(HtmlPage(svgPath)));
}

bool KTRenderSVGFilter::BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) {
    m_movie = movie;
    if (!movie)
        return Fail(kExportNoMovie);
    // Flags left by an earlier export would make DefineCharacter treat shapes as already written,
    // and this document would lack their definitions.
    movie->GetDictionary().ClearWrittenFlags();
    m_frameCount = frameCount;
    m_frameGroup = 0;
    m_gradientCounter = 0;
    m_displayList.Clear();
    m_definedShapes.clear();
    m_variants.clear();
    m_styles.Clear();
    m_patternCounter = 0;
    m_out = &m_defs;
    m_clip = nullptr;
    m_document.clear();
    m_defs.clear();
    m_frame.clear();
    // Stays false until the output file is open. With an empty path or after a failed open, the
    // frame and shape methods therefore succeed without producing text, and EndExport commits
    // nothing.
    m_open = false;
    BeginMovie();
    if (!path || !*path) {
        m_outputPath.Empty();
        return true;
    }
    const KTIntRect& r = movie->GetMovieRect();
    // Converts twips to whole pixels, 20 to one, dropping any remainder: an xmax of 11000 gives
    // 550.
    m_left = r.xmin / 20, m_top = r.ymin / 20, m_right = r.xmax / 20, m_bottom = r.ymax / 20;
    m_frameRate = std::max<int32_t>(1, movie->GetFrameRate());
    m_outputPath = path;
    // The page is opened before the SVG, so a page that cannot be created fails the export early.
    // If the SVG then cannot be opened, the page is aborted too.
    if (ScriptAnimated()) {
        KTFileException error;
        const std::string page = HtmlPagePath(path);
        if (!m_pageFile.Open(page.c_str(), KTFile::modeWrite | KTFile::typeBinary, &error))
            return Fail(kExportCannotCreate, page.c_str(),
                        std::strerror(error.m_osError > 0 ? error.m_osError : ENOENT));
    }
    if (!OpenOutputFile(path)) {
        m_pageFile.Abort();
        return false;
    }
    m_open = true;

    const double scale = m_outputScale;
    // The scaled size is cut to whole units: 550 at scale 1.5 gives 825. The viewBox starts at 0
    // 0, which is why MatrixText subtracts the movie's left and top edges.
    const long long w = (long long)((m_right - m_left) * scale), h = (long long)((m_bottom - m_top) * scale);
    std::string& d = m_document;
    d.reserve(4096);
    d += "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20000303 Stylable//EN\"\n\"";
    d += kDtd;
    d += "\">\n";
    d += "<!-- Generator: " + EscapeXml(m_generatorText.GetString()) + "--> \n";
    d += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"";
    d += " width=\"" + Int(w) + "pt\" height=\"" + Int(h) + "pt\" viewBox=\"0 0 " + Int(w) + " " + Int(h) +
         "\"";
    if (!ScriptAnimated()) {
        d += ">\n";
        return true;
    }
    d += " onload=\"on_load(evt)\">\n";
    d += "<script><![CDATA[\n\n";
    d += "\tvar nframes = " + Int(m_frameCount) + ";\n";
    d += kScriptFirst;
    // The interval is in whole milliseconds, so 12 frames a second give 83. m_frameRate was raised
    // to at least 1 above, which keeps this division valid.
    d += "\t\tsetInterval ('safecall(\"next_frame()\")', " + Int(1000 / m_frameRate) + "\t);\n";
    d += kScriptSecond;
    d += "\n]]>\n</script>";
    return true;
}

bool KTRenderSVGFilter::BeginFrame() {
    if (!m_open)
        return true;
    // The opening tag waits in m_frame because the definitions this frame needs are known only in
    // EndFrame and must precede it. Groups are numbered by order of export, not by movie index, so
    // the ids run from 0 without gaps even for a list of chosen frames.
    m_frame = "\t<g id=\"FRAME_" + Int(m_frameGroup) +
              "\" style=\"visibility:" + (m_frameCount == 1 ? "visible" : "hidden") +
              "\" fill-rule=\"evenodd\">\n";
    // Each animation starts when the one before it ends, and the first also starts when the last
    // ends, which makes a loop. With three frames A_0 begins at "0.0s;A_2.end", A_1 at "A_0.end"
    // and A_2 at "A_1.end"; at 12 frames a second each lasts 0.083333s.
    if (m_frameCount >= 2 && m_scriptAnimation == 0) {
        m_frame += "\t\t<animate id=\"A_" + Int(m_frameGroup) +
                   "\" attributeName=\"visibility\" attributeType=\"CSS\" values=\"visible\" dur=\"" +
                   Fixed(1.0 / m_frameRate) + "s\" begin=\"";
        if (m_frameGroup > 0)
            m_frame += "A_" + Int(m_frameGroup - 1) + ".end";
        else
            m_frame += "0.0s;A_" + Int(m_frameCount - 1) + ".end";
        m_frame += "\"/>\n";
    }
    return true;
}

std::string KTRenderSVGFilter::MatrixText(const KTFixedMatrix& m) const {
    // The four matrix terms are 16.16 fixed point, so 65536 means 1.0, and they take no output
    // scale because WritePoints has already scaled the points. Only the offset is scaled: m_tx 400
    // with m_left 10 gives (400 - 200) / 20 = 10, or 20 at scale 2.
    const double s = m_outputScale;
    return "matrix(" + Fixed(m.m_a / 65536.0) + " " + Fixed(m.m_b / 65536.0) + " " + Fixed(m.m_c / 65536.0) +
           " " + Fixed(m.m_d / 65536.0) + " " + Fixed((m.m_tx - m_left * 20.0) / 20.0 * s) + " " +
           Fixed((m.m_ty - m_top * 20.0) / 20.0 * s) + ")";
}

std::string KTRenderSVGFilter::DefinitionFor(KTRenderShapeDef& shape, const KTColorTransform& cx) {
    m_styles.SetColorTransform(&cx);
    // With no transform left in force, the plain definition written by DefineShape serves.
    if (!m_styles.GetColorTransform())
        return "S_" + Int(shape.m_id);
    const std::array<int32_t, 8> terms = {cx.m_alphaMultiply, cx.m_alphaAdd, cx.m_redMultiply,  cx.m_redAdd,
                                          cx.m_greenMultiply, cx.m_greenAdd, cx.m_blueMultiply, cx.m_blueAdd};
    // Variants are keyed by shape and all eight colour terms, so placements with the same tint
    // share one definition. The lookup inserts an empty id for a new key, which marks it as still
    // to be written; that entry is already counted in the size, so the first variant of shape 7 is
    // "S_7_T1".
    std::string& id = m_variants[{shape.m_id, terms}];
    if (id.empty()) {
        id = "S_" + Int(shape.m_id) + "_T" + Int(int64_t(m_variants.size()));
        m_defs += "\t\t<g id=\"" + id + "\">\n";
        if (shape.m_fillStyles.GetSize() > 0)
            TraceFills(shape, *this);
        if (shape.m_lineStyles.GetSize() > 0)
            TraceStrokes(shape, *this);
        m_defs += "\t\t</g>\n";
    }
    // Left in place, the transform would also tint shapes that DefineShape writes later.
    m_styles.SetColorTransform(nullptr);
    return id;
}

void KTRenderSVGFilter::WriteClipPath(std::string& out, const std::string& id, KTRenderShapeDef* shape,
                                      const KTFixedMatrix& matrix) {
    out += "\t\t<clipPath id=\"" + id + "\">\n";
    // A mask without fills still gets its element, and an empty clip path hides whatever is drawn
    // through it.
    if (shape && shape->m_fillStyles.GetSize() > 0) {
        // These two members switch FillPath to bare geometry written into the given string. They
        // must be put back afterwards: m_clip points at the caller's matrix, and later definitions
        // belong in m_defs.
        m_out = &out;
        m_clip = &matrix;
        TraceFills(*shape, *this);
        m_out = &m_defs;
        m_clip = nullptr;
    }
    out += "\t\t</clipPath>\n";
}

bool KTRenderSVGFilter::EndFrame() {
    if (!m_open)
        return true;
    auto shapeOf = [&](int32_t id) {
        KTRenderShapeDef* shape = KTExportDisplayList::LookupShape(m_movie, id);
        // Shapes that sprites place meet no DefineShape of the frame walk.
        if (shape && !m_definedShapes.count(id))
            DefineShape(shape, nullptr);
        return shape;
    };
    // The body first: transformed copies of shapes join the definitions written before the group.
    std::string body;
    // Keeps a mask that is opened several times in one frame from being written twice under the
    // same id. The id carries the frame group as well as the item index, as in "CLIP_2_5", so it
    // does not clash with other frames.
    std::map<int, bool> written;
    m_displayList.ForEachDrawnShape(
        m_movie, m_frameIndex, shapeOf,
        [&](int index, const KTExportDisplayList::Item& mask, KTRenderShapeDef& clip) {
            const std::string id = "CLIP_" + Int(m_frameGroup) + "_" + Int(index);
            if (!written[index]) {
                WriteClipPath(body, id, &clip, mask.matrix);
                written[index] = true;
            }
            body += "\t\t<g clip-path=\"url(#" + id + ")\">\n";
        },
        [&] { body += "\t\t</g>\n"; },
        [&](const KTExportDisplayList::Item& item, KTRenderShapeDef& shape) {
            const std::string id = DefinitionFor(shape, item.colorTransform);
            body += "\t\t<use xlink:href=\"#" + id + "\" transform=\"" + MatrixText(item.matrix) + "\"/>\n";
        });
    // Only definitions new since the last frame are here. Clearing them avoids repeated ids, and
    // later frames can still refer to them because all frames share one document.
    if (!m_defs.empty()) {
        m_document += "\t<defs>\n";
        m_document += m_defs;
        m_document += "\t</defs>\n";
        m_defs.clear();
    }
    m_document += m_frame;
    m_document += body;
    m_document += "\t</g>\n";
    m_frame.clear();
    ++m_frameGroup;
    return true;
}

bool KTRenderSVGFilter::DefineShape(KTRenderShapeDef* shape, const KTRenderPlaceObject*) {
    if (!shape)
        return true;
    // Set even when nothing is being written, so that the walk does not hand over the same shape
    // again.
    shape->m_flags |= KTRenderDefinition::kWritten;
    if (!m_open)
        return true;
    // EndFrame checks this map before defining a shape itself, which keeps each "S_" id from being
    // written twice.
    m_definedShapes[shape->m_id] = true;
    m_defs += "\t\t<g id=\"S_" + Int(shape->m_id) + "\">\n";
    // Fills go before strokes because SVG paints in document order, and the lines have to lie on
    // top.
    if (shape->m_fillStyles.GetSize() > 0)
        TraceFills(*shape, *this);
    if (shape->m_lineStyles.GetSize() > 0)
        TraceStrokes(*shape, *this);
    m_defs += "\t\t</g>\n";
    return true;
}

void KTRenderSVGFilter::WritePoints(std::string& out, const KTOutline& o) const {
    const double s = m_outputScale;
    const int n = o.GetCount();
    out.reserve(out.size() + size_t(n) * 24);
    for (int i = 0; i < n; ++i) {
        const std::string xy = Fixed(o.x[size_t(i)] * s) + "," + Fixed(o.y[size_t(i)] * s) + " ";
        switch (o.kinds[size_t(i)]) {
        case KTOutline::kMoveTo:
            out += "M" + xy;
            break;
        case KTOutline::kLineTo:
            out += "L" + xy;
            break;
        default:
            // A curve takes two entries, its control point and then its end point, and the extra
            // step skips the second. A control point with nothing after it is dropped.
            if (i + 1 < n) {
                out += "Q" + xy + Fixed(o.x[size_t(i + 1)] * s) + "," + Fixed(o.y[size_t(i + 1)] * s) + " ";
                ++i;
            }
        }
    }
}

void KTRenderSVGFilter::FillPath(const KTOutline& outline, const KTFillStyle& shapeStyle) {
    std::string& d = *m_out;
    // A clip path needs only the outline, so no paint is worked out. Inside one, SVG obeys
    // clip-rule and not fill-rule, so the even-odd rule is stated again here.
    if (m_clip) {
        d += "\t\t\t<path transform=\"" + MatrixText(*m_clip) + "\" clip-rule=\"evenodd\" d=\"";
        WritePoints(d, outline);
        d += "\"/>\n";
        return;
    }
    const KTFillStyle& style = m_styles.Fill(shapeStyle);
    const double s = m_outputScale;
    std::string paint = "none";
    if (style.IsGradient()) {
        const auto& g = static_cast<const KTFillStyleGradient&>(style);
        double x1, y1, x2, y2;
        GradientAxis(g, x1, y1, x2, y2);
        // The axis comes in twips and is brought to scaled pixels to match the points: 2000
        // becomes 100 at scale 1 and 150 at scale 1.5. For a radial gradient its first point is
        // the centre and its length the radius, so an axis from 0,0 to 30,40 gives r = 50.
        x1 *= s / 20, y1 *= s / 20, x2 *= s / 20, y2 *= s / 20;
        const std::string id = "GRAD_" + Int(m_gradientCounter);
        const bool linear = g.m_type == KTFillStyleGradient::kLinear;
        const bool radial = g.m_type == KTFillStyleGradient::kRadial;
        // Pad and plain RGB are SVG's defaults and are left unsaid; the reserved spread value draws as pad.
        std::string modes;
        if (g.m_spread == KTFillStyleGradient::kReflect)
            modes += " spreadMethod=\"reflect\"";
        else if (g.m_spread == KTFillStyleGradient::kRepeat)
            modes += " spreadMethod=\"repeat\"";
        if (g.m_interpolation == KTFillStyleGradient::kInterpolateLinearRGB)
            modes += " color-interpolation=\"linearRGB\"";
        d += "\t\t<defs>\n\t\t\t";
        if (linear || radial) {
            if (linear)
                d += "<linearGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" x1=\"" + Fixed(x1) +
                     "\" y1=\"" + Fixed(y1) + "\" x2=\"" + Fixed(x2) + "\" y2=\"" + Fixed(y2) + "\"" + modes +
                     ">\n";
            else
                d += "<radialGradient id=\"" + id + "\" gradientUnits=\"userSpaceOnUse\" cx=\"" + Fixed(x1) +
                     "\" cy=\"" + Fixed(y1) + "\" r=\"" + Fixed(std::hypot(x2 - x1, y2 - y1)) + "\"" + modes +
                     ">\n";
            for (const KTGradientStop& stop : m_styles.Stops(g))
                d += "\t\t\t<stop offset=\"" + Real(stop.offset) +
                     "\" style=\"stop-color:" + Rgb(stop.color) +
                     ";stop-opacity:" + Real(stop.color.alpha / 255.0) + "\"/>\n";
            d += linear ? "\t\t\t</linearGradient>\n" : "\t\t\t</radialGradient>\n";
            paint = "url(#" + id + ")";
        } else {
            d += "\n";
        }
        d += "\t\t</defs>\n";
        // Gradient ids are unique across the whole document, since this counter goes back to 0
        // only in BeginExport.
        ++m_gradientCounter;
    } else if (style.IsBitmap()) {
        // A pattern of the picture in the fill's texel space: the bitmap, repeated when tiled; for a
        // clipped fill the texels under the path, the edge texels repeated outside the bitmap.
        const auto& b = static_cast<const KTFillStyleBitmap&>(style);
        KTTexelRect rect = KTExportStyles::BitmapRect(b);
        KTTexelRect cover;
        // When no covering rectangle can be found, the bitmap's own rectangle is kept.
        if (KTExportStyles::IsClipped(b) &&
            KTExportStyles::CoveringRect(b, outline.x.data(), outline.y.data(), outline.GetCount(), 20.0,
                                         cover))
            rect = KTExportStyles::Limited(b, cover);
        const std::string png = m_styles.PicturePng(b, rect);
        // Without a picture the paint stays "none", and the path is still written.
        if (!png.empty()) {
            const std::string id = "PAT_" + Int(m_patternCounter++);
            const KTFixedMatrix& m = b.m_matrix;
            // The matrix takes texels to twips and k takes twips to scaled pixels. An m_a of
            // 1310720 is 20.0, which at scale 1 gives one pixel per texel. The offset is already
            // in whole twips, so it is not divided by 65536.
            const double k = s / 20;
            const std::string box = " x=\"" + Int(rect.x0) + "\" y=\"" + Int(rect.y0) + "\" width=\"" +
                                    Int(rect.Width()) + "\" height=\"" + Int(rect.Height()) + "\"";
            d += "\t\t<defs>\n\t\t\t<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\"" + box +
                 " patternTransform=\"matrix(" + Fixed(m.m_a / 65536.0 * k) + " " +
                 Fixed(m.m_b / 65536.0 * k) + " " + Fixed(m.m_c / 65536.0 * k) + " " +
                 Fixed(m.m_d / 65536.0 * k) + " " + Fixed(m.m_tx * k) + " " + Fixed(m.m_ty * k) + ")\">\n";
            // The image uses the same box as the pattern, so the picture fills exactly one tile.
            d += "\t\t\t\t<image" + box + " preserveAspectRatio=\"none\"" +
                 (KTExportStyles::IsSmooth(b) ? "" : " style=\"image-rendering:optimizeSpeed\"") +
                 " xlink:href=\"data:image/png;base64,";
            d += KTBase64(png);
            d += "\"/>\n\t\t\t</pattern>\n\t\t</defs>\n";
            paint = "url(#" + id + ")";
        }
    }
    d += "\t\t<path style=\"fill:";
    if (style.IsSolid())
        d += Rgb(style.GetColor()) + ";fill-opacity:" + Real(style.GetColor().alpha / 255.0) + ";";
    else
        d += paint + ";";
    d += "stroke-width:0\"\n\t\t d=\"";
    WritePoints(d, outline);
    d += "\"/>\n";
}

void KTRenderSVGFilter::StrokePath(const KTOutline& outline, const KTLineStyle& shapeStyle) {
    if (m_clip)
        return; // a mask clips by its fills alone
    const KTLineStyle& style = m_styles.Line(shapeStyle);
    std::string& d = *m_out;
    const KTColorRGBA c = style.GetColor();
    // Widths are in twips, so 40 * 0.05 gives 2 at scale 1. "fill:none" is needed because SVG
    // would otherwise fill the path black.
    d += "\t\t<path style=\"stroke:" + Rgb(c) + ";stroke-opacity:" + Real(c.alpha / 255.0) +
         ";stroke-width:" + Fixed(style.m_width * 0.05 * m_outputScale) +
         ";stroke-linecap:round;stroke-linejoin:round;fill:none\"\n\t\t d=\"";
    WritePoints(d, outline);
    d += "\t\t\"/>\n";
}

bool KTRenderSVGFilter::CompressOutput(const std::string& data, std::string& compressed) {
    z_stream z{};
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer, the form a
    // compressed SVG file has.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The buffer is sized for the worst case so that one deflate call can finish the stream; any
    // result but Z_STREAM_END counts as failure.
    compressed.assign(deflateBound(&z, uLong(data.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(compressed.data());
    z.avail_out = uInt(compressed.size());
    const int result = deflate(&z, Z_FINISH);
    const size_t size = z.total_out;
    deflateEnd(&z);
    if (result != Z_STREAM_END)
        return false;
    compressed.resize(size);
    return true;
}

bool KTRenderSVGFilter::EndExport() {
    bool ok = true;
    // A failed or cancelled export skips the writing but still passes through the clean-up at the
    // end.
    if (m_open && !IsAbandoned()) {
        EndMovie();
        m_document += "</svg>";
        // Line ends are converted before compression, while the data is still text.
        std::string bytes = WithCrLf(m_document);
        if (m_noCompression == 0) {
            std::string compressed;
            if (CompressOutput(bytes, compressed))
                bytes.swap(compressed);
            else
                ok = Fail(kSVGCompressFailed, m_outputPath.GetString());
        }
        // The page first: a document is never left without its page.
        if (ok && m_pageFile.IsOpen())
            ok = WriteHtmlPage(m_outputPath.GetString());
        if (ok && !CommitFile(m_outputFile, bytes)) {
            ok = false;
            // The page was put in place just before, so it is removed when the SVG cannot follow
            // it.
            if (ScriptAnimated())
                std::remove(HtmlPagePath(m_outputPath.GetString()).c_str());
        }
    }
    // Reached on success and failure alike. Files that CommitFile handled are closed by then, and
    // anything still pending is dropped.
    m_outputFile.Abort();
    m_pageFile.Abort();
    m_open = false;
    // Assigning new strings gives back the memory of a large document, which clear() would
    // normally keep reserved.
    m_document = std::string();
    m_defs = std::string();
    m_displayList.Clear();
    m_styles.Clear();
    m_variants.clear();
    return ok;
}
