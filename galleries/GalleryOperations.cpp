/*
 * Keeps the category lists of a gallery in step with its folders and files on disk. A path is
 * built from the root folder, the category's description and the item's file-safe description, and
 * CanFileAs must accept it before WriteItem saves. Adding, replacing and moving write the new file
 * first, change the list next and delete the old file last, so a failed write leaves the old entry
 * and file in place. The methods depend on that order and on reading an item's old path before it
 * is saved again.
 */
#include "galleries/GalleryOperations.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_set>

#include "app/CKalvo3DApp.h"
#include "foundation/KTException.h"
#include "foundation/UndoManager.h"
#include "galleries/PatternEditing.h"
#include "materials/CEnvironmentList.h"
#include "materials/CNamedNamedObjectList.h"
#include "platform/MessageBox.h"
#include "scene/CAnimationSetList.h"
#include "scene/CMaterialList.h"
#include "scene/CNamedObject.h"
#include "scene/CNamedObjectList.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kNumberedNameId = 2520;
constexpr int kMaximumNumberedName = 999;
constexpr int kMaximumDuplicate = 99;
constexpr uint32_t kAppTitleId = 0xE000;

// Two empty paths do not match. If the file system cannot compare them, for instance because
// neither exists, the normalised spellings decide: "a/./b" equals "a/b".
bool SameFile(const KTString& a, const KTString& b) {
    if (a.IsEmpty() || b.IsEmpty())
        return false;
    std::error_code ec;
    if (fs::equivalent(a.GetString(), b.GetString(), ec))
        return true;
    return !ec ? false
               : fs::path(a.GetString()).lexically_normal() == fs::path(b.GetString()).lexically_normal();
}

bool Exists(const KTString& path) {
    std::error_code ec;
    // The link itself is examined, not its target, so a dangling link still occupies the name. An
    // error other than "not found" also gives false.
    return fs::symlink_status(path.GetString(), ec).type() != fs::file_type::not_found && !ec;
}

void RemoveFile(const KTString& path) {
    std::error_code ec;
    // Folders, links and other special entries are left alone, and a failed removal is ignored.
    if (fs::is_regular_file(fs::symlink_status(path.GetString(), ec)))
        fs::remove(path.GetString(), ec);
}

} // namespace

GalleryOperations::GalleryOperations(GalleryKind kind, CNamedObjectList& library)
    : GalleryOperations(kind, library, PageMessagesOf(kind)) {}

GalleryOperations::GalleryOperations(GalleryKind kind, CNamedObjectList& library,
                                     const GalleryMessages& messages)
    : m_kind(kind), m_library(library), m_root(RootOf(kind)), m_extension(DialogText(ExtensionIdOf(kind))),
      m_messages(messages) {}

// Takes root and extension from the caller instead of deriving them from the kind, which then
// still selects the list type.
GalleryOperations::GalleryOperations(GalleryKind kind, CNamedObjectList& library,
                                     const GalleryMessages& messages, const KTString& root,
                                     const KTString& extension)
    : m_kind(kind), m_library(library), m_root(root), m_extension(extension), m_messages(messages) {}

KTString GalleryOperations::RootOf(GalleryKind kind) {
    switch (kind) {
    case GalleryKind::kMaterials:
        return g_MaterialsFolder;
    case GalleryKind::kEnvironments:
        return g_EnvironmentsFolder;
    case GalleryKind::kAnimations:
        return g_AnimationsFolder;
    case GalleryKind::kLighting:
        return g_LightingFolder;
    case GalleryKind::kModels:
        return g_ModelsFolder;
    }
    return KTString();
}

uint32_t GalleryOperations::ExtensionIdOf(GalleryKind kind) {
    // Indexed by the enum's numeric value, so the order must follow GalleryKind and a new kind
    // needs its entry here.
    static constexpr uint32_t ids[] = {4102, 4103, 4104, 4106, 4107};
    return ids[int(kind)];
}

GalleryMessages GalleryOperations::PageMessagesOf(GalleryKind kind) {
    if (kind == GalleryKind::kMaterials || kind == GalleryKind::kEnvironments)
        return {3025, 3024, 3022, platform::kMessageIconError, 3023};
    return {3044, 3045, 3040, platform::kMessageIconError, 3043};
}

GalleryMessages GalleryOperations::SavePresetMessages() {
    return {3044, 3045, 3050, platform::kMessageIconWarning, 0};
}

