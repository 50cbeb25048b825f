#pragma once
// The galleries on disk and the changes the gallery pages, the palettes and the save-preset dialog make
// to them. A gallery is a root folder with one folder per category and one item file per item, named
// "<root>/<category>/<file-safe item name>.<extension>" and holding the item's bare record. Every
// change refuses to write over another item's file, and keeps the library and the disk in step: an
// entry leaves its category only once its file has been written elsewhere.

#include <cstdint>

#include "foundation/KTString.h"

class CNamedNamedObjectList;
class CNamedObject;
class CNamedObjectList;

enum class GalleryKind { kMaterials, kEnvironments, kAnimations, kLighting, kModels };

// The message strings of one place that changes a gallery.
struct GalleryMessages {
    uint32_t emptyName;
    uint32_t folderFailed;
    uint32_t writeFailed;
    unsigned writeFailedStyle; // platform::MessageBoxStyle bits
    uint32_t deleteQuestion;   // 0: no question
};

class GalleryOperations {
public:
    // The gallery's root, extension and the messages of its page.
    GalleryOperations(GalleryKind kind, CNamedObjectList& library);
    GalleryOperations(GalleryKind kind, CNamedObjectList& library, const GalleryMessages& messages);
    // A gallery under a root and an extension of the caller's.
    GalleryOperations(GalleryKind kind, CNamedObjectList& library, const GalleryMessages& messages,
                      const KTString& root, const KTString& extension);

    static KTString RootOf(GalleryKind kind);
    static uint32_t ExtensionIdOf(GalleryKind kind);
    static GalleryMessages PageMessagesOf(GalleryKind kind);
    static GalleryMessages SavePresetMessages();

    GalleryKind GetKind() const { return m_kind; }
    CNamedObjectList& GetLibrary() const { return m_library; }
    const KTString& GetRoot() const { return m_root; }
    const KTString& GetExtension() const { return m_extension; }

    // The name with every character a file name cannot hold replaced by a space.
    static KTString FileSafeName(const KTString& name);
    // Whether a file-safe name can name a file of its own: not empty, "." or "..".
    static bool IsFileableName(const KTString& safeName);
    // "<root>/<category name>"; empty when the name cannot be filed or the path leaves the root.
    KTString CategoryFolder(const KTString& categoryName) const;
    // "<root>/<category name>/<file-safe item name>.<extension>"; empty when either name cannot be
    // filed or the path leaves the root.
    KTString ItemPath(const KTString& categoryName, const KTString& itemName) const;
    bool LiesUnderRoot(const KTString& path) const;

    // The category of that index (null when out of range) and the index of a category (-1).
    CNamedNamedObjectList* CategoryAt(int index) const;
    int IndexOfCategory(const CNamedNamedObjectList* category) const;
    static CNamedObject* ItemAt(const CNamedNamedObjectList* category, int index);
    // The category's entry whose description is the text, exactly; null when none.
    static CNamedObject* FindInCategory(const CNamedNamedObjectList* category, const KTString& name);
    // The first item of any category whose description, else name, is the text.
    CNamedObject* FindInLibrary(const KTString& name) const;

    // Creating a category from a typed name: kCreateRefused after the message (empty name, folder not
    // made) or a refused insert; kCreateExisting when the library holds the name (no message);
    // kCreated. category is the existing or new category.
    enum CreateResult { kCreateRefused, kCreateExisting, kCreated };
    CreateResult CreateCategory(const KTString& typed, CNamedNamedObjectList*& category) const;
    // A new empty category list of the gallery's type (block size 10), undo enabled.
    CNamedNamedObjectList* NewCategoryList() const;

    // Whether the item may be written to path as an entry of the category: the category holds no other
    // item (other than replacing) of the item's name or with a file at path, and no file other than
    // ownFile stands at path.
    bool CanFileAs(const CNamedNamedObjectList* category, const CNamedObject* item, const KTString& path,
                   const KTString& ownFile, const CNamedObject* replacing = nullptr) const;
    // Marks the item as a library item and writes it to its path in the category, after the checks.
    // False (the item's path as it was) when refused or failed; no message.
    bool WriteItem(const CNamedNamedObjectList* category, CNamedObject* item, const KTString& ownFile,
                   const CNamedObject* replacing = nullptr) const;
    // Shows the write-failure message.
    void ReportWriteFailure() const;
    // Deletes the old file unless it is the new one.
    void DeleteFileUnlessSame(const KTString& oldPath, const KTString& newPath) const;

    // The procedures. Each shows its own messages and returns whether the library changed.
    // A new item written and inserted (the category takes its own reference).
    bool AddNewItem(CNamedNamedObjectList* category, CNamedObject* item) const;
    // An edited item written under its name as it now is; its old file deleted when it is another
    // file; its entry kept in every case.
    bool RewriteItem(CNamedNamedObjectList* category, CNamedObject* item, const KTString& oldPath) const;
    // The replacement (a copy of old, edited) written under old's entry: old's entry and file give way
    // only once the replacement's file is written.
    bool ReplaceItem(CNamedNamedObjectList* category, CNamedObject* old, CNamedObject* replacement) const;
    // An item edited in a palette's cell (or its edited copy replacing): under its name, or a numbered
    // one when another entry of the category has it, rewritten or replacing.
    bool RewriteEditedItem(CNamedNamedObjectList* category, CNamedObject* item, CNamedObject* replacing) const;
    // After the question (when the gallery asks one): the file deleted and the entry removed. A preset
    // without a file path is left alone.
    bool DeleteItem(CNamedNamedObjectList* category, CNamedObject* item) const;
    // A copy named "<name> (n)", n from 1 to 99 the first free in the library, written and inserted.
    CNamedObject* DuplicateItem(CNamedNamedObjectList* category, CNamedObject* item) const;
    // The item written into the other category, then its old file deleted and its entry moved.
    bool MoveItem(CNamedNamedObjectList* from, CNamedNamedObjectList* to, CNamedObject* item) const;
    // Stored under its name, or the first of string 2520's numbered names (1 to 999) that the category
    // does not hold; false (no message) when all are taken or there is no category, after the message
    // when the write fails.
    bool AddNumberedItem(CNamedNamedObjectList* category, CNamedObject* item) const;
    // The name, or the first of string 2520's numbered names that no entry of the category other than
    // except has as its description or name; empty when all 999 are taken.
    static KTString FreeNumberedName(const CNamedNamedObjectList* category, const KTString& name,
                                     const CNamedObject* except = nullptr);

    // Makes sure the item's content is read; false when its file cannot be read.
    static bool LoadItem(CNamedObject* item);

    bool IsPreset() const {
        return m_kind != GalleryKind::kMaterials && m_kind != GalleryKind::kEnvironments;
    }

private:
    // The replacement (old itself for a rewrite) written as old's entry; old's entry and file give way
    // once the file is written.
    bool Refile(CNamedNamedObjectList* category, CNamedObject* old, CNamedObject* replacement,
                const KTString& oldPath) const;

    GalleryKind m_kind;
    CNamedObjectList& m_library;
    KTString m_root;
    KTString m_extension;
    GalleryMessages m_messages;
};
