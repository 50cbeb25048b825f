#pragma once
// Drawing shared by the owner-drawn controls: the light interface font, system colours, 3D borders
// and frames, exact alpha blending of memory images, highlight images, image resources (PNG by number,
// bitmaps by name, cursors by number) and unscaled bitmap copies.

#include <cstdint>
#include <functional>

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/settings.h>

class KTMemoryDIB;
class wxDC;
class wxWindow;

// The light interface font the controls measure and draw text with. The main frame points it at
// its own font with KTSetLightFontSource; until then (and after a null source) it is the default GUI
// font at weight 300.
wxFont KTGetLightFont();
void KTSetLightFontSource(std::function<wxFont()> source);

// COLORREF values (0x00BBGGRR) and wx colours.
wxColour ColourFromCOLORREF(uint32_t colorref);
uint32_t COLORREFFromColour(const wxColour& colour);
// A system colour, opaque (some themes give translucent tooltip colours).
inline wxColour SysColour(wxSystemColour index) {
    const wxColour colour = wxSystemSettings::GetColour(index);
    return wxColour(colour.Red(), colour.Green(), colour.Blue());
}

// A sunken border on the rectangle (right and bottom edges at right - 1, bottom - 1 in the
// inclusive wx sense: the rectangle's last column and row); two lines add the inner line.
void Draw3DBorder(const wxRect& rect, wxDC& dc, bool twoLines);
void Draw3DWindowBorder(wxWindow* window, wxDC& dc, bool twoLines);
// A raised or sunken frame, with an optional inner line.
void Draw3DFrame(const wxRect& rect, wxDC& dc, bool raised, bool innerLine);
void Draw3DButtonFrame(wxWindow* button, wxDC& dc, bool raised, bool innerLine);

// Source-over of a 32-bit memory image at (x, y) of the target (top-left of the image), every
// channel first scaled by constantAlpha: premultiplied per-pixel alpha when the image has alpha,
// else the constant alone. Other depths are copied with the constant alone.
void KTAlphaBlend(wxImage& target, int x, int y, const KTMemoryDIB& source, int constantAlpha);
// The image's pixels, opaque, copied 1:1 into the target at (x, y), clipped.
void KTCopyImage(wxImage& target, int x, int y, const KTMemoryDIB& source);

// A 32-bit image of the size holding a rounded rectangle (corner ellipse 6 × 6) outlined in
// 0xFF0000 with alpha 64 and filled with fill (COLORREF; -1 white) at fillAlpha, premultiplied;
// transparent elsewhere. false when the image cannot be made.
bool KTBuildHighlightImage(uint32_t fill, KTMemoryDIB& image, int fillAlpha, const wxSize& size);

// The resource id of type ("PNG") read into the image and premultiplied; false when it is missing,
// empty or unreadable.
bool KTLoadPngResource(unsigned id, const char* type, KTMemoryDIB& image);
// The bitmap resource of that name (type "BITMAP", a PNG file). Images of 8 bits per pixel or fewer
// have the four standard colours of their colour table replaced by the button colours (black: button
// text, dark grey: shadow, light grey: face, white: highlight); deeper images load unchanged. An
// invalid bitmap when the resource is missing or unreadable.
wxBitmap KTLoadSysColorBitmap(const char* name);
// A PNG held as a named resource of that type, decoded; an invalid image when missing.
wxImage LoadNamedImageResource(const char* name, const char* type);
// Cursor resource id (type "CURSOR", hot spot at its centre); the arrow when missing.
wxCursor LoadCursorResource(int id);

// Copies width × height of the bitmap from (sourceX, sourceY) to (x, y) unscaled; -1 sizes mean the
// bitmap's. Only the bitmap's own part is copied: the rest of the area is left untouched.
void DrawBitmap(wxDC* dc, int x, int y, const wxBitmap& bitmap, int width = -1, int height = -1,
                int sourceX = 0, int sourceY = 0);
// The bitmap's top-left part, unscaled, clipped to the rectangle.
void DrawBitmapInRect(wxDC* dc, int left, int top, int right, int bottom, const wxBitmap& bitmap);

// What the owner-drawn controls report when they cannot get a memory device context.
extern const char kMemoryDCErrorText[];
