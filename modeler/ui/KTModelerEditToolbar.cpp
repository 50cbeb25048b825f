/*
 * Builds the row of tool buttons from one static table and keeps it working as a thin relay to the
 * main frame. Create makes the child windows, binds the handlers and sets m_controlsCreated, after
 * which PlaceButtons lays them out on each size event. A click becomes a menu command sent to the
 * main window, and a UI update is passed to the frame, whose answer is copied back to the button.
 * ButtonIndex ties window ids to table rows for both.
 */
#include "modeler/ui/KTModelerEditToolbar.h"

#include <wx/app.h>
#include <wx/menu.h>

#include <algorithm>

#include "app/AppResources.h"
#include "app/CMainFrame.h"
#include "app/CommandIds.h"
#include "modeler/ui/KTModelerCommandIds.h"
#include "pages/KTImageButtons.h"
#include "pages/KTTextButtons.h"

using namespace modelercmd;

// A row's position is its button's index in m_buttons and in ButtonPositions, so inserting or
// moving a row also means changing kGroupStarts and kButtonCount.
const std::array<KTModelerEditToolbar::Button, KTModelerEditToolbar::kButtonCount>
    KTModelerEditToolbar::kButtons = {{
        {57603, 57603, 0}, // save
        {kCubeTool, 9213, 9},
        {kConeTool, 9183, 9},
        {kPlaneTool, 9221, 9},
        {kPyramidTool, 9220, 9},
        {kSphereTool, 9182, 9},
        {kGeoSphereTool, 10833, 9},
        {kTorusTool, 9184, 9},
        {kCylinderTool, 9219, 9},
        {kPolyhedronTool, 9214, 9}, // tools
        {kSelectVertices, 10613, 9},
        {kSelectSoftVertices, 10614, 9},
        {kSelectEdges, 10615, 9},
        {kSelectFaces, 10616, 9},
        {kSelectSurfaceGroups, 10617, 9},
        {kSelectSmoothingGroups, 10618, 9}, // selection modes
        {kMover, 10624, 9},
        {kRotator, 10629, 9},
        {kUniformScaler, 10634, 9},
        {kExtrudeAlongNormals, 10641, 9},
        {kTextureEditMode, 10765, 9},
        {kFalloffSelection, 10622, 9},
        {kEdgeTurnMode, 10612, 9}, // texture and edge modes
        {kFrameScene, 9807, 0},    // conversion
        {kUndo, 57643, 0},
        {kRedo, 57644, 0}, // undo, redo
    }};

namespace {

// The first button of each group after the first.
constexpr int kGroupStarts[] = {1, 10, 16, 20, 23, 24};
// The second button's x, 42, is the first one's 4 plus its width of 30 and a gap of 8. The text
// gap of 38 is likewise one button and one group gap.
constexpr int kFirstX = 4;
constexpr int kGroupX = 42;
constexpr int kGroupGap = 8;
constexpr int kTextGap = 38;
constexpr uint32_t kRed = 255;

// The caption's room inside the button's face, clear of its 3D edges.
constexpr int kCaptionMargin = 4;

// The button's width for its caption in the font, clear of the face's edges; never below the width.
int WidthForCaption(wxWindow* button, const wxFont& font, int width) {
    // The font is set before measuring, since GetTextExtent uses the window's current font. With a
    // width of 90, a 100 pixel caption gives 108 and a 70 pixel one stays at 90.
    if (font.IsOk())
        button->SetFont(font);
    int w = 0, h = 0;
    button->GetTextExtent(button->GetLabel(), &w, &h);
    return std::max(width, w + 2 * kCaptionMargin);
}

} // namespace

// The button objects exist from here on, but their windows only after Create, so GetWindow is
// checked for null before use.
KTModelerEditToolbar::KTModelerEditToolbar() {
    for (auto& button : m_buttons)
        button = std::make_unique<KTTransparentButton>();
    m_text = std::make_unique<KTTextButton>();
}

// Defined here because destroying the unique_ptr members needs the complete button types, which
// the header only declares.
KTModelerEditToolbar::~KTModelerEditToolbar() = default;

bool KTModelerEditToolbar::Create(wxWindow* parent, long style, long extendedStyle, int id) {
    if (!CreateToolBar(parent, wxRect(0, 0, 154, 34), style, extendedStyle, id))
        return false;
    SetSize(154, 34);
    SetBarStyle(style | 0x30);
    for (int i = 0; i < kButtonCount; ++i) {
        const Button& b = kButtons[size_t(i)];
        m_buttons[size_t(i)]->Create(wxString(), b.mode, wxRect(0, 0, 29, 29), this, cmd::WindowId(b.command),
                                     b.image, 0xFFFFFFFFu);
        if (wxWindow* window = m_buttons[size_t(i)]->GetWindow()) {
            const wxString text = LoadStringText(unsigned(b.command));
            // The string may hold a prompt and a tip split by a line break: "Undo the last
            // action\nUndo" gives the tip "Undo". Without a break the whole text is the tip.
            const int split = text.Find('\n');
            window->SetToolTip(split != wxNOT_FOUND ? text.Mid(size_t(split) + 1) : text);
        }
    }
    // The menu text without its mnemonic mark.
    m_text->Create(wxStripMenuCodes(LoadStringText(kTextStringId)), 9, wxRect(0, 0, 90, 30), this,
                   cmd::WindowId(kTextButtonId));
    if (wxWindow* text = m_text->GetWindow())
        m_textWidth = WidthForCaption(text, LightInterfaceFont(), 90);
    SetMinimumSize(34, 34);
    m_text->SetFaceColor(kRed);
    Bind(wxEVT_SIZE, &KTModelerEditToolbar::OnSize, this);
    Bind(wxEVT_UPDATE_UI, &KTModelerEditToolbar::OnUpdateButton, this);
    Bind(wxEVT_BUTTON, &KTModelerEditToolbar::OnButton, this);
    // Must be set before the PlaceButtons call, which does nothing while the flag is false.
    m_controlsCreated = true;
    PlaceButtons();
    return true;
}

