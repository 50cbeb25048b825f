// The XAML writer: both output forms well formed under xmllint with their animation, brushes and place
// matrices, the half-pixel widening of fill loops, escaping of hostile names in the document and its
// page, and failures that leave no files. Files go to <build>/test-output/xaml/.

#include "export/KTRenderXAMLFilter.h"

#include "tests/export/PictureCompare.h"
#include "tests/export/VectorTestSupport.h"
#include "tests/support/FileFaults.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>

using namespace exporttest;
namespace fs = std::filesystem;

namespace {

// Emptying the folder first matters because tests compare its complete listing or expect it to be
// empty; a file left from an earlier case or run would fail them. A later call with the same name
// therefore deletes the earlier case's output.
fs::path Folder(const std::string& name) {
    const fs::path dir = fs::path(KALVO_BINARY_DIR) / "test-output" / "xaml" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Takes xmllint's exit status as the verdict and discards its messages. A missing xmllint would
// also give a non-zero status, so callers ask HasTool first and skip the check without it. The
// path is quoted because one test puts quotes, ampersands and angle brackets in the file name.
bool WellFormed(const fs::path& path) {
    return RunCommand("xmllint --noout --nonet " + Quoted(path) + " 2>/dev/null") == 0;
}

// The search resumes one character after the last hit, so overlapping matches would count
// separately. Matching is plain text: callers end their patterns with a space, quote or equals
// sign where a longer name could otherwise match too.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

} // namespace

// Runs four exports of one movie, both forms as a whole movie and as frame 2 alone. The checks on
// shapes, gradients and matrices are shared, since frame 2 is present either way; the animation
// checks expect three entries for the movie and none for the single frame.
TEST(XAMLFilter, BothFormsAreWellFormedAndAnimateEveryFrame) {
    KTRenderer movie;
    ComparisonScene(movie);
    // The rate fixes the times checked below: frame 2 starts at 2/12 = 0.166667 s, lasts 1/12 =
    // 0.0833333 s, and the three frames together take 0.25 s.
    movie.SetFrameRate(12);
    // Form 0 shows frames as canvases whose opacity is animated and comes with an HTML page. Form
    // 1 swaps drawings with discrete key frames, keeps its brushes and pens as keyed resources,
    // and has no page.
    for (int target : {0, 1}) {
        for (bool all : {false, true}) {
            SCOPED_TRACE("form " + std::to_string(target) + (all ? ", all frames" : ", frame 2"));
            const fs::path out = Folder("forms");
            KTRenderXAMLFilter filter;
            filter.m_target = target;
            filter.m_loop = true;
            const fs::path path = out / "movie"; // no extension: ".xaml"
            const int frame = 2;
            ASSERT_TRUE(all ? filter.ExportMovie(&movie, path.c_str())
                            : filter.ExportMovieFrames(&movie, path.c_str(), 1, &frame))
                << filter.GetErrorText();
            const std::vector<std::string> files = target == 0
                                                       ? std::vector<std::string>{"movie.html", "movie.xaml"}
                                                       : std::vector<std::string>{"movie.xaml"};
            // Compares the full listing, so a stray extra file fails as surely as a missing one.
            // It is an ASSERT because the checks that follow read these files.
            ASSERT_EQ(kalvotest::FolderNames(out.string()), files);
            const std::string text = ReadText(out / "movie.xaml");
            // The document must open with the three bytes of the UTF-8 byte order mark.
            EXPECT_EQ(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
            EXPECT_FALSE(HasBareLineFeed(text));
            if (HasTool("xmllint")) {
                EXPECT_TRUE(WellFormed(out / "movie.xaml"));
                if (target == 0) {
                    EXPECT_TRUE(WellFormed(out / "movie.html"));
                }
            }
            // Frame 2 shows the shapes placed in frame 0 and 1 (minus the removed one), each through its
            // place matrix: the rotated gradient, the moved rectangle.
            const std::string transform = target == 0 ? "RenderTransform=\"" : "Transform=\"";
            // The rotation is 45 degrees. 0.707108 is 46341/65536 to six digits, the nearest value
            // in 16.16 fixed point; the exact cosine would print as 0.707107, so the last digit is
            // not a slip.
            EXPECT_NE(text.find(transform + "0.707108,0.707108,-0.707108,0.707108,130,65\""),
                      std::string::npos);
            EXPECT_NE(text.find(transform + "1,0,0,1,35,30\""), std::string::npos);
            // Radial radius: the distance from the centre to the rim (500 twips); stops keep their alpha.
            EXPECT_NE(text.find("RadiusX=\"25\" RadiusY=\"25\""), std::string::npos);
            // The offset is a stop position of 64 on the 0 to 255 scale: 64/255 = 0.25098. The
            // colour is written alpha first, so the leading FF is the opacity and 00B0B0 the red,
            // green and blue.
            EXPECT_NE(text.find("<GradientStop Offset=\"0.25098\" Color=\"#FF00B0B0\"/>"), std::string::npos);
            if (target == 0) {
                // The space at the end of the pattern keeps longer element names that begin the
                // same way out of the count.
                EXPECT_EQ(Count(text, "<DoubleAnimation "), all ? 3u : 0u);
                if (all) {
                    // Going from 1 to 1 holds the canvas fully opaque for the length of its frame.
                    // The canvas's own opacity is 0, as checked below, so without this entry the
                    // frame would stay hidden.
                    EXPECT_NE(
                        text.find(
                            "Storyboard.TargetName=\"Canvas2\" Storyboard.TargetProperty=\"Opacity\" "
                            "From=\"1\" To=\"1\" BeginTime=\"0:0:0.166667\" Duration=\"0:0:0.0833333\""),
                        std::string::npos);
                    // Follows from setting m_loop before the export.
                    EXPECT_NE(text.find("RepeatBehavior=\"Forever\""), std::string::npos);
                }
                // Canvases are numbered by their place in the output, not by movie frame: frame 2
                // exported alone becomes Canvas0. It must also be opaque from the start, because
                // no animation exists to reveal it.
                EXPECT_NE(text.find(all ? "x:Name=\"Canvas2\" Width=\"200\" Height=\"150\" Opacity=\"0\""
                                        : "x:Name=\"Canvas0\" Width=\"200\" Height=\"150\" Opacity=\"1\""),
                          std::string::npos);
                const std::string page = ReadText(out / "movie.html");
                EXPECT_FALSE(HasBareLineFeed(page));
                // The page names the document by its bare file name, without the folder, so the
                // pair can be moved together.
                EXPECT_NE(page.find("<param name=\"source\" value=\"movie.xaml\"/>"), std::string::npos);
            } else {
                EXPECT_EQ(Count(text, "<DiscreteObjectKeyFrame KeyTime="), all ? 3u : 0u);
                if (all) {
                    EXPECT_NE(text.find("<DiscreteObjectKeyFrame KeyTime=\"0:0:0.166667\">"),
                              std::string::npos);
                    // Three frames at 12 per second: 3/12 = 0.25 s for the whole animation.
                    EXPECT_NE(text.find("Duration=\"0:0:0.25\""), std::string::npos);
                }
                // Brush 0 is the transparent background; each frame starts with it over the bounds.
                EXPECT_NE(text.find("x:Key=\"Brush0\""), std::string::npos);
                EXPECT_EQ(
                    Count(text, "Brush=\"{StaticResource Brush0}\" Geometry=\"F1 M 0,0 L 200,0 L 200,150"),
                    all ? 3u : 1u);
                EXPECT_NE(text.find("<Pen x:Key=\"Pen0\" Thickness=\"3\""), std::string::npos);
            }
        }
    }
}

namespace {

// The value of the attribute name="..." in the element starting at at.
std::string Attribute(const std::string& text, size_t at, const std::string& name) {
    // Bounds the search to one tag. A match beyond the closing bracket belongs to a later element,
    // so the attribute counts as absent and the result is empty. This relies on attribute values
    // holding no raw closing bracket.
    const size_t end = text.find('>', at);
    // The leading space stops the name from matching the tail of a longer attribute name.
    const size_t a = text.find(" " + name + "=\"", at);
    if (a == std::string::npos || a > end)
        return {};
    // Skips the space, the name, the equals sign and the opening quote, hence the 3. For Viewport
    // that is 8 + 3 = 11 characters from the match to the value.
    const size_t from = a + name.size() + 3;
    return text.substr(from, text.find('"', from) - from);
}

} // namespace

TEST(XAMLFilter, BitmapFillsColourTransformsAndMasks) {
    KTRenderer movie;
    FeatureScene(movie, true);
    // The expected pixels come from the scene itself. Character 2 must be a shape whose first fill
    // style is a bitmap, because the casts here are unchecked; a scene that reorders its
    // characters or fills needs new indices.
    const auto* shape = static_cast<KTRenderShapeDef*>(movie.GetDictionary().Lookup(2));
    ASSERT_NE(shape, nullptr);
    const KTMemoryDIB* bitmap =
        static_cast<const KTFillStyleBitmap*>(shape->m_fillStyles.GetStyle(0))->m_bitmap;
    ASSERT_NE(bitmap, nullptr);
    // Traced on the solid colour checked at the end of this test, 0x3080C0: red 48 × 128/256 = 24
    // (18 hex), green 128 + 60 = 188 (BC), blue 192 × 300/256 = 225 (E1).
    const KTColorTransform warm = ColorTransform(128, 60, 300);
    for (int target : {0, 1}) {
        SCOPED_TRACE("form " + std::to_string(target));
        const fs::path out = Folder("features");
        KTRenderXAMLFilter filter;
        filter.m_target = target;
        ASSERT_TRUE(filter.ExportMovie(&movie, (out / "movie.xaml").c_str())) << filter.GetErrorText();
        const std::string text = ReadText(out / "movie.xaml");
        if (HasTool("xmllint")) {
            EXPECT_TRUE(WellFormed(out / "movie.xaml"));
        }
        // The mask clips frames 0 and 1 in frame coordinates; its own shape is not drawn.
        EXPECT_EQ(Count(text, target == 0 ? "<Canvas Clip=\"F0 M " : "<DrawingGroup ClipGeometry=\"F0 M "),
                  2u);
        const size_t clip = text.find(target == 0 ? "Clip=\"" : "ClipGeometry=\"");
        ASSERT_NE(clip, std::string::npos);
        // Cuts out the first clip's attribute up to its closing quote, so a corner found below
        // must belong to the mask's outline and not to some shape drawn later.
        const std::string area = text.substr(clip, text.find('"', text.find('"', clip) + 1) - clip);
        // Taking off the placement gives the mask's own corners: 47.5,70 is (17.5, 0) and 90,87.5
        // is (60, 17.5). The leading space keeps 47.5 from matching inside a number such as 147.5.
        for (const char* corner : {" 47.5,70", " 72.5,70", " 90,87.5", " 30,87.5"}) // placed at (30, 70)
            EXPECT_NE(area.find(corner), std::string::npos) << corner;
        if (target == 0) {
            EXPECT_EQ(text.find("#FFFF0000"), std::string::npos); // the mask's red line
        }
        // Every ImageBrush shows a picture beside the document: the bitmap's texels over its viewport,
        // repeated when tiled, edge texels repeated when not, some through the warm colour transform.
        int plain = 0, transformed = 0, tiled = 0;
        for (size_t at = text.find("<ImageBrush"); at != std::string::npos;
             at = text.find("<ImageBrush", at + 1)) {
            const std::string source = Attribute(text, at, "ImageSource");
            int x0 = 0, y0 = 0, w = 0, h = 0;
            // Insists on four whole numbers, since they are used as texel coordinates: the first
            // two say which texel the picture's top left pixel shows, the others give its size.
            ASSERT_EQ(std::sscanf(Attribute(text, at, "Viewport").c_str(), "%d,%d,%d,%d", &x0, &y0, &w, &h),
                      4);
            // A brush without the attribute yields an empty string and so counts as not tiled.
            const bool tile = Attribute(text, at, "TileMode") == "Tile";
            // ImageSource is resolved against the output folder, which also proves that the
            // picture was written beside the document.
            const Picture picture = ReadPng(out / source);
            ASSERT_EQ(picture.width, w) << source;
            ASSERT_EQ(picture.height, h) << source;
            // Both start true and a single differing pixel clears them for good, so a picture must
            // match one version throughout; a mix of plain and transformed pixels fails.
            bool asIs = true, warmed = true;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Tiling wraps and padding clamps. With a bitmap 4 texels wide, column 5 shows
                    // texel 1 when tiled and texel 3 when not; column -1 of a padded picture shows
                    // texel 0.
                    const int u =
                        tile ? (x0 + x) % bitmap->GetWidth() : std::clamp(x0 + x, 0, bitmap->GetWidth() - 1);
                    const int v = tile ? (y0 + y) % bitmap->GetHeight()
                                       : std::clamp(y0 + y, 0, bitmap->GetHeight() - 1);
                    // Rows hold four bytes per texel with blue first, while the decoded picture
                    // has red first, hence the opposite index orders when packing. Alpha is forced
                    // to opaque on both sides, so this comparison covers colour alone.
                    const uint8_t* t = bitmap->GetRowAddress(v) + u * 4;
                    const uint32_t texel = 0xFF000000u | uint32_t(t[2]) << 16 | uint32_t(t[1]) << 8 | t[0];
                    const uint32_t hot = warm.ApplyToPixel(texel);
                    const uint8_t* p = picture.At(x, y);
                    const uint32_t got = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                    asIs &= got == texel;
                    warmed &= got == hot;
                }
            EXPECT_TRUE(asIs || warmed) << source;
            plain += asIs, transformed += warmed, tiled += tile;
        }
        // These minimums also guard the loop itself: a document without image brushes would pass
        // through it with nothing checked.
        EXPECT_GE(plain, 2);
        EXPECT_GE(transformed, 1);
        EXPECT_GE(tiled, 1);
        // The unsmoothed fill samples the nearest texel.
        EXPECT_NE(text.find("RenderOptions.BitmapScalingMode=\"NearestNeighbor\""), std::string::npos);
        // A transformed solid colour: 0x3080C0 with red × 128/256, green + 60, blue × 300/256 (clamped).
        EXPECT_NE(text.find("Color=\"#18BCE1\""), std::string::npos);
    }
}

TEST(XAMLFilter, SpritesShowTheirTimelinesInsideNestedClips) {
    KTRenderer movie;
    SpriteScene(movie);
    for (int target : {0, 1}) {
        SCOPED_TRACE("form " + std::to_string(target));
        const fs::path out = Folder("sprites");
        KTRenderXAMLFilter filter;
        filter.m_target = target;
        ASSERT_TRUE(filter.ExportMovie(&movie, (out / "movie.xaml").c_str())) << filter.GetErrorText();
        const std::string text = ReadText(out / "movie.xaml");
        if (HasTool("xmllint")) {
            EXPECT_TRUE(WellFormed(out / "movie.xaml"));
        }
        const std::string transform = target == 0 ? "RenderTransform=\"" : "Transform=\"";
        // Sprite 30 on its own (three quarters, at (10, 75)): its square at the sprite's origin in
        // frame 0, moved by (20, 10) pixels in frame 1, where its triangle joins it, and kept there in
        // frame 2 when the timeline starts again (the movie's placing a taken depth keeps its matrix);
        // both recoloured by the sprite's colour transform.
        EXPECT_EQ(Count(text, transform + "0.75,0,0,0.75,10,75\""), 1u);
        // The movement is scaled with the sprite: (20, 10) × 0.75 = (15, 7.5), added to (10, 75),
        // gives (25, 82.5). The count of 2 stands for frames 1 and 2.
        EXPECT_EQ(Count(text, transform + "0.75,0,0,0.75,25,82.5\""), 2u);
        // The triangle lies at (10, 15) within the sprite: 10 + 0.75 × 10 = 17.5 and 75 + 0.75 ×
        // 15 = 86.25.
        EXPECT_EQ(Count(text, transform + "0.75,0,0,0.75,17.5,86.25\""), 2u);
        EXPECT_NE(text.find("#688A20"), std::string::npos);
        // Sprite 30 inside sprite 31 is clipped by 31's mask within the root's mask: two clips, one
        // inside the other, before its first shape.
        const std::string clip = target == 0 ? "<Canvas Clip=\"" : "<DrawingGroup ClipGeometry=\"";
        const size_t outer = text.find(clip);
        ASSERT_NE(outer, std::string::npos);
        const size_t next = text.find('\n', outer) + 1;
        EXPECT_EQ(text.compare(text.find_first_not_of('\t', next), clip.size(), clip), 0);
        // Nesting is read from the indentation, one tab per level. The left side counts the tabs
        // of the line after the outer clip, the right side those before the outer clip plus one;
        // with 3 tabs outside, the inner clip must have 4.
        EXPECT_EQ(text.find_first_not_of('\t', next) - next, outer - text.rfind('\n', outer) - 1 + 1);
        EXPECT_EQ(Count(text, clip), 6u); // both clips in each of the three frames
    }
}

// The first two rectangles differ in size but not in colour, and must share a brush; the third
// differs in alpha alone and must not. Form 1 is used because its brushes carry keys that can be
// counted.
TEST(XAMLFilter, EqualFillStylesShareOneBrush) {
    KTRenderer movie;
    MakeMovie(movie, 1, 40, 40);
    Rectangle(movie, 1, KTIntRect(0, 0, 200, 200), 0x336699FF);
    Rectangle(movie, 2, KTIntRect(0, 0, 300, 100), 0x336699FF);
    Rectangle(movie, 3, KTIntRect(0, 0, 100, 300), 0x33669980);
    Place(movie, 0, 1, 1), Place(movie, 0, 2, 2), Place(movie, 0, 3, 3);
    const fs::path out = Folder("brushes");
    KTRenderXAMLFilter filter;
    filter.m_target = 1;
    ASSERT_TRUE(filter.ExportMovie(&movie, (out / "b.xaml").c_str())) << filter.GetErrorText();
    const std::string text = ReadText(out / "b.xaml");
    // Transparent, the movie's white background shape, opaque, translucent.
    EXPECT_EQ(Count(text, "<SolidColorBrush x:Key="), 4u);
    // Keys follow the order listed above from zero, so Brush2 is the opaque colour, referred to
    // once by each of the first two rectangles.
    EXPECT_EQ(Count(text, "{StaticResource Brush2}"), 2u);
    // The low byte of the scene's colour value is alpha: 0x80 is 128, and 128/255 = 0.501961. It
    // appears as the brush's opacity, leaving the colour with six digits.
    EXPECT_NE(text.find("x:Key=\"Brush3\" Color=\"#336699\" Opacity=\"0.501961\""), std::string::npos);
}

// Spread and interpolation modes are written on the brush only where they differ from pad and sRGB
// interpolation, in both forms, so pad gradients in plain RGB come out as before.
TEST(XAMLFilter, GradientSpreadAndInterpolation) {
    // Made once for the whole test, so the outputs pile up in it; the file name is built from
    // form, type, spread and interpolation to keep the cases apart.
    const fs::path out = Folder("spread");
    struct Case {
        uint8_t spread, interpolation;
        const char* spreadText; // null: no SpreadMethod
        bool linear;            // ScRgbLinearInterpolation
    } cases[] = {{KTFillStyleGradient::kPad, KTFillStyleGradient::kInterpolateRGB, nullptr, false},
                 {KTFillStyleGradient::kReflect, KTFillStyleGradient::kInterpolateRGB, "Reflect", false},
                 {KTFillStyleGradient::kRepeat, KTFillStyleGradient::kInterpolateRGB, "Repeat", false},
                 {3, KTFillStyleGradient::kInterpolateRGB, nullptr, false}, // reserved: drawn as pad
                 {KTFillStyleGradient::kPad, KTFillStyleGradient::kInterpolateLinearRGB, nullptr, true},
                 {KTFillStyleGradient::kRepeat, KTFillStyleGradient::kInterpolateLinearRGB, "Repeat", true}};
    for (int target : {0, 1})
        for (const uint8_t type : {KTFillStyleGradient::kLinear, KTFillStyleGradient::kRadial})
            for (const Case& c : cases) {
                const bool isLinear = type == KTFillStyleGradient::kLinear;
                const std::string name = std::to_string(target) + (isLinear ? "linear" : "radial") +
                                         std::to_string(c.spread) + std::to_string(c.interpolation);
                SCOPED_TRACE(name);
                KTRenderer movie;
                SpreadScene(movie, type, c.spread, c.interpolation);
                KTRenderXAMLFilter filter;
                filter.m_target = target;
                const fs::path path = out / (name + ".xaml");
                ASSERT_TRUE(filter.ExportMovie(&movie, path.c_str())) << filter.GetErrorText();
                const std::string element =
                    ElementText(ReadText(path), isLinear ? "<LinearGradientBrush" : "<RadialGradientBrush");
                // Needed before the checks for absent attributes, which an empty string would
                // satisfy.
                ASSERT_FALSE(element.empty());
                if (c.spreadText)
                    EXPECT_NE(element.find(std::string(" SpreadMethod=\"") + c.spreadText + "\""),
                              std::string::npos)
                        << element;
                else
                    EXPECT_EQ(element.find("SpreadMethod"), std::string::npos) << element;
                // Comparing the search result with the flag checks both ways: the attribute must
                // be there for linear RGB and must be missing otherwise.
                EXPECT_EQ(element.find(" ColorInterpolationMode=\"ScRgbLinearInterpolation\"") !=
                              std::string::npos,
                          c.linear)
                    << element;
                if (HasTool("xmllint")) {
                    EXPECT_TRUE(WellFormed(path));
                }
            }
}

// Gradients that differ only in their spread or interpolation keep brushes of their own.
TEST(XAMLFilter, GradientsDifferingInModesDoNotShareABrush) {
    KTRenderer movie;
    MakeMovie(movie, 1, 40, 40);
    int id = 1;
    // The matrix, stops and outline are the same in each pass, leaving the two modes as the sole
    // reason for separate brushes. The first pair is the default one and writes neither attribute,
    // which is why each attribute is expected once among three brushes.
    for (const auto& [spread, interpolation] :
         {std::pair{KTFillStyleGradient::kPad, KTFillStyleGradient::kInterpolateRGB},
          std::pair{KTFillStyleGradient::kReflect, KTFillStyleGradient::kInterpolateRGB},
          std::pair{KTFillStyleGradient::kPad, KTFillStyleGradient::kInterpolateLinearRGB}}) {
        KTFillStyleGradient g = Gradient(KTFillStyleGradient::kLinear, KTFixedMatrix(1600, 0, 0, 1600, 400, 400),
                                         {{0, 0x000000FF}, {255, 0xFFFFFFFF}});
        g.m_spread = spread, g.m_interpolation = interpolation;
        FilledPolygon(movie, id, Corners(KTIntRect(0, 0, 800, 800)), &g);
        Place(movie, 0, id, id);
        ++id;
    }
    const fs::path out = Folder("mode-brushes");
    KTRenderXAMLFilter filter;
    filter.m_target = 1;
    ASSERT_TRUE(filter.ExportMovie(&movie, (out / "b.xaml").c_str())) << filter.GetErrorText();
    const std::string text = ReadText(out / "b.xaml");
    EXPECT_EQ(Count(text, "<LinearGradientBrush x:Key="), 3u);
    EXPECT_EQ(Count(text, " SpreadMethod=\"Reflect\""), 1u);
    EXPECT_EQ(Count(text, " ColorInterpolationMode=\"ScRgbLinearInterpolation\""), 1u);
}

// The two cases trace the same square in opposite directions. A widening that took its outward
// side from a fixed direction of travel would shrink one of them, leaving corners 4.5 from the
// centre instead of 5.5.
TEST(XAMLFilter, WidenedLoopsGrowByHalfAPixelWhicheverWayTheyRun) {
    struct Case {
        std::vector<float> x, y;
    } cases[] = {{{0, 0, 10, 10, 0}, {0, 10, 10, 0, 0}}, {{0, 10, 10, 0, 0}, {0, 0, 10, 10, 0}}};
    // Taken by value because WidenLoop changes the coordinate arrays in place.
    for (Case c : cases) {
        KTRenderXAMLFilter::WidenLoop(c.x.data(), c.y.data(), 5);
        for (int i = 0; i < 5; ++i) {
            // The square is centred on 5, so 0 must become -0.5 and 10 must become 10.5, both 5.5
            // away.
            EXPECT_NEAR(std::fabs(c.x[size_t(i)] - 5), 5.5, 1e-4) << i;
            EXPECT_NEAR(std::fabs(c.y[size_t(i)] - 5), 5.5, 1e-4) << i;
        }
        // The fifth point repeats the first and must still equal it exactly, not just nearly, or
        // the loop would no longer be closed.
        EXPECT_EQ(c.x[4], c.x[0]);
        EXPECT_EQ(c.y[4], c.y[0]);
    }
    // 3725.5 s is 1 h (3600), 2 min (120) and 5.5 s; the parts are written without leading zeros.
    EXPECT_EQ(KTRenderXAMLFilter::TimeValue(3725.5), "1:2:5.5");
}

TEST(XAMLFilter, HostileNamesAreEscapedInDocumentAndPage) {
    const fs::path out = Folder("names");
    KTRenderer movie;
    FeatureScene(movie, true);
    // Mixes characters that are special in markup with a double hyphen, which XML forbids inside
    // comments, and a two-byte UTF-8 letter.
    const std::string name = "a\"b&c<d>--e'\xC3\xA9";
    // The form is left at its default, which also writes the page checked here.
    KTRenderXAMLFilter filter;
    const fs::path path = out / (name + ".xaml");
    ASSERT_TRUE(filter.ExportMovie(&movie, path.c_str())) << filter.GetErrorText();
    const fs::path page = out / (name + ".html");
    if (HasTool("xmllint")) {
        EXPECT_TRUE(WellFormed(path));
        EXPECT_TRUE(WellFormed(page));
    }
    const std::string html = ReadText(page);
    // References are percent-encoded byte by byte, so the accented letter becomes %C3%A9, while
    // the hyphens stay as they are.
    EXPECT_NE(html.find("value=\"a%22b%26c%3Cd%3E--e%27%C3%A9.xaml\""), std::string::npos);
    // The raw name may not appear anywhere in the page, whether in a title, a comment or an
    // attribute.
    EXPECT_EQ(html.find(name), std::string::npos);
    // The pictures of bitmap fills are named after the document.
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("ImageSource=\"a%22b%26c%3Cd%3E--e%27%C3%A9-bitmap1.png\""), std::string::npos);
    EXPECT_EQ(text.find(name), std::string::npos);
    // On disk the picture keeps the raw name; the encoding applies to the reference alone.
    EXPECT_TRUE(fs::exists(out / (name + "-bitmap1.png")));
}

