/*
 * Supplies the drawing helpers of the page controls: fonts, colour conversion, 3D borders, pixel
 * blending and the loading of images from resources. Borders are drawn through PathPen, which
 * turns each line into a filled pixel run, and blending and copying share the clipping of
 * ForEachCovered. Named resources are found by FindNamed and decoded as PNG, some after their
 * palette has been changed to the system colours. Images meant for KTAlphaBlend have their colours
 * premultiplied when they are built or loaded, because the blend counts on it.
 */
#include "pages/KTControlDrawing.h"

#include "foundation/KTString.h"
#include "movie/KTMemoryDIB.h"
#include "platform/ResourceModule.h"

#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/window.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

const char kMemoryDCErrorText[] =
    "Fatal Error: Error allocating memory DC.\n\nThe system is low on resources.  This error is\n"
    "probably the result of running low on virtual\npage file space.  You may need to increase\n"
    "your virtual memory space within the Control\nPanel System applet.\n\nKalvo 3D cannot continue "
    "and will exit at this time.\nIf you encounter problems when Kalvo 3D exits,\nyou may need to shut "
    "down and restart your computer.";

namespace {

// A static inside the function is constructed on first use, so a source can be set whatever the
// order in which global objects are initialised.
std::function<wxFont()>& LightFontSource() {
    static std::function<wxFont()> source;
    return source;
}

const platform::NamedResource* FindNamed(const char* name, const char* type) {
    KTModuleHandle module = FindResourceModule(name, type);
    return module != nullptr ? module->FindResource(name, type) : nullptr;
}

// Looks first, so the handler is added once even if the application registered its own. wxImage
// takes ownership of it.
void EnsurePngHandler() {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
}

wxImage DecodePng(const void* data, size_t size) {
    EnsurePngHandler();
    wxMemoryInputStream stream(data, size);
    wxImage image;
    // Silences wxWidgets' error messages until the function returns. A failed load shows only as
    // an image that is not IsOk().
    wxLogNull quiet;
    image.LoadFile(stream, wxBITMAP_TYPE_PNG);
    return image;
}

// A line from one point to the other, the first point drawn and the last not, as the platform's
// line drawing does; only horizontal and vertical lines, drawn as filled pixel runs.
class PathPen {
public:
    // The pen and brush are remembered here and put back by the destructor. With a transparent pen
    // a rectangle one pixel high or wide is exactly the run wanted.
    explicit PathPen(wxDC& dc) : m_dc(dc), m_pen(dc.GetPen()), m_brush(dc.GetBrush()) {
        m_dc.SetPen(*wxTRANSPARENT_PEN);
    }
    ~PathPen() {
        m_dc.SetPen(m_pen);
        m_dc.SetBrush(m_brush);
    }
    void MoveTo(int x, int y) { m_at = wxPoint(x, y); }
    // From (10, 5) to (4, 5) the step is -1, first is 10 and last is 5, so the pixels 5 to 10 are
    // filled and 4 is left to the next line. A slanted or empty line draws nothing but still moves
    // the current point.
    void LineTo(int x, int y, const wxColour& colour) {
        m_dc.SetBrush(wxBrush(colour));
        const wxPoint to(x, y);
        if (to.y == m_at.y && to.x != m_at.x) {
            const int step = to.x > m_at.x ? 1 : -1;
            const int first = m_at.x, last = to.x - step;
            m_dc.DrawRectangle(std::min(first, last), to.y, std::abs(last - first) + 1, 1);
        } else if (to.x == m_at.x && to.y != m_at.y) {
            const int step = to.y > m_at.y ? 1 : -1;
            const int first = m_at.y, last = to.y - step;
            m_dc.DrawRectangle(to.x, std::min(first, last), 1, std::abs(last - first) + 1);
        }
        m_at = to;
    }

private:
    wxDC& m_dc;
    wxPen m_pen;
    wxBrush m_brush;
    wxPoint m_at;
};

// Multiplies two values of 0 ... 255 and divides by 255 with rounding: 200 and 100 give 20127 /
// 255 = 78. A factor of 255 returns the value itself.
uint8_t Scale255(int value, int factor) {
    return uint8_t((value * factor + 127) / 255);
}

// The CRC-32 that PNG chunks carry. Its table is computed on the first call and kept.
uint32_t Crc32(const uint8_t* data, size_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

uint32_t ReadBigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Replaces the standard colours of a palette PNG's colour table; false when the data is not such a
// PNG (then it is used unchanged).
bool MapPaletteColours(std::vector<uint8_t>& png) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The shortest data worth reading is the 8-byte signature and a whole IHDR chunk: 4 bytes of
    // length, 4 of type, 13 of data and 4 of CRC.
    if (png.size() < 8 + 25 || !std::equal(kSignature, kSignature + 8, png.begin()))
        return false;
    size_t at = 8;
    bool palette = false;
    while (at + 12 <= png.size()) {
        const uint32_t length = ReadBigEndian(&png[at]);
        // The loop condition ensures at least 12 bytes remain, so the subtraction cannot wrap.
        // After this test the chunk's data and CRC lie inside the buffer.
        if (length > png.size() - at - 12)
            return false;
        const uint8_t* type = &png[at + 4];
        uint8_t* data = &png[at + 8];
        if (std::equal(type, type + 4, "IHDR")) {
            if (length < 13)
                return false;
            // Byte 8 is the bit depth and byte 9 the colour type, 3 meaning indexed colour. Other
            // types have no palette that defines their pixels, so the search stops.
            palette = data[9] == 3 && data[8] <= 8;
            if (!palette)
                return false;
        } else if (std::equal(type, type + 4, "PLTE") && palette) {
            const std::pair<uint32_t, wxSystemColour> map[] = {{0x000000, wxSYS_COLOUR_BTNTEXT},
                                                               {0x808080, wxSYS_COLOUR_BTNSHADOW},
                                                               {0xC0C0C0, wxSYS_COLOUR_BTNFACE},
                                                               {0xFFFFFF, wxSYS_COLOUR_BTNHIGHLIGHT}};
            // Palette entries are three bytes, red, green, blue; an incomplete one at the end is
            // left alone. Only exact matches are replaced, so 0x808081 stays as it is.
            for (uint32_t i = 0; i + 3 <= length; i += 3) {
                const uint32_t rgb = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
                for (const auto& [standard, system] : map) {
                    if (rgb != standard)
                        continue;
                    const wxColour colour = SysColour(system);
                    data[i] = colour.Red();
                    data[i + 1] = colour.Green();
                    data[i + 2] = colour.Blue();
                    break;
                }
            }
            // The CRC covers type and data but not the length field. It has to be renewed because
            // the data changed, or a decoder would find the chunk corrupt.
            const uint32_t crc = Crc32(type, length + 4);
            uint8_t* out = data + length;
            out[0] = uint8_t(crc >> 24);
            out[1] = uint8_t(crc >> 16);
            out[2] = uint8_t(crc >> 8);
            out[3] = uint8_t(crc);
            return true;
        }
        // Steps over length, type, data and CRC to the next chunk.
        at += 12 + size_t(length);
    }
    return false;
}

} // namespace

