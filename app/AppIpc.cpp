#include "app/AppIpc.h"

#include "app/CMainFrame.h"

#include <sys/stat.h>
#include <unistd.h>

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

class AnsweringConnection : public wxConnection {
public:
    explicit AnsweringConnection(CMainFrame* frame) : m_frame(frame) {}
    const void* OnRequest(const wxString& topic, const wxString& item, size_t* size, wxIPCFormat) override {
        *size = 0;
        if (topic != kTopic || m_frame == nullptr || !m_frame->DdeExecute(item))
            return nullptr;
        *size = sizeof kAcknowledgement;
        return kAcknowledgement;
    }

private:
    CMainFrame* m_frame;
};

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
    return "[open(\"" + path + "\")]";
}

bool SendCommands(const std::filesystem::path& socket, const std::vector<std::string>& commands,
                  std::vector<bool>* acknowledged) {
    if (acknowledged != nullptr)
        acknowledged->clear();
    if (socket.empty() || !std::filesystem::exists(socket))
        return false;
    // One connection per command: a refused command leaves the next one a fresh conversation.
    wxClient client;
    bool reached = false;
    for (const std::string& command : commands) {
        std::unique_ptr<wxConnectionBase> connection(
            client.MakeConnection("localhost", wxString::FromUTF8(socket.string()), kTopic));
        if (connection == nullptr) {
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

} // namespace appipc

bool CAppDdeServer::Start(const std::filesystem::path& socket) {
    if (socket.empty())
        return false;
    // A socket left by a program that ended is replaced; a live one answered the start's hand-over.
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
