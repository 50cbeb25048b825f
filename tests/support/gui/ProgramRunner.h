#pragma once
// Runs the built program end to end: Kalvo3D and its resource library are copied from the build's bin
// folder into a temporary program folder, and the program starts there on this process's private
// display with a temporary profile (XDG_CONFIG_HOME and HOME), without a shell. The runner waits until
// a condition holds (by default: the start-up log is complete) or the program ends, lets the test look
// at the running program, stops it with SIGTERM and returns what it left. The folders stay until the
// runner goes.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace guitest {

inline constexpr char kStartupLogName[] = "Kalvo3DInitialization.txt";
inline constexpr char kStartupLogLastLine[] = "Finished displaying main frame window.";

struct ProgramRun {
    bool started = false;
    std::string error; // why it did not start
    // The condition held before the program ended (it was then stopped with SIGTERM).
    bool conditionMet = false;
    // Neither the condition nor the end came within the bound.
    bool timedOut = false;
    bool exited = false;
    int exitStatus = -1; // when it exited
    int termSignal = 0;  // when a signal ended it
    std::string standardOutput;
    std::string standardError;
    bool logExists = false;
    std::string log; // the start-up log's bytes
};

struct ProgramOptions {
    std::vector<std::string> arguments;
    // The display it runs on: this process's when unset; an empty text leaves DISPLAY unset.
    std::optional<std::string> display;
    // Extra variables, and variables to remove (WAYLAND_DISPLAY is always removed).
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> unset;
    // Checked while the program runs; empty: the start-up log is complete.
    std::function<bool()> until;
    // Called once the condition holds, while the program still runs.
    std::function<void(pid_t pid)> whileRunning;
    std::chrono::milliseconds bound{60000};
};

class ProgramRunner {
public:
    // Copies the program (and the resource library unless told not to) into a new program folder.
    explicit ProgramRunner(bool withResourceLibrary = true);
    ~ProgramRunner();
    ProgramRunner(const ProgramRunner&) = delete;
    ProgramRunner& operator=(const ProgramRunner&) = delete;

    // Empty when the set-up failed (the program is not built ...).
    const std::string& SetupError() const { return m_setupError; }
    const std::filesystem::path& ProgramFolder() const { return m_programFolder; }
    // XDG_CONFIG_HOME and HOME of the program: the profile lies below the first.
    const std::filesystem::path& ConfigFolder() const { return m_configFolder; }
    const std::filesystem::path& HomeFolder() const { return m_homeFolder; }
    std::filesystem::path LogPath() const { return m_programFolder / kStartupLogName; }
    // The start-up log's last line is kStartupLogLastLine (with its line end).
    bool LogComplete() const;

    // Runs the program once; may be called again on the same folders.
    ProgramRun Run(const ProgramOptions& options = {});

private:
    std::filesystem::path m_root;
    std::filesystem::path m_programFolder;
    std::filesystem::path m_configFolder;
    std::filesystem::path m_homeFolder;
    std::string m_setupError;
};

} // namespace guitest
