#pragma once
// The gallery categories of animation, lighting and model presets: CAnimationSetList is one named
// category of presets, CAnimationSetCategoryList the list of categories of one kind. The program keeps
// one category list per kind for its whole run.

#include "materials/CNamedNamedObjectList.h"
#include "scene/CNamedObjectList.h"

class CAnimationSetList : public CNamedNamedObjectList {
public:
    explicit CAnimationSetList(int blockSize = 32) : CNamedNamedObjectList(blockSize) {}
    CAnimationSetList(const CAnimationSetList& other) : CNamedNamedObjectList(other) {}
    ~CAnimationSetList() override;
};

class CAnimationSetCategoryList : public CNamedObjectList {
public:
    explicit CAnimationSetCategoryList(int blockSize = 10) : CNamedObjectList(blockSize) {}
    ~CAnimationSetCategoryList() override;

    // The first preset of that name in the categories, in order; null when none.
    CNamedObject* FindPreset(const char* name) const;
    // The first category whose list finds the name.
    CNamedNamedObjectList* FindCategoryByPresetName(const char* name) const;
    // The first category whose list holds the object.
    CNamedNamedObjectList* FindCategoryOf(const CNamedObject* object) const;

private:
    CNamedNamedObjectList* CategoryAt(KTPosition pos) const;
};

// The program-wide galleries of model, animation and lighting presets.
CAnimationSetCategoryList& ModelSetGallery();
CAnimationSetCategoryList& AnimationGallery();
CAnimationSetCategoryList& LightingSetGallery();
