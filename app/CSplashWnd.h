#pragma once
// CSplashWnd: the borderless window that shows PNG resource 119 while the program starts. At most one
// exists; it goes when HideSplashScreen is called (the first document window, or the last start-up step).

#include <wx/frame.h>
#include <wx/timer.h>

#include "movie/KTMemoryDIB.h"

class CSplashWnd : public wxFrame {
public:
    ~CSplashWnd() override;

    static void EnableSplashScreen(bool enable);
    // Creates the one splash window when enabled and none exists.
    static void ShowSplashScreen(wxWindow* parent);
    // Destroys the splash window when there is one and updates the main window.
    static void HideSplashScreen();
    // The splash window, or null.
    static CSplashWnd* Current() { return s_splash; }
    static bool IsEnabled() { return s_enabled; }

    // The decoded image, premultiplied (empty when the resource is missing or undecodable).
    const KTMemoryDIB& Image() const { return m_image; }

    static constexpr int kImageId = 119;
    static constexpr int kTimerId = 1;
    static constexpr int kTimerPeriod = 750;

private:
    CSplashWnd();
    bool Create(wxWindow* parent);
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);

    KTMemoryDIB m_image;
    wxTimer m_timer;

    static bool s_enabled;
    static CSplashWnd* s_splash;
};
