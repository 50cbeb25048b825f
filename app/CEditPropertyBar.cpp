/*
 * Shows the settings pages that fit the selected object and keeps them in step with it. Each bar
 * owns one page per slot, made once and then only shown or hidden. SelectObject drops the old
 * selection, lets ApplyPageSet bind the object and choose pages by its class, then fills those
 * pages and registers them as change listeners; ClearCurrentObject undoes this. The edited object,
 * light, camera and scene are static state of the page classes, and the document and the list of
 * bars are shared between bars too. A page must therefore be bound before it is filled, and
 * unbound when its object goes.
 */
#include "app/CEditPropertyBar.h"

#include "pages/CTextSettingsPage.h"
#include "geometry/CBezierLatheObject.h"
#include "geometry/CBezierObject.h"
#include "geometry/CBooleanObject.h"
#include "geometry/CConeObject.h"
#include "geometry/CCubeObject.h"
#include "geometry/CGeoSphereObject.h"
#include "geometry/CMeshObject.h"
#include "geometry/CPlaneObject.h"
#include "geometry/CPolyhedronObject.h"
#include "geometry/CPyramidObject.h"
#include "geometry/CSphereObject.h"
#include "geometry/CStringObject.h"
#include "geometry/CTorusObject.h"
#include "pages/C3DObjectSettingsPage.h"
#include "pages/CAnimationPathSettingsPage.h"
#include "pages/CBevelSettingsPage.h"
#include "pages/CBooleanSettingsPage.h"
#include "pages/CCameraPositionSettingsPage.h"
#include "pages/CCameraSettingsPage.h"
#include "pages/CConeSettingsPage.h"
#include "pages/CCubeSettingsPage.h"
#include "pages/CCylinderSettingsPage.h"
#include "pages/CEnvironmentSettingsPage.h"
#include "pages/CExtrusionSizingSettingsPage.h"
#include "pages/CGeoSphereSettingsPage.h"
#include "pages/CLatheSettingsPage.h"
#include "pages/CLightPositionSettingsPage.h"
#include "pages/CLightSettingsPage.h"
#include "pages/CMaterialSettingsPage.h"
#include "pages/CMeshSettingsPage.h"
#include "pages/CMeshVectorSettingsPage.h"
#include "pages/CPlaneSettingsPage.h"
#include "pages/CPolyhedronSettingsPage.h"
#include "pages/CPositionSettingsPage.h"
#include "pages/CPyramidSettingsPage.h"
#include "pages/CRotationSettingsPage.h"
#include "pages/CScaleSettingsPage.h"
#include "pages/CSizingSettingsPage.h"
#include "pages/CSphereSettingsPage.h"
#include "pages/CSpotLightSettingsPage.h"
#include "pages/CTorusSettingsPage.h"
#include "pages/CViewSettingsPage.h"
#include "pages/KTMeshMorphSettingsPage.h"
#include "scene/CCameraObject.h"
#include "scene/CSceneObject.h"
#include "scene/CSpotLightObject.h"
#include "scene/CTransform.h"
#include "scene/KTCloneObject.h"

#include <wx/listbox.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

using Slot = CEditPropertyBar::PageSlot;
using B = CEditPropertyBar;

// The pages that listen to the object's transform rather than to the object.
bool ListensToTransform(int slot) {
    // SelectObject uses this to choose the sender: these pages register with the object's
    // transform, the others with the object itself.
    return slot == B::kPosition || slot == B::kRotation || slot == B::kScale || slot == B::kAnimationPath ||
           slot == B::kLightPosition || slot == B::kCameraPosition;
}

// The pages that hear nothing of the object.
bool ListensToNothing(int slot) {
    // SelectObject registers neither page, so they change only when filled explicitly; Refresh
    // does that for both.
    return slot == B::kMaterial || slot == B::kMeshVector;
}

constexpr std::initializer_list<int> kMeshTail = {B::kMaterial, B::kMesh,  B::kMeshVector,
                                                  B::kPosition, B::kScale, B::kRotation};

// A primitive's set: its page, then the mesh tail.
std::vector<int> PrimitiveSet(int page) {
    // The kind's page must come first, because ApplyPageSet returns the first slot as the page to
    // activate. PrimitiveSet(kSphere) gives the sphere page followed by the six pages of the tail.
    std::vector<int> set{page};
    set.insert(set.end(), kMeshTail);
    return set;
}

