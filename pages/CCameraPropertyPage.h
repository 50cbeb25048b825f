#pragma once
// CCameraPropertyPage: the base of the camera and view pages. They edit the camera the edit property
// bar sets (the selected camera, else the active view's) and, for the view page, know the camera of
// the active view; both statics belong to the bar, which alone sets and clears them.

#include "foundation/KTChangeObject.h"
#include "pages/CPropertyListPage.h"
#include "pages/KTObjectPageSupport.h"
#include "pages/KTPageProtocol.h"

class C3DObject;
class CAppDoc;
class CCameraObject;

class CCameraPropertyPage : public CPropertyListPage, public KTChangeListener, public KTPageStateBits {
public:
    explicit CCameraPropertyPage(int templateId);
    ~CCameraPropertyPage() override;

    // Only the page window: each page decides about filling.
    bool EnsureCreated() override;
    bool ValidatePage() override;
    virtual bool ClearControls();
    virtual bool UpdateControls();
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    static bool SetCamera(CCameraObject* camera);
    static bool ClearCamera();
    static bool SetView(C3DObject* camera);
    static bool ClearView();
    static CCameraObject* GetCamera() { return s_camera; }
    static C3DObject* GetViewCamera() { return s_view; }
    static CAppDoc* GetPageDocument();

protected:
    // The page's listener as the step's caller (or none), its state, the edited camera and the page
    // document.
    KTPageEditContext EditContext(bool asCaller = true) const;
    // The object a position page edits.
    C3DObject* GetEdited() const;

private:
    static inline CCameraObject* s_camera = nullptr;
    static inline C3DObject* s_view = nullptr;
};
