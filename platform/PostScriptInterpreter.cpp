/*
 * Runs Ghostscript as a confined child process over a PostScript file and turns the records on its
 * standard output into fill and stroke callbacks. Initialise takes the settings, Run starts the
 * child, and Step must then be called until it returns -1; the callbacks happen inside Step, on
 * the caller's thread. The end of a run goes through Reap, directly or by way of Kill, which
 * settles the outcome and removes the temporary folder. Only the default limits and the last
 * child's id are shared between instances, under g_mutex.
 */
#include "platform/PostScriptInterpreter.h"

#include "platform/ProgramFolder.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

std::mutex g_mutex;
PostScriptLimits g_limits;
pid_t g_lastChild = 0;

constexpr size_t kMaxErrorText = 2048;
constexpr size_t kReadChunk = 65536;
// Bytes read in one step before the poll callback is reached again.
constexpr size_t kStepBytes = 1 << 20;

// Sets the soft and the hard limit alike, so the process cannot raise its own limit again.
void SetLimit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

std::string Absolute(const char* path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? std::string() : absolute.lexically_normal().string();
}

// Reads what the descriptor holds, at most kStepBytes, handing each chunk to consume (false stops);
// closes it at its end or on an error.
template <class F> void Drain(int& fd, char* chunk, size_t size, F consume) {
    // The cap keeps a child that writes without pause from holding Step here: 16 full chunks of
    // 65536 bytes reach it, and the rest waits in the pipe for the next call.
    size_t taken = 0;
    while (fd >= 0 && taken < kStepBytes) {
        const ssize_t got = read(fd, chunk, size);
        if (got > 0) {
            taken += size_t(got);
            if (!consume(chunk, size_t(got)))
                return;
        } else if (got == 0) {
            close(fd);
            fd = -1;
        } else if (errno != EINTR) {
            // An empty pipe is not its end, so the descriptor stays open for the next step. This
            // relies on O_NONBLOCK, without which read would wait here.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                close(fd), fd = -1;
            return;
        }
    }
}

} // namespace

PostScriptInterpreter::~PostScriptInterpreter() {
    ShutDown();
}

void PostScriptInterpreter::SetLimits(const PostScriptLimits& limits) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_limits = limits;
}

PostScriptLimits PostScriptInterpreter::GetLimits() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_limits;
}

// The id stays set after the child has ended, so it does not show that a child is running. It is 0
// until the first start.
pid_t PostScriptInterpreter::GetLastChildId() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_lastChild;
}