// Compares the exact class name, so an object of a derived class does not match its base. The
// object must not be null; a missing class record or name counts as no match.
bool IsClass(const C3DObject* object, const char* name) {
    const KTRuntimeClass* cls = object->GetRuntimeClass();
    return cls != nullptr && cls->m_className != nullptr && std::strcmp(cls->m_className, name) == 0;
}

// A kind page of a primitive: the object becomes its edited object (and, through it, the common one).
template <class Page, class Object> void BindPrimitive(C3DObject* object) {
    // The cast is unchecked: the caller must have confirmed the class with IsClass first.
    Page::SetObject(static_cast<Object*>(object));
}

} // namespace

CEditPropertyBar::CEditPropertyBar() : CPropertyListBar(kCaptionId, nullptr, 0) {
    InitPages();
}

CEditPropertyBar::CEditPropertyBar(unsigned captionId, wxWindow* parent, int reserved)
    : CPropertyListBar(captionId, parent, reserved) {
    InitPages();
}

CEditPropertyBar::CEditPropertyBar(const KTString& caption, wxWindow* parent, int reserved)
    : CPropertyListBar(caption, parent, reserved) {
    InitPages();
}

void CEditPropertyBar::InitPages() {
    // Registered here so that SetDocument and ClearDocument, called on one bar, reach the view
    // page of each bar.
    s_bars.push_back(this);
    CreatePages();
}

CEditPropertyBar::~CEditPropertyBar() {
    // Removed first, so that the test for an empty list further down tells whether this was the
    // last bar.
    std::erase(s_bars, this);
    if (m_current != nullptr) {
        // No focus step: the bar's windows are going.
        C3DObject* current = m_current;
        // Cleared before ClearViewCamera runs below, which would otherwise spare the binding of a
        // selected camera.
        m_current = nullptr;
        KTCloneObject* clone = dynamic_cast<KTCloneObject*>(current);
        C3DObject* object = clone != nullptr ? clone->GetSource(true) : current;
        // SelectObject may have registered a page with the clone, its source, or the transform of
        // either. Instead of tracking which, the loop removes each page from all four.
        for (int slot = 0; slot < kPageCount; ++slot) {
            StopListening(slot, current);
            StopListening(slot, current->GetTransform());
            if (object != nullptr) {
                StopListening(slot, object);
                StopListening(slot, object->GetTransform());
            }
        }
        ClearPageObjects();
    }
    ClearViewCamera();
    if (s_bars.empty())
        s_pageDocument = nullptr;
    // The page windows go with their pages, before the bar's own children.
    for (auto& page : m_pages)
        if (page != nullptr && page->IsCreated())
            page->Hide();
    for (auto& page : m_pages)
        page.reset();
}

