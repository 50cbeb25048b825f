#include "tests/support/gui/GuiTest.h"

#include "tests/support/PicturePath.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <X11/Xlib.h>

#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define KALVO_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KALVO_LEAK_CHECK 1
#endif
#endif
#ifdef KALVO_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace guitest {

namespace {

// Bounds that only stop a handler that asks for idle time for ever.
constexpr int kPumpRounds = 50;
constexpr int kEventsPerRound = 1000;

bool PumpOnce() {
    bool busy = false;
    if (GdkDisplay* display = gdk_display_get_default())
        gdk_display_sync(display);
    for (int i = 0; i < kEventsPerRound && gtk_events_pending(); ++i) {
        gtk_main_iteration_do(FALSE);
        busy = true;
    }
    if (wxTheApp) {
        if (wxTheApp->HasPendingEvents()) {
            wxTheApp->ProcessPendingEvents();
            busy = true;
        }
        if (wxTheApp->ProcessIdle())
            busy = true;
    }
    return busy;
}

void Fail(const std::source_location& where, const std::string& message) {
    ADD_FAILURE_AT(where.file_name(), int(where.line())) << message;
}

} // namespace

void PumpUntilIdle() {
    for (int round = 0; round < kPumpRounds; ++round)
        if (!PumpOnce())
            break;
}

void PumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        PumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool WaitFor(const std::function<bool()>& condition, const std::string& what, std::chrono::milliseconds bound,
             std::source_location where) {
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        PumpUntilIdle();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end) {
            Fail(where, "gave up after " + std::to_string(bound.count()) + " ms waiting for " + what);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool WaitUntilShown(wxWindow* window, std::source_location where) {
    // Shown, mapped, and its top-level window's place and size agreed by the X server and wx over
    // a few polls in a row (the window manager moves and sizes a new window after mapping it).
    struct Geometry {
        wxPoint origin;
        wxSize size;
        wxRect frame;
        wxRect client;
        bool operator==(const Geometry&) const = default;
    };
    const auto geometry = [window](Geometry* out) {
        if (!window->IsShownOnScreen())
            return false;
        wxWindow* topLevel = wxGetTopLevelParent(window);
        GtkWidget* widget = topLevel ? topLevel->GetHandle() : nullptr;
        GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
        if (!gdkWindow || !gdk_window_is_viewable(gdkWindow))
            return false;
        gdk_window_get_origin(gdkWindow, &out->origin.x, &out->origin.y);
        out->size = wxSize(gdk_window_get_width(gdkWindow), gdk_window_get_height(gdkWindow));
        out->frame = topLevel->GetRect();
        out->client = ClientScreenRect(window);
        return out->size.x > 1 && out->size.y > 1;
    };
    Geometry last;
    int steady = 0;
    return WaitFor(
        [&] {
            Geometry now;
            if (!geometry(&now)) {
                steady = 0;
                return false;
            }
            steady = now == last ? steady + 1 : 0;
            last = now;
            if (steady < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            return steady >= 3;
        },
        "window \"" + window->GetLabel().utf8_string() + "\" to be shown", kWaitBound, where);
}

bool SendCommand(wxWindow* frame, int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    return frame->ProcessWindowEvent(event);
}

CommandState QueryCommand(wxWindow* frame, int id) {
    wxUpdateUIEvent event(id);
    event.SetEventObject(frame);
    CommandState state;
    state.handled = frame->ProcessWindowEvent(event);
    if (event.GetSetEnabled())
        state.enabled = event.GetEnabled();
    if (event.GetSetChecked())
        state.checked = event.GetChecked();
    if (event.GetSetText()) {
        state.hasText = true;
        state.text = event.GetText();
    }
    return state;
}

namespace {

// Counts the mouse button events wx has handed to a window.
class ButtonEventCounter : public wxEventFilter {
public:
    static ButtonEventCounter& Get() {
        static ButtonEventCounter counter;
        return counter;
    }
    int Count() const { return m_count; }
    int Motions() const { return m_motions; }
    // Where, on the screen, the last motion handed to a window of this process lay.
    wxPoint LastMotion() const { return m_lastMotion; }
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_MOTION) {
            ++m_motions;
            if (auto* window = wxDynamicCast(event.GetEventObject(), wxWindow))
                m_lastMotion = window->ClientToScreen(static_cast<wxMouseEvent&>(event).GetPosition());
        }
        if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_LEFT_DCLICK ||
            type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP || type == wxEVT_RIGHT_DCLICK ||
            type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_UP || type == wxEVT_MIDDLE_DCLICK)
            ++m_count;
        return Event_Skip;
    }

private:
    ButtonEventCounter() { wxEvtHandler::AddFilter(this); }
    int m_count = 0;
    int m_motions = 0;
    wxPoint m_lastMotion;
};

