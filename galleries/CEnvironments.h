#pragma once
// CEnvironments: the gallery manager's page of the environment gallery.

#include "galleries/CGalleryItemPage.h"

class CEnvironments : public CGalleryItemPage {
public:
    CEnvironments();

protected:
    CGalleryPreviewCell* CreatePreview(const wxRect& rect) override;
    CNamedObject* NewItem() override;
    bool EditItem(CNamedObject* item, int itemIndex) override;
};
