#pragma once
// KTModelerPropertyBar: the property-list bar of the modeler's pages. Five mesh pages are always
// listed (general, selection, surface groups, smoothing groups, morph), one tool page follows the
// modeler's current tool, and the scene editor's object pages are listed while whole objects are
// edited. The bar is the modeler's only listener for its notifications (codes 0 to 13).

#include "pages/CPropertyListBar.h"

#include <array>

class C3DObject;
class C3DObjectSettingsPage;
class CAppDoc;
class CMeshSettingsPage;
class CPositionSettingsPage;
class CPropertyListPage;
class CRotationSettingsPage;
class CScaleSettingsPage;
class KTModeler;
class KTModelerExtrudeSettings;
class KTModelerGeneralSettings;
class KTModelerMorphSettings;
class KTModelerPropertyPage;
class KTModelerSelectionSettings;
class KTModelerSmoothingGroupSettings;
class KTModelerSurfaceGroupSettings;

class KTModelerPropertyBar : public CPropertyListBar {
public:
    static constexpr unsigned kCaptionId = 166;
    static constexpr int kPageCount = 23;
    // Page numbers (0-based) in the order the pages are added.
    enum Page : int {
        kGeneral,
        kSelection,
        kSurfaceGroup,
        kSmoothingGroup,
        kMorph,
        kExtrude,
        kMove,
        kRotate,
        kScale,
        kSphere,
        kGeoSphere,
        kBox,
        kPyramid,
        kCone,
        kCylinder,
        kTorus,
        kPlane,
        kPolyhedron,
        kMeshObject,
        kObject,
        kPosition,
        kScaleObject,
        kRotation,
    };

    KTModelerPropertyBar();
    KTModelerPropertyBar(unsigned captionId, wxWindow* parent, int firstPage);
    KTModelerPropertyBar(const KTString& caption, wxWindow* parent, int firstPage);
    ~KTModelerPropertyBar() override;

    using CPropertyListBar::Create;
    // Attaches the modeler (null detaches); 1 when it was attached already.
    int SetModeler(KTModeler* modeler);
    bool SetDocument(CAppDoc* document);
    void Detach();
    // UpdateControls of the general, selection, surface and smoothing pages and the tool pages.
    int RefillPages();
    void SyncSelectedObject();
    void RefreshObjectRotation();
    void OnModelerNotify(int code);
    static int ModelerNotifyCallback(int code, void* bar);

    void ShowToolPage();
    bool HideToolPages();
    void ShowObjectPages(C3DObject* object, bool activate);
    void HideObjectPages();
    void RefreshObjectPages();
    void RefreshAll(bool afterUndo);
    void DetachModeler();
    void ClearMeshPages();

    KTModeler* GetAttachedModeler() const { return m_modeler; }
    CPropertyListPage* GetPage(int page) const { return m_pages[size_t(page)]; }
    static CAppDoc* GetCurrentDocument() { return s_document; }

private:
    void CreatePages();
    bool IsListed(const CPropertyListPage* page) const;
    KTModelerPropertyPage* ModelerPage(int page) const;
    // ClearControls or UpdateControls of pages 1 to 4 and 6 to 18.
    int ForMeshAndToolPages(bool update);
    void ActivatePage(int page);

    template <class Page> Page* As(int page) const { return static_cast<Page*>(m_pages[size_t(page)]); }

    std::array<CPropertyListPage*, kPageCount> m_pages{};
    KTModeler* m_modeler = nullptr;
    static inline CAppDoc* s_document = nullptr;
};
