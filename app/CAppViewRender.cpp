// The scene view's in-place render: the ray-traced picture of the whole visible canvas, of a dragged
// rectangle or of one pixel, rendered on a worker thread into an image of the canvas and shown row by
// row through the view's GL window.
// glWindowPos2i (OpenGL 1.4) is declared by glext.h with the prototypes asked for before any GL header.
#define GL_GLEXT_PROTOTYPES
#include "app/CAppView.h"

#include "app/CAppDoc.h"
#include "app/CAppViewCanvas.h"
#include "app/CEditPropertyBar.h"
#include "app/KTRenderRowHandover.h"
#include "editors/CLightingToolbar.h"
#include "editors/CTrackballToolbar.h"
#include "movie/CColor.h"
#include "movie/KTMemoryDIB.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "render/CDrawingParameters.h"
#include "render/KTGLRenderingContext.h"
#include "render/KTProjection.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// Clamping first keeps the cast within a byte, and adding 0.5 before it cuts off the fraction
// rounds to the nearest step: 0.5 gives 128, 1.0 gives 255.
uint8_t Channel(float value) {
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Enables or disables the bars a render must not let the user change meanwhile.
void EnableRenderBars(CAppDoc* doc, bool enable) {
    if (doc == nullptr)
        return;
    // The casts give the three pointers one type for the list. A bar that does not exist comes as
    // null and is passed over.
    for (wxWindow* bar : {static_cast<wxWindow*>(doc->GetEditPropertyBar()),
                          static_cast<wxWindow*>(doc->GetTrackballToolbar()),
                          static_cast<wxWindow*>(doc->GetLightingToolbar())})
        if (bar != nullptr)
            bar->Enable(enable);
}

// A projection of window pixels (y down) on the current context.
void PushWindowPixels(int width, int height) {
    // The viewport set here is not put back by PopWindowPixels; the caller has to save it, as
    // DrawRenderedImage does with GL_VIEWPORT_BIT.
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom is height and top is 0, which turns y downwards so that vertices can use window
    // coordinates as they are.
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void PopWindowPixels() {
    // Relies on the modelview mode PushWindowPixels left: the modelview matrix is popped first,
    // then the projection. The two calls must be paired, or the matrix stacks drift.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Choosing the region

void CAppView::RenderWholeView() {
    if (m_canvas != nullptr)
        m_canvas->SetFocus();
    if (CAppDoc* doc = GetAppDoc())
        doc->ClearFlagBits(CAppDoc::kFlagRegionRender);
    // The same command stops a render that runs. It only raises the flag and sets the event,
    // without waiting as CancelRender does; the worker's posted FinishRender tidies up later.
    if (IsRenderRunning()) {
        m_cancelFlag = 1;
        m_renderEvent->Set();
        return;
    }
    if (m_camera == nullptr)
        return;
    int visible[4];
    GetVisibleCanvas(visible);
    if (visible[0] >= visible[2] || visible[1] >= visible[3])
        return;
    // The region is left, top, right, bottom in canvas pixels, right and bottom exclusive. It must
    // be set before the worker starts, which reads it in DrawRenderedLines.
    std::copy(visible, visible + 4, m_renderParameters->renderRegion);
    m_viewFlags |= kWholeViewRender;
    StartRenderThread();
}

void CAppView::RenderWindowRect(int left, int top, int right, int bottom) {
    if (m_camera == nullptr || IsRenderRunning())
        return;
    // Window to canvas coordinates: add the scroll position, take away the margin. With scroll 0
    // and margin 20, window x 50 is canvas x 30; with scroll 100 and margin 0 it is 150.
    const int dx = GetScrollX() - GetMarginX(), dy = GetScrollY() - GetMarginY();
    int visible[4];
    GetVisibleCanvas(visible);
    const int region[4] = {std::max(left + dx, visible[0]), std::max(top + dy, visible[1]),
                           std::min(right + dx, visible[2]), std::min(bottom + dy, visible[3])};
    // An empty region would render the whole canvas: nothing starts then.
    if (region[0] >= region[2] || region[1] >= region[3])
        return;
    std::copy(region, region + 4, m_renderParameters->renderRegion);
    StartRenderThread();
}

// ---------------------------------------------------------------------------------------------
// Starting and the worker

bool CAppView::PrepareRenderImage() {
    const int width = int(GetProjection().viewportWidth), height = int(GetProjection().viewportHeight);
    if (width <= 0 || height <= 0 || m_canvas == nullptr)
        return false;
    // The window's picture (the scene, or the image of an earlier render), so that what is not rendered
    // yet stays as it was. It is drawn again and read from the back buffer: the front buffer of a window
    // need not hold what the screen shows.
    std::vector<uint8_t> picture;
    int pictureWidth = 0, pictureHeight = 0;
    // Captured before the image is resized or filled below, since the window may be showing that
    // very image. It stays in locals until the image exists, so a failed creation leaves the
    // stored picture alone.
    const bool captured = CaptureWindowPicture(picture, pictureWidth, pictureHeight);
    KTProjection& render = GetRenderProjection();
    // The render takes over the view's projection with the viewport as output size and no offset,
    // so one image pixel stands for one canvas pixel.
    render = GetProjection();
    render.outputWidth = width;
    render.outputHeight = height;
    render.outputOffsetX = render.outputOffsetY = 0.0;
    if (!m_renderedImage)
        m_renderedImage = std::make_unique<KTMemoryDIB>();
    // An image of the same size and depth is used again; its old content is overwritten by the
    // fill below.
    if (m_renderedImage->GetWidth() != width || m_renderedImage->GetHeight() != height ||
        m_renderedImage->GetBitsPerPixel() != 32)
        if (!m_renderedImage->Create(width, height, 32)) {
            m_renderedImage.reset();
            return false;
        }
    CColor background;
    if (CAppDoc* doc = GetAppDoc(); doc != nullptr && doc->GetScene() != nullptr)
        background = doc->GetScene()->GetBackgroundColor();
    // The pixel is packed as 0xAARRGGBB, which little-endian memory holds as B, G, R, A, the order
    // GL_BGRA reads. Red 1, green 0.5, blue 0 gives 0xFFFF8000.
    m_renderedImage->Fill(0xFF000000u | uint32_t(Channel(background.m_red)) << 16 |
                          uint32_t(Channel(background.m_green)) << 8 | uint32_t(Channel(background.m_blue)));
    m_windowPicture = std::move(picture);
    m_windowPictureWidth = pictureWidth;
    m_windowPictureHeight = pictureHeight;
    int visible[4];
    GetVisibleCanvas(visible);
    if (captured && visible[0] < visible[2] && visible[1] < visible[3]) {
        const int dx = GetMarginX() - GetScrollX(), dy = GetMarginY() - GetScrollY();
        const int columns = visible[2] - visible[0];
        const int windowX = visible[0] + dx;
        for (int y = visible[1]; y < visible[3]; ++y) {
            const int windowY = y + dy;
            // A row that does not lie wholly within the captured picture is skipped and keeps the
            // background colour.
            if (windowX < 0 || windowY < 0 || windowY >= pictureHeight || windowX + columns > pictureWidth)
                continue;
            // Both buffers hold the bottom row first, so rows counted from the top are turned
            // over: in a picture 600 high, window row 0 is stored row 599. A pixel takes 4 bytes.
            const uint8_t* from = m_windowPicture.data() +
                                  (size_t(pictureHeight - 1 - windowY) * size_t(pictureWidth) + size_t(windowX)) * 4;
            uint8_t* to = m_renderedImage->GetBits() + size_t(height - 1 - y) * size_t(m_renderedImage->GetStride()) +
                          size_t(visible[0]) * 4;
            std::memcpy(to, from, size_t(columns) * 4);
        }
    }
    m_renderedImage->SetAlpha(0xFF000000u);
    return true;
}

void CAppView::StartRenderThread() {
    if (IsRenderRunning() || m_camera == nullptr || m_canvas == nullptr)
        return;
    wxBusyCursor wait;
    CAppDoc* doc = GetAppDoc();
    CDrawingParameters& parameters = *m_renderParameters;
    // The low eight bits are replaced by the raster mode and the higher ones kept: 0x1234 becomes
    // 0x1200 with kDrawRaster added. The same is done again below once m_dragFlags is known.
    parameters.drawFlags = (GetDrawingFlags() & ~0xFFu) | kDrawRaster;
    m_dragFlags = m_drawing->drawFlags;
    OnRenderStarted();
    m_viewFlags |= kRenderRunning;
    // What the last render left is cleared before the worker exists; a cancel flag still set would
    // stop the new render at its first row.
    m_cancelFlag = 0;
    m_renderEvent->Reset();
    m_rows->Clear();
    m_lineRow = -1;
    m_workerDone = false;
    if (!PrepareRenderImage()) {
        // EndRender is enough here: no thread, callback or disabled bar exists yet for
        // FinishRender to undo.
        EndRender();
        return;
    }
    // Flags taken from m_drawing win when they are not zero; otherwise the view's own drawing
    // flags serve.
    const uint32_t flags = m_dragFlags != 0 ? m_dragFlags : GetDrawingFlags();
    parameters.targetBitmap = m_renderedImage.get();
    parameters.drawFlags = (flags & ~0xFFu) | kDrawRaster;
    // Bits 0x8 and 0x40000000 are cleared first so that a choice from an earlier render does not
    // linger; each is set again only if its option is on now. Bit 0x2 is set regardless.
    parameters.renderFlags =
        (parameters.renderFlags & ~(0x8u | 0x40000000u)) | 0x2u | ((m_options & 1) ? 0x8u : 0u);
    if (doc != nullptr && (doc->GetFlags() & CAppDoc::kFlagRenderOption))
        parameters.renderFlags |= 0x40000000u;
    parameters.SetCamera(m_camera);
    // A failed setup does not return here: the worker still starts, renders nothing and posts
    // FinishRender, so the render ends by the usual path.
    m_renderReady = m_camera->SetupProjection(&parameters, int(GetRenderProjection().outputWidth),
                                              int(GetRenderProjection().outputHeight), true) != 0;
    const KTProjection& render = GetRenderProjection();
    // Progress is given the pixel count of the whole image, even for a smaller region: 800 by 600
    // makes 480000.
    parameters.ResetRenderProgress(int32_t(render.outputWidth) * int32_t(render.outputHeight));
    if (m_renderReady) {
        // The callback is static and finds its view through ownerView, so the two are set together
        // and FinishRender clears both.
        parameters.ownerView = this;
        m_camera->rowCallback = &CAppView::ScanLineCallback;
    }
    EnableRenderBars(doc, false);
    if (doc != nullptr)
        doc->SetRenderingView(this);
    try {
        // Started last, because the worker reads the parameters, the camera and m_renderReady
        // without a lock.
        m_renderThread = std::thread(&CAppView::RenderThreadProc, this);
    } catch (...) {
        // No worker: the render ends here as if it had rendered nothing.
        m_workerDone = true;
        FinishRender();
    }
}

int CAppView::RenderThreadProc(CAppView* view) {
    CDrawingParameters* parameters = view->m_renderParameters.get();
    if (view->m_renderReady)
        view->m_camera->RenderRaster(parameters);
    // Set before the post, because CancelRender polls it. The join in FinishRender still waits
    // until the post below has been made and the thread has returned.
    view->m_workerDone = true;
    // The interface thread ends the render.
    view->CallAfter(&CAppView::FinishRender);
    return 1;
}

int CAppView::ScanLineCallback(CDrawingParameters* parameters, int, int firstColumn, int lastColumn, int row,
                               int endRow) {
    // Called on the worker thread. Without a view it answers 0, the same value as for a render
    // that is not cancelled.
    auto* view = parameters != nullptr ? static_cast<CAppView*>(parameters->ownerView) : nullptr;
    return view != nullptr ? view->DrawRenderedLines(firstColumn, lastColumn, row, endRow) : 0;
}

int CAppView::DrawRenderedLines(int firstColumn, int lastColumn, int row, int) {
    // Read once, so that the line decision and the value returned to the renderer agree even if
    // the flag changes in between.
    const int32_t cancel = m_cancelFlag.load();
    // The last row of the region gets no progress line: with a bottom of 200, rows up to 198 ask
    // for one and row 199 does not. After a cancel no row does.
    const bool line = row < m_renderParameters->renderRegion[3] - 1 && cancel == 0;
    // The worker draws nothing itself; it hands the row over and lets the interface thread repaint
    // through TakeRenderedRows.
    if (m_rows->Add(firstColumn, lastColumn, row, line))
        CallAfter(&CAppView::TakeRenderedRows);
    return cancel;
}

void CAppView::TakeRenderedRows() {
    int32_t lineRow = m_lineRow;
    // Take works on a copy of the line row, so m_lineRow stays as it was when there is nothing to
    // show.
    const std::vector<KTRenderedRow> rows = m_rows->Take(lineRow);
    if (rows.empty())
        return;
    m_lineRow = lineRow;
    m_lineFirst = rows.back().firstColumn;
    m_lineLast = rows.back().lastColumn;
    if (m_canvas != nullptr) {
        m_canvas->Refresh(false);
        // Update paints at once instead of waiting for the next paint event, which makes the
        // picture grow while rows arrive.
        m_canvas->Update();
    }
}

void CAppView::FinishRender() {
    // Reached from the worker's post, from CancelRender and from a failed thread start. Once one
    // of them has ended the render, a further call stops here.
    if (!IsRenderRunning())
        return;
    // The join comes before the pointers below are cleared, since the worker uses them until it
    // returns. After a failed start there is no thread to join.
    if (m_renderThread.joinable())
        m_renderThread.join();
    if (m_camera != nullptr)
        m_camera->rowCallback = nullptr;
    m_renderParameters->ownerView = nullptr;
    m_renderParameters->targetBitmap = nullptr;
    int32_t lineRow = -1;
    // Rows still waiting are dropped; the full repaint at the end shows them anyway.
    m_rows->Take(lineRow);
    m_lineRow = -1;
    CAppDoc* doc = GetAppDoc();
    EnableRenderBars(doc, true);
    platform::Beep();
    if (doc != nullptr && doc->GetRenderingView() == this)
        doc->SetRenderingView(nullptr);
    // The running flag has to fall before the repaint below, because DrawRenderedImage draws the
    // line only while it is set.
    EndRender();
    // The finished picture shows at once, without the progress line.
    if (m_canvas != nullptr) {
        m_canvas->Refresh(false);
        m_canvas->Update();
    }
}

void CAppView::EndRender() {
    m_viewFlags &= ~(kRenderRunning | kWholeViewRender);
    OnRenderFinished();
}

// ---------------------------------------------------------------------------------------------
// Cancelling and discarding

void CAppView::CancelRender() {
    if (!IsRenderRunning())
        return;
    wxBusyCursor wait;
    // The flag goes first, so a worker woken by the event already finds it set.
    m_cancelFlag = 1;
    m_renderEvent->Set();
    // The interface keeps running while the worker finishes.
    while (!m_workerDone) {
        // User input is held back, so no click or key can start another action during the wait. If
        // the posted FinishRender runs in here, the call after the loop does nothing.
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
            loop->YieldFor(wxEVT_CATEGORY_ALL & ~wxEVT_CATEGORY_USER_INPUT);
        if (m_workerDone)
            break;
        wxMilliSleep(100);
    }
    FinishRender();
}

bool CAppView::DiscardRenderedImage() {
    // The worker writes into the image, so it must have ended before the image is freed.
    CancelRender();
    const bool had = m_renderedImage != nullptr;
    m_renderedImage.reset();
    m_windowPicture.clear();
    return had;
}

// ---------------------------------------------------------------------------------------------
// Showing the image

// The visible part of the image, where the canvas shows in the window, then the progress line under
// the row finished last while the render runs.
void CAppView::DrawRenderedImage() {
    // The canvas and the rendered image must both exist; neither is checked here.
    const wxSize client = m_canvas->GetClientSize();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const KTMemoryDIB& image = *m_renderedImage;
    int visible[4];
    GetVisibleCanvas(visible);
    // The canvas may have grown since the render, so the part shown is cut to the image's size.
    visible[2] = std::min(visible[2], image.GetWidth());
    visible[3] = std::min(visible[3], image.GetHeight());
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT | GL_VIEWPORT_BIT | GL_PIXEL_MODE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    PushWindowPixels(client.x, client.y);
    // Canvas to window coordinates, the reverse of the shift in RenderWindowRect.
    const int dx = GetMarginX() - GetScrollX(), dy = GetMarginY() - GetScrollY();
    // Around the canvas the window keeps the picture it had.
    if (m_windowPictureWidth == client.x && m_windowPictureHeight == client.y && !m_windowPicture.empty()) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // glWindowPos2i takes window coordinates directly, counted from the bottom, and is not
        // changed by the matrices set above.
        glWindowPos2i(0, 0);
        glDrawPixels(client.x, client.y, GL_BGRA, GL_UNSIGNED_BYTE, m_windowPicture.data());
    }
    if (visible[0] < visible[2] && visible[1] < visible[3]) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, image.GetWidth());
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, visible[0]);
        // Rows are skipped from the bottom, where the image starts: with a height of 600 and a
        // visible bottom of 400, the first 200 stored rows are passed over.
        glPixelStorei(GL_UNPACK_SKIP_ROWS, image.GetHeight() - visible[3]);
        glPixelZoom(1.0f, 1.0f);
        // The bottom-left pixel of the part shown, in GL window coordinates.
        glWindowPos2i(visible[0] + dx, client.y - (visible[3] + dy));
        glDrawPixels(visible[2] - visible[0], visible[3] - visible[1], GL_BGRA, GL_UNSIGNED_BYTE,
                     image.GetBits());
        // glPushAttrib does not save pixel store settings, so they go back to their defaults by
        // hand, or later uploads would read with this image's row length.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    }
    if (IsRenderRunning() && m_lineRow >= 0) {
        glColor3ub(255, 0, 0);
        glBegin(GL_LINES);
        // One row below the finished one, at the pixel's centre: row 10 with dy 5 gives 16.5. The
        // right end is one past the last column, since GL leaves out a line's final pixel.
        const double y = m_lineRow + 1 + dy + 0.5;
        glVertex2d(m_lineFirst + dx, y);
        glVertex2d(m_lineLast + 1 + dx, y);
        glEnd();
    }
    PopWindowPixels();
    glPopAttrib();
}
