#include "pages/CPreviewWindow.h"

#include "app/AppMessages.h"
#include "movie/KTMemoryDIB.h"
#include "pages/KTControlDrawing.h"
#include "scene/C3DObject.h"
#include "scene/CPreviewObject.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <cmath>

namespace {

// The characters of the tool tip's text, as its 80-character buffer holds them with the terminator.
constexpr size_t kToolTipLength = 79;

} // namespace

CPreviewWindow::CPreviewWindow() = default;

CPreviewWindow::~CPreviewWindow() {
    // The window goes: the object keeps its resting frame, without a repaint here.
    if (IsAnimating()) {
        m_timer.Stop();
        m_flags &= ~kAnimating;
        SetStill(1);
    }
    m_frameImage.reset();
    Attach(nullptr);
}

bool CPreviewWindow::Create(const char* windowName, long style, const wxRect& rect, wxWindow* parent,
                            int id) {
    if ((style & wxBORDER_MASK) == 0)
        style |= wxBORDER_SUNKEN;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!CAppDropWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(),
                                style | wxFULL_REPAINT_ON_RESIZE))
        return false;
    if (windowName != nullptr)
        SetName(wxString::FromUTF8(windowName));
    SetCursor(*wxSTANDARD_CURSOR);
    m_timer.SetOwner(this, kTimerId);
    Bind(wxEVT_PAINT, &CPreviewWindow::OnPaint, this);
    Bind(wxEVT_TIMER, &CPreviewWindow::OnTimer, this, kTimerId);
    Bind(wxEVT_LEFT_DOWN, &CPreviewWindow::OnLeftDown, this);
    Bind(wxEVT_MOUSEWHEEL, &CPreviewWindow::OnMouseWheel, this);
    // The description may have changed since the object came.
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
        UpdateToolTip();
        event.Skip();
    });
    return true;
}

void CPreviewWindow::Attach(CPreviewObject* object) {
    if (object != nullptr)
        object->AddRef();
    CPreviewObject* old = m_object;
    m_object = object;
    if (old != nullptr)
        old->Release();
}

void CPreviewWindow::SetStill(uint32_t still) {
    if (auto* object = dynamic_cast<C3DObject*>(m_object))
        object->SetPreviewStill(still);
}

bool CPreviewWindow::SetObject(CPreviewObject* object, bool reset) {
    // The timer belongs to the object it was started for.
    if (IsAnimating())
        StopAnimation();
    m_frameImage.reset();
    Attach(object);
    if (object == nullptr || reset) {
        m_frameCount = 0;
        m_currentFrame = 0;
    } else {
        m_frameCount = object->GetPreviewFrameCount();
        m_currentFrame = int32_t(std::min<uint32_t>(object->GetPreviewHandle(), 0x7FFFFFFF));
        SetStill(1);
    }
    UpdateToolTip();
    ShowCurrentFrame();
    return true;
}

bool CPreviewWindow::SetObjectAtTime(CPreviewObject* object, double time, bool reset) {
    if (IsAnimating())
        StopAnimation();
    m_frameImage.reset();
    Attach(object);
    if (object == nullptr || reset) {
        m_frameCount = 0;
        m_currentFrame = 0;
    } else {
        m_frameCount = object->GetPreviewFrameCount();
        // Truncated toward zero and kept on a frame of the object, so that stepping stays in range.
        const double last = m_frameCount > 0 ? double(std::min<uint32_t>(m_frameCount - 1, 0x7FFFFFFF)) : 0.0;
        m_currentFrame = std::isfinite(time) ? int32_t(std::clamp(std::trunc(time), 0.0, last)) : 0;
    }
    UpdateToolTip();
    ShowCurrentFrame();
    return true;
}

void CPreviewWindow::ShowCurrentFrame() {
    m_frameImage.reset();
    if (m_object != nullptr) {
        m_frameImage.reset(m_object->GetCurrentPreviewImage(uint32_t(std::max<int32_t>(m_currentFrame, 0))));
    } else {
        m_frameCount = 0;
        m_currentFrame = 0;
    }
    Refresh(false);
    Update();
}

void CPreviewWindow::ShowNextFrame() {
    if (IsAnimating())
        StopAnimation();
    if (m_frameCount < 2)
        return;
    m_currentFrame = uint32_t(m_currentFrame) + 1 >= m_frameCount ? 0 : m_currentFrame + 1;
    ShowCurrentFrame();
}

void CPreviewWindow::ShowPreviousFrame() {
    if (IsAnimating())
        StopAnimation();
    if (m_frameCount < 2)
        return;
    if (m_currentFrame > 0)
        --m_currentFrame;
    ShowCurrentFrame();
}

int CPreviewWindow::AnimationInterval(uint32_t frameRate, uint32_t frameCount) {
    // At least 1 ms: a rate beyond 1000 or a count beyond 2000 would make a timer of 0, which never
    // lets the loop rest.
    if (frameRate != 0)
        return int(std::max<uint32_t>(1000 / frameRate, 1));
    if (frameCount != 0)
        return int(std::max<uint32_t>(2000 / frameCount, 1));
    return 0;
}

