#include "app/AppIpc.h"

#include "app/CMainFrame.h"

#include <wx/socket.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace appipc {

namespace {

// A folder of ours that no one else can reach: made 0700 when missing, refused when it is a link, someone
// else's, or open to others (and cannot be closed).
bool SafeFolder(const std::filesystem::path& folder) {
    ::mkdir(folder.c_str(), 0700);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return false;
    return true;
}

// The other end of a local connection runs as this user.
bool PeerIsThisUser(wxSocketBase* socket) {
    if (socket == nullptr)
        return false;
    const int fd = int(socket->GetSocket());
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           length == sizeof peer && peer.uid == ::getuid();
}

// Text a command may hold: no control characters (whatever the system allows in file names).
bool PlainText(const wxString& text) {
    for (wxUniChar c : text)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

class AnsweringConnection : public wxConnection {
public:
    explicit AnsweringConnection(CMainFrame* frame) : m_frame(frame) {}
    const void* OnRequest(const wxString& topic, const wxString& item, size_t* size, wxIPCFormat) override {
        *size = 0;
        if (topic != kTopic || m_frame == nullptr || !PeerIsThisUser(m_sock) || !PlainText(item) ||
            !m_frame->DdeExecute(item))
            return nullptr;
        *size = sizeof kAcknowledgement;
        return kAcknowledgement;
    }

private:
    CMainFrame* m_frame;
};

// The sender's side: the program that answers must run as this user too.
class CheckedConnection : public wxConnection {
public:
    bool PeerIsUser() { return PeerIsThisUser(m_sock); }
};

class CheckedClient : public wxClient {
public:
    wxConnectionBase* OnMakeConnection() override { return new CheckedConnection; }
};

void SkipBlanks(const std::string& text, size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
}

} // namespace

std::filesystem::path SocketFolder() {
    std::filesystem::path runtime;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg != nullptr && xdg[0] == '/')
        runtime = xdg;
    std::filesystem::path folder;
    if (!runtime.empty() && SafeFolder(runtime) && SafeFolder(runtime / "Kalvo"))
        return runtime / "Kalvo";
    folder = std::filesystem::path("/tmp") / ("kalvo-" + std::to_string(::getuid()));
    return SafeFolder(folder) ? folder : std::filesystem::path();
}

std::filesystem::path SocketPath(const std::filesystem::path& profileFile) {
    const std::filesystem::path folder = SocketFolder();
    if (folder.empty())
        return {};
    // One socket per profile: the profile's name and a hash of its whole path.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(profileFile.string()));
    return folder / (profileFile.stem().string() + "-" + hash + ".socket");
}

std::string OpenCommand(const std::string& path) {
    std::string quoted;
    quoted.reserve(path.size() + 2);
    for (char c : path) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return "[open(\"" + quoted + "\")]";
}

std::string ActivateCommand() {
    return "[activate()]";
}

bool ParseCommands(const std::string& text, std::vector<Command>& commands) {
    std::vector<Command> parsed;
    size_t at = 0;
    SkipBlanks(text, at);
    while (at < text.size()) {
        if (text[at] != '[')
            return false;
        ++at;
        SkipBlanks(text, at);
        Command command;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_'))
            command.name += char(std::tolower(static_cast<unsigned char>(text[at++])));
        SkipBlanks(text, at);
        if (command.name.empty() || at >= text.size() || text[at] != '(')
            return false;
        ++at;
        SkipBlanks(text, at);
        while (at < text.size() && text[at] == '"') {
            // A quoted argument; a doubled quote stands for one.
            std::string argument;
            ++at;
            for (;;) {
                if (at >= text.size())
                    return false;
                if (text[at] == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        argument += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                argument += text[at++];
            }
            command.arguments.push_back(std::move(argument));
            SkipBlanks(text, at);
            // Another argument after a comma, else the list ends.
            if (at >= text.size() || text[at] != ',')
                break;
            ++at;
            SkipBlanks(text, at);
            if (at >= text.size() || text[at] != '"')
                return false;
        }
        if (at >= text.size() || text[at] != ')')
            return false;
        ++at;
        SkipBlanks(text, at);
        if (at >= text.size() || text[at] != ']')
            return false;
        ++at;
        SkipBlanks(text, at);
        parsed.push_back(std::move(command));
    }
    if (parsed.empty())
        return false;
    commands = std::move(parsed);
    return true;
}

bool SendCommands(const std::filesystem::path& socket, const std::vector<std::string>& commands,
                  std::vector<bool>* acknowledged) {
    if (acknowledged != nullptr)
        acknowledged->clear();
    if (socket.empty() || !std::filesystem::exists(socket))
        return false;
    // One connection per command: a refused command leaves the next one a fresh conversation.
    CheckedClient client;
    bool reached = false;
    for (const std::string& command : commands) {
        std::unique_ptr<wxConnectionBase> connection(
            client.MakeConnection("localhost", wxString::FromUTF8(socket.string()), kTopic));
        auto* checked = dynamic_cast<CheckedConnection*>(connection.get());
        if (checked == nullptr || !checked->PeerIsUser()) {
            if (connection != nullptr)
                connection->Disconnect();
            if (acknowledged != nullptr)
                acknowledged->push_back(false);
            continue;
        }
        reached = true;
        size_t size = 0;
        const void* answer = connection->Request(wxString::FromUTF8(command), &size, wxIPC_TEXT);
        if (acknowledged != nullptr)
            acknowledged->push_back(answer != nullptr && size > 0);
        connection->Disconnect();
    }
    return reached;
}

InstanceLock::Claim InstanceLock::Acquire(const std::filesystem::path& socket) {
    if (socket.empty())
        return Claim::kUnavailable;
    if (m_fd >= 0) {
        if (socket == m_socket)
            return Claim::kOurs;
        Release();
    }
    const std::filesystem::path lockFile = socket.string() + ".lock";
    // A holder that ends removes the file: lock again when the file locked is no longer the one there.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return Claim::kUnavailable;
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::getuid()) {
            ::close(fd);
            return Claim::kUnavailable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool taken = errno == EWOULDBLOCK;
            ::close(fd);
            return taken ? Claim::kTaken : Claim::kUnavailable;
        }
        struct stat named {};
        if (::stat(lockFile.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            m_fd = fd;
            m_socket = socket;
            m_lockFile = lockFile;
            return Claim::kOurs;
        }
        ::close(fd);
    }
    return Claim::kUnavailable;
}

void InstanceLock::Release() {
    if (m_fd < 0)
        return;
    // Removed while still held, so that no later start locks a file on its way out.
    ::unlink(m_lockFile.c_str());
    ::close(m_fd);
    m_fd = -1;
    m_socket.clear();
    m_lockFile.clear();
}

} // namespace appipc

bool CAppDdeServer::Start(const std::filesystem::path& socket) {
    if (socket.empty())
        return false;
    // A socket left by a program that ended is replaced; the caller holds the socket's claim.
    if (!Create(wxString::FromUTF8(socket.string())))
        return false;
    m_socket = socket;
    return ::chmod(socket.c_str(), 0600) == 0;
}

wxConnectionBase* CAppDdeServer::OnAcceptConnection(const wxString& topic) {
    if (topic != appipc::kTopic)
        return nullptr;
    return new appipc::AnsweringConnection(m_frame);
}
