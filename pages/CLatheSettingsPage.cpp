/*
 * Edits a lathe's sweep angle through a shared row, and its segment count and two check boxes
 * through handlers of its own. Input for the segments and boxes is compared with the lathe and
 * applied only when it differs. Changes of the lathe come back through OnChange, which brings the
 * controls into line. The edited lathe is looked up again through Lathe() at each use, so no
 * handler holds on to an earlier one.
 */
#include "pages/CLatheSettingsPage.h"

#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierPath.h"
#include "platform/MessageBox.h"

#include <wx/checkbox.h>
#include <wx/spinbutt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr int kMinSegments = 3, kMaxSegments = 64;

CBezierLatheObject* Lathe() {
    return CLatheSettingsPage::GetEditedObject();
}

// Null before OnInitDialog has made the box and also when its window is no wxCheckBox, so callers
// need just one test.
wxCheckBox* Box(const std::unique_ptr<KTCheckBox>& box) {
    return box != nullptr ? dynamic_cast<wxCheckBox*>(box->GetWindow()) : nullptr;
}

// Whether the text starts with a whole number.
bool ReadsAsInteger(const wxString& text) {
    const std::string chars = text.ToStdString();
    const char* begin = chars.c_str();
    char* end = nullptr;
    // strtol leaves end at the start when it finds no number: "12abc" passes, "abc" and an empty
    // text do not.
    std::strtol(begin, &end, 10);
    return end != begin;
}

} // namespace

CLatheSettingsPage::CLatheSettingsPage() : KTObjectRowsPage(kTemplateId, kUndoStringId) {
    // The getter gives 0 without a lathe, but the setter uses Lathe() unchecked and must run only
    // while one is edited. The last function limits the angle before use: 400 becomes 360.
    KTPageRow sweep = LengthRow(
        kSweepEdit, kSweepSpin, 10, 3600, CBezierLatheObject::changeSweepAngle,
        [] { return Lathe() ? Lathe()->GetSweepAngle() : 0.0; }, [](double v) { Lathe()->SetSweepAngle(v); },
        [](double v) { return v < 0.0 ? 0.1 : (v > 360.0 ? 360.0 : v); });
    // Spin positions are tenths of a degree: 10 stands for 1 degree and 3600 for 360.
    sweep.scale = 10.0;
    sweep.decimals = 2;
    // The cap box follows every sweep edit, changed or not.
    sweep.couple = [this](double v) { EnableCapBox(v); };
    m_rows.Add(std::move(sweep));
}

CLatheSettingsPage::~CLatheSettingsPage() = default;

bool CLatheSettingsPage::OnInitDialog() {
    KTObjectRowsPage::OnInitDialog();
    m_segmentsEdit = std::make_unique<KTIntegerKeyStrokeEdit>(this, kSegmentsEdit, 0);
    m_segmentsSpin = std::make_unique<KTSpinButtonControl>(this, kSegmentsSpin);
    m_segmentsSpin->SetBase(10);
    m_segmentsSpin->SetRange(kMinSegments, kMaxSegments);
    if (wxWindow* spin = m_segmentsSpin->GetWindow())
        spin->MoveAfterInTabOrder(m_segmentsEdit->GetWindow());
    m_smoothBox = std::make_unique<KTCheckBox>(this, kSmoothBox, 0);
    m_capBox = std::make_unique<KTCheckBox>(this, kCapBox, 0);
    // Bound without an id, so notices of the other controls arrive here too; the handler must skip
    // those it does not use.
    Bind(KT_EVT_NOTIFY, &CLatheSettingsPage::OnSegmentsNotify, this);
    Bind(wxEVT_SPIN, &CLatheSettingsPage::OnSegmentsSpin, this, kSegmentsSpin);
    // This form binds a range of ids. The two boxes must keep adjacent ids, as any id between them
    // would reach OnBox as well.
    Bind(wxEVT_CHECKBOX, &CLatheSettingsPage::OnBox, this, kSmoothBox, kCapBox);
    return true;
}

void CLatheSettingsPage::EnableCapBox(double sweep) {
    CBezierLatheObject* lathe = Lathe();
    // An angle within the tolerance of 360 counts as a full sweep, which has no open ends to cap.
    const bool partial = std::fabs(360.0 - sweep) >= kPageChangeTolerance;
    const bool enable =
        lathe != nullptr && partial && lathe->GetProfile() != nullptr && lathe->GetProfile()->CanCapLathe();
    if (wxWindow* box = m_capBox != nullptr ? m_capBox->GetWindow() : nullptr)
        box->Enable(enable);
}

void CLatheSettingsPage::ShowSegments(int segments) {
    m_segmentsEdit->SetValue(segments);
    m_segmentsSpin->SetPos(segments);
}

// Expects an edited lathe as soon as the boxes exist.
void CLatheSettingsPage::ShowBoxes() {
    if (wxCheckBox* box = Box(m_smoothBox))
        box->SetValue(Lathe()->IsSmooth());
    if (wxCheckBox* box = Box(m_capBox))
        box->SetValue(Lathe()->IsCapped());
}

