/*
 * Draws an easing curve, a list of pictures with names, a font list and a pop-up with a font
 * sample. The two list controls hand painting callbacks to their combo window and take them back
 * on destruction. Painting a highlighted item of the open font list also pushes its font into the
 * pop-up, which repaints at once. The pop-up needs CreatePopup before it can show anything; a font
 * or sample set earlier is stored until then.
 */
#include "pages/KTPreviewControls.h"

#include "geometry/CFontData.h"
#include "pages/KTControlDrawing.h"
#include "pages/KTOwnerDrawnWindow.h"
#include "scene/CNamedObject.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/graphics.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>

// ---- KTEasingPreviewButton ----

KTEasingPreviewButton::KTEasingPreviewButton(wxWindow* parent, int id) : KTOwnerDrawnControl(parent, id) {}

void KTEasingPreviewButton::SetEaseIn(double parameter) {
    m_easeIn = parameter;
    Redraw();
}

void KTEasingPreviewButton::SetEaseOut(double parameter) {
    m_easeOut = parameter;
    Redraw();
}

// Returns 22 points: 0 is the centre, 1 to 10 lead to the top-right corner, 11 is the bottom-left
// corner and 12 to 21 lead back to the centre. DrawItem relies on this order. A parameter of 0
// gives exponent 1, a straight line.
std::vector<wxPoint> KTEasingPreviewButton::CurvePoints(double easeIn, double easeOut, const wxSize& size) {
    const double w = size.x, h = size.y;
    const double a = easeIn + 1, b = easeOut + 1;
    // A power of the distance from the centre: at the centre itself an exponent of 0 or below gives
    // an infinite value, which is clamped to 0 ... 1 like every value before it is drawn.
    const auto v01 = [](double v) { return std::isnan(v) ? 0.5 : std::clamp(v, 0.0, 1.0); };
    std::vector<wxPoint> points;
    points.reserve(22);
    points.emplace_back(int(w * 0.5), int(h * 0.5));
    for (int g = 1; g <= 10; ++g) {
        const double u = g / 20.0 + 0.5;
        // 2u - 1 is the distance from the centre. With easeOut 1 the exponent is 2: at g = 5, u is
        // 0.75, the power 0.25 and v 0.625, so a 100 by 100 area gets the point (75, 38), y
        // running downwards.
        const double v = v01(0.5 + 0.5 * std::pow(2 * u - 1, b));
        points.emplace_back(int(u * w), int(h - std::trunc(v * h)));
    }
    points.emplace_back(0, int(h));
    for (int j = 11; j <= 20; ++j) {
        const double u = j / 20.0 - 0.5;
        // The mirrored half, its distance falling from 0.9 to 0. At j = 20 the power is 0 for a
        // positive exponent and v is 0.5; exponent 0 gives a power of 1, so v is 0 there.
        const double v = v01(0.5 - 0.5 * std::pow(1 - 2 * u, a));
        points.emplace_back(int(u * w), int(h - std::trunc(v * h)));
    }
    return points;
}

void KTEasingPreviewButton::DrawItem(wxDC& dc, const wxRect& rect, unsigned) {
    if (GetParentWindow() == nullptr)
        return;
    wxDCClipper clip(dc, rect);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(rect);
    const std::vector<wxPoint> points = CurvePoints(m_easeIn, m_easeOut, rect.GetSize());
    dc.SetPen(wxPen(*wxBLACK, 2));
    // Points 10 and 11 end one half and begin the other; joining them would draw a diagonal across
    // the picture.
    for (size_t i = 1; i < points.size(); ++i)
        if (i != 11)
            dc.DrawLine(points[i - 1], points[i]);
    dc.SetPen(wxPen(*wxRED, 1));
    dc.SetBrush(*wxRED_BRUSH);
    const int w = rect.width, h = rect.height;
    dc.DrawEllipse(-3, h - 3, 6, 6);
    dc.DrawEllipse(w / 2 - 3, h / 2 - 3, 6, 6);
    dc.DrawEllipse(w - 3, -3, 6, 6);
}

// ---- The owner-drawn lists ----

