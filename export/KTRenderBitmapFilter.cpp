/*
 * Turns each exported frame into one image file by one of two routes, chosen by m_bitDepth. At 32
 * the base class walks the tags into m_displayList and EndFrame composes that list's bitmaps; at
 * other depths WriteRenderedFrame lets the movie draw the frame and blends it over the background.
 * Both routes share m_framePath, set by BeginFrame, and m_frameNumber, advanced by EndFrame, so a
 * write must not come before BeginFrame. Images go to staged names in m_files, and EndExport
 * commits or discards them together.
 */
#include "export/KTRenderBitmapFilter.h"

#include "movie/KTFillStyle.h"
#include "movie/KTMemoryDIB.h"
#include "movie/KTRenderDefinition.h"
#include "movie/KTRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An affine map in doubles: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // The linear part is 16.16 fixed point, so 0x10000 becomes 1.0; the translation is already in
    // whole units and is not divided.
    static Affine From(const KTFixedMatrix& m) {
        return {m.m_a / 65536.0, m.m_b / 65536.0, m.m_c / 65536.0,
                m.m_d / 65536.0, double(m.m_tx),  double(m.m_ty)};
    }
    // This map after inner.
    Affine After(const Affine& inner) const {
        return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    // Leaves out untouched and returns false for a map that flattens the plane. out must be
    // another object, because a to d are still read while it is being filled.
    bool Inverse(Affine& out) const {
        const double det = a * d - b * c;
        if (std::fabs(det) < 1e-12)
            return false;
        out.a = d / det, out.b = -b / det, out.c = -c / det, out.d = a / det;
        // The translation uses the inverted linear part, so that part has to be set first.
        out.tx = -(out.a * tx + out.c * ty);
        out.ty = -(out.b * tx + out.d * ty);
        return true;
    }
};

// Straight-alpha source over destination, both blue, green, red, alpha.
void Over(uint8_t* dst, const uint8_t* src, int alpha) {
    if (alpha >= 255) {
        dst[0] = src[0], dst[1] = src[1], dst[2] = src[2], dst[3] = 255;
        return;
    }
    // Leaving here for zero also keeps total, the divisor below, above zero.
    if (alpha <= 0)
        return;
    // Example: alpha 128 over an opaque pixel gives below 32385 and total 65025, so source 200
    // over 100 becomes 150 and the alpha stays 255. Over an empty pixel below is 0 and the source
    // colour comes through unchanged.
    const int below = dst[3] * (255 - alpha); // in 255²
    const int total = alpha * 255 + below;
    for (int ch = 0; ch < 3; ++ch)
        dst[ch] = uint8_t((src[ch] * alpha * 255 + dst[ch] * below + total / 2) / total);
    dst[3] = uint8_t((total + 127) / 255);
}

// Draws the bitmap through map (bitmap pixels, block row 0 the top row, to canvas pixels), sampling
// the nearest pixel at each canvas pixel's centre; what falls outside either image is left alone.
void DrawBitmap(KTMemoryDIB& canvas, const KTMemoryDIB& bitmap, const Affine& map) {
    Affine inverse;
    if (!map.Inverse(inverse))
        return;
    const int bytes = bitmap.GetBitsPerPixel() / 8;
    if (bytes != 3 && bytes != 4)
        return;
    const bool alpha = bytes == 4 && bitmap.HasAlpha();
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    // The canvas area the bitmap covers.
    double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
    // All four corners count, since a rotated or mirrored map moves the extremes to other corners;
    // bit 0 of corner picks the right edge, bit 1 the bottom.
    for (int corner = 0; corner < 4; ++corner) {
        const double u = (corner & 1) ? w : 0, v = (corner & 2) ? h : 0;
        const double x = map.a * u + map.c * v + map.tx, y = map.b * u + map.d * v + map.ty;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
    // Rounding outwards keeps partly covered pixels, and clamping to the canvas keeps the row and
    // column addresses below in range.
    const int32_t cx0 = std::max<int32_t>(0, int32_t(std::floor(x0))),
                  cy0 = std::max<int32_t>(0, int32_t(std::floor(y0)));
    const int32_t cx1 = std::min<int32_t>(canvas.GetWidth(), int32_t(std::ceil(x1)));
    const int32_t cy1 = std::min<int32_t>(canvas.GetHeight(), int32_t(std::ceil(y1)));
    for (int32_t row = cy0; row < cy1; ++row) {
        uint8_t* out = canvas.GetRowAddress(row);
        for (int32_t col = cx0; col < cx1; ++col) {
            const double px = col + 0.5, py = row + 0.5;
            const double u = std::floor(inverse.a * px + inverse.c * py + inverse.tx);
            const double v = std::floor(inverse.b * px + inverse.d * py + inverse.ty);
            // The bounding box of a rotated bitmap includes canvas pixels that map outside the
            // bitmap.
            if (u < 0 || v < 0 || u >= w || v >= h)
                continue;
            const uint8_t* in = bitmap.GetRowAddress(int32_t(v)) + int64_t(u) * bytes;
            Over(out + int64_t(col) * 4, in, alpha ? in[3] : 255);
        }
    }
}

} // namespace

