// The preview view's export run, from a new user's animated cube to files opened by independent
// readers (FFmpeg's tools, rsvg-convert, Ghostscript), and the run's own rules: the prompt's cancel and
// changes, failures, a cancel flag left from a generation and the compressor kept for the active path.

#include "tests/app/PreviewViewTestSupport.h"

#include "export/KTRenderBitmapFilter.h"
#include "export/KTRenderExportFilter.h"
#include "export/KTRenderSWFFilter.h"
#include "geometry/CMeshObject.h"
#include "movie/KTRenderer.h"
#include "tests/support/gui/Scripts.h"

#include <wx/button.h>
#include <wx/image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace previewtest;

namespace {

// What a command prints.
std::string Output(const std::string& command) {
    std::string text;
    // A pipe that cannot be opened leaves the text empty, which callers meet as no frames or an
    // unparsable line, so their own checks report it.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        // Read by count, not by line: the raw video that DecodedFrames fetches this way holds zero
        // bytes, which a string read would take for an end.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

// The shell's exit status tells whether the name can be run. Tests use it to skip only the reading
// back by that tool; the export itself still runs.
bool HasTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// PSNR of two pictures of equal size (24-bit RGB rows), in dB; 99 for equal pictures.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Different sizes give 0 dB, below the 30 dB that the comparisons of exported frames ask for,
    // so a picture of the wrong size fails there instead of being read past its end.
    if (a.size() != b.size() || a.empty())
        return 0.0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
    // Without this the division below would be by zero.
    if (sum == 0)
        return 99.0;
    // The squared peak over the mean squared error, on a logarithmic scale. If every byte is off
    // by 8, the mean is 64 and the result is 10 * log10(65025 / 64), about 30.07 dB; off by 9 it
    // is about 29.05, so the tests' limit of 30 allows an even error of about 8 levels.
    return 10.0 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

// The picture's RGB bytes, top row first.
std::vector<uint8_t> RgbOf(const KTMemoryDIB& dib) {
    std::vector<uint8_t> rgb;
    // 3 for a 24-bit picture and 4 for a 32-bit one. The pixels are stored blue first, so offsets
    // 2, 1, 0 give red, green, blue, and a fourth byte is passed over.
    const int bytes = dib.GetBitsPerPixel() / 8;
    for (int y = 0; y < dib.GetHeight(); ++y) {
        const uint8_t* row = dib.GetScanLine(y);
        for (int x = 0; x < dib.GetWidth(); ++x)
            rgb.insert(rgb.end(), {row[x * bytes + 2], row[x * bytes + 1], row[x * bytes]});
    }
    return rgb;
}

// The frames of an image sequence or video as FFmpeg decodes them, as RGB bytes.
std::vector<std::vector<uint8_t>> DecodedFrames(const std::string& input, int width, int height,
                                                const std::string& inputOptions = "") {
    // The input options stand before -i because FFmpeg applies options to the file that follows
    // them. The output is bare rgb24 without headers, so frames can be cut out by size alone;
    // error text is dropped to keep it out of the bytes.
    const std::string raw = Output("ffmpeg -v error " + inputOptions + " -i '" + input +
                                   "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    std::vector<std::vector<uint8_t>> frames;
    // At 160 x 120 a frame takes 57600 bytes, so four frames are 230400 bytes. The loop drops an
    // incomplete last frame, and its size test keeps a zero width or height from looping for ever.
    const size_t size = size_t(width) * size_t(height) * 3;
    for (size_t at = 0; size > 0 && at + size <= raw.size(); at += size)
        frames.emplace_back(raw.begin() + long(at), raw.begin() + long(at + size));
    return frames;
}

// Steps shared by the tests, in the order they are used: AnimateCube where the frames must differ,
// Generate to render four frames, then the export settings, then Export. The settings live in the
// document's export data, so a test changes them between exports without generating again.
class PreviewExportRunTest : public PreviewViewTest {
protected:
    // The cube moved in animate mode at two times, so that the frames differ.
    void AnimateCube() {
        C3DObject* cube = doc->GetScene()->GetChildCount() > 0 ? doc->GetScene()->GetChildAt(0) : nullptr;
        ASSERT_NE(cube, nullptr);
        ASSERT_TRUE(Send(cmd::kAnimateToggle));
        // The same length that Generate later passes to ShowPreview, so the two positions set
        // below lie within the previewed animation.
        doc->GetAnimationParameters().length = 4;
        doc->SetTime(2.0, true);
        cube->SetPosition(CVector(1.0, 0.5, 0.0));
        // The time is moved before the position is set, so each position belongs to its own time;
        // the other order would put both changes at the wrong times.
        doc->SetTime(4.0, true);
        cube->SetPosition(CVector(-1.0, -0.5, 0.0));
        doc->SetTime(0.0, true);
        // The second toggle undoes the first, so the test goes on outside animate mode.
        ASSERT_TRUE(Send(cmd::kAnimateToggle));
        guitest::PumpUntilIdle();
    }
    // A button of the preview tool bar clicked with the mouse.
    void ClickToolbarButton(int id) {
        wxWindow* button = frame->GetPreviewAnimationToolbar()->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        // The button may still be hidden or disabled while the interface catches up, and a click
        // then would have no effect.
        ASSERT_TRUE(guitest::WaitFor([&] { return button->IsShownOnScreen() && button->IsEnabled(); },
                                     "the tool bar button " + std::to_string(id) + " can be clicked"));
        guitest::Click(button, wxPoint(button->GetClientSize().x / 2, button->GetClientSize().y / 2));
        guitest::PumpUntilIdle();
    }
    // Generates every frame at the size through the tool bar's preview button.
    CAppPreviewView* Generate(bool raster, int width, int height) {
        CAppPreviewView* view = ShowPreview(4);
        if (view == nullptr)
            return nullptr;
        // The output settings and the pixel size are written to the document first and only then
        // applied to the view, so that the click below generates with them.
        doc->GetExportData().m_rasterOutput = raster ? 1 : 0;
        doc->GetExportData().m_rasterSampleLevel = 0;
        SetOutputPixels(width, height);
        view->ApplySettings();
        ClickToolbarButton(CPreviewAnimationToolbar::kPreviewId);
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
        // this method returns the view. Callers therefore check for null themselves.
        EXPECT_TRUE(WaitUntilIdle(view));
        EXPECT_TRUE(view->AllRendered());
        return view;
    }
    // Exports through the export button (or the selected frames' command) to the path.
    void Export(CAppPreviewView* view, const fs::path& path, int command = CPreviewAnimationToolbar::kExportId) {
        // The answer is queued before the command is sent, as the file prompt opens while the
        // command is handled. The script stays alive until the export has ended.
        guitest::PromptScript prompts;
        prompts.AnswerFile({path.string()});
        if (command == CPreviewAnimationToolbar::kExportId)
            ClickToolbarButton(command);
        else
            ASSERT_TRUE(Send(command));
        ASSERT_TRUE(WaitUntilIdle(view));
        guitest::PumpUntilIdle();
    }
    // Also turns raster output off, since the vector type counts only on the vector path. Tests
    // that export pictures set m_rasterOutput themselves.
    void SetVectorType(int32_t type) {
        doc->GetExportData().m_vectorExportType = type;
        doc->GetExportData().m_rasterOutput = 0;
    }
};

TEST_F(PreviewExportRunTest, ANewUsersAnimatedCubeIsExportedInEveryFormatAndReadBack) {
    AnimateCube();
    CAppPreviewView* view = Generate(false, 160, 120);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetFrameCount(), 4);
    const KTMemoryDIB first = ViewFrame(view, 0), last = ViewFrame(view, 3);
    // Were the frames alike, the comparisons frame by frame below could not notice a wrong order
    // or a repeated frame.
    EXPECT_LT(Psnr(RgbOf(first), RgbOf(last)), 40.0) << "the frames differ";
    guitest::SavePicture(guitest::ScreenShot(view->GetCanvas()), "app/preview_vector_frame.png");

    // The numbered PNG files, read back by FFmpeg's image demuxer against the view's frames.
    doc->GetExportData().m_rasterExportType = 1;
    // The frames were generated on the vector path; raster output is switched on just for this
    // export, so that the raster type picks the PNG files, and is switched off again afterwards.
    doc->GetExportData().m_rasterOutput = 1;
    doc->GetExportData().m_bitDepth = 24;
    Export(view, folder / "frames.png");
    doc->GetExportData().m_rasterOutput = 0;
    if (HasTool("ffmpeg")) {
        // The prompt was answered with frames.png, while the files carry a four-digit number
        // before the extension, such as frames-0001.png.
        const auto frames = DecodedFrames((folder / "frames-%04d.png").string(), 160, 120);
        ASSERT_EQ(frames.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            const std::vector<uint8_t> expected = RgbOf(ViewFrame(view, i));
            EXPECT_GE(Psnr(frames[size_t(i)], expected), 30.0) << "frame " << i;
            // The images are created uncleared because the copies below fill them whole: 160 x 120
            // x 3 bytes each. They are saved side by side for looking at when a comparison fails.
            wxImage decoded(160, 120, false), movie(160, 120, false);
            std::copy(frames[size_t(i)].begin(), frames[size_t(i)].end(), decoded.GetData());
            std::copy(expected.begin(), expected.end(), movie.GetData());
            guitest::SavePicture(decoded, "app/preview_png_" + std::to_string(i) + ".png");
            guitest::SavePicture(movie, "app/preview_movie_" + std::to_string(i) + ".png");
        }
    }

    // The video formats: frame count, size and rate from the animation.
    const struct {
        int32_t type;
        const char* name;
    } kVideos[] = {{CExportData::kTypeFLV, "movie.flv"},
                   {CExportData::kTypeAVI, "movie.avi"},
                   {CExportData::kTypeQuickTime, "movie.mov"}};
    for (const auto& video : kVideos) {
        SetVectorType(video.type);
        Export(view, folder / video.name);
        ASSERT_TRUE(fs::exists(folder / video.name)) << video.name;
        // That the file exists has been checked by now; without ffprobe only its contents go
        // unread.
        if (!HasTool("ffprobe"))
            continue;
        // With -count_frames ffprobe decodes the stream and counts, instead of relying on the
        // header. The answer is one line such as 160,120,12/1,4.
        const std::string probe =
            Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                   "stream=width,height,r_frame_rate,nb_read_frames -of csv=p=0 '" +
                   (folder / video.name).string() + "'");
        int width = 0, height = 0, frames = 0, num = 0, den = 1;
        // The rate is printed as a fraction before the frame count, hence the order of the
        // arguments. Fewer than five numbers, as from an unreadable file, stop the test here.
        ASSERT_EQ(std::sscanf(probe.c_str(), "%d,%d,%d/%d,%d", &width, &height, &num, &den, &frames), 5) << probe;
        EXPECT_EQ(width, 160) << video.name;
        EXPECT_EQ(height, 120) << video.name;
        EXPECT_EQ(frames, 4) << video.name;
        // A container may store the rate as a rounded fraction, such as 1000000/83333, so the
        // quotient is compared with a small tolerance.
        EXPECT_NEAR(double(num) / double(den), 12.0, 0.05) << video.name;
    }

    // SVG through rsvg-convert, EPS through Ghostscript, SWF and KLVT by their headers.
    SetVectorType(CExportData::kTypeSVG);
    doc->GetExportData().m_svgOptionA = 0;
    Export(view, folder / "movie.svg");
    ASSERT_TRUE(fs::exists(folder / "movie.svg"));
    if (HasTool("rsvg-convert")) {
        EXPECT_EQ(std::system(("rsvg-convert -o '" + (folder / "svg.png").string() + "' '" +
                               (folder / "movie.svg").string() + "'")
                                  .c_str()),
                  0);
    }
    SetVectorType(CExportData::kTypeEPS);
    Export(view, folder / "movie.eps");
    // EPS is written as numbered files, one of which is checked, although the prompt was given
    // movie.eps.
    ASSERT_TRUE(fs::exists(folder / "movie-0001.eps"));
    if (HasTool("gs")) {
        // The nullpage device interprets the page without writing a picture, so the exit status
        // alone tells whether the PostScript runs.
        EXPECT_EQ(std::system(("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage '" +
                               (folder / "movie-0001.eps").string() + "' >/dev/null 2>&1")
                                  .c_str()),
                  0);
    }
    SetVectorType(CExportData::kTypeSWF);
    Export(view, folder / "movie.swf");
    std::ifstream swf(folder / "movie.swf", std::ios::binary);
    // Zeroed so that a missing or too short file fails the checks below.
    char header[4] = {};
    swf.read(header, 4);
    // An SWF file starts with FWS when it is uncompressed and CWS when it is compressed; the byte
    // after that is the format version.
    EXPECT_TRUE((header[0] == 'F' || header[0] == 'C') && header[1] == 'W' && header[2] == 'S');
    EXPECT_EQ(header[3], 5);
}

TEST_F(PreviewExportRunTest, TheRasterPathExportsAPngSequenceEqualToTheViewsFrames) {
    AnimateCube();
    CAppPreviewView* view = Generate(true, 80, 60);
    ASSERT_NE(view, nullptr);
    // Raster output is still on from Generate, so only the type and the depth are chosen here.
    doc->GetExportData().m_rasterExportType = 1;
    doc->GetExportData().m_bitDepth = 24;
    Export(view, folder / "traced.png");
    // File numbers start at 1 and the view's frames at 0: traced-0001.png is compared with frame
    // 0. The program's own reader is used, so this test needs no outside tool.
    for (int i = 1; i <= 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "traced-%04d.png", i);
        KTMemoryDIB read;
        int severity = 0;
        KTString reason, description;
        ASSERT_TRUE(read.ReadImageFile((folder / name).c_str(), severity, reason, description)) << name;
        EXPECT_GE(Psnr(RgbOf(read), RgbOf(ViewFrame(view, i - 1))), 30.0) << name;
    }
}

