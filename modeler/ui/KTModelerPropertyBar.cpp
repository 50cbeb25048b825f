/*
 * Builds the bar's 23 property pages once, then lists, hides, fills or clears them as the
 * modeler's tool, mode and selection change. Changes arrive as numbered notifications through a
 * static callback into OnModelerNotify, which refreshes single pages or runs RefreshAll. The
 * modeler pages take the modeler and its edit mesh from statics of KTModelerPropertyPage, so
 * attaching and detaching set those before pages are filled or cleared. The current document is
 * static as well, and so common to all bars. After pages are hidden or shown, UpdatePageList has
 * to run before one of them is activated.
 */
#include "modeler/ui/KTModelerPropertyBar.h"

#include <wx/listbox.h>

#include "app/CAppDoc.h"
#include "app/CHierarchyToolbar.h"
#include "geometry/CMeshObject.h"
#include "modeler/KTModeler.h"
#include "modeler/KTModelerToolExtrude.h"
#include "modeler/KTModelerToolGenerators.h"
#include "modeler/KTModelerToolMover.h"
#include "modeler/KTModelerToolSelector.h"
#include "modeler/ui/KTModelerMeshPages.h"
#include "modeler/ui/KTModelerPrimitivePages.h"
#include "modeler/ui/KTModelerToolPages.h"
#include "pages/C3DObjectSettingsPage.h"
#include "pages/CMeshSettingsPage.h"
#include "pages/CPositionSettingsPage.h"
#include "pages/CRotationSettingsPage.h"
#include "pages/CScaleSettingsPage.h"
#include "scene/CSceneObject.h"

KTModelerPropertyBar::KTModelerPropertyBar() : KTModelerPropertyBar(kCaptionId, nullptr, 0) {}

KTModelerPropertyBar::KTModelerPropertyBar(unsigned captionId, wxWindow* parent, int firstPage)
    : CPropertyListBar(captionId, parent, firstPage) {
    CreatePages();
}

KTModelerPropertyBar::KTModelerPropertyBar(const KTString& caption, wxWindow* parent, int firstPage)
    : CPropertyListBar(caption, parent, firstPage) {
    CreatePages();
}

KTModelerPropertyBar::~KTModelerPropertyBar() {
    // The callback goes first: it carries a pointer to this bar, and a notification during the
    // teardown below would reach pages already deleted.
    if (m_modeler != nullptr)
        m_modeler->SetViewCallback(nullptr, nullptr);
    for (CPropertyListPage*& page : m_pages) {
        // A page window is a child: destroying it deletes the page.
        if (page != nullptr && page->IsCreated())
            page->Destroy();
        else
            delete page;
        page = nullptr;
    }
}

// The order must match the Page enum: m_pages is indexed by it, and As and ModelerPage cast a slot
// to its class without a check. A page inserted here needs its enumerator at the same place and
// kPageCount raised.
void KTModelerPropertyBar::CreatePages() {
    m_pages = {new KTModelerGeneralSettings,
               new KTModelerSelectionSettings,
               new KTModelerSurfaceGroupSettings,
               new KTModelerSmoothingGroupSettings,
               new KTModelerMorphSettings,
               new KTModelerExtrudeSettings,
               new KTModelerMoveSettings,
               new KTModelerRotateSettings,
               new KTModelerScaleSettings,
               new KTModelerSphereSettings,
               new KTModelerGeoSphereSettings,
               new KTModelerBoxSettings,
               new KTModelerPyramidSettings,
               new KTModelerConeSettings,
               new KTModelerCylinderSettings,
               new KTModelerTorusSettings,
               new KTModelerPlaneSettings,
               new KTModelerPolyhedronSettings,
               new CMeshSettingsPage,
               new C3DObjectSettingsPage,
               new CPositionSettingsPage,
               new CScaleSettingsPage,
               new CRotationSettingsPage};
    for (CPropertyListPage* page : m_pages)
        AddPage(page);
    // Slots 18 to 22 and then the tool pages, 5 to 17, are taken off the list again, which leaves
    // slots 0 to 4.
    for (int i = kMeshObject; i <= kRotation; ++i)
        HidePage(m_pages[size_t(i)]);
    HideToolPages();
}

KTModelerPropertyPage* KTModelerPropertyBar::ModelerPage(int page) const {
    return static_cast<KTModelerPropertyPage*>(m_pages[size_t(page)]);
}

