#pragma once
// CEnvironmentSettingsPage: the scene's ambient light colour, its background colour and its
// environment, shown in a swatch that takes dropped environments, edits its environment on a
// double-click and is emptied by the "no environment" button. Every action is one undo step without a
// change test: a colour dialog that was cancelled still records the unchanged colour.

#include "pages/CScenePropertyPage.h"

#include <memory>

class CEnvironmentPreviewWindow;
class KTButton;
class KTColorButton;
class wxCommandEvent;

class CEnvironmentSettingsPage : public CScenePropertyPage {
public:
    static constexpr int kTemplateId = 9606;
    static constexpr unsigned kUndoStringId = 6040;
    enum : int {
        kAmbientButton = 1537,
        kBackgroundButton = 112,
        kNoEnvironmentButton = 1515,
        kPreviewPlaceholder = 120,
        kPreview = 121,
    };

    CEnvironmentSettingsPage();
    ~CEnvironmentSettingsPage() override;

    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    CEnvironmentPreviewWindow* GetPreview() const { return m_preview; }
    KTColorButton* GetAmbientButton() const { return m_ambient.get(); }
    KTColorButton* GetBackgroundButton() const { return m_background.get(); }

protected:
    bool OnInitDialog() override;

private:
    void OnNotify(wxCommandEvent& event);
    void OnNoEnvironment(wxCommandEvent& event);
    // The scene and the document, with the controls created; false when any is missing.
    bool CanEdit() const;
    void ApplyAmbientColor();
    void ApplyBackgroundColor();
    void ApplyPreviewEnvironment();
    void ShowColors();
    void ShowEnvironment();

    std::unique_ptr<KTColorButton> m_ambient;
    std::unique_ptr<KTColorButton> m_background;
    CEnvironmentPreviewWindow* m_preview = nullptr; // a child window of the page
};