bool KTRenderBitmapFilter::WriteImage(const KTMemoryDIB& image, const char* path) {
    // 24-bit frames come from the rasteriser (bottom row first); composed canvases lie top row first.
    return KTMemoryDIB::WriteImageFile(image, path, m_formatName.GetString(), image.GetBitsPerPixel() != 32,
                                       m_jpegQuality);
}

bool KTRenderBitmapFilter::BeginExport(KTRenderer* movie, const char* path, int32_t frameCount) {
    m_movie = movie;
    if (!movie)
        return Fail(kExportNoMovie);
    if (!path || !*path)
        return Fail(kExportCannotCreate, "", std::strerror(ENOENT));
    if (m_formatName.IsEmpty())
        return Fail(kBitmapNoFormat);
    movie->GetDictionary().ClearWrittenFlags();
    m_exportFrameCount = frameCount;
    m_outputPath = path;
    m_files.Begin(path, frameCount);
    m_displayList.Clear();
    m_frameNumber = 1;
    m_framePath.clear();
    return true;
}

bool KTRenderBitmapFilter::BeginFrame() {
    m_framePath = m_files.FramePath(m_frameNumber);
    return true;
}

bool KTRenderBitmapFilter::ComposeFrame(KTMemoryDIB& canvas) {
    const KTIntRect& r = m_movie->GetMovieRect();
    // Twips to whole pixels, at least one each way: a movie of 11000 by 8000 twips gives 550 by
    // 400.
    const int32_t w = std::max(1, (r.xmax - r.xmin) / 20), h = std::max(1, (r.ymax - r.ymin) / 20);
    if (!canvas.Create(w, h, 32))
        return false;
    canvas.SetFormatFlags(KTMemoryDIB::kFormatAlpha);
    // Movie twips to canvas pixels.
    Affine toCanvas;
    toCanvas.a = toCanvas.d = 1 / 20.0;
    toCanvas.tx = -r.xmin / 20.0, toCanvas.ty = -r.ymin / 20.0;
    KTRenderDictionary& dictionary = m_movie->GetDictionary();
    bool first = true;
    // Later entries are drawn over earlier ones, so the list's order decides what covers what.
    for (const auto& [depth, place] : m_displayList.GetEntries()) {
        KTRenderShapeDef* shape = KTExportDisplayList::LookupShape(m_movie, place.m_characterId);
        if (!shape)
            continue;
        const Affine placed = toCanvas.After(Affine::From(place.m_matrix));
        for (int i = 0; i < shape->m_fillStyles.GetSize(); ++i) {
            const KTFillStyle* style = shape->m_fillStyles.GetStyle(i);
            if (!style || !style->IsBitmap())
                continue;
            const auto* fill = static_cast<const KTFillStyleBitmap*>(style);
            // The dictionary is asked only to confirm that the id names a bitmap; the pixels come
            // from the fill itself.
            KTRenderDefinition* bitmapDef =
                fill->m_bitmapId >= 0 ? dictionary.Lookup(fill->m_bitmapId) : nullptr;
            if (!fill->m_bitmap || !fill->m_bitmap->IsValid() || !bitmapDef ||
                bitmapDef->m_type != KTRenderDefinition::kBitmap)
                continue;
            // Done once, before the first draw, because another fill would wipe bitmaps already
            // composed. The mask clears the top byte, leaving alpha 0.
            if (first) {
                // Transparent pixels keep the first bitmap's background colour.
                canvas.Fill(fill->m_bitmap->GetFillColor() & 0x00FFFFFF);
                first = false;
            }
            // Bitmap pixels go through the fill matrix to shape twips, then the place matrix, then
            // to the canvas. A fill scale of 20 with an unscaled placement gives one canvas pixel
            // per bitmap pixel.
            DrawBitmap(canvas, *fill->m_bitmap, placed.After(Affine::From(fill->m_matrix)));
        }
    }
    return true;
}

