#pragma once
// The program's own channel between its starts: a running program answers execute commands over a
// local socket in the user's runtime folder, which only the user can reach (folder 0700, socket 0600),
// and only from peers of the same user. A command is sent as a request: one of fewer than 520 characters
// is acknowledged and then carried out by the main frame; a longer one is neither. Every start claims the
// profile's socket first (InstanceLock); a start that finds the claim taken sends its command line to
// the program that holds it and ends.

#include <filesystem>
#include <string>
#include <vector>

#include <wx/ipc.h>

class CMainFrame;

namespace appipc {

inline constexpr size_t kCommandLimit = 520;
inline constexpr char kTopic[] = "system";
inline constexpr char kAcknowledgement[] = "ACK";

// The owner-only folder of the program's sockets ($XDG_RUNTIME_DIR/Kalvo, else /tmp/kalvo-<uid>), made
// when missing; empty when it cannot be made safe (another owner, a link, other users' access).
std::filesystem::path SocketFolder();
// The socket of the program running on the profile file; empty without a safe folder.
std::filesystem::path SocketPath(const std::filesystem::path& profileFile);
// The open command of a file: [open("path")], a quote inside the path doubled.
std::string OpenCommand(const std::string& path);
// The command that brings the running program's window to the front: [activate()].
std::string ActivateCommand();

// One command of an execute string: its name (lowercase) and its quoted arguments.
struct Command {
    std::string name;
    std::vector<std::string> arguments;
};
// Parses "[name("argument", ...)]..." (blanks allowed between the parts; "" inside an argument is one
// quote). False, and nothing parsed, when any part of the text is malformed.
bool ParseCommands(const std::string& text, std::vector<Command>& commands);

// Sends the commands to the program listening at the socket: false when none of the same user listens.
// acknowledged, when given, gets one flag per command.
bool SendCommands(const std::filesystem::path& socket, const std::vector<std::string>& commands,
                  std::vector<bool>* acknowledged = nullptr);

// The claim of a profile's socket for the life of a program: the program holding it alone makes,
// answers and removes the socket. A lock on "<socket>.lock" that the system drops when the program ends
// in any way.
class InstanceLock {
public:
    enum class Claim {
        kOurs,       // held by this program
        kTaken,      // another program holds it
        kUnavailable // no safe folder: no program can hold it
    };

    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Claims the socket's lock; kOurs at once when it is already held here for that socket.
    Claim Acquire(const std::filesystem::path& socket);
    // Gives the claim up (after the socket is gone).
    void Release();
    bool Held() const { return m_fd >= 0; }
    const std::filesystem::path& GetSocketPath() const { return m_socket; }

private:
    int m_fd = -1;
    std::filesystem::path m_socket;
    std::filesystem::path m_lockFile;
};

} // namespace appipc

// The running program's end of the channel; its connections hand commands to the frame.
class CAppDdeServer : public wxServer {
public:
    explicit CAppDdeServer(CMainFrame* frame) : m_frame(frame) {}
    // Listens at the socket (replacing a stale one: call it only while holding the socket's
    // InstanceLock) and makes it owner-only.
    bool Start(const std::filesystem::path& socket);
    const std::filesystem::path& GetSocketPath() const { return m_socket; }
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override;

private:
    CMainFrame* m_frame;
    std::filesystem::path m_socket;
};
