#pragma once
// CExtrusionPropertyPage: the base of the pages that edit an extrusion (an outline or a text). Its
// static is the edited extrusion that every page of the family shares.

#include "pages/C3DObjectPropertyPage.h"

class CExtrusionObject;

class CExtrusionPropertyPage : public C3DObjectPropertyPage {
public:
    explicit CExtrusionPropertyPage(int templateId);
    ~CExtrusionPropertyPage() override;

    // The object becomes the edited object and the edited extrusion; true.
    static bool SetObject(CExtrusionObject* object);
    // Neither is set any more; true.
    static bool ClearObject();
    static CExtrusionObject* GetEditedExtrusion() { return s_extrusion; }

private:
    static inline CExtrusionObject* s_extrusion = nullptr;
};
