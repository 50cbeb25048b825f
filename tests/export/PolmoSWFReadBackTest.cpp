// Frames the vector render driver made, written as SWF and read back through the movie's reader, draw
// exactly as the movie they came from.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "export/KTRenderSWFFilter.h"
#include "geometry/CSphereObject.h"
#include "movie/KTSWFReader.h"
#include "tests/render/PolmoSceneSupport.h"

using polmotest::DriverScene;
using polmotest::FacetedMesh;
using polmotest::Movie;

namespace {

// The result is row-major, so pixel (x, y) is element y * w + x; the centre check in the test
// indexes it that way.
std::vector<uint32_t> Picture(Movie& m, int frame, int w, int h) {
    m.movie.RenderFrame(frame, true);
    std::vector<uint32_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.push_back(m.Pixel(x, y));
    return out;
}

} // namespace

TEST(PolmoSWFReadBack, DriverFramesReadBackAndDrawIdentically) {
    constexpr int kW = 120, kH = 90;
    DriverScene s(kW, kH);
    s.driver.curveTolerance = 1.0;
    s.driver.engineOptions = 0x100; // fitted curves, so the file carries curved edges too
    const std::vector<int> quad = {0, 1, 2, 0, 2, 3};
    s.Add(FacetedMesh({{-3, -2, -8}, {3, -2, -8}, {3, 2, -8}, {-3, 2, -8}}, quad,
                      {{0.8f, 0.1f, 0.1f}, {0.8f, 0.1f, 0.1f}}));
    // The sphere object only supplies geometry: its triangles are copied out as faceted mesh data,
    // so it can be released before anything is rendered.
    auto* sphere = new CSphereObject;
    sphere->EnableUndo();
    sphere->SetRadius(1.2);
    sphere->SetSegments(24);
    sphere->SetRings(12);
    sphere->Regenerate();
    std::vector<CSVector> points;
    std::vector<int> corners;
    std::vector<polmotest::FaceColour> colours;
    // Triangles share no points here: each adds three of its own, shifted by -5 in z, and the
    // corner indices simply count up. Green alternates between 0.2 and 0.8 by triangle parity.
    for (int t = 0; t < sphere->GetTriangleCount(); ++t) {
        for (int c = 0; c < 3; ++c) {
            const CSVector& v = sphere->GetVertices().PositionAt(sphere->GetTriangle(t).vertices[c]);
            points.push_back(CSVector(v.x, v.y, v.z - 5.0f));
            corners.push_back(int(points.size()) - 1);
        }
        colours.push_back({0.1f, 0.2f + 0.6f * float(t % 2), 0.9f});
    }
    sphere->Release();
    s.Add(FacetedMesh(points, corners, colours));

    Movie original(kW, kH, 2);
    s.driver.renderer = &original.movie;
    ASSERT_TRUE(s.driver.Render(0, 1, 1, 2, nullptr));
    ASSERT_TRUE(s.driver.Render(1, 0, 2, 2, nullptr));

    // The process id in the directory name keeps test runs going on at the same time from writing
    // to the same file.
    const auto dir =
        std::filesystem::temp_directory_path() / ("kalvo-polmo-swf-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "frames.swf").string();
    KTRenderSWFFilter filter;
    ASSERT_TRUE(filter.ExportMovie(&original.movie, path.c_str())) << filter.GetErrorText();

    // The second movie starts with the same size and frame count, but its pictures can come only
    // from the file.
    Movie back(kW, kH, 2);
    KTSWFReader reader;
    reader.SetTrace(nullptr);
    ASSERT_EQ(reader.ReadFile(path.c_str(), &back.movie), 1) << reader.GetError();
    ASSERT_EQ(back.movie.GetFrameCount(), 2);
    for (int f = 0; f < 2; ++f) {
        const std::vector<uint32_t> want = Picture(original, f, kW, kH);
        // Two blank pictures would also compare equal, so the centre pixel, element 45 * 120 + 60
        // = 5460, must have been painted.
        EXPECT_NE(want[size_t(kH / 2 * kW + kW / 2)], Movie::kEmpty);
        // The comparison is exact, with no tolerance for a rounded coordinate or colour.
        EXPECT_EQ(Picture(back, f, kW, kH), want) << "frame " << f;
    }
    back.Save("polmo_swf_read_back.png");
    std::filesystem::remove_all(dir);
}