TEST_F(PreviewExportRunTest, SelectedFramesAreWrittenAscendingAndCode6AlwaysWrites24Bits) {
    CAppPreviewView* view = Generate(false, 64, 48);
    ASSERT_NE(view, nullptr);
    // Given out of order on purpose. SelectOnly only sets flags on the frames, so the export has
    // to build its own ascending list.
    SelectOnly(view, {3, 0, 2});
    doc->GetExportData().m_rasterOutput = 1;
    doc->GetExportData().m_rasterExportType = 6;
    // Set to 32 so that the 24 found in the filter below cannot simply be the document's setting.
    doc->GetExportData().m_bitDepth = 32;
    Export(view, folder / "picked.jpg", CPreviewAnimationToolbar::kExportFramesId);
    // Must hold before the next check, which reads three entries from the start of the list.
    ASSERT_EQ(view->GetFrameListCount(), 3);
    EXPECT_EQ(std::vector<int32_t>(view->GetFrameList().begin(), view->GetFrameList().begin() + 3),
              (std::vector<int32_t>{0, 2, 3}));
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        files += entry.path().extension() == ".jpg" ? 1 : 0;
    EXPECT_EQ(files, 3);
    std::unique_ptr<KTRenderExportFilter> jpeg = view->CreateExportFilter(doc->GetExportData(), true);
    EXPECT_EQ(static_cast<KTRenderBitmapFilter&>(*jpeg).m_bitDepth, 24);
    EXPECT_EQ(std::string(static_cast<KTRenderBitmapFilter&>(*jpeg).m_formatName.GetString()), "JPG");

    // SWF and KLVT differ in the KLVT option only.
    CExportData settings = doc->GetExportData();
    settings.m_rasterOutput = 0;
    settings.m_vectorExportType = CExportData::kTypeSWF;
    std::unique_ptr<KTRenderExportFilter> swf = view->CreateExportFilter(settings, true);
    settings.m_vectorExportType = CExportData::kTypeKLVT;
    std::unique_ptr<KTRenderExportFilter> klvt = view->CreateExportFilter(settings, true);
    // Exclusive or keeps just the bits in which the two differ, so equality means that the KLVT
    // bit is set in one of them and all other options agree.
    EXPECT_EQ(swf->m_options ^ klvt->m_options, KTRenderExportFilter::kOptionKLVT);
    EXPECT_EQ(static_cast<KTRenderSWFFilter&>(*swf).m_jpegQuality,
              static_cast<KTRenderSWFFilter&>(*klvt).m_jpegQuality);
}