void CEditPropertyBar::CreatePages() {
    // The view page stands for the whole set: once it exists, a second call does nothing.
    if (m_pages[kView] != nullptr)
        return;
    m_pages[kView] = std::make_unique<CViewSettingsPage>();
    m_pages[kCamera] = std::make_unique<CCameraSettingsPage>();
    m_pages[kEnvironment] = std::make_unique<CEnvironmentSettingsPage>();
    m_pages[kCameraPosition] = std::make_unique<CCameraPositionSettingsPage>();
    m_pages[kLight] = std::make_unique<CLightSettingsPage>();
    m_pages[kSpotLight] = std::make_unique<CSpotLightSettingsPage>();
    m_pages[kLightPosition] = std::make_unique<CLightPositionSettingsPage>();
    m_pages[kText] = std::make_unique<CTextSettingsPage>();
    m_pages[kBevel] = std::make_unique<CBevelSettingsPage>();
    m_pages[kSizing] = std::make_unique<CSizingSettingsPage>();
    m_pages[kMaterial] = std::make_unique<CMaterialSettingsPage>();
    m_pages[kExtrusionSizing] = std::make_unique<CExtrusionSizingSettingsPage>();
    m_pages[kSphere] = std::make_unique<CSphereSettingsPage>();
    m_pages[kGeoSphere] = std::make_unique<CGeoSphereSettingsPage>();
    m_pages[kTorus] = std::make_unique<CTorusSettingsPage>();
    m_pages[kPolyhedron] = std::make_unique<CPolyhedronSettingsPage>();
    m_pages[kCylinder] = std::make_unique<CCylinderSettingsPage>();
    m_pages[kPlane] = std::make_unique<CPlaneSettingsPage>();
    m_pages[kPyramid] = std::make_unique<CPyramidSettingsPage>();
    m_pages[kCube] = std::make_unique<CCubeSettingsPage>();
    m_pages[kBoolean] = std::make_unique<CBooleanSettingsPage>();
    m_pages[kCone] = std::make_unique<CConeSettingsPage>();
    m_pages[kLathe] = std::make_unique<CLatheSettingsPage>();
    m_pages[kObject] = std::make_unique<C3DObjectSettingsPage>();
    m_pages[kMesh] = std::make_unique<CMeshSettingsPage>();
    m_pages[kMeshVector] = std::make_unique<CMeshVectorSettingsPage>();
    m_pages[kMeshMorph] = std::make_unique<KTMeshMorphSettingsPage>();
    m_pages[kPosition] = std::make_unique<CPositionSettingsPage>();
    m_pages[kAnimationPath] = std::make_unique<CAnimationPathSettingsPage>();
    m_pages[kScale] = std::make_unique<CScaleSettingsPage>();
    m_pages[kRotation] = std::make_unique<CRotationSettingsPage>();
    // Added in slot order. The bar gets plain pointers, while m_pages keeps the ownership.
    for (auto& page : m_pages)
        AddPage(page.get());
    // Slots below kPermanentPages stay shown whatever is selected; the rest wait for a selection.
    for (int slot = kPermanentPages; slot < kPageCount; ++slot)
        HidePage(m_pages[slot].get());
}

CPropertyListPage* CEditPropertyBar::GetPage(int slot) const {
    return slot >= 0 && slot < kPageCount ? m_pages[slot].get() : nullptr;
}

int CEditPropertyBar::GetFirstPageWithContent() {
    return CPropertyListBar::GetFirstPageWithContent();
}

void CEditPropertyBar::SetFontList(CFontDataList* list) {
    m_fontList = list;
    // The combo box is filled again at once, since its entries come from the list just replaced.
    if (auto* text = static_cast<CTextSettingsPage*>(m_pages[kText].get())) {
        text->SetFontList(list);
        text->FillListCombo();
    }
}

// ---------------------------------------------------------------------------------------------
// Pages as listeners and fillers

KTChangeListener* CEditPropertyBar::Listener(int slot) const {
    // The page base class is not itself a listener, so this casts across to the other base and
    // gives null for a page that does not listen.
    return dynamic_cast<KTChangeListener*>(m_pages[slot].get());
}

void CEditPropertyBar::Listen(int slot, KTChangeObject* sender) {
    // A null sender is accepted, so callers can pass an absent scene or camera without a test of
    // their own.
    if (sender != nullptr)
        if (KTChangeListener* listener = Listener(slot))
            sender->AddChangeListener(listener);
}

void CEditPropertyBar::StopListening(int slot, KTChangeObject* sender) {
    if (sender != nullptr)
        if (KTChangeListener* listener = Listener(slot))
            sender->RemoveChangeListener(listener);
}

// Finds the page's family by its type and reads the static binding of that family: with something
// bound the controls are updated, otherwise emptied. A page whose window does not exist yet is
// skipped.
void CEditPropertyBar::FillPage(int slot) {
    CPropertyListPage* page = m_pages[slot].get();
    if (page == nullptr || !page->IsCreated())
        return;
    if (auto* object = dynamic_cast<C3DObjectPropertyPage*>(page)) {
        // The animation path page goes through its own update in either case, bound object or not.
        if (slot == kAnimationPath)
            static_cast<CAnimationPathSettingsPage*>(page)->UpdateFromObject();
        else if (C3DObjectPropertyPage::GetObject() != nullptr)
            object->UpdateControls();
        else
            object->ClearControls();
    } else if (auto* light = dynamic_cast<CLightPropertyPage*>(page)) {
        CLightPropertyPage::GetLight() != nullptr ? light->UpdateControls() : light->ClearControls();
    } else if (auto* camera = dynamic_cast<CCameraPropertyPage*>(page)) {
        // The view page shows values of the document, so it depends on the document and not on a
        // bound camera.
        const bool has = slot == kView ? s_pageDocument != nullptr : CCameraPropertyPage::GetCamera() != nullptr;
        has ? camera->UpdateControls() : camera->ClearControls();
    } else if (auto* scene = dynamic_cast<CScenePropertyPage*>(page)) {
        CScenePropertyPage::GetScene() != nullptr ? scene->UpdateControls() : scene->ClearControls();
    }
}

