#pragma once
// CPresetDialogBase: what the preset editing and save-preset dialogs share: the layout with its title,
// a preview of the preset in place of placeholder 103, the gallery-name edit 101 and the name edit 121
// (OK enabled only while both hold text), and the buttons that step the preview's frames.

#include <wx/dialog.h>

#include <memory>

#include "foundation/KTString.h"

class CAnimationPreviewWindow;
class CAnimationSet;
class KTEdit;

class CPresetDialogBase : public wxDialog {
public:
    static constexpr int kTextId = 101;
    static constexpr int kNameId = 121;
    static constexpr int kPlaceholderId = 103;
    static constexpr int kPreviewId = 200;

    ~CPresetDialogBase() override;

    int DoModal();
    CAnimationSet* GetPreset() const { return m_preset; }
    CAnimationPreviewWindow* GetPreview() const { return m_preview; }
    // The texts of the two edits.
    KTString GetTypedText() const;
    KTString GetTypedName() const;

    // OK enabled exactly when neither edit is empty and the dialog can accept.
    void OnNameChanged();

protected:
    // The layout and its title; the frame buttons: previous and next.
    CPresetDialogBase(CAnimationSet* preset, int templateId, const KTString& title, wxWindow* parent,
                      int previousId, int nextId);
    bool IsLoaded() const { return m_loaded; }
    virtual bool CanAccept() const { return true; }
    void FocusText();

private:
    CAnimationSet* m_preset;
    bool m_loaded = false;
    std::unique_ptr<KTEdit> m_text;
    std::unique_ptr<KTEdit> m_name;
    CAnimationPreviewWindow* m_preview = nullptr;
};
