// CBezierPathEditorView: painting through the screen back buffer (tracing image, grid and axes, the
// path, the transform box, the rubber band) and the tracing image's settings.

#include "editors/CBezierPathEditorView.h"

#include "editors/ScreenBackBuffer.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierPathSegment.h"
#include "scene/C3DObject.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// DrawPaths passes the active path as kBlack, and DrawControlPoint compares its colour with kBlack
// to decide whether the current point may be highlighted. Drawing the active path in another
// colour therefore means changing that test too.
const wxColour kBlack(0, 0, 0);
const wxColour kWhite(255, 255, 255);
const wxColour kRed(255, 0, 0);
const wxColour kGreen(0, 255, 0);
const wxColour kLatheGreen(0, 128, 0);
const wxColour kBlue(0, 0, 255);
const wxColour kCrossHair(255, 224, 224);
const wxColour kLightGrey(192, 192, 192);
const wxColour kOutline(128, 128, 255);

// Every other pixel drawn.
wxPen AlternatePen(const wxColour& colour) {
    // wxPen keeps a pointer to the dash array and does not copy it, so the array is static to
    // outlive every pen returned from here.
    static wxDash dashes[2] = {1, 1};
    wxPen pen(colour, 1, wxPENSTYLE_USER_DASH);
    pen.SetDashes(2, dashes);
    // Butt caps end a dash at its exact length. Round or projecting caps would reach into the
    // one-pixel gaps and close the pattern up.
    pen.SetCap(wxCAP_BUTT);
    return pen;
}

wxPen SolidPen(const wxColour& colour, int width) {
    wxPen pen(colour, width, wxPENSTYLE_SOLID);
    pen.SetCap(wxCAP_BUTT);
    return pen;
}

