#pragma once
// What a new user's tests read and make: the names of a document's undo steps, whether the model is
// drawn whole and of a fair size in a view (from the meshes' world points and the view's pixels), and
// files that independent tools write at test time (assimp for 3DS, ezdxf for DXF).

#include "app/CAppDoc.h"
#include "app/CAppView.h"
#include "foundation/UndoManager.h"
#include "geometry/CMeshObject.h"
#include "platform/ProgramFolder.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/support/gui/GuiTest.h"

#include <wx/image.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace newuser {

namespace fs = std::filesystem;

inline fs::path FreshFolder(const char* stem) {
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    return ::mkdtemp(pattern.data());
}

// The outline import's PostScript files lie beside the program, as the build puts them beside the test.
inline void CopyOutlineScripts() {
    const fs::path built = fs::read_symlink("/proc/self/exe").parent_path();
    for (const char* name : {"pathhook.ps", "aistartup.ps"}) {
        std::error_code ec;
        fs::copy_file(built / name, platform::ProgramFolder() / name, fs::copy_options::skip_existing, ec);
    }
}

// The names of the document's undo steps, newest first.
inline std::vector<std::string> StepNames(CAppDoc* doc) {
    std::vector<std::string> names;
    KTUndoRecordList& stack = doc->GetUndoStack();
    for (KTPosition pos = stack.GetHeadPosition(); pos;)
        if (const KTUndoData* record = stack.GetNextRecord(pos); record->IsStepMarker())
            names.emplace_back(record->GetDescription().GetString());
    return names;
}

inline void CollectWorldPoints(C3DObject* object, std::vector<CVector>& points) {
    if (CMeshObject* mesh = object->AsMesh()) {
        const CMatrix world = object->GetWorldMatrix(true);
        for (int i = 0; i < mesh->GetVertices().GetSize(); ++i) {
            const CSVector& p = mesh->GetVertices().PositionAt(i);
            points.push_back(world.TransformPoint(CVector(p.x, p.y, p.z)));
        }
    }
    for (int i = 0; i < object->GetChildCount(); ++i)
        CollectWorldPoints(object->GetChildAt(i), points);
}

// Empty when the model is framed in the view: every mesh point of the scene projects inside the view,
// the model spans at least a fifth of the view's width or height, and most of the middle of its extent
// shows something other than the view's background; else what is wrong. The view's picture is saved
// under the name.
inline std::string FramingFault(CAppDoc* doc, CAppView* view, const std::string& name) {
    std::vector<CVector> points;
    CollectWorldPoints(doc->GetScene(), points);
    if (points.empty() || view->GetCamera() == nullptr)
        return "no model or no camera";
    const wxImage image = guitest::ScreenShot(guitest::ClientScreenRect(view->GetCanvas()));
    guitest::SavePicture(image, "newuser/" + name + ".png");
    if (!image.IsOk())
        return "no picture";
    const int w = image.GetWidth(), h = image.GetHeight();
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const CVector& p : points) {
        const CVector q = viewtest::ProjectInView(view, p);
        if (q.z <= 0.0)
            return "a point behind the camera";
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    const std::string extent = " (" + std::to_string(int(x0)) + ", " + std::to_string(int(y0)) + ") to (" +
                               std::to_string(int(x1)) + ", " + std::to_string(int(y1)) + ") in " +
                               std::to_string(w) + " x " + std::to_string(h);
    if (x0 < -1.0 || y0 < -1.0 || x1 > w || y1 > h)
        return "the model leaves the view:" + extent;
    if (std::max((x1 - x0) / w, (y1 - y0) / h) < 0.2)
        return "the model is small:" + extent;
    // The background: the most common colour of the picture's edges below the camera controls.
    std::map<unsigned, int> counts;
    const auto count = [&](int x, int y) {
        ++counts[(unsigned(image.GetRed(x, y)) << 16) | (unsigned(image.GetGreen(x, y)) << 8) |
                 image.GetBlue(x, y)];
    };
    for (int x = 0; x < w; ++x)
        count(x, h - 2);
    for (int y = 40; y < h; ++y) {
        count(1, y);
        count(w - 2, y);
    }
    const unsigned background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                    return a.second < b.second;
                                })->first;
    int model = 0, samples = 0;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
            const int x = int(x0 + (x1 - x0) * (0.25 + 0.5 * i / 6.0));
            const int y = int(y0 + (y1 - y0) * (0.25 + 0.5 * j / 6.0));
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            ++samples;
            const unsigned c = (unsigned(image.GetRed(x, y)) << 16) | (unsigned(image.GetGreen(x, y)) << 8) |
                               image.GetBlue(x, y);
            if (c != background)
                ++model;
        }
    if (samples == 0 || model * 2 <= samples)
        return "the model is not drawn:" + extent;
    return std::string();
}

inline int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// name.3ds written by assimp from an OBJ of `boxes` boxes of three different sides (0.1, 0.6, 0.4),
// side by side from x = x0 on.
inline bool Write3DS(const fs::path& folder, const std::string& name, int boxes, double x0 = -0.25) {
    std::ofstream obj(folder / (name + ".obj"));
    for (int b = 0; b < boxes; ++b) {
        const double dx = x0 + 0.1 * b;
        obj << "o Box" << b << "\n";
        for (int corner = 0; corner < 8; ++corner)
            obj << "v " << dx + ((corner & 1) ? 0.1 : 0.0) << " " << ((corner & 2) ? 0.3 : -0.3) << " "
                << ((corner & 4) ? 0.2 : -0.2) << "\n";
        const int o = 8 * b;
        const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                                 {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
        for (const auto& f : faces) {
            obj << "f " << o + f[0] << " " << o + f[1] << " " << o + f[2] << "\n";
            obj << "f " << o + f[0] << " " << o + f[2] << " " << o + f[3] << "\n";
        }
    }
    obj.close();
    return Run("cd '" + folder.string() + "' && assimp export " + name + ".obj " + name + ".3ds") == 0 &&
           fs::exists(folder / (name + ".3ds"));
}

// A DXF drawing with one tilted 3D face from x = x0 to x0 + 0.1 (no standard view sees it edge on),
// written by ezdxf.
inline bool WriteDxfFace(const fs::path& path, double x0 = -0.05) {
    const fs::path script = path.parent_path() / "write_face.py";
    std::ofstream(script) << "import ezdxf, sys\n"
                             "x = float(sys.argv[2])\n"
                             "doc = ezdxf.new('R2000')\n"
                             "doc.modelspace().add_3dface([(x, -0.4, -0.3), (x + 0.1, -0.4, 0), "
                             "(x + 0.1, 0.4, 0.24), (x, 0.4, -0.06)])\n"
                             "doc.saveas(sys.argv[1])\n";
    return Run("/usr/bin/python3 '" + script.string() + "' '" + path.string() + "' " + std::to_string(x0)) ==
               0 &&
           fs::exists(path);
}

} // namespace newuser
