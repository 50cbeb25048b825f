#pragma once
// CSaveAnimationDialog: saves a new preset (an animation, lighting or model preset the caller built)
// into a category of its library. The user names it, picks or creates a category and may choose the
// frame that shows it; OK writes its file into the category's folder. OK is enabled only while both
// texts are filled and a category is chosen. Replacing a preset of the same name asks first, and the
// old entry leaves its category only once the new file is written.

#include "galleries/CPresetDialogBase.h"
#include "galleries/GalleryOperations.h"

class CAnimationSetCategoryList;
class KTComboBox;

class CSaveAnimationDialog : public CPresetDialogBase {
public:
    static constexpr int kTemplateId = 600;
    static constexpr int kCategoryId = 111;
    static constexpr int kNewCategoryId = 112;
    static constexpr int kPreviousFrameId = 1484;
    static constexpr int kNextFrameId = 1485;
    static constexpr int kUseFrameId = 1486;

    // The preset (the caller holds its reference), its library, the title, the gallery's root folder and
    // extension.
    CSaveAnimationDialog(CAnimationSet* preset, CAnimationSetCategoryList& library, const KTString& title,
                         const KTString& folder, const KTString& extension, wxWindow* parent);
    ~CSaveAnimationDialog() override;

    int GetCategoryIndex() const { return m_categoryIndex; }
    CAnimationSetCategoryList& GetLibrary() const { return m_library; }
    const GalleryOperations& GetOperations() const { return m_operations; }

    void FillCategories();
    void OnSelectCategory();
    void OnNewCategory();
    // The frame the preview shows becomes the preset's at once.
    void OnUsePreviewFrame();
    void OnOK();

protected:
    bool CanAccept() const override { return m_operations.CategoryAt(m_categoryIndex) != nullptr; }

private:

    CAnimationSetCategoryList& m_library;
    GalleryOperations m_operations;
    std::unique_ptr<KTComboBox> m_categories;
    int m_categoryIndex = -1;
};
