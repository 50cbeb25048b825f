#pragma once
// KTExportXAMLSettings: the options of the three-dimensional XAML export (dialog 742) on a copy of the
// document's export settings: the name (edit 2237, not empty), the root element (combo box 2171), the
// writers' three-way option (radios 2174, 2173, 2170) and the target (radios 2145 clipboard, 2117 XAML
// file, 2118 Visual Studio project). The red note about morph animation (2236) shows only when asked.
// The preview area (control 896) lies at the bottom: the dialog shows it only while the preview list
// (898) is at its third entry, 232 pixels taller; it and button 903 drive nothing.

#include <wx/dialog.h>

#include "export/CExportData.h"

class wxCommandEvent;
class wxInitDialogEvent;

class KTExportXAMLSettings : public wxDialog {
public:
    static constexpr int kTemplateId = 742;
    static constexpr int kNameId = 2237;
    static constexpr int kRootId = 2171;
    static constexpr int kChoiceAIds[3] = {2174, 2173, 2170};
    static constexpr int kTargetIds[3] = {2145, 2117, 2118};
    static constexpr int kMorphNoteId = 2236;
    static constexpr int kPreviewId = 896;
    static constexpr int kPreviewListId = 898;
    static constexpr int kPreviewButtonId = 903;
    static constexpr int kOptionsButtonId = 904;
    // The height of the preview area, hidden below the dialog's edge unless asked for.
    static constexpr int kPreviewHeight = 232;

    KTExportXAMLSettings(wxWindow* parent, const CExportData& settings, bool morphNote);
    bool IsLoaded() const { return m_loaded; }
    const CExportData& GetSettings() const { return m_settings; }
    // The client height with the preview area shown; 0 before the dialog is initialised.
    int GetFullHeight() const { return m_fullHeight; }
    wxWindow* GetPreviewControl() const { return m_preview; }

    // Fills the controls from the copy, hides the note without morph animation and the preview area.
    bool OnInitDialog();

private:
    void OnInitDialogEvent(wxInitDialogEvent& event);
    void OnPreviewList(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);

    bool m_loaded = false;
    bool m_initialised = false;
    bool m_morphNote = false;
    CExportData m_settings;
    wxWindow* m_preview = nullptr;
    int m_fullHeight = 0;
};