// A source that is set but returns an invalid font falls through to the system's GUI font at
// weight 300.
wxFont KTGetLightFont() {
    if (const auto& source = LightFontSource()) {
        wxFont font = source();
        if (font.IsOk())
            return font;
    }
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetNumericWeight(300);
    return font;
}

// Passing an empty function brings back the default font.
void KTSetLightFontSource(std::function<wxFont()> source) {
    LightFontSource() = std::move(source);
}

// A COLORREF holds red in its lowest byte and blue in the third: 0x0000FF is red and 0xFF0000
// blue. The top byte is ignored.
wxColour ColourFromCOLORREF(uint32_t colorref) {
    return wxColour(uint8_t(colorref), uint8_t(colorref >> 8), uint8_t(colorref >> 16));
}

uint32_t COLORREFFromColour(const wxColour& colour) {
    return uint32_t(colour.Red()) | uint32_t(colour.Green()) << 8 | uint32_t(colour.Blue()) << 16;
}

// Right and bottom are exclusive, so the last lines lie at right - 1 and bottom - 1. Each line
// omits its end point and the next begins there, so no pixel is drawn twice. With a second line
// the outer one takes the softer shadow and the dark one moves inside.
void Draw3DBorder(const wxRect& rect, wxDC& dc, bool twoLines) {
    const int left = rect.x, top = rect.y, right = rect.x + rect.width, bottom = rect.y + rect.height;
    PathPen pen(dc);
    pen.MoveTo(left, bottom - 1);
    const wxColour first = SysColour(twoLines ? wxSYS_COLOUR_BTNSHADOW : wxSYS_COLOUR_3DDKSHADOW);
    pen.LineTo(left, top, first);
    pen.LineTo(right - 1, top, first);
    const wxColour highlight = SysColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    pen.LineTo(right - 1, bottom - 1, highlight);
    pen.LineTo(left, bottom - 1, highlight);
    if (!twoLines)
        return;
    const wxColour dark = SysColour(wxSYS_COLOUR_3DDKSHADOW);
    const wxColour light = SysColour(wxSYS_COLOUR_3DLIGHT);
    pen.MoveTo(left + 1, bottom - 2);
    pen.LineTo(left + 1, top + 1, dark);
    pen.LineTo(right - 2, top + 1, dark);
    pen.LineTo(right - 2, bottom - 2, light);
    pen.LineTo(left + 1, bottom - 2, light);
}

