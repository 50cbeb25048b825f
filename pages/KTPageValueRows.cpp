/*
 * Moves values between an object and the edit and spin pairs of a page. Rows are added first, then
 * Create gives them controls; Fill, Empty and Hear write the controls, while HandleNotify and
 * HandleSpin carry input back through Commit and Track. Both input paths take a Context at that
 * moment and describe the row with Value. The page's filling bit separates the two directions:
 * Fill and Empty hold it while writing, and Track ignores input as long as it is set.
 */
#include "pages/KTPageValueRows.h"

#include "pages/C3DObjectPropertyPage.h"
#include "pages/KTControls.h"
#include "pages/KTSpinButtonControl.h"
#include "foundation/UndoManager.h"
#include "platform/MessageBox.h"
#include "scene/C3DObject.h"

#include <wx/spinbutt.h>
#include <cmath>
#include <wx/window.h>

KTPageValueRows::KTPageValueRows(C3DObjectPropertyPage& page, unsigned undoStringId,
                                 std::function<C3DObject*()> object, bool rebuild, bool withCaller)
    : m_page(page), m_undoStringId(undoStringId), m_object(std::move(object)), m_rebuild(rebuild),
      m_withCaller(withCaller) {}

KTPageValueRows::~KTPageValueRows() = default;

// Each row has its own allocation, so the returned reference stays valid when the vector grows. A
// row added after Create gets no controls, as Create does its work only once.
KTPageRow& KTPageValueRows::Add(KTPageRow row) {
    m_rows.push_back(std::make_unique<KTPageRow>(std::move(row)));
    return *m_rows.back();
}

void KTPageValueRows::Create() {
    if (m_created)
        return;
    for (auto& row : m_rows) {
        row->edit = std::make_unique<KTFloatKeyStrokeEdit>(&m_page, row->editId, 0);
        row->spin = std::make_unique<KTSpinButtonControl>(&m_page, row->spinId);
        PairEditWithSpin({row->edit.get(), row->spin.get(), row->scale, row->decimals}, row->lower,
                         row->upper);
    }
    m_created = true;
}

KTPageRow* KTPageValueRows::FindByEdit(int id) {
    for (auto& row : m_rows)
        if (row->editId == id)
            return row.get();
    return nullptr;
}

KTPageRow* KTPageValueRows::FindBySpin(int id) {
    for (auto& row : m_rows)
        if (row->spinId == id)
            return row.get();
    return nullptr;
}

void KTPageValueRows::Show(KTPageRow& row, double value) {
    if (row.edit != nullptr)
        row.edit->SetValue(float(value), row.decimals);
    ShowSpin(row, value);
}

// With scale 100 a value of 2.5 stands at position 250.
void KTPageValueRows::ShowSpin(KTPageRow& row, double value) {
    if (row.spin != nullptr)
        row.spin->SetPos(SpinPosition(value, row.scale, row.lower, row.upper));
}

void KTPageValueRows::ShowAll() {
    for (auto& row : m_rows)
        if (row->get)
            Show(*row, row->get());
}

bool KTPageValueRows::ShowCode(int changeCode) {
    bool shown = false;
    // Several rows may share a change code, so the loop goes on after a match.
    for (auto& row : m_rows)
        if (row->changeCode == changeCode && row->get) {
            Show(*row, row->get());
            shown = true;
        }
    return shown;
}

void KTPageValueRows::ClearAll() {
    for (auto& row : m_rows)
        if (row->edit != nullptr)
            row->edit->Clear();
}

bool KTPageValueRows::Fill(const C3DObject* shown, const std::function<void()>& additions) {
    if (!m_page.AreControlsCreated() || shown == nullptr)
        return true;
    // Set before the first write, so that a spin event raised by filling does not store the
    // displayed, rounded value back in the object.
    m_page.SetPageState(C3DObjectPropertyPage::kStateFilling);
    m_page.EnableControls(true);
    ShowAll();
    if (additions)
        additions();
    m_page.ClearPageState(C3DObjectPropertyPage::kStateFilling);
    return true;
}

bool KTPageValueRows::Empty(const std::function<void()>& additions) {
    if (!m_page.AreControlsCreated())
        return true;
    m_page.SetPageState(C3DObjectPropertyPage::kStateFilling);
    ClearAll();
    if (additions)
        additions();
    m_page.EnableControls(false);
    m_page.ClearPageState(C3DObjectPropertyPage::kStateFilling);
    return true;
}

void KTPageValueRows::Hear(KTChangeObject* sender, int changeCode, const KTChangeObject* shown,
                           const std::function<void(int)>& additions) {
    // AcceptNotifier stands first so that it sees the sender even while the controls do not exist.
    if (!AcceptNotifier(&m_page, sender, shown) || !m_page.AreControlsCreated())
        return;
    ShowCode(changeCode);
    if (additions)
        additions(changeCode);
}

KTPageEditContext KTPageValueRows::Context() const {
    KTChangeListener* listener = m_withCaller ? static_cast<KTChangeListener*>(&m_page) : nullptr;
    return {listener, m_page.GetPageState(), m_object ? m_object() : nullptr,
            C3DObjectPropertyPage::GetPageDocument()};
}

// The result holds plain pointers to the row's controls and must not outlive the row.
KTValueEdit KTPageValueRows::Value(KTPageRow& row) const {
    KTValueEdit value;
    value.pair = {row.edit.get(), row.spin.get(), row.scale, row.decimals};
    value.variant = KTValueVariant::kFloat;
    value.undoStringId = m_undoStringId;
    value.get = row.compare ? row.compare : row.get;
    value.set = row.set;
    value.rebuild = m_rebuild;
    value.dragNeedsObject = true;
    return value;
}

