#pragma once
// Runs the FFmpeg command-line tools (installed through scripts/packages.txt) as the independent
// reader of the video files the exporters write.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ffmpeg_tools {

// The path in single quotes for the shell.
inline std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Standard output of the command; exitCode gets its status.
inline std::vector<uint8_t> Run(const std::string& command, int* exitCode = nullptr) {
    std::vector<uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (exitCode)
            *exitCode = -1;
        return out;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    const int status = pclose(pipe);
    if (exitCode)
        *exitCode = status;
    return out;
}

inline bool Have(const char* tool) {
    int code = 0;
    Run(std::string("command -v ") + tool + " >/dev/null 2>&1", &code);
    return code == 0;
}

// ffprobe's key=value lines for the first video stream (with -count_frames) and the packets'
// timestamps in seconds.
struct Probe {
    std::map<std::string, std::string> stream;
    std::vector<double> packetTimes;
    int exitCode = 0;
};

inline Probe ProbeFile(const std::filesystem::path& file) {
    Probe probe;
    const std::string base = "ffprobe -v error -select_streams v:0 ";
    std::vector<uint8_t> text =
        Run(base +
                "-count_frames -show_entries stream=codec_name,width,height,nb_read_frames,pix_fmt -of "
                "default=noprint_wrappers=1 " +
                Quote(file.string()) + " 2>/dev/null",
            &probe.exitCode);
    std::string s(text.begin(), text.end());
    size_t start = 0;
    while (start < s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string::npos)
            end = s.size();
        const std::string line = s.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            probe.stream[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    text = Run(base + "-show_entries packet=pts_time -of csv=p=0 " + Quote(file.string()) + " 2>/dev/null");
    s.assign(text.begin(), text.end());
    start = 0;
    while (start < s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string::npos)
            end = s.size();
        // Containers without timestamps report N/A: such lines are left out.
        const std::string value = s.substr(start, end - start);
        char* stop = nullptr;
        const double t = std::strtod(value.c_str(), &stop);
        if (!value.empty() && stop != value.c_str())
            probe.packetTimes.push_back(t);
        start = end + 1;
    }
    return probe;
}

// Every frame decoded to raw planes of the pixel format ("yuv420p", "bgra", ...); errors fail the
// decode (-xerror) and their text goes to errors.
inline std::vector<uint8_t> Decode(const std::filesystem::path& file, const char* pixelFormat, int* exitCode,
                                   std::string* errors = nullptr) {
    const std::filesystem::path log = file.string() + ".decode.log";
    std::vector<uint8_t> out =
        Run("ffmpeg -nostdin -v error -xerror -i " + Quote(file.string()) +
                " -fps_mode passthrough -f rawvideo -pix_fmt " + pixelFormat + " - 2>" + Quote(log.string()),
            exitCode);
    if (errors) {
        FILE* f = fopen(log.c_str(), "rb");
        errors->clear();
        if (f) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
                errors->append(buffer, n);
            fclose(f);
        }
    }
    std::filesystem::remove(log);
    return out;
}

} // namespace ffmpeg_tools
