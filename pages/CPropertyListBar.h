#pragma once
// CPropertyListBar: a docking bar that works like a property sheet whose tab row is a list box. The page
// selector (list box 99) lists the captions of the visible pages and selects the active one, which is
// shown below it; hidden pages are kept but not listed, so that an owner can swap whole page sets. The
// bar gives its pages a dialog's keyboard: Tab and Shift+Tab between the page and the bar's controls,
// mnemonics, Enter and Escape, and the default push-button look.
//
// With no visible page the active index is -1, and Enter, Escape, OK, Cancel and the layout do nothing.
// The bar does not own its pages; a page window that still exists when the bar goes is destroyed with
// it, so owners delete their pages first (or never).

#include "app/CAppControlBar.h"
#include "foundation/KTString.h"

#include <wx/font.h>
#include <wx/weakref.h>

#include <vector>

class CPropertyListPage;
class KTListBox;
class wxButton;
class wxKeyEvent;
class wxListBox;
class wxStaticText;

class CPropertyListBar : public CAppControlBar {
public:
    // Control ids of the bar's own children.
    static constexpr int kSelectorId = 99;
    static constexpr int kButtonId = 9201;
    static constexpr int kOkId = 1;
    static constexpr int kCancelId = 2;
    // Strings: the fonts' face, the bar font's and the caption font's heights, the button's text, the
    // message when the bar font cannot be made.
    static constexpr unsigned kFontFaceId = 90;
    static constexpr unsigned kFontHeightId = 91;
    static constexpr unsigned kCaptionFontHeightId = 92;
    static constexpr unsigned kButtonTextId = 8003;
    static constexpr unsigned kNoBarFontId = 517;
    // The styles the bar is created with.
    static constexpr long kBarStyle = 0xF000;
    static constexpr long kBarExtendedStyle = 8;

    CPropertyListBar(unsigned captionId, wxWindow* parent, int firstPage);
    CPropertyListBar(const KTString& caption, wxWindow* parent, int firstPage);
    ~CPropertyListBar() override;

    // The main frame's call: the bar with the bar styles.
    bool Create(wxWindow* parent, long style, int id);
    bool Create(wxWindow* parent, long style, long extendedStyle, int id);

    void AddPage(CPropertyListPage* page);
    // Moves a hidden or visible page to the end of the visible pages; the selector and the active index
    // are left to UpdatePageList and SetActivePage.
    void ShowPage(CPropertyListPage* page);
    // True when the page was visible (and is hidden now).
    bool HidePage(CPropertyListPage* page);
    void HidePageAt(int index);
    int GetPageIndex(const CPropertyListPage* page) const;
    // False when the index is past the visible pages or the page window cannot be made.
    bool SetActivePage(int index);
    void UpdatePageList();
    // The first visible page with content; the number of visible pages when none has.
    virtual int GetFirstPageWithContent();
    bool HasAnyPageContent() const;
    void ClearContentFlags();
    virtual bool CreateControls();
    virtual void RecalcBarLayout();
    wxSize CalcFixedLayout(bool stretch, bool horizontal) const;
    // The children's update: each direct child control asks its state on the bar's route.
    void OnUpdateCmdUI(wxWindow* target, bool disableIfNoHandler);
    // Destroys the window (the focus goes to the bar first when it lies inside it).
    bool DestroyWindow();
    void OnPageOK();
    void OnPageCancel();

    // Flags the creators set before Create.
    void SetHasButton(bool has) { m_hasButton = has; }
    void SetHasCaption(bool has) { m_hasCaption = has; }
    void SetCaptionText(const KTString& text) { m_captionText = text; }
    bool HasButton() const { return m_hasButton; }
    bool HasCaption() const { return m_hasCaption; }
    const KTString& GetCaptionText() const { return m_captionText; }

    int GetActiveIndex() const { return m_activeIndex; }
    CPropertyListPage* GetActivePage() const;
    const std::vector<CPropertyListPage*>& GetVisiblePages() const { return m_visiblePages; }
    const std::vector<CPropertyListPage*>& GetHiddenPages() const { return m_hiddenPages; }
    wxListBox* GetPageSelector() const { return m_selectorWindow; }
    wxStaticText* GetCaptionStrip() const { return m_captionStrip; }
    wxButton* GetButton() const { return m_button; }
    const wxFont& GetBarFont() const { return m_barFont; }
    int GetBarFontHeight() const { return m_barFontHeight; }
    const wxFont& GetCaptionFont() const { return m_captionFont; }
    int GetButtonHeight() const { return m_buttonHeight; }
    int GetListHeight() const { return m_listHeight; }
    wxWindow* GetPushButtonFocus() const { return m_pushButtonFocus.get(); }

    // Keyboard handling, each true when it took the key.
    bool ProcessKeys(wxKeyEvent& event);
    bool ProcessTab(wxKeyEvent& event);
    bool ProcessShiftTab(wxKeyEvent& event);
    bool ProcessMnemonic(wxWindow* window, wxChar character);
    void CheckDefaultButton(wxWindow* oldFocus, wxWindow* newFocus);
    void CheckFocusChange();
    // The next (or previous) tab stop among the container's children after from, wrapping; null when none.
    static wxWindow* GetNextDlgTabItem(wxWindow* container, wxWindow* from, bool previous);

protected:
    bool OnCreateBar() override;

private:
    friend class CPropertyListPage;

    void InitBar(wxWindow* parent, int firstPage);
    void ForgetPage(CPropertyListPage* page);
    bool IsInside(const wxWindow* window) const;
    bool IsInActivePage(const wxWindow* window) const;
    wxWindow* FindNextMnemonicControl(wxWindow* window, wxChar character);
    wxWindow* FindMnemonicIn(wxWindow* container, wxWindow* start, wxChar character) const;
    void GotoControl(wxWindow* control, wxChar character);
    void TrackTopLevel();

    void OnPaint(wxPaintEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnIdle(wxIdleEvent& event);
    void OnTopActivate(wxActivateEvent& event);
    void OnBarFocus(wxFocusEvent& event);
    void OnSelChangePageList(wxCommandEvent& event);
    void OnCommand(wxCommandEvent& event);

    wxFont m_barFont;
    int m_barFontHeight = 0;
    int m_buttonHeight = 0;
    int m_listHeight = 0;
    bool m_hasButton = true;
    bool m_hasCaption = false;
    int m_activeIndex = 0;
    std::vector<CPropertyListPage*> m_visiblePages;
    std::vector<CPropertyListPage*> m_hiddenPages;
    wxWeakRef<wxWindow> m_pushButtonFocus;
    wxWeakRef<wxWindow> m_savedFocus;
    wxWeakRef<wxWindow> m_lastFocus;
    wxWeakRef<wxWindow> m_boundTop;
    wxWindow* m_parentWindow = nullptr;
    KTListBox* m_selector = nullptr;
    wxListBox* m_selectorWindow = nullptr;
    wxButton* m_button = nullptr;
    int m_fixedWidth = 0;
    int m_fixedHeight = 0;
    wxFont m_captionFont;
    KTString m_captionText;
    wxStaticText* m_captionStrip = nullptr;
};