bool KTPageValueRows::ApplyStep(const std::function<void()>& set, bool follow, unsigned undoStringId) {
    // Readiness and target are tested before the step opens, so a refused call leaves no empty
    // undo step. The setter is called untested and must not be empty.
    const KTPageEditContext page = Context();
    if (!page.IsReady() || !page.HasTarget())
        return false;
    BeginUndoStepById(undoStringId != 0 ? undoStringId : m_undoStringId, page.listener);
    set();
    UndoManager::EndStep();
    if (follow)
        FinishObjectEdit(page, m_rebuild);
    return true;
}

void KTPageValueRows::Commit(KTPageRow& row, bool onReturn) {
    const KTPageEditContext page = Context();
    if (!page.IsReady() || row.edit == nullptr)
        return;
    if (!row.edit->HasFiniteValue()) {
        // Unreadable text changes nothing: the row shows the object's value again.
        if (page.HasTarget()) {
            platform::Beep();
            if (row.get)
                Show(row, row.get());
        }
    } else {
        double v = row.edit->GetValue();
        // CommitValueEdit gets no number, only the row's controls, so a corrected value must be in
        // the edit before it runs. With ClampRule(0, 10) a typed 12 becomes 10, and the coupled
        // rows get 10 too.
        if (row.correct) {
            const double corrected = row.correct(v);
            if (corrected != v) {
                row.edit->SetValue(float(corrected), row.decimals);
                v = corrected;
            }
        }
        if (row.couple)
            row.couple(v);
        CommitValueEdit(Value(row), page);
    }
    if (onReturn)
        SelectWholeText(row.edit.get());
}

// Unlike Commit, this does not apply the row's correction, so the spin's range or the track
// function must keep the value in bounds.
void KTPageValueRows::Track(KTPageRow& row, int position) {
    const KTPageEditContext page = Context();
    if (row.edit == nullptr || (page.pageState & C3DObjectPropertyPage::kStateCreated) == 0 ||
        (page.pageState & C3DObjectPropertyPage::kStateFilling) != 0)
        return;
    // The scale is a double, so the fraction survives: position 255 at scale 100 gives 2.55.
    const double v = row.track ? row.track(position) : position / row.scale;
    if (row.couple)
        row.couple(v);
    // Written first, because the setter below receives what the edit reads back, not v.
    row.edit->SetValue(float(v), row.decimals);
    if (wxWindow* window = row.edit->GetWindow()) {
        window->SetFocus();
        SelectWholeText(row.edit.get());
    }
    // Inside the drag's step, which holds every change of the press.
    if (page.HasTarget())
        ApplyEditedValue(Value(row), page, row.edit->GetValue());
    // Paints the edit at once, so the number keeps up with a drag.
    if (wxWindow* window = row.edit->GetWindow())
        window->Update();
}

// The handlers capture this, so the rows must exist as long as the page sends these events.
void KTPageValueRows::BindTo(wxWindow& page) {
    page.Bind(KT_EVT_NOTIFY, [this](wxCommandEvent& event) {
        if (!HandleNotify(event))
            event.Skip();
    });
    page.Bind(wxEVT_SPIN, [this](wxSpinEvent& event) {
        if (!HandleSpin(event))
            event.Skip();
    });
}

bool KTPageValueRows::HandleNotify(wxCommandEvent& event) {
    const int code = event.GetInt();
    if (KTPageRow* row = FindByEdit(event.GetId())) {
        if (code == KT_EN_KILLFOCUS || code == KTN_RETURN) {
            Commit(*row, code == KTN_RETURN);
            return true;
        }
        return false;
    }
    if (KTPageRow* row = FindBySpin(event.GetId())) {
        if (code == KTN_MOUSEDOWN) {
            // The step opened on the press stays open until End, so the spin changes between them
            // undo as one.
            m_drag.Begin(Value(*row), Context());
            return true;
        }
        if (code == KTN_MOUSEUP) {
            m_drag.End();
            return true;
        }
    }
    return false;
}

bool KTPageValueRows::HandleSpin(wxSpinEvent& event) {
    KTPageRow* row = FindBySpin(event.GetId());
    if (row == nullptr)
        return false;
    Track(*row, row->spin != nullptr ? row->spin->GetPos() : event.GetPosition());
    return true;
}

std::function<double(double)> ClampRule(double lower, double upper) {
    // A NaN fails both comparisons and comes back unchanged; Commit filters it out earlier.
    return [lower, upper](double v) { return v < lower ? lower : (v > upper ? upper : v); };
}

// The bounds count spin positions, so at the default scale an upper of 5000 means a value of 50.
// With an empty correct, Commit takes a typed value without correcting it.
KTPageRow LengthRow(int editId, int spinId, int lower, int upper, int changeCode, std::function<double()> get,
                    std::function<void(double)> set, std::function<double(double)> correct) {
    KTPageRow row;
    row.editId = editId;
    row.spinId = spinId;
    row.lower = lower;
    row.upper = upper;
    row.changeCode = changeCode;
    row.get = std::move(get);
    row.set = std::move(set);
    row.correct = std::move(correct);
    return row;
}

KTPageRow CountRow(int editId, int spinId, int lower, int upper, int changeCode, std::function<int()> get,
                   std::function<void(int)> set) {
    KTPageRow row;
    row.editId = editId;
    row.spinId = spinId;
    row.scale = 1.0;
    row.decimals = 0;
    row.lower = lower;
    row.upper = upper;
    row.changeCode = changeCode;
    row.get = [get = std::move(get)] { return double(get()); };
    // The clamp keeps fractions, so 3.7 within the range passes it and is cut to 3 here; -3.7
    // would give -3.
    row.set = [set = std::move(set)](double v) { set(int(std::trunc(v))); };
    row.correct = ClampRule(lower, upper);
    return row;
}
