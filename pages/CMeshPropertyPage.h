#pragma once
// CMeshPropertyPage: the base of the mesh pages (settings, vector styles, morph targets). The mesh
// they edit is a static of its own, set together with the edited object of every page.

#include "pages/C3DObjectPropertyPage.h"

class CMeshObject;

class CMeshPropertyPage : public C3DObjectPropertyPage {
public:
    explicit CMeshPropertyPage(int templateId);
    ~CMeshPropertyPage() override;

    // The mesh becomes the edited object and the mesh pages'; true.
    static bool SetObject(CMeshObject* mesh);
    static bool ClearObject();
    static CMeshObject* GetMesh() { return s_mesh; }

private:
    static inline CMeshObject* s_mesh = nullptr;
};
