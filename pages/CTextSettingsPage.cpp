/*
 * Edits the string, font and alignment of the edited text. Each edit changes the text object
 * inside an undo step and is then finished with FinishObjectEdit, while UpdateControls and
 * OnChange carry the object's values back to the controls. Two helper windows belong to the page:
 * a font sample that lives while the font list is dropped, and a character window whose choice is
 * inserted into the edit. Both are held as plain pointers and set to null when they are closed.
 */
#include "pages/CTextSettingsPage.h"

#include "app/CAppDoc.h"
#include "foundation/UndoManager.h"
#include "geometry/CFontData.h"
#include "geometry/CTextObject.h"
#include "pages/CCharacterSelectionWindow.h"
#include "pages/KTControls.h"
#include "pages/KTImageButtons.h"
#include "pages/KTObjectPageSupport.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "pages/KTPreviewControls.h"
#include "platform/MessageBox.h"

#include <wx/display.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {

// The position in both tables is the alignment value itself: 0 left, 1 centre, 2 right.
constexpr const char* kAlignmentImages[3] = {"JUSTIFYLEFT", "JUSTIFYCENTER", "JUSTIFYRIGHT"};
constexpr int kAlignmentIds[3] = {CTextSettingsPage::kLeftButton, CTextSettingsPage::kCentreButton,
                                  CTextSettingsPage::kRightButton};
constexpr int kButtonStyle = 9;

CTextObject* Text() {
    return CStringPropertyPage::GetEditedText();
}

} // namespace

CTextSettingsPage::CTextSettingsPage()
    : CStringPropertyPage(kTemplateId), m_characterButton(std::make_unique<KTBetterBitmapButton>(kCharacterButton)) {
}

CTextSettingsPage::~CTextSettingsPage() {
    // The font box is told to forget the sample window before that window is destroyed, so it
    // isn't left with a dangling pointer.
    if (m_fontBox != nullptr)
        m_fontBox->SetDisplayWindow(nullptr);
    if (m_fontDisplay != nullptr)
        m_fontDisplay->Destroy();
    if (m_characterWindow != nullptr)
        m_characterWindow->Destroy();
}

bool CTextSettingsPage::OnInitDialog() {
    CStringPropertyPage::OnInitDialog();
    m_edit = std::make_unique<KTEdit>(this, kTextEdit, 0);
    m_edit->SetWantsReturn(false);
    m_fontBox = std::make_unique<KTFontComboBox>(this, kFontBox, nullptr);
    // The buttons below the edit: right, centre and left alignment, then the character window's.
    wxRect rect(0, 0, 24, 22);
    // GetBottom is the last pixel row inside the edit, so adding 1 starts the buttons directly
    // below it.
    if (wxWindow* edit = FindWindow(kTextEdit))
        rect.SetPosition(wxPoint(edit->GetPosition().x, edit->GetRect().GetBottom() + 1));
    // With the edit at x = 10 the right, centre and left buttons start at 10, 34 and 58. The loop
    // leaves x at 82, and the extra 4 pixels put the character button at 86.
    for (int index : {2, 1, 0}) {
        m_alignmentButtons[size_t(index)] = std::make_unique<KTBetterBitmapButton>(kAlignmentIds[index]);
        KTBetterBitmapButton& button = *m_alignmentButtons[size_t(index)];
        button.Create(kAlignmentImages[index], kButtonStyle, rect, this, kAlignmentIds[index]);
        button.AutoLoad();
        rect.x += 24;
    }
    rect.x += 4;
    m_characterButton->Create("CHARACTERSEL", kButtonStyle, rect, this, kCharacterButton);
    m_characterButton->AutoLoad();
    Bind(wxEVT_COMBOBOX, &CTextSettingsPage::OnFontSelChange, this, kFontBox);
    Bind(wxEVT_COMBOBOX_DROPDOWN, &CTextSettingsPage::OnFontDropDown, this, kFontBox);
    Bind(wxEVT_COMBOBOX_CLOSEUP, &CTextSettingsPage::OnFontCloseUp, this, kFontBox);
    Bind(KT_EVT_NOTIFY, &CTextSettingsPage::OnNotify, this);
    Bind(wxEVT_BUTTON, &CTextSettingsPage::OnButton, this);
    // The created state must be set before the list is filled, because FillListCombo gives up
    // without it.
    SetPageState(kStateCreated);
    FillListCombo();
    return true;
}