void Draw3DWindowBorder(wxWindow* window, wxDC& dc, bool twoLines) {
    if (window != nullptr)
        Draw3DBorder(wxRect(window->GetClientSize()), dc, twoLines);
}

void Draw3DFrame(const wxRect& rect, wxDC& dc, bool raised, bool innerLine) {
    const int left = rect.x, top = rect.y, right = rect.x + rect.width, bottom = rect.y + rect.height;
    const wxColour highlight = SysColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const wxColour dark = SysColour(wxSYS_COLOUR_3DDKSHADOW);
    const wxColour shadow = SysColour(wxSYS_COLOUR_BTNSHADOW);
    PathPen pen(dc);
    pen.MoveTo(left, bottom - 1);
    pen.LineTo(left, top, raised ? highlight : dark);
    pen.LineTo(right - 1, top, raised ? highlight : dark);
    pen.LineTo(right - 1, bottom - 1, raised ? dark : highlight);
    // Ending at left - 1 includes the bottom left pixel, which therefore takes the colour of the
    // bottom edge; in Draw3DBorder it keeps that of the left edge.
    pen.LineTo(left - 1, bottom - 1, raised ? dark : highlight);
    if (!innerLine)
        return;
    // The inner shadow lies on two sides only: right and bottom when raised, top and left when
    // sunken.
    if (raised) {
        pen.MoveTo(right - 2, top + 1);
        pen.LineTo(right - 2, bottom - 2, shadow);
        pen.LineTo(left, bottom - 2, shadow);
    } else {
        pen.MoveTo(left + 1, bottom - 3);
        pen.LineTo(left + 1, top + 1, shadow);
        pen.LineTo(right - 2, top + 1, shadow);
    }
}

void Draw3DButtonFrame(wxWindow* button, wxDC& dc, bool raised, bool innerLine) {
    if (button != nullptr)
        Draw3DFrame(wxRect(button->GetClientSize()), dc, raised, innerLine);
}

