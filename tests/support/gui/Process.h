#pragma once
// Child processes of the GUI tests: started with fork and exec (never through a shell), with their own
// environment, their standard output and error read into memory, and killed when the test process
// ends.

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace guitest {

// "NAME=value" entries.
using Environment = std::vector<std::string>;

Environment CurrentEnvironment();
void SetVariable(Environment& environment, const std::string& name, const std::string& value);
void UnsetVariable(Environment& environment, const std::string& name);

struct ProcessOptions {
    // arguments[0] is the program: a path, or a name looked up in PATH.
    std::vector<std::string> arguments;
    Environment environment = CurrentEnvironment();
    std::filesystem::path workingFolder;
    // A descriptor the child keeps open under the same number (Xvfb's -displayfd), or -1.
    int inheritedDescriptor = -1;
    // Long-lived helpers write their output here instead of to pipes nobody reads.
    std::filesystem::path logFile;
};

class Process {
public:
    Process() = default;
    ~Process(); // kills a child still running
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Start(const ProcessOptions& options, std::string* error);

    pid_t Pid() const { return m_pid; }
    // Reads what the child wrote and checks whether it ended; true while it runs.
    bool Running();
    // Waits until the child ends or the bound passes; true when it ended.
    bool WaitForExit(std::chrono::milliseconds bound);
    void Signal(int signal);
    // Signals the child, waits a little, then kills it.
    void Stop(int signal = SIGTERM);

    bool Exited() const { return m_ended && m_exitCode >= 0; }
    // The exit status when it ended normally, else -1.
    int ExitCode() const { return m_exitCode; }
    // The signal that ended it, else 0.
    int TermSignal() const { return m_termSignal; }
    const std::string& StandardOutput() const { return m_output; }
    const std::string& StandardError() const { return m_error; }

private:
    void Drain(int timeoutMs);
    void Reap(bool block);

    pid_t m_pid = -1;
    int m_outputFd = -1;
    int m_errorFd = -1;
    bool m_ended = false;
    int m_exitCode = -1;
    int m_termSignal = 0;
    std::string m_output;
    std::string m_error;
};

} // namespace guitest
