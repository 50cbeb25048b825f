// The GL contexts: pixel-format scoring, the projection they load, off-screen drawing bitmaps and
// window contexts on the X server the tests run under.
#include "render/KTGLRenderingContext.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <vector>

#include "tests/support/GLTestSupport.h"
#include "render/CGLDrawingDIB.h"

using namespace gltest;

namespace {

// The defaults describe an ordinary RGBA format of the main plane, so only the rejection case has
// to pass false for either.
KTPixelFormat Format(uint32_t flags, int colorBits, int depthBits, bool rgba = true, bool mainPlane = true) {
    KTPixelFormat f;
    f.flags = flags;
    f.colorBits = colorBits;
    f.depthBits = depthBits;
    f.rgba = rgba;
    f.mainPlane = mainPlane;
    return f;
}

TEST(PixelFormatChoiceTest, ScoresFormatsOfTheTarget) {
    constexpr uint32_t window = KT_PFD_DRAW_TO_WINDOW | KT_PFD_SUPPORT_OPENGL | KT_PFD_DOUBLEBUFFER;
    KTPixelFormat accelerated;
    accelerated.flags = KTGLRenderingContext::kWindowFlags;
    KTPixelFormat generic;
    generic.flags = KTGLRenderingContext::kGenericWindowFlags;
    KTPixelFormat bitmap;
    bitmap.flags = KTGLRenderingContext::kBitmapFlags;

    // Both systemChoice and expected count formats from 1, so 3 means the third entry of the list.
    // A systemChoice of 0 means that the system offered none.
    struct Case {
        const char* what;
        KTPixelFormat request;
        std::vector<KTPixelFormat> formats;
        int systemChoice;
        int expected;
    } cases[] = {
        {"nothing of 24 colour bits keeps the system's choice",
         accelerated,
         {Format(window, 16, 32), Format(window, 8, 32)},
         2,
         2},
        {"indexed, overlay and missing flags do not pass",
         accelerated,
         {Format(window, 24, 32, false), Format(window, 24, 32, true, false),
          Format(KT_PFD_DRAW_TO_WINDOW | KT_PFD_SUPPORT_OPENGL, 24, 32)},
         1,
         1},
        {"hardware gains over generic under the accelerated flags",
         accelerated,
         {Format(window | KT_PFD_GENERIC_FORMAT, 24, 32), Format(window, 24, 24)},
         1,
         2},
        {"generic flags pass only generic formats",
         generic,
         {Format(window, 24, 32), Format(window | KT_PFD_SWAP_COPY, 24, 32),
          Format(window | KT_PFD_GENERIC_FORMAT, 24, 16)},
         1,
         3},
        {"generic flags with no generic format keep the system's choice",
         generic,
         {Format(window, 24, 32), Format(window, 32, 24)},
         2,
         2},
        {"deeper depth buffer wins",
         bitmap,
         {Format(KT_PFD_DRAW_TO_BITMAP | KT_PFD_SUPPORT_OPENGL, 24, 16),
          Format(KT_PFD_DRAW_TO_BITMAP | KT_PFD_SUPPORT_OPENGL, 24, 24)},
         1,
         2},
        {"the system's choice wins a tie with the best so far",
         bitmap,
         {Format(KT_PFD_DRAW_TO_BITMAP, 24, 16), Format(KT_PFD_DRAW_TO_BITMAP, 24, 24),
          Format(KT_PFD_DRAW_TO_BITMAP, 24, 24)},
         3,
         3},
        {"the first format to score keeps its mark against a later equal system's choice",
         bitmap,
         {Format(KT_PFD_DRAW_TO_BITMAP, 24, 24), Format(KT_PFD_DRAW_TO_BITMAP, 24, 24)},
         2,
         1},
        {"equal scores without a system choice keep the first",
         bitmap,
         {Format(KT_PFD_DRAW_TO_BITMAP, 24, 24), Format(KT_PFD_DRAW_TO_BITMAP, 24, 24)},
         0,
         1},
        {"matching swap copy adds",
         accelerated,
         {Format(window, 24, 32), Format(window | KT_PFD_SWAP_COPY, 24, 32)},
         1,
         2},
    };
    // The formats are plain data, so the scoring is tested here without a window or a GL context.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KTChoosePixelFormat(c.request, c.formats, c.systemChoice), c.expected);
    }
}

