/*
 * Searches a two-level library, categories that each hold a list of named entries, by text or by
 * object. The walks in CCategoryListBase do the work; the material and environment lists only cast
 * the results to their own types. Those casts are unchecked, so each library must hold just its
 * own kind of category and entry. The accessors at the end hand out one shared instance of each
 * library.
 */
#include "materials/CMaterialCategoryList.h"

#include "foundation/UndoManager.h"
#include "materials/CEnvironment.h"
#include "materials/CEnvironmentList.h"
#include "materials/CMaterial.h"
#include "materials/CNamedNamedObjectList.h"
#include "scene/CMaterialList.h"

// Undo recording is off here, so tearing down a library leaves no undo records.
CCategoryListBase::~CCategoryListBase() {
    KTUndoSuppressor suppress;
    RemoveAllAndFree(false);
}

CNamedNamedObjectList* CCategoryListBase::GetCategoryAt(KTPosition pos) const {
    return static_cast<CNamedNamedObjectList*>(GetAt(pos));
}

CNamedObject* CCategoryListBase::FindItem(const char* text) const {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        const CNamedNamedObjectList* category = static_cast<CNamedNamedObjectList*>(GetNext(pos));
        if (!category)
            continue;
        // The position belongs to the category's inner list, so the entry is fetched through that
        // same list.
        if (const KTPosition found = category->GetList().FindByName(text, false))
            return category->GetList().GetObjectAt(found);
    }
    return nullptr;
}

CNamedNamedObjectList* CCategoryListBase::FindCategoryOfItem(const CNamedObject* item) const {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        CNamedNamedObjectList* category = static_cast<CNamedNamedObjectList*>(GetNext(pos));
        // The first entry has index 0, so the test must include it.
        if (category && category->GetList().IndexOf(item) >= 0)
            return category;
    }
    return nullptr;
}

// Matches in the same way and order as FindItem, so for one text both settle on the same category.
CNamedNamedObjectList* CCategoryListBase::FindCategoryOfName(const char* text) const {
    for (KTPosition pos = GetHeadPosition(); pos;) {
        CNamedNamedObjectList* category = static_cast<CNamedNamedObjectList*>(GetNext(pos));
        if (category && category->GetList().FindByName(text, false))
            return category;
    }
    return nullptr;
}

CMaterialCategoryList::~CMaterialCategoryList() = default;

CMaterial* CMaterialCategoryList::FindMaterial(const char* text) const {
    return static_cast<CMaterial*>(FindItem(text));
}
CMaterialList* CMaterialCategoryList::FindCategoryOfMaterial(const CMaterial* material) const {
    return static_cast<CMaterialList*>(FindCategoryOfItem(material));
}
CMaterialList* CMaterialCategoryList::FindCategoryOfMaterialName(const char* text) const {
    return static_cast<CMaterialList*>(FindCategoryOfName(text));
}

CEnvironmentCategoryList::~CEnvironmentCategoryList() = default;

CEnvironment* CEnvironmentCategoryList::FindEnvironment(const char* text) const {
    return static_cast<CEnvironment*>(FindItem(text));
}
CEnvironmentList* CEnvironmentCategoryList::FindCategoryOfEnvironment(const CEnvironment* environment) const {
    return static_cast<CEnvironmentList*>(FindCategoryOfItem(environment));
}
CEnvironmentList* CEnvironmentCategoryList::FindCategoryOfEnvironmentName(const char* text) const {
    return static_cast<CEnvironmentList*>(FindCategoryOfName(text));
}

// Built on the first call, so it can be used whatever the start-up order of other static objects;
// the reference stays valid until statics are destroyed at exit.
CMaterialCategoryList& GetMaterialLibrary() {
    static CMaterialCategoryList library(10);
    return library;
}

CEnvironmentCategoryList& GetEnvironmentLibrary() {
    static CEnvironmentCategoryList library(10);
    return library;
}
