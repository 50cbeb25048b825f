#pragma once
// CEditPropertyBar: the edit property bar, the property-list bar of the selected object's pages. It
// holds every settings page of the scene editor: the view, camera and environment pages of the active
// view stay shown, and a selection change swaps in the page set of the selected object's kind, binds the
// pages to the object (for a clone: the transform and object pages to the clone, the kind's pages to
// its source) and makes them listeners of what they edit. It holds the page document: the document whose
// objects the pages edit, set when a document becomes active and cleared when it goes.

#include "pages/CPropertyListBar.h"

#include <memory>
#include <vector>

class C3DObject;
class C3DObjectSettingsPage;
class CAnimationPathSettingsPage;
class CAppDoc;
class CBevelSettingsPage;
class CBooleanSettingsPage;
class CCameraPositionSettingsPage;
class CCameraSettingsPage;
class CConeSettingsPage;
class CCubeSettingsPage;
class CCylinderSettingsPage;
class CEnvironmentSettingsPage;
class CExtrusionSizingSettingsPage;
class CFontDataList;
class CGeoSphereSettingsPage;
class CLatheSettingsPage;
class CLightPositionSettingsPage;
class CLightSettingsPage;
class CMaterialSettingsPage;
class CMeshSettingsPage;
class CMeshVectorSettingsPage;
class CPlaneSettingsPage;
class CPolyhedronSettingsPage;
class CPositionSettingsPage;
class CPyramidSettingsPage;
class CRotationSettingsPage;
class CScaleSettingsPage;
class CSizingSettingsPage;
class CSphereSettingsPage;
class CSpotLightSettingsPage;
class CTorusSettingsPage;
class CViewSettingsPage;
class KTChangeListener;
class KTChangeObject;
class KTMeshMorphSettingsPage;
class CStringPropertyPage;

class CEditPropertyBar : public CPropertyListBar {
public:
    static constexpr unsigned kCaptionId = 159;
    // The pages in the order they are added; the first three stay shown.
    enum PageSlot : int {
        kView,
        kCamera,
        kEnvironment,
        kCameraPosition,
        kLight,
        kSpotLight,
        kLightPosition,
        kText,
        kBevel,
        kSizing,
        kMaterial,
        kExtrusionSizing,
        kSphere,
        kGeoSphere,
        kTorus,
        kPolyhedron,
        kCylinder,
        kPlane,
        kPyramid,
        kCube,
        kBoolean,
        kCone,
        kLathe,
        kObject,
        kMesh,
        kMeshVector,
        kMeshMorph,
        kPosition,
        kAnimationPath,
        kScale,
        kRotation,
        kPageCount
    };
    static constexpr int kPermanentPages = 3;

    CEditPropertyBar();
    CEditPropertyBar(unsigned captionId, wxWindow* parent, int reserved);
    CEditPropertyBar(const KTString& caption, wxWindow* parent, int reserved);
    ~CEditPropertyBar() override;

    using CPropertyListBar::Create;
    // Creates the pages, adds them in slot order and hides all but the permanent ones.
    void CreatePages();

    // The font list the text page offers: the one set, else the program's, asked for on first use.
    void SetFontList(CFontDataList* list);
    CFontDataList* GetFontList() const;
    using CAppControlBar::Refresh;
    // The document becomes the page document and the view page shows it; 0 without one.
    virtual int SetDocument(CAppDoc* document);
    // Forgets the page document and clears the view page of every bar; 1.
    static int ClearDocument();
    static CAppDoc* GetPageDocument() { return s_pageDocument; }
    // Shows the page set of the object (null: none); activate makes the remembered page (or the set's
    // main page) active. 1 when the object already was the current one (the pages are refreshed only).
    virtual int SelectObject(C3DObject* object, int activate);
    // The camera of the active view, edited by the camera pages while no camera is selected; 0 without.
    virtual int SetViewCamera(C3DObject* camera);
    int ClearViewCamera();
    // Refills the material, view, mesh-vector and object pages from their objects; 1.
    virtual int Refresh();
    // Unbinds and hides every object page.
    void ClearCurrentObject();
    // The view camera, the document and the current object forgotten; 1.
    virtual int ClearAll();
    int ShowAnimationPathPage();
    int HideAnimationPathPage();
    // Refills the animation-path page when it is active, else makes it active.
    void ActivateAnimationPathPage();
    // The material page reads its material list again.
    virtual void RefreshMaterialList();
    // The morph page follows the scene's animate mode.
    virtual void OnAnimateToggle();
    // Enabling the bar reaches the controls of every page whose window exists.
    bool Enable(bool enable = true) override;
    // Detached, the bar lets go of its object and view camera and binds no page until it is attached
    // again: the pages' edited objects are shared by every instance of a page class, and another bar's
    // pages own them meanwhile. The page document is still kept.
    void Detach();
    void Attach() { m_detached = false; }
    bool IsDetached() const { return m_detached; }

    CPropertyListPage* GetPage(int slot) const;
    C3DObject* GetCurrentObject() const { return m_current; }
    C3DObject* GetViewCamera() const { return m_viewCamera; }

protected:
    // Only matters with an apply button, which this bar never has.
    int GetFirstPageWithContent() override;

private:
    void InitPages();
    // The pages' listener side (every page is one).
    KTChangeListener* Listener(int slot) const;
    void Listen(int slot, KTChangeObject* sender);
    void StopListening(int slot, KTChangeObject* sender);
    // The page's controls from its objects (or emptied without them), when its window exists.
    void FillPage(int slot);
    void ClearPage(int slot);
    // Every family's edited object forgotten.
    static void ClearPageObjects();
    // Shows the set of the object's class in order; the set's main page, -1 when the class has none.
    int ApplyPageSet(C3DObject* object, std::vector<int>& shown);
    void BindCameraPagesToView();
    void Activate(int slot);

    CFontDataList* m_fontList = nullptr;
    std::unique_ptr<CPropertyListPage> m_pages[kPageCount];
    C3DObject* m_current = nullptr;
    C3DObject* m_viewCamera = nullptr;
    CPropertyListPage* m_remembered = nullptr;
    bool m_detached = false;
    static inline CAppDoc* s_pageDocument = nullptr;
    // The bars that exist, whose view pages show the page document.
    static inline std::vector<CEditPropertyBar*> s_bars;
};