// The projection matrix GL holds after the parameters were applied, in GL's memory order.
std::vector<double> LoadedProjection(CGLDrawingDIB& dib, const CDrawingParameters& parameters) {
    // SetupProjection leaves the context current, which the matrix query needs, so Release comes
    // only after the read. The call goes straight to the context because the bitmap's own
    // SetupProjection writes the bitmap's size into the parameters, and these tests need the
    // output sizes they chose.
    dib.GetContext().SetupProjection(&parameters);
    std::vector<double> m(16);
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    dib.GetContext().Release();
    return m;
}

// Adding 1 to the magnitude keeps the tolerance usable for the elements that are exactly 0, while
// larger ones get a relative margin. The array reference makes the compiler refuse an expected
// matrix that does not have 16 elements.
void ExpectMatrix(const std::vector<double>& actual, const double (&expected)[16]) {
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual[size_t(i)], expected[i], 1e-6 * (1 + std::fabs(expected[i]))) << "element " << i;
}

TEST(GLContextTest, ProjectionOfOrthographicViewsAndTiles) {
    CGLDrawingDIB dib;
    ASSERT_TRUE(dib.Create(64, 64, 24, 1));

    // 400 x 300 at 0.01 units per pixel: glOrtho(-2, 1.99, -1.5, 1.49, near, far).
    CDrawingParameters ortho;
    ortho.projection.flags = KTProjection::kOrthographic;
    ortho.projection.outputWidth = 400;
    ortho.projection.outputHeight = 300;
    ortho.projection.orthoScale = 0.01;
    ortho.projection.nearPlane = -50;
    ortho.projection.farPlane = 50;
    {
        // The range starts half the output size from the centre and spans one pixel less than that
        // size: 400 * 0.01 / 2 = 2 on the left, then 399 * 0.01 = 3.99 further to 1.99. Vertically
        // it is 1.5 and 299 * 0.01 = 2.99, which gives 1.49.
        const double l = -2, r = 1.99, b = -1.5, t = 1.49, n = -50, f = 50;
        // GL stores matrices column by column, so the translation is in elements 12 to 14. The
        // range is off centre by a pixel, so the x translation is 0.01 / 3.99, about 0.0025, and
        // not 0.
        const double expected[16] = {2 / (r - l),
                                     0,
                                     0,
                                     0,
                                     0,
                                     2 / (t - b),
                                     0,
                                     0,
                                     0,
                                     0,
                                     -2 / (f - n),
                                     0,
                                     -(r + l) / (r - l),
                                     -(t + b) / (t - b),
                                     -(f + n) / (f - n),
                                     1};
        ExpectMatrix(LoadedProjection(dib, ortho), expected);
    }

    // A tile of a view: the 100 x 50 pixels from (300, 150) of an 800 x 600 view, whose centre lies
    // (-50, -125) pixels from the view's centre.
    CDrawingParameters tile;
    // The perspective is set for the full view, and the output fields are then narrowed to the
    // tile. The frustum fields must go on describing the full view, because the expected edges
    // below are derived from them.
    SetPerspective(tile, 800, 600, 45, 1, 1000);
    tile.projection.outputWidth = 100;
    tile.projection.outputHeight = 50;
    // The offsets run from the view's centre to the tile's centre with y down: 300 + 50 - 400 =
    // -50 across, and 150 + 25 - 300 = -125 down.
    tile.projection.outputOffsetX = -50;
    tile.projection.outputOffsetY = -125;
    {
        const KTProjection& p = tile.projection;
        // The tile's edges on the near plane, from the full view's edges.
        const double l = p.frustumLeft + p.frustumWidth * 300 / 800;
        const double r = p.frustumLeft + p.frustumWidth * 400 / 800;
        // Pixel rows count downwards while the near plane's y goes up, so the tile's top and
        // bottom are subtracted from frustumTop, at a quarter and a third of the height. Unlike
        // the orthographic case, the edges span the full 100 by 50 pixels.
        const double t = p.frustumTop - p.frustumHeight * 150 / 600;
        const double b = p.frustumTop - p.frustumHeight * 200 / 600;
        const double n = 1, f = 1000;
        // Elements 8 and 9 carry the off-centre shift that makes this a tile. In a frustum
        // symmetric about the axis with width W, l is -W/8 and r is 0, so element 8 is -1; a full
        // symmetric view would have 0 there.
        const double expected[16] = {2 * n / (r - l),
                                     0,
                                     0,
                                     0,
                                     0,
                                     2 * n / (t - b),
                                     0,
                                     0,
                                     (r + l) / (r - l),
                                     (t + b) / (t - b),
                                     -(f + n) / (f - n),
                                     -1,
                                     0,
                                     0,
                                     -2 * f * n / (f - n),
                                     0};
        ExpectMatrix(LoadedProjection(dib, tile), expected);
    }
}

