#pragma once
// The program's own channel between its starts: a running program answers execute commands over a
// local socket in the user's runtime folder, which only the user can reach (folder 0700, socket 0600).
// A command is sent as a request: one of fewer than 520 characters is acknowledged and then carried out
// by the main frame; a longer one is neither. A second start with file names sends their open commands
// to the program running on the same profile and ends.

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
// The open command of a file: [open("path")].
std::string OpenCommand(const std::string& path);
// Sends the commands to the program listening at the socket: false when none listens. acknowledged,
// when given, gets one flag per command.
bool SendCommands(const std::filesystem::path& socket, const std::vector<std::string>& commands,
                  std::vector<bool>* acknowledged = nullptr);

} // namespace appipc

// The running program's end of the channel; its connections hand commands to the frame.
class CAppDdeServer : public wxServer {
public:
    explicit CAppDdeServer(CMainFrame* frame) : m_frame(frame) {}
    // Listens at the socket (replacing a stale one) and makes it owner-only.
    bool Start(const std::filesystem::path& socket);
    const std::filesystem::path& GetSocketPath() const { return m_socket; }
    wxConnectionBase* OnAcceptConnection(const wxString& topic) override;

private:
    CMainFrame* m_frame;
    std::filesystem::path m_socket;
};
