#pragma once
// CVectorExportPropertyPage: the base of the export settings pages of the preview property bar. The pages
// edit the active document's export settings in place (no undo steps); the bar attaches the settings
// and the scene root for the whole family at once, and while none are attached every page shows its
// controls cleared and every handler ignores input.
//
// Flags: bit 0 the page's controls exist (set last in each page's OnInitDialog); bit 1 the page fills
// or clears its controls (handlers then send no notifications).

#include "pages/CPropertyListPage.h"

#include <cstdint>

class CExportData;
struct KTValueEditPair;
class CSceneObject;

class CVectorExportPropertyPage : public CPropertyListPage {
public:
    static constexpr uint32_t kCreated = 0x1;
    static constexpr uint32_t kFilling = 0x2;

    CVectorExportPropertyPage(int templateId, unsigned captionId);

    // The settings the family edits and the scene given with them; true.
    static bool SetExportData(CExportData* settings, CSceneObject* scene);
    static bool ClearExportData();
    static CExportData* GetExportData() { return s_settings; }
    static CSceneObject* GetScene() { return s_scene; }

    // The base's window, then the controls filled from the settings or cleared without them; true.
    bool EnsureCreated() override;
    // No data exchange: true.
    bool ValidatePage() override { return true; }
    virtual bool ClearControls() { return true; }
    virtual bool UpdateControls() { return true; }

    uint32_t GetFlags() const { return m_flags; }
    bool AreControlsCreated() const { return (m_flags & kCreated) != 0; }
    bool IsFilling() const { return (m_flags & kFilling) != 0; }

protected:
    // The base's scaling, then each choice list back to its own height: the room it adds below a choice
    // is for a drop-down list that the toolkit opens on its own.
    void ScaleToBarFont();
    // The page's own item of that control id; null when the layout lacks it.
    wxWindow* Item(int id) const;
    void ShowItem(int id, bool show) const;
    void EnableItem(int id, bool enable) const;
    void ShowItems(std::initializer_list<int> ids, bool show) const;
    void EnableItems(std::initializer_list<int> ids, bool enable) const;
    // Typed state of the page's own controls (nothing for a control the layout lacks).
    void SetCheck(int id, bool checked) const;
    // Enables the check box and sets its mark.
    void SetCheck(int id, bool enable, bool checked) const;
    bool GetCheck(int id) const;
    int GetSelection(int id) const;
    int GetSliderPosition(int id) const;
    void SetSliderPosition(int id, int position) const;
    void SetupSlider(int id, int lower, int upper, int line, int page) const;
    // Text that is no number: a beep, and the pair shows the stored value again (when there is one).
    static void RefuseTypedValue(const KTValueEditPair& pair, const double* stored);
    // SetHasContent(true) unless the page is filling.
    void MarkContent();
    // A command with the id and the page as its object to the bar's owner (the bar's parent when it
    // has none); the frame routes it to the active view.
    void SendNotification(int id);
    // CAppDoc::SetModified (true, true) on the page document, when there is one.
    static void MarkDocumentModified();

    // Runs fill while bit 1 is set.
    template <class F> void Filling(F&& fill) {
        m_flags |= kFilling;
        fill();
        m_flags &= ~kFilling;
    }

    uint32_t m_flags = 0;

private:
    static inline CExportData* s_settings = nullptr;
    static inline CSceneObject* s_scene = nullptr;
};
