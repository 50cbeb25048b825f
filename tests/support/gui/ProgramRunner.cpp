/*
 * Starts a private copy of the program and reports what it left behind. The constructor makes a
 * temporary root and copies the binaries, keeping a failure in m_setupError, which Run reports
 * instead of starting. Run builds the child's environment, polls a Process until the condition
 * holds, the child ends or the bound passes, stops it if it still runs, and only then reads the
 * log and output. The destructor removes the root, so a test must read the files it needs before
 * the runner goes.
 */
#include "tests/support/gui/ProgramRunner.h"

#include "tests/support/gui/GuiTest.h"
#include "tests/support/gui/Process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace guitest {

namespace {

std::string ReadBytes(const std::filesystem::path& path, bool* exists) {
    // A file that cannot be opened gives an empty text and false, which tells it apart from an
    // empty file.
    std::ifstream file(path, std::ios::binary);
    *exists = bool(file);
    std::ostringstream bytes;
    if (file)
        bytes << file.rdbuf();
    return bytes.str();
}

} // namespace

ProgramRunner::ProgramRunner(bool withResourceLibrary) {
    char rootTemplate[] = "/tmp/kalvo-run-XXXXXX";
    if (!::mkdtemp(rootTemplate)) {
        m_setupError = std::string("cannot make a folder for the program: ") + std::strerror(errno);
        return;
    }
    m_root = rootTemplate;
    m_programFolder = m_root / "program";
    m_configFolder = m_root / "config";
    m_homeFolder = m_root / "home";
    std::error_code error;
    for (const auto& folder : {m_programFolder, m_configFolder, m_homeFolder})
        std::filesystem::create_directories(folder, error);
    const std::filesystem::path bin = std::filesystem::path(KALVO_BINARY_DIR) / "bin";
    std::vector<std::string> files = {"Kalvo3D"};
    if (withResourceLibrary)
        files.emplace_back("libKalvo3DRes.so");
    for (const std::string& file : files) {
        if (!std::filesystem::copy_file(bin / file, m_programFolder / file, error)) {
            m_setupError = "cannot copy " + (bin / file).string() + ": " + error.message();
            return;
        }
    }
}

ProgramRunner::~ProgramRunner() {
    if (!m_root.empty()) {
        std::error_code ignored;
        // A folder a test made read-only is emptied all the same.
        std::filesystem::permissions(m_programFolder, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_root, ignored);
    }
}

bool ProgramRunner::LogComplete() const {
    bool exists = false;
    const std::string log = ReadBytes(LogPath(), &exists);
    // The line end is required: a log of just the 38 characters of the last line may still be in
    // writing, while with a newline it has 39 and counts. The line must also start the log or
    // follow a newline, so other text before it on the same line rules it out.
    std::string_view text(log);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return log.size() > text.size() && text.ends_with(kStartupLogLastLine) &&
           (text.size() == std::strlen(kStartupLogLastLine) ||
            text[text.size() - std::strlen(kStartupLogLastLine) - 1] == '\n');
}

ProgramRun ProgramRunner::Run(const ProgramOptions& options) {
    ProgramRun run;
    if (!m_setupError.empty()) {
        run.error = m_setupError;
        return run;
    }
    ProcessOptions process;
    process.arguments.push_back((m_programFolder / "Kalvo3D").string());
    process.arguments.insert(process.arguments.end(), options.arguments.begin(), options.arguments.end());
    process.workingFolder = m_programFolder;
    Environment& environment = process.environment;
    // With this variable set, a toolkit could open its window in a Wayland session instead of on
    // the X display chosen here.
    UnsetVariable(environment, "WAYLAND_DISPLAY");
    const std::string display = options.display.value_or(DisplayName());
    if (display.empty())
        UnsetVariable(environment, "DISPLAY");
    else
        SetVariable(environment, "DISPLAY", display);
    SetVariable(environment, "XDG_CONFIG_HOME", m_configFolder.string());
    SetVariable(environment, "HOME", m_homeFolder.string());
#ifdef KALVO_GUI_LSAN_SUPPRESSIONS
    // A value already in the caller's environment wins over the suppression list.
    if (!std::getenv("LSAN_OPTIONS"))
        SetVariable(environment, "LSAN_OPTIONS", "suppressions=" KALVO_GUI_LSAN_SUPPRESSIONS);
#endif
    // The test's changes come last, removals before additions, so a name in both lists ends up
    // set.
    for (const std::string& name : options.unset)
        UnsetVariable(environment, name);
    for (const auto& [name, value] : options.environment)
        SetVariable(environment, name, value);

    Process program;
    if (!program.Start(process, &run.error))
        return run;
    run.started = true;
    const std::function<bool()> until = options.until ? options.until : [this] { return LogComplete(); };
    const auto end = std::chrono::steady_clock::now() + options.bound;
    // Running also empties the pipes, so a talkative program does not block on them. The condition
    // is checked before the time, so one met at the last moment still counts. A program that ends
    // first leaves both flags false.
    while (program.Running()) {
        if (until()) {
            run.conditionMet = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            run.timedOut = true;
            ADD_FAILURE() << "the program neither got where the test waited for nor ended within "
                          << options.bound.count() << " ms; its errors: " << program.StandardError();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (run.conditionMet && options.whileRunning)
        options.whileRunning(program.Pid());
    // A timed-out program is stopped here too; one that ended during whileRunning takes the other
    // branch.
    if (program.Running()) {
        program.Signal(SIGTERM);
        if (!program.WaitForExit(options.bound)) {
            ADD_FAILURE() << "the program did not end within " << options.bound.count() << " ms of SIGTERM";
            program.Signal(SIGKILL);
            program.WaitForExit(std::chrono::seconds(10));
        }
    } else {
        // Collects output still in the pipes after the end.
        program.WaitForExit(std::chrono::seconds(10));
    }
    run.exited = program.Exited();
    run.exitStatus = program.ExitCode();
    run.termSignal = program.TermSignal();
    run.standardOutput = program.StandardOutput();
    run.standardError = program.StandardError();
    run.log = ReadBytes(LogPath(), &run.logExists);
    return run;
}

} // namespace guitest
