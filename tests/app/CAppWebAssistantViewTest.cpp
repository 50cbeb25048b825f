// The web assistant pane in the started program, against a small HTTP responder of the test's on
// 127.0.0.1 and a web-links file the test writes: the first activation's start page, the pages of the
// links file, the local error page for a 404, back and forward, copy, the assistant menu and the keys.

#include "app/CAppWebAssistantView.h"
#include "app/CMainFrame.h"
#include "app/CModeTabs.h"
#include "app/CWebAssistantToolbar.h"
#include "app/CommandIds.h"
#include "geometry/CCubeObject.h"
#include "pages/KTImageButtons.h"
#include "pages/KTTextButtons.h"
#include "scene/CSceneObject.h"
#include "tests/app/AppViewTestSupport.h"
#include "tests/support/gui/Scripts.h"

#include <gtest/gtest.h>
#include <wx/webview.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using guitest::PumpUntilIdle;

// Answers GET requests on 127.0.0.1 with pages of its own: /start (200, a link to /second and a text
// field), /second (200), /bad (400 with a page) and anything else 404 with a page.
class Responder {
public:
    // Port() stays 0 when bind or listen fails. No thread is started in that case, so a test can
    // tell from the port that the responder is not running.
    Responder() {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so parallel runs do not collide. getsockname
        // below reads back the port it chose.
        address.sin_port = 0;
        int yes = 1;
        ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_socket, 16) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // The order matters: m_stop is set first, then shutdown wakes the accept that Serve is blocked
    // in, and the join keeps the members alive until the thread has left them.
    ~Responder() {
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        if (m_thread.joinable())
            m_thread.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int Port() const { return m_port; }

private:
    static std::string Page(const std::string& title, const std::string& body) {
        return "<!DOCTYPE html><html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
    }
    // Runs on its own thread, because the test's thread is busy pumping window events while the
    // browser waits for an answer. Connections are answered one after another.
    void Serve() {
        while (!m_stop) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            // A failed accept ends the thread; this is how the destructor's shutdown gets through
            // to it.
            if (client < 0)
                return;
            std::string request;
            char buffer[4096];
            // The request may arrive in several pieces, so it is collected up to the blank line
            // that ends the headers. If the client closes early, whatever came so far is used.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            // The path stands between the first two spaces. In "GET /second HTTP/1.1" start is 3
            // and end is 11, so 7 characters from index 4 give "/second". Without two spaces the
            // path becomes "/", which is answered with 404.
            const size_t start = request.find(' ');
            const size_t end = start == std::string::npos ? start : request.find(' ', start + 1);
            const std::string path =
                start == std::string::npos || end == std::string::npos ? "/" : request.substr(start + 1, end - start - 1);
            // The 404 is set up first and the known paths replace it, so /missing and anything the
            // browser asks for by itself end up here.
            int status = 404;
            std::string body = Page("Responder 404", "<p>Nothing here.</p>");
            if (path == "/start") {
                status = 200;
                body = Page("Responder start", "<p id='text'>Welcome to the assistant</p>"
                                               "<a id='next' href='/second'>Next</a>"
                                               "<input id='field' value='abcdef'>");
            } else if (path == "/second") {
                status = 200;
                body = Page("Responder second", "<p>The second page</p>");
            } else if (path == "/bad") {
                status = 400;
                body = Page("Responder 400", "<p>A bad request</p>");
            }
            const char* reason = status == 200 ? "OK" : status == 400 ? "Bad Request" : "Not Found";
            // The length counts the body's bytes, and the close header announces that the
            // connection ends after one answer. MSG_NOSIGNAL on the send below keeps a browser
            // that hung up early from ending the test process with SIGPIPE.
            const std::string response = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                                         "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int m_socket = -1;
    int m_port = 0;
    // Written by the destructor's thread and read by the serving one, hence atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Pumps the events until the condition holds or the seconds have passed; whether it held.
bool WaitFor(const std::function<bool()>& condition, double seconds = 20.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    // The condition is tested before the deadline, so one that already holds returns true at once.
    // Tests also use this the other way round: EXPECT_FALSE on a wait of one second shows that
    // something did not happen in that time, and costs the full second.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // The browser's events arrive through this thread's event loop, so sleeping alone would
        // never let the condition change.
        PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Lets handlers queued along with the change finish before the test goes on.
    PumpUntilIdle();
    return true;
}

// The output of a command run while the events are pumped (the program may own the clipboard it reads).
std::string RunPumping(const std::string& command) {
    // The command needs a real thread: xclip asks the clipboard's owner for the text, and if that
    // is this program it can answer only while its events are pumped. Without launch::async the
    // call might be deferred, wait_for would never report ready, and the loop below would not end.
    std::future<std::string> result = std::async(std::launch::async, [command] {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                out.append(buffer, n);
            ::pclose(pipe);
        }
        return out;
    });
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        PumpUntilIdle();
    return result.get();
}

// Common ground of the pane tests: it puts the error page in place, records finished loads and
// offers helpers to send commands and wait for pages. It does not write a links file or activate
// the pane, which is left to the derived fixtures and tests.
class WebPaneHost : public viewtest::ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        // An ASSERT that fails in the base SetUp leaves just that function, so the failure has to
        // be checked here before app and frame are used.
        if (HasFatalFailure())
            return;
        links = app->m_strWebLinksFile.GetString();
        // The shipped error page, from the build's install folder, in the started program's.
        const fs::path built = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "Documents" /
                               "HTML" / "NavigationError.html";
        errorPage = fs::path(g_DocumentsFolder.GetString()) / "HTML" / "NavigationError.html";
        fs::create_directories(errorPage.parent_path());
        std::error_code ec;
        // With the error code a failed copy becomes a test failure that names the source path,
        // instead of an exception.
        fs::copy_file(built, errorPage, fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << built;
        pane = frame->GetWebAssistantPane();
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(pane->ShowsPages());
        browser = pane->GetBrowser();
        // The handler is bound before any test activates the pane, so the load started by the
        // first activation is recorded too.
        browser->Bind(wxEVT_WEBVIEW_LOADED, &WebPaneHost::OnLoaded, this);
    }
    void OnLoaded(wxWebViewEvent& event) {
        lastLoaded = event.GetURL().utf8_string();
        // Skip passes the event on; without it, handlers bound before this one would not see the
        // load.
        event.Skip();
    }
    // Also runs after a SetUp that failed half way, so browser and frame may still be null here.
    void TearDown() override {
        if (browser != nullptr)
            browser->Unbind(wxEVT_WEBVIEW_LOADED, &WebPaneHost::OnLoaded, this);
        std::error_code ec;
        // The next test must not find this one's links. A file that was never written is no error,
        // so the code is ignored.
        fs::remove(links, ec);
        if (frame != nullptr && frame->GetEditorMode() == 5)
            frame->SetEditorMode(0, nullptr);
        ViewTest::TearDown();
    }
    // The temporary stream truncates the file and closes it at the end of the statement, so the
    // new text is on disk before the next command is sent.
    void WriteLinks(const std::string& text) { std::ofstream(links) << text; }
    // Home and tutorials share /second, while support leads to a 404 and customers to a 400.
    // Leaving out the tutorials drops the whole section, not just its address.
    void WriteAllLinks(bool withTutorials = true) {
        std::string text = "[WEB_ASSISTANT]\nURL=" + responder.Url("/start") + "\n[HOME PAGE]\nURL=" +
                           responder.Url("/second") + "\n[TECH SUPPORT]\nURL=" + responder.Url("/missing") +
                           "\n[CUSTOMERS ONLY]\nURL=" + responder.Url("/bad") + "\n";
        if (withTutorials)
            text += "[TUTORIALS]\nURL=" + responder.Url("/second") + "\n";
        WriteLinks(text);
    }
    std::string Url() const { return browser->GetCurrentURL().utf8_string(); }
    std::string Title() const { return browser->GetCurrentTitle().utf8_string(); }
    // Waits until the browser has finished loading the address (since the last action that loads).
    bool Loaded(const std::string& url) {
        // An address alone is not enough: lastLoaded must have been cleared before the action, or
        // an earlier load of the same page would satisfy the wait at once.
        return WaitFor([&] { return lastLoaded == url && !browser->IsBusy(); });
    }
    bool SendToPane(int id) {
        // Cleared before the command is processed, so that a later Loaded() sees just the loads
        // that follow it.
        lastLoaded.clear();
        wxCommandEvent command(wxEVT_MENU, id);
        // The result says that a handler took the command, not that a page was loaded; use
        // Loaded() for that.
        const bool handled = pane->GetEventHandler()->ProcessEvent(command);
        PumpUntilIdle();
        return handled;
    }
    std::string Script(const std::string& javascript) {
        wxString out;
        browser->RunScript(wxString::FromUTF8(javascript), &out);
        return out.utf8_string();
    }
    void ClickTab(int mode) {
        lastLoaded.clear();
        CModeTabs* tabs = frame->GetModeTabs();
        const wxRect rect = tabs->GetTabRect(mode);
        guitest::Click(tabs, wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
        PumpUntilIdle();
    }

    // GoogleTest makes a new fixture object for every test, so each test has its own responder and
    // port, already listening when SetUp runs.
    Responder responder;
    fs::path links;
    fs::path errorPage;
    CAppWebAssistantView* pane = nullptr;
    wxWebView* browser = nullptr;
    std::string lastLoaded;
};

// A fresh program: the pane has not been activated yet.
class WebPaneFirstActivation : public WebPaneHost {};

TEST_F(WebPaneFirstActivation, ClickingTheModeTabLoadsTheStartPageOnceOnly) {
    ASSERT_NE(responder.Port(), 0);
    // The links must be written before the click, since the first activation takes the start
    // page's address from them.
    WriteAllLinks();
    ASSERT_FALSE(pane->IsActivated());
    ClickTab(5);
    ASSERT_EQ(frame->GetEditorMode(), 5);
    ASSERT_TRUE(Loaded(responder.Url("/start"))) << Url();
    // The title may follow the load by a moment.
    EXPECT_TRUE(WaitFor([&] { return Title() == "Responder start"; }, 5.0)) << Title();
    // One page loaded: back is disabled until a second one has.
    EXPECT_FALSE(pane->CanGoBack());
    // The frame's command has to agree with the pane's own answer.
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kWebBack).enabled);
    // Leaving the pane and coming back loads nothing new.
    ASSERT_TRUE(SendToPane(cmd::kWebPageHome));
    ASSERT_TRUE(Loaded(responder.Url("/second")));
    ClickTab(0);
    ClickTab(5);
    PumpUntilIdle();
    // Loading the start page again would change the address from /second to /start, so a full
    // second without change shows that the return loaded nothing.
    EXPECT_FALSE(WaitFor([&] { return Url() != responder.Url("/second"); }, 1.0));
    // The tool bar's back button returns to the start page.
    CWebAssistantToolbar* toolbar = frame->GetWebAssistantToolbar();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(toolbar->IsShownOnScreen());
    KTPictureBitmapButton* back = toolbar->GetImageButton(0);
    ASSERT_NE(back, nullptr);
    // The history may be updated a little after the load event, so the button is not clicked until
    // back is possible.
    ASSERT_TRUE(WaitFor([&] { return pane->CanGoBack(); }));
    wxWindow* backWindow = back->GetWindow();
    ASSERT_NE(backWindow, nullptr);
    // A mouse click does not go through SendToPane, so the record is cleared by hand here.
    lastLoaded.clear();
    guitest::Click(backWindow, wxPoint(backWindow->GetClientSize().x / 2, backWindow->GetClientSize().y / 2));
    EXPECT_TRUE(Loaded(responder.Url("/start"))) << Url();
    guitest::PumpFor(std::chrono::milliseconds(500));
    guitest::SavePicture(guitest::ScreenShot(pane->GetScreenRect()), "app/web_assistant_start.png");
}

