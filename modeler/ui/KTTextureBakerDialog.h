#pragma once
// KTTextureBakerDialog: how textures are baked before a 3DS, Papervision3D or XAML export writes the
// baked images (dialog 894): the image size (list 2306: 256, 512, 1024), the baker level (list 2307) and
// 32-bit images with alpha (check box 1891). OK reads the controls into the settings record.

#include <cstdint>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/xrc/xmlres.h>

#include "app/AppResources.h"

class KTTextureBakerDialog : public wxDialog {
public:
    static constexpr int kTemplateId = 894;
    static constexpr int kSizeListId = 2306;
    static constexpr int kLevelListId = 2307;
    static constexpr int kAlphaId = 1891;

    // The settings record, copied by the caller as it stands.
    struct Settings {
        uint8_t bake = 0;
        uint8_t alpha = 0;
        int32_t size = 512;
        int32_t level = 3;
    };

    explicit KTTextureBakerDialog(wxWindow* parent) {
        m_loaded = LoadXrcResource(kTemplateId) &&
                   wxXmlResource::Get()->LoadDialog(this, parent, wxString::Format("%d", kTemplateId));
        if (!m_loaded)
            return;
        if (auto* sizes = dynamic_cast<wxChoice*>(FindWindow(kSizeListId)))
            sizes->SetSelection(1);
        if (auto* levels = dynamic_cast<wxChoice*>(FindWindow(kLevelListId)))
            levels->SetSelection(3);
        if (auto* alpha = dynamic_cast<wxCheckBox*>(FindWindow(kAlphaId)))
            alpha->SetValue(false);
        Bind(wxEVT_BUTTON, &KTTextureBakerDialog::OnOK, this, wxID_OK);
    }
    bool IsLoaded() const { return m_loaded; }
    const Settings& GetSettings() const { return m_settings; }

private:
    void OnOK(wxCommandEvent&) {
        if (auto* alpha = dynamic_cast<wxCheckBox*>(FindWindow(kAlphaId)))
            m_settings.alpha = alpha->GetValue() ? 1 : 0;
        if (auto* levels = dynamic_cast<wxChoice*>(FindWindow(kLevelListId)))
            m_settings.level = levels->GetSelection();
        if (auto* sizes = dynamic_cast<wxChoice*>(FindWindow(kSizeListId))) {
            const int index = sizes->GetSelection();
            m_settings.size = index == 0 ? 256 : index == 1 ? 512 : 1024;
        }
        EndModal(wxID_OK);
    }

    bool m_loaded = false;
    Settings m_settings;
};