// Empties the controls even while an object is still bound, where FillPage would show its values
// again.
void CEditPropertyBar::ClearPage(int slot) {
    CPropertyListPage* page = m_pages[slot].get();
    if (page == nullptr || !page->IsCreated())
        return;
    if (auto* object = dynamic_cast<C3DObjectPropertyPage*>(page))
        object->ClearControls();
    else if (auto* light = dynamic_cast<CLightPropertyPage*>(page))
        light->ClearControls();
    else if (auto* camera = dynamic_cast<CCameraPropertyPage*>(page))
        camera->ClearControls();
    else if (auto* scene = dynamic_cast<CScenePropertyPage*>(page))
        scene->ClearControls();
}

// The bindings are static and would outlast the selection, leaving pages with a pointer to an
// object that may be deleted. A page class with its own edited object needs its line here.
void CEditPropertyBar::ClearPageObjects() {
    CSphereSettingsPage::ClearObject();
    CGeoSphereSettingsPage::ClearObject();
    CTorusSettingsPage::ClearObject();
    CPolyhedronSettingsPage::ClearObject();
    CCylinderSettingsPage::ClearObject();
    CPlaneSettingsPage::ClearObject();
    CPyramidSettingsPage::ClearObject();
    CCubeSettingsPage::ClearObject();
    CBooleanSettingsPage::ClearObject();
    CConeSettingsPage::ClearObject();
    CLatheSettingsPage::ClearObject();
    CStringPropertyPage::ClearObject();
    CExtrusionPropertyPage::ClearObject();
    CMeshPropertyPage::ClearObject();
    CMaterialSettingsPage::ClearObject();
    CLightPropertyPage::ClearLight();
    C3DObjectPropertyPage::ClearObject();
    C3DObjectPropertyPage::ClearCloneObject();
}

void CEditPropertyBar::Activate(int slot) {
    // A page that has no index in the bar is left alone, and the active page stays.
    const int index = GetPageIndex(m_pages[slot].get());
    if (index >= 0)
        SetActivePage(index);
}

// ---------------------------------------------------------------------------------------------
// Document, view camera

int CEditPropertyBar::SetDocument(CAppDoc* document) {
    // The old document goes first in any case, so passing null leaves the view pages empty and
    // returns 0.
    ClearDocument();
    if (document == nullptr)
        return 0;
    // Shared by the bars, so the view page of each one that is not detached is filled from it.
    s_pageDocument = document;
    for (CEditPropertyBar* bar : s_bars)
        if (!bar->m_detached)
            bar->FillPage(kView);
    return 1;
}

int CEditPropertyBar::ClearDocument() {
    s_pageDocument = nullptr;
    for (CEditPropertyBar* bar : s_bars)
        bar->ClearPage(kView);
    return 1;
}

int CEditPropertyBar::SetViewCamera(C3DObject* camera) {
    // The previous camera is released even when the new one is null; the call then returns 0 with
    // nothing bound.
    ClearViewCamera();
    if (camera == nullptr || m_detached)
        return 0;
    m_viewCamera = camera;
    CCameraPropertyPage::SetView(camera);
    // A selected camera stays the one the camera page edits.
    if (dynamic_cast<CCameraObject*>(m_current) == nullptr)
        CCameraPropertyPage::SetCamera(dynamic_cast<CCameraObject*>(camera));
    // Each page is filled only after its binding is set, because FillPage decides by the binding
    // whether to show values or empty the controls.
    FillPage(kView);
    FillPage(kCamera);
    auto* scene = dynamic_cast<CSceneObject*>(camera->GetScene());
    if (scene != nullptr)
        CScenePropertyPage::SetScene(scene);
    FillPage(kEnvironment);
    // With a camera selected, the camera page already listens to that one and must not follow the
    // view's camera as well.
    if (dynamic_cast<CCameraObject*>(m_current) == nullptr)
        Listen(kCamera, camera);
    Listen(kEnvironment, scene);
    return 1;
}