namespace {

void FillItem(wxDC& dc, const wxRect& rect, bool selected) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SysColour(selected ? wxSYS_COLOUR_HIGHLIGHT : wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(rect);
    // Pen without brush: this draws only a frame in the window colour, so a highlight stops one
    // pixel short of the edges.
    dc.SetPen(wxPen(SysColour(wxSYS_COLOUR_WINDOW)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(rect);
    dc.SetTextForeground(SysColour(selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
}

} // namespace

KTCornerStylesComboBox::KTCornerStylesComboBox(wxWindow* parent, int id) : KTBoundControl(parent, id) {
    if (KTOwnerDrawnCombo* combo = GetCombo())
        combo->SetItemPainter(
            [this](wxDC& dc, const wxRect& rect, int item, int flags) { DrawItem(dc, rect, item, flags); });
}

KTCornerStylesComboBox::~KTCornerStylesComboBox() {
    // The painter captures this, so a combo that painted after the destructor would call into a
    // destroyed object.
    if (KTOwnerDrawnCombo* combo = GetCombo())
        combo->SetItemPainter(nullptr);
}

KTOwnerDrawnCombo* KTCornerStylesComboBox::GetCombo() const {
    return dynamic_cast<KTOwnerDrawnCombo*>(GetWindow());
}

void KTCornerStylesComboBox::DrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
    KTOwnerDrawnCombo* combo = GetCombo();
    if (combo == nullptr || item < 0 || item >= int(combo->GetCount()))
        return;
    // Item data are untyped: each must be a KTCornerStyleItem pointer or null, and null leaves
    // just the background.
    const auto* record = static_cast<const KTCornerStyleItem*>(combo->GetClientData(unsigned(item)));
    FillItem(dc, rect, (flags & wxODCB_PAINTING_SELECTED) != 0);
    if (record == nullptr)
        return;
    int pictureWidth = 0;
    if (record->picture.IsOk()) {
        pictureWidth = record->picture.GetWidth();
        wxMemoryDC memory;
        memory.SelectObjectAsSource(record->picture);
        if (memory.IsOk())
            dc.Blit(rect.x + 3, rect.y + 3, record->picture.GetWidth(), record->picture.GetHeight(), &memory,
                    0, 0);
    }
    dc.SetFont(combo->GetFont());
    const wxSize text = dc.GetTextExtent(record->name);
    wxDCClipper clip(dc, rect);
    // The picture starts at 3, so a width of 32 ends at 35 and the name starts at 40, a gap of 5.
    dc.DrawText(record->name, rect.x + pictureWidth + 8, rect.y + (rect.height - text.y) / 2);
}

// ---- CFontDisplayWindow ----

bool CFontDisplayWindow::CreatePopup(wxWindow* parent, const wxRect& screenRect) {
    if (!wxPopupWindow::Create(parent, wxBORDER_SIMPLE))
        return false;
    // OnPaint fills the whole client area, so erasing the background beforehand would only add
    // flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetSize(screenRect);
    Bind(wxEVT_PAINT, &CFontDisplayWindow::OnPaint, this);
    return true;
}

void CFontDisplayWindow::SetFont(const CFontData* font) {
    ++m_shownCount;
    // Null leaves weight and slant alone; the empty face name is enough to make OnPaint stop after
    // the background.
    if (font == nullptr) {
        m_faceName.clear();
    } else {
        const platform::LogFontRecord& logFont = font->GetLogFont();
        m_faceName = wxString::FromUTF8(logFont.GetFaceName());
        m_weight = logFont.weight > 0 ? logFont.weight : 400;
        m_italic = logFont.italic != 0;
    }
    if (GetHandle() != nullptr) {
        Refresh();
        Update();
    }
}

void CFontDisplayWindow::SetFontFace(const wxString& faceName) {
    ++m_shownCount;
    m_faceName = faceName;
    m_weight = 400;
    m_italic = false;
    if (GetHandle() != nullptr) {
        Refresh();
        Update();
    }
}

// Makes the sample a single line: a carriage return becomes a space and a line feed is dropped, so
// a pair of them gives one space. A text of line feeds alone ends up empty and is replaced by the
// default.
void CFontDisplayWindow::SetSampleText(const wxString& text) {
    wxString sample;
    sample.reserve(text.length());
    for (wxUniChar c : text) {
        if (c == '\r')
            sample += ' ';
        else if (c != '\n')
            sample += c;
    }
    m_sample = sample.empty() ? wxString("Sample") : sample;
    if (GetHandle() != nullptr) {
        Refresh();
        Update();
    }
}

void CFontDisplayWindow::OnPaint(wxPaintEvent&) {
    // Created before the early return, because a paint handler must make its paint DC even when it
    // draws no text.
    wxPaintDC dc(this);
    const wxSize client = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SysColour(wxSYS_COLOUR_INFOBK)));
    dc.DrawRectangle(wxRect(client));
    if (m_faceName.empty() || m_sample.empty())
        return;
    wxFont font(wxFontInfo(wxSize(0, 48)).FaceName(m_faceName).Italic(m_italic));
    font.SetNumericWeight(m_weight);
    dc.SetFont(font);
    const wxSize text = dc.GetTextExtent(m_sample);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(SysColour(wxSYS_COLOUR_INFOTEXT));
    // A text of 400 in a window of 300 would start at -50; the lower limit of 0 keeps its
    // beginning visible.
    dc.DrawText(m_sample, std::max(0, (client.x - text.x) / 2), std::max(0, (client.y - text.y) / 2));
}

// ---- KTFontComboBox ----

KTFontComboBox::KTFontComboBox(wxWindow* parent, int id, CFontDisplayWindow* display)
    : KTBoundControl(parent, id), m_display(display) {
    KTOwnerDrawnCombo* combo = GetCombo();
    if (combo == nullptr)
        return;
    {
        // Measured in the font DrawItem uses, with one pixel above and below the text, before the
        // measurer that returns it is installed. If the DC fails, the default height stays.
        wxClientDC dc(combo);
        if (dc.IsOk()) {
            dc.SetFont(KTGetLightFont());
            m_itemHeight = dc.GetCharHeight() + 2;
        }
    }
    combo->SetFont(KTGetLightFont());
    combo->SetItemPainter(
        [this](wxDC& dc, const wxRect& rect, int item, int flags) { DrawItem(dc, rect, item, flags); });
    combo->SetItemMeasurer([this](size_t item) { return MeasureItem(item); });
}

KTFontComboBox::~KTFontComboBox() {
    if (KTOwnerDrawnCombo* combo = GetCombo()) {
        combo->SetItemPainter(nullptr);
        combo->SetItemMeasurer(nullptr);
    }
}

KTOwnerDrawnCombo* KTFontComboBox::GetCombo() const {
    return dynamic_cast<KTOwnerDrawnCombo*>(GetWindow());
}

int KTFontComboBox::MeasureItem(size_t) const {
    return m_itemHeight;
}

// Neither the combo nor the index is tested here, so the caller must do it first, as DrawItem
// does.
wxString KTFontComboBox::ItemName(int item) const {
    KTOwnerDrawnCombo* combo = GetCombo();
    // The data must have been stored as a CNamedObject pointer; a pointer stored as another class
    // may hold a different address.
    const auto* named = static_cast<const CNamedObject*>(combo->GetClientData(unsigned(item)));
    return named != nullptr ? wxString::FromUTF8(named->GetName().GetString())
                            : combo->GetString(unsigned(item));
}

void KTFontComboBox::DrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const {
    KTOwnerDrawnCombo* combo = GetCombo();
    if (combo == nullptr || item < 0 || item >= int(combo->GetCount()))
        return;
    const bool highlighted = (flags & wxODCB_PAINTING_SELECTED) != 0;
    FillItem(dc, rect, highlighted);
    const wxString name = ItemName(item);
    dc.SetFont(KTGetLightFont());
    {
        wxDCClipper clip(dc, rect);
        dc.DrawText(name, rect.x + 1, rect.y + 1);
    }
    // Only the open list drives the display window, never the selection field.
    if (highlighted && (flags & wxODCB_PAINTING_CONTROL) == 0 && m_display != nullptr) {
        const auto* named = static_cast<const CNamedObject*>(combo->GetClientData(unsigned(item)));
        // The cast gives null for an item without data and for one that is no font record; both
        // are shown by name, upright at weight 400.
        if (const auto* font = dynamic_cast<const CFontData*>(named))
            m_display->SetFont(font);
        else
            m_display->SetFontFace(name);
    }
}