std::string PostScriptInterpreter::FindGhostscript() {
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        // Empty and relative entries are skipped, so the result does not depend on the current
        // folder: with ":bin:/usr/bin" only /usr/bin/gs is tried.
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/gs";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}

// Ends a run still in progress before anything is replaced. The limits are copied here, so a later
// SetLimits affects the next Initialise and not this run, and the reader is built from the same
// copy.
bool PostScriptInterpreter::Initialise(const Parameters& parameters, const char* firstFile,
                                       PollCallback poll) {
    ShutDown();
    m_parameters = parameters;
    m_poll = poll;
    m_firstFile = firstFile ? firstFile : "";
    m_limits = GetLimits();
    m_reader = PostScriptRecordReader(m_limits);
    m_outcome = Outcome::idle;
    m_errorText.clear();
    m_errorTruncated = false;
    m_exitStatus = -1;
    m_initialised = true;
    return true;
}

// Arguments start at index 1, as in a command line. Returns 0 once the child is started and -1 on
// failure, with the reason in m_errorText; the outcome is set to failed up front so that the early
// returns need not set it.
int PostScriptInterpreter::Run(int count, const char* const* arguments) {
    if (!m_initialised || m_child) {
        m_outcome = Outcome::failed;
        m_errorText = "The interpreter was not initialised.";
        return -1;
    }
    m_outcome = Outcome::failed;
    // The files: absolute, existing regular files.
    std::vector<std::string> files;
    for (int i = 1; i < count; ++i) {
        const std::string file = arguments && arguments[i] ? Absolute(arguments[i]) : std::string();
        struct stat info {};
        if (file.empty() || stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            m_errorText =
                std::string("The file cannot be read: ") + (arguments && arguments[i] ? arguments[i] : "");
            return -1;
        }
        // Overwritten for each file, so it ends as the size of the last one, the document when a
        // prolog comes first. Step measures progress against it.
        m_fileSize = int64_t(info.st_size);
        files.push_back(file);
    }
    if (files.empty() || int(files.size()) != (m_parameters.plainRun ? 1 : 2)) {
        m_errorText = "The run needs the file (and, behind a prolog, the prolog first).";
        return -1;
    }
    const std::string gs = FindGhostscript();
    if (gs.empty()) {
        m_errorText = "Ghostscript (gs) is not installed.";
        return -1;
    }
    const std::string hook = (ProgramFolder() / "pathhook.ps").string();
    if (access(hook.c_str(), R_OK) != 0) {
        m_errorText = "The outline hook is missing: " + hook;
        return -1;
    }

    // The device the caller asks for; a 1000 dpi page of 11000 units by default.
    m_device = PostScriptDevice();
    m_transform = PostScriptTransform();
    // Both structures were just reset, so whatever the callback leaves alone has its default and
    // nothing carries over from an earlier run.
    if (m_parameters.callback) {
        m_parameters.callback(kDevice, &m_device);
        m_parameters.callback(kTransform, &m_transform);
    }
    const int rx = m_device.resolutionX > 0 && m_device.resolutionX <= 10000 ? m_device.resolutionX : 1000;
    const int ry = m_device.resolutionY > 0 && m_device.resolutionY <= 10000 ? m_device.resolutionY : 1000;
    // With the defaults, 11 * 1000 = 11000 units become 11000 * 72 / 1000 = 792 points in the
    // arguments below. The division drops any fraction of a point.
    const int64_t pw = m_device.pageWidth > 0 ? m_device.pageWidth : 11 * rx;
    const int64_t ph = m_device.pageHeight > 0 ? m_device.pageHeight : 11 * ry;

    std::error_code ec;
    std::string temp = std::filesystem::temp_directory_path(ec).string();
    if (ec || temp.empty() || temp[0] != '/')
        temp = "/tmp";
    // The hook stands before the user's files, so it runs first. -q keeps the startup messages out
    // of the standard output, which the record reader parses.
    std::vector<std::string> args = {gs,
                                     "-q",
                                     "-dSAFER",
                                     "-dNOPAUSE",
                                     "-dBATCH",
                                     "-dNOPROMPT",
                                     "-sDEVICE=nullpage",
                                     "-r" + std::to_string(rx) + "x" + std::to_string(ry),
                                     "-dDEVICEWIDTHPOINTS=" + std::to_string(pw * 72 / rx),
                                     "-dDEVICEHEIGHTPOINTS=" + std::to_string(ph * 72 / ry),
                                     "-dFIXEDMEDIA",
                                     "-dNEWPDF=false",
                                     hook};
    // Ghostscript sees each file under a plain name of a private folder: no name of the user's can read
    // as an option or a device.
    std::string folder = temp + "/kalvo-ps-XXXXXX";
    if (!mkdtemp(folder.data())) {
        m_errorText = std::string("No temporary folder: ") + std::strerror(errno);
        return -1;
    }
    // Recorded as soon as the folder exists, so that RemoveLinks can clear it on each failure
    // below.
    m_linkFolder = folder;
    // Ghostscript lets a file be written anywhere below its temporary folder even with -dSAFER, so it
    // gets an empty scratch folder of its own, apart from the links to the user's files.
    const std::string links = folder + "/in";
    const std::string scratch = folder + "/scratch";
    if (mkdir(links.c_str(), 0700) != 0 || mkdir(scratch.c_str(), 0700) != 0) {
        m_errorText = std::string("No temporary folder: ") + std::strerror(errno);
        RemoveLinks();
        return -1;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string link = links + "/file" + std::to_string(i + 1);
        if (symlink(files[i].c_str(), link.c_str()) != 0) {
            m_errorText = std::string("No temporary link: ") + std::strerror(errno);
            RemoveLinks();
            return -1;
        }
        args.push_back(link);
    }
    // Built before the fork because allocating is not allowed in the child. The pointers lead into
    // the strings of args, which must not change or grow from here on; the same holds for env and
    // envp.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // A fixed environment instead of the caller's, so variables such as GS_OPTIONS or GS_LIB do
    // not reach Ghostscript.
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + scratch, "TMPDIR=" + scratch};
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    // Close-on-exec keeps the pipe ends out of other programs started meanwhile; a stray write end
    // would hide the end of the stream. The copies dup2 makes in the child lose the flag and
    // survive execve.
    if (pipe2(out, O_CLOEXEC) != 0) {
        m_errorText = std::string("No pipe: ") + std::strerror(errno);
        RemoveLinks();
        return -1;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        m_errorText = std::string("No pipe: ") + std::strerror(errno);
        close(out[0]), close(out[1]);
        RemoveLinks();
        return -1;
    }
    const PostScriptLimits limits = m_limits;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        m_errorText = std::string("Ghostscript could not be started: ") + std::strerror(errno);
        close(out[0]), close(out[1]), close(err[0]), close(err[1]);
        RemoveLinks();
        return -1;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        setpgid(0, 0);
        // The kernel sends this signal when the thread that forked ends, not just the process, so
        // Run belongs on a thread that outlives the run.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended before prctl took effect, no signal will come; the changed parent id
        // shows that case.
        if (getppid() != parent)
            _exit(127);
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 || dup2(err[1], 2) < 0)
            _exit(127);
        // Runs after the dup2 calls, when descriptors above 2 are no longer needed. The loop
        // stands in where the kernel refuses close_range.
        if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
            for (int fd = 3; fd < 65536; ++fd)
                close(fd);
        SetLimit(RLIMIT_CPU, rlim_t(limits.cpuSeconds));
        SetLimit(RLIMIT_AS, rlim_t(limits.addressSpace));
        // No regular file can grow, not even in the scratch folder. Pipes are not subject to this
        // limit, so the records still get out.
        SetLimit(RLIMIT_FSIZE, 0);
        SetLimit(RLIMIT_CORE, 0);
        if (chdir(scratch.c_str()) != 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and Reap reports the 127 as a failed run.
        _exit(127);
    }
    // The parent must give up its write ends, or the streams would not end when the child does.
    close(out[1]), close(err[1]);
    m_out = out[0], m_err = err[0];
    // Only the reading ends become non-blocking. The child still waits when a pipe is full, so its
    // output is held back rather than lost.
    fcntl(m_out, F_SETFL, fcntl(m_out, F_GETFL) | O_NONBLOCK);
    fcntl(m_err, F_SETFL, fcntl(m_err, F_GETFL) | O_NONBLOCK);
    m_child = child;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_lastChild = child;
    }
    // The idle clock starts with the run, so a file that paints nothing at all also meets the idle
    // limit.
    m_start = m_lastPaint = std::chrono::steady_clock::now();
    m_limit = Limit::none;
    m_pathsSeen = m_reader.GetPathCount();
    m_outcome = Outcome::running;
    m_errorText.clear();
    return 0;
}