int CEditPropertyBar::ClearViewCamera() {
    if (m_viewCamera == nullptr)
        return 1;
    StopListening(kCamera, m_viewCamera);
    StopListening(kCameraPosition, m_viewCamera->GetTransform());
    // The scene to leave is read from the binding, so this has to come before ClearScene below.
    StopListening(kEnvironment, CScenePropertyPage::GetScene());
    m_viewCamera = nullptr;
    CCameraPropertyPage::ClearView();
    // A selected camera keeps its binding and its page when the view's camera goes.
    if (dynamic_cast<CCameraObject*>(m_current) == nullptr)
        CCameraPropertyPage::ClearCamera();
    CScenePropertyPage::ClearScene();
    ClearPage(kView);
    if (dynamic_cast<CCameraObject*>(m_current) == nullptr)
        ClearPage(kCamera);
    ClearPage(kEnvironment);
    return 1;
}

int CEditPropertyBar::ClearAll() {
    // The view camera goes first: ClearCurrentObject ends with BindCameraPagesToView, which then
    // finds no camera and empties the camera page instead of filling it again.
    ClearViewCamera();
    ClearDocument();
    ClearCurrentObject();
    return 1;
}

void CEditPropertyBar::BindCameraPagesToView() {
    // A view object that is not a CCameraObject counts as no camera, and the camera page is
    // emptied.
    auto* camera = dynamic_cast<CCameraObject*>(m_viewCamera);
    if (camera != nullptr) {
        CCameraPropertyPage::SetCamera(camera);
        Listen(kCamera, camera);
        Listen(kCameraPosition, camera->GetTransform());
        FillPage(kCamera);
    } else {
        CCameraPropertyPage::ClearCamera();
        ClearPage(kCamera);
    }
}

// ---------------------------------------------------------------------------------------------
// Selection

void CEditPropertyBar::ClearCurrentObject() {
    // Nothing is bound without a current object: the pages' objects and the focus stay as they are.
    if (m_current == nullptr)
        return;
    // A field that holds the focus commits its edit while its object is still bound.
    wxWindow* focus = wxWindow::FindFocus();
    if (wxListBox* selector = GetPageSelector(); selector != nullptr && focus != nullptr) {
        // Taking the focus away makes the field lose it and so commit. The walk up the parents
        // then finds out whether the focus was on a page. If so it stays on the selector, because
        // that page may be hidden below; if not, it goes back to where it was.
        selector->SetFocus();
        bool onPage = false;
        for (wxWindow* at = focus; at != nullptr && !onPage; at = at->GetParent())
            onPage = dynamic_cast<CPropertyListPage*>(at) != nullptr;
        if (!onPage)
            focus->SetFocus();
    }
    C3DObject* current = m_current;
    // Reset only after the focus step, so that the commit above still finds the selection in
    // place.
    m_current = nullptr;
    {
        C3DObject* object = current;
        // For a clone, these two loops undo the registrations SelectObject made on the clone
        // itself. The loop further down then handles the source, which can be null.
        if (auto* clone = dynamic_cast<KTCloneObject*>(current)) {
            for (int slot : {kPosition, kRotation, kScale, kAnimationPath})
                StopListening(slot, clone->GetTransform());
            for (int slot : {kObject, kMesh, kMeshMorph})
                StopListening(slot, clone);
            object = clone->GetSource(true);
        }
        if (object != nullptr)
            for (int slot = 0; slot < kPageCount; ++slot) {
                // The environment page listens to the scene and was registered by SetViewCamera,
                // so a change of selection must not cut it off.
                if (slot == kEnvironment)
                    continue;
                StopListening(slot, object);
                StopListening(slot, object->GetTransform());
            }
    }
    ClearPageObjects();
    // The camera pages edit the view's camera again.
    if (dynamic_cast<CCameraObject*>(current) != nullptr)
        CCameraPropertyPage::ClearCamera();
    // Runs after the clearing above, since it sets the camera binding anew from the view's camera.
    BindCameraPagesToView();
    for (int slot = kPermanentPages; slot < kPageCount; ++slot)
        HidePage(m_pages[slot].get());
    // Hiding pages shortens the list, and the active index may now lie past its end: index 5 with
    // three pages left goes back to 0, and with no page left to -1.
    if (GetActiveIndex() >= int(GetVisiblePages().size()))
        SetActivePage(GetVisiblePages().empty() ? -1 : 0);
    UpdatePageList();
}