bool KTModelerPropertyBar::IsListed(const CPropertyListPage* page) const {
    return GetPageIndex(page) >= 0;
}

// Page numbers are fixed slots in m_pages, while SetActivePage takes a position in the list as it
// stands, so the number is converted on each call.
void KTModelerPropertyBar::ActivatePage(int page) {
    SetActivePage(GetPageIndex(m_pages[size_t(page)]));
}

// Covers slots 0 to 17 except 4; RefreshAll fills or clears the morph page instead. The value
// returned is that of the last page visited, kPolyhedron.
int KTModelerPropertyBar::ForMeshAndToolPages(bool update) {
    int result = 1;
    for (int i = kGeneral; i <= kPolyhedron; ++i) {
        if (i == kMorph)
            continue;
        result = update ? ModelerPage(i)->UpdateControls() : ModelerPage(i)->ClearControls();
    }
    return result;
}

bool KTModelerPropertyBar::HideToolPages() {
    bool hid = false;
    // HidePage stands left of the || so that it runs for each page; the other way round, the first
    // hit would keep the remaining pages from being hidden.
    for (int i = kExtrude; i <= kPolyhedron; ++i)
        hid = HidePage(m_pages[size_t(i)]) || hid;
    return hid;
}

int KTModelerPropertyBar::SetModeler(KTModeler* modeler) {
    // Attaching the same modeler again only refills the pages; the callback and the listed tool
    // page stay as they are.
    if (modeler != nullptr && modeler == m_modeler) {
        RefillPages();
        return 1;
    }
    if (m_modeler != nullptr)
        DetachModeler();
    if (modeler != nullptr) {
        // The pages' statics are set before RefillPages, because the pages are filled from them.
        KTModelerPropertyPage::SetModeler(modeler);
        modeler->SetViewCallback(&ModelerNotifyCallback, this);
        RefillPages();
    } else {
        DetachModeler();
    }
    // ShowToolPage works through m_modeler and returns at once while it is null, so the assignment
    // has to come before it.
    m_modeler = modeler;
    if (m_modeler != nullptr)
        ShowToolPage();
    Update();
    return 0;
}

bool KTModelerPropertyBar::SetDocument(CAppDoc* document) {
    // This also nulls s_document, so it must run before the new document is stored. A null
    // document therefore ends with none set and the pages cleared.
    ClearMeshPages();
    if (document == nullptr)
        return false;
    s_document = document;
    ModelerPage(kSurfaceGroup)->UpdateControls();
    return true;
}

void KTModelerPropertyBar::Detach() {
    ClearMeshPages();
    DetachModeler();
}

int KTModelerPropertyBar::RefillPages() {
    return ForMeshAndToolPages(true);
}

// Carries the document's selection into the modeler, then brings pages and hierarchy in line with
// it. Without a document, a modeler or a scene nothing changes.
void KTModelerPropertyBar::SyncSelectedObject() {
    if (s_document == nullptr || m_modeler == nullptr || m_modeler->GetScene() == nullptr)
        return;
    m_modeler->SetSelectedObject(s_document->GetSelectedObject(), false);
    RefreshAll(false);
}

void KTModelerPropertyBar::RefreshObjectRotation() {
    if (auto* rotation = As<CRotationSettingsPage>(kRotation))
        rotation->UpdateControls();
}

// SetViewCallback is given the bar as user pointer, and it comes back here as the second argument;
// a null one is ignored.
int KTModelerPropertyBar::ModelerNotifyCallback(int code, void* bar) {
    if (bar != nullptr)
        static_cast<KTModelerPropertyBar*>(bar)->OnModelerNotify(code);
    return 0;
}

