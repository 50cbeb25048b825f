#pragma once
// The program's material and environment libraries: lists of categories (CMaterialList and
// CEnvironmentList), searched in list order, the first match winning. Items are not read by a lookup;
// callers call EnsureLoaded before they use an item's content. One library of each kind lives for the
// whole run.

#include "foundation/KTString.h"
#include "scene/CNamedObjectList.h"

class CEnvironment;
class CEnvironmentList;
class CMaterial;
class CMaterialList;
class CNamedNamedObjectList;

// The search shared by both libraries, over categories that are CNamedNamedObjectLists.
class CCategoryListBase : public CNamedObjectList {
public:
    explicit CCategoryListBase(int blockSize) : CNamedObjectList(blockSize) {}
    CCategoryListBase(const CNamedObjectList& other) : CNamedObjectList(other) {}
    // Releases every category.
    ~CCategoryListBase() override;

    // The first entry of the first category whose description, else name, is the text; null when none.
    CNamedObject* FindItem(const char* text) const;
    // The first category holding that very object.
    CNamedNamedObjectList* FindCategoryOfItem(const CNamedObject* item) const;
    // The first category in which the text names an entry.
    CNamedNamedObjectList* FindCategoryOfName(const char* text) const;
    CNamedNamedObjectList* GetCategoryAt(KTPosition pos) const;
};

class CMaterialCategoryList : public CCategoryListBase {
public:
    explicit CMaterialCategoryList(int blockSize = 10) : CCategoryListBase(blockSize) {}
    CMaterialCategoryList(const CNamedObjectList& other) : CCategoryListBase(other) {}
    ~CMaterialCategoryList() override;

    CMaterial* FindMaterial(const char* text) const;
    CMaterialList* FindCategoryOfMaterial(const CMaterial* material) const;
    CMaterialList* FindCategoryOfMaterialName(const char* text) const;
};

class CEnvironmentCategoryList : public CCategoryListBase {
public:
    explicit CEnvironmentCategoryList(int blockSize = 10) : CCategoryListBase(blockSize) {}
    CEnvironmentCategoryList(const CNamedObjectList& other) : CCategoryListBase(other) {}
    ~CEnvironmentCategoryList() override;

    CEnvironment* FindEnvironment(const char* text) const;
    CEnvironmentList* FindCategoryOfEnvironment(const CEnvironment* environment) const;
    CEnvironmentList* FindCategoryOfEnvironmentName(const char* text) const;
};

CMaterialCategoryList& GetMaterialLibrary();
CEnvironmentCategoryList& GetEnvironmentLibrary();
