// The EPS/AI outline import of files of 10^2, 10^3 and 10^4 painted paths (small filled squares in
// changing colours), beside the time Ghostscript alone takes on the same file with the nullpage device
// and no hook.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "import/KTEPSFilter.h"
#include "platform/PostScriptInterpreter.h"
#include "scene/C3DObject.h"

// Handed to posix_spawn so that Ghostscript runs with this process's environment.
extern char** environ;

namespace {

// Processor time (ms) of the children reaped so far.
double ChildrenCpuMs() {
    rusage usage{};
    // Children count here only once they have ended and been waited for. The figure grows over the
    // whole process, so callers take the difference of two calls.
    getrusage(RUSAGE_CHILDREN, &usage);
    // Seconds and microseconds are both brought to milliseconds: 1 s and 250000 µs give 1250.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The returned reference stays good while further sizes are added, because a std::map does not
// move its entries. The file is complete when the caller gets it: the stream closes as the
// function returns.
const std::string& FileOf(int paths) {
    static std::map<int, std::string> files;
    std::string& path = files[paths];
    if (!path.empty())
        return path;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kalvo-eps-bench";
    std::filesystem::create_directories(folder);
    path = (folder / ("paths-" + std::to_string(paths) + ".eps")).string();
    std::ofstream out(path);
    out << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 612 792\n";
    for (int i = 0; i < paths; ++i) {
        // Squares of 5 points stand 6 apart, 100 to a row. Path 250 lands at x = 300, y = 12, and
        // the last of 10000 at 594, 594, still inside the bounding box.
        const int x = (i % 100) * 6, y = (i / 100) * 6;
        // Red repeats after 7 paths and green after 5, so the colour changes from each path to the
        // next and the pairs recur after 35.
        out << (i % 7) / 7.0 << " " << (i % 5) / 5.0 << " 0.5 setrgbcolor " << x << " " << y
            << " moveto 5 0 rlineto 0 5 rlineto -5 0 rlineto closepath fill\n";
    }
    out << "showpage\n";
    return path;
}

void BM_ImportEPS(benchmark::State& state) {
    if (platform::PostScriptInterpreter::FindGhostscript().empty()) {
        state.SkipWithError("Ghostscript is not installed");
        return;
    }
    const std::string& file = FileOf(int(state.range(0)));
    // Taken before the loop so that the children of earlier benchmarks are subtracted from the
    // counter.
    const double cpu = ChildrenCpuMs();
    for (auto _ : state) {
        KTEPSFilter filter;
        C3DObject* result = filter.Import(file.c_str(), nullptr);
        if (!result) {
            state.SkipWithError("the import failed");
            return;
        }
        // The caller holds the imported object and gives it up in each pass, so its release is
        // part of the time.
        result->Release();
    }
    state.counters["gs_cpu_ms"] = (ChildrenCpuMs() - cpu) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportEPS)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GhostscriptAloneEPS(benchmark::State& state) {
    const std::string gs = platform::PostScriptInterpreter::FindGhostscript();
    if (gs.empty()) {
        state.SkipWithError("Ghostscript is not installed");
        return;
    }
    std::string file = FileOf(int(state.range(0)));
    // argv below points into these strings, so they must stay alive and unchanged until the last
    // spawn. The nullpage device interprets the page but draws nothing.
    std::string args[] = {gs, "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=nullpage", "-r1000", file};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(),
                    args[5].data(), args[6].data(), args[7].data(), nullptr};
    const double cpu = ChildrenCpuMs();
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, gs.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("gs could not be started");
            return;
        }
        int status = 0;
        // Waiting makes the measured time cover the whole run, and it is also what adds the
        // child's processor time to ChildrenCpuMs.
        waitpid(pid, &status, 0);
    }
    state.counters["gs_cpu_ms"] = (ChildrenCpuMs() - cpu) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GhostscriptAloneEPS)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