// Starts with the pane activated and the links written. SetUp does not wait for the start page to
// load, so a test should load a page of its own and wait for it first.
class WebPane : public WebPaneHost {
protected:
    void SetUp() override {
        WebPaneHost::SetUp();
        if (HasFatalFailure())
            return;
        WriteAllLinks();
        frame->SetEditorMode(5, nullptr);
        PumpUntilIdle();
        ASSERT_TRUE(pane->IsActivated());
    }
};

TEST_F(WebPane, EachPageCommandLoadsItsAddressAndAMissingKeyGoesNowhere) {
    ASSERT_TRUE(SendToPane(cmd::kWebPageStart));
    ASSERT_TRUE(Loaded(responder.Url("/start")));
    ASSERT_TRUE(SendToPane(cmd::kWebPageTutorials));
    ASSERT_TRUE(Loaded(responder.Url("/second")));
    // Without the section the command has no effect.
    WriteAllLinks(false);
    // Goes back to /start first: the tutorials page was just /second, and a command that wrongly
    // loaded something would otherwise not show in the address.
    ASSERT_TRUE(SendToPane(cmd::kWebPageStart));
    ASSERT_TRUE(Loaded(responder.Url("/start")));
    // The return value is not checked; what counts is that the address stays the same.
    SendToPane(cmd::kWebPageTutorials);
    EXPECT_FALSE(WaitFor([&] { return Url() != responder.Url("/start"); }, 1.0));
    // The help page is the help file's address.
    SendToPane(cmd::kWebPageHelp);
    EXPECT_STREQ(pane->GetCurrentURL().GetString(), GetHelpPageURL().GetString());
}

