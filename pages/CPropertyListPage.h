#pragma once
// CPropertyListPage: a settings page shown in a CPropertyListBar. The page is a panel made from its
// layout (a panel of the resource library named by the template id, its items named by their control
// ids) the first time the bar activates it; from then on it exists, hidden while inactive. OK and
// Cancel only clear the has-content flag: a page never closes itself.

#include "foundation/KTString.h"

#include <wx/panel.h>

class CPropertyListBar;

class CPropertyListPage : public wxPanel {
public:
    // The page's help base of the dialog's own help answer.
    static constexpr long kHelpBase = 0x20000;
    // Face and height of the bar font, and the message when a page has no font to scale from.
    static constexpr unsigned kNoPageFontId = 518;

    // captionId 0: the caption is the layout's title.
    CPropertyListPage(int templateId, unsigned captionId);
    ~CPropertyListPage() override;
    CPropertyListPage(const CPropertyListPage&) = delete;
    CPropertyListPage& operator=(const CPropertyListPage&) = delete;

    // Creates the page window under its dialog parent (the bar) when it does not exist yet.
    virtual bool EnsureCreated();
    virtual bool ValidatePage();
    // Enables or disables every direct child window; true.
    virtual bool EnableControls(bool enable);
    // Stores the flag; the owner bar's first page with content (the page count when none).
    int SetHasContent(bool flag);
    bool HasContent() const { return m_hasContent; }
    virtual void OnOK();
    virtual void OnCancel();

    const KTString& GetCaption() const { return m_caption; }
    int GetTemplateId() const { return m_templateId; }
    // The bar that created the page window; null before.
    CPropertyListBar* GetOwnerBar() const { return m_ownerBar; }
    CPropertyListBar* GetDialogParent() const { return m_dialogParent; }
    // Set by the bar that adds the page.
    void SetDialogParent(CPropertyListBar* bar);
    bool IsCreated() const { return GetHandle() != nullptr; }

    void SetHelpId(int id) { m_helpId = id; }
    int GetHelpId() const { return m_helpId; }
    // The help answer for a point in page coordinates: the child's control id in the high word and the
    // page's help id in the low one over a child of a page with a help id, else the dialog's own.
    long HelpHitTest(const wxPoint& point) const;

    // The height a font's scaling uses, in pixels.
    static int FontHeight(const wxFont& font);

protected:
    // Runs once the window exists: the scaling to the bar font. Pages add their controls after it.
    virtual bool OnInitDialog();
    // The window from the layout under parent; false when the layout is missing.
    bool CreatePageWindow(wxWindow* parent);

private:
    friend class CPropertyListBar;

    KTString m_caption;
    bool m_hasContent = false;
    int m_templateId = 0;
    int m_helpId = 0;
    CPropertyListBar* m_ownerBar = nullptr;
    CPropertyListBar* m_dialogParent = nullptr;
};