TEST(GLContextTest, CreateSetsTheInitialStateAndBracketsDrawings) {
    // This context gets neither a window nor an off-screen size, so it has nothing to draw on and
    // Create must fail.
    KTGLRenderingContext none;
    EXPECT_FALSE(none.Create(KTGLRenderingContext::kBitmapFlags, 24));
    EXPECT_FALSE(none.MakeCurrent());
    // A failed MakeCurrent still records the context as the current one. Release reports failure
    // as well, but it clears that record, so callers should pair the two calls even when the first
    // one fails.
    EXPECT_EQ(KTGLRenderingContext::GetCurrent(), &none);
    EXPECT_FALSE(none.Release());
    EXPECT_EQ(KTGLRenderingContext::GetCurrent(), nullptr);

    KTGLRenderingContext context;
    // The size has to be given before Create, which otherwise fails as it did for the context
    // above.
    context.SetOffscreenSize(32, 16);
    ASSERT_TRUE(context.Create(KTGLRenderingContext::kBitmapFlags, 24));
    EXPECT_GT(context.pixelFormatIndex, 0);
    EXPECT_GE(context.pixelFormat.colorBits, 24);
    EXPECT_TRUE(context.pixelFormat.flags & KT_PFD_DRAW_TO_BITMAP);
    // Nothing is current between drawings.
    EXPECT_FALSE(context.Release());

    ASSERT_TRUE(context.MakeCurrent());
    EXPECT_EQ(KTGLRenderingContext::GetCurrent(), &context);
    // GL state can be queried only while a context is current. The test has set none of this state
    // itself, so the values checked from here on come from the context's own setup.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint face = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    EXPECT_EQ(face, GL_BACK);
    GLubyte stipple[128];
    glGetPolygonStipple(stipple);
    // A polygon stipple is 32 rows of 4 bytes, so byte 4 begins the second row and byte 127 ends
    // the last. Even rows hold 0xCC and odd rows its complement 0x33, which shifts the pattern by
    // two pixels from row to row.
    EXPECT_EQ(stipple[0], 0xCC);
    EXPECT_EQ(stipple[4], 0x33);
    EXPECT_EQ(stipple[127], 0x33);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);

    // A second context made current leaves the first not current: its Release does nothing.
    KTGLRenderingContext other;
    other.SetOffscreenSize(8, 8);
    ASSERT_TRUE(other.Create(0x28, 24));
    // The switch is made without releasing the first context, so the Release calls below show
    // which of the two holds the thread.
    ASSERT_TRUE(other.MakeCurrent());
    EXPECT_FALSE(context.Release());
    EXPECT_TRUE(other.Release());
    // Destroy works on a context that is not current, and afterwards the object behaves like one
    // that was never created.
    EXPECT_TRUE(context.Destroy());
    EXPECT_FALSE(context.IsCreated());
    EXPECT_FALSE(context.MakeCurrent());
}