void CLatheSettingsPage::CommitSegments(bool onReturn) {
    const KTPageEditContext page = m_rows.Context();
    if (!page.IsReady())
        return;
    if (!ReadsAsInteger(m_segmentsEdit->GetText())) {
        // Unreadable text changes nothing: the edit shows the lathe's count again.
        if (page.HasTarget()) {
            platform::Beep();
            ShowSegments(Lathe()->GetSweepSegments());
        }
    } else {
        // A typed 2 becomes 3 and 100 becomes 64. The edit is rewritten only if the limit changed
        // the number, and is read again below so that the lathe gets what the edit shows.
        const int n = std::clamp(m_segmentsEdit->GetValue(), kMinSegments, kMaxSegments);
        if (n != m_segmentsEdit->GetValue())
            m_segmentsEdit->SetValue(n);
        m_segmentsSpin->SetPos(n);
        const int typed = m_segmentsEdit->GetValue();
        // Leaving the edit with an unchanged count makes no step.
        if (page.HasTarget() && typed != Lathe()->GetSweepSegments())
            m_rows.ApplyStep([typed] { Lathe()->SetSegments(typed); });
    }
    if (onReturn)
        SelectWholeText(m_segmentsEdit.get());
}

void CLatheSettingsPage::OnSegmentsNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    if (event.GetId() == kSegmentsEdit && (code == KT_EN_KILLFOCUS || code == KTN_RETURN)) {
        CommitSegments(code == KTN_RETURN);
    } else if (event.GetId() == kSegmentsSpin && code == KTN_MOUSEDOWN) {
        // The drag gets no getter or setter, because OnSegmentsSpin applies the count itself
        // between mouse down and mouse up.
        KTValueEdit drag;
        drag.undoStringId = kUndoStringId;
        drag.dragNeedsObject = true;
        m_segmentsDrag.Begin(drag, m_rows.Context());
    } else if (event.GetId() == kSegmentsSpin && code == KTN_MOUSEUP) {
        m_segmentsDrag.End();
    } else {
        event.Skip();
    }
}

void CLatheSettingsPage::OnSegmentsSpin(wxSpinEvent&) {
    const KTPageEditContext page = m_rows.Context();
    if (!AreControlsCreated() || IsFilling())
        return;
    const int n = m_segmentsSpin->GetPos();
    m_segmentsEdit->SetValue(n);
    if (wxWindow* window = m_segmentsEdit->GetWindow()) {
        window->SetFocus();
        SelectWholeText(m_segmentsEdit.get());
    }
    // Set directly and not through ApplyStep: the drag begun on mouse down already carries the
    // undo string for the whole press, so a step per spin position would split it.
    if (page.HasTarget() && n != Lathe()->GetSweepSegments()) {
        Lathe()->SetSegments(n);
        FinishObjectEdit(page, true);
    }
    // Repaints at once, so the number keeps up while the spin button is held.
    if (wxWindow* window = m_segmentsEdit->GetWindow())
        window->Update();
}

void CLatheSettingsPage::OnBox(wxCommandEvent& event) {
    CBezierLatheObject* lathe = Lathe();
    const bool checked = event.IsChecked();
    if (lathe == nullptr)
        return;
    if (event.GetId() == kSmoothBox) {
        // The box has already changed when the event arrives; the lathe still has the old flag to
        // compare with.
        if (checked != lathe->IsSmooth())
            m_rows.ApplyStep([checked] { Lathe()->SetSmooth(checked); });
        return;
    }
    // At a full sweep the flag is stored without a rebuild: the ends are closed anyway.
    if (checked != lathe->IsCapped())
        m_rows.ApplyStep([checked] { Lathe()->SetCapped(checked); },
                         std::fabs(360.0 - lathe->GetSweepAngle()) > kPageChangeTolerance);
}

bool CLatheSettingsPage::UpdateControls() {
    if (IsFilling())
        return true;
    return m_rows.Fill(Lathe(), [this] {
        EnableCapBox(Lathe()->GetSweepAngle());
        ShowSegments(Lathe()->GetSweepSegments());
        ShowBoxes();
    });
}

bool CLatheSettingsPage::ClearControls() {
    return m_rows.Empty([this] {
        // Row 0 is the sweep, the only row the constructor adds.
        m_rows.Row(0).spin->SetPos(0);
        m_segmentsEdit->Clear();
        // The spin range starts at 3, so the empty page rests there and not at 0.
        m_segmentsSpin->SetPos(kMinSegments);
        for (auto* box : {Box(m_smoothBox), Box(m_capBox)})
            if (box != nullptr)
                box->SetValue(false);
    });
}

void CLatheSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    // The sweep's change code was given to its row in the constructor, which leaves the segment
    // and box codes to this function.
    m_rows.Hear(sender, changeCode, Lathe(), [this](int code) {
        if (code == CBezierLatheObject::changeSegments)
            ShowSegments(Lathe()->GetSweepSegments());
        else if (code == CBezierLatheObject::changeCapped || code == CBezierLatheObject::changeSmooth)
            ShowBoxes();
    });
}
