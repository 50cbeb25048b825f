/*
 * Lays out the preview and export controls around a film reel and relays what the user does with
 * them. Create places the children by the reel's preferred height, and OnSize later stretches the
 * reel and moves the right-hand column along with it. SetFrames hands the frames to the reel and
 * keeps the caller's step pointer, through which OnSpin writes. Clicks and step changes leave as
 * menu commands to the parent, while the file-size command is answered here from the reel's byte
 * total.
 */
#include "pages/CPreviewAnimationToolbar.h"

#include "app/AppResources.h"
#include "app/CMainFrame.h"
#include "editors/CAnimationReel.h"
#include "pages/KTImageButtons.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

// The transparent buttons' highlight: white.
constexpr uint32_t kWhiteHighlight = 0xFFFFFFFF;
// The toggle's button mode.
constexpr long kToggleMode = 9;

void UseControlFont(wxWindow* window) {
    const wxFont& font = LightInterfaceFont();
    if (font.IsOk())
        window->SetFont(font);
}

// Right and bottom are exclusive: Corners(5, 25, 205, 49) is 200 wide and 24 high.
wxRect Corners(int left, int top, int right, int bottom) {
    return wxRect(left, top, right - left, bottom - top);
}

} // namespace

CPreviewAnimationToolbar::CPreviewAnimationToolbar() {
    // The button objects exist from construction on, before Create gives them windows, so GetLogo
    // and EnableFrameControls can dereference them at any time.
    for (auto& button : m_buttons)
        button = std::make_unique<KTTransparentButton>();
    m_multiSelect = std::make_unique<KTTransparentButton>();
    m_vectorLogo = std::make_unique<KTStaticBitmapButton>();
    m_secondLogo = std::make_unique<KTStaticBitmapButton>();
}

CPreviewAnimationToolbar::~CPreviewAnimationToolbar() = default;

void CPreviewAnimationToolbar::CreateReel(const wxRect& rect) {
    // The film-reel strip of the rendered frames (a visible child).
    auto* reel = new CAnimationReel;
    // After success the window belongs to its parent. After failure the reel is deleted and a
    // plain window takes its place and id, so layout code can rely on m_reel, while
    // m_animationReel stays null and must be tested before use.
    if (reel->CreateReel(0x50000000, rect, this, kReelId)) {
        m_animationReel = reel;
        m_reel = reel;
    } else {
        delete reel;
        m_reel = new wxWindow(this, kReelId, rect.GetPosition(), rect.GetSize(), wxBORDER_SUNKEN);
    }
}

int64_t CPreviewAnimationToolbar::ReelByteCount() const {
    return m_animationReel != nullptr ? m_animationReel->GetSizeTotal() : 0;
}

