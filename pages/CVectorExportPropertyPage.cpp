/*
 * Keeps one settings pointer and one scene pointer for the whole page family and gives the pages
 * access to their controls by id. The pointers are attached first; EnsureCreated then builds the
 * window and fills or clears the controls through the virtual UpdateControls and ClearControls.
 * The control helpers go through Item, so an id that the layout lacks is skipped without an error.
 */
#include "pages/CVectorExportPropertyPage.h"

#include "app/CAppDoc.h"
#include "app/CEditPropertyBar.h"
#include "pages/CPropertyListBar.h"
#include "pages/KTPageProtocol.h"
#include "platform/MessageBox.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/slider.h>

#include <algorithm>

CVectorExportPropertyPage::CVectorExportPropertyPage(int templateId, unsigned captionId)
    : CPropertyListPage(templateId, captionId) {}

// Stores the bare pointers and refreshes no page. Nothing here deletes the objects, so
// ClearExportData has to run before they go away.
bool CVectorExportPropertyPage::SetExportData(CExportData* settings, CSceneObject* scene) {
    s_settings = settings;
    s_scene = scene;
    return true;
}

bool CVectorExportPropertyPage::ClearExportData() {
    s_settings = nullptr;
    s_scene = nullptr;
    return true;
}

bool CVectorExportPropertyPage::EnsureCreated() {
    // The base call comes first because the fill below needs the controls. The fill runs on each
    // call, so a page that already exists picks up newly attached settings too.
    CPropertyListPage::EnsureCreated();
    if (s_settings != nullptr)
        UpdateControls();
    else
        ClearControls();
    return true;
}

void CVectorExportPropertyPage::ScaleToBarFont() {
    CPropertyListPage::OnInitDialog();
    for (wxWindow* child : GetChildren())
        if (auto* choice = dynamic_cast<wxChoice*>(child)) {
            const wxRect rect = choice->GetRect();
            // A choice 121 pixels high with a best height of 24 gets max(24, 21) = 24. The best
            // height is the lower limit, so the subtraction can't leave the box too low.
            choice->SetSize(rect.x, rect.y, rect.width, std::max(choice->GetBestSize().y, rect.height - 100));
        }
}

wxWindow* CVectorExportPropertyPage::Item(int id) const {
    if (!IsCreated())
        return nullptr;
    // Searches direct children only; a control nested inside another window is not found.
    for (wxWindow* child : GetChildren())
        if (child->GetId() == id)
            return child;
    return nullptr;
}

void CVectorExportPropertyPage::ShowItem(int id, bool show) const {
    if (wxWindow* item = Item(id))
        item->Show(show);
}

void CVectorExportPropertyPage::EnableItem(int id, bool enable) const {
    if (wxWindow* item = Item(id))
        item->Enable(enable);
}

void CVectorExportPropertyPage::ShowItems(std::initializer_list<int> ids, bool show) const {
    for (int id : ids)
        ShowItem(id, show);
}

void CVectorExportPropertyPage::EnableItems(std::initializer_list<int> ids, bool enable) const {
    for (int id : ids)
        EnableItem(id, enable);
}

void CVectorExportPropertyPage::SetCheck(int id, bool checked) const {
    if (auto* check = dynamic_cast<wxCheckBox*>(Item(id)))
        check->SetValue(checked);
}

void CVectorExportPropertyPage::SetCheck(int id, bool enable, bool checked) const {
    // dynamic_cast of a null pointer gives null, so a missing control and one of another type are
    // both left alone.
    if (auto* check = dynamic_cast<wxCheckBox*>(Item(id))) {
        check->Enable(enable);
        check->SetValue(checked);
    }
}

bool CVectorExportPropertyPage::GetCheck(int id) const {
    auto* check = dynamic_cast<wxCheckBox*>(Item(id));
    return check != nullptr && check->GetValue();
}

int CVectorExportPropertyPage::GetSelection(int id) const {
    auto* choice = dynamic_cast<wxChoice*>(Item(id));
    // wxNOT_FOUND is negative, so callers must test the result before they use it as an index.
    return choice != nullptr ? choice->GetSelection() : wxNOT_FOUND;
}

int CVectorExportPropertyPage::GetSliderPosition(int id) const {
    auto* slider = dynamic_cast<wxSlider*>(Item(id));
    return slider != nullptr ? slider->GetValue() : 0;
}

void CVectorExportPropertyPage::SetSliderPosition(int id, int position) const {
    if (auto* slider = dynamic_cast<wxSlider*>(Item(id)))
        slider->SetValue(position);
}

void CVectorExportPropertyPage::SetupSlider(int id, int lower, int upper, int line, int page) const {
    if (auto* slider = dynamic_cast<wxSlider*>(Item(id))) {
        slider->SetRange(lower, upper);
        slider->SetLineSize(line);
        slider->SetPageSize(page);
    }
}

void CVectorExportPropertyPage::RefuseTypedValue(const KTValueEditPair& pair, const double* stored) {
    platform::Beep();
    if (stored != nullptr)
        ShowValue(pair, *stored);
}

void CVectorExportPropertyPage::MarkContent() {
    if (!IsFilling())
        SetHasContent(true);
}

void CVectorExportPropertyPage::SendNotification(int id) {
    wxWindow* bar = GetParent();
    if (bar == nullptr)
        return;
    // The bar's owner is its parent frame here: bars have no separate owner window.
    wxWindow* target = bar->GetParent() != nullptr ? bar->GetParent() : bar;
    // ProcessEvent handles the command before it returns, so a page has to store its new value
    // before it sends.
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    target->GetEventHandler()->ProcessEvent(command);
}

void CVectorExportPropertyPage::MarkDocumentModified() {
    if (CAppDoc* document = CEditPropertyBar::GetPageDocument())
        document->SetModified(true, true);
}
