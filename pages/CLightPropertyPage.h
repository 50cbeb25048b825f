#pragma once
// CLightPropertyPage: the base of the light pages. They edit the light the edit property bar sets (a
// static shared by all light pages and emptied when any of them goes), read the page document of that
// bar and hear the light through their own listener.

#include "foundation/KTChangeObject.h"
#include "pages/CPropertyListPage.h"
#include "pages/KTObjectPageSupport.h"
#include "pages/KTPageProtocol.h"

class CAppDoc;
class CLightObject;

class CLightPropertyPage : public CPropertyListPage, public KTChangeListener, public KTPageStateBits {
public:
    explicit CLightPropertyPage(int templateId);
    // Empties the edited light for every light page.
    ~CLightPropertyPage() override;

    // The page window, then the controls filled from the edited light or cleared without one.
    bool EnsureCreated() override;
    bool ValidatePage() override;
    virtual bool ClearControls();
    virtual bool UpdateControls();
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    static bool SetLight(CLightObject* light);
    static bool ClearLight();
    static CLightObject* GetLight() { return s_light; }
    static CAppDoc* GetPageDocument();

protected:
    // The page's listener as the step's caller, its state, the edited light and the page document.
    KTPageEditContext EditContext() const;
    // The object a position page edits.
    C3DObject* GetEdited() const;

private:
    static inline CLightObject* s_light = nullptr;
};