void KTModelerPropertyBar::OnModelerNotify(int code) {
    switch (code) {
    case 0:
    case 1:
    case 2:
        As<KTModelerSurfaceGroupSettings>(kSurfaceGroup)->UpdateNewGroupEnabling();
        As<KTModelerSmoothingGroupSettings>(kSmoothingGroup)->GroupChecks();
        As<KTModelerMorphSettings>(kMorph)->UpdateAddGroupEnabling();
        // Slots 5 to 8 (extrude, move, rotate, scale) must all derive from KTModelerAxisSettings,
        // since the cast is unchecked.
        for (int i = kExtrude; i <= kScale; ++i)
            As<KTModelerAxisSettings>(i)->UpdateApplyEnabling();
        break;
    case 3:
        ModelerPage(kSurfaceGroup)->UpdateControls();
        break;
    case 4:
        RefreshAll(false);
        break;
    case 5:
        As<KTModelerSmoothingGroupSettings>(kSmoothingGroup)->CheckSelectionMode();
        break;
    case 6:
        As<KTModelerGeneralSettings>(kGeneral)->InfoRefresh();
        break;
    case 7:
        As<CMeshSettingsPage>(kMeshObject)->UpdateControls();
        As<C3DObjectSettingsPage>(kObject)->UpdateControls();
        break;
    case 8:
        As<CPositionSettingsPage>(kPosition)->UpdateControls();
        break;
    case 9:
        As<CScaleSettingsPage>(kScaleObject)->UpdateControls();
        break;
    case 10:
        As<CRotationSettingsPage>(kRotation)->UpdateControls();
        break;
    // Unlike code 4, this rebuilds the hierarchy toolbar first and, if an object is selected, does
    // not switch to its page.
    case 11:
        RefreshAll(true);
        break;
    case 12:
        ShowToolPage();
        break;
    case 13:
        RefreshObjectPages();
        break;
    default:
        break;
    }
}

// Maps the current tool to one page, or to -1 for none. The mover, for example, gives kMove in
// mesh-edit mode, -1 if textures are being edited there, and kPosition while whole objects are
// edited.
void KTModelerPropertyBar::ShowToolPage() {
    if (m_modeler == nullptr)
        return;
    KTModelerTool* tool = m_modeler->GetCurrentTool();
    const bool meshEdit = m_modeler->meshEditMode != 0;
    // The page of a transform tool: its own in mesh-edit mode (none in texture edit mode), else the
    // object page.
    auto transform = [&](int own, int object) {
        return meshEdit ? (m_modeler->textureEditMode ? -1 : own) : object;
    };
    int page = -1;
    if (dynamic_cast<KTModelerToolExtrude*>(tool))
        page = kExtrude;
    else if (dynamic_cast<KTModelerToolMover*>(tool))
        page = transform(kMove, kPosition);
    else if (dynamic_cast<KTModelerToolRotator*>(tool))
        page = transform(kRotate, kRotation);
    else if (dynamic_cast<KTModelerToolScaler*>(tool))
        page = transform(kScale, kScaleObject);
    else if (dynamic_cast<KTModelerToolSphere*>(tool))
        page = kSphere;
    else if (dynamic_cast<KTModelerToolGeoSphere*>(tool))
        page = kGeoSphere;
    else if (auto* box = dynamic_cast<KTModelerToolBox*>(tool))
        page = box->m_plane ? kPlane : kBox;
    else if (dynamic_cast<KTModelerToolPyramid*>(tool))
        page = kPyramid;
    else if (dynamic_cast<KTModelerToolCone*>(tool))
        page = kCone;
    else if (dynamic_cast<KTModelerToolCylinder*>(tool))
        page = kCylinder;
    else if (dynamic_cast<KTModelerToolTorus*>(tool))
        page = kTorus;
    else if (dynamic_cast<KTModelerToolPolyhedron*>(tool))
        page = kPolyhedron;
    if (page < 0) {
        // The active page moves only if a tool page was really hidden, so a user working on
        // another page is not pulled away when there was nothing to remove.
        if (HideToolPages()) {
            UpdatePageList();
            ActivatePage(dynamic_cast<KTModelerToolSelector*>(tool) ? kSelection : kGeneral);
        }
        return;
    }
    CPropertyListPage* p = m_pages[size_t(page)];
    // An object page is activated even if it is listed already; a tool page that is already listed
    // is left alone, active or not.
    const bool objectPage = page >= kMeshObject;
    if (objectPage)
        SetActivePage(GetPageIndex(p));
    if (!IsListed(p)) {
        // The list holds one tool page at a time, so the old one goes before the new one is shown.
        HideToolPages();
        ShowPage(p);
        UpdatePageList();
        SetActivePage(GetPageIndex(p));
    }
}

void KTModelerPropertyBar::HideObjectPages() {
    // The focus to the page selector and back: an edit with pending input commits it first.
    wxWindow* focus = wxWindow::FindFocus();
    if (focus != nullptr && GetPageSelector() != nullptr) {
        GetPageSelector()->SetFocus();
        focus->SetFocus();
    }
    // The object is dropped only now, because an edit committed by the focus change above still
    // has to write to it.
    C3DObjectPropertyPage::ClearObject();
    CMeshPropertyPage::ClearObject();
    for (int i = kMeshObject; i <= kRotation; ++i)
        HidePage(m_pages[size_t(i)]);
    UpdatePageList();
    ActivatePage(kGeneral);
}