namespace {

// Stands in for a full disk: it writes nothing, sets errno and reports half the bytes, so 100
// requested gives 50. The caller has to notice the short count, since no exception or other signal
// is given.
class FailingXAMLFilter : public KTRenderXAMLFilter {
protected:
    size_t WriteOutput(FILE*, const char*, size_t count) override {
        errno = ENOSPC;
        return count / 2;
    }
};

// Lets the export go on up to 40 per cent and asks it to stop from 41, so an export reporting less
// at first is interrupted midway.
int CancelAtSecondFrame(void*, int percent) {
    return percent > 40 ? 1 : 0;
}

} // namespace

TEST(XAMLFilter, FailuresLeaveNoFilesAndSayWhy) {
    // The scene with bitmap fills makes the export write PNG files as well, so the clean-up is
    // tested for pictures as well as for the document and its page.
    for (bool pictures : {false, true})
        for (int target : {0, 1}) {
            KTRenderer movie;
            if (pictures)
                FeatureScene(movie, true);
            else
                ComparisonScene(movie);
            // The four cases share one movie, so a failed export must leave it fit for the next;
            // the filter is new each time and carries no error text or callback over.
            for (int kind = 0; kind < 4; ++kind) { // unwritable folder, short write, cancel, file size limit
                SCOPED_TRACE(std::string(pictures ? "pictures, " : "") + "form " + std::to_string(target) +
                             ", case " + std::to_string(kind));
                const fs::path out = Folder("fail");
                FailingXAMLFilter failing;
                KTRenderXAMLFilter normal;
                KTRenderXAMLFilter& filter = kind == 1 ? failing : normal;
                filter.m_target = target;
                // The missing folder is not created here, and the listing at the end must be
                // empty, so the filter may not create it either.
                const fs::path path = kind == 0 ? out / "missing" / "movie.xaml" : out / "movie.xaml";
                if (kind == 2)
                    filter.m_progressCallback = CancelAtSecondFrame;
                bool ok;
                if (kind == 3) {
                    // The limit lives in its own block around the export, which ends before the
                    // checks run.
                    kalvotest::FileSizeLimit limit(300);
                    ok = filter.ExportMovie(&movie, path.c_str());
                } else {
                    ok = filter.ExportMovie(&movie, path.c_str());
                }
                EXPECT_FALSE(ok);
                // Holds for cancelling too: the caller gets a message, not just a false result.
                EXPECT_FALSE(filter.GetErrorText().IsEmpty());
                EXPECT_TRUE(kalvotest::FolderNames(out.string()).empty());
            }
        }
}
