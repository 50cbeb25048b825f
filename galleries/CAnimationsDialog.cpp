/*
 * Runs one manager page for three preset galleries, told apart by the extension string given to
 * the constructor. The base page does the listing, while this class supplies the caption, the
 * preview cell and the editing dialog.
 */
#include "galleries/CAnimationsDialog.h"

#include <wx/stattext.h>

#include "galleries/CAnimationPreviewWindow.h"
#include "galleries/CEditAnimationDialog.h"
#include "galleries/PatternEditing.h"
#include "scene/CAnimationSet.h"
#include "scene/CAnimationSetList.h"

namespace {
constexpr int kCaptionLabelId = 102;
} // namespace

// KindOf is called before the base is constructed, which works because it is static and uses only
// its argument.
CAnimationsDialog::CAnimationsDialog(CAnimationSetCategoryList& library, unsigned captionId, unsigned nameId,
                                     const KTString& folder, unsigned extensionId, int flag)
    : CGalleryItemPage(KindOf(extensionId), library, {kTemplateId, 101, 103, 0, 106, 107, 0, 104, 105, 110, 200}),
      m_library(library), m_captionId(captionId), m_nameId(nameId), m_folder(folder),
      m_extensionId(extensionId), m_flag(flag) {}

// Only lighting and models are compared; any other extension, even an unknown one, counts as
// animations.
GalleryKind CAnimationsDialog::KindOf(unsigned extensionId) {
    for (GalleryKind kind : {GalleryKind::kLighting, GalleryKind::kModels})
        if (GalleryOperations::ExtensionIdOf(kind) == extensionId)
            return kind;
    return GalleryKind::kAnimations;
}

bool CAnimationsDialog::Create(wxWindow* parent) {
    if (!CGalleryItemPage::Create(parent))
        return false;
    const wxString caption = wxString::FromUTF8(DialogText(m_captionId).GetString());
    SetLabel(caption);
    // The caption label exists only once the base has built the page; a page without it just keeps
    // the window title.
    if (auto* label = dynamic_cast<wxStaticText*>(FindWindow(kCaptionLabelId)))
        label->SetLabel(caption);
    return true;
}

CGalleryPreviewCell* CAnimationsDialog::CreatePreview(const wxRect& rect) {
    auto* preview = new CAnimationPreviewWindow;
    preview->Create(nullptr, wxBORDER_SUNKEN, rect, this, GetPreviewId());
    return preview;
}

bool CAnimationsDialog::EditItem(CNamedObject* item, int) {
    // An item that is not an animation set counts as not edited, the same answer as a cancelled
    // dialog.
    auto* set = dynamic_cast<CAnimationSet*>(item);
    if (set == nullptr)
        return false;
    CEditAnimationDialog dialog(set, m_library, DialogText(m_nameId), this, m_flag != 0);
    return dialog.DoModal() == wxID_OK;
}
