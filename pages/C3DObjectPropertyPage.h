#pragma once
// C3DObjectPropertyPage: the base of the pages that edit the selected scene object. The pages share the
// edited object (and, for an array clone, the clone) as statics that the edit property bar sets, read
// the page document from that bar, and hear their object's changes through their own change listener.
//
// Page state: bit 0 (controls created) is set by each page at the end of its OnInitDialog; while it is
// clear, filling, clearing and the edit handlers do nothing. Bit 1 is set while the page fills or clears
// its controls, so that the edits' own notifications then commit nothing.

#include "foundation/KTChangeObject.h"
#include "pages/CPropertyListPage.h"
#include "pages/KTPageProtocol.h"

#include <cstdint>

class C3DObject;
class CAppDoc;
class KTCloneObject;

class C3DObjectPropertyPage : public CPropertyListPage, public KTChangeListener {
public:
    static constexpr uint32_t kStateCreated = 0x1;
    static constexpr uint32_t kStateFilling = 0x2;

    explicit C3DObjectPropertyPage(int templateId);
    ~C3DObjectPropertyPage() override;

    // The page window, then the controls filled from the edited object or cleared without one; false
    // when the window cannot be made.
    bool EnsureCreated() override;
    // OnOK (the has-content flag cleared); true.
    bool ValidatePage() override;
    // Both do nothing in the base; every settings page fills or empties its controls.
    virtual bool ClearControls();
    virtual bool UpdateControls();
    // The shared default: ignores the notification.
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    static bool SetObject(C3DObject* object);
    static bool ClearObject();
    static bool SetCloneObject(KTCloneObject* clone);
    static bool ClearCloneObject();
    static C3DObject* GetObject() { return s_object; }
    static KTCloneObject* GetCloneObject() { return s_cloneObject; }
    // The page document (the edit property bar's); null when no document is active.
    static CAppDoc* GetPageDocument();

    uint32_t GetPageState() const { return m_pageState; }
    bool AreControlsCreated() const { return (m_pageState & kStateCreated) != 0; }
    bool IsFilling() const { return (m_pageState & kStateFilling) != 0; }

protected:
    // The value rows fill and clear the page's controls.
    friend class KTPageValueRows;
    // The page side of an edit: the page's listener as the step's caller (or none), its state, the
    // edited object and the page document.
    KTPageEditContext EditContext(bool asCaller = true) const;
    void SetPageState(uint32_t bits) { m_pageState |= bits; }
    void ClearPageState(uint32_t bits) { m_pageState &= ~bits; }

private:
    uint32_t m_pageState = 0;
    static inline C3DObject* s_object = nullptr;
    static inline KTCloneObject* s_cloneObject = nullptr;
};
