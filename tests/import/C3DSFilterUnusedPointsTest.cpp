// 3DS files as real ones are: meshes carrying points that no face uses, some of them junk (10^33). A
// file written by assimp gets such points added to its point array; the import keeps only the points
// the faces use (every face corner is one of assimp's), its bounds are theirs and no scale question is
// asked; a face on a point that is not finite makes the file unreadable (string 23012).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "geometry/CMeshObject.h"
#include "import/C3DSFilter.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationParameters.h"
#include "scene/CSceneObject.h"
#include "tests/import/C3DSFilterAssimp.h"
#include "tests/import/C3DSFilterTestFiles.h"

namespace fs = std::filesystem;
using namespace assimptest;

namespace {

uint16_t U16(const std::string& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
uint32_t U32(const std::string& b, size_t at) {
    return uint32_t(U16(b, at)) | uint32_t(U16(b, at + 2)) << 16;
}
void PutU16(std::string& b, uint16_t v) {
    b += char(v & 0xFF), b += char(v >> 8);
}
void PutU32(std::string& b, uint32_t v) {
    PutU16(b, uint16_t(v & 0xFFFF)), PutU16(b, uint16_t(v >> 16));
}
void PutFloat(std::string& b, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    PutU32(b, v);
}

// The file's chunks rewritten: containers are rebuilt with new lengths, the point arrays (0x4110) and
// face arrays (0x4120) go through the edits.
struct Edits {
    std::function<void(std::vector<std::array<float, 3>>&)> points;
    std::function<void(std::vector<std::array<uint16_t, 4>>&)> faces;
};

std::string Rewrite(const std::string& b, size_t begin, size_t end, const Edits& edits) {
    std::string out;
    for (size_t at = begin; at + 6 <= end;) {
        const uint16_t id = U16(b, at);
        const uint32_t length = U32(b, at + 2);
        if (length < 6 || at + length > end)
            break;
        size_t body = at + 6;
        std::string content;
        if (id == 0x4D4D || id == 0x3D3D || id == 0x4000 || id == 0x4100) {
            if (id == 0x4000) {
                const size_t nul = b.find('\0', body);
                content = b.substr(body, nul + 1 - body);
                body = nul + 1;
            }
            content += Rewrite(b, body, at + length, edits);
        } else if (id == 0x4110 && edits.points) {
            std::vector<std::array<float, 3>> points(U16(b, body));
            for (size_t i = 0; i < points.size(); ++i)
                for (int k = 0; k < 3; ++k) {
                    const uint32_t v = U32(b, body + 2 + 12 * i + 4 * size_t(k));
                    std::memcpy(&points[i][size_t(k)], &v, 4);
                }
            edits.points(points);
            PutU16(content, uint16_t(points.size()));
            for (const auto& p : points)
                for (float f : p)
                    PutFloat(content, f);
        } else if (id == 0x4120 && edits.faces) {
            std::vector<std::array<uint16_t, 4>> faces(U16(b, body));
            for (size_t i = 0; i < faces.size(); ++i)
                for (int k = 0; k < 4; ++k)
                    faces[i][size_t(k)] = U16(b, body + 2 + 8 * i + 2 * size_t(k));
            const size_t rest = body + 2 + 8 * faces.size();
            edits.faces(faces);
            PutU16(content, uint16_t(faces.size()));
            for (const auto& f : faces)
                for (uint16_t v : f)
                    PutU16(content, v);
            content += b.substr(rest, at + length - rest); // the material groups and smoothing
        } else {
            content = b.substr(body, at + length - body);
        }
        PutU16(out, id);
        PutU32(out, uint32_t(6 + content.size()));
        out += content;
        at += length;
    }
    return out;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Imported {
    CSceneObject* scene = nullptr;
    std::vector<std::string> messages;
    ~Imported() {
        if (scene)
            scene->Release();
    }
};

void Import(const fs::path& file, Imported& out) {
    static std::vector<std::string>* messages = nullptr;
    messages = &out.messages;
    platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([](const std::string& text, const std::string&, unsigned) {
            messages->push_back(text);
            return 0;
        });
    out.scene = new CSceneObject;
    out.scene->EnableUndo();
    out.scene->AddRef();
    CAnimationParameters parameters;
    C3DSFilter filter;
    filter.m_scene = out.scene;
    filter.m_animationParameters = &parameters;
    filter.Import(file.c_str(), nullptr);
    platform::SetMessageBoxHandler(previous);
}

CMeshObject* FindMesh(C3DObject* object) {
    if (CMeshObject* mesh = object->AsMesh())
        return mesh;
    for (int i = 0; i < object->GetChildCount(); ++i)
        if (CMeshObject* mesh = FindMesh(object->GetChildAt(i)))
            return mesh;
    return nullptr;
}

KTString Text(uint32_t id) {
    KTString text;
    text.LoadString(id);
    return text;
}

} // namespace

TEST(ThreeDSUnusedPoints, PointsNoFaceUsesAreLeftOutOfTheMeshAndItsBounds) {
    const fs::path folder = threedstest::FreshFolder("3ds-unused", "box");
    // A box off the origin, of ordinary size.
    std::ofstream(folder / "m.obj")
        << "o Box\nv 10 0 0\nv 12 0 0\nv 12 1 0\nv 10 1 0\nv 10 0 3\nv 12 0 3\n"
           "v 12 1 3\nv 10 1 3\nf 1 2 3\nf 1 3 4\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n";
    ASSERT_EQ(assimptest::Run("cd '" + folder.string() + "' && assimp export m.obj m.3ds"), 0);
    const std::string written = ReadBytes(folder / "m.3ds");
    // Junk points after the used ones and one unused point of ordinary size far off, as real files have.
    Edits junk;
    junk.points = [](std::vector<std::array<float, 3>>& points) {
        points.push_back({1e33f, -1e33f, 1e33f});
        points.push_back({-4e30f, 2e32f, 0.0f});
        points.push_back({500.0f, 500.0f, 500.0f});
    };
    const std::string padded = Rewrite(written, 0, written.size(), junk);
    ASSERT_GT(padded.size(), written.size());
    WriteBytes(folder / "junk.3ds", padded);

    AssimpScene read;
    ASSERT_TRUE(ReadWithAssimp(folder / "junk.3ds", read));
    ASSERT_EQ(read.meshes.size(), 1u);
    std::set<std::array<long, 3>> corners;
    double low[3] = {1e30, 1e30, 1e30}, high[3] = {-1e30, -1e30, -1e30};
    for (const auto& f : read.meshes[0].faces)
        for (int c : f) {
            const auto& p = read.meshes[0].positions.at(size_t(c));
            const double scene[3] = {p[0], p[2], -p[1]}; // file (x, y, z) is scene (x, z, -y)
            corners.insert(
                {std::lround(scene[0] * 1e4), std::lround(scene[1] * 1e4), std::lround(scene[2] * 1e4)});
            for (int k = 0; k < 3; ++k)
                low[k] = std::min(low[k], scene[k]), high[k] = std::max(high[k], scene[k]);
        }

    Imported imported;
    Import(folder / "junk.3ds", imported);
    EXPECT_TRUE(imported.messages.empty()) << imported.messages.front(); // no scale question
    CMeshObject* mesh = FindMesh(imported.scene);
    ASSERT_NE(mesh, nullptr);
    const CMeshVertexArray& vertices = mesh->GetVertices();
    EXPECT_EQ(size_t(vertices.GetSize()), corners.size());
    // Every corner is one of assimp's, and the mesh's bounds (those the centring and the fit use) are the
    // used points' bounds.
    mesh->UpdateBounds();
    const CVector ourLow = mesh->GetLocalBoundsMin(), ourHigh = mesh->GetLocalBoundsMax();
    EXPECT_NEAR(ourLow.x, low[0], 1e-4);
    EXPECT_NEAR(ourLow.y, low[1], 1e-4);
    EXPECT_NEAR(ourLow.z, low[2], 1e-4);
    EXPECT_NEAR(ourHigh.x, high[0], 1e-4);
    EXPECT_NEAR(ourHigh.y, high[1], 1e-4);
    EXPECT_NEAR(ourHigh.z, high[2], 1e-4);
    for (int f = 0; f < mesh->GetTriangleCount(); ++f)
        for (int c = 0; c < 3; ++c) {
            const CSVector& p = vertices.PositionAt(mesh->GetTriangle(f).vertices[c]);
            const std::array<long, 3> key = {std::lround(p.x * 1e4), std::lround(p.y * 1e4),
                                             std::lround(p.z * 1e4)};
            EXPECT_EQ(corners.count(key), 1u) << p.x << " " << p.y << " " << p.z;
        }
    EXPECT_EQ(mesh->GetTriangleCount(), 6);
    fs::create_directories(fs::path(KALVO_BINARY_DIR) / "fuzz-seeds" / "threeds");
    WriteBytes(fs::path(KALVO_BINARY_DIR) / "fuzz-seeds" / "threeds" / "assimp_junk_points.3ds", padded);

    // A face on a point that is not finite: the file is unreadable, without a crash.
    Edits nan = junk;
    nan.points = [](std::vector<std::array<float, 3>>& points) {
        points.push_back({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
    };
    nan.faces = [](std::vector<std::array<uint16_t, 4>>& faces) { faces[0][0] = 8; };
    WriteBytes(folder / "nan.3ds", Rewrite(written, 0, written.size(), nan));
    Imported refused;
    Import(folder / "nan.3ds", refused);
    ASSERT_EQ(refused.messages.size(), 1u);
    EXPECT_EQ(refused.messages[0], Text(C3DSFilter::kUnreadableId).GetString());
}