TEST_F(WebPane, A404ShowsTheLocalErrorPageAndA400KeepsTheServersPage) {
    ASSERT_TRUE(SendToPane(cmd::kWebPageSupport));
    // The address must be the file URL of the copy that SetUp placed in the documents folder.
    const std::string errorUrl = CAppWebAssistantView::GetErrorPageURL().GetString();
    EXPECT_EQ(errorUrl, std::string(LocalFileURL(errorPage.string().c_str()).GetString()));
    ASSERT_TRUE(Loaded(errorUrl)) << Url();
    // The title may follow the load by a moment.
    EXPECT_TRUE(WaitFor([&] { return Title() == "Page not available"; }, 5.0)) << Title();
    ASSERT_TRUE(SendToPane(cmd::kWebPageCustomers));
    ASSERT_TRUE(Loaded(responder.Url("/bad"))) << Url();
    // Watches for another second, so that an error page replacing the server's page late would
    // still be noticed.
    EXPECT_FALSE(WaitFor([&] { return Url() != responder.Url("/bad"); }, 1.0));
    // The title may follow the load by a moment.
    EXPECT_TRUE(WaitFor([&] { return Title() == "Responder 400"; }, 5.0)) << Title();
    // A page with no response keeps the browser's own display.
    WriteLinks("[HOME PAGE]\nURL=http://127.0.0.1:1/nothing\n");
    // Nothing is expected to listen on port 1, so the connection fails without any HTTP status,
    // unlike the 404 above.
    ASSERT_TRUE(SendToPane(cmd::kWebPageHome));
    EXPECT_FALSE(WaitFor([&] { return Url() == errorUrl; }, 2.0));
}

