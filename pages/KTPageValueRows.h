#pragma once
// The value rows of a settings page: float edits paired with spins, each with its correction on
// commit, the object's getter and setter, and the change code that rewrites it. The rows run the page
// edit protocol (KTPageProtocol.h) for the page that owns them: the page declares its rows, creates
// them in OnInitDialog and hands its notifications, spin events and change codes to them.
//
// Commit of a row (kill focus or KTN_RETURN): text that is no finite number commits nothing (a beep,
// and the row shows the object's value again); otherwise the row's correction (the edit shows a
// corrected value), its coupled rows, then the protocol's commit. Spin tracking: the tracked value for
// the spin's position, the coupled rows, the edit showing the value with its text selected, then the
// setter inside the drag's step (opened on KTN_MOUSEDOWN while the page has its object).

#include "pages/KTControls.h"
#include "pages/KTPageProtocol.h"
#include "pages/KTSpinButtonControl.h"

#include <functional>
#include <memory>
#include <vector>

class C3DObjectPropertyPage;
class wxCommandEvent;
class wxSpinEvent;
class wxWindow;

struct KTPageRow {
    int editId = 0;
    int spinId = 0;
    // Spin position = value × scale, truncated toward zero.
    double scale = 100.0;
    unsigned decimals = 3;
    int lower = 0;
    int upper = 10000;
    // The change code that rewrites the row.
    int changeCode = 0;
    // The value the row shows (and, without compare, compares against).
    std::function<double()> get;
    // The value the change test compares the edit's value with; null: get.
    std::function<double()> compare;
    std::function<void(double)> set;
    // The row's correction of a committed value; null: none.
    std::function<double(double)> correct;
    // The value a spin position stands for; null: position / scale.
    std::function<double(int)> track;
    // Rewrites the rows coupled to this one for its new value (commit and tracking).
    std::function<void(double)> couple;

    std::unique_ptr<KTFloatKeyStrokeEdit> edit;
    std::unique_ptr<KTSpinButtonControl> spin;
};

class KTPageValueRows {
public:
    // object: the page's own static, read at every use. withCaller: the page's listener is the caller
    // of its steps (false: the page hears its own changes).
    KTPageValueRows(C3DObjectPropertyPage& page, unsigned undoStringId, std::function<C3DObject*()> object,
                    bool rebuild, bool withCaller = true);
    ~KTPageValueRows();
    KTPageValueRows(const KTPageValueRows&) = delete;
    KTPageValueRows& operator=(const KTPageValueRows&) = delete;

    // Declared before Create; the row stays at its address.
    KTPageRow& Add(KTPageRow row);
    // Binds every row's edit and spin to the page's items and pairs them (base 10, range, tab order).
    void Create();
    bool IsCreated() const { return m_created; }

    KTPageRow* FindByEdit(int id);
    KTPageRow* FindBySpin(int id);
    KTPageRow& Row(size_t index) { return *m_rows[index]; }
    size_t Count() const { return m_rows.size(); }

    // Edit with the row's decimals, spin at value × scale.
    static void Show(KTPageRow& row, double value);
    static void ShowSpin(KTPageRow& row, double value);
    // Every row from the object.
    void ShowAll();
    // Rewrites the rows of the change code; false when none has it.
    bool ShowCode(int changeCode);
    // Empties every edit.
    void ClearAll();

    // The page's filling with an object to show (null: nothing): the filling bit set, the page's
    // controls enabled, every row written, then the page's additions. True.
    bool Fill(const C3DObject* shown, const std::function<void()>& additions = {});
    // The page's clearing: every edit emptied, the page's additions, the controls disabled. True.
    bool Empty(const std::function<void()>& additions = {});
    // A notification: from the shown object the rows of the code are rewritten (then the page's
    // additions for the code); another sender loses the page's listener.
    void Hear(KTChangeObject* sender, int changeCode, const KTChangeObject* shown,
              const std::function<void(int)>& additions = {});

    // Routes the page's KT_EVT_NOTIFY and spin events to the rows (others are skipped on).
    void BindTo(wxWindow& page);
    // The rows' notifications (KT_EVT_NOTIFY) and spin events; false when the event is not a row's.
    bool HandleNotify(wxCommandEvent& event);
    bool HandleSpin(wxSpinEvent& event);

    // The page side of an edit now.
    KTPageEditContext Context() const;
    // The protocol's description of the row.
    KTValueEdit Value(KTPageRow& row) const;
    // A button's or box's change: nothing while the page fills or lacks its object or document; else
    // one step of the page's string (or of undoStringId) around the setter, then (with follow) the
    // rebuild when the rows rebuild, the scene's bounds and the document's notification. True when the
    // setter ran.
    bool ApplyStep(const std::function<void()>& set, bool follow = true, unsigned undoStringId = 0);
    // The two paths.
    void Commit(KTPageRow& row, bool onReturn);
    void Track(KTPageRow& row, int position);
    KTSpinDrag& Drag() { return m_drag; }

private:
    C3DObjectPropertyPage& m_page;
    unsigned m_undoStringId;
    std::function<C3DObject*()> m_object;
    bool m_rebuild;
    bool m_withCaller;
    bool m_created = false;
    std::vector<std::unique_ptr<KTPageRow>> m_rows;
    KTSpinDrag m_drag;
};

// Below lower becomes lower, above upper becomes upper.
std::function<double(double)> ClampRule(double lower, double upper);
// A length: 3 decimals, spin position value × 100, no correction unless given.
KTPageRow LengthRow(int editId, int spinId, int lower, int upper, int changeCode, std::function<double()> get,
                    std::function<void(double)> set, std::function<double(double)> correct = {});
// A count: 0 decimals, spin position the count, the spin's range as the correction, the value
// truncated toward zero for the setter.
KTPageRow CountRow(int editId, int spinId, int lower, int upper, int changeCode, std::function<int()> get,
                   std::function<void(int)> set);