TEST_F(PreviewExportRunTest, ThePromptDecidesWhetherTheDocumentIsModified) {
    CAppPreviewView* view = Generate(false, 64, 48);
    ASSERT_NE(view, nullptr);
    SetVectorType(CExportData::kTypeSWF);
    doc->GetExportData().m_outputFolder = folder.string().c_str();
    doc->GetExportData().m_outputFileName = "same.swf";
    // Cleared after the settings above are written, so that whatever marks the document later
    // comes from the exports.
    doc->Modify(false);
    {
        guitest::PromptScript prompts;
        prompts.CancelFile();
        ClickToolbarButton(CPreviewAnimationToolbar::kExportId);
        ASSERT_TRUE(WaitUntilIdle(view));
    }
    EXPECT_FALSE(doc->IsModified());
    // A cancelled prompt must give the interface back: the menu and the tool bar are usable again.
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabledTop(0));
    EXPECT_TRUE(frame->GetPreviewAnimationToolbar()->IsEnabled());
    // The same folder and name: nothing changed.
    Export(view, folder / "same.swf");
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(fs::exists(folder / "same.swf"));
    // Only the name differs from the stored one, and that is enough to mark the document as
    // modified and to store the new name.
    Export(view, folder / "other.swf");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(std::string(doc->GetExportData().m_outputFileName.GetString()), "other.swf");
}