// Answers false while the font list, the controls or the combo is missing. Choosing the selection
// can also change the text's font, as GetFontIndex applies one when the text's own isn't in the
// list.
bool CTextSettingsPage::FillListCombo() {
    KTOwnerDrawnCombo* combo = m_fontBox != nullptr ? m_fontBox->GetCombo() : nullptr;
    if (m_fonts == nullptr || !AreControlsCreated() || combo == nullptr)
        return false;
    FillFontBox(*combo, *m_fonts);
    combo->SetSelection(GetFontIndex());
    return true;
}

// Items are appended in the order of the font list, because SelectFontAt uses the box's index as a
// position in that list. Each item also carries its font as client data, which the sample window
// reads. Freeze and Thaw hold back repainting while the box is rebuilt.
void CTextSettingsPage::FillFontBox(KTOwnerDrawnCombo& box, const CFontDataList& fonts) {
    box.Freeze();
    box.Clear();
    for (KTPosition pos = fonts.GetHeadPosition(); pos != nullptr;) {
        CFontData* font = fonts.GetFont(pos);
        fonts.GetNext(pos);
        box.Append(wxString::FromUTF8(font->GetName().GetString()), font);
    }
    box.Thaw();
}

// Returns the position of the text's font in the list, or -1 for no selection when there is no
// text or the list is missing or empty. This isn't a pure lookup: a text whose font is missing
// from the list is given the first font, which goes through an undo step.
int CTextSettingsPage::GetFontIndex() {
    CTextObject* text = Text();
    if (m_fonts == nullptr || m_fonts->GetCount() == 0 || text == nullptr)
        return -1;
    if (text->GetFont() != nullptr) {
        const int index = m_fonts->IndexOf(text->GetFont());
        if (index >= 0)
            return index;
    }
    // A font that is not installed: the text takes the first installed one.
    ApplyFont(m_fonts->GetFont(m_fonts->GetHeadPosition()));
    return 0;
}

void CTextSettingsPage::ApplyFont(CFontData* font) {
    CTextObject* text = Text();
    const KTPageEditContext page = EditContext();
    if (!AreControlsCreated() || text == nullptr || page.document == nullptr)
        return;
    BeginUndoStepById(kUndoStringId, this);
    text->SetFont(font);
    UndoManager::EndStep();
    FinishObjectEdit(page, true);
}

// Takes a box selection, where -1 means that nothing is selected and is ignored.
void CTextSettingsPage::SelectFontAt(int index) {
    if (index < 0 || m_fonts == nullptr)
        return;
    if (KTPosition pos = m_fonts->FindIndex(index))
        ApplyFont(m_fonts->GetFont(pos));
}

void CTextSettingsPage::UpdateFontControls(bool selectInBox) {
    CTextObject* text = Text();
    if (!AreControlsCreated() || text == nullptr)
        return;
    // This comes before the font is read below, since GetFontIndex may replace it; the edit and
    // the character window then get the new one. The selection handler passes false because the
    // box already shows its choice.
    if (selectInBox && m_fontBox->GetCombo() != nullptr)
        m_fontBox->GetCombo()->SetSelection(GetFontIndex());
    if (text->GetFont() != nullptr) {
        const wxFont font = KTFontOfHeight(text->GetFont(), kEditFontHeight);
        // If no usable font comes back, the edit keeps the one it has.
        if (font.IsOk()) {
            m_editFont = font;
            if (wxWindow* edit = FindWindow(kTextEdit)) {
                edit->SetFont(m_editFont);
                edit->Refresh();
            }
        }
    }
    if (m_characterWindow != nullptr)
        m_characterWindow->SetFont(text->GetFont());
}

