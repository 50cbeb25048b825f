#pragma once
// CAnimationsDialog: the gallery manager's page of a preset gallery (animations, lighting sets, model
// sets). It lists the categories and the presets of the selected one, previews the selected preset, and
// edits, moves and deletes presets and creates categories. Presets are made by the save-preset dialog.

#include "galleries/CGalleryItemPage.h"

#include "foundation/KTString.h"

class CAnimationSetCategoryList;

class CAnimationsDialog : public CGalleryItemPage {
public:
    static constexpr int kTemplateId = 500;

    // The page of a gallery: its library, caption and editing dialog's title strings, its folder, its
    // extension string (which names the gallery), and the flag that lets the editing dialog choose the
    // frame of an animated preset.
    CAnimationsDialog(CAnimationSetCategoryList& library, unsigned captionId, unsigned nameId,
                      const KTString& folder, unsigned extensionId, int flag);

    bool Create(wxWindow* parent);

    unsigned GetCaptionId() const { return m_captionId; }
    unsigned GetNameId() const { return m_nameId; }
    const KTString& GetFolder() const { return m_folder; }
    unsigned GetExtensionId() const { return m_extensionId; }
    int GetFlag() const { return m_flag; }
    CAnimationSetCategoryList& GetLibrary() const { return m_library; }

    // The gallery of a preset extension string.
    static GalleryKind KindOf(unsigned extensionId);

protected:
    CGalleryPreviewCell* CreatePreview(const wxRect& rect) override;
    CNamedObject* NewItem() override { return nullptr; }
    bool EditItem(CNamedObject* item, int itemIndex) override;

private:
    CAnimationSetCategoryList& m_library;
    unsigned m_captionId;
    unsigned m_nameId;
    KTString m_folder;
    unsigned m_extensionId;
    int m_flag;
};