std::array<int, KTModelerEditToolbar::kButtonCount + 1> KTModelerEditToolbar::ButtonPositions() {
    std::array<int, kButtonCount + 1> positions{};
    positions[0] = kFirstX;
    int x = kGroupX;
    for (int i = 1; i < kButtonCount; ++i) {
        // Button 1 already stands at kGroupX, so stepping starts with button 2. Button 9 is at 42
        // + 8 * 30 = 282, and button 10 starts a group at 282 + 30 + 8 = 320. The last button
        // lands at 802 and the text button at 840.
        if (i > 1) {
            x += kButtonSize;
            if (std::find(std::begin(kGroupStarts), std::end(kGroupStarts), i) != std::end(kGroupStarts))
                x += kGroupGap;
        }
        positions[size_t(i)] = x;
    }
    positions[kButtonCount] = x + kTextGap;
    return positions;
}

void KTModelerEditToolbar::OnSize(wxSizeEvent& event) {
    event.Skip();
    PlaceButtons();
}

void KTModelerEditToolbar::PlaceButtons() {
    if (!m_controlsCreated)
        return;
    const auto positions = ButtonPositions();
    for (int i = 0; i < kButtonCount; ++i)
        if (wxWindow* button = m_buttons[size_t(i)]->GetWindow())
            button->SetSize(positions[size_t(i)], kButtonY, kButtonSize, kButtonSize);
    if (wxWindow* text = m_text->GetWindow())
        text->SetSize(positions[kButtonCount], kButtonY, m_textWidth, kButtonSize);
}

// Returns the table index, kButtonCount for the text button, or -1 for a foreign id. Callers must
// handle kButtonCount apart, as it is past the end of m_buttons.
int KTModelerEditToolbar::ButtonIndex(int windowId) const {
    for (int i = 0; i < kButtonCount; ++i)
        if (cmd::WindowId(kButtons[size_t(i)].command) == windowId)
            return i;
    return windowId == cmd::WindowId(kTextButtonId) ? kButtonCount : -1;
}

void KTModelerEditToolbar::OnButton(wxCommandEvent& event) {
    if (ButtonIndex(event.GetId()) < 0) {
        event.Skip();
        return;
    }
    // A button's click is its command, sent on the frame's route (the active view first).
    wxWindow* mainWindow = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(this);
    (mainWindow != nullptr ? mainWindow : wxGetTopLevelParent(this))->ProcessWindowEvent(command);
}

void KTModelerEditToolbar::OnUpdateButton(wxUpdateUIEvent& event) {
    const int index = ButtonIndex(event.GetId());
    wxWindow* window = index < 0               ? nullptr
                       : index == kButtonCount ? m_text->GetWindow()
                                               : m_buttons[size_t(index)]->GetWindow();
    auto* frame = dynamic_cast<CMainFrame*>(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    // The sender is compared too, so an update event that merely shares a button's id is passed on
    // rather than answered here.
    if (window == nullptr || event.GetEventObject() != window || frame == nullptr) {
        event.Skip();
        return;
    }
    // The command's update handler decides, as a menu item's would.
    wxUpdateUIEvent update(event.GetId());
    update.SetEventObject(frame);
    const bool handled = frame->ProcessWindowEvent(update);
    // Only a state that the handler really set is copied; otherwise the button keeps the one it
    // has.
    if (handled && update.GetSetEnabled())
        event.Enable(update.GetEnabled());
    if (handled && update.GetSetChecked()) {
        const int state = update.GetChecked() ? 1 : 0;
        if (index == kButtonCount)
            m_text->OnSetCheck(state);
        else
            m_buttons[size_t(index)]->OnSetCheck(state);
    }
}

wxSize KTModelerEditToolbar::CalcFixedLayout(bool, bool horizontal) const {
    return horizontal ? wxSize(0x7FFF, 38) : wxSize(38, 0x7FFF);
}

wxSize KTModelerEditToolbar::CalcDynamicLayout(int length, int mode) {
    const bool horizontal = (mode & kLayoutHorzDock) != 0;
    const bool vertical = (mode & kLayoutVertDock) != 0;
    // Only a docked query with no length and no commit is worked out here; the base class answers
    // the rest.
    if ((mode & kLayoutCommit) != 0 || (!horizontal && !vertical) || length != 0)
        return CAppControlBar::CalcDynamicLayout(length, mode);
    const wxSize docked = GetDockedSize(horizontal);
    const int w = docked.x;
    // A docked width of 154 gives 154 / 30 - 1 = 4 columns, 26 / 4 = 6 rows and a height of 188.
    // The lower limits of 1 keep a narrow bar from dividing by zero.
    const int columns = std::max(w / kButtonSize - 1, 1);
    const int rows = std::max(kButtonCount / columns, 1);
    const wxSize size(w, kButtonSize * rows + 8);
    SetDockedSize(horizontal, wxSize(docked.x, size.y));
    return size;
}
