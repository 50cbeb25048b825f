#pragma once
// The Ruffle web player in headless Chromium, driven by tests/export/ruffle/capture.mjs: whether it can
// run here, and what it shows of SWF files, saved as PNG pictures.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ruffle {

inline std::filesystem::path ToolsDir() {
    if (const char* dir = std::getenv("KALVO_RUFFLE_DIR"))
        return dir;
    return std::filesystem::path(KALVO_SOURCE_DIR) / "build" / "tools" / "ruffle";
}

// Why the player cannot run here, or empty when it can.
inline std::string MissingTools() {
    namespace fs = std::filesystem;
    if (std::system("node --version > /dev/null 2>&1") != 0)
        return "node is not installed";
    const char* chromium = std::getenv("KALVO_CHROMIUM");
    if (!fs::exists(chromium ? chromium : "/usr/bin/chromium-headless-shell"))
        return "chromium-headless-shell is not installed (scripts/packages.txt)";
    if (!fs::exists(ToolsDir() / "node_modules" / "@ruffle-rs" / "ruffle" / "ruffle.js") ||
        !fs::exists(ToolsDir() / "node_modules" / "puppeteer-core"))
        return "the Ruffle player is not installed in " + ToolsDir().string() + " (run scripts/install-ruffle)";
    return {};
}

struct Played {
    std::filesystem::path swf;
    std::string name; // of the pictures
};

// Plays every file in a player of width x height and saves what it shows as out/<name>-ruffle.png, with
// the job list and the player's log under the run's name (runs may go at once); false when it failed.
inline bool Play(const std::filesystem::path& out, const std::string& run, const std::vector<Played>& files,
                 int width, int height) {
    namespace fs = std::filesystem;
    std::string jobs = "[";
    for (const Played& p : files)
        jobs += std::string(jobs.size() > 1 ? "," : "") + "{\"swf\": \"" + p.swf.string() + "\", \"png\": \"" +
                (out / (p.name + "-ruffle.png")).string() + "\", \"width\": " + std::to_string(width) +
                ", \"height\": " + std::to_string(height) + "}";
    jobs += "]";
    const fs::path list = out / (run + "-jobs.json"), log = out / (run + "-capture.log");
    { std::ofstream(list) << jobs; }
    const fs::path script = fs::path(KALVO_SOURCE_DIR) / "tests" / "export" / "ruffle" / "capture.mjs";
    const std::string command = "node '" + script.string() + "' '" + ToolsDir().string() + "' '" + list.string() +
                                "' > '" + log.string() + "' 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace ruffle
