#pragma once
// CProgressTextWindow: the progress display of the status bar: an optional Cancel button at its left,
// a caption, a bar 200 pixels wide and a detail text after the bar. Cancel stops nothing by itself: it
// sets the bound flag and signals the bound event, which the running operation polls.
//
// Threads: the interface thread, except PostCaption, PostDetailText and PostPosition, which any thread
// may call; they carry their values by value to the interface thread. Posts not yet shown coalesce: the
// interface thread shows each value's latest only, so a busy worker cannot flood it with repaints.

#include <memory>
#include <mutex>

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/string.h>
#include <wx/window.h>

class wxButton;
class wxGauge;
class wxThreadEvent;
namespace platform {
class Event;
}

class CProgressTextWindow : public wxWindow {
public:
    static constexpr int kCancelId = 2;
    static constexpr int kBarId = 99;
    static constexpr int kBarWidth = 200;
    static constexpr int kBarHeight = 14;
    static constexpr int kButtonWidth = 100;
    // Strings: the fallback font's face and height, the button's text.
    static constexpr unsigned kFontFaceId = 90;
    static constexpr unsigned kFontHeightId = 92;
    static constexpr unsigned kCancelTextId = 21242;
    // The messages other threads send (as thread events with these ids).
    static constexpr int kSetCaption = 1024 + 1001;
    static constexpr int kSetDetailText = 1024 + 1002;
    static constexpr int kSetPosition = 1024 + 1003;

    CProgressTextWindow();
    ~CProgressTextWindow() override;

    // The window, without a border; an empty caption.
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    void SetRange(int low, int high);
    void SetPosition(int position);
    void SetCaption(const char* text);
    void SetDetailText(const char* text);
    void ShowBar();
    void HideBar();
    // Binds Cancel: a given flag becomes 0, a given event is reset; the button is shown and the window
    // takes the focus.
    void SetCancelTarget(int* flag, platform::Event* event);
    void ClearCancelTarget();

    // The same from any thread.
    void PostCaption(const char* text);
    void PostDetailText(const char* text);
    void PostPosition(int position);

    const wxString& GetCaption() const { return m_caption; }
    const wxString& GetDetailText() const { return m_detailText; }
    // The font the texts are measured and drawn with: the parent's, else the window's own.
    wxFont GetTextFont() const;
    wxButton* GetCancelButton() const { return m_cancelButton; }
    wxGauge* GetBar() const { return m_bar; }
    int* GetCancelFlag() const { return m_cancelFlag; }
    platform::Event* GetCancelEvent() const { return m_cancelEvent; }

private:
    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnThreadMessage(wxThreadEvent& event);
    void LayOut();
    wxColour TextColour() const;
    void UpdateOwner();

    wxButton* m_cancelButton = nullptr;
    int* m_cancelFlag = nullptr;
    wxString m_caption;
    wxFont m_font;
    wxGauge* m_bar = nullptr;
    wxString m_detailText;
    platform::Event* m_cancelEvent = nullptr;
    wxWindow* m_owner = nullptr;
    int m_low = 0;
    // The values posted and not yet shown, per kind (caption, detail text, position).
    struct Posted {
        std::mutex lock;
        wxString text[2];
        int position = 0;
        bool queued[3] = {false, false, false};
    };
    void Post(int kind, const char* text, int position);
    std::shared_ptr<Posted> m_posted = std::make_shared<Posted>();
};
