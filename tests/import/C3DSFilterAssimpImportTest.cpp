// The 3DS import against assimp: files that assimp writes from small OBJ models are imported, and the
// meshes, faces, texture coordinates, materials and texture names are compared with what assimp reads
// of the same file, after the import's conversions (the -90 degree turn about X; the file's shininess
// times 70 as the phong size).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "import/C3DSFilter.h"
#include "materials/CMaterial.h"
#include "materials/patterns/CImagePattern.h"
#include "movie/KTMemoryDIB.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationParameters.h"
#include "scene/CSceneObject.h"
#include "tests/import/C3DSFilterAssimp.h"
#include "tests/import/C3DSFilterTestFiles.h"

namespace fs = std::filesystem;
using namespace assimptest;

namespace {

fs::path FreshFolder(const std::string& name) {
    return threedstest::FreshFolder("3ds-assimp", name);
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

using Corner = std::array<long, 5>;
long Round(double v) {
    return std::lround(v * 1e4);
}

struct Model {
    const char* name;
    const char* obj;
    const char* mtl;
    const char* image; // written beside the files
};

const Model kModels[] = {
    {"box",
     "mtllib m.mtl\no Box\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
     "usemtl Red\nf 1 2 3\nf 1 3 4\nf 1 2 6\nf 1 6 5\nusemtl Blue\nf 5 6 7\nf 5 7 8\nf 4 3 7\nf 4 7 8\n",
     "newmtl Red\nKa 0.2 0 0\nKd 0.8 0.1 0.1\nKs 0.5 0.5 0.5\nNs 40\nnewmtl Blue\nKd 0.1 0.1 0.8\nNs 10\n",
     nullptr},
    {"plane",
     "mtllib m.mtl\no Plane\nv -2 0 -1\nv 2 0 -1\nv 2 0 1\nv -2 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
     "usemtl Wood\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n",
     "newmtl Wood\nKd 0.6 0.4 0.2\nmap_Kd wood.png\n", "wood.png"},
    {"hierarchy",
     "mtllib m.mtl\no Base\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Grey\nf 1 2 3\n"
     "o Middle\nv 0 0 2\nv 1 0 2\nv 0 1 2\nf 4 5 6\no Top\nv 0 0 4\nv 1 0 4\nv 0 1 4\nf 7 8 9\n",
     "newmtl Grey\nKd 0.5 0.5 0.5\n", nullptr},
};

} // namespace

TEST(AssimpImportTest, FilesWrittenByAssimpImportAsAssimpReadsThem) {
    platform::MessageBoxHandler previous =
        platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return 1; });
    for (const Model& model : kModels) {
        SCOPED_TRACE(model.name);
        const fs::path folder = FreshFolder(model.name);
        WriteText(folder / "m.obj", model.obj);
        WriteText(folder / "m.mtl", model.mtl);
        if (model.image) {
            KTMemoryDIB image;
            ASSERT_TRUE(image.Create(4, 4, 24));
            ASSERT_TRUE(
                KTMemoryDIB::WriteImageFile(image, (folder / model.image).c_str(), "PNG", false, 100));
        }
        const fs::path file = folder / "m.3ds";
        ASSERT_EQ(assimptest::Run("cd '" + folder.string() + "' && assimp export m.obj m.3ds"), 0);
        AssimpScene read;
        ASSERT_TRUE(ReadWithAssimp(file, read));

        CSceneObject* scene = new CSceneObject;
        scene->EnableUndo();
        scene->AddRef();
        CAnimationParameters parameters;
        C3DSFilter filter;
        filter.m_scene = scene;
        filter.m_animationParameters = &parameters;
        filter.Import(file.c_str(), nullptr);
        // assimp's files have no animation: the meshes come in as a plain list, under one group when
        // there are several.
        EXPECT_FALSE(filter.m_resultFlags & C3DSFilter::kAnimated);
        ASSERT_EQ(scene->GetChildCount(), 1);
        C3DObject* group = read.nodeMeshes.size() > 1 ? scene->GetChildAt(0) : scene;

        // Every mesh node of assimp's reading has a mesh of that name with the same corners: file
        // points (x, y, z) are scene points (x, z, -y).
        int meshNodes = 0;
        for (const auto& [name, refs] : read.nodeMeshes) {
            SCOPED_TRACE(name);
            ++meshNodes;
            std::multiset<Corner> expected;
            int faces = 0;
            for (int m : refs) {
                const auto& mesh = read.meshes.at(size_t(m));
                faces += int(mesh.faces.size());
                for (const auto& f : mesh.faces)
                    for (int c : f) {
                        const auto& p = mesh.positions.at(size_t(c));
                        const auto uv =
                            mesh.uvs.empty() ? std::array<double, 2>{0, 0} : mesh.uvs.at(size_t(c));
                        expected.insert({Round(p[0]), Round(p[2]), Round(-p[1]), Round(uv[0]), Round(uv[1])});
                    }
            }
            C3DObject* object = group->FindChild(name.c_str(), false);
            ASSERT_NE(object, nullptr);
            CMeshObject* mesh = object->AsMesh();
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->GetTriangleCount(), faces);
            std::multiset<Corner> ours;
            for (int f = 0; f < mesh->GetTriangleCount(); ++f) {
                const KTMeshTriangle& t = mesh->GetTriangle(f);
                for (int c = 0; c < 3; ++c) {
                    const CSVector& p = mesh->GetVertices().PositionAt(t.vertices[c]);
                    ours.insert({Round(p.x), Round(p.y), Round(p.z), Round(t.u[c]), Round(t.v[c])});
                }
            }
            EXPECT_EQ(ours, expected);

            // The material of the mesh through the import's table.
            const auto& material = read.materials.at(size_t(read.meshes.at(size_t(refs[0])).material));
            CMaterial* ourMaterial = mesh->GetSurfaceMaterial(0);
            ASSERT_NE(ourMaterial, nullptr);
            EXPECT_EQ(ourMaterial->GetName().GetString(), material.name);
            const CFinish& finish = ourMaterial->finish;
            // assimp writes its emissive colour into the self-illumination chunk and reads it back
            // from there: a material is self-illuminated when that colour is not black.
            EXPECT_NEAR(finish.diffuse, material.emissive ? 0.1f : 0.9f, 1e-6);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR((&finish.colorMap.baseColor.m_red)[c], material.diffuse[size_t(c)], 1e-5);
            EXPECT_NEAR(finish.ambient.m_red, material.ambient[0], 1e-5);
            const bool textured = dynamic_cast<CImagePattern*>(finish.colorMap.GetPattern()) != nullptr;
            EXPECT_EQ(textured, !material.texture.empty());
            if (model.image) {
                EXPECT_EQ(material.texture, model.image);
            }
        }
        EXPECT_EQ(group->GetChildCount(), meshNodes);
        scene->Release();
    }
    platform::SetMessageBoxHandler(previous);
}
