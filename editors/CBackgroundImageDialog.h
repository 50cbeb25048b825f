#pragma once
// CBackgroundImageDialog: chooses and places the tracing image behind a path editor's grid: the file,
// its offset in grid cells, its scale and its opacity, each applied to the view at once. Cancel puts
// back what was there when the dialog opened. Modal from the view's command; tests make it modeless.

#include <memory>
#include <vector>

#include <wx/dialog.h>

#include "editors/CBezierPathEditorView.h"

class KTBoundControl;
class KTFloatKeyStrokeEdit;
class KTSliderControl;
class KTSpinButtonControl;
class wxSpinEvent;

class CBackgroundImageDialog : public wxDialog {
public:
    static constexpr int kTemplateId = 884;
    static constexpr int kFileNameId = 2254, kBrowseId = 2250, kRemoveId = 2251;
    static constexpr int kOffsetXId = 2261, kOffsetYId = 2263, kScaleXId = 2264, kScaleYId = 2265;
    static constexpr int kOpacityId = 2268;
    static constexpr int kOffsetXSpinId = 2274, kOffsetYSpinId = 2275, kScaleXSpinId = 2276, kScaleYSpinId = 2277;
    static constexpr int kOpacitySliderId = 2279;
    static constexpr int kSpinFactor = 100;
    static constexpr int kDecimals = 3;

    // A dialog of the template for the owner view, a child of parent; browses at once when asked.
    CBackgroundImageDialog(CBezierPathEditorView* owner, wxWindow* parent, bool browseAtOnce);
    ~CBackgroundImageDialog() override;
    bool IsLoaded() const { return m_loaded; }

    // Modal use; returns wxID_OK or wxID_CANCEL.
    int DoModal();
    // Opening's steps (the modal form runs them itself; a modeless dialog calls this once shown).
    void OnInitDialog();
    void Browse();
    void Remove();
    // Applies the typed value of an edit (kill focus, Enter, spin released).
    void ApplyEdit(int id);
    void OnCancel();
    void UpdateEnabledState();

    KTFloatKeyStrokeEdit* GetEdit(int id) const;
    KTSpinButtonControl* GetSpin(int id) const;

private:
    void OnNotify(wxCommandEvent& event);
    void OnSpin(wxSpinEvent& event);
    void OnSlider(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void FocusAndSelect(int id);
    // The edit's value shown with the decimals; the paired spin at value x 100.
    void ShowValue(int editId, double value);

    CBezierPathEditorView* m_owner = nullptr;
    KTFloatKeyStrokeEdit* m_edits[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    KTSpinButtonControl* m_spins[4] = {nullptr, nullptr, nullptr, nullptr};
    KTSliderControl* m_slider = nullptr;
    std::vector<std::unique_ptr<KTBoundControl>> m_controls;
    int m_spinFactor = kSpinFactor;
    int m_decimals = kDecimals;
    CBezierPathEditorView::BackgroundState m_saved;
    bool m_browseAtOnce = false;
    bool m_loaded = false;
    bool m_initialised = false;
    bool m_closing = false;
};