TEST_F(PreviewExportRunTest, AFailedExportWarnsAndLeavesNoFileAndACancelledGenerationDoesNotStopIt) {
    CAppPreviewView* view = Generate(false, 64, 48);
    ASSERT_NE(view, nullptr);
    SetVectorType(CExportData::kTypeSWF);
    // A folder that cannot be written to (it does not exist).
    const fs::path missing = folder / "missing";
    {
        guitest::MessageBoxScript boxes;
        // The empty text fits whatever the message says; what is pinned down is a warning with a
        // single OK button.
        boxes.ExpectContaining("", platform::kMessageOk | platform::kMessageIconWarning, platform::kAnswerOk);
        Export(view, missing / "movie.swf");
    }
    EXPECT_FALSE(fs::exists(missing / "movie.swf"));
    // Looks for the name inside longer names too, so a leftover such as movie.swf with a suffix in
    // the parent folder would also be found.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find("movie.swf"), std::string::npos) << entry.path();

    // A cancel flag left set by a generation: the export starts afresh.
    view->GetHandover();
    // Nothing is running at this point, so the request is not used up by a worker and is still
    // pending when the next export starts.
    view->CancelRender();
    Export(view, folder / "after.swf");
    EXPECT_TRUE(fs::exists(folder / "after.swf"));
}

TEST_F(PreviewExportRunTest, AnAviExportKeepsTheCompressorInTheActivePathsSettingsOnly) {
    CAppPreviewView* view = Generate(false, 64, 48);
    ASSERT_NE(view, nullptr);
    SetVectorType(CExportData::kTypeAVI);
    CExportData& settings = doc->GetExportData();
    // The two paths get different values, so that a compressor stored in the wrong settings, or
    // copied from one to the other, would show.
    settings.m_vectorCodecs.aviKeyFrameEvery = 3;
    settings.m_rasterCodecs.aviKeyFrameEvery = 7;
    settings.m_rasterCodecs.aviQuality = 1234;
    Export(view, folder / "clip.avi");
    ASSERT_TRUE(fs::exists(folder / "clip.avi"));
    EXPECT_EQ(settings.m_vectorCodecs.aviKeyFrameEvery, 3);
    // The raster settings belong to the path not in use and must come through the export
    // untouched.
    EXPECT_EQ(settings.m_rasterCodecs.aviKeyFrameEvery, 7);
    EXPECT_EQ(settings.m_rasterCodecs.aviQuality, 1234);
}

} // namespace
