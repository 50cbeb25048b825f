/*
 * Supplies the environment parts of a gallery page: the preview cell, a fresh item and the edit
 * dialog. The base page sets the order: it calls NewItem, then EditItem, and stores the item only
 * if the edit returned true.
 */
#include "galleries/CEnvironments.h"

#include <wx/utils.h>

#include "galleries/CEditEnvironment.h"
#include "galleries/CEnvironmentPreviewWindow.h"
#include "materials/CEnvironment.h"
#include "materials/CMaterialCategoryList.h"

CEnvironments::CEnvironments()
    : CGalleryItemPage(GalleryKind::kEnvironments, GetEnvironmentLibrary(),
                       {9601, 1417, 1419, 1421, 1422, 1423, 1424, 1420, 1425}) {}

CGalleryPreviewCell* CEnvironments::CreatePreview(const wxRect& rect) {
    auto* preview = new CEnvironmentPreviewWindow;
    preview->Create(nullptr, wxBORDER_SUNKEN, rect, this, GetPreviewId());
    return preview;
}

CNamedObject* CEnvironments::NewItem() {
    auto* environment = new CEnvironment;
    environment->EnableUndo();
    // The base page's OnNewItem releases this reference after the edit, whether or not the item
    // was stored.
    environment->AddRef();
    wxBusyCursor wait;
    environment->RenderKeyPreviews();
    return environment;
}

bool CEnvironments::EditItem(CNamedObject* item, int) {
    auto* environment = dynamic_cast<CEnvironment*>(item);
    if (environment == nullptr)
        return false;
    CEditEnvironment dialog(environment, -1, this);
    return dialog.DoModal() == wxID_OK;
}
