/*
 * Builds a tool bar from a fixed button table handed to the base class, and adds a drop-down list
 * for a polygon's number of sides. Create makes the bar first and then the list, whose change
 * handler keeps m_sides up to date. PlaceItems lets the base class lay out the buttons before it
 * positions the list.
 */
#include "editors/CBezierToolbar.h"

#include "app/AppResources.h"
#include "editors/BezierEditorCommandIds.h"
#include "pages/KTControls.h"

#include <wx/choice.h>

namespace {

constexpr unsigned kFirstSidesText = 790;
constexpr int kSidesTexts = 6;

const std::vector<CBezierBarBase::ButtonEntry> kButtons = {
    {57603, 57603, false, 4},   {9076, 9076, true, 44},     {9018, 9018, true, 76},
    {9078, 9078, true, 108},    {8925, 8925, true, 140},    {9080, 9080, true, 180},
    {9079, 9079, true, 212},    {9081, 9081, true, 244},    {9077, 9077, true, 284},
    {9245, 9245, false, 324},   {9246, 9246, false, 356},   {9247, 9247, false, 388},
    {9248, 9248, false, 420},   {9249, 9249, false, 452},   {9250, 9250, false, 492},
    {11010, 886, false, 628},   {9036, 57643, false, 668},  {10940, 57644, false, 700},
};

} // namespace

CBezierToolbar::CBezierToolbar() : CBezierBarBase(kButtons) {}

// Defined here because the header only forward-declares KTComboBox, and unique_ptr needs the
// complete type to delete it.
CBezierToolbar::~CBezierToolbar() = default;

bool CBezierToolbar::Create(wxWindow* parent, long style, long extendedStyle, int id) {
    if (!CreateBar(parent, style, extendedStyle, id))
        return false;
    auto* box = new wxChoice(this, cmd::WindowId(cmd::kSidesBox), wxPoint(0, 0), wxSize(64, 16));
    for (int i = 0; i < kSidesTexts; ++i)
        box->Append(LoadStringText(kFirstSidesText + unsigned(i)));
    box->SetSelection(0);
    box->SetFont(GetFont().Smaller());
    m_sidesBox = std::make_unique<KTComboBox>(this, cmd::kSidesBox, 0, 0);
    // Entry 0 stands for 3 sides and entry 5 for 8. Without a selection the previous number is
    // kept, as wxNOT_FOUND is -1 and would give 2.
    box->Bind(wxEVT_CHOICE, [this, box](wxCommandEvent&) {
        if (box->GetSelection() != wxNOT_FOUND)
            m_sides = box->GetSelection() + 3;
    });
    // SetSelection sends no wxEVT_CHOICE, so the value for entry 0 is set by hand.
    m_sides = 3;
    m_ready = 1;
    return true;
}

void CBezierToolbar::PlaceItems() {
    CBezierBarBase::PlaceItems();
    // The pointer is null until Create has made the list, so an earlier layout places the buttons
    // alone.
    if (m_sidesBox != nullptr)
        if (wxWindow* box = m_sidesBox->GetWindow())
            box->SetSize(kSidesBoxX, kSidesBoxY, kSidesBoxWidth, box->GetBestSize().y);
}