void CTextSettingsPage::OnFontSelChange(wxCommandEvent& event) {
    KTOwnerDrawnCombo* combo = m_fontBox->GetCombo();
    if (combo == nullptr || event.GetEventObject() != combo) {
        event.Skip();
        return;
    }
    SelectFontAt(combo->GetSelection());
    UpdateFontControls(false);
}

void CTextSettingsPage::OnFontDropDown(wxCommandEvent& event) {
    event.Skip();
    KTOwnerDrawnCombo* combo = m_fontBox->GetCombo();
    if (combo == nullptr)
        return;
    if (m_fontDisplay == nullptr) {
        const wxRect box = combo->GetScreenRect();
        // Until the list is shown its bottom edge isn't known, so the sample starts out below the
        // box itself.
        int bottom = box.GetBottom();
        if (wxWindow* popup = combo->GetPopupWindow(); popup != nullptr && popup->IsShown())
            bottom = popup->GetScreenRect().GetBottom();
        m_fontDisplay = new CFontDisplayWindow;
        m_fontDisplay->CreatePopup(this, wxRect(box.x, bottom + 1, box.width, 56));
    }
    if (CTextObject* text = Text())
        m_fontDisplay->SetSampleText(wxString::FromUTF8(text->GetText().GetString()));
    if (combo->GetSelection() >= 0)
        m_fontDisplay->SetFont(static_cast<const CFontData*>(combo->GetClientData(unsigned(combo->GetSelection()))));
    m_fontDisplay->Show();
    m_fontDisplay->Raise();
    m_fontBox->SetDisplayWindow(m_fontDisplay);
    // The list drops after this notification: the sample moves below it once it is shown.
    CallAfter([this] {
        // This runs later from the event loop, when the list may have closed again and the sample
        // may be gone, so everything is looked up and checked anew.
        KTOwnerDrawnCombo* box = m_fontBox != nullptr ? m_fontBox->GetCombo() : nullptr;
        wxWindow* popup = box != nullptr ? box->GetPopupWindow() : nullptr;
        if (m_fontDisplay != nullptr && popup != nullptr && popup->IsShown()) {
            const wxRect list = popup->GetScreenRect();
            m_fontDisplay->Move(list.x, list.GetBottom() + 1);
            m_fontDisplay->Raise();
        }
    });
}

void CTextSettingsPage::OnFontCloseUp(wxCommandEvent& event) {
    event.Skip();
    // The box lets go of the sample before it is destroyed, and the null pointer makes the next
    // drop create a new one.
    m_fontBox->SetDisplayWindow(nullptr);
    if (m_fontDisplay != nullptr) {
        m_fontDisplay->Hide();
        m_fontDisplay->Destroy();
        m_fontDisplay = nullptr;
    }
}

void CTextSettingsPage::ApplyText() {
    CTextObject* text = Text();
    const KTPageEditContext page = EditContext();
    if (!AreControlsCreated() || text == nullptr || page.document == nullptr || m_edit == nullptr)
        return;
    const wxString typed = m_edit->GetText();
    // An empty edit is not applied; the object keeps its last text.
    if (typed.empty())
        return;
    // A text of exactly kMaxTextLength characters is still accepted. A longer one is dropped, and
    // the edit goes back to the object's text.
    if (typed.length() > kMaxTextLength) {
        // Longer texts are refused rather than built glyph by glyph for minutes.
        platform::Beep();
        ShowObjectText();
        return;
    }
    ApplyTextToObject(text, typed, page);
}

void CTextSettingsPage::ApplyTextToObject(CTextObject* text, const wxString& string, const KTPageEditContext& page) {
    BeginUndoStepById(kUndoStringId, page.listener);
    text->SetText(KTString(string.utf8_str().data()));
    UndoManager::EndStep();
    FinishObjectEdit(page, true);
}

