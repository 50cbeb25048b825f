/*
 * Builds a page in two stages. Construction settles only the caption; EnsureCreated later makes
 * the window from the layout, hides it and has OnInitDialog scale it to the bar's font.
 * SetDialogParent must come first, since creation fails without a bar. m_dialogParent is the bar
 * assigned to the page, while m_ownerBar stays null until creation has succeeded.
 */
#include "pages/CPropertyListPage.h"

#include "pages/CPropertyListBar.h"
#include "pages/KTLayout.h"
#include "platform/MessageBox.h"

#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcscreen.h>
#include <wx/sizer.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned kAppTitleId = 0xE000;

KTString Text(unsigned id) {
    KTString text;
    text.LoadString(id);
    return text;
}

// a * b / c rounded as the platform's MulDiv rounds (half away from zero).
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    // The product is widened first so that it cannot overflow int. Half the divisor is then added
    // away from zero, because the division truncates: 7 * 13 / 10 gives (91 + 5) / 10 = 9, and -95
    // / 10 gives -100 / 10 = -10.
    const long long product = (long long)a * b;
    const long long half = std::llabs((long long)c) / 2;
    const long long rounded =
        (product >= 0) == (c > 0) ? product + (c > 0 ? half : -half) : product - (c > 0 ? half : -half);
    return int(rounded / c);
}

} // namespace

CPropertyListPage::CPropertyListPage(int templateId, unsigned captionId) : m_templateId(templateId) {
    if (captionId != 0)
        m_caption = Text(captionId);
    else
        m_caption = KTString(LoadLayoutTitle(templateId).c_str());
}

CPropertyListPage::~CPropertyListPage() {
    if (m_dialogParent != nullptr)
        m_dialogParent->ForgetPage(this);
}

void CPropertyListPage::SetDialogParent(CPropertyListBar* bar) {
    m_dialogParent = bar;
}

bool CPropertyListPage::EnsureCreated() {
    if (IsCreated())
        return true;
    if (m_dialogParent == nullptr || !CreatePageWindow(m_dialogParent))
        return false;
    // Set only after CreatePageWindow returns, so an OnInitDialog override still sees a null owner
    // bar.
    m_ownerBar = m_dialogParent;
    return true;
}

bool CPropertyListPage::CreatePageWindow(wxWindow* parent) {
    std::string error;
    if (!LoadPanelLayout(*this, parent, m_templateId, &error))
        return false;
    // The page is itself a tab stop among the bar's children.
    SetWindowStyleFlag((GetWindowStyleFlag() | wxTAB_TRAVERSAL) & ~wxBORDER_MASK);
    // Positions are fixed from here on, as a dialog template's are.
    if (wxSizer* sizer = GetSizer()) {
        SetClientSize(sizer->ComputeFittingClientSize(this));
        Layout();
        // This deletes the sizer; if it stayed, the resize in OnInitDialog would lay the children
        // out again and disturb the scaled positions.
        SetSizer(nullptr);
    }
    Hide();
    OnInitDialog();
    return true;
}

bool CPropertyListPage::ValidatePage() {
    return Validate() && TransferDataFromWindow();
}

bool CPropertyListPage::EnableControls(bool enable) {
    for (wxWindow* child : GetChildren())
        child->Enable(enable);
    return true;
}

int CPropertyListPage::SetHasContent(bool flag) {
    m_hasContent = flag;
    // Before creation the answer is 0, which is also the index of the first page.
    return m_ownerBar != nullptr ? m_ownerBar->GetFirstPageWithContent() : 0;
}

void CPropertyListPage::OnOK() {
    m_hasContent = false;
}

void CPropertyListPage::OnCancel() {
    m_hasContent = false;
}

int CPropertyListPage::FontHeight(const wxFont& font) {
    if (!font.IsOk())
        return 0;
    // The em height in pixels, as a font's requested height is given.
    const int dpi = wxScreenDC().GetPPI().y;
    // 9 points at 96 dpi give 12 pixels.
    return int(std::lround(font.GetFractionalPointSize() * (dpi > 0 ? dpi : 96) / 72.0));
}

bool CPropertyListPage::OnInitDialog() {
    // During creation the owner bar is not set yet, hence the fallback.
    CPropertyListBar* bar = m_ownerBar != nullptr ? m_ownerBar : m_dialogParent;
    if (bar == nullptr || !bar->GetBarFont().IsOk())
        return true;
    const wxFont pageFont = GetFont();
    if (!pageFont.IsOk()) {
        platform::ShowMessageBox(Text(kNoPageFontId).GetString(), Text(kAppTitleId).GetString(),
                                 platform::kMessageOk);
        return true;
    }
    int d = FontHeight(pageFont);
    int n = bar->GetBarFontHeight();
    // With a different face the target is the mean of both heights: bar 13 and page 16 give 14, so
    // a width of 100 becomes 88.
    if (pageFont.GetFaceName() != wxString::FromUTF8(Text(CPropertyListBar::kFontFaceId).GetString()))
        n = std::abs((n + d) / 2);
    // An unknown height turns scaling off, but the bar font is still applied.
    if (d == 0 || n == 0)
        d = n = 1;
    const wxSize size = GetSize();
    SetSize(MulDiv(size.x, n, d), MulDiv(size.y, n, d));
    const wxFont& barFont = bar->GetBarFont();
    for (wxWindow* child : GetChildren()) {
        const wxRect rect = child->GetRect();
        // A combo box's window holds no drop-down list here (the list is a popup of its own), so it
        // scales like any other item: a taller one would show its text far below its middle.
        const int height = MulDiv(rect.height, n, d);
        // The flag makes a scaled coordinate of -1 count as a real position instead of wxWidgets'
        // default marker.
        child->SetSize(MulDiv(rect.x, n, d), MulDiv(rect.y, n, d), MulDiv(rect.width, n, d), height,
                       wxSIZE_ALLOW_MINUS_ONE);
        child->SetFont(barFont);
    }
    SetFont(barFont);
    return true;
}

long CPropertyListPage::HelpHitTest(const wxPoint& point) const {
    const long own = kHelpBase + m_templateId;
    if (m_helpId == 0)
        return own;
    // Where shown children overlap, the first in child order answers.
    for (const wxWindow* child : GetChildren())
        if (child->IsShown() && child->GetRect().Contains(point))
            return (long(child->GetId() & 0xFFFF) << 16) | long(m_helpId & 0xFFFF);
    return own;
}
