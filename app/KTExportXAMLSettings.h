#pragma once
// KTExportXAMLSettings: the options of the three-dimensional XAML export (dialog 742) on a copy of the
// document's export settings: the name (edit 2237, not empty), the root element (combo box 2171), the
// writers' three-way option (radios 2174, 2173, 2170) and the target (radios 2145 clipboard, 2117 XAML
// file, 2118 Visual Studio project). The note about morph animation (2236) shows only when asked.

#include <wx/dialog.h>

#include "export/CExportData.h"

class KTExportXAMLSettings : public wxDialog {
public:
    static constexpr int kTemplateId = 742;
    static constexpr int kNameId = 2237;
    static constexpr int kRootId = 2171;
    static constexpr int kChoiceAIds[3] = {2174, 2173, 2170};
    static constexpr int kTargetIds[3] = {2145, 2117, 2118};
    static constexpr int kMorphNoteId = 2236;

    KTExportXAMLSettings(wxWindow* parent, const CExportData& settings, bool morphNote);
    bool IsLoaded() const { return m_loaded; }
    const CExportData& GetSettings() const { return m_settings; }

private:
    void OnOK(wxCommandEvent& event);

    bool m_loaded = false;
    CExportData m_settings;
};
