/*
 * Saves a preset into a chosen category. The dialog keeps the category as an index into the
 * library, which the combo box and category creation update, and GalleryOperations does the file
 * work. OnOK puts the typed texts on the preset, asks before replacing, writes the file, then
 * updates the list and closes. A refused or failed save keeps the dialog open with the focus back
 * in the text.
 */
#include "galleries/CSaveAnimationDialog.h"

#include <wx/choice.h>

#include "foundation/UndoManager.h"
#include "galleries/CAnimationPreviewWindow.h"
#include "galleries/CAnimationsDialog.h"
#include "galleries/CPromptNameDialog.h"
#include "galleries/KTDialogUtilities.h"
#include "galleries/PatternEditing.h"
#include "materials/CNamedNamedObjectList.h"
#include "pages/KTControls.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationSet.h"
#include "scene/CAnimationSetList.h"

namespace {
constexpr uint32_t kPromptTitleId = 2300;
constexpr uint32_t kReplaceQuestionId = 3047;
constexpr uint32_t kAppTitleId = 0xE000;

// The preset gallery whose extension the text is.
GalleryKind KindOfExtension(const KTString& extension) {
    // Compares with the extension string of each preset gallery in turn; a text that matches none
    // is treated as an animation.
    for (GalleryKind kind : {GalleryKind::kAnimations, GalleryKind::kLighting, GalleryKind::kModels})
        if (DialogText(GalleryOperations::ExtensionIdOf(kind)) == extension)
            return kind;
    return GalleryKind::kAnimations;
}
} // namespace

CSaveAnimationDialog::CSaveAnimationDialog(CAnimationSet* preset, CAnimationSetCategoryList& library,
                                           const KTString& title, const KTString& folder,
                                           const KTString& extension, wxWindow* parent)
    : CPresetDialogBase(preset, kTemplateId, title, parent, kPreviousFrameId, kNextFrameId), m_library(library),
      m_operations(KindOfExtension(extension), library, GalleryOperations::SavePresetMessages(), folder,
                   extension),
      m_categoryIndex(library.GetCount() > 0 ? 0 : -1) {
    // Derived setup must stop here too, as the controls it binds to do not exist without a layout.
    if (!IsLoaded())
        return;
    m_categories = std::make_unique<KTComboBox>(this, kCategoryId, 0, 0);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnSelectCategory(); }, kCategoryId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnNewCategory(); }, kNewCategoryId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnUsePreviewFrame(); }, kUseFrameId);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, wxID_OK);
    // Ends in OnNameChanged, now with this class's CanAccept in effect, so OK also reflects the
    // category.
    FillCategories();
}

CSaveAnimationDialog::~CSaveAnimationDialog() = default;

void CSaveAnimationDialog::FillCategories() {
    auto* combo = DialogItem<wxChoice>(this, kCategoryId);
    if (combo == nullptr)
        return;
    combo->Clear();
    for (KTPosition pos = m_library.GetHeadPosition(); pos;) {
        auto* category = dynamic_cast<CNamedObject*>(m_library.GetNext(pos));
        combo->Append(category != nullptr ? wxString::FromUTF8(category->GetDescription().GetString())
                                          : wxString());
    }
    // An index past the end means no choice here, not the last line: with 3 categories, index 3
    // becomes -1 and OK is disabled.
    if (m_categoryIndex >= int(combo->GetCount()))
        m_categoryIndex = -1;
    combo->SetSelection(m_categoryIndex >= 0 ? m_categoryIndex : wxNOT_FOUND);
    OnNameChanged();
}

void CSaveAnimationDialog::OnSelectCategory() {
    if (auto* combo = DialogItem<wxChoice>(this, kCategoryId))
        m_categoryIndex = combo->GetSelection();
    OnNameChanged();
}

void CSaveAnimationDialog::OnNewCategory() {
    CPromptNameDialog prompt(kPromptTitleId, this);
    if (prompt.DoModal() != wxID_OK)
        return;
    CNamedNamedObjectList* category = nullptr;
    // A name that already exists is not refused: the existing category comes back and is selected.
    if (m_operations.CreateCategory(prompt.GetTypedName(), category) == GalleryOperations::kCreateRefused)
        return;
    // The index is looked up again because sorted insertion can put the new category anywhere and
    // shift those after it.
    m_categoryIndex = m_operations.IndexOfCategory(category);
    FillCategories();
}

void CSaveAnimationDialog::OnUsePreviewFrame() {
    if (GetPreset() != nullptr && GetPreview() != nullptr)
        GetPreset()->SelectPreviewFrame(uint32_t(GetPreview()->GetCurrentFrame()));
}

// The handler does not skip the event, so the standard OK handling does not close the dialog; it
// closes only through EndModal at the end.
void CSaveAnimationDialog::OnOK() {
    CAnimationSet* preset = GetPreset();
    const KTString text = GetTypedText();
    CNamedNamedObjectList* category = m_operations.CategoryAt(m_categoryIndex);
    if (preset == nullptr || text.IsEmpty() || GetTypedName().IsEmpty() || category == nullptr)
        return;
    // Set before the write, because WriteItem derives the file name from the description.
    preset->SetDescription(text);
    preset->SetName(GetTypedName());
    CNamedObject* replacing = GalleryOperations::FindInCategory(category, text);
    // A preset already in this category under that name is not its own rival, so no question is
    // asked.
    if (replacing == preset)
        replacing = nullptr;
    if (replacing != nullptr &&
        platform::ShowMessageBox(DialogText(kReplaceQuestionId).GetString(), DialogText(kAppTitleId).GetString(),
                                 platform::kMessageYesNo | platform::kMessageIconWarning) != platform::kAnswerYes) {
        FocusText();
        return;
    }
    // Copied now, since removing the entry from the list may release it.
    const KTString replacedFile = replacing != nullptr ? replacing->GetFilePath() : KTString();
    if (!m_operations.WriteItem(category, preset, KTString(), replacing)) {
        m_operations.ReportWriteFailure();
        FocusText();
        return;
    }
    // The old entry goes only now that the new file is written.
    CNamedObjectList& list = category->GetList();
    if (replacing != nullptr) {
        KTUndoSuppressor suppress;
        if (KTPosition pos = list.Find(replacing))
            list.RemoveAt(pos);
        // When both presets share one path, the write has already overwritten the old file, and
        // deleting it would remove the new one.
        m_operations.DeleteFileUnlessSame(replacedFile, preset->GetFilePath());
    }
    list.InsertSorted(preset);
    EndModal(wxID_OK);
}