// The simulator's requests travel on a connection of their own, and their events reach the toolkit
// some time after the server applied them. A wait first for the server to report the pointer's new
// state, then, where the pointer is over a window of this process, for the button event to be
// handed to it (a bounded wait: a grab elsewhere, such as an open menu's, may take it instead).
// Bounded without failing: a pointer sent off the screen stops at its edge.
// The pointer as the server has it, asked on a connection of this harness's own. Asking through the
// toolkit's connection would re-arm its motion hints with a serial later than a motion the server has
// already queued for it, and the toolkit would then drop that motion.
wxMouseState ServerPointer() {
    static ::Display* display = [] {
        GdkDisplay* gdk = gdk_display_get_default();
        return XOpenDisplay(gdk ? gdk_display_get_name(gdk) : nullptr);
    }();
    wxMouseState state;
    if (display == nullptr)
        return wxGetMouseState();
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    state.SetPosition(wxPoint(rootX, rootY));
    state.SetLeftDown((mask & Button1Mask) != 0);
    state.SetMiddleDown((mask & Button2Mask) != 0);
    state.SetRightDown((mask & Button3Mask) != 0);
    return state;
}

void AwaitPointer(const std::function<bool(const wxMouseState&)>& applied) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while (!applied(ServerPointer()) && std::chrono::steady_clock::now() < end) {
        PumpUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    PumpUntilIdle();
}

void SendButton(int button, bool down) {
    ButtonEventCounter& counter = ButtonEventCounter::Get();
    const int before = counter.Count();
    wxUIActionSimulator simulator;
    if (down)
        simulator.MouseDown(button);
    else
        simulator.MouseUp(button);
    AwaitPointer(
        [=](const wxMouseState& state) { return state.ButtonIsDown(wxMouseButton(button)) == down; });
    if (wxFindWindowAtPoint(ServerPointer().GetPosition()) == nullptr)
        return;
    // A loaded machine can take over a second to hand a button over; the wait ends when it arrives.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(3000);
    while (counter.Count() == before && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        PumpUntilIdle();
    }
}

} // namespace

void MoveMouse(wxWindow* window, const wxPoint& point) {
    const wxPoint target = window->ClientToScreen(point);
    const bool moves = ServerPointer().GetPosition() != target;
    ButtonEventCounter& counter = ButtonEventCounter::Get();
    const int before = counter.Motions();
    wxUIActionSimulator simulator;
    simulator.MouseMove(target);
    AwaitPointer([=](const wxMouseState& state) { return state.GetPosition() == target; });
    // As for the buttons: where a window of this process gets the motion (under the pointer, holding the
    // capture, or pressed on while a button is held), wait until the toolkit has handed it over.
    const wxMouseState state = ServerPointer();
    const bool held = state.LeftIsDown() || state.RightIsDown() || state.MiddleIsDown();
    const bool grabbed = held || wxWindow::GetCapture() != nullptr;
    if (!moves || (wxFindWindowAtPoint(state.GetPosition()) == nullptr && !grabbed))
        return;
    const auto awaitMotion = [&](auto arrived) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        while (!arrived() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            PumpUntilIdle();
        }
        return arrived();
    };
    if (!grabbed) {
        awaitMotion([&] { return counter.Motions() != before; });
        return;
    }
    // Through a grab the toolkit asks the server for the pointer while it hands over a motion, and that
    // re-arms its motion hints past a motion already queued: the queued one is dropped. A person's hand
    // never rests that still; the pointer is nudged off and back until the motion at the target arrives.
    for (int attempt = 0; attempt < 4 && state.GetPosition() == target; ++attempt) {
        if (awaitMotion([&] { return counter.Motions() != before && counter.LastMotion() == target; }))
            return;
        simulator.MouseMove(target + wxPoint(1, 0));
        AwaitPointer([=](const wxMouseState& now) { return now.GetPosition() == target + wxPoint(1, 0); });
        simulator.MouseMove(target);
        AwaitPointer([=](const wxMouseState& now) { return now.GetPosition() == target; });
    }
}

