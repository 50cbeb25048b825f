#pragma once
// CMaterials: the gallery manager's page of the material gallery.

#include "galleries/CGalleryItemPage.h"

class CMaterials : public CGalleryItemPage {
public:
    CMaterials();

protected:
    CGalleryPreviewCell* CreatePreview(const wxRect& rect) override;
    CNamedObject* NewItem() override;
    bool EditItem(CNamedObject* item, int itemIndex) override;
};