// Lists the object's main page and, while whole objects are edited, its position, scale and
// rotation pages. A CMeshObject gets four pages in that mode but only kMeshObject in mesh-edit
// mode. Without a modeler, whole-object mode is assumed. Controls are filled after SetObject,
// since they show the object set there.
void KTModelerPropertyBar::ShowObjectPages(C3DObject* object, bool activate) {
    C3DObjectPropertyPage::ClearObject();
    for (int i = kMeshObject; i <= kRotation; ++i)
        HidePage(m_pages[size_t(i)]);
    auto* mesh = dynamic_cast<CMeshObject*>(object);
    const int main = mesh != nullptr ? kMeshObject : kObject;
    ShowPage(m_pages[size_t(main)]);
    const bool objectMode = m_modeler == nullptr || !m_modeler->meshEditMode;
    if (objectMode)
        for (int i : {kPosition, kScaleObject, kRotation})
            ShowPage(m_pages[size_t(i)]);
    UpdatePageList();
    if (activate)
        ActivatePage(main);
    C3DObjectPropertyPage::SetObject(object);
    if (mesh != nullptr)
        CMeshPropertyPage::SetObject(mesh);
    static_cast<C3DObjectPropertyPage*>(m_pages[size_t(main)])->UpdateControls();
    if (objectMode) {
        for (int i : {kPosition, kScaleObject, kRotation})
            static_cast<C3DObjectPropertyPage*>(m_pages[size_t(i)])->UpdateControls();
        ModelerPage(kSurfaceGroup)->ClearControls();
        ModelerPage(kSmoothingGroup)->ClearControls();
    }
    Refresh(true);
    Update();
}

// A selected object is shown without switching to its page; with none selected, the general page
// becomes active.
void KTModelerPropertyBar::RefreshObjectPages() {
    if (m_modeler != nullptr && m_modeler->GetSelectedObject() != nullptr)
        ShowObjectPages(m_modeler->GetSelectedObject(), false);
    else
        HideObjectPages();
    KTModelerPropertyPage::UpdateEditedMesh();
}

void KTModelerPropertyBar::RefreshAll(bool afterUndo) {
    CHierarchyToolbar* hierarchy = s_document != nullptr ? s_document->GetHierarchyToolbar() : nullptr;
    // Rebuilding comes before SyncSelection, so that the selection is marked in the new tree.
    if (afterUndo && hierarchy != nullptr)
        hierarchy->Rebuild();
    C3DObject* selected = m_modeler != nullptr ? m_modeler->GetSelectedObject() : nullptr;
    if (selected != nullptr) {
        ShowObjectPages(selected, !afterUndo);
        if (hierarchy != nullptr)
            hierarchy->SyncSelection(selected);
    } else {
        HideObjectPages();
    }
    KTModelerPropertyPage::UpdateEditedMesh();
    As<KTModelerGeneralSettings>(kGeneral)->InfoRefresh();
    const bool hasMesh = m_modeler != nullptr && m_modeler->editMesh != nullptr;
    // This must follow ShowObjectPages, which clears the surface and smoothing pages in
    // whole-object mode: the edit mesh decides what they show in the end.
    for (int i : {kSurfaceGroup, kSmoothingGroup, kMorph}) {
        if (hasMesh)
            ModelerPage(i)->UpdateControls();
        else
            ModelerPage(i)->ClearControls();
    }
}

// The order matters: the callback is removed while the pointer is still held, and the static
// modeler is cleared before UpdateEditedMesh, which then sets the edit mesh to null. Only after
// that are the pages cleared. A second call does nothing.
void KTModelerPropertyBar::DetachModeler() {
    if (m_modeler == nullptr)
        return;
    KTModelerPropertyPage::ClearModeler();
    m_modeler->SetViewCallback(nullptr, nullptr);
    m_modeler = nullptr;
    KTModelerPropertyPage::UpdateEditedMesh();
    HideObjectPages();
    ForMeshAndToolPages(false);
    UpdatePageList();
}

void KTModelerPropertyBar::ClearMeshPages() {
    s_document = nullptr;
    ForMeshAndToolPages(false);
}