bool KTRenderBitmapFilter::WriteFrameImage(const KTMemoryDIB& image) {
    // The image is written under its staged name, while a failure message names the final path.
    const std::string staged = m_files.Stage(m_framePath);
    if (!WriteImage(image, staged.c_str()))
        return Fail(kBitmapCannotWrite, m_framePath.c_str(), m_formatName.GetString());
    return true;
}

// At depths other than 32 the image has been written before this call, so only the number
// advances.
bool KTRenderBitmapFilter::EndFrame() {
    if (m_bitDepth == 32) {
        KTMemoryDIB canvas;
        if (!ComposeFrame(canvas))
            return Fail(kBitmapCannotWrite, m_framePath.c_str(), m_formatName.GetString());
        if (!WriteFrameImage(canvas))
            return false;
    }
    ++m_frameNumber;
    return true;
}

bool KTRenderBitmapFilter::WriteRenderedFrame(int32_t index, int64_t ordinal, int64_t total) {
    m_movie->RenderFrame(index, true);
    const KTMemoryDIB* drawn = m_movie->GetBitmap();
    if (!drawn || !drawn->IsValid() || drawn->GetBitsPerPixel() != 32)
        return Fail(kExportFrameFailed);
    // The frame over the background colour, without alpha.
    const uint32_t bg = m_movie->GetBackgroundColor();
    const int back[3] = {int((bg >> 8) & 0xFF), int((bg >> 16) & 0xFF), int(bg >> 24)}; // blue, green, red
    KTMemoryDIB image;
    const int32_t w = drawn->GetWidth(), h = drawn->GetHeight();
    if (!image.Create(w, h, 24))
        return Fail(kExportFrameFailed);
    // Premultiplied pixels already carry their alpha and only need the background's share added,
    // clamped in case the sum passes 255. Straight pixels are weighted here: 200 at alpha 128 over
    // 100 gives 38427 / 255 = 150.
    const bool premultiplied = drawn->IsPremultiplied();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* in = drawn->GetRowAddress(y);
        uint8_t* out = image.GetRowAddress(y);
        for (int32_t x = 0; x < w; ++x, in += 4, out += 3) {
            const int a = in[3];
            for (int ch = 0; ch < 3; ++ch)
                out[ch] = premultiplied ? uint8_t(std::min(255, in[ch] + (back[ch] * (255 - a) + 127) / 255))
                                        : uint8_t((in[ch] * a + back[ch] * (255 - a) + 127) / 255);
        }
    }
    BeginFrame();
    const bool written = WriteFrameImage(image);
    EndFrame();
    return written && ReportProgress(int(100 * ordinal / std::max<int64_t>(1, total)));
}

bool KTRenderBitmapFilter::ExportAllFrames() {
    if (m_bitDepth == 32)
        return KTRenderExportFilter::ExportAllFrames();
    if (!m_movie || !m_movie->GetRootTimeline())
        return Fail(kExportNoMovie);
    const int32_t n = m_movie->GetFrameCount();
    for (int32_t i = 0; i < n; ++i)
        if (!WriteRenderedFrame(i, i + 1, n))
            return false;
    return true;
}

// Called directly, the 24-bit route keeps repeats, so 5, 2, 5 gives three files; ExportMovieFrames
// has already sorted its list and dropped the repeats.
bool KTRenderBitmapFilter::ExportFrameList(int count, const int32_t* indices) {
    if (m_bitDepth == 32)
        return KTRenderExportFilter::ExportFrameList(count, indices);
    if (!m_movie || !m_movie->GetRootTimeline())
        return Fail(kExportNoMovie);
    const int32_t n = m_movie->GetFrameCount();
    if (count > 0 && !indices)
        return Fail(kExportNoMovie);
    for (int k = 0; k < count; ++k)
        if (indices[k] < 0 || indices[k] >= n)
            return Fail(kExportFrameOutside, int(indices[k]), int(n));
    for (int k = 0; k < count; ++k)
        if (!WriteRenderedFrame(indices[k], k + 1, count))
            return false;
    return true;
}

// The base version would play only the frame's own tags and miss objects placed earlier and still
// showing.
bool KTRenderBitmapFilter::ExportFrame(int32_t index) {
    // One frame through the list walk, which shows what the movie shows there.
    return ExportFrameList(1, &index);
}

// Finish calls this after a failed walk too; FinishFrameFiles then discards instead of committing.
bool KTRenderBitmapFilter::EndExport() {
    m_displayList.Clear();
    return FinishFrameFiles(m_files);
}
