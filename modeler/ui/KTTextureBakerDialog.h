#pragma once
// KTTextureBakerDialog: how textures are baked before a 3DS, Papervision3D or XAML export writes the
// baked images (dialog 894): the image size (list 2306: 256, 512, 1024), the baker level (list 2307) and
// 32-bit images with alpha (check box 1891). OK reads the controls into the settings record. The
// document shows it modally; Create makes the same dialog modeless.

#include <cstdint>
#include <memory>

#include <wx/dialog.h>

class KTCheckBox;
class KTComboBox;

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

    // The modal form: the dialog made from its template for ShowModal.
    explicit KTTextureBakerDialog(wxWindow* parent);
    // The modeless form: nothing until Create.
    KTTextureBakerDialog();
    ~KTTextureBakerDialog() override;

    // Makes the dialog (shown) without a modal loop; false when the template is missing.
    bool Create(wxWindow* parent);
    bool IsLoaded() const { return m_loaded; }
    const Settings& GetSettings() const { return m_settings; }
    // The image size of a position in list 2306.
    static int32_t SizeOfIndex(int index) { return index == 0 ? 256 : index == 1 ? 512 : 1024; }

protected:
    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

private:
    bool Load(wxWindow* parent);
    void OnButton(wxCommandEvent& event);

    bool m_loaded = false;
    bool m_modeless = false;
    Settings m_settings;
    std::unique_ptr<KTComboBox> m_sizes;
    std::unique_ptr<KTComboBox> m_levels;
    std::unique_ptr<KTCheckBox> m_alpha;
};