TEST_F(WebPane, BackAndForwardFollowTheHistory) {
    ASSERT_TRUE(SendToPane(cmd::kWebPageStart));
    ASSERT_TRUE(Loaded(responder.Url("/start")));
    // Asks just for agreement between command and pane, because the activation's own load may or
    // may not have left a page to go back to.
    EXPECT_EQ(guitest::QueryCommand(frame, cmd::kWebBack).enabled, pane->CanGoBack());
    EXPECT_TRUE(guitest::QueryCommand(frame, cmd::kWebPageStart).enabled);
    EXPECT_TRUE(guitest::QueryCommand(frame, cmd::kWebPageCustomers).enabled);
    lastLoaded.clear();
    // Following the link from inside the page makes a history entry without any page command of
    // the pane.
    Script("document.getElementById('next').click()");
    ASSERT_TRUE(Loaded(responder.Url("/second")));
    ASSERT_TRUE(WaitFor([&] { return guitest::QueryCommand(frame, cmd::kWebBack).enabled; }));
    // The newest page has nothing ahead of it; forward becomes possible once back has been used.
    EXPECT_FALSE(guitest::QueryCommand(frame, cmd::kWebForward).enabled);
    lastLoaded.clear();
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kWebBack));
    ASSERT_TRUE(Loaded(responder.Url("/start")));
    ASSERT_TRUE(WaitFor([&] { return guitest::QueryCommand(frame, cmd::kWebForward).enabled; }));
    lastLoaded.clear();
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kWebForward));
    EXPECT_TRUE(Loaded(responder.Url("/second")));
}

TEST_F(WebPane, SelectAllAndCopyPutThePagesTextOnTheClipboard) {
    ASSERT_TRUE(SendToPane(cmd::kWebPageStart));
    ASSERT_TRUE(Loaded(responder.Url("/start")));
    ASSERT_TRUE(guitest::FocusWindow(browser));
    browser->SelectAll();
    PumpUntilIdle();
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kEditCopy));
    std::string text;
    // The result of the wait is dropped on purpose: the check after it repeats the search, so a
    // failure prints the last clipboard text.
    WaitFor([&] {
        // The timeout bounds an xclip that gets no answer from the clipboard's owner, so a single
        // try cannot hang the test.
        text = RunPumping("timeout 5 xclip -o -selection clipboard 2>/dev/null");
        return text.find("Welcome to the assistant") != std::string::npos;
    });
    EXPECT_NE(text.find("Welcome to the assistant"), std::string::npos) << text;
}