TEST(GLDrawingDIBTest, SizeLimitsAndPalettes) {
    // The field exact is what the caller asks for, and exactAfter is what IsExactSize then
    // reports. The two differ when a limit had to cut the requested size, as for the width of
    // 3000. A bitmap that keeps its size without the request, such as 120 x 90, still reports
    // false.
    struct Case {
        int width, height, bits, exact;
        int drawWidth, drawHeight, expectBits;
        bool exactAfter;
    } cases[] = {
        {2000, 2000, 24, 0, 2000, 174, 24, false}, // 1 MiB / 6000-byte rows
        {2000, 2000, 24, 1, 2000, 2000, 24, true}, // exact and within the limits
        {3000, 100, 24, 1, 2048, 100, 24, false},  // too wide: limited
        {120, 90, 32, 0, 120, 90, 24, false},      // depth limited to 24
        {64, 32, 8, 1, 64, 32, 8, true},           {64, 32, 16, 1, 64, 32, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.bits);
        CGLDrawingDIB dib;
        ASSERT_TRUE(dib.Create(c.width, c.height, c.bits, c.exact));
        EXPECT_EQ(dib.GetDrawWidth(), c.drawWidth);
        EXPECT_EQ(dib.GetDrawHeight(), c.drawHeight);
        EXPECT_EQ(dib.GetBitsPerPixel(), c.expectBits);
        EXPECT_EQ(dib.IsExactSize(), c.exactAfter);
        // The header is read back from the raw bitmap info, so it is checked against the
        // accessors' values and not merely assumed to agree with them.
        const KTBitmapInfoHeader h = KTBitmapInfoHeader::Read(dib.GetBitmapInfo());
        EXPECT_EQ(h.biWidth, c.drawWidth);
        EXPECT_EQ(h.biHeight, c.drawHeight);
        // The image size counts whole rows by their stride. The first case gives 6000 * 174 =
        // 1044000 bytes, and one more row would pass the 1048576 bytes of 1 MiB.
        EXPECT_EQ(h.biSizeImage, uint32_t(dib.GetStride() * c.drawHeight));
    }

    CGLDrawingDIB indexed;
    ASSERT_TRUE(indexed.Create(16, 16, 8, 1));
    // The colour table follows directly after the 40-byte header, with four bytes to an entry.
    const uint8_t* palette = indexed.GetBitmapInfo() + 40;
    // Entry 0b10'101'011: red 3, green 5, blue 2 of their ranges (blue, green, red bytes).
    const int i = 3 | (5 << 3) | (2 << 6);
    // The index is 3 + 40 + 128 = 171. Integer division gives 109 for red and 182 for green; blue
    // has only two bits, so its 2 of 3 becomes 170.
    EXPECT_EQ(palette[4 * i + 2], 3 * 255 / 7);
    EXPECT_EQ(palette[4 * i + 1], 5 * 255 / 7);
    EXPECT_EQ(palette[4 * i + 0], 170);

    // An empty width and a depth of 1 bit are both refused, and Fill then fails because there is
    // no bitmap to fill.
    CGLDrawingDIB bad;
    EXPECT_FALSE(bad.Create(0, 10, 24));
    EXPECT_FALSE(bad.Create(10, 10, 1));
    EXPECT_FALSE(bad.Fill(0));
}

TEST(GLDrawingDIBTest, DrawingReachesThePixelsAtEveryDepth) {
    for (int bits : {24, 16, 8}) {
        SCOPED_TRACE(bits);
        CGLDrawingDIB dib;
        ASSERT_TRUE(dib.Create(20, 10, bits, 1));
        // The fill shows where nothing is drawn; the drawn right half is pure green.
        ASSERT_TRUE(dib.Fill(0x000000FF));
        CDrawingParameters parameters;
        parameters.projection.flags = KTProjection::kOrthographic;
        parameters.projection.orthoScale = 1;
        parameters.projection.nearPlane = -1;
        parameters.projection.farPlane = 1;
        // Going through the bitmap fills in the output and viewport sizes, which is why the test
        // sets only the scale and the planes. It also leaves the context current for the GL calls
        // that follow.
        dib.SetupProjection(&parameters);
        EXPECT_EQ(parameters.projection.outputWidth, 20);
        EXPECT_EQ(parameters.projection.viewportHeight, 10);
        // Only depth is cleared, because clearing colour as well would wipe out the fill that the
        // left half is checked for.
        glClear(GL_DEPTH_BUFFER_BIT);
        glDisable(GL_CULL_FACE);
        glColor3f(0, 1, 0);
        // At one unit per pixel the 20 x 10 view runs from -10 to 9 across and from -5 to 4
        // upwards. The rectangle from x = 0 therefore covers the right half at full height,
        // leaving column 2 to the fill and putting column 15 under the green.
        glRectf(0, -5, 10, 5);
        ASSERT_TRUE(dib.Release());
        // The pixels are read only after Release has ended the drawing. Row 5 lies in the middle,
        // and any other row would serve as well, since the rectangle covers the full height.
        const uint8_t* row = dib.GetBits() + dib.GetStride() * 5;
        if (bits == 24) {
            // The fill colour has red in its low byte, whereas a 24-bit pixel is stored as blue,
            // green, red, so red is found at byte 2 of the pixel.
            EXPECT_EQ(row[3 * 2 + 2], 255);  // red at the left
            EXPECT_EQ(row[3 * 15 + 1], 255); // green at the right
            EXPECT_EQ(row[3 * 15 + 2], 0);
        } else if (bits == 16) {
            // A 16-bit pixel is stored low byte first with five bits to a channel: full red is 31
            // << 10 = 0x7C00 and full green is 31 << 5 = 0x03E0.
            EXPECT_EQ(row[2 * 2] | (row[2 * 2 + 1] << 8), 0x7C00);
            EXPECT_EQ(row[2 * 15] | (row[2 * 15 + 1] << 8), 0x03E0);
        } else {
            // An 8-bit pixel is an index in the layout of the palette test, with red in the low
            // three bits and green in the next three. Full red is 7 and full green is 56.
            EXPECT_EQ(row[2], 7);
            EXPECT_EQ(row[15], 7 << 3);
        }
    }
}