KTString GalleryOperations::FileSafeName(const KTString& name) {
    // The cleaning rule belongs to CNamedObject, so a throwaway object applies exactly the rule
    // that real items get.
    CNamedObject probe;
    probe.SetDescription(name);
    return probe.GetFileSafeDescription(' ');
}

bool GalleryOperations::IsFileableName(const KTString& safeName) {
    const std::string name = safeName.GetString();
    // "." and ".." name a folder itself and its parent, so neither can become an entry of its own.
    return !name.empty() && name != "." && name != "..";
}

bool GalleryOperations::LiesUnderRoot(const KTString& path) const {
    if (m_root.IsEmpty())
        return false;
    const fs::path root = fs::path(m_root.GetString()).lexically_normal();
    // Works on spelling alone, so it can judge files that do not exist yet. With root "/g",
    // "/g/a/x" gives "a/x" and passes, "/g/../x" gives "../x" and fails, and "/g" itself gives "."
    // and fails.
    const fs::path inside = fs::path(path.GetString()).lexically_normal().lexically_relative(root);
    return !inside.empty() && *inside.begin() != ".." && *inside.begin() != ".";
}

KTString GalleryOperations::CategoryFolder(const KTString& categoryName) const {
    // A category name is refused, not cleaned, when it is unsafe, because the folder must carry
    // exactly the category's description.
    if (!IsFileableName(categoryName) || categoryName != FileSafeName(categoryName))
        return KTString();
    KTString folder;
    folder.Format("%s%c%s", m_root.GetString(), '/', categoryName.GetString());
    return LiesUnderRoot(folder) ? folder : KTString();
}

KTString GalleryOperations::ItemPath(const KTString& categoryName, const KTString& itemName) const {
    // Unlike the category, the item's name is cleaned for the file. Root "R", category "Wood",
    // item "Oak" and extension "e" give "R/Wood/Oak.e"; an empty result means that no valid path
    // exists, and CanFileAs refuses it.
    const KTString safe = FileSafeName(itemName);
    if (!IsFileableName(safe) || CategoryFolder(categoryName).IsEmpty())
        return KTString();
    KTString path;
    path.Format("%s%c%s%c%s.%s", m_root.GetString(), '/', categoryName.GetString(), '/', safe.GetString(),
                m_extension.GetString());
    return LiesUnderRoot(path) ? path : KTString();
}

CNamedNamedObjectList* GalleryOperations::CategoryAt(int index) const {
    // Null covers a bad index, including the -1 that stands for no category, as well as an entry
    // of another type.
    if (index < 0 || index >= m_library.GetCount())
        return nullptr;
    return dynamic_cast<CNamedNamedObjectList*>(m_library.GetAt(m_library.FindIndex(index)));
}

int GalleryOperations::IndexOfCategory(const CNamedNamedObjectList* category) const {
    return category == nullptr ? -1 : m_library.IndexOf(category);
}

CNamedObject* GalleryOperations::ItemAt(const CNamedNamedObjectList* category, int index) {
    if (category == nullptr || index < 0 || index >= category->GetList().GetCount())
        return nullptr;
    const CNamedObjectList& list = category->GetList();
    return list.GetObjectAt(list.FindIndex(index));
}

// Matches the description exactly and within this one category; the first match in list order
// wins.
CNamedObject* GalleryOperations::FindInCategory(const CNamedNamedObjectList* category, const KTString& name) {
    if (category == nullptr)
        return nullptr;
    const CNamedObjectList& list = category->GetList();
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        CNamedObject* entry = dynamic_cast<CNamedObject*>(list.GetNext(pos));
        if (entry != nullptr && entry->GetDescription() == name)
            return entry;
    }
    return nullptr;
}

// Searches across categories, which DuplicateItem needs to give a copy a name that is new to the
// whole library.
CNamedObject* GalleryOperations::FindInLibrary(const KTString& name) const {
    for (KTPosition pos = m_library.GetHeadPosition(); pos;) {
        auto* category = dynamic_cast<CNamedNamedObjectList*>(m_library.GetNext(pos));
        if (category == nullptr)
            continue;
        if (KTPosition found = category->GetList().FindByName(name.GetString(), false))
            return category->GetList().GetObjectAt(found);
    }
    return nullptr;
}

