#pragma once
// CLatheSettingsPage: the sweep angle, the segments around the axis, smoothing around the axis and the
// capping of a partial sweep's open ends of a lathe. The cap box is enabled only for a partial sweep of
// a profile that can be capped.

#include "pages/KTObjectRowsPage.h"

#include <memory>

class CBezierLatheObject;

class CLatheSettingsPage : public KTObjectRowsPage<CLatheSettingsPage, CBezierLatheObject> {
public:
    static constexpr int kTemplateId = 9611;
    static constexpr unsigned kUndoStringId = 6043;
    enum : int {
        kSweepEdit = 1831,
        kSweepSpin = 1832,
        kSegmentsEdit = 1708,
        kSegmentsSpin = 1709,
        kSmoothBox = 1710,
        kCapBox = 1711,
    };

    CLatheSettingsPage();
    ~CLatheSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

protected:
    bool OnInitDialog() override;

private:
    // The cap box is enabled for a sweep short of 360 degrees of a profile that can be capped.
    void EnableCapBox(double sweep);
    void ShowSegments(int segments);
    void CommitSegments(bool onReturn);
    void OnSegmentsNotify(wxCommandEvent& event);
    void OnSegmentsSpin(wxSpinEvent& event);
    void OnBox(wxCommandEvent& event);
    void ShowBoxes();

    std::unique_ptr<KTIntegerKeyStrokeEdit> m_segmentsEdit;
    std::unique_ptr<KTSpinButtonControl> m_segmentsSpin;
    std::unique_ptr<KTCheckBox> m_smoothBox;
    std::unique_ptr<KTCheckBox> m_capBox;
    KTSpinDrag m_segmentsDrag;
};