// A window of the X server, with a double-buffered visual, standing in for a view.
class TestWindow : public KTGLWindow {
public:
    // Every early return leaves m_window at 0, so a failed setup shows up through IsReady, and the
    // destructor frees just what had been made by then.
    TestWindow() {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        const int attributes[] = {GLX_DRAWABLE_TYPE,
                                  GLX_WINDOW_BIT,
                                  GLX_RENDER_TYPE,
                                  GLX_RGBA_BIT,
                                  GLX_DOUBLEBUFFER,
                                  True,
                                  GLX_RED_SIZE,
                                  8,
                                  GLX_GREEN_SIZE,
                                  8,
                                  GLX_BLUE_SIZE,
                                  8,
                                  GLX_DEPTH_SIZE,
                                  24,
                                  None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(m_display, DefaultScreen(m_display), attributes, &count);
        if (!configs || count < 1)
            return;
        XVisualInfo* visual = glXGetVisualFromFBConfig(m_display, configs[0]);
        // Only the array is freed here. The visual obtained from its first entry is a separate
        // allocation, needed until the window exists.
        XFree(configs);
        if (!visual)
            return;
        const Window root = RootWindow(m_display, visual->screen);
        XSetWindowAttributes set{};
        set.colormap = XCreateColormap(m_display, root, visual->visual, AllocNone);
        // The chosen visual may differ in depth from the root window's. X then rejects a window
        // that inherits its border or colormap from the parent, so both are set explicitly.
        set.border_pixel = 0;
        m_window = XCreateWindow(m_display, root, 0, 0, 48, 32, 0, visual->depth, InputOutput, visual->visual,
                                 CWColormap | CWBorderPixel, &set);
        m_colormap = set.colormap;
        XFree(visual);
        XMapWindow(m_display, m_window);
        // Xlib buffers requests, so the sync makes the server carry out the creation and mapping
        // before a context is made for the window.
        XSync(m_display, False);
    }
    // The window goes before its colormap, and the display closes last because both earlier calls
    // need the connection.
    ~TestWindow() override {
        if (m_window)
            XDestroyWindow(m_display, m_window);
        if (m_colormap)
            XFreeColormap(m_display, m_colormap);
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool IsReady() const { return m_window != 0; }
    void* GetXDisplay() const override { return m_display; }
    unsigned long GetXWindow() const override { return m_window; }
    // The width and height must match the size passed to XCreateWindow, since the test takes its
    // projection from them and expects a 48 x 32 viewport.
    int GetPixelWidth() const override { return 48; }
    int GetPixelHeight() const override { return 32; }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    Colormap m_colormap = 0;
};

TEST(GLContextTest, WindowContextDrawsIntoItsWindow) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X server";
    // The window is declared before the context so that it is destroyed after it, even when an
    // assertion ends the test early.
    TestWindow window;
    ASSERT_TRUE(window.IsReady());
    KTGLRenderingContext context;
    context.SetWindow(&window);
    // A window context cannot be made for off-screen flags.
    EXPECT_FALSE(context.Create(KTGLRenderingContext::kBitmapFlags, 24));
    // The refused attempt leaves the object usable: the same context can still be created with
    // window flags.
    ASSERT_TRUE(context.Create(KTGLRenderingContext::kWindowFlags, 32));
    EXPECT_TRUE(context.pixelFormat.flags & KT_PFD_DRAW_TO_WINDOW);
    EXPECT_TRUE(context.pixelFormat.flags & KT_PFD_DOUBLEBUFFER);

    CDrawingParameters parameters;
    parameters.targetWindow = &window;
    SetPerspective(parameters, window.GetPixelWidth(), window.GetPixelHeight(), 50, 1, 10);
    context.SetupProjection(&parameters);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 48);
    EXPECT_EQ(viewport[3], 32);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFlush();
    GLubyte pixel[4] = {};
    // With double buffering the clear went to the back buffer, so that is the one to read. It has
    // to happen before SwapBuffers, after which the contents of the back buffer are undefined.
    glReadBuffer(GL_BACK);
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[2], 255);
    // The swap is made while the context is still current; releasing and destroying it come after.
    EXPECT_TRUE(context.SwapBuffers());
    EXPECT_TRUE(context.Release());
    EXPECT_TRUE(context.Destroy());
}

} // namespace