// The new list belongs to the caller until the library accepts it.
CNamedNamedObjectList* GalleryOperations::NewCategoryList() const {
    CNamedNamedObjectList* category = nullptr;
    if (m_kind == GalleryKind::kMaterials)
        category = new CMaterialList(10);
    else if (m_kind == GalleryKind::kEnvironments)
        category = new CEnvironmentList(10);
    else
        category = new CAnimationSetList(10);
    category->EnableUndo();
    return category;
}

// The out parameter is null whenever creation is refused. The folder is made before the list
// entry, so a category does not enter the library without its folder.
GalleryOperations::CreateResult GalleryOperations::CreateCategory(const KTString& typed,
                                                                  CNamedNamedObjectList*& category) const {
    category = nullptr;
    const KTString name = FileSafeName(typed);
    if (typed.IsEmpty()) {
        ShowDialogMessage(DialogText(m_messages.emptyName), platform::kMessageIconWarning);
        return kCreateRefused;
    }
    if (KTPosition pos = m_library.FindByName(name.GetString(), false)) {
        category = dynamic_cast<CNamedNamedObjectList*>(m_library.GetObjectAt(pos));
        // A match that is not a category list falls through to the folder step.
        if (category != nullptr)
            return kCreateExisting;
    }
    // A name of nothing but unsafe characters, "." or "..", or one too long for the file system, makes
    // no folder.
    const KTString folder = CategoryFolder(name);
    std::error_code ec;
    // A folder already on disk without a category in the library is refused, not adopted.
    // create_directory can return false without an error when the folder exists, so both its
    // result and ec are tested.
    if (folder.IsEmpty() || Exists(folder) || !fs::create_directory(folder.GetString(), ec) || ec) {
        ShowDialogMessage(DialogText(m_messages.folderFailed), platform::kMessageIconWarning);
        return kCreateRefused;
    }
    CNamedNamedObjectList* created = NewCategoryList();
    created->SetDescription(name);
    if (m_library.InsertSorted(created) == nullptr) {
        // Undoes the folder step; remove deletes a directory only while it is empty.
        fs::remove(folder.GetString(), ec);
        delete created;
        return kCreateRefused;
    }
    category = created;
    return kCreated;
}

// Decides whether a save to this path would clash with another entry or overwrite a foreign file.
// ownFile is the file the item may overwrite as its own, empty for a new item; replacing is the
// entry about to go, or null.
bool GalleryOperations::CanFileAs(const CNamedNamedObjectList* category, const CNamedObject* item,
                                  const KTString& path, const KTString& ownFile,
                                  const CNamedObject* replacing) const {
    if (category == nullptr || item == nullptr || path.IsEmpty() || !LiesUnderRoot(path))
        return false;
    const CNamedObjectList& list = category->GetList();
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        const CNamedObject* entry = dynamic_cast<const CNamedObject*>(list.GetNext(pos));
        // The item itself and the entry it replaces may share the name or path, as both are
        // settled by the save.
        if (entry == nullptr || entry == item || entry == replacing)
            continue;
        if (entry->GetDescription() == item->GetDescription())
            return false;
        // The plain comparison also catches two empty or identical spellings, for which SameFile
        // may say no.
        if (SameFile(entry->GetFilePath(), path) || entry->GetFilePath() == path)
            return false;
    }
    // Something already at the path may be overwritten if it is the item's own file or the
    // replaced entry's; a stray file that no entry owns blocks the save.
    if (Exists(path) && !SameFile(path, ownFile))
        return replacing != nullptr && SameFile(path, replacing->GetFilePath());
    return true;
}

bool GalleryOperations::WriteItem(const CNamedNamedObjectList* category, CNamedObject* item,
                                  const KTString& ownFile, const CNamedObject* replacing) const {
    if (category == nullptr || item == nullptr)
        return false;
    const KTString path = ItemPath(category->GetDescription(), item->GetDescription());
    if (!CanFileAs(category, item, path, ownFile, replacing))
        return false;
    item->MarkLibraryItem();
    try {
        return item->SaveAs(path);
    } catch (KTException* e) {
        // The exception arrives as a pointer and has to be released through Delete; callers see a
        // plain false and report it themselves.
        e->Delete();
        return false;
    }
}

void GalleryOperations::ReportWriteFailure() const {
    ShowDialogMessage(DialogText(m_messages.writeFailed), m_messages.writeFailedStyle);
}

void GalleryOperations::DeleteFileUnlessSame(const KTString& oldPath, const KTString& newPath) const {
    // When old and new are one file, the save has already overwritten it, and deleting it would
    // lose the only copy.
    if (!oldPath.IsEmpty() && !SameFile(oldPath, newPath) && oldPath != newPath)
        RemoveFile(oldPath);
}