void CPreviewWindow::StartAnimation() {
    // With fewer than two frames there is nothing to play, and the timer's step would wrap at 0.
    if (m_object == nullptr || m_frameCount < 2)
        return;
    const int interval = AnimationInterval(m_object->GetPreviewFrameRate(), m_frameCount);
    if (interval == 0)
        return;
    m_startFrame = int32_t(std::min<uint32_t>(m_object->GetPreviewHandle(), 0x7FFFFFFF));
    Refresh(false);
    Update();
    m_timer.Start(interval);
    m_flags |= kAnimating;
}

void CPreviewWindow::StopAnimation() {
    m_timer.Stop();
    m_flags &= ~kAnimating;
    if (m_object == nullptr)
        return;
    m_currentFrame = m_startFrame;
    SetStill(1);
    ShowCurrentFrame();
}

void CPreviewWindow::BeginDrag(int, int) {}

void CPreviewWindow::SetAnimateWhileFocused(bool on) {
    if (on)
        m_flags |= kAnimateWhileFocused;
    else
        m_flags &= ~kAnimateWhileFocused;
}

void CPreviewWindow::OnFocusGained(wxWindow*) {
    if (m_flags & kAnimateWhileFocused)
        StartAnimation();
}

void CPreviewWindow::OnFocusLost(wxWindow*) {
    if (m_flags & kAnimateWhileFocused)
        StopAnimation();
}

wxString CPreviewWindow::GetToolTipText() const {
    if (m_object == nullptr)
        return wxString();
    const wxString text = wxString::FromUTF8(m_object->GetDescription().GetString());
    return text.length() > kToolTipLength ? text.Left(kToolTipLength) : text;
}

void CPreviewWindow::UpdateToolTip() {
    const wxString text = GetToolTipText();
    if (text.empty())
        UnsetToolTip();
    else if (GetToolTip() == nullptr || GetToolTip()->GetTip() != text)
        SetToolTip(text);
}

void CPreviewWindow::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(SysColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    if (m_object == nullptr || m_frameImage == nullptr || !m_frameImage->IsValid() || client.x <= 0 ||
        client.y <= 0)
        return;
    const int w = m_frameImage->GetWidth();
    const int h = m_frameImage->GetHeight();
    if (w <= 0 || h <= 0)
        return;
    // Fitted into the client area with the image's aspect ratio, truncated, at least one pixel.
    const double aspect = double(w) / double(h);
    int width = client.x;
    int height = client.y;
    if (double(client.x) / double(client.y) > aspect)
        width = int(aspect * client.y);
    else
        height = int(client.x / aspect);
    width = std::max(width, 1);
    height = std::max(height, 1);
    std::unique_ptr<KTMemoryDIB> scaled;
    const KTMemoryDIB* shown = m_frameImage.get();
    if (width != w || height != h) {
        scaled.reset(m_frameImage->CreateScaledCopy(width, height));
        if (scaled == nullptr || !scaled->IsValid())
            return;
        shown = scaled.get();
    }
    wxImage image(shown->GetWidth(), shown->GetHeight());
    KTCopyImage(image, 0, 0, *shown);
    dc.DrawBitmap(wxBitmap(image), (client.x - shown->GetWidth()) / 2, (client.y - shown->GetHeight()) / 2);
}

void CPreviewWindow::OnTimer(wxTimerEvent&) {
    SetStill(0);
    if (m_frameCount > 0)
        m_currentFrame = uint32_t(m_currentFrame) + 1 >= m_frameCount ? 0 : m_currentFrame + 1;
    ShowCurrentFrame();
}

void CPreviewWindow::OnLeftDown(wxMouseEvent& event) {
    if (m_flags & kAnimateWhileFocused) {
        // The focus starts and stops the animation; where it stays put, the click does it itself.
        if (IsAnimating()) {
            if (auto* panel = dynamic_cast<wxPanel*>(GetParent()))
                panel->SetFocusIgnoringChildren();
            else if (GetParent() != nullptr)
                GetParent()->SetFocus();
            if (IsAnimating())
                StopAnimation();
        } else {
            SetFocus();
            if (!IsAnimating())
                StartAnimation();
        }
    }
    SendStopActivityToDescendants(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr, 1, 1);
    if (m_dragFormat.GetType() != wxDF_INVALID)
        BeginDrag(event.GetX(), event.GetY());
    // Not skipped: the toolkit would give the window the focus after an unhandled click, which would
    // start again what the click just stopped.
}

void CPreviewWindow::OnMouseWheel(wxMouseEvent& event) {
    wxWindow* parent = GetParent();
    if (parent == nullptr)
        return;
    // The same turn at the same screen point, as the parent's own.
    wxMouseEvent turn(event);
    turn.SetEventObject(parent);
    turn.SetId(parent->GetId());
    turn.SetPosition(parent->ScreenToClient(ClientToScreen(event.GetPosition())));
    parent->GetEventHandler()->ProcessEvent(turn);
}
