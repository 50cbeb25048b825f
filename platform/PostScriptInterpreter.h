#pragma once
// The PostScript and PDF interpreter: Debian's Ghostscript run as a child process (never through a
// shell) on the nullpage device, with -dSAFER, behind the outline hook "pathhook.ps" from the program
// folder. The hook turns every fill into a painted path of message type 6 and every stroke into the
// outline of the stroked area (type 5); the records come back on a pipe and are read as hostile input
// (platform/PostScriptRecords.h). The files go in as links of plain names in a private temporary
// folder, so that no name reads as an option or a device.
//
// Use: Initialise, Run, Step until it answers a negative value, ShutDown. The path callback receives
// message 0 with a PostScriptDevice to fill in before the child starts, 7 with a PostScriptTransform,
// then for every painted path 9 with the path buffer to clear and 5 or 6 with the filled buffer. The
// poll callback gets a progress value 0..99 at every step; a non-zero answer cancels the run.
// Past a limit (time, time without a painted path, processor time, address space, points, paths, bytes
// of records) or on a cancel the child is killed;
// no child outlives ShutDown or the destructor.

#include "platform/PostScriptRecords.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Message 0: the output device. Resolution in dots per inch, page size in device units.
struct PostScriptDevice {
    int32_t resolutionX = 0, resolutionY = 0;
    int32_t values[4] = {0, 0, 0, 0};
    int32_t pageWidth = 0, pageHeight = 0;
    uint32_t options = 0;
};

// Message 7: factors applied to every device coordinate of the records (kind 1).
struct PostScriptTransform {
    int32_t kind = 1;
    double matrix = 0.0;
    double scale = 0.0;
};

class PostScriptInterpreter {
public:
    enum Message : int { kDevice = 0, kStroke = 5, kFill = 6, kTransform = 7, kClearPath = 9 };
    enum class Outcome { idle, running, finished, failed, cancelled, limit };
    // Which limit ended a run of outcome limit.
    enum class Limit { none, time, idle, painted };

    using PathCallback = int (*)(int message, void* record);
    using PollCallback = int (*)(int progress);

    struct Parameters {
        PathCallback callback = nullptr;
        int32_t first = 1;
        std::string text;
        // 1 for a plain run (the file alone), 0 behind a prolog (the prolog, then the file).
        int32_t plainRun = 1;
    };

    PostScriptInterpreter() = default;
    PostScriptInterpreter(const PostScriptInterpreter&) = delete;
    PostScriptInterpreter& operator=(const PostScriptInterpreter&) = delete;
    ~PostScriptInterpreter();

    // firstFile is the first file the run reads (the prolog, or the document of a plain run).
    bool Initialise(const Parameters& parameters, const char* firstFile, PollCallback poll);
    // arguments[0] is not read (an empty string); the rest are the files, run in order. 0 when the child
    // started; negative (with the error text) when it could not.
    int Run(int count, const char* const* arguments);
    // Reads what the child wrote; >= 0 while it runs, negative once the run is over.
    int Step();
    // Kills a child that still runs and reaps it.
    void ShutDown();

    Outcome GetOutcome() const { return m_outcome; }
    Limit GetLimit() const { return m_limit; }
    // Why the run failed: the start failure, the limit, or the first lines Ghostscript wrote on its
    // error stream.
    const std::string& GetErrorText() const { return m_errorText; }
    int GetExitStatus() const { return m_exitStatus; }
    const PostScriptRecordReader& GetReader() const { return m_reader; }

    // The limits of runs started from now on (tests lower them).
    static void SetLimits(const PostScriptLimits& limits);
    static PostScriptLimits GetLimits();
    // The process id of the latest child started (0 for none), so that tests can check it was reaped.
    static pid_t GetLastChildId();
    // Ghostscript's executable on the search path; empty when it is not installed.
    static std::string FindGhostscript();

private:
    void Kill(Outcome outcome, const std::string& why, Limit limit = Limit::none);
    void Reap(bool wait);
    void Deliver(int type, PostScriptPath& path);
    void CloseFds();
    void RemoveLinks();

    Parameters m_parameters;
    PollCallback m_poll = nullptr;
    std::string m_firstFile;
    PostScriptLimits m_limits;
    PostScriptRecordReader m_reader;
    PostScriptDevice m_device;
    PostScriptTransform m_transform;
    PostScriptPath m_buffer;
    Outcome m_outcome = Outcome::idle;
    std::string m_errorText;
    bool m_errorTruncated = false;
    int m_exitStatus = -1;
    pid_t m_child = 0;
    int m_out = -1, m_err = -1;
    int64_t m_fileSize = 0;
    std::string m_linkFolder;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastPaint;
    Limit m_limit = Limit::none;
    uint64_t m_pathsSeen = 0;
    bool m_initialised = false;
};

} // namespace platform