TEST_F(WebPane, TheAssistantMenuOpensAtTheToolBarsCornerAndRunsTheChosenCommand) {
    ASSERT_TRUE(SendToPane(cmd::kWebPageHome));
    ASSERT_TRUE(Loaded(responder.Url("/second")));
    CWebAssistantToolbar* toolbar = frame->GetWebAssistantToolbar();
    ASSERT_NE(toolbar, nullptr);
    ASSERT_TRUE(toolbar->IsShownOnScreen());
    guitest::PopupMenuScript menus;
    // The answers are used in order: the first menu chooses the start page, and the second gets 0,
    // which stands for closing it without a choice.
    menus.Answer(cmd::kWebPageStart).Answer(0);
    // The tool bar's menu button, as a user presses it.
    wxWindow* button = toolbar->GetTextButton()->GetWindow();
    ASSERT_NE(button, nullptr);
    lastLoaded.clear();
    // Back is offered as the pane stands when the menu opens, before the chosen page loads.
    const bool couldGoBack = pane->CanGoBack();
    guitest::Click(button, wxPoint(button->GetClientSize().x / 2, button->GetClientSize().y / 2));
    PumpUntilIdle();
    ASSERT_EQ(menus.Shown().size(), 1u);
    const auto& items = menus.Shown()[0];
    const auto& place = menus.Places()[0];
    EXPECT_EQ(place.window, static_cast<wxWindow*>(pane));
    // GetBottomLeft lies on the bar's last row, so one pixel is added to get just below it. A bar
    // at y 100 with height 30 ends at row 129, and the menu opens at 130.
    const wxPoint corner = pane->ScreenToClient(toolbar->GetScreenRect().GetBottomLeft() + wxPoint(0, 1));
    EXPECT_EQ(wxPoint(place.x, place.y), corner);
    ASSERT_GE(items.size(), 9u);
    EXPECT_EQ(items[0].id, cmd::kWebPageStart);
    // Without this flag a menu with no back item would pass, as the loop would compare nothing.
    bool sawBack = false;
    for (const auto& item : items)
        if (item.id == cmd::kWebBack) {
            sawBack = true;
            EXPECT_EQ(item.enabled, couldGoBack);
        }
    EXPECT_TRUE(sawBack);
    EXPECT_TRUE(Loaded(responder.Url("/start"))) << Url();
    // The button must not stay pressed after its menu has closed.
    EXPECT_EQ(toolbar->GetTextButton()->GetCheck(), 0);
    // Nothing chosen: nothing happens.
    SendToPane(cmd::kWebMenuButton);
    ASSERT_EQ(menus.Shown().size(), 2u);
    EXPECT_FALSE(WaitFor([&] { return Url() != responder.Url("/start"); }, 1.0));
}

TEST_F(WebPane, DeleteReachesThePageAndCtrlZDoesNotUndoTheDocument) {
    CAppDoc* doc = OpenScene();
    ASSERT_NE(doc, nullptr);
    // The document is bound to the undo manager and given a cube, so that an undo reaching it
    // would have something to take back. The object count is compared again at the end.
    doc->BindToUndoManager();
    ASSERT_TRUE(guitest::SendCommand(frame, cmd::kNewCube));
    const int objects = doc->GetScene()->GetChildCount();
    ASSERT_GT(objects, 0);
    frame->SetEditorMode(5, nullptr);
    PumpUntilIdle();
    ASSERT_EQ(frame->GetEditorMode(), 5);
    ASSERT_TRUE(SendToPane(cmd::kWebPageStart));
    ASSERT_TRUE(Loaded(responder.Url("/start")));
    // A click in the page leaves the frame's active view as it was.
    wxWindow* active = frame->GetActiveViewWindow();
    // Aims 20 pixels in from the lower right corner, away from the link and the field at the top
    // of the page.
    guitest::Click(browser, wxPoint(browser->GetClientSize().x - 20, browser->GetClientSize().y - 20));
    EXPECT_EQ(frame->GetActiveViewWindow(), active);
    ASSERT_TRUE(guitest::FocusWindow(browser));
    // With the caret at position 0, Delete removes the character after it, and "abcdef" becomes
    // "bcdef".
    Script("var f = document.getElementById('field'); f.focus(); f.setSelectionRange(0, 0);");
    PumpUntilIdle();
    guitest::PressKey(WXK_DELETE);
    EXPECT_TRUE(WaitFor([&] { return Script("document.getElementById('field').value") == "bcdef"; }, 5.0))
        << Script("document.getElementById('field').value");
    // Tab moves within the page: the focus stays in the browser.
    guitest::PressKey(WXK_TAB);
    PumpUntilIdle();
    EXPECT_EQ(wxWindow::FindFocus(), static_cast<wxWindow*>(browser));
    guitest::PressKey('Z', wxMOD_CONTROL);
    PumpUntilIdle();
    EXPECT_EQ(doc->GetScene()->GetChildCount(), objects);
    guitest::PumpFor(std::chrono::milliseconds(500));
    guitest::SavePicture(guitest::ScreenShot(pane->GetScreenRect()), "app/web_assistant_page.png");
}