void Click(wxWindow* window, const wxPoint& point, int button) {
    MoveMouse(window, point);
    MouseDown(button);
    MouseUp(button);
}

void DoubleClick(wxWindow* window, const wxPoint& point, int button) {
    MoveMouse(window, point);
    for (int i = 0; i < 2; ++i) {
        MouseDown(button);
        MouseUp(button);
    }
}

void MouseDown(int button) {
    SendButton(button, true);
}

void MouseUp(int button) {
    SendButton(button, false);
}

void PressKey(int keyCode, int modifiers) {
    wxUIActionSimulator simulator;
    simulator.Char(keyCode, modifiers);
    PumpUntilIdle();
}

void KeyDown(int keyCode, int modifiers) {
    wxUIActionSimulator simulator;
    simulator.KeyDown(keyCode, modifiers);
    PumpUntilIdle();
}

void KeyUp(int keyCode, int modifiers) {
    wxUIActionSimulator simulator;
    simulator.KeyUp(keyCode, modifiers);
    PumpUntilIdle();
}

void TypeText(const char* text) {
    wxUIActionSimulator simulator;
    simulator.Text(text);
    PumpUntilIdle();
}

bool FocusWindow(wxWindow* window, std::source_location where) {
    if (wxWindow* topLevel = wxGetTopLevelParent(window))
        topLevel->Raise();
    window->SetFocus();
    return WaitFor([window] { return wxWindow::FindFocus() == window; },
                   "the focus in \"" + window->GetLabel().utf8_string() + "\"", kWaitBound, where);
}

wxRect ClientScreenRect(wxWindow* window) {
    return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

wxImage ScreenShot(const wxRect& screenRect) {
    PumpUntilIdle();
    GdkWindow* root = gdk_get_default_root_window();
    if (!root)
        return wxImage();
    const wxRect area =
        screenRect.Intersect(wxRect(0, 0, gdk_window_get_width(root), gdk_window_get_height(root)));
    if (area.IsEmpty())
        return wxImage();
    GdkPixbuf* pixbuf = gdk_pixbuf_get_from_window(root, area.x, area.y, area.width, area.height);
    if (!pixbuf)
        return wxImage();
    const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    wxImage image(width, height, false);
    unsigned char* out = image.GetData();
    for (int y = 0; y < height; ++y) {
        const guchar* row = pixels + size_t(y) * size_t(stride);
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = row[x * channels];
            out[1] = row[x * channels + 1];
            out[2] = row[x * channels + 2];
        }
    }
    g_object_unref(pixbuf);
    return image;
}

wxImage ScreenShot(wxWindow* window) {
    window->Refresh();
    window->Update();
    PumpUntilIdle();
    return ScreenShot(ClientScreenRect(window));
}

std::string SavePicture(const wxImage& image, const std::string& name) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const std::string path = kalvotest::PicturePath(name);
    if (!image.IsOk() || !image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG))
        ADD_FAILURE() << "cannot save the picture " << path;
    return path;
}

UncheckedAllocations::UncheckedAllocations() {
#ifdef KALVO_LEAK_CHECK
    __lsan_disable();
#endif
}

UncheckedAllocations::~UncheckedAllocations() {
#ifdef KALVO_LEAK_CHECK
    __lsan_enable();
#endif
}

} // namespace guitest