bool CPreviewAnimationToolbar::Create(wxWindow* parent, long style, int id) {
    // The layout follows the reel's own height.
    m_reelHeight = CAnimationReel().GetPreferredHeight();
    const int r = m_reelHeight;
    // A height of 64 gives a bar of 231 by 96.
    SetMinimumSize(r + 167, r + 32);
    if (!CAppControlBar::Create(parent, wxRect(0, 0, r + 167, r + 32), style, id))
        return false;
    SetSize(r + 167, r + 32);
    SetBarStyle(GetBarStyle() | kSizeDynamic | kToolTips | kFlyBy);
    auto button = [this](int buttonId, unsigned textId, const wxRect& rect) {
        auto* made = new wxButton(this, buttonId, LoadStringText(textId), rect.GetPosition(), rect.GetSize());
        UseControlFont(made);
        return made;
    };
    m_previewButton = button(kPreviewId, kPreviewTextId, Corners(5, 25, 205, 49));
    m_previewSelectedButton = button(kPreviewSelectedId, kPreviewSelectedTextId, Corners(5, 51, 205, 75));
    m_frameStepButton = button(kFrameStepButtonId, kFrameStepTextId, Corners(5, 77, 189, 101));
    const wxRect spin = Corners(189, 76, 205, 101);
    m_frameStepSpin = new wxSpinButton(this, kFrameStepSpinId, spin.GetPosition(), spin.GetSize(), wxSP_VERTICAL);
    UseControlFont(m_frameStepSpin);
    // The strip starts out three times as wide as the reel height, 192 for 64; OnSize then fits it
    // to the bar.
    CreateReel(Corners(210, 25, 3 * r + 210, r + 30));
    // Outer minus client width is both borders together. With r = 64 and 4 pixels of border the
    // button row starts at y = 65.
    const int border = m_reel->GetSize().x - m_reel->GetClientSize().x;
    const int y = r + border - 3;
    // Six buttons at a pitch of 28 cover x from 5 to 173, which leaves the toggle its place at
    // 177.
    for (int i = 0; i < 6; ++i)
        m_buttons[i]->Create(wxString(), 0, wxRect(5 + 28 * i, y, 28, 28), this, kTransparentButtonIds[i],
                             unsigned(kTransparentButtonIds[i]), kWhiteHighlight);
    m_multiSelect->Create(wxString(), kToggleMode, Corners(177, y, 205, y + 28), this, kMultiSelectId,
                          unsigned(kMultiSelectId), kWhiteHighlight);
    m_exportButton = button(kExportId, kExportTextId, Corners(182, 25, 332, 49));
    m_exportFramesButton = button(kExportFramesId, kExportFramesTextId, Corners(182, 51, 332, 75));
    // Both logos are created at the same spot and the second is hidden, so they do not overlap at
    // the start. ShowRendererLogo swaps them.
    m_vectorLogo->Create("POLMOLOGO", 0, wxRect(182, 83, 1, 1), this, kVectorLogoId);
    m_vectorLogo->AutoLoad();
    m_secondLogo->Create("VESKLOGO", 0, wxRect(182, 83, 1, 1), this, kSecondLogoId);
    m_secondLogo->AutoLoad();
    if (wxWindow* second = m_secondLogo->GetWindow())
        second->Hide();
    m_sizeLabel = new wxStaticText(this, wxID_ANY, wxString(), wxPoint(182, 85), wxSize(150, 16),
                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    UseControlFont(m_sizeLabel);
    // The height comes from a string, and its sign is dropped: "-12" gives 12. Text without a
    // leading number gives 0, which falls back to the default font size.
    const int height = std::abs(std::atoi(LoadStringText(kBoldFontHeightId).utf8_string().c_str()));
    wxFontInfo info = height > 0 ? wxFontInfo(wxSize(0, height)) : wxFontInfo();
    m_boldFont = wxFont(info.Bold().FaceName(LoadStringText(kFontFaceId)));
    auto caption = [this](unsigned textId, const wxRect& rect) {
        auto* made = new wxStaticText(this, wxID_ANY, LoadStringText(textId), rect.GetPosition(), rect.GetSize(),
                                      wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
        if (m_boldFont.IsOk())
            made->SetFont(m_boldFont);
        return made;
    };
    m_statusCaption = caption(kStatusTextId, Corners(0, 2, 100, 18));
    m_secondCaption = caption(kSecondCaptionTextId, Corners(101, 2, 201, 18));
    // The frame controls stay disabled until SetFrames gets a positive count.
    EnableFrameControls(false);
    m_width = r + 167;
    m_height = r + 32;
    Bind(wxEVT_SIZE, &CPreviewAnimationToolbar::OnSize, this);
    Bind(wxEVT_PAINT, &CPreviewAnimationToolbar::OnPaint, this);
    Bind(wxEVT_SPIN, &CPreviewAnimationToolbar::OnSpin, this, kFrameStepSpinId);
    Bind(wxEVT_BUTTON, &CPreviewAnimationToolbar::OnButton, this);
    Bind(wxEVT_MENU, &CPreviewAnimationToolbar::OnFileSize, this, kFileSizeCommand);
    // Set last because OnSize uses the reel, captions, buttons and size label without null tests.
    m_created = true;
    return true;
}

wxWindow* CPreviewAnimationToolbar::GetLogo(bool second) const {
    return (second ? m_secondLogo : m_vectorLogo)->GetWindow();
}

void CPreviewAnimationToolbar::EnableFrameControls(bool enable) {
    // The preview-selected button and the two export buttons are not touched here. Null entries
    // are skipped, so the call also works before Create.
    for (wxWindow* window : {static_cast<wxWindow*>(m_previewButton), static_cast<wxWindow*>(m_frameStepButton),
                             static_cast<wxWindow*>(m_frameStepSpin), m_multiSelect->GetWindow(), m_reel})
        if (window != nullptr)
            window->Enable(enable);
}

void CPreviewAnimationToolbar::ShowRendererLogo(bool second) {
    // The two logos get opposite states, so one shows at a time.
    if (wxWindow* logo = GetLogo(true))
        logo->Show(second);
    if (wxWindow* logo = GetLogo(false))
        logo->Show(!second);
}

// The step pointer is kept, not its value: the caller's variable must live until another call
// replaces the pointer. Passing null detaches it, and the spin then reports nothing.
bool CPreviewAnimationToolbar::SetFrames(int count, CPreviewFrame* frames, int32_t* step, uint8_t* flags,
                                         int lowest, bool reset) {
    // The reel takes the count, the frames and the flag byte, and with reset is reset.
    m_step = step;
    if (m_animationReel != nullptr) {
        // The reel is updated before the test for an empty count, so a count of 0 or less empties
        // it too.
        m_animationReel->SetFrames(std::max(count, 0), frames, flags);
        if (reset)
            m_animationReel->ResetFrames();
    }
    // With no frames the spin keeps its old range and value and is merely disabled.
    if (count <= 0) {
        EnableFrameControls(false);
        return true;
    }
    EnableFrameControls(true);
    if (m_frameStepSpin != nullptr) {
        // The upper bound never falls below the lower one: one frame with a lowest step of 2 gives
        // the range 2..2.
        m_frameStepSpin->SetRange(lowest, std::max(lowest, count));
        if (step != nullptr)
            m_frameStepSpin->SetValue(*step);
    }
    return true;
}

bool CPreviewAnimationToolbar::SetPreviewFrames(int count, CPreviewFrame* frames, int32_t* step, uint8_t* flags) {
    return SetFrames(count, frames, step, flags, 1, false);
}

bool CPreviewAnimationToolbar::SetAnimationFrames(int count, CPreviewFrame* frames, int32_t* step,
                                                  uint8_t* flags) {
    return SetFrames(count, frames, step, flags, 2, true);
}

void CPreviewAnimationToolbar::SetStatusCaption(bool state) {
    // m_status starts as false, which matches the caption made in Create, so the first call with
    // false has nothing to do.
    if (state == m_status)
        return;
    m_status = state;
    if (m_statusCaption != nullptr)
        m_statusCaption->SetLabel(LoadStringText(state ? kKlvtStatusTextId : kStatusTextId));
}

wxString CPreviewAnimationToolbar::FileSizeText(int64_t bytes) {
    if (bytes <= 0)
        return wxString();
    // The value is a double for every unit, plain bytes included, so each of the four format
    // strings must take a floating-point argument.
    double value = double(bytes);
    unsigned unit = kBytesFormatId;
    // The limits are strict, so a value on the border keeps the smaller unit: 1024 is shown in
    // bytes and 1048576 as 1024 kilobytes, while 1572864 becomes 1.5 megabytes.
    if (bytes > (int64_t(1) << 30)) {
        value = double(bytes) / double(int64_t(1) << 30);
        unit = kGigabytesFormatId;
    } else if (bytes > (int64_t(1) << 20)) {
        value = double(bytes) / double(int64_t(1) << 20);
        unit = kMegabytesFormatId;
    } else if (bytes > 1024) {
        value = double(bytes) / 1024.0;
        unit = kKilobytesFormatId;
    }
    // Formatted in two stages: the number with its unit first, then that text set into the label's
    // format as a string.
    const wxString amount = wxString::Format(LoadStringText(unit), value);
    return wxString::Format(LoadStringText(kSizeLabelFormatId), amount);
}

void CPreviewAnimationToolbar::ShowFileSize(int64_t bytes) {
    if (m_sizeLabel != nullptr)
        m_sizeLabel->SetLabel(FileSizeText(bytes));
}

void CPreviewAnimationToolbar::OnFileSize(wxCommandEvent&) {
    ShowFileSize(ReelByteCount());
}

void CPreviewAnimationToolbar::OnSize(wxSizeEvent& event) {
    // Skipped before the guard, so other size handlers run even while the bar is not ready.
    event.Skip();
    if (!m_created)
        return;
    const wxSize size = GetClientSize();
    m_width = size.x;
    m_height = size.y;
    const wxRect reel = m_reel->GetRect();
    // 375 pixels are kept for what lies left and right of the reel: a bar 1000 wide gives it 625.
    // The width stops at 1 in a narrow bar. The border is added to the height so that the client
    // area keeps the preferred height.
    m_reel->SetSize(reel.x, reel.y, std::max(1, m_width - 375), m_reelHeight + (reel.width - m_reel->GetClientSize().x));
    // GetRight is the last pixel inside, so x is the first one past the reel. With the reel at 210
    // and 625 wide, x is 835, and the 165 pixels left hold a gap of 10, the column of 150 and a
    // margin of 5.
    const int x = m_reel->GetRect().GetRight() + 1;
    // The first caption is widened to span everything up to the reel's right edge; the second
    // takes the rest, less the margins.
    m_statusCaption->SetSize(x, 16);
    m_secondCaption->SetSize(x + 10, 2, m_width - x - 15, 16);
    for (wxWindow* button : {m_exportButton, m_exportFramesButton})
        button->Move(x + 10, button->GetPosition().y);
    wxWindow* vector = GetLogo(false);
    wxWindow* second = GetLogo(true);
    if (vector != nullptr) {
        const wxRect logo = vector->GetRect();
        // Centred in the column of 150: a logo 100 wide gets 25 pixels on each side. The second
        // logo takes the same left edge, whatever its own width.
        const int left = x + 10 + (150 - logo.width) / 2;
        vector->Move(left, logo.y);
        if (second != nullptr)
            second->Move(left, logo.y);
    }
    m_sizeLabel->Move(x + 10 + (150 - m_sizeLabel->GetSize().x) / 2, m_sizeLabel->GetPosition().y);
    // The separator lines are drawn from the reel's edge, so a moved edge needs a full repaint.
    Refresh();
}

void CPreviewAnimationToolbar::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    if (m_reel == nullptr)
        return;
    const int x = m_reel->GetRect().GetRight() + 1;
    // A shadow line with a highlight line one pixel further on reads as an engraved groove. One
    // runs below the captions, the other in the gap between the reel and the right-hand column.
    // The length of 32000 simply overshoots the bar and is clipped.
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.DrawLine(0, 18, 32000, 18);
    dc.DrawLine(x + 4, 0, x + 4, 32000);
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
    dc.DrawLine(0, 19, 32000, 19);
    dc.DrawLine(x + 5, 0, x + 5, 32000);
}

void CPreviewAnimationToolbar::OnSpin(wxSpinEvent& event) {
    if (m_step != nullptr) {
        *m_step = event.GetPosition();
        // The new step is stored before the command goes out, so the receiver can already read it.
        // The command carries the reel's id with the code as its integer, and without a step
        // variable nothing is sent.
        wxCommandEvent command(wxEVT_MENU, kReelId);
        command.SetInt(kStepChangedCode);
        command.SetEventObject(this);
        SendToFrame(command);
    }
    event.Skip();
}

void CPreviewAnimationToolbar::OnButton(wxCommandEvent& event) {
    const int id = event.GetId();
    // Only the bar's own ids are forwarded; any other button event is skipped so that further
    // handlers can see it.
    const bool ours = id == kPreviewId || id == kPreviewSelectedId || id == kFrameStepButtonId ||
                      id == kExportId || id == kExportFramesId || id == kMultiSelectId ||
                      std::find(std::begin(kTransparentButtonIds), std::end(kTransparentButtonIds), id) !=
                          std::end(kTransparentButtonIds);
    if (!ours) {
        event.Skip();
        return;
    }
    wxCommandEvent command(wxEVT_MENU, event.GetId());
    command.SetEventObject(this);
    SendToFrame(command);
}

void CPreviewAnimationToolbar::SendToFrame(wxCommandEvent& command) {
    // A bar without a parent handles the command itself. ProcessEvent returns only after the
    // handlers have run, so the caller's local event object lives long enough.
    wxWindow* target = GetParent() != nullptr ? GetParent() : this;
    target->GetEventHandler()->ProcessEvent(command);
}