// Binds the object to its page classes, shows the pages of its kind and returns the slot to
// activate. The slots go to the caller in shown, which SelectObject needs for filling and
// listening. An unknown class is bound to the common page only, shows nothing and returns -1.
int CEditPropertyBar::ApplyPageSet(C3DObject* object, std::vector<int>& shown) {
    shown.clear();
    // The binding of each family and the set, by the exact class name.
    if (IsClass(object, "CStringObject")) {
        shown = {kText, kBevel, kSizing, kMaterial, kMesh, kMeshVector, kPosition, kScale, kRotation};
        CStringPropertyPage::SetObject(static_cast<CTextObject*>(object));
    } else if (IsClass(object, "CLightObject") || IsClass(object, "CSpotLightObject")) {
        auto* light = static_cast<CLightObject*>(object);
        shown = {IsClass(object, "CLightObject") ? kLight : kSpotLight};
        // Only a light with the scene light flag gets a position page.
        if (light->GetLightFlags() & CLightObject::kSceneLight)
            shown.push_back(kLightPosition);
        CLightPropertyPage::SetLight(light);
        C3DObjectPropertyPage::SetObject(object);
    } else if (IsClass(object, "CSphereObject")) {
        shown = PrimitiveSet(kSphere);
        BindPrimitive<CSphereSettingsPage, CSphereObject>(object);
    } else if (IsClass(object, "CGeoSphereObject")) {
        shown = PrimitiveSet(kGeoSphere);
        BindPrimitive<CGeoSphereSettingsPage, CGeoSphereObject>(object);
    } else if (IsClass(object, "CTorusObject")) {
        shown = PrimitiveSet(kTorus);
        BindPrimitive<CTorusSettingsPage, CTorusObject>(object);
    } else if (IsClass(object, "CPolyhedronObject")) {
        shown = PrimitiveSet(kPolyhedron);
        BindPrimitive<CPolyhedronSettingsPage, CPolyhedronObject>(object);
    } else if (IsClass(object, "CPyramidObject")) {
        shown = PrimitiveSet(kPyramid);
        BindPrimitive<CPyramidSettingsPage, CPyramidObject>(object);
    } else if (IsClass(object, "CCubeObject")) {
        shown = PrimitiveSet(kCube);
        BindPrimitive<CCubeSettingsPage, CCubeObject>(object);
    } else if (IsClass(object, "CBooleanObject")) {
        shown = PrimitiveSet(kBoolean);
        BindPrimitive<CBooleanSettingsPage, CBooleanObject>(object);
    } else if (IsClass(object, "CConeObject")) {
        // Cones and cylinders share one class, so the object's own state decides between the two
        // pages.
        if (static_cast<CConeObject*>(object)->IsCylinder()) {
            shown = PrimitiveSet(kCylinder);
            BindPrimitive<CCylinderSettingsPage, CConeObject>(object);
        } else {
            shown = PrimitiveSet(kCone);
            BindPrimitive<CConeSettingsPage, CConeObject>(object);
        }
    } else if (IsClass(object, "CPlaneObject")) {
        shown = PrimitiveSet(kPlane);
        BindPrimitive<CPlaneSettingsPage, CPlaneObject>(object);
    } else if (IsClass(object, "CBezierLatheObject")) {
        shown = PrimitiveSet(kLathe);
        BindPrimitive<CLatheSettingsPage, CBezierLatheObject>(object);
    } else if (IsClass(object, "CBezierObject")) {
        shown = {kBevel, kExtrusionSizing, kMaterial, kMesh, kMeshVector, kPosition, kScale, kRotation};
        CExtrusionPropertyPage::SetObject(static_cast<CExtrusionObject*>(object));
    } else if (IsClass(object, "CMeshObject")) {
        // The mesh and material bindings for this kind are made further down, where the set is
        // checked for the mesh page.
        shown = {kMesh, kMeshVector, kMeshMorph, kMaterial, kPosition, kScale, kRotation};
    } else if (IsClass(object, "CCameraObject")) {
        shown = {kCameraPosition};
        // The permanent camera page edits the selected camera.
        StopListening(kCamera, m_viewCamera);
        // The view's camera may be absent; StopListening accepts the null sender.
        StopListening(kCameraPosition, m_viewCamera != nullptr ? m_viewCamera->GetTransform() : nullptr);
        CCameraPropertyPage::SetCamera(static_cast<CCameraObject*>(object));
        C3DObjectPropertyPage::SetObject(object);
    } else if (IsClass(object, "C3DObject")) {
        shown = {kObject, kPosition, kScale, kRotation};
        C3DObjectPropertyPage::SetObject(object);
    } else {
        C3DObjectPropertyPage::SetObject(object);
    }
    // The mesh-based kinds: mesh pages and material page besides the kind's page.
    if (!shown.empty() && std::find(shown.begin(), shown.end(), kMesh) != shown.end()) {
        // The presence of kMesh in the set decides this unchecked cast, so a set may contain kMesh
        // only for classes derived from CMeshObject.
        CMeshPropertyPage::SetObject(static_cast<CMeshObject*>(object));
        CMaterialSettingsPage::SetObject(object);
    }
    for (int slot : shown)
        ShowPage(m_pages[slot].get());
    // The camera page is permanent and therefore not in shown, so it is returned explicitly rather
    // than as the first slot.
    if (IsClass(object, "CCameraObject"))
        return kCamera;
    return shown.empty() ? -1 : shown.front();
}

