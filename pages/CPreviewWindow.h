#pragma once
// CPreviewWindow: a small child window that shows the preview frames of one object (a material, an
// environment, a preset, any object with previews) scaled to fit, steps through them and animates
// them on its timer 100. It accepts drops as a CAppDropWindow and starts drags of its object through
// BeginDrag, which the gallery cells override. A click asks every window of the main window to stop
// its activity (message 1126); the tool tip is the object's description; wheel turns go to the parent.

#include "app/CAppDropWindow.h"

#include <wx/dataobj.h>
#include <wx/timer.h>

#include <cstdint>
#include <memory>

class CPreviewObject;
class KTMemoryDIB;

class CPreviewWindow : public CAppDropWindow {
public:
    static constexpr int kTimerId = 100;
    // Window flags.
    static constexpr uint32_t kAnimating = 0x1;
    static constexpr uint32_t kAnimateWhileFocused = 0x2;

    CPreviewWindow();
    ~CPreviewWindow() override;

    // The window with a sunken edge added to the style; windowName may be null.
    bool Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent, int id);

    // Shows the object (null: none), holding a reference to it. Without reset the window takes the
    // object's frame count and current frame and the object shows its current frame; with reset it
    // shows frame 0 and the frame count stays 0, so stepping does nothing. True. Cells that check
    // their items first override it.
    virtual bool SetObject(CPreviewObject* object, bool reset);
    // The same at a time: the current frame is the time truncated toward zero.
    bool SetObjectAtTime(CPreviewObject* object, double time, bool reset);
    CPreviewObject* GetObject() const { return m_object; }

    void ShowCurrentFrame();
    // Stop an animation first (back to its start frame); then one frame on (wrapping) or back (not
    // below 0). Nothing with fewer than two frames.
    void ShowNextFrame();
    void ShowPreviousFrame();
    // Timer 100 at 1000 / rate ms, or 2000 / frame count ms for an object without a rate, at least
    // 1 ms. Nothing without an object or with fewer than two frames.
    void StartAnimation();
    void StopAnimation();

    // The drag format the window starts drags with; an invalid format: none.
    void SetDragFormat(const wxDataFormat& format) { m_dragFormat = format; }
    const wxDataFormat& GetDragFormat() const { return m_dragFormat; }
    // Starts a drag of the object from the click point; the base does nothing.
    virtual void BeginDrag(int x, int y);

    // Clicks and the focus start and stop the animation.
    void SetAnimateWhileFocused(bool on);
    bool IsAnimating() const { return (m_flags & kAnimating) != 0; }
    uint32_t GetFlags() const { return m_flags; }
    int32_t GetStartFrame() const { return m_startFrame; }
    int32_t GetCurrentFrame() const { return m_currentFrame; }
    uint32_t GetFrameCount() const { return m_frameCount; }
    const wxTimer& GetAnimationTimer() const { return m_timer; }
    // The animation's timer interval in ms for a rate (0: none) and a frame count; 0: no animation.
    static int AnimationInterval(uint32_t frameRate, uint32_t frameCount);
    // The tool tip's text: the object's description, at most 79 characters.
    wxString GetToolTipText() const;

    void OnFocusGained(wxWindow* previous) override;
    void OnFocusLost(wxWindow* next) override;

protected:
    uint32_t m_flags = 0;

private:
    void OnPaint(wxPaintEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void UpdateToolTip();
    void SetStill(uint32_t still);
    void Attach(CPreviewObject* object);

    wxDataFormat m_dragFormat;
    int32_t m_startFrame = 0;
    int32_t m_currentFrame = 0;
    uint32_t m_frameCount = 0;
    std::unique_ptr<KTMemoryDIB> m_frameImage;
    CPreviewObject* m_object = nullptr; // one reference held
    wxTimer m_timer;
};