wxPen StyledPen(const wxColour& colour, wxPenStyle style) {
    wxPen pen(colour, 1, style);
    pen.SetCap(wxCAP_BUTT);
    return pen;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Painting

void CBezierPathEditorView::OnPaintEvent(wxPaintEvent&) {
    if (m_window == nullptr)
        return;
    // The wxPaintDC has to exist during a paint event even if OnDraw then draws nothing, since
    // creating it is what marks the window's damaged area as repainted.
    wxPaintDC dc(m_window);
    ++m_paintCount;
    OnDraw(&dc);
}

// Composes the whole picture in the back buffer from back to front and copies it to the target in
// one step, so the window doesn't show a half-drawn state. Without a buffer or a target nothing
// happens, and the first-paint work also waits for a later call.
void CBezierPathEditorView::OnDraw(wxDC* target) {
    wxMemoryDC* buffer = GetScreenBackBuffer();
    if (buffer == nullptr || target == nullptr)
        return;
    if (!m_firstPaintDone) {
        // The flag is set before the call, so a paint that arrives while the properties are being
        // toggled does not toggle them again.
        m_firstPaintDone = 1;
        TogglePointProperties();
    }
    // An undo can take the current point out of the path.
    if (m_currentPoint != nullptr &&
        !HoldsPoint(m_currentPoint)) {
        // Cleared before the refresh, so that the properties are refreshed with no current point
        // rather than with one the path no longer holds.
        m_currentPoint = nullptr;
        RefreshPointProperties();
    }
    wxMemoryDC& dc = *buffer;
    // With antialiasing off, one-pixel lines and the alternating dash pattern land on whole pixels
    // instead of blurring to grey. A DC without a graphics context returns null here and needs no
    // setting.
    if (wxGraphicsContext* context = dc.GetGraphicsContext())
        context->SetAntialiasMode(wxANTIALIAS_NONE);
    const wxSize size = GetScreenBackBufferSize();
    // The buffer still holds the previous picture, so all of it is painted over. The ground must
    // be white because DrawBackgroundImage blends its pixels against white in advance.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    // The tracing image is an opaque bitmap and would hide the grid and the path if it were drawn
    // after them.
    DrawBackgroundImage(dc);
    DrawGrid(dc);
    DrawPaths(dc);
    // The box needs a path to transform. If that path is gone, the permission bit is dropped here
    // and no box is drawn; otherwise both bits must be set for the box to appear.
    if ((m_state & kBoxAllowed) && m_transformPath == nullptr)
        m_state &= ~kBoxAllowed;
    else if ((m_state & (kBoxShown | kBoxAllowed)) == (kBoxShown | kBoxAllowed))
        DrawTransformBox(dc);
    DrawRubberBand(dc);
    // 6. The window shows its client part of the picture.
    target->Blit(0, 0, std::min(size.x, m_clientWidth), std::min(size.y, m_clientHeight), &dc, 0, 0);
}

void CBezierPathEditorView::DrawPaths(wxDC& dc) {
    if (m_path != nullptr)
        DrawPath(dc, m_path, true);
}

// Without a path the answer is false, which makes OnDraw drop the current point.
bool CBezierPathEditorView::HoldsPoint(const CBezierControlPoint* point) const {
    return m_path != nullptr && CBezierPath::IndexOfPoint(m_path->GetPoints(), point) >= 0;
}

void CBezierPathEditorView::DrawRubberBand(wxDC& dc) {
    if (m_bandKind == 0)
        return;
    dc.SetPen(StyledPen(kBlack, wxPENSTYLE_DOT));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // The band can be dragged in any direction, so the corner is the smaller coordinate on each
    // axis. The added 1 includes both end pixels: a drag from x 14 to x 10 gives x 10 and width 5.
    const int x = std::min(m_bandStart.x, m_bandEnd.x), y = std::min(m_bandStart.y, m_bandEnd.y);
    dc.DrawRectangle(x, y, std::abs(m_bandEnd.x - m_bandStart.x) + 1,
                     std::abs(m_bandEnd.y - m_bandStart.y) + 1);
}

// Works out where the scaled image lies in the window, then either reuses the bitmap kept from the
// last paint or crops, scales and blends the visible part anew. Each return after the new
// placement is stored leaves an invalid bitmap behind, which the next paint with the same
// placement takes to mean that there is nothing to draw.
void CBezierPathEditorView::DrawBackgroundImage(wxDC& dc) {
    const KTMemoryDIB& image = m_backgroundImage;
    if (!image.IsValid() || image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return;
    // 1. to 3.
    const int g = int(m_scale * 50.0);
    const int sourceWidth = image.GetWidth(), sourceHeight = image.GetHeight();
    const int w = int(sourceWidth * m_backgroundScale.x * m_scale);
    const int h = int(sourceHeight * m_backgroundScale.y * m_scale);
    // A very small scale truncates a side to 0. Leaving here also protects the divisions by w and
    // h further down.
    if (w <= 0 || h <= 0)
        return;
    // The offset counts grid cells of g pixels and places the centre of the image, hence the
    // subtracted half size. At scale 1, g is 50, so an offset of 2 with w 200 and no scrolling
    // gives left = 100 - 100 = 0.
    const int left = int(m_backgroundOffset.x * g - w / 2 - m_scrollX);
    const int top = int(m_backgroundOffset.y * g - h / 2 - m_scrollY);
    // Opacity becomes a whole number from 0 to 255, so 0.5 gives 127 and anything above 1 gives
    // 255. At 0 the method leaves before touching the kept bitmap, which stays usable if the
    // opacity returns to its old value.
    const int constantAlpha = std::clamp(int(m_backgroundOpacity * 255.0), 0, 255);
    if (constantAlpha == 0)
        return;
    // Drawn as last time: the blended picture is kept.
    const TracingPlacement placement{m_backgroundGeneration, left,           top,          w, h,
                                     m_clientWidth,          m_clientHeight, constantAlpha};
    // The generation number stands for the image's pixels, so they need not be compared. The
    // client size belongs to the key because only the visible part is kept.
    if (m_tracingBitmap != nullptr && placement == m_tracingPlacement) {
        if (m_tracingBitmap->IsOk())
            dc.DrawBitmap(*m_tracingBitmap, m_tracingAt.x, m_tracingAt.y, false);
        return;
    }
    // Key and empty bitmap are stored together before the work starts, so the old bitmap can't be
    // drawn under the new key if one of the checks below ends the method.
    m_tracingPlacement = placement;
    m_tracingBitmap = std::make_unique<wxBitmap>();
    // 4. Only the part inside the window: the source pixels under it, scaled with a high-quality filter.
    const int visibleLeft = std::max(left, 0), visibleTop = std::max(top, 0);
    const int visibleRight = std::min(left + w, m_clientWidth),
              visibleBottom = std::min(top + h, m_clientHeight);
    if (visibleRight <= visibleLeft || visibleBottom <= visibleTop)
        return;
    // kx and ky are source pixels per window pixel.
    const double kx = double(sourceWidth) / w, ky = double(sourceHeight) / h;
    // Two extra source pixels on each side give the scaling filter real neighbours at the window's
    // edge. With a source width of 1000, w 500, left -100 and a client width of 400, kx is 2 and
    // the crop runs from 198 to 1000. It is then placed at window x -1 with a scaled width of 401,
    // just covering the visible 0 to 400.
    const int sx0 = std::max(0, int(std::floor((visibleLeft - left) * kx)) - 2);
    const int sy0 = std::max(0, int(std::floor((visibleTop - top) * ky)) - 2);
    const int sx1 = std::min(sourceWidth, int(std::ceil((visibleRight - left) * kx)) + 2);
    const int sy1 = std::min(sourceHeight, int(std::ceil((visibleBottom - top) * ky)) + 2);
    const int cropWidth = sx1 - sx0, cropHeight = sy1 - sy0;
    if (cropWidth <= 0 || cropHeight <= 0)
        return;
    // The crop's place and size in the window.
    const int cropLeft = left + int(std::floor(sx0 / kx)), cropTop = top + int(std::floor(sy0 / ky));
    // Rounding could bring a thin crop to 0 pixels, which wxImage cannot scale to, so at least 1
    // is kept.
    const int scaledWidth = std::max(1, int(std::lround(cropWidth / kx)));
    const int scaledHeight = std::max(1, int(std::lround(cropHeight / ky)));
    // The image is not cleared on creation because the loop below writes each pixel and its alpha.
    wxImage crop(cropWidth, cropHeight, false);
    crop.InitAlpha();
    const bool withAlpha = image.GetBitsPerPixel() == 32;
    const int bytes = image.GetBitsPerPixel() / 8;
    // Below 24 bits a pixel has no separate byte for each colour, so the copying loop could not
    // read it.
    if (bytes < 3)
        return;
    // wxImage stores its rows without padding, so both pointers simply run on from one row to the
    // next. Only the source needs its line looked up for each row.
    unsigned char* rgb = crop.GetData();
    unsigned char* alpha = crop.GetAlpha();
    for (int row = 0; row < cropHeight; ++row) {
        const uint8_t* line = image.GetScanLine(sy0 + row);
        if (line == nullptr)
            return;
        for (int column = 0; column < cropWidth; ++column, rgb += 3, ++alpha) {
            const uint8_t* p = line + size_t(sx0 + column) * size_t(bytes);
            // The source holds blue first and wxImage red first, so the outer two bytes change
            // places.
            rgb[0] = p[2];
            rgb[1] = p[1];
            rgb[2] = p[0];
            *alpha = withAlpha ? p[3] : 255;
        }
    }
    const wxImage scaled = scaledWidth == cropWidth && scaledHeight == cropHeight
                               ? crop
                               : crop.Scale(scaledWidth, scaledHeight, wxIMAGE_QUALITY_HIGH);
    // Source-over onto the white ground: the constant times the pixel's own alpha.
    const int x0 = std::max(visibleLeft, cropLeft), y0 = std::max(visibleTop, cropTop);
    // Rounding can put the scaled crop's edge slightly off the visible area, so the two are
    // intersected again. This keeps the index below inside the scaled image.
    const int x1 = std::min(visibleRight, cropLeft + scaledWidth),
              y1 = std::min(visibleBottom, cropTop + scaledHeight);
    if (x1 <= x0 || y1 <= y0)
        return;
    // The result has no alpha channel, so the white ground has to be mixed into its pixels here.
    wxImage blended(x1 - x0, y1 - y0, false);
    const unsigned char* source = scaled.GetData();
    const unsigned char* sourceAlpha = scaled.HasAlpha() ? scaled.GetAlpha() : nullptr;
    unsigned char* target = blended.GetData();
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, target += 3) {
            const size_t at = size_t(y - cropTop) * size_t(scaledWidth) + size_t(x - cropLeft);
            // An opaque black pixel at a constant of 127 gets a = 127 and becomes 255 * 128 / 255
            // = 128. White stays 255 at any opacity.
            const int a = constantAlpha * (sourceAlpha != nullptr ? sourceAlpha[at] : 255) / 255;
            for (int c = 0; c < 3; ++c)
                target[c] = (unsigned char)((source[3 * at + size_t(c)] * a + 255 * (255 - a)) / 255);
        }
    *m_tracingBitmap = wxBitmap(blended);
    // The position is kept with the bitmap, since later paints with the same placement skip the
    // calculation above.
    m_tracingAt = wxPoint(x0, y0);
    dc.DrawBitmap(*m_tracingBitmap, x0, y0, false);
}

void CBezierPathEditorView::DrawGrid(wxDC& dc) {
    const int g = int(m_scale * 50.0);
    // Below a scale of 0.02 the spacing truncates to 0, which would divide by zero and keep the
    // loops from advancing.
    if (g <= 0)
        return;
    const double border = m_scale * kSquare;
    const wxPen minor = AlternatePen(GridColour());
    const wxPen major = StyledPen(kBlack, wxPENSTYLE_DOT_DASH);
    const wxPen latheAxis = StyledPen(kLatheGreen, wxPENSTYLE_DOT_DASH);
    const wxPen latheSides = SolidPen(kLatheGreen, 1);
    const wxPen borderPen = SolidPen(kRed, 3);
    // 2. and 3.
    int index = m_scrollX / g;
    // Starts at the first line at or just before the window's left edge. With m_scrollX 130 and g
    // 50, index is 2 and x is -30, which is 100 - 130. A negative scroll also fits, because
    // division and remainder both round toward zero: -130 gives index -2 and x 30.
    for (int x = -(m_scrollX % g); x < m_clientWidth; x += g, ++index) {
        const int offset = index * g;
        // Every twentieth line is a major one, so at g 50 these lie at offsets 0, 1000, 2000 and
        // so on.
        if (index % 20 != 0) {
            dc.SetPen(minor);
        } else if (offset == 0) {
            if (m_state & kDrawLatheAxis) {
                // The lathe axis is a band of three lines. The two sides are drawn here, and the
                // pen set last is left for the shared DrawLine below, which adds the middle one.
                dc.SetPen(latheSides);
                dc.DrawLine(x - 1, 0, x - 1, m_clientHeight + 1);
                dc.DrawLine(x + 1, 0, x + 1, m_clientHeight + 1);
                dc.SetPen(latheAxis);
            } else {
                dc.SetPen(SolidPen(kGreen, 2));
            }
        } else if (offset == border || offset == -border) {
            dc.SetPen(borderPen);
        } else {
            dc.SetPen(major);
        }
        // wxDC leaves out the end point of a line, hence the extra pixel.
        dc.DrawLine(x, 0, x, m_clientHeight + 1);
    }
    index = m_scrollY / g;
    for (int y = -(m_scrollY % g); y < m_clientHeight; y += g, ++index) {
        const int offset = index * g;
        if (index % 20 != 0)
            dc.SetPen(minor);
        else if (offset == 0)
            dc.SetPen(SolidPen(kRed, 2));
        else if (offset == border || offset == -border)
            dc.SetPen(borderPen);
        else
            dc.SetPen(major);
        dc.DrawLine(0, y, m_clientWidth + 1, y);
    }
    if ((m_state & kAxisLock) && m_editMode != kBoxMode) {
        // The anchor is held in thousandths of the unit ModelToWindow takes, so 2500 stands for
        // 2.5.
        const wxPoint at = ModelToWindow(m_axisLockAnchor.x / 1000.0, m_axisLockAnchor.y / 1000.0);
        dc.SetPen(SolidPen(kCrossHair, 1));
        dc.DrawLine(at.x, 0, at.x, m_clientHeight + 1);
        dc.DrawLine(0, at.y, m_clientWidth + 1, at.y);
    }
}

// Walks the list in pairs, with p the previous point and q the next, while start remembers where
// the current sub-path began. For points A, B, C, D, E where C closes its sub-path and D starts
// one, the segments are AB, BC, CA and DE. An empty path draws nothing.
void CBezierPathEditorView::DrawPath(wxDC& dc, CBezierPath* path, bool active) {
    if (path == nullptr || path->GetPointCount() == 0)
        return;
    const wxColour& colour = active ? kBlack : kLightGrey;
    const bool boxShown = (m_state & kBoxShown) != 0;
    CBezierControlPointList* points = path->GetPoints();
    KTPosition pos = points->GetHeadPosition();
    CBezierControlPoint* first = points->GetNextPoint(pos);
    CBezierControlPoint* start = first->StartsSubPath() ? first : nullptr;
    CBezierControlPoint* p = first;
    // Drawn before the loop because a path with a single point never enters it.
    DrawControlPoint(dc, first, colour);
    while (pos) {
        CBezierControlPoint* q = points->GetNextPoint(pos);
        // No segment joins p to a point that starts a sub-path, which leaves the gap between the
        // two parts.
        if (q->StartsSubPath())
            start = q;
        else
            DrawSegment(dc, p, q, colour);
        if (q->ClosesSubPath())
            DrawSegment(dc, q, start != nullptr ? start : first, colour);
        // Both markers are drawn after the segments so that they lie on top of the line ends,
        // which means that inner points are drawn more than once.
        DrawControlPoint(dc, p, colour);
        DrawControlPoint(dc, q, colour);
        if (active && q->IsSelected() && !boxShown)
            DrawHandles(dc, q, colour);
        p = q;
    }
    // The loop reaches points only as q, so the first point's handles have to be handled
    // separately. They show here only when it is the sole selected point.
    if (active && first->IsSelected() && path->CountSelected() == 1)
        DrawHandles(dc, first, colour);
    // After the loop p is the last point, so this segment joins the end of the list back to its
    // beginning.
    if (path->IsClosed()) {
        DrawSegment(dc, p, first, colour);
        DrawControlPoint(dc, p, colour);
        DrawControlPoint(dc, first, colour);
        if (first->IsSelected())
            DrawHandles(dc, first, colour);
    }
}

void CBezierPathEditorView::DrawSegment(wxDC& dc, CBezierControlPoint* point, CBezierControlPoint* next,
                                        const wxColour& colour) {
    // A segment is thickened when either of its ends is selected.
    const int width = point->IsSelected() || next->IsSelected() ? 2 : 1;
    dc.SetPen(SolidPen(colour, width));
    // With no handles at either end the segment is straight, so a single line replaces the
    // sampling below.
    if (point->GetTangentMode() == CBezierControlPoint::noHandles &&
        next->GetTangentMode() == CBezierControlPoint::noHandles) {
        const wxPoint a = ModelToWindow(point->GetPosition()), b = ModelToWindow(next->GetPosition());
        dc.DrawLine(a, b);
        return;
    }
    CBezierPathSegment segment;
    segment.SetEndPoints(point, next);
    // The number of steps grows with the length on screen, with at least 20. A length of 3 at
    // scale 1 gives 150 steps, while 0.1 would give only 5 and is raised to 20.
    const int n = std::max(20, int(segment.GetLength() * 50.0 * m_scale));
    // n steps need n + 1 points, so that the parameter runs from exactly 0 to exactly 1 and the
    // curve meets both control points.
    std::vector<wxPoint> line(size_t(n) + 1);
    for (int i = 0; i <= n; ++i)
        line[size_t(i)] = ModelToWindow(segment.GetPoint(double(i) / n));
    dc.DrawLines(int(line.size()), line.data());
}

void CBezierPathEditorView::DrawControlPoint(wxDC& dc, CBezierControlPoint* point, const wxColour& colour) {
    const int mode = point->GetTangentMode();
    if (mode < 0 || mode > 2)
        return;
    // The current point counts as current only on the path drawn in black, and the marker shows
    // this only when the point is also selected, because the red belongs to the filled part.
    DrawEllipseMarker(dc, ModelToWindow(point->GetPosition()), 6, point->IsSelected(),
                      point == m_currentPoint && colour == kBlack, colour);
}

void CBezierPathEditorView::DrawEllipseMarker(wxDC& dc, const wxPoint& at, int size, bool filled,
                                              bool current, const wxColour& colour) {
    const int half = size / 2;
    if (filled) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(current ? kRed : colour));
        // The fill has no pen and is one pixel larger than the outline, 7 against 6 for size 6,
        // and the outline is drawn over it.
        dc.DrawEllipse(at.x - half, at.y - half, size + 1, size + 1);
    }
    dc.SetPen(SolidPen(colour, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawEllipse(at.x - half, at.y - half, size, size);
}

void CBezierPathEditorView::DrawHandles(wxDC& dc, CBezierControlPoint* point, const wxColour& colour) {
    if (point->GetTangentMode() == CBezierControlPoint::noHandles)
        return;
    const wxPoint in = ModelToWindow(point->GetInHandle()), at = ModelToWindow(point->GetPosition()),
                  out = ModelToWindow(point->GetOutHandle());
    dc.SetPen(StyledPen(kBlue, wxPENSTYLE_DOT));
    const wxPoint line[3] = {in, at, out};
    dc.DrawLines(3, line);
    // The squares come after the dotted line so that their white fill covers its ends.
    DrawSquareMarker(dc, in, 6, false, colour);
    DrawSquareMarker(dc, out, 6, false, colour);
}

void CBezierPathEditorView::DrawSquareMarker(wxDC& dc, const wxPoint& at, int size, bool filled,
                                             const wxColour& colour) {
    const int half = size / 2;
    dc.SetPen(SolidPen(colour, 1));
    dc.SetBrush(wxBrush(filled ? colour : kWhite));
    // The added 1 centres the square on its point: size 6 gives 3 pixels on each side and the
    // middle one, 7 in all.
    dc.DrawRectangle(at.x - half, at.y - half, size + 1, size + 1);
}

void CBezierPathEditorView::DrawTransformBox(wxDC& dc) {
    // During a drag the box may no longer be an upright rectangle, so its eight points are joined
    // as an outline, with the first repeated as the ninth to close it. The square grips are left
    // out meanwhile.
    if (m_state & kBoxDragKinds) {
        wxPoint outline[9];
        for (int i = 0; i < 8; ++i)
            outline[i] = ModelToWindow(m_boxPoints[i]);
        outline[8] = outline[0];
        dc.SetPen(AlternatePen(kOutline));
        dc.DrawLines(9, outline);
        return;
    }
    // Elements 0 and 3 of m_box give the upper left corner in the window, 2 and 1 the lower right.
    const wxPoint topLeft = ModelToWindow(m_box[0], m_box[3]),
                  bottomRight = ModelToWindow(m_box[2], m_box[1]);
    dc.SetPen(SolidPen(kRed, 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(topLeft.x, topLeft.y, bottomRight.x - topLeft.x + 1, bottomRight.y - topLeft.y + 1);
    CVector points[8];
    BuildBoxPoints(m_box, points);
    for (const CVector& p : points)
        DrawSquareMarker(dc, ModelToWindow(p), 6, false, kRed);
}

// ---------------------------------------------------------------------------------------------
// The tracing image's settings

bool CBezierPathEditorView::LoadBackgroundImage(const KTString& fileName) {
    // An empty name removes the image; any other name is read from file, with the edited object's
    // own copy as the fallback. If both fail, the result is false and the previous image, name and
    // generation stay as they were.
    bool result = false;
    if (fileName.IsEmpty()) {
        m_backgroundImage.FreeImage();
        // Each replacement of m_backgroundImage must raise the generation, or DrawBackgroundImage
        // would find its key unchanged and go on showing the old picture.
        ++m_backgroundGeneration;
        if (m_editedObject != nullptr) {
            m_editedObject->ClearBackgroundImage();
            m_editedObject->SetEditorImageName(KTString());
        }
        m_backgroundFileName = KTString();
        result = true;
    } else {
        // 2. Read into a copy: a failed read frees the image it reads into.
        KTMemoryDIB read;
        int severity = 0;
        KTString reason, description;
        if (read.ReadImageFile(fileName.GetString(), severity, reason, description) && read.IsValid() &&
            read.GetBitsPerPixel() >= 24) {
            m_backgroundImage = read;
            ++m_backgroundGeneration;
            if (m_editedObject != nullptr) {
                m_editedObject->ClearBackgroundImage();
                m_editedObject->SetEditorImageName(fileName);
                m_editedObject->SetBackgroundImage(m_backgroundImage);
            }
            m_backgroundFileName = fileName;
            result = true;
        } else if (m_editedObject != nullptr && m_editedObject->HasBackgroundImage() &&
                   m_editedObject->GetEditorImageName() == fileName) {
            // The file could not be used, but the object still holds an image under the same name,
            // so the view takes that one over.
            m_backgroundImage = m_editedObject->GetBackgroundImage();
            ++m_backgroundGeneration;
            m_backgroundFileName = fileName;
            result = true;
        }
    }
    Redraw();
    return result;
}

void CBezierPathEditorView::SetBackgroundOffset(double x, double y) {
    // The value goes to both the view and the object: drawing uses the view's member, while the
    // getter prefers the object's value. Changing only one would make the picture and the reported
    // setting differ. Scale and opacity work the same way.
    m_backgroundOffset = CVector2D(x, y);
    if (m_editedObject != nullptr)
        m_editedObject->SetBackgroundImageOffset(m_backgroundOffset);
    Redraw();
}

void CBezierPathEditorView::SetBackgroundScale(double x, double y) {
    m_backgroundScale = CVector2D(x, y);
    if (m_editedObject != nullptr)
        m_editedObject->SetBackgroundImageScale(m_backgroundScale);
    Redraw();
}

void CBezierPathEditorView::SetBackgroundOpacity(double value) {
    // Stored as given, without a range check; DrawBackgroundImage limits it when drawing, so 1.5
    // is reported as set but drawn as fully opaque.
    m_backgroundOpacity = value;
    if (m_editedObject != nullptr)
        m_editedObject->SetBackgroundImageLevel(value);
    Redraw();
}

KTString CBezierPathEditorView::GetBackgroundFileName() const {
    // The edited object's settings take precedence, and the view's own members answer only when no
    // object is being edited. The three getters below follow the same rule.
    return m_editedObject != nullptr ? m_editedObject->GetEditorImageName() : m_backgroundFileName;
}

CVector2D CBezierPathEditorView::GetBackgroundOffset() const {
    return m_editedObject != nullptr ? m_editedObject->GetBackgroundImageOffset() : m_backgroundOffset;
}

CVector2D CBezierPathEditorView::GetBackgroundScale() const {
    return m_editedObject != nullptr ? m_editedObject->GetBackgroundImageScale() : m_backgroundScale;
}

double CBezierPathEditorView::GetBackgroundOpacity() const {
    return m_editedObject != nullptr ? m_editedObject->GetBackgroundImageLevel() : m_backgroundOpacity;
}

bool CBezierPathEditorView::ObjectHasBackgroundImage() const {
    return m_editedObject != nullptr && m_editedObject->HasBackgroundImage();
}

void CBezierPathEditorView::ApplyBackgroundImage() {
    // Hands the view's image to the edited object. Without a file name there is no loaded image to
    // pass on, so the object is left untouched.
    if (!m_backgroundFileName.IsEmpty() && m_editedObject != nullptr)
        m_editedObject->SetBackgroundImage(m_backgroundImage);
}