// Returns 1 only when the object was selected already and its pages were just refreshed; a new
// selection, an empty one and a detached bar give 0.
int CEditPropertyBar::SelectObject(C3DObject* object, int activate) {
    if (m_detached)
        return 0;
    if (object != nullptr && object == m_current) {
        Refresh();
        return 1;
    }
    CPropertyListPage* active = GetActivePage();
    // The open page is noted before the old selection hides it, so that going from one sphere to
    // another with the material page open stays on the material page. The view, environment and
    // camera pages are not remembered, so the new object's main page opens instead.
    m_remembered = active == m_pages[kView].get() || active == m_pages[kEnvironment].get() ||
                           active == m_pages[kCamera].get()
                       ? nullptr
                       : active;
    if (m_current != nullptr || object == nullptr)
        ClearCurrentObject();
    KTCloneObject* clone = dynamic_cast<KTCloneObject*>(object);
    C3DObject* shownObject = object;
    if (clone != nullptr) {
        // A clone takes its pages from its source. Without a source nothing is shown and no object
        // becomes current.
        shownObject = clone->GetSource(true);
        if (shownObject == nullptr)
            ClearCurrentObject();
    }
    if (shownObject != nullptr) {
        std::vector<int> shown;
        const int main = ApplyPageSet(shownObject, shown);
        if (clone != nullptr) {
            // The transform and object pages edit the clone itself.
            C3DObjectPropertyPage::SetCloneObject(clone);
            // Has to follow ApplyPageSet, which has just bound the source to the common page; the
            // clone replaces it there.
            C3DObjectPropertyPage::SetObject(clone);
            for (int slot : {kObject, kMesh, kMeshMorph})
                Listen(slot, clone);
            for (int slot : {kPosition, kRotation, kScale, kAnimationPath})
                Listen(slot, clone->GetTransform());
        }
        UpdatePageList();
        if (activate) {
            const bool camera = main == kCamera;
            // A selected camera opens the camera page. For other objects the remembered page wins
            // if it has an index now, and the kind's main page comes next.
            const int rememberedIndex = m_remembered != nullptr ? GetPageIndex(m_remembered) : -1;
            if (!camera && rememberedIndex >= 0)
                SetActivePage(rememberedIndex);
            else if (main >= 0)
                Activate(main);
        }
        // The pages are filled after both bindings are final, so for a clone the transform pages
        // already show the clone's values.
        for (int slot : shown) {
            FillPage(slot);
            if (!ListensToNothing(slot))
                Listen(slot, ListensToTransform(slot) ? static_cast<KTChangeObject*>(shownObject->GetTransform())
                                                      : shownObject);
        }
        // The camera page is not in shown, so the loop above has passed it over.
        if (main == kCamera) {
            FillPage(kCamera);
            Listen(kCamera, shownObject);
        }
        if (IsClass(shownObject, "CStringObject") && (shownObject->GetObjectFlags() & 0x400) == 0) {
            // The font list is the program's first request for it, unless one was set.
            if (static_cast<CTextSettingsPage*>(m_pages[kText].get())->GetFontList() == nullptr)
                SetFontList(GetFontList());
            m_pages[kText]->SetHasContent(true);
        }
        // The animation path page belongs to no set and is added here for marked objects. The page
        // list was built earlier, so it is updated a second time.
        if (shownObject->IsMarked()) {
            ShowPage(m_pages[kAnimationPath].get());
            FillPage(kAnimationPath);
            UpdatePageList();
        }
        // Registers the animation path page even while it is hidden, along with transform pages
        // outside the kind's set.
        for (int slot : {kPosition, kRotation, kScale, kAnimationPath})
            Listen(slot, shownObject->GetTransform());
        Listen(kObject, shownObject);
        // Set last, and to the clone rather than its source, so that selecting the same clone
        // again is recognised by the comparison at the top.
        m_current = clone != nullptr ? static_cast<C3DObject*>(clone) : shownObject;
    }
    // Covers the calls that activated nothing, such as one with activate at 0: an index out of
    // range goes to the first page.
    if (GetActiveIndex() >= int(GetVisiblePages().size()) || GetActiveIndex() < 0)
        SetActivePage(GetVisiblePages().empty() ? -1 : 0);
    m_remembered = nullptr;
    // Names the base class on purpose: this class's own Refresh would only fill four pages again.
    CPropertyListBar::Refresh();
    Update();
    return 0;
}