namespace {

// Calls f(source pixel, target pixel) for every pixel of a 24- or 32-bit image placed at (x, y) that
// falls on the target.
template <class F> void ForEachCovered(wxImage& target, int x, int y, const KTMemoryDIB& source, F f) {
    const int bytes = source.GetBitsPerPixel() / 8;
    if (!target.IsOk() || !source.IsValid() || bytes < 3)
        return;
    const int tw = target.GetWidth(), th = target.GetHeight();
    unsigned char* pixels = target.GetData();
    // Starting at -y skips the rows above the target: with y = -5 the first source row is 5. The
    // columns are clipped the same way, so f never sees a pixel outside either image.
    for (int row = std::max(0, -y); row < source.GetHeight() && y + row < th; ++row) {
        const uint8_t* line = source.GetScanLine(row);
        for (int column = std::max(0, -x); column < source.GetWidth() && x + column < tw; ++column)
            f(line + column * bytes, pixels + (size_t(y + row) * size_t(tw) + size_t(x + column)) * 3);
    }
}

} // namespace

// With per-pixel alpha the source colours must be premultiplied, so they are scaled by the
// constant alpha only. A source byte of 128 with alpha 128, over 200 at constant alpha 255, gives
// 128 + 100 = 228. Without per-pixel alpha the constant alone weighs both sides. The sum is capped
// for colours brighter than their alpha allows.
void KTAlphaBlend(wxImage& target, int x, int y, const KTMemoryDIB& source, int constantAlpha) {
    const int sca = std::clamp(constantAlpha, 0, 255);
    const bool perPixel = source.GetBitsPerPixel() == 32 && source.HasAlpha();
    ForEachCovered(target, x, y, source, [=](const uint8_t* s, unsigned char* d) {
        // Target red, green, blue from source bytes blue, green, red.
        const int sourceAlpha = perPixel ? Scale255(s[3], sca) : sca;
        for (int c = 0; c < 3; ++c)
            d[c] = uint8_t(std::min(255, Scale255(s[2 - c], sca) + Scale255(d[c], 255 - sourceAlpha)));
    });
}

// Overwrites the target and ignores any alpha; the bytes are swapped because the source stores
// blue first.
void KTCopyImage(wxImage& target, int x, int y, const KTMemoryDIB& source) {
    ForEachCovered(target, x, y, source, [](const uint8_t* s, unsigned char* d) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
    });
}

bool KTBuildHighlightImage(uint32_t fill, KTMemoryDIB& image, int fillAlpha, const wxSize& size) {
    if (size.x <= 0 || size.y <= 0 || !image.Create(size.x, size.y, 32))
        return false;
    // A fill of -1 stands for white.
    const uint32_t fillColour = fill == uint32_t(-1) ? 0xFFFFFF : fill & 0xFFFFFF;
    wxBitmap bitmap(size.x, size.y, 24);
    {
        wxMemoryDC dc(bitmap);
        if (!dc.IsOk())
            return false;
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        // Smoothed edges would bring in mixed colours that the exact colour matches further down
        // could not find.
        if (wxGraphicsContext* context = dc.GetGraphicsContext())
            context->SetAntialiasMode(wxANTIALIAS_NONE);
        dc.SetPen(wxPen(ColourFromCOLORREF(0xFF0000), 1, wxPENSTYLE_SOLID));
        dc.SetBrush(wxBrush(ColourFromCOLORREF(fillColour)));
        dc.DrawRoundedRectangle(0, 0, size.x - 1, size.y - 1, 3);
    }
    const wxImage drawn = bitmap.ConvertToImage();
    const unsigned char* rgb = drawn.GetData();
    for (int row = 0; row < size.y; ++row) {
        uint8_t* line = image.GetScanLine(row);
        for (int column = 0; column < size.x; ++column, rgb += 3) {
            line[4 * column] = rgb[2];
            line[4 * column + 1] = rgb[1];
            line[4 * column + 2] = rgb[0];
            // Everything starts fully transparent. The black outside the rounded corners gets no
            // alpha later and so stays invisible, unless the fill itself is black.
            line[4 * column + 3] = 0;
        }
    }
    // Puts red in the top byte and leaves the lowest empty, so the COLORREF 0xFF0000 becomes
    // 0x0000FF00.
    const auto rgba = [](uint32_t colorref) {
        return (colorref & 0xFF) << 24 | (colorref >> 8 & 0xFF) << 16 | (colorref >> 16 & 0xFF) << 8;
    };
    image.SetAlphaForColor(rgba(fillColour), uint8_t(std::clamp(fillAlpha, 0, 255)));
    image.SetAlphaForColor(rgba(0xFF0000), 64);
    // Must follow both alpha assignments, which look for the unscaled colours.
    image.PremultiplyAlpha();
    image.UpdateAlphaFlag();
    return true;
}

