/*
 * Builds a bar of three image buttons and one text button and turns their clicks into menu
 * commands. The button objects live as long as the bar, but their windows are made in Create.
 * After that, size events put the windows back at their fixed places. For a docked bar the height
 * is worked out from the stored docked width.
 */
#include "app/CWebAssistantToolbar.h"

#include "app/CMainFrame.h"
#include "foundation/KTString.h"
#include "pages/KTImageButtons.h"
#include "pages/KTTextButtons.h"

#include <wx/app.h>

#include <algorithm>

namespace {

constexpr const char* kImageNames[3] = {"WebAssistantBack", "WebAssistantForward", "WebAssistantHome"};
// WS_CHILD | WS_VISIBLE, and the text button's mode: a check button with a drop-down arrow.
constexpr long kChildStyle = 0x50000000;
constexpr long kDropDownCheck = 8;
// Tool tips and fly-by prompts; the toolkit's extended bar style bit.
constexpr long kTipStyles = 0x30;
constexpr long kExtendedBarBit = 0x8;
constexpr int kButtonSize = 30;

} // namespace

CWebAssistantToolbar::CWebAssistantToolbar() {
    // Made here and not in Create, so the getters return objects even when Create has not run or
    // has failed.
    for (KTPictureBitmapButton*& button : m_buttons)
        button = new KTPictureBitmapButton;
    m_textButton = new KTTextButton;
}

CWebAssistantToolbar::~CWebAssistantToolbar() {
    for (KTPictureBitmapButton* button : m_buttons)
        delete button;
    delete m_textButton;
}

bool CWebAssistantToolbar::OnCreateBar() {
    m_extendedStyle |= kExtendedBarBit;
    return true;
}

bool CWebAssistantToolbar::Create(wxWindow* parent, long style, long extendedStyle, int id) {
    // 1. and 2.
    if (!CreateToolBar(parent, wxRect(0, 0, 154, 34), style, extendedStyle, id))
        return false;
    SetSize(154, 34);
    SetBarStyle(style | kTipStyles);
    for (int i = 0; i < 3; ++i) {
        m_buttons[i]->Create(kImageNames[i], kChildStyle, wxRect(), this, kButtonIds[i]);
        m_buttons[i]->AutoLoad();
    }
    KTString caption;
    caption.LoadString(kTextButtonCaptionId);
    m_textButton->Create(wxString::FromUTF8(caption.GetString()), kChildStyle | kDropDownCheck, wxRect(),
                         this, kButtonIds[3]);
    m_textButton->SetMode(kDropDownCheck);
    if (wxWindow* window = m_textButton->GetWindow(); window != nullptr && LightInterfaceFont().IsOk())
        window->SetFont(LightInterfaceFont());
    // A button's click is its command, sent to the bar's owner.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        wxWindow* owner = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
        // The new event keeps the button's id, so a menu handler for 10877 also answers the back
        // button.
        wxCommandEvent command(wxEVT_MENU, event.GetId());
        command.SetEventObject(this);
        (owner != nullptr ? owner : GetParent())->ProcessWindowEvent(command);
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // A size event can arrive before Create has finished; the flag holds placement back until
        // then.
        if (m_created)
            PlaceButtons();
    });
    SetMinimumSize(34, 34);
    m_created = 1;
    PlaceButtons();
    return true;
}

void CWebAssistantToolbar::PlaceButtons() {
    for (int i = 0; i < 4; ++i) {
        // Index 3 is the text button, matching the last entry of kButtonRects.
        wxWindow* window = i < 3 ? m_buttons[i]->GetWindow() : m_textButton->GetWindow();
        if (window != nullptr)
            window->SetSize(kButtonRects[i][0], kButtonRects[i][1], kButtonRects[i][2], kButtonRects[i][3]);
    }
}

wxSize CWebAssistantToolbar::CalcFixedLayout(bool, bool horizontal) const {
    return horizontal ? wxSize(32767, 38) : wxSize(38, 32767);
}

wxSize CWebAssistantToolbar::CalcDynamicLayout(int length, int mode) {
    const bool horizontal = (mode & kLayoutHorzDock) != 0;
    const bool vertical = (mode & kLayoutVertDock) != 0;
    // Only a docked query with length 0 is answered here; the rest goes to the base class.
    if ((mode & kLayoutCommit) != 0 || (!horizontal && !vertical) || length != 0)
        return CAppControlBar::CalcDynamicLayout(length, mode);
    const int width = GetDockedSize(horizontal).x;
    // At least one column remains, so the division below is never by zero. Width 90 gives 3 - 1 =
    // 2 columns, 3 / 2 = 1 row and height 38; width 89 gives one column, three rows and height 98.
    const int columns = std::max(width / kButtonSize - 1, 1);
    const int rows = std::max(3 / columns, 1);
    const int height = kButtonSize * rows + 8;
    SetDockedSize(horizontal, wxSize(width, height));
    return wxSize(width, height);
}
