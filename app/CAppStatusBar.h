#pragma once
// CAppStatusBar: the main frame's status bar. Besides its panes it hosts the progress window (child 101,
// range 0 to 100), laid over the whole bar while a long operation runs; the bar then shows one empty
// pane beneath it.
//
// Threads: every operation may be called from any thread. Calls from other threads are carried to the
// interface thread by value (wx's event queue holds them under its lock); nothing is shared otherwise.

#include <vector>

#include <wx/statusbr.h>

#include "foundation/KTString.h"

class CProgressTextWindow;
namespace platform {
class Event;
}

class CAppStatusBar : public wxStatusBar {
public:
    static constexpr int kProgressWindowId = 101;
    // Ids of the indicator panes that show the state of a key.
    static constexpr int kIndicatorCaps = 59137;
    static constexpr int kIndicatorNum = 59138;
    static constexpr int kIndicatorScroll = 59139;

    CAppStatusBar();
    ~CAppStatusBar() override;

    // The bar with its hidden progress window.
    bool Create(wxWindow* parent, wxWindowID id, long style = wxSTB_DEFAULT_STYLE);

    void ShowProgress(bool withCancel, int* cancelFlag, platform::Event* cancelEvent);
    void HideProgress();
    void SetProgressText(const char* text);
    void SetProgressSubText(const char* text);
    void SetProgressRange(int low, int high);
    void SetProgressPosition(int position);
    void ShowProgressBar();
    void HideProgressBar();
    bool IsProgressShown() const { return m_progressShown; }

    // The panes, one per id (0: the message pane); false for an empty list.
    bool SetIndicators(const int* ids, int count);
    // Sets the bar's default panes: 0 here, where there are none.
    virtual int CreateIndicators();
    const std::vector<int>& GetIndicators() const { return m_indicators; }
    // The pane index of an indicator id; -1 when the bar has none.
    int CommandToIndex(int id) const;

    CProgressTextWindow* GetProgressWindow() const { return m_progress; }

private:
    void OnSize(wxSizeEvent& event);
    void OnIdle(wxIdleEvent& event);
    void PlaceProgressWindow();
    void UpdateKeyIndicators();

    CProgressTextWindow* m_progress = nullptr;
    bool m_progressShown = false;
    std::vector<int> m_indicators;
    // The panes and their texts while the bar is in simple mode.
    std::vector<wxString> m_savedTexts;
};