// The WebKit processes this process started since the clock tick, its descendants named WebKit...
// (from /proc: each process's parent, name and start tick).
int WebKitProcessesSince(long long tick) {
    struct Entry {
        pid_t parent;
        std::string name;
        long long started;
    };
    std::map<pid_t, Entry> entries;
    std::error_code ec;
    for (const fs::directory_entry& item : fs::directory_iterator("/proc", ec)) {
        const std::string name = item.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(item.path() / "stat");
        std::string line;
        // A process can end between the listing and the reading; it is then skipped.
        if (!std::getline(in, line))
            continue;
        // The name stands in parentheses and may itself contain spaces or parentheses, so it runs
        // from the first '(' to the last ')'. In "812 (a (b) c) S 1" the name is "a (b) c" and the
        // fields after it start with S.
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        std::vector<std::string> fields;
        while (rest >> field)
            fields.push_back(field);
        // After the name: state, parent, ... the start tick is the 20th.
        if (fields.size() < 20)
            continue;
        // With the state at index 0, the parent is at index 1 and the start tick at index 19.
        entries[pid_t(std::stol(name))] = {pid_t(std::stol(fields[1])), line.substr(open + 1, close - open - 1),
                                           std::stoll(fields[19])};
    }
    const pid_t self = ::getpid();
    int count = 0;
    for (const auto& [pid, entry] : entries) {
        // rfind with position 0 matches at the beginning alone, so this tests for a name that
        // starts with WebKit.
        if (entry.name.rfind("WebKit", 0) != 0 || entry.started < tick)
            continue;
        // The helpers need not be direct children, so the walk goes up until it meets this
        // process. It gives up at process 1 or at a parent that is not in the table.
        for (pid_t up = entry.parent; up > 1;) {
            if (up == self) {
                ++count;
                break;
            }
            const auto found = entries.find(up);
            if (found == entries.end())
                break;
            up = found->second.parent;
        }
    }
    return count;
}

// Uptime times the ticks per second gives the unit of the start ticks in /proc, both counted from
// boot: 12.50 seconds at 100 ticks are 1250. If the file cannot be read the result is 0, and no
// process is left out as too old.
long long ClockTickNow() {
    std::ifstream in("/proc/uptime");
    double seconds = 0;
    in >> seconds;
    return static_cast<long long>(seconds * double(::sysconf(_SC_CLK_TCK)));
}

// A start makes no web view: WebKit's processes start when the pane is first shown, and the view then
// fills the pane.
class WebPaneAtStart : public viewtest::ViewTest {
protected:
    void SetUp() override {
        // Taken before the base SetUp, so that processes started while the program comes up count
        // as new.
        startTick = ClockTickNow();
        ViewTest::SetUp();
    }
    long long startTick = 0;
};

TEST_F(WebPaneAtStart, WebKitStartsWhenThePaneIsFirstShown) {
    CAppWebAssistantView* pane = frame->GetWebAssistantPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->ShowsPages());
    // Gives a web view made too early the time to bring up its processes before they are counted.
    guitest::PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(WebKitProcessesSince(startTick), 0);
    frame->SetEditorMode(5, nullptr);
    PumpUntilIdle();
    EXPECT_TRUE(WaitFor([&] { return WebKitProcessesSince(startTick) > 0; }));
    // Asked for after the counts: WebPaneHost gets a browser from this call even before the pane
    // is activated, so an earlier call could itself start the processes.
    wxWebView* browser = pane->GetBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(WaitFor([&] { return browser->GetSize() == pane->GetClientSize(); }, 5.0))
        << browser->GetSize().x << " x " << browser->GetSize().y << " in " << pane->GetClientSize().x << " x "
        << pane->GetClientSize().y;
    // Equal sizes alone would also hold for a pane that was never laid out and is nearly empty.
    EXPECT_GT(browser->GetSize().x, 100);
    frame->SetEditorMode(0, nullptr);
    PumpUntilIdle();
}

} // namespace

