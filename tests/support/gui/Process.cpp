/*
 * Runs a child program and keeps its output without a thread of its own. Start forks and learns
 * through a close-on-exec pipe whether the exec worked; afterwards output is read and the exit
 * status collected only when the caller uses Running, WaitForExit or Stop. A child that writes
 * much must therefore be polled, or it blocks on a full pipe. Drain moves output into memory, and
 * Reap collects the status once and sets m_ended, which guards later signals and waits. A
 * descriptor of -1 means that the stream is closed or goes to a log file.
 */
#include "tests/support/gui/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace guitest {

Environment CurrentEnvironment() {
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

void UnsetVariable(Environment& environment, const std::string& name) {
    // The equals sign keeps longer names out: DISPLAY= matches DISPLAY=:1 but neither DISPLAYS=x
    // nor WAYLAND_DISPLAY=x.
    const std::string prefix = name + "=";
    std::erase_if(environment, [&](const std::string& entry) { return entry.starts_with(prefix); });
}

void SetVariable(Environment& environment, const std::string& name, const std::string& value) {
    // Dropping old entries first leaves the name in the list once; with duplicates the child's
    // lookup could find the old value.
    UnsetVariable(environment, name);
    environment.push_back(name + "=" + value);
}

Process::~Process() {
    if (m_pid > 0 && !m_ended) {
        ::kill(m_pid, SIGKILL);
        Reap(true);
    }
    if (m_outputFd >= 0)
        ::close(m_outputFd);
    if (m_errorFd >= 0)
        ::close(m_errorFd);
}

bool Process::Start(const ProcessOptions& options, std::string* error) {
    if (options.arguments.empty()) {
        *error = "no program to start";
        return false;
    }
    int outputPipe[2] = {-1, -1}, errorPipe[2] = {-1, -1};
    if (!options.logFile.empty()) {
        outputPipe[1] = ::open(options.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (outputPipe[1] < 0)
            return *error = options.logFile.string() + ": " + std::strerror(errno), false;
        // Both streams share one open file in append mode, so neither overwrites the other. The
        // read ends stay -1, which leaves Drain nothing to read.
        errorPipe[1] = ::fcntl(outputPipe[1], F_DUPFD_CLOEXEC, 3);
    } else if (::pipe2(outputPipe, O_CLOEXEC) != 0) {
        return *error = std::strerror(errno), false;
    } else if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        ::close(outputPipe[0]);
        ::close(outputPipe[1]);
        return *error = std::strerror(errno), false;
    }
    // Everything the child needs is laid out before the fork: after it only exec-safe calls run.
    std::vector<char*> argv, envp;
    for (const std::string& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : options.environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const std::string folder = options.workingFolder.string();
    const pid_t parent = ::getpid();
    const int inherited = options.inheritedDescriptor;

    // Closed by a successful exec; carries errno when exec fails. Start returns once the child
    // runs the program.
    int execPipe[2];
    if (::pipe2(execPipe, O_CLOEXEC) != 0) {
        *error = std::strerror(errno);
        for (int fd : {outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]})
            if (fd >= 0)
                ::close(fd);
        return false;
    }

    const pid_t pid = ::fork();
    if (pid < 0) {
        *error = std::strerror(errno);
        ::close(execPipe[0]);
        ::close(execPipe[1]);
        for (int fd : {outputPipe[0], outputPipe[1], errorPipe[0], errorPipe[1]})
            if (fd >= 0)
                ::close(fd);
        return false;
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died between fork and prctl, no death signal would come; a changed parent
        // id shows that case.
        if (::getppid() != parent)
            ::_exit(127);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, 0);
        ::dup2(outputPipe[1], 1);
        ::dup2(errorPipe[1], 2);
        // Clears close-on-exec in the child alone; the parent's copy of the descriptor keeps its
        // flag.
        if (inherited >= 0)
            ::fcntl(inherited, F_SETFD, 0);
        if (folder.empty() || ::chdir(folder.c_str()) == 0)
            ::execvpe(argv[0], argv.data(), envp.data());
        const int failure = errno;
        [[maybe_unused]] ssize_t ignored = ::write(execPipe[1], &failure, sizeof failure);
        ::_exit(127);
    }
    ::close(execPipe[1]);
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    // The parent's write end must be closed by now, or the read below would never see the end of
    // the pipe. A successful exec gives size 0, a failed one the bytes of errno.
    int failure = 0;
    ssize_t size;
    do
        size = ::read(execPipe[0], &failure, sizeof failure);
    while (size < 0 && errno == EINTR);
    ::close(execPipe[0]);
    m_pid = pid;
    m_outputFd = outputPipe[0];
    m_errorFd = errorPipe[0];
    m_ended = false;
    m_exitCode = -1;
    m_termSignal = 0;
    m_output.clear();
    m_error.clear();
    if (size > 0) {
        *error = "cannot start " + options.arguments[0] + ": " + std::strerror(failure);
        Reap(true);
        return false;
    }
    return true;
}

void Process::Drain(int timeoutMs) {
    pollfd fds[2];
    int count = 0;
    for (int fd : {m_outputFd, m_errorFd})
        if (fd >= 0)
            fds[count++] = {fd, POLLIN, 0};
    if (count == 0) {
        // There is nothing to poll, so the time is slept away; otherwise WaitForExit would spin
        // while a child with a log file runs.
        if (timeoutMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return;
    }
    if (::poll(fds, count, timeoutMs) <= 0)
        return;
    for (int i = 0; i < count; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        // One call reads at most 4096 bytes per stream, so 10000 waiting bytes need at least three
        // calls.
        char buffer[4096];
        const ssize_t size = ::read(fds[i].fd, buffer, sizeof buffer);
        const bool isOutput = fds[i].fd == m_outputFd;
        // End of file or a real error closes the stream for good; an interrupted read leaves it
        // open for the next call.
        if (size > 0) {
            (isOutput ? m_output : m_error).append(buffer, size_t(size));
        } else if (size == 0 || errno != EINTR) {
            ::close(fds[i].fd);
            (isOutput ? m_outputFd : m_errorFd) = -1;
        }
    }
}

void Process::Reap(bool block) {
    if (m_pid <= 0 || m_ended)
        return;
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    while (result < 0 && errno == EINTR);
    if (result != m_pid)
        return;
    m_ended = true;
    if (WIFEXITED(status))
        m_exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        m_termSignal = WTERMSIG(status);
}

bool Process::Running() {
    Drain(0);
    Reap(false);
    return m_pid > 0 && !m_ended;
}

bool Process::WaitForExit(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    // The state is checked before the time, so a bound of 0 still notices a child that has ended.
    while (Running()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        Drain(10);
    }
    // What is left in the pipes after the end (a helper it started may hold them open).
    const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while ((m_outputFd >= 0 || m_errorFd >= 0) && std::chrono::steady_clock::now() < drainEnd)
        Drain(50);
    return true;
}

void Process::Signal(int signal) {
    // Once the child is reaped the system may give its pid to another process, so an ended child
    // gets no signal.
    if (m_pid > 0 && !m_ended)
        ::kill(m_pid, signal);
}

void Process::Stop(int signal) {
    if (!Running())
        return;
    Signal(signal);
    if (!WaitForExit(std::chrono::seconds(10))) {
        Signal(SIGKILL);
        WaitForExit(std::chrono::seconds(10));
    }
}

} // namespace guitest
