/*
 * Hosts property pages in a small frame of their own, beside the started program, so that tests
 * can work their controls with simulated input and read the undo records that result. SetUp opens
 * a new scene document, binds it to the undo manager and detaches the main frame's edit bar;
 * TearDown undoes this and attaches the bar again. The pages share one current object, held
 * statically by C3DObjectPropertyPage, so binding one page changes what GetObject() answers for
 * the others too.
 */
#include "tests/support/gui/PageHost.h"

#include "app/CAppDocTemplate.h"
#include "app/CEditPropertyBar.h"
#include "pages/C3DObjectPropertyPage.h"
#include "pages/CPropertyListBar.h"
#include "scene/C3DObject.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

namespace guitest {

void DetachEditBar(CMainFrame* frame) {
    if (CEditPropertyBar* bar = frame != nullptr ? frame->GetEditPropertyBar() : nullptr)
        bar->Detach();
}

void AttachEditBar(CMainFrame* frame) {
    if (CEditPropertyBar* bar = frame != nullptr ? frame->GetEditPropertyBar() : nullptr)
        bar->Attach();
}

void PageHost::SetUp() {
    StartedProgram::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so its failure has to be asked
    // for here.
    if (HasFatalFailure())
        return;
    CAppDocTemplate* scenes = app->GetSceneTemplate();
    ASSERT_NE(scenes, nullptr);
    m_document = dynamic_cast<CAppDoc*>(scenes->OpenDocumentFile(wxString(), true));
    ASSERT_NE(m_document, nullptr);
    PumpUntilIdle();
    // Activation binds the document; the host does it again in case the window manager kept the focus.
    m_document->BindToUndoManager();
    ASSERT_EQ(CEditPropertyBar::GetPageDocument(), m_document);
    DetachEditBar(frame);
    m_hostFrame = new wxFrame(nullptr, wxID_ANY, "Pages", wxPoint(40, 40), wxSize(520, 640));
    // A second child keeps the frame from stretching the bar over its client area.
    new wxPanel(m_hostFrame, wxID_ANY, wxPoint(500, 600), wxSize(4, 4));
    m_bar = new CPropertyListBar(KTString("Pages"), m_hostFrame, 0);
    m_bar->SetHasButton(false);
    ASSERT_TRUE(m_bar->Create(m_hostFrame, 0, 59500));
    m_bar->Move(0, 0);
    m_bar->Show();
    m_hostFrame->Show();
    WaitUntilShown(m_hostFrame);
    PumpUntilIdle();
}

// GoogleTest runs this even after an ASSERT has cut SetUp short, hence the null checks.
void PageHost::TearDown() {
    // The listeners come off while GetObject() still answers the object and the pages still exist;
    // the calls below end both.
    for (auto& page : m_pages)
        if (auto* objectPage = dynamic_cast<C3DObjectPropertyPage*>(page.get());
            objectPage != nullptr && C3DObjectPropertyPage::GetObject() != nullptr)
            C3DObjectPropertyPage::GetObject()->RemoveChangeListener(objectPage);
    C3DObjectPropertyPage::ClearObject();
    C3DObjectPropertyPage::ClearCloneObject();
    m_pages.clear();
    if (m_hostFrame != nullptr)
        m_hostFrame->Destroy();
    m_hostFrame = nullptr;
    m_bar = nullptr;
    PumpUntilIdle();
    if (m_document != nullptr) {
        // A test may have closed the document itself. The pointer is just compared with the
        // manager's list, and used once found there.
        if (wxDocManager* manager = app->GetDocManager();
            manager != nullptr && manager->GetDocuments().Member(m_document)) {
            // Closing a modified document would ask whether to save it, and no one is there to
            // answer.
            m_document->Modify(false);
            manager->CloseDocument(m_document, true);
        }
    }
    m_document = nullptr;
    CEditPropertyBar::ClearDocument();
    PumpUntilIdle();
    AttachEditBar(frame);
    StartedProgram::TearDown();
}

C3DObjectPropertyPage* PageHost::AddPage(std::unique_ptr<C3DObjectPropertyPage> page, C3DObject* object) {
    // Taken before the move, which leaves the parameter null.
    C3DObjectPropertyPage* added = page.get();
    m_pages.push_back(std::move(page));
    if (object != nullptr)
        C3DObjectPropertyPage::SetObject(object);
    else
        C3DObjectPropertyPage::ClearObject();
    m_bar->AddPage(added);
    m_bar->SetActivePage(m_bar->GetPageIndex(added));
    m_bar->RecalcBarLayout();
    m_bar->UpdatePageList();
    BindPage(added, object);
    PumpUntilIdle();
    return added;
}

CPropertyListPage* PageHost::AddOtherPage(std::unique_ptr<CPropertyListPage> page) {
    CPropertyListPage* added = page.get();
    m_pages.push_back(std::move(page));
    m_bar->AddPage(added);
    m_bar->SetActivePage(m_bar->GetPageIndex(added));
    m_bar->RecalcBarLayout();
    m_bar->UpdatePageList();
    PumpUntilIdle();
    return added;
}

// Also serves to switch a page already in the bar to another object, or to none with null.
void PageHost::BindPage(C3DObjectPropertyPage* page, C3DObject* object) {
    if (object != nullptr) {
        C3DObjectPropertyPage::SetObject(object);
        object->AddChangeListener(page);
        page->UpdateControls();
    } else {
        C3DObjectPropertyPage::ClearObject();
        page->ClearControls();
    }
}

void PageHost::DropPageDocument() {
    CEditPropertyBar::ClearDocument();
}

void PageHost::TypeInto(wxWindow* edit, const char* text) {
    FocusWindow(edit);
    if (auto* field = dynamic_cast<wxTextCtrl*>(edit))
        field->SelectAll();
    PumpUntilIdle();
    // Typing nothing would leave the old text in place, so an empty string deletes the selection
    // instead.
    if (*text == '\0')
        PressKey(WXK_DELETE);
    else
        TypeText(text);
    PumpUntilIdle();
}

void PageHost::LeaveEdit() {
    PressKey(WXK_TAB);
    PumpUntilIdle();
}

void PageHost::PressEnter() {
    PressKey(WXK_RETURN);
    PumpUntilIdle();
}

void PageHost::DragSpin(wxWindow* spin, int dy, int moves) {
    const wxSize size = spin->GetClientSize();
    const wxPoint start(size.x / 2, size.y / 2);
    MoveMouse(spin, start);
    MouseDown();
    // Multiplying before dividing makes the last move land exactly on dy: 10 in 4 moves gives 2,
    // 5, 7, 10, where steps of 10 / 4 would end at 8. With moves at 0 the loop is skipped, which
    // leaves a plain click.
    for (int i = 1; i <= moves; ++i)
        MoveMouse(spin, wxPoint(start.x, start.y + dy * i / moves));
    MouseUp();
    PumpUntilIdle();
}

int PageHost::UndoStepCount() const {
    return m_document != nullptr ? m_document->GetUndoStack().GetStepCount() : 0;
}

std::vector<std::string> PageHost::UndoDescriptions() const {
    std::vector<std::string> descriptions;
    if (m_document == nullptr)
        return descriptions;
    const KTUndoRecordList& stack = m_document->GetUndoStack();
    // GetNextRecord moves pos on, and a null pos ends the walk. Records that are not step markers
    // are passed over, so the list has one entry per marker, from the head of the stack.
    for (KTPosition pos = stack.GetHeadPosition(); pos;) {
        const KTUndoData* record = stack.GetNextRecord(pos);
        if (record->IsStepMarker())
            descriptions.push_back(record->GetDescription().GetString());
    }
    return descriptions;
}

} // namespace guitest