bool GalleryOperations::LoadItem(CNamedObject* item) {
    if (item == nullptr)
        return false;
    // Turns a load exception into false, so that duplicating and moving can stop before they write
    // anything.
    try {
        item->EnsureLoaded();
    } catch (KTException* e) {
        e->Delete();
        return false;
    }
    return true;
}

bool GalleryOperations::AddNewItem(CNamedNamedObjectList* category, CNamedObject* item) const {
    if (category == nullptr || item == nullptr)
        return false;
    // The empty own file means that an existing file at the target refuses the save. The list is
    // touched only after the write succeeded.
    if (!WriteItem(category, item, KTString()) || category->GetList().InsertSorted(item) == nullptr) {
        ReportWriteFailure();
        return false;
    }
    return true;
}

bool GalleryOperations::RewriteItem(CNamedNamedObjectList* category, CNamedObject* item,
                                    const KTString& oldPath) const {
    // The item stands for both old and new entry. oldPath is passed separately because the item's
    // path can change with the save.
    return Refile(category, item, item, oldPath);
}

bool GalleryOperations::ReplaceItem(CNamedNamedObjectList* category, CNamedObject* old,
                                    CNamedObject* replacement) const {
    return old != nullptr && Refile(category, old, replacement, old->GetFilePath());
}

bool GalleryOperations::Refile(CNamedNamedObjectList* category, CNamedObject* old, CNamedObject* replacement,
                               const KTString& oldPath) const {
    if (category == nullptr || old == nullptr || replacement == nullptr)
        return false;
    // The entry stays in place until the new file is written, so a failed write loses nothing.
    if (!WriteItem(category, replacement, oldPath, old)) {
        ReportWriteFailure();
        return false;
    }
    // Its name may have changed: back into name order.
    CNamedObjectList& list = category->GetList();
    // Old and replacement can be the same object, as in RewriteItem, so this reference keeps it
    // alive between removal and insertion.
    old->AddRef();
    {
        KTUndoSuppressor suppress;
        if (KTPosition pos = list.Find(old))
            list.RemoveAt(pos);
        list.InsertSorted(replacement);
    }
    // After a rename from "Oak" to "Elm" this removes the Oak file; with an unchanged name the
    // paths match and nothing is deleted.
    DeleteFileUnlessSame(oldPath, replacement->GetFilePath());
    old->Release();
    return true;
}

bool GalleryOperations::RewriteEditedItem(CNamedNamedObjectList* category, CNamedObject* item,
                                          CNamedObject* replacing) const {
    if (category == nullptr || item == nullptr)
        return false;
    // The entry being replaced, or the item itself, does not count as a holder of the name, so an
    // unchanged name stays unnumbered.
    const KTString name = FreeNumberedName(category, item->GetDescription(), replacing != nullptr ? replacing : item);
    if (name.IsEmpty())
        return false;
    // Description and name change together, since FreeNumberedName treats both as taken.
    if (name != item->GetDescription()) {
        item->SetDescription(name);
        item->SetName(name);
    }
    if (replacing == nullptr)
        return RewriteItem(category, item, item->GetFilePath());
    return ReplaceItem(category, replacing, item);
}

bool GalleryOperations::DeleteItem(CNamedNamedObjectList* category, CNamedObject* item) const {
    if (category == nullptr || item == nullptr)
        return false;
    // A question id of 0 skips the confirmation.
    if (m_messages.deleteQuestion != 0 &&
        platform::ShowMessageBox(
            DialogText(m_messages.deleteQuestion).GetString(), DialogText(kAppTitleId).GetString(),
            platform::kMessageYesNo | platform::kMessageIconQuestion) != platform::kAnswerYes)
        return false;
    const KTString path = item->GetFilePath();
    // A preset without a file is not deleted, while a material or environment without one merely
    // leaves the list.
    if (path.IsEmpty() && IsPreset())
        return false;
    // A file outside the gallery's root stays on disk, though its entry still goes.
    if (!path.IsEmpty() && LiesUnderRoot(path))
        RemoveFile(path);
    CNamedObjectList& list = category->GetList();
    KTUndoSuppressor suppress;
    if (KTPosition pos = list.Find(item))
        list.RemoveAt(pos);
    return true;
}

