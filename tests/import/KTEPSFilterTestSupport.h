#pragma once
// Helpers of the outline import tests: files in a folder of the build, the imported shapes and their
// control points, and a child-process check.

#include "foundation/CVector.h"
#include "geometry/CBezierControlPoint.h"
#include "geometry/CBezierControlPointList.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBezierPath.h"
#include "import/KTEPSFilter.h"
#include "platform/PostScriptInterpreter.h"
#include "scene/C3DObject.h"
#include "scene/CNamedObjectList.h"

#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace epstest {

inline std::filesystem::path Folder(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(KALVO_BINARY_DIR) / "test-output" / "eps-import" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The shapes of an import result: the shape itself or the group's children.
inline std::vector<CBezierObject*> Shapes(C3DObject* result) {
    std::vector<CBezierObject*> shapes;
    if (!result)
        return shapes;
    if (auto* shape = dynamic_cast<CBezierObject*>(result)) {
        shapes.push_back(shape);
        return shapes;
    }
    const C3DObjectList* list = result->GetChildren();
    for (KTPosition pos = list ? list->GetHeadPosition() : nullptr; pos;)
        shapes.push_back(dynamic_cast<CBezierObject*>(list->GetNext(pos)));
    return shapes;
}

inline std::vector<CBezierPath*> Paths(const CBezierObject* shape) {
    std::vector<CBezierPath*> paths;
    CExtrusionOutline* outline = shape->GetOutline();
    for (KTPosition pos = outline->GetHeadPosition(); pos;)
        paths.push_back(static_cast<CBezierPath*>(outline->GetNext(pos)));
    return paths;
}

inline std::vector<CBezierControlPoint*> Points(const CBezierPath* path) {
    std::vector<CBezierControlPoint*> points;
    for (KTPosition pos = path->GetPoints()->GetHeadPosition(); pos;)
        points.push_back(path->GetPoints()->GetNextPoint(pos));
    return points;
}

// True when the latest interpreter child has been reaped (no process of that id is our child).
inline bool ChildReaped() {
    const pid_t child = platform::PostScriptInterpreter::GetLastChildId();
    if (child == 0)
        return true;
    int status = 0;
    return waitpid(child, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Progress goes 0 before the run, below 100 while Ghostscript runs, 100 once it has ended, then once per
// shape of the fit.
struct ImportRun {
    std::vector<int> progress;
    std::vector<std::string> status;
    int cancelAt = -1; // the progress call (from 0) that answers cancel
    bool cancelAfterRun = false;
    int cancelFitCall = -1; // the fit's call (from 0) that answers cancel
    int fitCalls = -1;      // -1 until the run has ended
};

inline int RecordProgress(void* data, int percent) {
    auto* run = static_cast<ImportRun*>(data);
    const int call = int(run->progress.size());
    run->progress.push_back(percent);
    if (run->fitCalls >= 0)
        return run->fitCalls++ == run->cancelFitCall ? 1 : 0;
    if (percent == 100) {
        run->fitCalls = 0;
        return run->cancelAfterRun ? 1 : 0;
    }
    return call == run->cancelAt ? 1 : 0;
}

inline int RecordStatus(void* data, const char* text) {
    static_cast<ImportRun*>(data)->status.push_back(text ? text : "");
    return 0;
}

// Runs one import; the result (one reference, released by the caller) or null. refusal receives the
// message id of the limit that ended the run (0 for none).
inline C3DObject* Import(const std::filesystem::path& file, bool illustrator = false,
                         ImportRun* run = nullptr, uint32_t* refusal = nullptr) {
    KTEPSFilter filter;
    filter.m_illustrator = illustrator;
    if (run) {
        filter.m_userData = run;
        filter.m_progressCallback = RecordProgress;
        filter.m_statusCallback = RecordStatus;
    }
    C3DObject* result = filter.Import(file.c_str(), nullptr);
    if (refusal)
        *refusal = filter.GetRefusalMessageId();
    return result;
}

} // namespace epstest
