#pragma once
// CTextSettingsPage: what a 3D text says and how: its string (edit 103, applied on every change of a
// text that is not empty), its font (the installed fonts in box 101, with a sample of the text under
// the highlighted font while the list is open) and the alignment of its lines (buttons 140, 141, 142).
// Button 237 opens the character window, whose picked character goes into the string after the edit's
// selection. Every edit is one undo step of string 6058.

#include "pages/CStringPropertyPage.h"

#include <array>
#include <memory>

#include <wx/font.h>

class CCharacterSelectionWindow;
class CFontData;
class CFontDataList;
class CFontDisplayWindow;
class KTBetterBitmapButton;
class KTEdit;
class KTFontComboBox;
class KTOwnerDrawnCombo;
class CTextObject;
class wxString;
class wxCommandEvent;

class CTextSettingsPage : public CStringPropertyPage {
public:
    static constexpr int kTemplateId = 2001;
    static constexpr unsigned kUndoStringId = 6058;
    // Texts longer than this are refused (the edit shows the object's text again).
    static constexpr size_t kMaxTextLength = 4096;
    enum : int {
        kFontBox = 101,
        kTextEdit = 103,
        kCharacterWindowId = 105,
        kLeftButton = 140,
        kCentreButton = 141,
        kRightButton = 142,
        kCharacterButton = 237,
    };
    static constexpr int kEditFontHeight = 20;

    CTextSettingsPage();
    ~CTextSettingsPage() override;

    // The installed fonts the box lists (not owned); the owner then calls FillListCombo.
    void SetFontList(CFontDataList* fonts) { m_fonts = fonts; }
    CFontDataList* GetFontList() const { return m_fonts; }
    // The box filled from the font list, the text's font selected; false without a list or controls.
    bool FillListCombo();
    // The box lists the fonts in list order, each entry's data its font.
    static void FillFontBox(KTOwnerDrawnCombo& box, const CFontDataList& fonts);
    // The string set on the text in one step, then the rebuild, bounds and the document's notification.
    static void ApplyTextToObject(CTextObject* text, const wxString& string, const KTPageEditContext& page);
    // The index of the text's font in the list; a font the list lacks gives the first one, applied.
    int GetFontIndex();
    void ApplyFont(CFontData* font);
    void SelectFontAt(int index);
    // The string of the edit applied to the text, unless empty.
    void ApplyText();
    void ApplyAlignment(int alignment);
    // The window's picked character after the edit's selection; the caret after it.
    void InsertCharacter();
    void OnCharacterSelButton();

    bool EnsureCreated() override;
    bool ClearControls() override;
    bool UpdateControls() override;
    void OnChange(KTChangeObject* sender, int changeCode, void* data) override;

    CCharacterSelectionWindow* GetCharacterWindow() const { return m_characterWindow; }
    CFontDisplayWindow* GetFontDisplayWindow() const { return m_fontDisplay; }
    KTBetterBitmapButton* GetAlignmentButton(int index) const { return m_alignmentButtons[size_t(index)].get(); }
    KTBetterBitmapButton* GetCharacterButton() const { return m_characterButton.get(); }
    int GetAlignment() const { return m_alignment; }
    const wxFont& GetEditFont() const { return m_editFont; }

protected:
    bool OnInitDialog() override;

private:
    void UpdateFontControls(bool selectInBox);
    void ShowObjectText();
    void CloseCharacterWindow();
    void OnFontSelChange(wxCommandEvent& event);
    void OnFontDropDown(wxCommandEvent& event);
    void OnFontCloseUp(wxCommandEvent& event);
    void OnNotify(wxCommandEvent& event);
    void OnButton(wxCommandEvent& event);

    CCharacterSelectionWindow* m_characterWindow = nullptr;
    CFontDisplayWindow* m_fontDisplay = nullptr;
    std::unique_ptr<KTBetterBitmapButton> m_characterButton;
    std::array<std::unique_ptr<KTBetterBitmapButton>, 3> m_alignmentButtons;
    std::unique_ptr<KTEdit> m_edit;
    wxFont m_editFont;
    std::unique_ptr<KTFontComboBox> m_fontBox;
    CFontDataList* m_fonts = nullptr;
    int m_alignment = 0;
    // A press of button 237 that closed the window through the loss of focus opens nothing.
    bool m_ignoreNextPress = false;
};
