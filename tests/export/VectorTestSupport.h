#pragma once
// Shared pieces of the vector text writers' tests: the comparison scene, running outside tools and
// reading files back.

#include "tests/export/ExportTestMovies.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace exporttest {

constexpr int kSceneWidth = 200, kSceneHeight = 150;

// Opaque and translucent fills, a linear and a three-stop radial gradient with an uneven middle stop,
// opaque strokes, and three frames in which objects persist, move and go.
inline void ComparisonScene(KTRenderer& movie) {
    MakeMovie(movie, 3, kSceneWidth, kSceneHeight);
    movie.SetBackgroundColor(0xF0E8D0FF);
    Rectangle(movie, 1, KTIntRect(0, 0, 1200, 800), 0xE03020FF, 0x101010FF, 60);
    Polygon(movie, 2, {{0, 0}, {1400, 200}, {700, 1100}}, 0x2040E080);

    movie.BeginShape(3, KTIntRect(0, 0, 1600, 1000));
    KTFillStyleGradient g;
    g.m_type = KTFillStyleGradient::kLinear;
    g.m_matrix = KTFixedMatrix(3200, 0, 0, 3200, 800, 500); // the gradient square over 1600 twips
    g.AddPoint(0, KTColorRGBA(0xFFD000FF));
    g.AddPoint(255, KTColorRGBA(0x6000C0FF));
    movie.AddShapeFillStyle(1, g);
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint c[4] = {{0, 0}, {1600, 0}, {1600, 1000}, {0, 1000}};
    const int k = movie.AddShapePoints(c, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(k + i), e.m_end = uint32_t(k + (i + 1) % 4);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();

    movie.BeginShape(4, KTIntRect(0, 0, 1000, 1000));
    KTFillStyleGradient r;
    r.m_type = KTFillStyleGradient::kRadial;
    r.m_matrix = KTFixedMatrix(2000, 0, 0, 2000, 500, 500);
    r.AddPoint(0, KTColorRGBA(0xFFFFFFFF));
    r.AddPoint(64, KTColorRGBA(0x00B0B0FF));
    r.AddPoint(255, KTColorRGBA(0x003050FF));
    movie.AddShapeFillStyle(1, r);
    movie.SelectShapeFillStyle(1, 1, false);
    const KTIntPoint s[4] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    const int m = movie.AddShapePoints(s, 4);
    for (int i = 0; i < 4; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(m + i), e.m_end = uint32_t(m + (i + 1) % 4);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();
    // An open stroke.
    movie.BeginShape(5, KTIntRect(0, 0, 1200, 400));
    movie.AddShapeLineStyle(1, KTLineStyle(0x205020FF, 80));
    movie.SelectShapeLineStyle(1, false);
    const KTIntPoint z[3] = {{0, 400}, {600, 0}, {1200, 400}};
    const int zi = movie.AddShapePoints(z, 3);
    for (int i = 0; i < 2; ++i) {
        KTRenderEdge e;
        e.m_start = uint32_t(zi + i), e.m_end = uint32_t(zi + i + 1);
        movie.AddShapeStyledEdge(e);
    }
    movie.EndShape();

    Place(movie, 0, 1, 1, Translate(400, 400));
    Place(movie, 0, 3, 2, Translate(2000, 300));
    Place(movie, 0, 4, 3, Translate(400, 1600));
    Place(movie, 0, 2, 4, Translate(1000, 1000));
    Place(movie, 1, 5, 5, Translate(2200, 2300));
    Move(movie, 1, 1, Translate(700, 600));
    Remove(movie, 2, 2);
    Move(movie, 2, 3, KTFixedMatrix(0xB505, 0xB505, -0xB505, 0xB505, 2600, 1300));
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The exit status of a shell command.
inline int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool HasTool(const char* name) {
    return RunCommand(std::string("command -v ") + name + " > /dev/null 2>&1") == 0;
}

// A path quoted for the shell.
inline std::string Quoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string())
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Whether a text file has a line feed not preceded by a carriage return.
inline bool HasBareLineFeed(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return true;
    return false;
}

} // namespace exporttest