void PostScriptInterpreter::Deliver(int type, PostScriptPath& path) {
    if (!m_parameters.callback)
        return;
    // The receiver is told to clear m_buffer before the new path goes in. The swaps then move the
    // points and operations without copying, leaving the buffer's former vectors in path.
    m_parameters.callback(kClearPath, &m_buffer);
    m_buffer.points.swap(path.points);
    m_buffer.operations.swap(path.operations);
    std::memcpy(m_buffer.color, path.color, sizeof m_buffer.color);
    // Scaling applies only to kind 1 with both values positive: a matrix of 2 and a scale of 5
    // turn a coordinate of 120 into 1200.
    const double factor = m_transform.kind == 1 && m_transform.matrix > 0 && m_transform.scale > 0
                              ? m_transform.matrix * m_transform.scale
                              : 1.0;
    if (factor != 1.0)
        for (int32_t& v : m_buffer.points) {
            const double scaled = std::round(double(v) * factor);
            // Converting a double outside the int32_t range is undefined, so such a coordinate
            // becomes 0.
            v = std::isfinite(scaled) && std::fabs(scaled) < 2147483647.0 ? int32_t(scaled) : 0;
        }
    m_parameters.callback(type == 5 ? kStroke : kFill, &m_buffer);
}

// Does one bounded slice of work: checks the time limits, reads both streams, reports progress,
// then looks for the child's end. Returns 0 while the run goes on and -1 once it is over, with the
// result in m_outcome.
int PostScriptInterpreter::Step() {
    if (m_outcome != Outcome::running)
        return -1;
    const auto now = std::chrono::steady_clock::now();
    if (std::chrono::duration<double>(now - m_start).count() > m_limits.seconds) {
        Kill(Outcome::limit, "Ghostscript ran longer than the time limit.", Limit::time);
        return -1;
    }
    if (std::chrono::duration<double>(now - m_lastPaint).count() > m_limits.idleSeconds) {
        Kill(Outcome::limit, "Ghostscript ran too long without painting a path.", Limit::idle);
        return -1;
    }
    if (m_out >= 0 || m_err >= 0) {
        pollfd fds[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        // Waits at most 50 ms, so limits and cancelling are still checked while the child is
        // silent. poll ignores a negative descriptor, which lets one stream close before the
        // other.
        poll(fds, 2, 50);
        char chunk[kReadChunk];
        const PostScriptRecordReader::Sink sink = [this](int type, PostScriptPath& path) {
            Deliver(type, path);
        };
        bool overLimit = false;
        Drain(m_out, chunk, sizeof chunk, [&](const char* bytes, size_t size) {
            overLimit = overLimit || !m_reader.Feed(bytes, size, sink);
            return !overLimit;
        });
        // Only a new path resets the idle clock; other output does not count as painting.
        if (m_reader.GetPathCount() != m_pathsSeen) {
            m_pathsSeen = m_reader.GetPathCount();
            m_lastPaint = std::chrono::steady_clock::now();
        }
        if (overLimit) {
            Kill(Outcome::limit, "The file paints more paths or points than can be imported.", Limit::painted);
            return -1;
        }
        Drain(m_err, chunk, sizeof chunk, [&](const char* bytes, size_t size) {
            // With 2000 bytes held, 48 of the next 100 are kept. The rest is still read and
            // dropped, since a full error pipe would stall the child.
            const size_t room = kMaxErrorText - std::min(kMaxErrorText, m_errorText.size());
            m_errorText.append(bytes, std::min(room, size));
            return true;
        });
    }
    if (m_poll) {
        const int64_t position = m_reader.GetFilePosition();
        // Stays at 99 at most, as reaching the end of the file does not yet mean success: position
        // 300 of 1200 gives 25.
        const int progress =
            position > 0 && m_fileSize > 0 ? int(std::min<int64_t>(99, position * 100 / m_fileSize)) : 0;
        if (m_poll(progress)) {
            Kill(Outcome::cancelled, "Cancelled.");
            return -1;
        }
    }
    if (m_out < 0 && m_err < 0) {
        // Does not wait, so a child that lives on after closing its streams remains subject to the
        // time limits of later steps.
        Reap(false);
        if (!m_child) {
            m_reader.Finish();
            return -1;
        }
        // Both streams closed but the child still runs (a document can close its output).
        usleep(10000);
    }
    return 0;
}

// Collects the child and, if the run was still counted as running, judges it by the exit status.
// Without wait it returns at once when the child has not ended.
void PostScriptInterpreter::Reap(bool wait) {
    if (!m_child)
        return;
    int status = 0;
    pid_t got;
    do
        got = waitpid(m_child, &status, wait ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    if (got == 0)
        return;
    m_child = 0;
    RemoveLinks();
    // An outcome already set by Kill stands, so a cancelled run is not turned into a failed one by
    // the signal that ended it.
    if (m_outcome == Outcome::running) {
        if (got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            m_exitStatus = 0;
            m_outcome = Outcome::finished;
            // Whatever a successful run wrote to its error stream is discarded.
            m_errorText.clear();
        } else {
            m_exitStatus = got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_outcome = Outcome::failed;
            if (got > 0 && WIFSIGNALED(status) && m_errorText.empty())
                m_errorText = std::string("Ghostscript ended by signal ") + std::to_string(WTERMSIG(status)) +
                              (WTERMSIG(status) == SIGXCPU ? " (processor time limit)" : "");
            if (m_errorText.empty())
                m_errorText = "Ghostscript could not read the file.";
        }
    }
}

void PostScriptInterpreter::Kill(Outcome outcome, const std::string& why, Limit limit) {
    if (limit != Limit::none)
        m_limit = limit;
    if (m_child) {
        // The negative id reaches the whole process group, including processes the child started.
        // The second call covers a child that has not yet run setpgid and so has no group of its
        // own.
        kill(-m_child, SIGKILL);
        kill(m_child, SIGKILL);
    }
    // Set before Reap, which would otherwise take the killed child for an ordinary failure. The
    // wait there is short, as SIGKILL cannot be held off.
    m_outcome = outcome;
    m_errorText = why;
    Reap(true);
    CloseFds();
}

void PostScriptInterpreter::CloseFds() {
    if (m_out >= 0)
        close(m_out), m_out = -1;
    if (m_err >= 0)
        close(m_err), m_err = -1;
}

void PostScriptInterpreter::RemoveLinks() {
    if (m_linkFolder.empty())
        return;
    std::error_code ec;
    // remove_all deletes symbolic links without following them, so the user's files stay. Errors
    // go into ec and are ignored, which keeps the destructor from throwing.
    std::filesystem::remove_all(m_linkFolder, ec);
    m_linkFolder.clear();
}

// Can be called in any state and more than once. The outcome and error text of a finished run
// remain readable; another Run needs Initialise first.
void PostScriptInterpreter::ShutDown() {
    if (m_child)
        Kill(m_outcome == Outcome::running ? Outcome::failed : m_outcome,
             m_outcome == Outcome::running ? "The run was shut down before it ended." : m_errorText);
    CloseFds();
    RemoveLinks();
    m_initialised = false;
}

} // namespace platform
