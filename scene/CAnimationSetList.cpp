/*
 * Searches the gallery categories for presets and holds the three program-wide galleries. Each
 * search walks the categories in list order, passes over entries that are not category lists and
 * stops at the first hit, so a name used in two categories resolves to the earlier one.
 */
#include "scene/CAnimationSetList.h"

#include "foundation/UndoManager.h"

CAnimationSetList::~CAnimationSetList() = default;

CAnimationSetCategoryList::~CAnimationSetCategoryList() {
    // Must outlive the removal below, so that freeing the categories is not recorded for undo.
    KTUndoSuppressor suppress;
    RemoveAllAndFree(false);
}

// Categories loaded from a stream are only named objects: anything else is passed over.
CNamedNamedObjectList* CAnimationSetCategoryList::CategoryAt(KTPosition pos) const {
    return dynamic_cast<CNamedNamedObjectList*>(GetAt(pos));
}

CNamedObject* CAnimationSetCategoryList::FindPreset(const char* name) const {
    for (KTPosition pos = GetHeadPosition(); pos; GetNext(pos)) {
        const CNamedNamedObjectList* category = CategoryAt(pos);
        if (!category)
            continue;
        if (KTPosition found = category->GetList().FindByName(name, false))
            return category->GetList().GetObjectAt(found);
    }
    return nullptr;
}

// Uses the same order and name test as FindPreset, so for one name it returns the category holding
// the preset found there.
CNamedNamedObjectList* CAnimationSetCategoryList::FindCategoryByPresetName(const char* name) const {
    for (KTPosition pos = GetHeadPosition(); pos; GetNext(pos)) {
        CNamedNamedObjectList* category = CategoryAt(pos);
        if (category && category->GetList().FindByName(name, false))
            return category;
    }
    return nullptr;
}

CNamedNamedObjectList* CAnimationSetCategoryList::FindCategoryOf(const CNamedObject* object) const {
    for (KTPosition pos = GetHeadPosition(); pos; GetNext(pos)) {
        CNamedNamedObjectList* category = CategoryAt(pos);
        // Looks for the object itself, which tells apart presets sharing a name. The const_cast is
        // there only because Find takes a non-const pointer.
        if (category && category->GetList().Find(const_cast<CNamedObject*>(object)))
            return category;
    }
    return nullptr;
}

CAnimationSetCategoryList& ModelSetGallery() {
    // Built on the first call and destroyed at program exit, so the returned reference stays valid
    // while the program runs. The 10 is the list's block size, not a limit on categories.
    static CAnimationSetCategoryList categories(10);
    return categories;
}

CAnimationSetCategoryList& AnimationGallery() {
    static CAnimationSetCategoryList categories(10);
    return categories;
}

CAnimationSetCategoryList& LightingSetGallery() {
    static CAnimationSetCategoryList categories(10);
    return categories;
}
