#pragma once
// CScenePropertyPage: the base of the pages that edit the scene as a whole. The pages share the scene
// of the active view as a static that the edit property bar sets, and hear the scene's changes through
// their own change listener (from any notifier: the page is registered with the scene only).
//
// Page state as the object pages': bit 0 controls created, bit 1 filling.

#include "foundation/KTChangeObject.h"
#include "pages/CPropertyListPage.h"

#include <cstdint>

class CAppDoc;
class CSceneObject;

class CScenePropertyPage : public CPropertyListPage, public KTChangeListener {
public:
    static constexpr uint32_t kStateCreated = 0x1;
    static constexpr uint32_t kStateFilling = 0x2;

    explicit CScenePropertyPage(int templateId);
    ~CScenePropertyPage() override;

    // The page window, then the controls filled from the scene or cleared without one; false when the
    // window cannot be made.
    bool EnsureCreated() override;
    // OnOK; true.
    bool ValidatePage() override;
    virtual bool ClearControls();
    virtual bool UpdateControls();
    // The shared default: ignores the notification.
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    static bool SetScene(CSceneObject* scene);
    static bool ClearScene();
    static CSceneObject* GetScene() { return s_scene; }
    // The page document (the edit property bar's); null when no document is active.
    static CAppDoc* GetPageDocument();

    uint32_t GetPageState() const { return m_pageState; }
    bool AreControlsCreated() const { return (m_pageState & kStateCreated) != 0; }
    bool IsFilling() const { return (m_pageState & kStateFilling) != 0; }

protected:
    void SetPageState(uint32_t bits) { m_pageState |= bits; }
    void ClearPageState(uint32_t bits) { m_pageState &= ~bits; }

private:
    uint32_t m_pageState = 0;
    static inline CSceneObject* s_scene = nullptr;
};