// Serves the buttons and the display alike: it first checks the matching button, then stores the
// alignment unless the page is being filled. Values outside 0 to 2 are ignored.
void CTextSettingsPage::ApplyAlignment(int alignment) {
    CTextObject* text = Text();
    if (!AreControlsCreated() || text == nullptr || alignment < 0 || alignment > 2)
        return;
    m_alignment = alignment;
    for (int i = 0; i < 3; ++i)
        if (m_alignmentButtons[size_t(i)] != nullptr)
            m_alignmentButtons[size_t(i)]->OnSetCheck(i == alignment ? 1 : 0);
    const KTPageEditContext page = EditContext();
    if (page.document == nullptr || IsFilling())
        return;
    // OnChange also gets here while an undo or redo restores the alignment. No new step is begun
    // then, as the change is already part of the one being replayed.
    const bool replaying = UndoManager::IsUndoing() || UndoManager::IsRedoing();
    if (!replaying)
        BeginUndoStepById(kUndoStringId, this);
    text->SetAlignment(alignment);
    if (!replaying)
        UndoManager::EndStep();
    FinishObjectEdit(page, true);
}

// Works as a toggle: a press opens the character window, and a press while it is open closes it. A
// press already used up by closing the window just clears the flag and releases the button.
void CTextSettingsPage::OnCharacterSelButton() {
    CTextObject* text = Text();
    if (!AreControlsCreated() || text == nullptr)
        return;
    if (m_ignoreNextPress) {
        m_ignoreNextPress = false;
        m_characterButton->OnSetCheck(0);
        return;
    }
    if (m_characterWindow != nullptr) {
        CloseCharacterWindow();
        return;
    }
    wxWindow* edit = FindWindow(kTextEdit);
    if (edit == nullptr)
        return;
    const wxRect field = edit->GetScreenRect();
    // An edit that lies on no display gives a negative index, and display 0 is used instead.
    // GetBottom is the last row, so 1 is added to get the edge.
    const int screenHeight = wxDisplay(wxDisplay::GetFromWindow(edit) >= 0 ? unsigned(wxDisplay::GetFromWindow(edit))
                                                                            : 0u)
                                 .GetGeometry()
                                 .GetBottom() +
                             1;
    const int top = field.y;
    // The window is six edit heights tall but stops 40 pixels above the screen's lower edge. With
    // a height of 20 on a 1080 pixel screen, a top of 100 gives 120 pixels and a top of 1000 gives
    // 40. At 1050 the difference is -10, and the limit below raises it to 1.
    const int bottom = std::min(top + 6 * field.height, screenHeight - 40);
    // The first column right of the edit, plus a gap of 2 pixels.
    const int left = field.GetRight() + 1 + 2;
    auto* window = new CCharacterSelectionWindow;
    // The member is set only after creation succeeds, so a failed window never counts as open and
    // the button is released.
    if (!window->Create(wxBORDER_SIMPLE, wxRect(left, top, 200, std::max(1, bottom - top)), this,
                        kCharacterWindowId)) {
        window->Destroy();
        m_characterButton->OnSetCheck(0);
        return;
    }
    m_characterWindow = window;
    m_characterWindow->SetFont(text->GetFont());
    m_characterButton->OnSetCheck(1);
}

void CTextSettingsPage::CloseCharacterWindow() {
    if (m_characterWindow == nullptr)
        return;
    // Destroy defers the deletion: the window may be inside its own handler.
    CCharacterSelectionWindow* window = m_characterWindow;
    // The member is cleared before the window is hidden, so a close notification sent while hiding
    // finds null in OnNotify and is ignored.
    m_characterWindow = nullptr;
    window->Hide();
    window->Destroy();
    m_characterButton->OnSetCheck(0);
}

void CTextSettingsPage::InsertCharacter() {
    CTextObject* text = Text();
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kTextEdit));
    if (m_characterWindow == nullptr || !AreControlsCreated() || text == nullptr || edit == nullptr)
        return;
    long start = 0, end = 0;
    edit->GetSelection(&start, &end);
    const wxString current = edit->GetValue();
    // The character goes in at the end of the selection and replaces nothing: with "bc" selected
    // in "abcd", inserting X gives "abcXd" with the caret at 4. The position is held within the
    // text's length.
    const size_t at = std::min(size_t(std::max(0L, end)), current.length());
    const wxString updated =
        current.Left(at) + wxString(wxUniChar(unsigned(m_characterWindow->GetSelected())), 1) + current.Mid(at);
    m_edit->SetText(updated);
    // Set after the whole text has been replaced, so that the caret stands behind the new
    // character and a following one is inserted there.
    edit->SetSelection(long(at) + 1, long(at) + 1);
    edit->ShowPosition(long(at) + 1);
    ApplyText();
    SetHasContent(true);
}

