// The outline import of EPS and PDF-based Illustrator pages of 10^2, 10^3 and 10^4 painted paths beside
// Ghostscript rendering the same page (png16m at 72 dpi): the EPS is a page of small filled squares in
// changing colours, the PDF the same page through ps2pdf. The second argument is 0 for EPS, 1 for PDF.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "import/KTEPSFilter.h"
#include "platform/PostScriptInterpreter.h"
#include "scene/C3DObject.h"

extern char** environ;

namespace {

// Can be called repeatedly: create_directories accepts a folder that already exists.
std::filesystem::path Folder() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kalvo-eps-page-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

// The page of the given paths, as EPS or as PDF; empty when ps2pdf fails.
const std::string& PageOf(int paths, bool pdf) {
    static std::map<std::pair<int, bool>, std::string> files;
    // The entry stays empty when ps2pdf fails, so a later call for the same page tries again.
    std::string& path = files[{paths, pdf}];
    if (!path.empty())
        return path;
    // The PDF is made from the EPS, so asking for a PDF writes the EPS anew even if that page was
    // already made.
    const std::string eps = (Folder() / ("page-" + std::to_string(paths) + ".eps")).string();
    {
        // The enclosing block closes the stream, so the whole page is on disk before ps2pdf opens
        // it.
        std::ofstream out(eps);
        out << "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 612 792\n";
        for (int i = 0; i < paths; ++i) {
            // Rows wrap to the bottom after 780 / 6 = 130 of them, which is 13000 paths. The
            // largest page here has 100 rows and does not reach that.
            const int x = (i % 100) * 6, y = (i / 100) * 6 % 780;
            out << (i % 7) / 7.0 << " " << (i % 5) / 5.0 << " 0.5 setrgbcolor " << x << " " << y
                << " moveto 5 0 rlineto 0 5 rlineto -5 0 rlineto closepath fill\n";
        }
        out << "showpage\n";
    }
    if (!pdf)
        return path = eps;
    const std::string file = (Folder() / ("page-" + std::to_string(paths) + ".pdf")).string();
    // The shell's exit code 0 is the only sign of success, and only then is the path recorded. The
    // converter's own output is discarded.
    if (std::system(("ps2pdf '" + eps + "' '" + file + "' >/dev/null 2>&1").c_str()) == 0)
        path = file;
    return path;
}

void BM_ImportPage(benchmark::State& state) {
    if (platform::PostScriptInterpreter::FindGhostscript().empty()) {
        state.SkipWithError("Ghostscript is not installed");
        return;
    }
    const bool pdf = state.range(1) != 0;
    // The page is made before the loop, so neither writing it nor ps2pdf counts towards the import
    // time.
    const std::string& file = PageOf(int(state.range(0)), pdf);
    if (file.empty()) {
        state.SkipWithError("ps2pdf failed");
        return;
    }
    for (auto _ : state) {
        KTEPSFilter filter;
        filter.m_illustrator = pdf; // a PDF-based Illustrator file runs plainly
        C3DObject* result = filter.Import(file.c_str(), nullptr);
        if (!result) {
            state.SkipWithError("the import failed");
            return;
        }
        result->Release();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_GhostscriptRenderPage(benchmark::State& state) {
    const std::string gs = platform::PostScriptInterpreter::FindGhostscript();
    if (gs.empty()) {
        state.SkipWithError("Ghostscript is not installed");
        return;
    }
    const std::string& file = PageOf(int(state.range(0)), state.range(1) != 0);
    if (file.empty()) {
        state.SkipWithError("ps2pdf failed");
        return;
    }
    // At 72 dpi one pixel covers one PostScript point. Each run writes over the same page.png.
    std::vector<std::string> args = {gs,          "-q",      "-dSAFER",
                                     "-dNOPAUSE", "-dBATCH", "-sDEVICE=png16m",
                                     "-r72",      "-o",      (Folder() / "page.png").string(),
                                     file};
    // Holds pointers into the strings of args, so args must not be changed from here on. The null
    // added after the last one ends the list for posix_spawn.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, gs.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("gs could not be started");
            return;
        }
        int status = 0;
        // Without the wait, only the starting of the process would be timed.
        waitpid(pid, &status, 0);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Sizes(benchmark::internal::Benchmark* b) {
    // Puts the path count first and the PDF switch second, as both benchmarks read them from
    // range(0) and range(1).
    for (int pdf : {0, 1})
        for (int paths : {100, 1000, 10000})
            b->Args({paths, pdf});
    // Each case runs its loop once, so a result is a single measurement and not a mean.
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(BM_ImportPage)->Apply(Sizes);
BENCHMARK(BM_GhostscriptRenderPage)->Apply(Sizes);

} // namespace