bool KTLoadPngResource(unsigned id, const char* type, KTMemoryDIB& image) {
    // The resource is looked up under its number written in decimal.
    const std::string name = std::to_string(id);
    const platform::NamedResource* resource = FindNamed(name.c_str(), type);
    if (resource == nullptr || resource->size == 0)
        return false;
    int severity = 0;
    KTString reason;
    KTString description;
    // The severity and texts of a failure are dropped; the caller learns only that loading failed.
    if (!image.ReadImageBlob(resource->data, resource->size, severity, reason, description) ||
        !image.IsValid())
        return false;
    image.PremultiplyAlpha();
    image.UpdateAlphaFlag();
    return true;
}

wxBitmap KTLoadSysColorBitmap(const char* name) {
    const platform::NamedResource* resource = name != nullptr ? FindNamed(name, "BITMAP") : nullptr;
    if (resource == nullptr || resource->size == 0)
        return wxBitmap();
    const auto* bytes = static_cast<const uint8_t*>(resource->data);
    // The palette is changed in place, so it is done on a copy and the resource stays as it was.
    // The result of the mapping is not needed, since a PNG without a palette is decoded unchanged.
    std::vector<uint8_t> png(bytes, bytes + resource->size);
    MapPaletteColours(png);
    const wxImage image = DecodePng(png.data(), png.size());
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

wxImage LoadNamedImageResource(const char* name, const char* type) {
    const platform::NamedResource* resource = FindNamed(name, type);
    if (resource == nullptr || resource->size == 0)
        return wxImage();
    return DecodePng(resource->data, resource->size);
}

wxCursor LoadCursorResource(int id) {
    wxImage image = LoadNamedImageResource(std::to_string(id).c_str(), "CURSOR");
    // A missing or unreadable cursor becomes the standard arrow.
    if (!image.IsOk())
        return wxCursor(wxCURSOR_ARROW);
    // The hot spot is the centre: (16, 16) for an image of 32 by 32.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, image.GetWidth() / 2);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, image.GetHeight() / 2);
    return wxCursor(image);
}

void DrawBitmap(wxDC* dc, int x, int y, const wxBitmap& bitmap, int width, int height, int sourceX,
                int sourceY) {
    if (dc == nullptr || !bitmap.IsOk())
        return;
    if (width == -1)
        width = bitmap.GetWidth();
    if (height == -1)
        height = bitmap.GetHeight();
    // Limits the size to what lies beyond the source point: a bitmap 16 wide with sourceX 12 and
    // width -1 gives min(16, 4) = 4 columns.
    width = std::min(width, bitmap.GetWidth() - sourceX);
    height = std::min(height, bitmap.GetHeight() - sourceY);
    if (width <= 0 || height <= 0 || sourceX < 0 || sourceY < 0)
        return;
    wxMemoryDC memory;
    memory.SelectObjectAsSource(bitmap);
    if (!memory.IsOk())
        return;
    dc->Blit(x, y, width, height, &memory, sourceX, sourceY, wxCOPY);
    // Releases the bitmap from the memory DC so that it can be selected elsewhere.
    memory.SelectObject(wxNullBitmap);
}

// Right and bottom are exclusive. The bitmap is cut to the rectangle, not stretched, so a smaller
// one leaves the rest untouched.
void DrawBitmapInRect(wxDC* dc, int left, int top, int right, int bottom, const wxBitmap& bitmap) {
    DrawBitmap(dc, left, top, bitmap, right - left, bottom - top, 0, 0);
}
