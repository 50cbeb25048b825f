#pragma once
// The imported outlines against Ghostscript's own rendering of the page (png16m): the shapes are filled
// front-on in drawing order on a white page of the same pixels, placed by the silhouettes' bounds (the
// fit keeps the page's scale: one scene unit an inch), and compared pixel by pixel.

#include "KTEPSFilterTestSupport.h"

#include "materials/CMaterial.h"
#include "materials/CSurfaceMaterial.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace epstest {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels; // rows from the top, three bytes a pixel

    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    uint8_t* At(int x, int y) { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
    bool Painted(int x, int y) const {
        const uint8_t* p = At(x, y);
        return p[0] < 250 || p[1] < 250 || p[2] < 250;
    }
};

inline bool ReadPng(const std::filesystem::path& path, RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    png.format = PNG_FORMAT_RGB;
    image.width = int(png.width), image.height = int(png.height);
    image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
    const bool ok = png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}

// Ghostscript's rendering of the file on the importer's page (792 points square) at dpi.
inline bool RenderWithGhostscript(const std::filesystem::path& file, int dpi, RgbImage& image) {
    const std::filesystem::path folder =
        std::filesystem::path(KALVO_BINARY_DIR) / "test-output" / "eps-renders";
    std::filesystem::create_directories(folder);
    const std::filesystem::path png = folder / (file.filename().string() + ".gs.png");
    const std::string command = "gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=png16m -r" + std::to_string(dpi) +
                                " -dDEVICEWIDTHPOINTS=792 -dDEVICEHEIGHTPOINTS=792 -dFIXEDMEDIA -o '" +
                                png.string() + "' '" + file.string() + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 && ReadPng(png, image);
}

inline void WritePng(const std::filesystem::path& path, const RgbImage& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width), png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGB;
    png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr);
}

// One shape's outline as polygons in scene units (the curves in 24 steps).
inline std::vector<std::vector<CVector>> Polygons(const CBezierObject* shape) {
    std::vector<std::vector<CVector>> polygons;
    for (const CBezierPath* path : Paths(shape)) {
        const std::vector<CBezierControlPoint*> points = Points(path);
        std::vector<CVector> polygon;
        for (size_t i = 0; i < points.size(); ++i) {
            const CBezierControlPoint* a = points[i];
            const CBezierControlPoint* b = points[(i + 1) % points.size()];
            if (i + 1 == points.size() && !path->IsClosed())
                break;
            const CVector p0 = a->GetPosition(), p3 = b->GetPosition();
            const CVector p1 = p0 + a->GetOutDirection() * a->GetOutLength();
            const CVector p2 = p3 + b->GetInDirection() * b->GetInLength();
            const bool curve = a->GetOutLength() > 0 || b->GetInLength() > 0;
            const int steps = curve ? 24 : 1;
            for (int s = 0; s < steps; ++s) {
                const double t = double(s) / steps, u = 1 - t;
                polygon.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) +
                                  p3 * (t * t * t));
            }
        }
        if (!path->IsClosed() && !points.empty())
            polygon.push_back(points.back()->GetPosition());
        polygons.push_back(polygon);
    }
    return polygons;
}

struct Comparison {
    double iou = 0;
    std::vector<double> colourError; // per shape seen on the page: the largest channel difference, /255
    int shapesSeen = 0;
};