int CEditPropertyBar::Refresh() {
    if (m_detached)
        return 1;
    // Brings up to date the two pages that have no sender, together with the view and object
    // pages.
    for (int slot : {kMaterial, kView, kMeshVector, kObject})
        FillPage(slot);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Animation path, animate mode, material list, enabling

int CEditPropertyBar::ShowAnimationPathPage() {
    if (m_detached)
        return 0;
    ShowPage(m_pages[kAnimationPath].get());
    // The list is updated before Activate, which looks the page up by its index.
    UpdatePageList();
    Activate(kAnimationPath);
    return 1;
}

int CEditPropertyBar::HideAnimationPathPage() {
    if (m_detached)
        return 0;
    HidePage(m_pages[kAnimationPath].get());
    UpdatePageList();
    // Goes to the second page when there is one, to the only page otherwise, and to -1 when none
    // is left.
    SetActivePage(int(GetVisiblePages().size()) > 1 ? 1 : int(GetVisiblePages().size()) - 1);
    return 1;
}

void CEditPropertyBar::ActivateAnimationPathPage() {
    if (m_detached)
        return;
    // Activating the page that is already open would not be a change, so it is filled again
    // instead.
    if (GetActivePage() == m_pages[kAnimationPath].get())
        FillPage(kAnimationPath);
    else
        Activate(kAnimationPath);
}

void CEditPropertyBar::OnAnimateToggle() {
    if (auto* morph = static_cast<KTMeshMorphSettingsPage*>(m_pages[kMeshMorph].get());
        morph != nullptr && morph->IsCreated())
        morph->UpdateWeightEnable();
}

void CEditPropertyBar::RefreshMaterialList() {
    if (auto* material = static_cast<CMaterialSettingsPage*>(m_pages[kMaterial].get());
        material != nullptr && material->IsCreated())
        material->Refresh();
}

void CEditPropertyBar::Detach() {
    // ClearCurrentObject binds the camera pages to the view's camera again, so ClearViewCamera has
    // to follow to release them. The flag comes last; from then on SelectObject and SetViewCamera
    // bind nothing.
    ClearCurrentObject();
    ClearViewCamera();
    ClearPage(kView);
    m_detached = true;
}

bool CEditPropertyBar::Enable(bool enable) {
    const bool changed = CPropertyListBar::Enable(enable);
    // Switches the controls of every created page, hidden ones included, so that a page shown
    // later is in the right state.
    for (auto& page : m_pages)
        if (page != nullptr && page->IsCreated())
            page->EnableControls(enable);
    // Enabled again, the pages apply their own rules (a locked object's fields stay disabled).
    if (enable && !m_detached)
        for (CPropertyListPage* page : GetVisiblePages())
            for (int slot = 0; slot < kPageCount; ++slot)
                if (m_pages[slot].get() == page)
                    FillPage(slot);
    return changed;
}