void CTextSettingsPage::ShowObjectText() {
    if (CTextObject* text = Text(); text != nullptr && m_edit != nullptr)
        m_edit->SetText(wxString::FromUTF8(text->GetText().GetString()));
}

bool CTextSettingsPage::EnsureCreated() {
    // A page window that couldn't be made is reported as false; otherwise the focus goes to the
    // edit when there is a text to type into.
    if (!CStringPropertyPage::EnsureCreated())
        return false;
    if (AreControlsCreated() && Text() != nullptr)
        if (wxWindow* edit = FindWindow(kTextEdit))
            edit->SetFocus();
    return true;
}

bool CTextSettingsPage::UpdateControls() {
    CTextObject* text = Text();
    if (!AreControlsCreated() || text == nullptr)
        return true;
    // While filling is set, ApplyAlignment checks the buttons and stops, so showing the object's
    // alignment doesn't write it back as an edit.
    SetPageState(kStateFilling);
    EnableControls(true);
    UpdateFontControls(true);
    ShowObjectText();
    ApplyAlignment(text->GetAlignment());
    ClearPageState(kStateFilling);
    return true;
}

bool CTextSettingsPage::ClearControls() {
    if (!AreControlsCreated())
        return true;
    SetPageState(kStateFilling);
    // Emptying the edit leaves the object's text alone, because ApplyText ignores an empty string.
    m_edit->SetText(wxString());
    if (m_fontBox->GetCombo() != nullptr)
        m_fontBox->GetCombo()->SetSelection(wxNOT_FOUND);
    EnableControls(false);
    ClearPageState(kStateFilling);
    return true;
}

void CTextSettingsPage::OnChange(KTChangeObject* sender, int changeCode, void*) {
    if (!AreControlsCreated())
        return;
    if (!AcceptNotifier(this, sender, Text()))
        return;
    if (changeCode == CTextObject::changeAlignment)
        ApplyAlignment(Text()->GetAlignment());
    else if (changeCode == CTextObject::changeText)
        ShowObjectText();
}

void CTextSettingsPage::OnNotify(wxCommandEvent& event) {
    const int id = event.GetId();
    const int code = event.GetInt();
    if (id == kTextEdit && code == KT_EN_CHANGE) {
        // Every change notification from the edit is applied at once, so each one accepted makes
        // its own undo step.
        ApplyText();
    } else if (id == kCharacterWindowId && code == CCharacterSelectionWindow::kSelectedCode) {
        InsertCharacter();
    } else if (id == kCharacterWindowId && code == KTN_CHARSELCLOSE) {
        // A close notification counts only when it comes from the window now held; one from a
        // window already let go is dropped.
        if (m_characterWindow == nullptr || event.GetEventObject() != m_characterWindow)
            return;
        // A press on button 237 that took the focus from the window closes it and opens nothing.
        if (wxWindow* button = FindWindow(kCharacterButton)) {
            const wxMouseState mouse = wxGetMouseState();
            // Noted before the window closes, because the button's own event arrives later and
            // would otherwise find no window and open a new one.
            m_ignoreNextPress =
                mouse.LeftIsDown() && button->GetScreenRect().Contains(mouse.GetPosition());
        }
        CloseCharacterWindow();
    } else {
        event.Skip();
    }
}

// The place of the id in kAlignmentIds is passed on as the alignment, so the table's order has to
// match the values.
void CTextSettingsPage::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id == kCharacterButton)
        OnCharacterSelButton();
    else if (const int index = IndexOfId(kAlignmentIds, id); index >= 0)
        ApplyAlignment(index);
    else
        event.Skip();
}