// The shapes filled (non-zero winding) in drawing order in their material colours on a white page of
// the rendering's size, placed so that the silhouettes' bounds share their centre.
inline Comparison CompareWithRendering(C3DObject* result, const RgbImage& page, int dpi,
                                       const std::filesystem::path& picture) {
    Comparison comparison;
    const std::vector<CBezierObject*> shapes = Shapes(result);
    const double unit = dpi; // pixels per scene unit (an inch)
    RgbImage ours{page.width, page.height, std::vector<uint8_t>(page.pixels.size(), 255)};
    std::vector<int> owner(size_t(page.width) * size_t(page.height), -1);
    for (size_t s = 0; s < shapes.size(); ++s) {
        const auto polygons = Polygons(shapes[s]);
        // Scene y up: row 0 at the top, the scene's origin at the page's centre before the placing.
        for (int y = 0; y < page.height; ++y) {
            const double sy = (page.height / 2.0 - (y + 0.5)) / unit;
            std::vector<std::pair<double, int>> crossings;
            for (const auto& polygon : polygons)
                for (size_t i = 0; i < polygon.size(); ++i) {
                    const CVector& a = polygon[i];
                    const CVector& b = polygon[(i + 1) % polygon.size()];
                    if ((a.y <= sy) == (b.y <= sy))
                        continue;
                    const double x = a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y);
                    crossings.push_back({x, b.y > a.y ? 1 : -1});
                }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].second;
                if (winding == 0)
                    continue;
                const int from =
                    std::max(0, int(std::ceil(crossings[i].first * unit + page.width / 2.0 - 0.5)));
                const int to = std::min(
                    page.width - 1, int(std::floor(crossings[i + 1].first * unit + page.width / 2.0 - 0.5)));
                for (int x = from; x <= to; ++x)
                    owner[size_t(y) * size_t(page.width) + size_t(x)] = int(s);
            }
        }
    }
    // Our colours and bounds, then the placing by the bounds' centres.
    const auto colourOf = [&](int s) {
        const CSurfaceMaterial* surface = shapes[size_t(s)]->GetSurface(0);
        const CMaterial* material = surface ? surface->GetEffectiveMaterial() : nullptr;
        const CColor c = material ? material->finish.colorMap.baseColor : CColor(0, 0, 0);
        return std::array<double, 3>{c.m_red * 255, c.m_green * 255, c.m_blue * 255};
    };
    int ox0 = page.width, oy0 = page.height, ox1 = -1, oy1 = -1;
    int gx0 = page.width, gy0 = page.height, gx1 = -1, gy1 = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const int s = owner[size_t(y) * size_t(page.width) + size_t(x)];
            if (s >= 0) {
                const auto c = colourOf(s);
                uint8_t* p = ours.At(x, y);
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(std::lround(c[size_t(k)]));
            }
            if (ours.Painted(x, y))
                ox0 = std::min(ox0, x), oy0 = std::min(oy0, y), ox1 = std::max(ox1, x),
                oy1 = std::max(oy1, y);
            if (page.Painted(x, y))
                gx0 = std::min(gx0, x), gy0 = std::min(gy0, y), gx1 = std::max(gx1, x),
                gy1 = std::max(gy1, y);
        }
    if (ox1 < 0 || gx1 < 0)
        return comparison;
    const int dx = (gx0 + gx1 - ox0 - ox1) / 2, dy = (gy0 + gy1 - oy0 - oy1) / 2;
    long both = 0, either = 0;
    std::vector<std::vector<std::array<int, 3>>> seen(shapes.size());
    RgbImage placed{page.width, page.height, std::vector<uint8_t>(page.pixels.size(), 255)};
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const int sx = x - dx, sy = y - dy;
            const bool inside = sx >= 0 && sy >= 0 && sx < page.width && sy < page.height;
            const bool a = inside && ours.Painted(sx, sy), b = page.Painted(x, y);
            both += a && b, either += a || b;
            if (inside)
                std::copy_n(ours.At(sx, sy), 3, placed.At(x, y));
            // Colours are read away from the shape's edges: the pixel and its four neighbours are its own.
            if (!inside || sx < 1 || sy < 1 || sx + 1 >= page.width || sy + 1 >= page.height)
                continue;
            const auto own = [&](int px, int py) {
                return owner[size_t(py) * size_t(page.width) + size_t(px)];
            };
            const int s = own(sx, sy);
            if (s >= 0 && own(sx - 1, sy) == s && own(sx + 1, sy) == s && own(sx, sy - 1) == s &&
                own(sx, sy + 1) == s) {
                const uint8_t* p = page.At(x, y);
                seen[size_t(s)].push_back({p[0], p[1], p[2]});
            }
        }
    comparison.iou = either > 0 ? double(both) / double(either) : 0;
    for (size_t s = 0; s < shapes.size(); ++s) {
        if (seen[s].size() < 4)
            continue;
        ++comparison.shapesSeen;
        // The colour most of the shape's pixels have on Ghostscript's page.
        std::array<double, 3> median{};
        for (int k = 0; k < 3; ++k) {
            std::vector<int> channel;
            for (const auto& p : seen[s])
                channel.push_back(p[size_t(k)]);
            std::nth_element(channel.begin(), channel.begin() + long(channel.size() / 2), channel.end());
            median[size_t(k)] = channel[channel.size() / 2];
        }
        const auto c = colourOf(int(s));
        double error = 0;
        for (int k = 0; k < 3; ++k)
            error = std::max(error, std::fabs(c[size_t(k)] - median[size_t(k)]) / 255.0);
        comparison.colourError.push_back(error);
    }
    if (!picture.empty()) {
        // Side by side: Ghostscript's page, then ours.
        RgbImage pair{page.width * 2, page.height, std::vector<uint8_t>(page.pixels.size() * 2, 255)};
        for (int y = 0; y < page.height; ++y) {
            std::copy_n(page.At(0, y), size_t(page.width) * 3, pair.At(0, y));
            std::copy_n(placed.At(0, y), size_t(page.width) * 3, pair.At(page.width, y));
        }
        std::filesystem::create_directories(picture.parent_path());
        WritePng(picture, pair);
    }
    return comparison;
}

} // namespace epstest
