#pragma once
// CAppAnimationView: the edit view in which the document's animation plays (timer 100) and is scrubbed
// with the time slider; its commands step through the frames in the play direction, switch the loop
// and save the current object's animation, the scene's lights or the current model into the galleries.

#include <functional>
#include <memory>

#include "app/CAppEditView.h"

class CAnimationSet;
class CAnimationSetCategoryList;
class CExtrusionObject;
class CGalleryToolbar;
class KTString;
class wxTimer;
class wxTimerEvent;

class CAppAnimationView : public CAppEditView {
    wxDECLARE_DYNAMIC_CLASS(CAppAnimationView);

public:
    static constexpr int kPlayTimerId = 100;

    CAppAnimationView();
    ~CAppAnimationView() override;

    bool OnCreate(wxDocument* document, long flags) override;
    uint32_t GetDrawingFlags() const override;
    void OnActivateView(bool activate, wxView* activeView, wxView* deactiveView) override;

    // The milliseconds of playback come from this clock (a monotonic one unless a test sets another);
    // returns the clock set before.
    using TickClock = std::function<double()>;
    static TickClock SetTickClock(TickClock clock);
    static double TickCount();

    void Play();
    void Stop();
    // One step of timer 100.
    void PlaybackStep();
    bool IsTimerRunning() const;
    double GetPlayPosition() const { return m_playPosition; }
    double GetPlayEnd() const { return m_playEnd; }
    // The timer's interval in milliseconds; 0 while the rate it divides by is not positive.
    int PlayInterval() const;
    bool CanPlay() const;

    // Bevel sets land on extrusions (or the extrusion a clone shows); other drops are the edit view's.
    wxDragResult OnDragEnter(wxDataObject* data, int keyState, const wxPoint& point) override;
    wxDragResult OnDragOver(wxDataObject* data, int keyState, const wxPoint& point) override;
    bool OnDrop(wxDataObject* data, wxDragResult effect, const wxPoint& point) override;

protected:
    std::vector<AppClipboardFormat> DropFormats() const override;
    // The extrusion under the point: the object there, or the source of a clone there.
    CExtrusionObject* BevelTarget(const wxPoint& point, C3DObject** hit = nullptr);
    bool DropBevelSet(wxDataObject* data, const wxPoint& point);
    // The set's motion, sized to twice the object's radius and placed relative to the viewed camera, onto
    // the object (option 1) or its children.
    bool DropAnimationSet(wxDataObject* data, const wxPoint& point);

    // The save commands: the current object's animation, the scene's lights, the current model.
    void SaveAnimationSet();
    void SaveLightingSet();
    void SaveModelSet();
    // The save-set dialog over the set (the caller holds its reference); when it was saved, the gallery
    // tool bar refreshes that gallery and the answer is true.
    bool SaveToGallery(CAnimationSet* set, CAnimationSetCategoryList& library, unsigned titleId,
                       const KTString& folder, unsigned extensionId, void (CGalleryToolbar::*refresh)());

    // The time slider and the document's time.
    void SetSliderTime(double t);
    double Length() const;
    bool IsReverse() const;
    double StepSize() const;

    void OnCommand(wxCommandEvent& event);
    void OnUpdateCommand(wxUpdateUIEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnSliderNotify(wxCommandEvent& event);
    void OnStopActivity(wxCommandEvent& event);

    std::unique_ptr<wxTimer> m_timer;
    double m_playPosition = 0.0;
    double m_playEnd = 0.0;
    double m_playStart = 0.0;
};