CNamedObject* GalleryOperations::DuplicateItem(CNamedNamedObjectList* category, CNamedObject* item) const {
    if (category == nullptr || item == nullptr || !LoadItem(item))
        return nullptr;
    KTString name;
    int n = 1;
    // Tries "Oak (1)", "Oak (2)" and so on up to 99; if all are taken, n ends at 100 and no copy
    // is made.
    for (; n <= kMaximumDuplicate; ++n) {
        name.Format("%s (%d)", item->GetDescription().GetString(), n);
        if (FindInLibrary(name) == nullptr)
            break;
    }
    if (n > kMaximumDuplicate)
        return nullptr;
    auto* copy = dynamic_cast<CNamedObject*>(item->Clone());
    if (copy == nullptr)
        return nullptr;
    copy->EnableUndo();
    // Holds the copy through the write and insertion. After the Release below, an added copy lives
    // through its list, so the returned pointer carries no reference for the caller.
    copy->AddRef();
    copy->SetDescription(name);
    const bool added =
        WriteItem(category, copy, KTString()) && category->GetList().InsertSorted(copy) != nullptr;
    if (!added)
        ReportWriteFailure();
    copy->Release();
    return added ? copy : nullptr;
}

bool GalleryOperations::MoveItem(CNamedNamedObjectList* from, CNamedNamedObjectList* to,
                                 CNamedObject* item) const {
    if (from == nullptr || to == nullptr || item == nullptr || from == to)
        return false;
    if (!LoadItem(item)) {
        ReportWriteFailure();
        return false;
    }
    // Read before the write, because saving gives the item its new path and the old file must
    // still be found afterwards.
    const KTString oldPath = item->GetFilePath();
    if (!WriteItem(to, item, KTString())) {
        ReportWriteFailure();
        return false;
    }
    item->AddRef();
    bool inserted = false;
    {
        KTUndoSuppressor suppress;
        // The item joins the target before it leaves the source, so a refused insertion leaves the
        // source list unchanged.
        inserted = to->GetList().InsertSorted(item) != nullptr;
        if (inserted) {
            if (KTPosition pos = from->GetList().Find(item))
                from->GetList().RemoveAt(pos);
        }
    }
    if (inserted) {
        DeleteFileUnlessSame(oldPath, item->GetFilePath());
        if (IsPreset())
            item->NamedHook();
    } else {
        // Cannot happen after the checks; the written copy goes and the item keeps its file.
        RemoveFile(item->GetFilePath());
        item->SaveAs(oldPath);
        ReportWriteFailure();
    }
    item->Release();
    return inserted;
}

KTString GalleryOperations::FreeNumberedName(const CNamedNamedObjectList* category, const KTString& name,
                                             const CNamedObject* except) {
    if (category == nullptr)
        return name;
    // Every name the other entries hold, once, so that each candidate costs one look-up.
    std::unordered_set<std::string> taken;
    const CNamedObjectList& list = category->GetList();
    for (KTPosition pos = list.GetHeadPosition(); pos;) {
        auto* entry = dynamic_cast<const CNamedObject*>(list.GetNext(pos));
        if (entry != nullptr && entry != except) {
            // Both texts count as taken, because the chosen name is set as description and as
            // name.
            taken.insert(entry->GetDescription().GetString());
            taken.insert(entry->GetName().GetString());
        }
    }
    if (!taken.count(name.GetString()))
        return name;
    const KTString format = DialogText(kNumberedNameId);
    KTString numbered;
    // If the name and its number 1 are taken, number 2 is returned. After 999 failures the result
    // is empty, which callers must treat as no free name.
    for (int n = 1; n <= kMaximumNumberedName; ++n) {
        numbered.Format(format.GetString(), name.GetString(), n);
        if (!taken.count(numbered.GetString()))
            return numbered;
    }
    return KTString();
}

// Unlike AddNewItem, a name clash within the category is settled with a number instead of failing.
// Running out of numbers returns false without a message, whereas a failed write or insertion is
// reported.
bool GalleryOperations::AddNumberedItem(CNamedNamedObjectList* category, CNamedObject* item) const {
    if (category == nullptr || item == nullptr)
        return false;
    const KTString name = FreeNumberedName(category, item->GetDescription(), item);
    if (name.IsEmpty())
        return false;
    // Set before the write, as the file name comes from the description.
    item->SetDescription(name);
    item->SetName(name);
    if (!WriteItem(category, item, KTString()) || category->GetList().InsertSorted(item) == nullptr) {
        ReportWriteFailure();
        return false;
    }
    return true;
}
